// Screen access: direct stores into the video pages, pages to and from memory,
// cursor, displayed page, blink, border, and the adapter found at start-up.
#include "dirvideo/dirvideo.h"

#include "dirvideo/cells.h"
#include "platform/pc/bios.h"
#include "platform/pc/layout.h"
#include "platform/rtl/console.h"

namespace DIRVIDEO {

using platform::pc::mem;
namespace bios = platform::bios;

// Returns at once during vertical retrace. Otherwise it lets a horizontal retrace already under
// way end and waits for the next to begin, so that the store gets a whole interval and not the
// rest of one.
void WAITRETRACE() {
    // Interrupts stay off from the status read to the store on the real machine;
    // nothing here can interrupt us.
    if (bios::inPort(STATUSPORT) & 0x08) return;
    while (bios::inPort(STATUSPORT) & 0x01) {
    }
    while (!(bios::inPort(STATUSPORT) & 0x01)) {
    }
}

// The background goes into the high four bits and the foreground into the low four: 15 on 1 gives
// 0x1F. Higher bits of either argument are dropped.
std::int16_t ATTRIBUTE(std::int16_t FOREGROUND, std::int16_t BACKGROUND) {
    return static_cast<std::int16_t>(((BACKGROUND * 16) & 0xFF) + (FOREGROUND & 15));
}

// Fills all 2000 cells with blanks in ATTR, then notes the attribute in PAGEATTR so that later
// clears of the page can reuse it.
void CLEARPAGE0(std::uint16_t& PAGEATTR, std::uint16_t BASEOFSCREEN, std::uint16_t PAGE,
                std::uint16_t ATTR, bool CHECKSNOW) {
    auto cell = static_cast<std::uint16_t>(' ' | ((ATTR & 0xFF) << 8));
    std::uint16_t ofs = CELLOFS(PAGE, 1, 1);
    for (std::uint16_t i = 0; i < PAGECELLS; ++i)
        PUTCELL(BASEOFSCREEN, static_cast<std::uint16_t>(ofs + i * 2), cell, CHECKSNOW);
    PAGEATTR = ATTR & 0xFF;
}

void DISPLAYPAGE0(std::uint16_t& ACTIVEPAGE, std::uint16_t PAGE) {
    ACTIVEPAGE = PAGE;
    bios::setDisplayPage(PAGE);
}

// Positions are 1-based in this unit and 0-based in the BIOS, so the caller's values are noted as
// given and sent less one. WHEREXY0 adds the one back.
void LOCATEXY0(std::uint16_t& NEWROW, std::uint16_t& NEWCOL, std::uint16_t ROW, std::uint16_t COL,
               std::uint16_t PAGE) {
    NEWCOL = COL & 0xFF;
    NEWROW = ROW & 0xFF;
    bios::setCursorPos(PAGE, (ROW - 1) & 0xFF, (COL - 1) & 0xFF);
}

void WHEREXY0(std::uint16_t& ROW, std::uint16_t& COL, std::uint16_t PAGE) {
    int r = 0, c = 0;
    std::uint16_t shape = 0;
    bios::getCursorPos(PAGE, r, c, shape);
    ROW = static_cast<std::uint16_t>(r + 1);
    COL = static_cast<std::uint16_t>(c + 1);
}

// Cells are written at rising offsets with no check for column 80, so a string that is too long
// runs on into the next row.
void DIRECTWRITE0(const String& OUTSTRING, std::uint16_t ROW, std::uint16_t COL,
                  std::uint16_t BASEOFSCREEN, std::uint16_t PAGE, std::uint16_t ATTR,
                  bool CHECKSNOW) {
    std::uint16_t ofs = CELLOFS(PAGE, ROW, COL);
    auto attr = static_cast<std::uint16_t>((ATTR & 0xFF) << 8);
    for (std::size_t i = 0; i < OUTSTRING.length(); ++i)
        PUTCELL(BASEOFSCREEN, static_cast<std::uint16_t>(ofs + i * 2),
                static_cast<std::uint16_t>(attr | OUTSTRING[i]), CHECKSNOW);
}

void DIRECTWRITENOATTR0(const String& OUTSTRING, std::uint16_t ROW, std::uint16_t COL,
                        std::uint16_t BASEOFSCREEN, std::uint16_t PAGE, bool CHECKSNOW) {
    std::uint16_t ofs = CELLOFS(PAGE, ROW, COL);
    for (std::size_t i = 0; i < OUTSTRING.length(); ++i)
        PUTBYTE(BASEOFSCREEN, static_cast<std::uint16_t>(ofs + i * 2), OUTSTRING[i], CHECKSNOW);
}

// The attribute is the second byte of each cell, hence the + 1; the characters are not touched.
// COUNT is in cells.
void DIRECTCHANGEATTR0(std::uint16_t COUNT, std::uint16_t ROW, std::uint16_t COL,
                       std::uint16_t BASEOFSCREEN, std::uint16_t PAGE, std::uint16_t ATTR,
                       bool CHECKSNOW) {
    std::uint16_t ofs = CELLOFS(PAGE, ROW, COL);
    for (std::uint32_t i = 0; i < COUNT; ++i)
        PUTBYTE(BASEOFSCREEN, static_cast<std::uint16_t>(ofs + i * 2 + 1),
                static_cast<std::uint8_t>(ATTR), CHECKSNOW);
}

// Despite its name, NUMBYTES counts cells, each a word; a full page is PAGECELLS.
void MOVESCREEN0(PAGEDIRECTION DIRECTION, std::uint16_t BASEOFSCREEN, std::uint16_t PAGE,
                 SCRBUFF& STORAGE, std::uint16_t NUMBYTES, bool CHECKSNOW) {
    // STORAGE holds one page image; a larger count would run off its end.
    std::uint16_t n = NUMBYTES < STORAGE.size() ? NUMBYTES : STORAGE.size();
    std::uint16_t ofs = CELLOFS(PAGE, 1, 1);
    for (std::uint16_t i = 0; i < n; ++i) {
        platform::pc::FarPtr at(BASEOFSCREEN, static_cast<std::uint16_t>(ofs + i * 2));
        if (DIRECTION == FROMPAGE) {
            if (CHECKSNOW) WAITRETRACE();
            STORAGE[i] = mem().word(at);
        } else {
            PUTCELL(at.seg, at.ofs, STORAGE[i], CHECKSNOW);
        }
    }
}

// Only the store waits for retrace here; the read of the source page does not.
void COPYPAGE0(std::uint16_t BASEOFSCREEN, std::uint16_t SOURCEPAGE, std::uint16_t DESTPAGE,
               bool CHECKSNOW) {
    std::uint16_t from = CELLOFS(SOURCEPAGE, 1, 1);
    std::uint16_t to = CELLOFS(DESTPAGE, 1, 1);
    for (std::uint16_t i = 0; i < PAGECELLS; ++i) {
        std::uint16_t w = mem().word(
            platform::pc::FarPtr(BASEOFSCREEN, static_cast<std::uint16_t>(from + i * 2)));
        PUTCELL(BASEOFSCREEN, static_cast<std::uint16_t>(to + i * 2), w, CHECKSNOW);
    }
}

// The register is preset to 0xFFFF before the BIOS call. If it comes back unchanged, nothing
// answered and no EGA is assumed.
bool SETEGAINSTALLED() {
    std::uint16_t bx = 0x0010;
    std::uint16_t cx = 0xFFFF;
    bios::egaInfo(bx, cx);
    return cx != 0xFFFF;
}

void SETCURSOR(std::int16_t CURSVAL) {
    bios::setCursorType(static_cast<std::uint16_t>(CURSVAL));
}

void SETBORDER(std::int16_t BORDCOLOR) {
    bios::setBorder(static_cast<std::uint8_t>(BORDCOLOR));
}

// An EGA switches blinking through the BIOS; other adapters get the mode register written
// directly. The value here and the one in CHARBLINKOFFA differ only in bit 0x20, the blink bit.
void CHARBLINKONA(std::uint16_t PORTBASE, bool EGAINSTALLED) {
    if (EGAINSTALLED)
        bios::setBlink(true);
    else
        bios::outPort(PORTBASE, 0x29);
}

void CHARBLINKOFFA(std::uint16_t PORTBASE, bool EGAINSTALLED) {
    if (EGAINSTALLED)
        bios::setBlink(false);
    else
        bios::outPort(PORTBASE, 0x09);
}

// Needs the result of SETEGAINSTALLED. Mode 7 is the monochrome text mode with its own segment and
// port. Waiting for retrace is turned on only for a colour mode without an EGA, where direct
// stores show as snow.
void SETBASE(std::uint16_t& BASEOFSCREEN, std::uint16_t& PORTBASE, bool& CHECKSNOW,
             bool EGAINSTALLED) {
    if (bios::getVideoMode().mode == 7) {
        BASEOFSCREEN = platform::pc::MONO_VIDEO_SEG;
        PORTBASE = 0x3B8;
        CHECKSNOW = false;
    } else {
        BASEOFSCREEN = platform::pc::COLOR_VIDEO_SEG;
        PORTBASE = 0x3D8;
        CHECKSNOW = !EGAINSTALLED;
    }
}

// --- wrappers ---

void CLEARPAGE(std::uint16_t PAGE) {
    // Passes the page's own attribute as the colour to clear with, so the page keeps its current
    // one. The mask keeps the index within the four entries.
    CLEARPAGE0(PAGEATTRIBUTE[PAGE & 3], BASEOFSCREEN, PAGE, PAGEATTRIBUTE[PAGE & 3], CHECKSNOW);
}

void DISPLAYPAGE(std::uint16_t PAGE) {
    DISPLAYPAGE0(ACTIVEPAGE, PAGE);
}

// Notes the position under the active page in CURSOR. WHEREXY does not read that note but asks the
// BIOS, so it also sees moves made by other means.
void LOCATEXY(std::uint16_t ROW, std::uint16_t COL) {
    CURSDAT& c = CURSOR[ACTIVEPAGE & 3];
    LOCATEXY0(c.ROW, c.COL, ROW, COL, ACTIVEPAGE);
}

void WHEREXY(std::uint16_t& ROW, std::uint16_t& COL) {
    WHEREXY0(ROW, COL, ACTIVEPAGE);
}

void DIRECTWRITEAT(const String& OUTSTRING, std::uint16_t ROW, std::uint16_t COL,
                   std::uint16_t ATTR) {
    DIRECTWRITE0(OUTSTRING, ROW, COL, BASEOFSCREEN, ACTIVEPAGE, ATTR, CHECKSNOW);
}

void DIRECTWRITENOATTR(const String& OUTSTRING, std::uint16_t ROW, std::uint16_t COL) {
    DIRECTWRITENOATTR0(OUTSTRING, ROW, COL, BASEOFSCREEN, ACTIVEPAGE, CHECKSNOW);
}

void DIRECTCHANGEATTR(std::uint16_t COUNT, std::uint16_t ROW, std::uint16_t COL,
                      std::uint16_t ATTR) {
    DIRECTCHANGEATTR0(COUNT, ROW, COL, BASEOFSCREEN, ACTIVEPAGE, ATTR, CHECKSNOW);
}

// Uses the same SCREENBUFFER as the boxes: a FROMPAGE call while a saved box is on screen replaces
// the image that DISPOSEBOX would restore.
void MOVESCREEN(PAGEDIRECTION DIRECTION, std::uint16_t PAGE) {
    MOVESCREEN0(DIRECTION, BASEOFSCREEN, PAGE, SCREENBUFFER, PAGECELLS, CHECKSNOW);
}

void COPYPAGE(std::uint16_t SOURCEPAGE, std::uint16_t DESTPAGE) {
    COPYPAGE0(BASEOFSCREEN, SOURCEPAGE, DESTPAGE, CHECKSNOW);
}

void CURSORON() {
    SETCURSOR(PROGRAMCURSORSIZE);
    CURSORISON = true;
}

// The shape 0x2000 hides the cursor; PROGRAMCURSORSIZE is left alone, so CURSORON can bring the
// former shape back.
void CURSOROFF() {
    SETCURSOR(0x2000);
    CURSORISON = false;
}

void CHARBLINKON() {
    CHARBLINKONA(PORTBASE, EGAINSTALLED);
}

void CHARBLINKOFF() {
    CHARBLINKOFFA(PORTBASE, EGAINSTALLED);
}

void DIRVIDEOEXITPROC() {
    // The previous handler is put back first, so the exit chain goes on past this procedure even
    // if something below ends the program again.
    platform::rtl::ExitProc = DIRVIDEOEXITSAVE;
    SETCURSOR(ORGCURSORSIZE);
    SETBORDER(ORGBORDERCOLOR);
    DISPLAYPAGE(0);
    CURSORON();
    platform::rtl::ExitProc = DIRVIDEOEXITSAVE;
}

// Start-up in a fixed order: the original cursor and border are read before anything changes them,
// the EGA test comes before SETBASE, and SETBASE before the page pointers that use its segment.
void INIT() {
    CURSORISON = true;
    DIRVIDEOEXITSAVE = platform::rtl::ExitProc;
    platform::rtl::ExitProc = DIRVIDEOEXITPROC;
    platform::rtl::console::CheckBreak = false;
    ORGCURSORSIZE = static_cast<std::int16_t>(mem().word(platform::pc::BDA_CURSOR_TYPE));
    PROGRAMCURSORSIZE = ORGCURSORSIZE;
    ORGBORDERCOLOR = mem().byte(platform::pc::BDA_PALETTE) & 15;
    EGAINSTALLED = SETEGAINSTALLED();
    SETBASE(BASEOFSCREEN, PORTBASE, CHECKSNOW, EGAINSTALLED);
    for (auto& a : PAGEATTRIBUTE) a = static_cast<std::uint16_t>(ATTRIBUTE(LIGHTGRAY, BLACK));
    // Takes over the cursor position the BIOS holds for each of the four pages, so CURSOR is right
    // before the first LOCATEXY.
    for (std::uint16_t p = 0; p < 4; ++p) WHEREXY0(CURSOR[p].ROW, CURSOR[p].COL, p);
    ACTIVEPAGE = 0;
    BOXHOMEROW = 1;
    BOXHOMECOL = 1;
    BOXENDROW = 25;
    BOXENDCOL = 80;
    DISPBOXDELAY = 0;
    // The pages lie 0x1000 bytes apart, the same 4096 as PAGEBYTES, so these pointers and CELLOFS
    // address the same cells.
    PAGE0 = FarPtr(BASEOFSCREEN, 0x0000);
    PAGE1 = FarPtr(BASEOFSCREEN, 0x1000);
    PAGE2 = FarPtr(BASEOFSCREEN, 0x2000);
    PAGE3 = FarPtr(BASEOFSCREEN, 0x3000);
}

} // namespace DIRVIDEO

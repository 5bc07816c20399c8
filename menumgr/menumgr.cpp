/*
 * Runs an application's main loop as a menu bar with pull-downs. DOMENU draws the bar, collects
 * the selection letters and then repeats ONEPASS, which highlights the current place, waits for
 * one key and acts on it, until APPLICATIONDONE is set. WMAINLEVEL and WMAINITEM say where the
 * highlight is. One flag here says that pull-downs are wanted, while a flag in each menu record
 * says that its own is drawn. Records are copied out of the heap table, changed and put back
 * whole, so INIT must have obtained the table and the application must have filled it first.
 */
#include "menumgr/menumgr.h"

#include "platform/pc/bios.h"
#include "platform/rtl/console.h"
#include "platform/rtl/heap.h"
#include "sysio/sysio.h"
#include "util/numfmt.h"
#include "util/utility0.h"

#include <array>
#include <bit>

namespace MENUMGR {

using namespace DIRVIDEO;
using platform::String;
using platform::pc::mem;

namespace {

// pull-down mode: the selected menu's pull-down is to be shown
bool FFITEMMENUONSCREEN = false;

// The menu's keys: Enter and Esc as characters, the cursor keys by their
// scan codes (their extended codes less 256).
constexpr std::int16_t CCARRIAGERET = SYSIO::WCR;
constexpr std::int16_t CESCAPEKEY = SYSIO::WESCAPE;
constexpr std::int16_t CHOMEKEY = SYSIO::WHOME - 256;
constexpr std::int16_t CUPKEY = SYSIO::WUP - 256;
constexpr std::int16_t CLEFTKEY = SYSIO::WLEFT - 256;
constexpr std::int16_t CRIGHTKEY = SYSIO::WRIGHT - 256;
constexpr std::int16_t CENDKEY = SYSIO::WEND - 256;
constexpr std::int16_t CDOWNKEY = SYSIO::WDOWN - 256;

// Each flash step shows the highlight and the plain text for this long apiece:
// long enough for a terminal frame, short enough not to hold the user up.
constexpr unsigned CFLASHPAUSEMS = 20;

String ONECHAR(std::uint8_t C) {
    String S;
    S.push(C);
    return S;
}

String REPEATCHAR(std::uint8_t C, int N) {
    String S;
    for (int I = 0; I < N; ++I) S.push(C);
    return S;
}

// Caps the width at 41 columns: a MENUWIDTH of 50 draws as 41, one of 20 stays 20.
std::int16_t DRAWNWIDTH(const MENUINFO& M) {
    return M.MENUWIDTH > CMAXMENUWIDTH ? CMAXMENUWIDTH : M.MENUWIDTH;
}

// The text must be exactly one dash. DRAWVERTMENU leaves separators unpadded so that this test
// still holds afterwards.
bool FSEPARATOR(const ITEMDATAREC& I) {
    return I.ITEMSTRING == "-";
}

void PAUSE() {
    platform::bios::delay(CFLASHPAUSEMS);
}

// One item row of the drawn pull-down, plain or highlighted, at the current BOXHOMECOL.
void DRAWITEMROW(std::uint16_t H, bool HILITE) {
    // H counts from 1 and must lie within the item array. Row H stands H rows below the title.
    const MENUINFO M = GETMENU(WMAINLEVEL);
    const ITEMDATAREC I = M.ITEMDATA[H - 1];
    const std::int16_t W = DRAWNWIDTH(M);
    const std::uint16_t ROW = static_cast<std::uint16_t>(M.MENUROW + H);
    const std::uint16_t C = BOXHOMECOL;
    const MENUCOLORREC K = I.ITEMCOLOR;
    if (!HILITE && FSEPARATOR(I)) {
        DIRECTWRITEAT(REPEATCHAR(196, W), ROW, C, K.BTEXTATTR);
    } else {
        const std::uint8_t TEXTATTR = HILITE ? K.BHILITEATTR : K.BTEXTATTR;
        if (I.FITEMMARKED)
            DIRECTWRITEAT(ONECHAR(CCHECKMARK), ROW, C, HILITE ? K.BHILITECHECKATTR : K.BCHECKATTR);
        else
            DIRECTWRITEAT(ONECHAR(' '), ROW, C, TEXTATTR);
        // The text starts one cell in, after the mark cell, and is already padded to the row's
        // width by DRAWVERTMENU, so the highlight fills the row.
        DIRECTWRITEAT(String(I.ITEMSTRING), ROW, static_cast<std::uint16_t>(C + 1), TEXTATTR);
    }
    // Written after the text because it lies over the padding: with C = 10 and W = 20 the row
    // covers columns 10 to 29, and the sign and its letter land in 27 and 28.
    if (I.ITEMCMD != 0) {
        const std::uint8_t CMDATTR = HILITE ? K.BHILITECMDKEYATTR : K.BCMDKEYATTR;
        DIRECTWRITEAT(ONECHAR(CCMDCHAR), ROW, static_cast<std::uint16_t>(C + W - 3), CMDATTR);
        DIRECTWRITEAT(ONECHAR(I.ITEMCMD), ROW, static_cast<std::uint16_t>(C + W - 2), CMDATTR);
    }
}

void WRITETITLE(bool HILITE) {
    const MENUINFO M = GETMENU(WMAINLEVEL);
    DIRECTWRITEAT(String(M.MENUTITLE), static_cast<std::uint16_t>(M.MENUROW),
                  static_cast<std::uint16_t>(M.MENUCOL),
                  HILITE ? M.MENUCOLOR.BHILITEATTR : M.MENUCOLOR.BTEXTATTR);
}

void HILITEMAINLEVEL() {
    WRITETITLE(true);
}

void UNHILITEMAINLEVEL() {
    WRITETITLE(false);
}

void HILITEMAINITEM() {
    DRAWITEMROW(WMAINITEM, true);
}

// The title goes plain together with the item; ONEPASS highlights it again at the start of the
// next pass.
void UNHILITEMAINITEM() {
    UNHILITEMAINLEVEL();
    DRAWITEMROW(WMAINITEM, false);
}

// Three rounds of two 20 ms pauses take about 120 ms, and the title is left highlighted.
void FLASHMENU() {
    for (int I = 0; I < 3; ++I) {
        HILITEMAINLEVEL();
        PAUSE();
        UNHILITEMAINLEVEL();
        PAUSE();
    }
    HILITEMAINLEVEL();
}

void FLASHITEM() {
    for (int I = 0; I < 3; ++I) {
        HILITEMAINITEM();
        PAUSE();
        UNHILITEMAINITEM();
        PAUSE();
    }
    HILITEMAINITEM();
}

// Rewrites the whole record. A copy of the menu taken before this call is stale, and putting it
// back would undo the change.
void SETCURITEM(std::uint16_t N, std::uint16_t ITEM) {
    MENUINFO M = GETMENU(N);
    M.WCURITEM = ITEM;
    PUTMENU(N, M);
}

void SETONSCREEN(std::uint16_t N, bool ON) {
    MENUINFO M = GETMENU(N);
    M.FITEMMENUONSCREEN = ON;
    PUTMENU(N, M);
}

// Moves the highlight one item up or down, wrapping at the ends and passing over separators. With
// LASTITEM 5, Down from item 5 gives 6, which wraps to 1; if item 1 is a separator the next step
// stops at 2.
void CHECKHORIZBAR(std::int16_t ADDEND) {
    const MENUINFO M = GETMENU(WMAINLEVEL);
    const int LAST = M.LASTITEM;
    int ITEM = WMAINITEM;
    // A menu made of separators alone would step for ever: give up after one round.
    for (int STEPS = 0; STEPS <= LAST + 1; ++STEPS) {
        ITEM += ADDEND;
        if (ADDEND < 0 && ITEM < 1) ITEM = LAST;
        if (ADDEND >= 0 && ITEM > LAST) ITEM = 1;
        // The range tests come first so that an ITEM outside 1 to 20 ends the search before the
        // array is indexed.
        if (ITEM < 1 || ITEM > CMAXITEMS || !FSEPARATOR(M.ITEMDATA[ITEM - 1])) break;
    }
    WMAINITEM = static_cast<std::uint16_t>(ITEM);
    SETCURITEM(WMAINLEVEL, WMAINITEM);
}

// Upper case, so that letters match whichever way they are typed; 0 stands for an empty text.
std::uint8_t FIRSTLETTER(const STR40& S) {
    return S.empty() ? 0 : platform::upcase(S.ch(1));
}

// --- the loop ---

platform::CharSet OKSET[CMAXMENUS + 1];
platform::CharSet OKKEYS;
std::uint8_t CHMENU = 0;

// Set 0 holds the letters of the bar's titles, set N those of the items in menu N. A separator's
// dash gets in too, but FSELECTIONKEY rejects that key before the sets are asked.
void INITOKKEYS() {
    for (auto& S : OKSET) S.clear();
    for (std::uint16_t N = 1; N <= MAINLASTITEM && N <= CMAXMENUS; ++N) {
        // a text that starts with a blank has no selection letter
        std::uint8_t K = FIRSTLETTER(GETMENU(N).MENUTITLE);
        if (K != 0 && K != ' ') OKSET[0].add(K);
    }
    for (std::uint16_t N = 1; N <= CMAXMENUS; ++N) {
        const MENUINFO M = GETMENU(N);
        for (int H = 1; H <= M.MENUHEIGHT && H <= CMAXITEMS; ++H) {
            std::uint8_t K = FIRSTLETTER(M.ITEMDATA[H - 1].ITEMSTRING);
            if (K != 0 && K != ' ') OKSET[N].add(K);
        }
    }
    OKKEYS = OKSET[0];
}

// Both conditions count: stepping onto a menu without items shows nothing yet keeps pull-down
// mode, so the next menu with items opens at once.
bool FPULLDOWNSHOWN(const MENUINFO& M) {
    return M.MENUHEIGHT != 0 && FFITEMMENUONSCREEN;
}

void SETOKKEYS() {
    OKKEYS = FPULLDOWNSHOWN(GETMENU(WMAINLEVEL)) ? OKSET[WMAINLEVEL] : OKSET[0];
}

// An empty reference calls nothing and leaves the bar as it is.
void DOCALL(CodePtr PROCPOINTER) {
    if (PROCPOINTER.isNil()) return;
    SYSIO::SYSCALLPROC(platform::rtl::procAt(PROCPOINTER));
    // The procedure may have drawn over the screen. Redrawing the bar also takes a new snapshot,
    // which is what DISPOSEMENU will bring back later.
    DRAWMENUBAR();
}

// Works on the menu in WMAINLEVEL, so it has to run before that changes; otherwise the old menu
// would stay marked as drawn and would not be drawn on its next turn.
void CLOSEPULLDOWN() {
    SETONSCREEN(WMAINLEVEL, false);
    DISPOSEMENU();
}

// Runs the item in WMAINITEM. The flash needs the pull-down still on the screen; after it the menu
// is closed, the mark flipped and the procedure called last, so the procedure finds the new mark
// in the table.
void CHOOSEITEM() {
    FLASHITEM();
    SETCURITEM(WMAINLEVEL, WMAINITEM);
    FFITEMMENUONSCREEN = false;
    CLOSEPULLDOWN();
    // Read only after CLOSEPULLDOWN: an earlier copy would still say that the pull-down is drawn,
    // and the PUTMENU below would store that again.
    MENUINFO M = GETMENU(WMAINLEVEL);
    ITEMDATAREC& I = M.ITEMDATA[WMAINITEM - 1];
    if (I.FITEMMARKABLE) {
        I.FITEMMARKED = !I.FITEMMARKED;
        PUTMENU(WMAINLEVEL, M);
    }
    // a letter may choose an item that was never highlighted: its help is the one in force
    SYSIO::CURRENTHELPNUM = I.ITEMHELPNUM;
    DOCALL(I.ITEMPROC);
}

// The menu's procedure runs before the pull-down appears, since drawing is left to the next pass.
// A menu without items only runs its procedure.
void CHOOSEMENU() {
    FLASHMENU();
    const MENUINFO M = GETMENU(WMAINLEVEL);
    FFITEMMENUONSCREEN = M.MENUHEIGHT > 0;
    DOCALL(M.MENUPROC);
}

// The first of the matching entries after CURRENT, else the first up to it; 0 for none.
std::uint16_t NEXTMATCH(const bool* MATCH, int LAST, int CURRENT) {
    // With matches at 2 and 5, CURRENT 2 gives 5 and CURRENT 5 wraps round to 2. CURRENT itself is
    // tried last.
    for (int N = CURRENT + 1; N <= LAST; ++N)
        if (MATCH[N]) return static_cast<std::uint16_t>(N);
    for (int N = 1; N <= CURRENT && N <= LAST; ++N)
        if (MATCH[N]) return static_cast<std::uint16_t>(N);
    return 0;
}

// A letter that fits one item runs it; a letter shared by several only moves the highlight to the
// next of them. With matches at 2, 4 and 7 and the highlight on 4, the first press goes to 7 and
// the second to 2.
void ITEMLETTER(std::uint8_t K) {
    const MENUINFO M = GETMENU(WMAINLEVEL);
    const int LAST = M.MENUHEIGHT < CMAXITEMS ? M.MENUHEIGHT : CMAXITEMS;
    bool MATCH[CMAXITEMS + 1] = {};
    int COUNT = 0;
    std::uint16_t FOUND = 0;
    for (int H = 1; H <= LAST; ++H) {
        if (FIRSTLETTER(M.ITEMDATA[H - 1].ITEMSTRING) != K) continue;
        MATCH[H] = true;
        ++COUNT;
        FOUND = static_cast<std::uint16_t>(H);
    }
    if (COUNT != 1) FOUND = NEXTMATCH(MATCH, LAST, WMAINITEM);
    UNHILITEMAINITEM();
    // the letter sets are built once; an item renamed since may match nothing now
    if (FOUND == 0) return;
    // For a shared letter this is the whole move: the next pass loads WMAINITEM from the stored
    // current item.
    SETCURITEM(WMAINLEVEL, FOUND);
    if (COUNT == 1) {
        WMAINITEM = FOUND;
        CHOOSEITEM();
    }
}

// Same rule as ITEMLETTER, applied to the titles: a single match opens the menu and runs its
// procedure, a shared letter just moves along the bar.
void MENULETTER(std::uint8_t K) {
    const int LAST = MAINLASTITEM < CMAXMENUS ? MAINLASTITEM : CMAXMENUS;
    bool MATCH[CMAXMENUS + 1] = {};
    int COUNT = 0;
    std::uint16_t FOUND = 0;
    for (int N = 1; N <= LAST; ++N) {
        if (FIRSTLETTER(GETMENU(static_cast<std::uint16_t>(N)).MENUTITLE) != K) continue;
        MATCH[N] = true;
        ++COUNT;
        FOUND = static_cast<std::uint16_t>(N);
    }
    if (COUNT != 1) FOUND = NEXTMATCH(MATCH, LAST, WMAINLEVEL);
    if (FOUND == 0) return;
    // Must precede the change of WMAINLEVEL, which tells WRITETITLE which title to redraw.
    UNHILITEMAINLEVEL();
    WMAINLEVEL = FOUND;
    if (COUNT == 1) {
        FLASHMENU();
        const MENUINFO M = GETMENU(WMAINLEVEL);
        if (M.MENUHEIGHT > 0) FFITEMMENUONSCREEN = true;
        // Set here because the procedure runs before the next pass would set the help number for
        // the new menu.
        SYSIO::CURRENTHELPNUM = M.MENUHELPNUM;
        DOCALL(M.MENUPROC);
    }
}

bool FSELECTIONKEY(std::uint8_t C) {
    return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

// The sum is a signed int so that stepping left from 1 gives 0 and can be caught. With four menus,
// 4 + 1 wraps to 1 and 1 - 1 wraps to 4.
void STEPLEVEL(int ADDEND) {
    int LEVEL = WMAINLEVEL + ADDEND;
    if (LEVEL > MAINLASTITEM) LEVEL = 1;
    if (LEVEL < 1) LEVEL = MAINLASTITEM;
    WMAINLEVEL = static_cast<std::uint16_t>(LEVEL);
}

// Handles one key. The branches mostly change only the stored position; the highlight for the new
// place is drawn by the next pass, and a key with no meaning simply leads to another pass.
void ONEPASS() {
    HILITEMAINLEVEL();
    MENUINFO M = GETMENU(WMAINLEVEL);
    SYSIO::CURRENTHELPNUM = M.MENUHELPNUM;
    if (FPULLDOWNSHOWN(M)) {
        // The record's own flag keeps an open pull-down from being redrawn at every key.
        if (!M.FITEMMENUONSCREEN) DRAWVERTMENU();
        M = GETMENU(WMAINLEVEL);
        WMAINITEM = M.WCURITEM;
        if (WMAINITEM >= 1 && WMAINITEM <= CMAXITEMS)
            SYSIO::CURRENTHELPNUM = M.ITEMDATA[WMAINITEM - 1].ITEMHELPNUM;
        HILITEMAINITEM();
        SETONSCREEN(WMAINLEVEL, true);
    }
    SETOKKEYS();
    SYSIO::WAITFORKEY(CHMENU, 0);

    const bool DRAWN = GETMENU(WMAINLEVEL).FITEMMENUONSCREEN;
    // The old highlight goes before any branch moves the position, because the redraw takes its
    // row from WMAINITEM.
    if (DRAWN) UNHILITEMAINITEM();
    const std::int16_t KEY = SYSIO::IKBDCHAR;
    switch (KEY) {
    case CCARRIAGERET:
        if (DRAWN)
            CHOOSEITEM();
        else
            CHOOSEMENU();
        return;
    case CESCAPEKEY:
        // Tests the wish, not DRAWN, so Esc also ends pull-down mode on a menu that has no items
        // to show.
        if (FFITEMMENUONSCREEN) {
            FFITEMMENUONSCREEN = false;
            CLOSEPULLDOWN();
        }
        return;
    case 256 + CHOMEKEY:
        if (DRAWN) {
            UNHILITEMAINITEM();
            SETCURITEM(WMAINLEVEL, 1);
        } else {
            UNHILITEMAINLEVEL();
            WMAINLEVEL = 1;
        }
        return;
    case 256 + CENDKEY:
        if (DRAWN) {
            UNHILITEMAINITEM();
            SETCURITEM(WMAINLEVEL, GETMENU(WMAINLEVEL).LASTITEM);
        } else {
            UNHILITEMAINLEVEL();
            WMAINLEVEL = MAINLASTITEM;
        }
        return;
    case 256 + CUPKEY:
        if (DRAWN) CHECKHORIZBAR(-1);
        return;
    case 256 + CDOWNKEY:
        if (DRAWN)
            CHECKHORIZBAR(1);
        else
            CHOOSEMENU();
        return;
    case 256 + CRIGHTKEY:
    case 256 + CLEFTKEY:
        // Title and pull-down are cleared while WMAINLEVEL still names the old menu. Pull-down
        // mode stays on, so the neighbour's pull-down opens in the next pass.
        UNHILITEMAINLEVEL();
        if (DRAWN) CLOSEPULLDOWN();
        STEPLEVEL(KEY == 256 + CRIGHTKEY ? 1 : -1);
        return;
    default: break;
    }
    // Cursor and other extended keys have codes above 255 and must not be taken for letters.
    if (KEY >= 0 && KEY <= 255 && FSELECTIONKEY(CHMENU)) {
        const std::uint8_t K = platform::upcase(CHMENU);
        if (!OKKEYS.has(K)) return;
        if (DRAWN)
            ITEMLETTER(K);
        else
            MENULETTER(K);
    }
}

} // namespace

// --- the table ---

FarPtr PMENUINFO(std::uint16_t N) {
    // Menus count from 1: menu 3 starts 2 * 1257 = 2514 bytes into the block. N is not checked.
    return MENU.plus(static_cast<std::uint32_t>(N - 1) * sizeof(MENUINFO));
}

FarPtr PITEMDATA(std::uint16_t N, std::uint16_t H) {
    // For menu 2, item 3 the offset is 1257 + 63 + 2 * 59 = 1438.
    return PMENUINFO(N).plus(offsetof(MENUINFO, ITEMDATA) +
                             static_cast<std::uint32_t>(H - 1) * sizeof(ITEMDATAREC));
}

// The records are read as bytes: their procedure references sit at odd offsets,
// where no constructor may run.
MENUINFO GETMENU(std::uint16_t N) {
    std::array<std::uint8_t, sizeof(MENUINFO)> B;
    mem().read(PMENUINFO(N), B.data(), B.size());
    return std::bit_cast<MENUINFO>(B);
}

void PUTMENU(std::uint16_t N, const MENUINFO& M) {
    mem().put(PMENUINFO(N), M);
}

ITEMDATAREC GETITEM(std::uint16_t N, std::uint16_t H) {
    std::array<std::uint8_t, sizeof(ITEMDATAREC)> B;
    mem().read(PITEMDATA(N, H), B.data(), B.size());
    return std::bit_cast<ITEMDATAREC>(B);
}

// Stores just this item's 59 bytes, so the rest of the menu record keeps what others have put
// there.
void PUTITEM(std::uint16_t N, std::uint16_t H, const ITEMDATAREC& I) {
    mem().put(PITEMDATA(N, H), I);
}

// --- start-up ---

void INIT() {
    MENU = platform::pc::NIL;
    MENUERROR = 0;
    MAINLASTITEM = 0;
    MENUBARROW = 1;
    MENUBARCOL = 1;
    MENUBARWIDTH = 80;
    MENUBARCOLOR = 0x70;
    MENUHILITECOLOR = 0x07;
    MENUHILITECMDKEYCOLOR = 0x04;
    MENUCHECKCOLOR = 0x70;
    MENUCMDKEYCOLOR = 0x74;
    MENUSHADOWITEMS = false;
    WMAINLEVEL = 1;
    WMAINITEM = 1;
    APPLICATIONDONE = false;
    FFITEMMENUONSCREEN = false;

    // The largest free block is checked first, so the heap is asked only for a size it can give.
    const std::uint32_t AVAIL = platform::rtl::maxAvail();
    FarPtr P = AVAIL < CMENUTABLESIZE ? platform::pc::NIL : platform::rtl::getMem(CMENUTABLESIZE);
    if (P.isNil()) {
        // MENUERROR and the nil MENU tell the caller of the failure. No record may be read or
        // stored after this.
        MENUERROR = 1;
        namespace con = platform::rtl::console;
        con::writeLn(("MenuMgr, not enough memory... Mem=" +
                      NUMFMT::SSTRING(static_cast<std::int32_t>(AVAIL)))
                         .sv());
        con::writeLn(("Mem needed=" + NUMFMT::SSTRING(CMENUTABLESIZE)).sv());
        return;
    }
    MENU = P;
    // Zeros make a menu that is never filled harmless to the loop: no height, so no pull-down, and
    // an empty title, so no letter.
    mem().fill(MENU, 0, CMENUTABLESIZE);
    for (std::uint16_t N = 1; N <= CMAXMENUS; ++N) {
        MENUINFO M = GETMENU(N);
        // Items count from 1, so the zero fill is not a valid current item.
        M.WCURITEM = 1;
        M.FITEMMENUONSCREEN = false;
        PUTMENU(N, M);
    }
}

// --- drawing ---

void DRAWMENUBAR() {
    CURSOROFF();
    ACTIVEPAGE = 0;
    // Blanks the whole bar first; the titles are then written over it, each at the row and column
    // in its own record.
    DIRECTWRITEAT(UTILITY0::PADSTR(String(), MENUBARWIDTH), MENUBARROW, MENUBARCOL, MENUBARCOLOR);
    for (std::uint16_t N = 1; N <= MAINLASTITEM && N <= CMAXMENUS; ++N) {
        const MENUINFO M = GETMENU(N);
        DIRECTWRITEAT(String(M.MENUTITLE), static_cast<std::uint16_t>(M.MENUROW),
                      static_cast<std::uint16_t>(M.MENUCOL), M.MENUCOLOR.BTEXTATTR);
    }
    // Saves the page with the bar drawn, all titles plain and no pull-down. DISPOSEMENU erases a
    // pull-down by restoring this copy.
    MOVESCREEN(FROMPAGE, 0);
    SYSIO::FORCEUPDATE();
    SYSIO::UPDATESCREEN();
}

// Restores the whole page, so whatever was drawn since the last DRAWMENUBAR goes as well as the
// pull-down. The menu's drawn flag is left to CLOSEPULLDOWN.
void DISPOSEMENU() {
    MOVESCREEN(TOPAGE, 0);
    // the snapshot holds the indicators as they were when the bar was drawn
    SYSIO::MARKINDICATORS();
    SYSIO::UPDATESCREEN();
}

void DRAWVERTMENU() {
    MENUINFO M = GETMENU(WMAINLEVEL);
    const std::int16_t W = DRAWNWIDTH(M);
    DRAWBOX(static_cast<std::uint16_t>(M.MENUROW), static_cast<std::uint16_t>(M.MENUCOL - 1), 0,
            static_cast<std::uint16_t>(W), static_cast<std::uint16_t>(M.MENUHEIGHT), M.BOXMENU, 0,
            M.MENUCOLOR.BBOXATTR, M.MENUCOLOR.BTEXTATTR, false, MENUSHADOWITEMS);
    const int LAST = M.MENUHEIGHT < CMAXITEMS ? M.MENUHEIGHT : CMAXITEMS;
    for (int H = 1; H <= LAST; ++H) {
        STR40& S = M.ITEMDATA[H - 1].ITEMSTRING;
        // Pads to the width less the mark cell: W = 20 gives 19 characters. The widest W, 41,
        // gives 40, which is just what STR40 holds.
        if (!FSEPARATOR(M.ITEMDATA[H - 1]))
            while (static_cast<int>(S.length()) < W - 1) S.push(' ');
    }
    // Must come before the rows are drawn, since DRAWITEMROW reads the padded texts from the
    // table.
    PUTMENU(WMAINLEVEL, M);
    for (int H = 1; H <= LAST; ++H) DRAWITEMROW(static_cast<std::uint16_t>(H), false);
}

void DOMENU() {
    // Every call starts on the first item of each menu, but the bar position in WMAINLEVEL is
    // kept.
    for (std::uint16_t N = 1; N <= CMAXMENUS; ++N) SETCURITEM(N, 1);
    DRAWMENUBAR();
    INITOKKEYS();
    while (!APPLICATIONDONE) ONEPASS();
}

} // namespace MENUMGR

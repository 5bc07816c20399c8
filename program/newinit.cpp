/*
 * Prepares the screen, the frame colours, the menu table and the start-up picture. NEWINIT derives
 * one flag, mono, from the screen segment and hands it to each step that chooses colours. The
 * order matters: setFrame stores the box colour that buildMenus and drawStartScreen read back from
 * RECMAINSCREEN, and the check on MENU has to pass before buildMenus writes to that memory. The
 * picture is put together on page 3 and then copied to page 0.
 */
#include "program/newinit.h"

#include "alerts/alerts0.h"
#include "dirvideo/dirvideo.h"
#include "menumgr/menumgr.h"
#include "platform/pc/memory.h"
#include "platform/rtl/console.h"
#include "platform/rtl/heap.h"
#include "platform/rtl/system.h"
#include "program/commands.h"
#include "program/copyengine.h"
#include "program/helppages.h"
#include "program/settings.h"
#include "sysio/sysio.h"
#include "util/numfmt.h"

#include <algorithm>
#include <initializer_list>

namespace TORNELIX {

using namespace platform;
using namespace MENUMGR;

namespace {

// The flag behind mark is read once, while the menus are built; a later change to it does not
// reach the menu through this table.
struct ItemDef {
    const char* text;
    std::uint16_t help;
    rtl::Proc proc;
    const bool* mark; // markable items show this flag
};

// A menu has either its own proc or items, never both. The items list refers to an array that
// lives only as long as menus in buildMenus, so a MenuDef must not be kept beyond it.
struct MenuDef {
    std::int16_t id;
    const char* title;
    std::uint16_t help;
    rtl::Proc proc;
    std::initializer_list<ItemDef> items;
};

// The key, time and date records take the same colour as the box, so they match the border they
// appear with.
void setFrame(bool mono) {
    using namespace SYSIO;
    std::uint8_t box = mono ? 0x70 : 0x1E;
    RECMAINSCREEN.BBOXBORDERATTR = box;
    RECMAINSCREEN.BTEXTATTR = 0x70;
    RECMAINSCREEN.BTITLEATTR = mono ? 0x0F : 0x4E;
    RECMAINSCREEN.BBORDERATTR = 0;
    RECMAINSCREEN.SAPPTITLE = " Tornelix ";
    RECMAINSCREEN.BMORE = true;
    for (RECKBDSCREEN* k : {&RECCAPDATA, &RECNUMDATA, &RECINSDATA, &RECSCRDATA}) {
        k->BMASKATTR = box;
        k->BATTR = box;
    }
    for (RECTIMEDATESCREEN* t : {&RECTIMEDATA, &RECDATEDATA}) {
        t->BMASKATTR = box;
        t->BATTR = box;
    }
    RECTIMEDATA.FSHORT = true;
    RECTIMEDATA.BROW = 1;
    RECTIMEDATA.BCOL = 3;
    RECDATEDATA.FSHORT = false;
}

void buildMenus(bool mono) {
    MENUBARROW = 4;
    MENUBARCOL = 2;
    MENUBARWIDTH = 78;
    MENUBARCOLOR = mono ? 0x07 : 0x71;
    MENUHILITECOLOR = 0x0F;
    MENUHILITECMDKEYCOLOR = mono ? 0x07 : 0x04;
    MENUCHECKCOLOR = 0x70;

    // Clears the table before slot 1 is read as the pattern, so fields not set below start as zero
    // instead of leftover memory.
    pc::mem().fill(MENU, 0, CMENUTABLESIZE);

    MENUINFO m = GETMENU(1);
    // MENUCMDKEYCOLOR is the one colour here that neither this function nor setFrame assigns; it
    // keeps the value it came with.
    m.MENUCOLOR = {SYSIO::RECMAINSCREEN.BBOXBORDERATTR,
                   MENUBARCOLOR,
                   MENUCHECKCOLOR,
                   0,
                   MENUCMDKEYCOLOR,
                   MENUHILITECMDKEYCOLOR,
                   MENUHILITECOLOR};
    m.ENABLEFLAGS = -1;
    m.MENUORIENT = DIRVIDEO::VERTICAL;
    m.BOXMENU = DIRVIDEO::SINGLENOTOP;
    m.MENUROW = static_cast<std::int16_t>(MENUBARROW);
    for (auto& item : m.ITEMDATA)
        item.ITEMCOLOR = {0,   0x70, MENUCHECKCOLOR, 0x0F, MENUCMDKEYCOLOR, MENUHILITECMDKEYCOLOR,
                          0x0F};
    // Every slot gets the common pattern, including those beyond the menus defined below, which
    // then fill in only what differs.
    for (std::uint16_t n = 1; n <= CMAXMENUS; ++n) PUTMENU(n, m);

    // The help numbers run from 1 to 19 through menus and items alike, in the order helppages.h
    // declares the pages. An entry inserted in the middle means renumbering those after it and
    // their pages.
    const MenuDef menus[] = {
        {1001, "Go", 1, GOCOMPANION, {}},
        {1002, "About", 2, ABOUTCOMPANION, {}},
        {1003, "Copies", 3, COPIESCOMPANION, {}},
        {1004,
         "Paths",
         4,
         nullptr,
         {{"Source", 5, SOURCECOMPANION, nullptr},
          {"Destination", 6, DESTCOMPANION, nullptr},
          {"Format", 7, FORMATCOMPANION, nullptr},
          {"Parms for Format", 8, FORMATPARMSCOMPANION, nullptr}}},
        {1005,
         "Flags",
         9,
         nullptr,
         {{"Format always", 10, FORMATALWAYSCOMPANION, &FFORCEFORMAT},
          {"Overwrite", 11, OVERWRITECOMPANION, &FOVERWRITEDEST},
          {"Erase", 12, ERASECOMPANION, &FERASEDEST}}},
        {1006,
         "SerNum",
         13,
         nullptr,
         {{"Filename", 14, SERNUMFILENAMECOMPANION, nullptr},
          {"Starting number", 15, SERNUMSTARTNUMCOMPANION, nullptr},
          {"Increment", 16, SERNUMINCCOMPANION, nullptr},
          {"Position", 17, SERNUMPOSNCOMPANION, nullptr}}},
        {1007, "DOS", 18, SHELLCOMPANION, {}},
        {1008, "Quit", 19, QUITCOMPANION, {}},
    };

    // Each title starts two columns after the end of the one before: Go at 5, About at 5 + 2 + 2 =
    // 9, Copies at 9 + 5 + 2 = 16.
    std::int16_t col = 5;
    std::uint16_t n = 0;
    for (const MenuDef& d : menus) {
        m = GETMENU(++n);
        m.MENUID = d.id;
        m.MENUTITLE = d.title;
        m.MENUCOL = col;
        col = static_cast<std::int16_t>(col + m.MENUTITLE.length() + 2);
        m.MENUHELPNUM = d.help;
        m.MENUPROC = rtl::codeAddr(d.proc);
        std::size_t longest = m.MENUTITLE.length();
        std::uint16_t h = 0;
        for (const ItemDef& it : d.items) {
            ITEMDATAREC& item = m.ITEMDATA[h++];
            item.ITEMSTRING = it.text;
            item.ITEMHELPNUM = it.help;
            item.ITEMPROC = rtl::codeAddr(it.proc);
            // A null mark makes the item unmarkable, and the test in the next line keeps it from
            // being dereferenced.
            item.FITEMMARKABLE = it.mark != nullptr;
            item.FITEMMARKED = it.mark && *it.mark;
            longest = std::max(longest, item.ITEMSTRING.length());
        }
        m.LASTITEM = h;
        m.MENUHEIGHT = static_cast<std::int16_t>(h);
        // The longest text counts the title too. For Paths it is "Parms for Format" with 16
        // characters, giving 21; a menu without items gets width 0.
        m.MENUWIDTH = h ? static_cast<std::int16_t>(5 + longest) : 0;
        PUTMENU(n, m);
    }
    MAINLASTITEM = n;
}

void drawStartScreen() {
    using namespace DIRVIDEO;
    const std::uint16_t box = SYSIO::RECMAINSCREEN.BBOXBORDERATTR;
    const bool snow = rtl::console::CheckSnow;

    SYSIO::DRAWMAINSCREEN();
    CHARBLINKON();
    DIRECTWRITE0(" version " + SVERSION + " ", 1, 64, BASEOFSCREEN, 3, box, snow);
    DRAWLINE(3, 2, 3, 78, 0x71, HORIZONTAL, HS, HS, HS);
    DRAWLINE(5, 1, 3, 80, box, HORIZONTAL, LVDHS, HS, RVDHS);
    DIRECTWRITE0(" <F1> = Help ", 3, 66, BASEOFSCREEN, 3, 0x71, snow);

    // The calls below that name no page depend on this; page 0 is made active again once the copy
    // is done.
    ACTIVEPAGE = 3;
    String blanks;
    for (int k = 0; k < 78; ++k) blanks.push(' ');
    for (std::uint16_t row = 6; row <= 24; ++row) DIRECTWRITEAT(blanks, row, 2, 0x0F);
    // Drawn after the blanks, which cover columns 2 to 79 and would wipe out column 40.
    DRAWLINE(5, 40, 3, 21, box, VERTICAL, TVSHS, VS, BVSHD);
    DRAWSOURCELINE();
    COPYPAGE(3, 0);
    ACTIVEPAGE = 0;
}

} // namespace

void NEWINIT() {
    using namespace DIRVIDEO;
    APPLICATIONDONE = false;
    for (std::uint16_t p = 0; p < 4; ++p)
        CLEARPAGE0(PAGEATTRIBUTE[p], BASEOFSCREEN, p, 0x0F, CHECKSNOW);
    rtl::console::textColor(WHITE);
    rtl::console::textBackground(BLACK);

    // B000 is the segment of monochrome text memory; colour text is at B800.
    const bool mono = BASEOFSCREEN == 0xB000;
    if (!mono) rtl::console::CheckSnow = true;

    SYSIO::PMAINHELP = SHOWHELP;
    setFrame(mono);

    // Must stay ahead of buildMenus, which fills the table through MENU without testing it.
    if (MENUERROR != 0 || MENU.isNil()) {
        rtl::console::writeLn("There is not enough memory for the menu");
        String mem = "Mem=" + NUMFMT::SSTRING(static_cast<std::int32_t>(rtl::maxAvail())) +
                     ", needed=" + NUMFMT::SSTRING(CMENUTABLESIZE);
        rtl::console::writeLn(mem.sv());
        rtl::halt(0);
    }

    ALERTS0::INITALERTS(mono);
    buildMenus(mono);
    drawStartScreen();
}

} // namespace TORNELIX

/*
 * Exercises the menu manager on a headless screen with scripted keys and checks what is drawn,
 * which commands run and in what order. The fixture boots the machine, builds eight menus and
 * clears g_log, to which the command procedures append a word when they run. A script step runs
 * once the loop waits for a key, so it sees the result of the keys before it, copies what it needs
 * into locals of the test and presses the next ones. Those locals are checked after runMenu
 * returns, and every script has to end by choosing Quit.
 */
#include "menumgr/menumgr.h"

#include "dirvideo/dirvideo.h"
#include "platform/pc/memory.h"
#include "platform/rtl/heap.h"
#include "sysio/sysio.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::String;
using platform::pc::FarPtr;
namespace hl = platform::display::headless;
namespace rtl = platform::rtl;
namespace MM = MENUMGR;

namespace {

// --- the application's menus, as the front end builds them on a colour screen ---

std::vector<std::string> g_log;

// The two writes have different fates: the one on the bar row must be gone once the bar is
// redrawn, the one in row 10 must still be there.
void GOPROC() {
    g_log.push_back("go");
    // a command may draw anywhere, the bar row included
    DIRVIDEO::DIRECTWRITEAT("XXXX", 4, 60, 0x4F);
    DIRVIDEO::DIRECTWRITEAT("copied", 10, 10, 0x0F);
}
void ABOUTPROC() {
    g_log.push_back("about");
}
// Help number sampled while COPIESPROC or DESTPROC is running; the next script step compares it.
std::uint16_t g_helpSeen = 0;

void COPIESPROC() {
    g_log.push_back("copies");
    g_helpSeen = SYSIO::CURRENTHELPNUM;
}
void DOSPROC() {
    g_log.push_back("dos");
}
// APPLICATIONDONE is what lets DOMENU return, and runMenu expects this entry to be the last one in
// the log.
void QUITPROC() {
    g_log.push_back("quit");
    MM::APPLICATIONDONE = true;
}
// Row 5, column 23 is the left frame of the Paths box, so a box still on the screen changes the
// logged word and the comparison with "source" fails.
void SOURCEPROC() {
    // the pull-down is gone before the item's procedure runs
    g_log.push_back(hl::charAt(5, 23) == 0xB3 ? "source with box" : "source");
}
void DESTPROC() {
    g_log.push_back("dest");
    g_helpSeen = SYSIO::CURRENTHELPNUM;
}
void FORMATPROC() {
    g_log.push_back("format");
}
void PARMSPROC() {
    g_log.push_back("parms");
}
// Reads the mark from menu 5 in the table while the command runs, so the log tells whether the
// toggle came first: choosing Overwrite twice gives "overwrite:1" and then "overwrite:0". Items
// count from 1, in the order buildMenus lists them.
void logMark(const char* name, std::uint16_t item) {
    g_log.push_back(std::string(name) + ":" + (MM::GETITEM(5, item).FITEMMARKED ? "1" : "0"));
}
void FORMATALWAYSPROC() {
    logMark("formatalways", 1);
}
void OVERWRITEPROC() {
    logMark("overwrite", 2);
}
void ERASEPROC() {
    logMark("erase", 3);
}
void SERPROC() {
    g_log.push_back("sernum");
}
// Changes the table in the middle of a running loop. GETITEM hands out a record to edit, and
// PUTITEM is needed to store it again.
void RENAMEPROC() {
    g_log.push_back("rename");
    MM::ITEMDATAREC it = MM::GETITEM(4, 1);
    it.ITEMSTRING = "Target";
    MM::PUTITEM(4, 1, it);
}

// The values are positional, so their order has to follow the members of MENUCOLORREC. The tests
// compare by member name; attributes they tell apart, such as BHILITECHECKATTR and BCHECKATTR,
// must stay different or the checks lose their meaning.
constexpr MM::MENUCOLORREC MENUCOLOR = {0x1E, 0x71, 0x70, 0x00, 0x74, 0x04, 0x0F};
constexpr MM::MENUCOLORREC ITEMCOLOR = {0x00, 0x70, 0x70, 0x0F, 0x74, 0x04, 0x0F};

struct Item {
    const char* text;
    rtl::Proc proc;
    bool markable = false;
};

// Fills menu n in the table, starting from the stored record so that fields not set here keep
// their values. A menu with items gets a pull-down; an empty list gives height, width and LASTITEM
// 0, which makes the title a plain command run through proc.
void setMenu(std::uint16_t n, const char* title, std::int16_t col, rtl::Proc proc,
             std::vector<Item> items, std::uint16_t help) {
    MM::MENUINFO m = MM::GETMENU(n);
    m.MENUID = static_cast<std::int16_t>(1000 + n);
    m.MENUTITLE = title;
    m.MENUROW = 4;
    m.MENUCOL = col;
    m.MENUPROC = rtl::codeAddr(proc);
    m.ENABLEFLAGS = -1;
    m.MENUHELPNUM = help;
    m.BOXMENU = DIRVIDEO::SINGLENOTOP;
    m.MENUORIENT = DIRVIDEO::VERTICAL;
    m.MENUCOLOR = MENUCOLOR;
    // Starting from the title's length keeps the box at least as wide as its title calls for.
    std::size_t longest = std::string(title).size();
    for (std::size_t h = 0; h < items.size(); ++h) {
        auto& it = m.ITEMDATA[h];
        it.ITEMSTRING = items[h].text;
        it.ITEMPROC = rtl::codeAddr(items[h].proc);
        it.FITEMMARKABLE = items[h].markable;
        it.ITEMCOLOR = ITEMCOLOR;
        // Gives each item a help number derived from its menu's: Paths has 4, so its items get 41
        // to 44, and the tests compare against these.
        it.ITEMHELPNUM = static_cast<std::uint16_t>(help * 10 + h + 1);
        longest = std::max(longest, std::string(items[h].text).size());
    }
    const auto count = static_cast<std::int16_t>(items.size());
    m.MENUHEIGHT = count;
    m.LASTITEM = static_cast<std::uint16_t>(count);
    // For Paths the longest text, "Parms for Format", has 16 characters, so the inner width is 21,
    // mark column included.
    m.MENUWIDTH = count ? static_cast<std::int16_t>(5 + longest) : 0;
    MM::PUTMENU(n, m);
}

// The tests hard-code this layout. Each title starts two blanks after the end of the one before:
// Paths at 24 has five letters, so Flags starts at 31. The first letters of the titles all differ,
// so one key picks one menu.
void buildMenus() {
    MM::MENUBARROW = 4;
    MM::MENUBARCOL = 2;
    // Width 78 from column 2 covers columns 2 to 79 and leaves columns 1 and 80 untouched.
    MM::MENUBARWIDTH = 78;
    MM::MENUBARCOLOR = 0x71;
    setMenu(1, "Go", 5, GOPROC, {}, 1);
    setMenu(2, "About", 9, ABOUTPROC, {}, 2);
    setMenu(3, "Copies", 16, COPIESPROC, {}, 3);
    setMenu(4, "Paths", 24, nullptr,
            {{"Source", SOURCEPROC},
             {"Destination", DESTPROC},
             {"Format", FORMATPROC},
             {"Parms for Format", PARMSPROC}},
            4);
    setMenu(5, "Flags", 31, nullptr,
            {{"Format always", FORMATALWAYSPROC, true},
             {"Overwrite", OVERWRITEPROC, true},
             {"Erase", ERASEPROC, true}},
            9);
    setMenu(6, "SerNum", 38, nullptr,
            {{"Filename", SERPROC},
             {"Starting number", SERPROC},
             {"Increment", SERPROC},
             {"Position", SERPROC}},
            13);
    setMenu(7, "DOS", 46, DOSPROC, {}, 18);
    setMenu(8, "Quit", 51, QUITPROC, {}, 19);
    MM::MAINLASTITEM = 8;
}

// A step that presses the named keys.
hl::Step keys(std::vector<std::string> names) {
    // The names are captured by value because the step runs long after this call has returned.
    return [names] {
        for (const auto& n : names) hl::press(n);
    };
}

// Item row h of a pull-down whose first inner column is c: the mark cell's
// attribute tells plain from highlighted.
bool itemHighlighted(int row, int c) {
    // Both the mark cell and the first text cell must be lit, so a highlight that covers just one
    // of them does not count.
    return hl::attrAt(row, c) == ITEMCOLOR.BHILITEATTR &&
           hl::attrAt(row, c + 1) == ITEMCOLOR.BHILITEATTR;
}
// Looks at the title's first letter only, so col has to be the column given to setMenu.
bool titleSelected(int col) {
    return hl::attrAt(4, col) == MENUCOLOR.BHILITEATTR;
}
// Paths hangs from column 24: its left frame is column 23.
bool pathsOpen() {
    // Column 24 between frame and text is the mark cell, so the item text starts at 25. The two
    // functions below use the same offsets from columns 31 and 38.
    return hl::charAt(5, 23) == 0xB3 && hl::text(5, 25, 6) == "Source";
}
bool flagsOpen() {
    return hl::charAt(5, 30) == 0xB3 && hl::text(5, 32, 6) == "Format";
}
bool serNumOpen() {
    return hl::charAt(5, 37) == 0xB3 && hl::text(5, 39, 8) == "Filename";
}
// The scan starts at column 20, so the word GOPROC leaves in row 10, columns 10 to 15, is not
// taken for a box.
bool anyBox() {
    for (int r = 5; r <= 12; ++r)
        for (int c = 20; c <= 62; ++c)
            if (hl::charAt(r, c) != ' ') return true;
    return false;
}

class Menus : public ::testing::Test {
  protected:
    // The order matters: boot resets the machine first, the screen and its modules come next, and
    // the menus are filled in only after MM::INIT has created an empty table. One test calls this
    // a second time, so it has to work from any earlier state.
    void SetUp() override {
        tx::test::boot();
        hl::instance().start();
        DIRVIDEO::INIT();
        SYSIO::INIT();
        // the heap start-up's job: room up to the top 64 KB
        rtl::FreePtr = FarPtr(0x9000, 0);
        // Takes the menu table from the heap, which has no room until FreePtr has been moved.
        MM::INIT();
        // Without a table MENU is nil and buildMenus would have nowhere to write, so the set-up
        // stops here.
        ASSERT_EQ(MM::MENUERROR, 0);
        buildMenus();
        g_log.clear();
    }

    // Runs the loop; the script must end by choosing Quit.
    void runMenu(std::vector<hl::Step> steps) {
        // the status poll of the bar's first drawing may already count as a wait
        steps.insert(steps.begin(), [] {});
        // DOMENU returns after QUITPROC has run. If the script runs out while the loop still waits
        // for a key, the run is ended instead, and "quit" is then missing from the log.
        auto r = tx::test::runScript(std::move(steps), [] { MM::DOMENU(); });
        EXPECT_FALSE(r.halted);
        // Guards the calls of back and pop_back below, which are undefined on an empty vector.
        ASSERT_FALSE(g_log.empty());
        EXPECT_EQ(g_log.back(), "quit");
        // Dropping the final "quit" lets each test compare just the commands it is about.
        g_log.pop_back();
    }
};

TEST_F(Menus, StartUpAllocatesTheZeroedTableOnTheHeap) {
    // Boots again, so the heap no longer holds the table made by SetUp and the measurement starts
    // from an empty one.
    tx::test::boot();
    rtl::FreePtr = FarPtr(0x9000, 0);
    const auto before = rtl::maxAvail();
    MM::INIT();
    EXPECT_EQ(MM::MENUERROR, 0);
    ASSERT_FALSE(MM::MENU.isNil());
    EXPECT_EQ(before - rtl::maxAvail(), 25144u); // 25140 rounded to the heap's 8 bytes
    // Menus count from 1, so record 20 is the last one and must end where the table ends: 20
    // records of 1257 bytes make 25140.
    EXPECT_EQ(MM::PMENUINFO(20).plus(sizeof(MM::MENUINFO)).linear(), MM::MENU.linear() + 25140);
    for (std::uint16_t n = 1; n <= 20; ++n) {
        MM::MENUINFO m = MM::GETMENU(n);
        const std::uint16_t cur = m.WCURITEM;
        EXPECT_EQ(cur, 1);
        // WCURITEM is the one field that starts at 1; clearing it in the local record lets all the
        // bytes be compared with zero.
        m.WCURITEM = 0;
        const auto* b = reinterpret_cast<const std::uint8_t*>(&m);
        EXPECT_TRUE(std::all_of(b, b + sizeof m, [](std::uint8_t x) { return x == 0; }));
    }
    EXPECT_EQ(MM::MAINLASTITEM, 0);
    EXPECT_EQ(MM::MENUBARCOLOR, 0x70);
    EXPECT_EQ(MM::MENUCMDKEYCOLOR, 0x74);
    EXPECT_EQ(MM::WMAINLEVEL, 1);

    // a procedure reference is stored as its 4-byte code address
    MM::ITEMDATAREC it = MM::GETITEM(3, 2);
    it.ITEMPROC = rtl::codeAddr(DESTPROC);
    MM::PUTITEM(3, 2, it);
    // The sum, 177 bytes, leads from the start of menu 3's record to ITEMPROC of its second item.
    // The offset word is stored there and the segment word two bytes further on.
    const FarPtr at = MM::PMENUINFO(3).plus(63 + 59 + 55);
    const rtl::CodePtr stored = it.ITEMPROC;
    EXPECT_EQ(platform::pc::mem().word(at), stored.ofs);
    EXPECT_EQ(platform::pc::mem().word(at.plus(2)), stored.seg);
    // ITEMDATA counts from 0 while GETITEM counts from 1, so index 1 is the item stored above.
    EXPECT_EQ(rtl::procAt(MM::GETMENU(3).ITEMDATA[1].ITEMPROC), &DESTPROC);
}

TEST_F(Menus, StartUpWithTooLittleHeapReportsOnStandardOutput) {
    tx::test::boot();
    // 1250 paragraphs of 16 bytes above the heap's start leave exactly 20000 bytes, less than the
    // 25140 the table needs. INIT must then return with MENUERROR 1 and a nil table.
    rtl::FreePtr = FarPtr(static_cast<std::uint16_t>(rtl::HeapOrg.seg + 1250), 0);
    ASSERT_EQ(rtl::maxAvail(), 20000u);
    MM::INIT();
    EXPECT_EQ(MM::MENUERROR, 1);
    EXPECT_TRUE(MM::MENU.isNil());
    EXPECT_EQ(tx::test::capturedStdout(),
              "MenuMgr, not enough memory... Mem=20000\nMem needed=25140\n");
}

TEST_F(Menus, TheBarShowsEveryTitleAndIsSnapshot) {
    // Remembered before drawing, to show later that the bar leaves both edge columns alone.
    const auto edgeAttr = hl::attrAt(4, 1);
    // A page other than 0 proves that drawing the bar switches back to page 0.
    DIRVIDEO::ACTIVEPAGE = 3;
    hl::instance().script({[] {}}); // the status poll may count as a wait
    MM::DRAWMENUBAR();
    EXPECT_EQ(DIRVIDEO::ACTIVEPAGE, 0);
    EXPECT_FALSE(hl::cursorVisible());
    EXPECT_EQ(hl::text(4, 1, 58), "    Go  About  Copies  Paths  Flags  SerNum  DOS  Quit    ");
    EXPECT_EQ(hl::attrAt(4, 1), edgeAttr);
    for (int c = 2; c <= 79; ++c) ASSERT_EQ(hl::attrAt(4, c), 0x71) << c;
    EXPECT_EQ(hl::attrAt(4, 80), edgeAttr);
    // the snapshot is page 0 as drawn (the indicators in rows 1 and 25 come after it)
    const std::uint32_t page0 = DIRVIDEO::BASEOFSCREEN * 16u;
    // Cell i is row i / 80 + 1, column i % 80 + 1, two bytes each. Starting at 80 skips row 1 and
    // stopping before 1920 skips row 25; the G of Go, in row 4 and column 5, is cell 244.
    for (int i = 80; i < 1920; ++i)
        ASSERT_EQ(DIRVIDEO::SCREENBUFFER[i], platform::pc::mem().word(page0 + 2 * i)) << i;
    // the status indicators went onto the screen
    EXPECT_TRUE(hl::screenContains("Wednesday"));
}

TEST_F(Menus, APullDownPadsItsTextsAndDrawsMarksSeparatorsAndCommands) {
    setMenu(9, "Edit", 10, nullptr, {{"Open", nullptr}, {"-", nullptr}, {"Close", nullptr}}, 30);
    MM::MENUINFO m = MM::GETMENU(9);
    // Replaces the width of 10 that setMenu worked out. Twelve inner columns are one for the mark,
    // column 10, and eleven for the text, columns 11 to 21.
    m.MENUWIDTH = 12;
    m.ITEMDATA[0].FITEMMARKED = true;
    m.ITEMDATA[0].ITEMCMD = 'O';
    MM::PUTMENU(9, m);
    DIRVIDEO::DIRECTWRITEAT("bar row stays", 4, 1, 0x07);
    // DRAWVERTMENU draws the pull-down of the menu that WMAINLEVEL names.
    MM::WMAINLEVEL = 9;
    MM::DRAWVERTMENU();

    // no top border: the row of the title is untouched
    EXPECT_EQ(hl::text(4, 1, 13), "bar row stays");
    // frame: column 9 to 9 + 12 + 1, rows 5..7 inside, bottom row 8
    EXPECT_EQ(hl::charAt(5, 9), 0xB3);
    EXPECT_EQ(hl::charAt(7, 22), 0xB3);
    EXPECT_EQ(hl::charAt(8, 9), 0xC0);
    EXPECT_EQ(hl::charAt(8, 22), 0xD9);
    EXPECT_EQ(hl::attrAt(8, 9), MENUCOLOR.BBOXATTR);
    // a marked item with a command character
    EXPECT_EQ(hl::charAt(5, 10), 251);
    EXPECT_EQ(hl::attrAt(5, 10), ITEMCOLOR.BCHECKATTR);
    EXPECT_EQ(hl::text(5, 11, 8), "Open    ");
    EXPECT_EQ(hl::attrAt(5, 11), ITEMCOLOR.BTEXTATTR);
    // The command takes columns 19 and 20 and leaves the last inner column, 21, blank. It is laid
    // over the padding on the screen; the text in the table stays free of it.
    EXPECT_EQ(hl::charAt(5, 19), 15);
    EXPECT_EQ(hl::charAt(5, 20), 'O');
    EXPECT_EQ(hl::attrAt(5, 19), ITEMCOLOR.BCMDKEYATTR);
    EXPECT_EQ(hl::attrAt(5, 20), ITEMCOLOR.BCMDKEYATTR);
    EXPECT_EQ(hl::charAt(5, 21), ' ');
    // the separator covers the mark column too
    for (int c = 10; c <= 21; ++c) EXPECT_EQ(hl::charAt(6, c), 196) << c;
    EXPECT_EQ(hl::attrAt(6, 10), ITEMCOLOR.BTEXTATTR);
    // an unmarked item: a blank mark cell in the text colour
    EXPECT_EQ(hl::charAt(7, 10), ' ');
    EXPECT_EQ(hl::attrAt(7, 10), ITEMCOLOR.BTEXTATTR);
    EXPECT_EQ(hl::text(7, 11, 11), "Close      ");

    // the table keeps the padded texts
    EXPECT_EQ(MM::GETITEM(9, 1).ITEMSTRING, "Open       ");
    // A lone dash marks a separator and is not padded, as it would no longer be just a dash.
    EXPECT_EQ(MM::GETITEM(9, 2).ITEMSTRING, "-");
    EXPECT_EQ(MM::GETITEM(9, 3).ITEMSTRING.length(), 11u);
}

TEST_F(Menus, AWidthAbove41IsCutTo41) {
    const std::string forty(40, 'W');
    setMenu(9, "Wide", 10, nullptr, {{forty.c_str(), nullptr}, {"Short", nullptr}}, 30);
    MM::MENUINFO m = MM::GETMENU(9);
    // Far above the limit: uncut, the right frame would stand in column 60 instead of 51.
    m.MENUWIDTH = 50;
    MM::PUTMENU(9, m);
    // Thirty characters from column 51 reach column 80. The frame replaces the first, and the
    // other 29 must survive.
    for (int r = 5; r <= 8; ++r) DIRVIDEO::DIRECTWRITEAT(std::string(30, '#'), r, 51, 0x07);
    MM::WMAINLEVEL = 9;
    MM::DRAWVERTMENU();
    // inner columns 10..50, right frame at 51, nothing beyond it
    EXPECT_EQ(hl::text(5, 11, 40), forty);
    EXPECT_EQ(hl::charAt(5, 51), 0xB3);
    EXPECT_EQ(hl::charAt(7, 51), 0xD9);
    for (int r = 5; r <= 8; ++r) EXPECT_EQ(hl::text(r, 52, 29), std::string(29, '#')) << r;
    // The cut width counts here too: 41 columns less the mark column leave 40 for the padded text.
    EXPECT_EQ(MM::GETITEM(9, 2).ITEMSTRING.length(), 40u);
}

TEST_F(Menus, ALetterOnTheBarOpensItsMenuAtOnce) {
    for (const char* letter : {"p", "P"}) {
        SCOPED_TRACE(letter);
        // Each letter needs a fresh machine, since the first round ends with APPLICATIONDONE set
        // and time already counted in delayedMs.
        SetUp();
        unsigned long flashed = 0;
        bool open = false, sourceLit = false, titleLit = false;
        std::uint16_t help = 0;
        runMenu({keys({letter}), [&] {
                     open = pathsOpen();
                     sourceLit = itemHighlighted(5, 24);
                     titleLit = titleSelected(24);
                     help = SYSIO::CURRENTHELPNUM;
                     flashed = hl::instance().delayedMs();
                     // Esc has to come first, because with the box open a letter is looked up
                     // among the items and not on the bar.
                     hl::press("Esc");
                     hl::press("q");
                 }});
        EXPECT_TRUE(open);
        EXPECT_TRUE(sourceLit);
        EXPECT_TRUE(titleLit);
        EXPECT_EQ(help, 41); // the item's help number
        // three flashes of two pauses each
        EXPECT_EQ(flashed, 120u);
        EXPECT_TRUE(g_log.empty());
    }
}

// Renaming Format to Sample gives items 1 and 3 the same first letter, so S only moves the
// highlight between them, in either case of the letter.
TEST_F(Menus, TwoItemsWithOneLetterAreSteppedThroughWithoutChoosing) {
    MM::ITEMDATAREC it = MM::GETITEM(4, 3);
    it.ITEMSTRING = "Sample";
    MM::PUTITEM(4, 3, it);
    std::vector<int> lit;
    // Builds a step that records the highlighted item, row 5 being item 1, and then presses next.
    // The parameter is captured by value since it is gone when the step runs; lit is captured by
    // reference to collect the results.
    auto snap = [&](const char* next) {
        return [&, next] {
            for (int r = 5; r <= 8; ++r)
                if (itemHighlighted(r, 24)) lit.push_back(r - 4);
            hl::press(next);
        };
    };
    runMenu({keys({"p"}), snap("s"), snap("s"), snap("S"), snap("Down"), snap("s"),
             keys({"Esc", "q"})});
    // Each entry is the state before the step's own key: item 1, S to 3, S back to 1, S to 3, Down
    // to 4.
    EXPECT_EQ(lit, (std::vector<int>{1, 3, 1, 3, 4}));
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Menus, AUniqueItemLetterChoosesTheItemAfterThePullDownIsGone) {
    // The menu remembers its item: the third opening starts on Destination, chosen just before, so
    // Down leads to Format.
    runMenu({keys({"p", "s"}), keys({"p", "d"}), keys({"p", "Down", "Enter"}), keys({"q"})});
    EXPECT_EQ(g_log, (std::vector<std::string>{"source", "dest", "format"}));
}

TEST_F(Menus, ACommandChosenByItsLetterRunsUnderItsOwnHelpNumber) {
    // F1 inside the command must show its page, not the page of what was selected before
    g_helpSeen = 0;
    runMenu({keys({"c"}),
             [] {
                 // Go, with help number 1, was selected before the key, so 3 shows that the number
                 // changed before COPIESPROC ran.
                 EXPECT_EQ(g_helpSeen, 3);
                 hl::press("p");
                 hl::press("d");
             },
             [] {
                 // Opening Paths selects Source with 41; Destination, the second item, has 42.
                 EXPECT_EQ(g_helpSeen, 42);
                 hl::press("q");
             }});
    EXPECT_EQ(g_log, (std::vector<std::string>{"copies", "dest"}));
}

TEST_F(Menus, RightAndLeftWrapOnTheBar) {
    std::vector<bool> sel;
    auto snap = [&](int col, const char* next) {
        return [&, col, next] {
            // Also checks that the title at the other end of the bar is not lit, so a selection
            // left behind by the wrap would show up.
            sel.push_back(titleSelected(col) && !titleSelected(col == 5 ? 51 : 5));
            hl::press(next);
        };
    };
    runMenu({snap(5, "Left"), snap(51, "Right"), snap(5, "Right"), snap(9, "q")});
    EXPECT_EQ(sel, (std::vector<bool>{true, true, true, true}));
}

TEST_F(Menus, PullDownModeIsCarriedAlongTheBar) {
    std::vector<std::string> seen;
    auto snap = [&](const char* next) {
        return [&, next] {
            // "box?" stands for a box that is neither of the two expected and can match no entry
            // of the list below.
            std::string s = flagsOpen() ? "flags" : serNumOpen() ? "sernum" : "";
            if (s.empty()) s = anyBox() ? "box?" : "none";
            if (titleSelected(46)) s += "@dos";
            seen.push_back(s);
            hl::press(next);
        };
    };
    runMenu({keys({"f"}), snap("Right"), snap("Right"), snap("Left"), snap("Left"),
             keys({"Esc", "q"})});
    // Right from SerNum reaches DOS, which has no items: no box appears and its command is not
    // run. The mode survives this, so Left opens SerNum again without Enter.
    EXPECT_EQ(seen, (std::vector<std::string>{"flags", "sernum", "none@dos", "sernum"}));
}

TEST_F(Menus, EscAtItemLevelClosesAndKeepsTheSelection) {
    bool stillSelected = false, boxGone = false;
    std::string before, after;
    runMenu({keys({"p"}), keys({"Esc"}),
             [&] {
                 stillSelected = titleSelected(24);
                 boxGone = !anyBox();
                 before = hl::screenDump();
                 hl::press("Esc"); // at bar level with the mode clear: nothing
             },
             [&] {
                 after = hl::screenDump();
                 hl::press("q");
             }});
    EXPECT_TRUE(stillSelected);
    EXPECT_TRUE(boxGone);
    // Equal dumps show that the second Esc changed nothing on the screen.
    EXPECT_EQ(before, after);
    // Quit is the eighth menu and stays selected after the loop has ended.
    EXPECT_EQ(MM::WMAINLEVEL, 8);
}

TEST_F(Menus, EscAtBarLevelClearsPullDownMode) {
    // Starts as true, so the test also fails if the last step never runs.
    bool reopened = true;
    // Right leaves SerNum for DOS, where no box is open but the mode is still on. Esc clears it
    // there, so going back with Left must not open SerNum.
    runMenu({keys({"s"}), keys({"Right"}), keys({"Esc"}), keys({"Left"}), [&] {
                 reopened = serNumOpen();
                 hl::press("q");
             }});
    EXPECT_FALSE(reopened);
}

TEST_F(Menus, AMarkableItemIsToggledBeforeItsProcedureRuns) {
    std::vector<std::pair<int, int>> mark; // (character, attribute) of Overwrite's mark cell
    auto snap = [&](const char* next) {
        return [&, next] {
            // Row 6 is the second item and column 31 the mark cell of Flags.
            mark.emplace_back(hl::charAt(6, 31), hl::attrAt(6, 31));
            hl::press(next);
        };
    };
    // The first choice sets the mark. Flags then reopens on Overwrite, so the first snapshot sees
    // it highlighted; Up moves away for the second one, and Down with Enter chooses it again and
    // clears the mark.
    runMenu(
        {keys({"f", "o"}), keys({"f"}), snap("Up"), snap("Down"), keys({"Enter"}), keys({"q"})});
    EXPECT_EQ(g_log, (std::vector<std::string>{"overwrite:1", "overwrite:0"}));
    // highlighted: the mark in BHILITECHECKATTR, then plain in BCHECKATTR
    EXPECT_EQ(mark, (std::vector<std::pair<int, int>>{{251, ITEMCOLOR.BHILITECHECKATTR},
                                                      {251, ITEMCOLOR.BCHECKATTR}}));
}

TEST_F(Menus, BarCommandsRunAndTheBarIsRedrawnAfterwards) {
    bool barRedrawn = false, drawingKept = false, keptUnderPullDown = false;
    runMenu({keys({"g"}),
             [&] {
                 // GOPROC wrote over these four cells in another attribute, so both the blanks and
                 // the attribute prove the redraw.
                 barRedrawn = hl::text(4, 60, 4) == "    " && hl::attrAt(4, 60) == 0x71;
                 drawingKept = hl::text(10, 10, 6) == "copied";
                 hl::press("Down"); // Go is selected: Down chooses it again
             },
             keys({"p"}),
             [&] {
                 keptUnderPullDown = pathsOpen() && hl::text(10, 10, 6) == "copied";
                 // Esc also ends pull-down mode, so Right later only selects Paths and Enter is
                 // what opens it. Had Right opened it, Enter would have chosen Source and the log
                 // would say so.
                 hl::press("Esc");
                 hl::press("c");
                 hl::press("Right");
                 hl::press("Enter"); // Paths opens
                 hl::press("Esc");
                 hl::press("d");
                 hl::press("q");
             }});
    EXPECT_TRUE(barRedrawn);
    EXPECT_TRUE(drawingKept);
    EXPECT_TRUE(keptUnderPullDown);
    EXPECT_EQ(g_log, (std::vector<std::string>{"go", "go", "copies", "dos"}));
}

TEST_F(Menus, EnterOnAMenuWithoutItemsOrProcedureOnlyFlashes) {
    MM::MENUINFO m = MM::GETMENU(2);
    // An empty reference on a menu that has no items leaves Enter nothing to run or open.
    m.MENUPROC = {};
    MM::PUTMENU(2, m);
    unsigned long flashed = 0;
    bool box = true, selected = false;
    runMenu({keys({"Right"}),
             [&] {
                 flashed = hl::instance().delayedMs();
                 hl::press("Enter");
             },
             [&] {
                 // The variable first held the time before Enter; the difference is the flashing
                 // caused by Enter alone.
                 flashed = hl::instance().delayedMs() - flashed;
                 box = anyBox();
                 selected = titleSelected(9);
                 hl::press("q");
             }});
    EXPECT_EQ(flashed, 120u);
    EXPECT_FALSE(box);
    EXPECT_TRUE(selected);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Menus, UpAndDownSkipSeparatorsHomeAndEndDoNot) {
    MM::MENUINFO m = MM::GETMENU(4);
    m.ITEMDATA[1].ITEMSTRING = "-";
    m.ITEMDATA[3].ITEMSTRING = "-";
    MM::PUTMENU(4, m);
    std::vector<int> lit;
    std::vector<std::uint16_t> help;
    auto snap = [&](const char* next) {
        return [&, next] {
            // A 0 is stored first, so a step that finds no highlight still leaves an entry and the
            // list stays in step with help.
            lit.push_back(0);
            for (int r = 5; r <= 8; ++r)
                if (hl::attrAt(r, 24) == ITEMCOLOR.BHILITEATTR) lit.back() = r - 4;
            help.push_back(SYSIO::CURRENTHELPNUM);
            hl::press(next);
        };
    };
    std::string separator;
    bool firstLit = false;
    // With items 2 and 4 as separators, Up from 1 wraps past 4 to 3, and Down from 3 wraps past 4
    // to 1. End does land on the separator in row 8, and Home returns to 1.
    runMenu({keys({"p"}), snap("Up"), snap("Down"), snap("Down"), snap("Down"), snap("End"),
             snap("Home"), [&] {
                 separator = hl::text(8, 24, 21);
                 firstLit = itemHighlighted(5, 24);
                 hl::press("Esc");
                 hl::press("q");
             }});
    EXPECT_EQ(lit, (std::vector<int>{1, 3, 1, 3, 1, 4}));
    EXPECT_EQ(help, (std::vector<std::uint16_t>{41, 43, 41, 43, 41, 44}));
    EXPECT_TRUE(firstLit);
    // the separator comes back whole once the highlight has left it
    std::string line;
    // The screen text is UTF-8, so the expected line is built from 21 whole characters, one for
    // each inner column including the mark cell.
    for (int i = 0; i < 21; ++i) line += "\u2500";
    EXPECT_EQ(separator, line);
}

TEST_F(Menus, HomeAndEndOnTheBarAndHelpNumbers) {
    std::vector<std::uint16_t> help;
    auto snap = [&](const char* next) {
        return [&, next] {
            help.push_back(SYSIO::CURRENTHELPNUM);
            hl::press(next);
        };
    };
    runMenu({snap("End"), snap("Home"), snap("Right"), snap("F1"), snap("x"), snap("End"),
             keys({"Enter"})});
    // End and Home give the numbers of Quit and Go, Right that of About. F1 and x, a letter no
    // title starts with, leave the selection as it is.
    EXPECT_EQ(help, (std::vector<std::uint16_t>{1, 19, 1, 2, 2, 2}));
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Menus, ATextStartingWithABlankHasNoLetter) {
    MM::ITEMDATAREC it = MM::GETITEM(4, 1);
    it.ITEMSTRING = " Source";
    MM::PUTITEM(4, 1, it);
    MM::MENUINFO m = MM::GETMENU(3);
    m.MENUTITLE = " Copies";
    MM::PUTMENU(3, m);
    // No other title starts with C and no other item with S, so c, the blank and s must all pass
    // without effect; a command run by mistake would be in the log.
    runMenu({keys({"c", "p", " ", "s", "Esc", "q"})});
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Menus, AMenuOfSeparatorsAloneDoesNotHangTheLoop) {
    MM::MENUINFO m = MM::GETMENU(4);
    for (int h = 0; h < 4; ++h) m.ITEMDATA[h].ITEMSTRING = "-";
    MM::PUTMENU(4, m);
    // Down and Up look for an item that is not a separator and find none, so the search has to
    // give up for the loop to reach Esc.
    runMenu({keys({"p", "Down", "Up", "Esc", "q"})});
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Menus, ALetterWhoseTextsChangedSinceTheLoopStartedDoesNothing) {
    MM::MENUINFO m = MM::GETMENU(1);
    m.MENUPROC = rtl::codeAddr(RENAMEPROC);
    MM::PUTMENU(1, m);
    bool lit = false;
    // After g has renamed Source to Target, Down moves the highlight to row 6. There s must
    // neither run SOURCEPROC nor move back to the first item.
    runMenu({keys({"g", "p", "Down", "s"}), [&] {
                 lit = itemHighlighted(6, 24);
                 hl::press("Esc");
                 hl::press("q");
             }});
    EXPECT_TRUE(lit);
    EXPECT_EQ(g_log, (std::vector<std::string>{"rename"}));
}

TEST_F(Menus, TheLoopStartsWithTheFirstItemOfEveryMenu) {
    // Item 3 is stored as current everywhere, so the highlight on row 5 can only come from DOMENU
    // resetting it.
    for (std::uint16_t n = 1; n <= 20; ++n) {
        MM::MENUINFO m = MM::GETMENU(n);
        m.WCURITEM = 3;
        MM::PUTMENU(n, m);
    }
    bool first = false;
    runMenu({keys({"p"}), [&] {
                 first = itemHighlighted(5, 24);
                 hl::press("Esc");
                 hl::press("q");
             }});
    EXPECT_TRUE(first);
}

} // namespace

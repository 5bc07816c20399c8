/*
 * Checks the screen half of a program run without starting a program: CLEARFOREXEC gives the child
 * a blank page 0 with the original cursor and border, and RESTOREFROMEXEC brings back the caller's
 * page, cursor, window and box state. Between the two calls the test spoils that state as a child
 * might.
 */
#include "tests/unit/shell/fixture.h"

#include "platform/pc/bios.h"
#include "platform/rtl/console.h"

using namespace shelltest;
namespace console = platform::rtl::console;
namespace bios = platform::bios;

namespace {

TEST(ShellScreen, ChildGetsAClearedPageZeroAndEverythingComesBack) {
    for (bool cursorWasOn : {true, false}) {
        SCOPED_TRACE(cursorWasOn);
        startUnits();
        SYSIO::RECMAINSCREEN.BBORDERATTR = 0;
        fillPage(3, 0);
        // Page 0 gets other content than page 3, so the check for blank rows means something.
        fillPage(0, 5);
        DIRVIDEO::DISPLAYPAGE(3);
        DIRVIDEO::LOCATEXY(7, 12);
        if (cursorWasOn)
            DIRVIDEO::CURSORON();
        else
            DIRVIDEO::CURSOROFF();
        console::window(3, 4, 70, 20);
        std::uint16_t windMin = console::WindMin, windMax = console::WindMax;
        DIRVIDEO::SCREENBUFFER.fill(0x1234);
        DIRVIDEO::DISPBOXREC = {2, 5, 6, 10, 4, true};
        auto page3 = pageBytes(3);

        // The caller must note the cursor state before CLEARFOREXEC, which turns the cursor on and
        // so loses the old state.
        SHELL::FSAVECURSORON = DIRVIDEO::CURSORISON;
        SHELL::CLEARFOREXEC();
        EXPECT_EQ(bios::displayPage(), 0);
        EXPECT_EQ(DIRVIDEO::ACTIVEPAGE, 0);
        for (int row = 1; row <= 25; ++row) EXPECT_EQ(hl::rowText(row, 0), std::string(80, ' '));
        EXPECT_EQ(hl::cursorRow(), 1);
        EXPECT_EQ(hl::cursorCol(), 1);
        EXPECT_TRUE(hl::cursorVisible());
        EXPECT_EQ(bios::cursorType(), static_cast<std::uint16_t>(DIRVIDEO::ORGCURSORSIZE));
        EXPECT_EQ(bios::borderColor(), DIRVIDEO::ORGBORDERCOLOR);

        // what the child and the notices leave behind
        fillPage(0, 9);
        DIRVIDEO::SCREENBUFFER.fill(0);
        DIRVIDEO::DISPBOXREC = {};
        console::window(1, 1, 80, 25);
        // Moves page 3's cursor to the corner, so row 7, column 12 can only return from a saved
        // position.
        bios::setCursorPos(3, 0, 0);

        quietScript();
        SHELL::RESTOREFROMEXEC();
        EXPECT_EQ(pageBytes(3), page3);
        EXPECT_EQ(DIRVIDEO::ACTIVEPAGE, 3);
        EXPECT_EQ(bios::displayPage(), 3);
        EXPECT_EQ(hl::cursorRow(), 7);
        EXPECT_EQ(hl::cursorCol(), 12);
        EXPECT_EQ(DIRVIDEO::CURSOR[3].ROW, 7);
        EXPECT_EQ(DIRVIDEO::CURSOR[3].COL, 12);
        EXPECT_EQ(console::WindMin, windMin);
        EXPECT_EQ(console::WindMax, windMax);
        // The last of the 80 x 25 = 2000 cells, so the whole buffer was saved.
        EXPECT_EQ(DIRVIDEO::SCREENBUFFER[1999], 0x1234);
        EXPECT_EQ(DIRVIDEO::DISPBOXREC.BOXWIDTH, 10);
        EXPECT_TRUE(DIRVIDEO::DISPBOXREC.SHADOWED);
        // The program's own border, set to 0 above, replaces the original one the child had.
        EXPECT_EQ(bios::borderColor(), 0);
        // the shape always comes back; visible only counts when it was before
        EXPECT_EQ(bios::cursorType(), static_cast<std::uint16_t>(DIRVIDEO::PROGRAMCURSORSIZE));
        EXPECT_EQ(DIRVIDEO::CURSORISON, cursorWasOn);
    }
}

} // namespace

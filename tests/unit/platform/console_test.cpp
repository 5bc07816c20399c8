/*
 * Checks console output before and after the headless screen is started: first it goes to standard
 * output, then into the cells of the current window. Cells are read by absolute row and column,
 * while the console's cursor counts from the window's corner.
 */
#include "platform/pc/bios.h"
#include "platform/rtl/console.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

using namespace platform;
namespace con = platform::rtl::console;
namespace hl = platform::display::headless;

namespace {

void screenOn() {
    tx::test::boot();
    hl::instance().start();
}

TEST(Console, BeforeTheScreenIsSetUpOutputIsPlainStdout) {
    tx::test::boot();
    con::writeLn("USAGE: Tornelix");
    con::write("Press any key...");
    EXPECT_EQ(tx::test::capturedStdout(), "USAGE: Tornelix\nPress any key...");
    EXPECT_EQ(hl::charAt(1, 1), ' ');
}

TEST(Console, WritesScrollInsideTheWindowOnly) {
    screenOn();
    for (int c = 1; c <= 80; ++c) hl::key(0); // nothing; keep the buffer untouched
    bios::kbdClear();
    // a marker outside the window must survive the scroll
    con::gotoXY(1, 1);
    con::write("OUTSIDE");
    con::window(41, 6, 79, 8);
    con::clrScr();
    con::writeLn("one");
    con::writeLn("two");
    // The window has three rows, so this line end scrolls it and "one" is lost.
    con::writeLn("three");
    con::write("four");
    EXPECT_EQ(hl::text(6, 41, 5), "two  ");
    EXPECT_EQ(hl::text(7, 41, 5), "three");
    EXPECT_EQ(hl::text(8, 41, 5), "four ");
    EXPECT_EQ(hl::text(1, 1, 7), "OUTSIDE");
    EXPECT_EQ(hl::charAt(6, 40), ' ');
    // Relative to the window: absolute column 45, row 8.
    EXPECT_EQ(con::whereX(), 5);
    EXPECT_EQ(con::whereY(), 3);
}

TEST(Console, LongLinesWrapAtTheWindowEdge) {
    screenOn();
    con::window(2, 6, 11, 24);
    con::clrScr();
    // Columns 2 to 11 hold ten characters; the last two go to the next row.
    con::write("abcdefghijKL");
    EXPECT_EQ(hl::text(6, 2, 10), "abcdefghij");
    EXPECT_EQ(hl::text(7, 2, 2), "KL");
    EXPECT_EQ(hl::charAt(6, 12), ' ');
}

TEST(Console, ColoursAndClear) {
    screenOn();
    con::textColor(15);
    con::textBackground(1);
    con::window(1, 1, 80, 25);
    con::clrScr();
    // Background 1 times 16 plus text colour 15.
    EXPECT_EQ(hl::attrAt(25, 80), 0x1F);
    con::gotoXY(10, 3);
    EXPECT_EQ(con::whereX(), 10);
    EXPECT_EQ(con::whereY(), 3);
    con::gotoXY(81, 3); // outside: ignored
    EXPECT_EQ(con::whereX(), 10);
}

} // namespace

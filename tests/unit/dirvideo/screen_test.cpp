/*
 * Checks the screen unit against the memory and BIOS state of a test machine: attributes,
 * start-up, writing, page copies, cursor and blink. The unit keeps its state in globals such as
 * ACTIVEPAGE, PAGEATTRIBUTE and CURSOR, so the tests that touch the screen first boot a machine
 * and initialise the unit again. Many then fill a page with a pattern, copy it, make a call and
 * count the cells that differ, which reveals a stray write as well as a missing one. Rows and
 * columns count from 1 in the unit and from 0 in the BIOS calls.
 */
#include "fixture.h"

#include "platform/pc/bios.h"
#include "platform/pc/layout.h"
#include "platform/rtl/console.h"
#include "platform/rtl/system.h"

using namespace DIRVIDEO;
using namespace dvtest;
namespace bios = platform::bios;

namespace {

// The background goes into the high four bits and the foreground into the low four: 1 * 16 + 15 =
// 31 and 4 * 16 + 14 = 78. Out-of-range parts are dropped, so BLINK as a background leaves 15, and
// WHITE + 16 counts as 15.
TEST(Attribute, CombinesForegroundAndBackground) {
    struct Case {
        std::int16_t fore, back, expected;
    } cases[] = {
        {WHITE, BLUE, 31},     {YELLOW, RED, 78},
        {WHITE, BLINK, 15},    {LIGHTGRAY, DARKGRAY, 0x87}, // a bright background sets bit 7
        {LIGHTGRAY, BLACK, 7}, {WHITE + 16, BLACK, 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ATTRIBUTE(c.fore, c.back), c.expected) << c.fore << " on " << c.back;
}

// Pages lie 4096 bytes apart in the adapter's segment, which puts page 3 at offset 0x3000. Only
// the Cga case expects retrace waiting.
TEST(StartUp, AdapterDecidesSegmentPortAndRetraceWaiting) {
    struct Case {
        bios::Adapter adapter;
        std::uint16_t seg, port;
        bool snow, ega;
    } cases[] = {
        {bios::Adapter::Color, 0xB800, 0x3D8, false, true},
        {bios::Adapter::Cga, 0xB800, 0x3D8, true, false},
        {bios::Adapter::Mono, 0xB000, 0x3B8, false, true},
    };
    for (const auto& c : cases) {
        start(c.adapter);
        SCOPED_TRACE(static_cast<int>(c.adapter));
        EXPECT_EQ(BASEOFSCREEN, c.seg);
        EXPECT_EQ(PORTBASE, c.port);
        EXPECT_EQ(CHECKSNOW, c.snow);
        EXPECT_EQ(EGAINSTALLED, c.ega);
        EXPECT_EQ(PAGE0, FarPtr(c.seg, 0));
        EXPECT_EQ(PAGE3, FarPtr(c.seg, 0x3000));
    }
}

// The last argument of SETBASE is false here, and snow starts as true, so the call itself has to
// write false for the test to pass.
TEST(StartUp, MonoModeNeverWaitsForRetraceEvenWithoutEga) {
    std::uint16_t seg = 0, port = 0;
    bool snow = true;
    start(bios::Adapter::Mono);
    SETBASE(seg, port, snow, false);
    EXPECT_EQ(seg, 0xB000);
    EXPECT_EQ(port, 0x3B8);
    EXPECT_FALSE(snow);
}

// The globals get stale values before INIT, so that the checks prove INIT resets them and does not
// merely find them right. The border is the low four bits of the palette byte (0x3C gives 0x0C),
// and the zero-based BIOS position 4, 9 becomes row 5, column 10.
TEST(StartUp, TakesCursorBorderAndPositionsFromTheBios) {
    tx::test::boot();
    mem().setByte(platform::pc::BDA_PALETTE, 0x3C);
    bios::setCursorPos(2, 4, 9);
    bios::setCursorType(0x0D0E);
    ACTIVEPAGE = 3;
    BOXHOMEROW = 7;
    platform::rtl::console::CheckBreak = true;
    INIT();
    EXPECT_EQ(ORGCURSORSIZE, 0x0D0E);
    EXPECT_EQ(PROGRAMCURSORSIZE, 0x0D0E);
    EXPECT_EQ(ORGBORDERCOLOR, 0x0C);
    EXPECT_EQ(CURSOR[2].ROW, 5);
    EXPECT_EQ(CURSOR[2].COL, 10);
    EXPECT_EQ(CURSOR[0].ROW, 1);
    EXPECT_EQ(ACTIVEPAGE, 0);
    EXPECT_EQ(BOXHOMEROW, 1);
    EXPECT_EQ(BOXENDROW, 25);
    EXPECT_EQ(BOXENDCOL, 80);
    EXPECT_EQ(PAGEATTRIBUTE[3], 7);
    EXPECT_TRUE(CURSORISON);
    EXPECT_FALSE(platform::rtl::console::CheckBreak);
    EXPECT_EQ(platform::rtl::ExitProc, &DIRVIDEOEXITPROC);
    EXPECT_EQ(bios::displayPage(), 0);
}

int g_earlierRan = 0;
void earlierExit() {
    ++g_earlierRan;
}

// The earlier exit procedure must be in ExitProc before INIT runs, because INIT puts its own there
// and has to call the old one later. The ASSERTs confirm that cursor and page really were changed;
// otherwise the restore checks would prove nothing.
TEST(StartUp, ExitProcedurePutsCursorBorderAndPageBackAndChainsOn) {
    tx::test::boot();
    platform::rtl::ExitProc = earlierExit;
    g_earlierRan = 0;
    INIT();
    const auto orgShape = bios::cursorType();
    const auto orgBorder = static_cast<std::uint8_t>(mem().byte(platform::pc::BDA_PALETTE) & 15);
    CURSOROFF();
    SETBORDER(4);
    DISPLAYPAGE(2);
    ASSERT_TRUE(bios::cursorHidden());
    ASSERT_EQ(bios::displayPage(), 2);

    platform::rtl::runExitProcs();
    EXPECT_EQ(bios::displayPage(), 0);
    EXPECT_EQ(ACTIVEPAGE, 0);
    EXPECT_EQ(bios::cursorType(), orgShape);
    EXPECT_FALSE(bios::cursorHidden());
    EXPECT_EQ(bios::borderColor(), orgBorder);
    EXPECT_TRUE(CURSORISON);
    EXPECT_EQ(g_earlierRan, 1);
}

struct Screen : ::testing::Test {
    void SetUp() override { start(); }
};

// Starting at column 75, six characters fill columns 75 to 80 and the other four land in columns 1
// to 4 of row 2. The count of ten shows that no other cell changed. An empty string writes
// nothing.
TEST_F(Screen, WriteRunsOnPastColumn80IntoTheNextRow) {
    fillPattern(0);
    const auto before = slot(0);
    DIRECTWRITEAT("0123456789", 1, 75, 0x1E);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(cell(1, 75 + i), ('0' + i) | 0x1E00) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cell(2, 1 + i), ('6' + i) | 0x1E00) << i;
    auto changed = differences(before, slot(0));
    EXPECT_EQ(changed.size(), 10u);

    const auto now = slot(0);
    DIRECTWRITEAT("", 1, 1, 0x70);
    EXPECT_TRUE(differences(now, slot(0)).empty());
}

TEST_F(Screen, WritesLandOnTheirPageOnly) {
    for (int p = 0; p < 4; ++p) fillPattern(p, p);
    const auto p1 = slot(1), p3 = slot(3);
    ACTIVEPAGE = 2;
    DIRECTWRITEAT("Hi", 25, 80, 0x4F); // the second cell falls into the page's unused tail
    // Row 25, column 80 is byte (24 * 80 + 79) * 2 = 3998 of the page. The next cell, at 4000, is
    // past the 25 rows but still below 4096, so page 3 stays untouched.
    EXPECT_EQ(mem().word(0xB8000 + 2 * 4096 + 3998), 'H' | 0x4F00);
    EXPECT_EQ(mem().word(0xB8000 + 2 * 4096 + 4000), 'i' | 0x4F00);
    EXPECT_EQ(slot(1), p1);
    EXPECT_EQ(slot(3), p3);
}

TEST_F(Screen, CharactersOnlyAndAttributesOnly) {
    fillPattern(0);
    const auto a5 = hl::attrAt(5, 10, 0), a6 = hl::attrAt(5, 11, 0);
    DIRECTWRITENOATTR("ab", 5, 10);
    EXPECT_EQ(hl::charAt(5, 10, 0), 'a');
    EXPECT_EQ(hl::charAt(5, 11, 0), 'b');
    EXPECT_EQ(hl::attrAt(5, 10, 0), a5);
    EXPECT_EQ(hl::attrAt(5, 11, 0), a6);

    const auto before = slot(0);
    DIRECTCHANGEATTR0(0, 5, 10, BASEOFSCREEN, 0, 0x70, false);
    EXPECT_TRUE(differences(before, slot(0)).empty());
    // Three cells from column 79 cover columns 79 and 80 and the first of row 6. Only the low byte
    // of 0x170 is used, giving 0x70, and the characters stay as they were.
    DIRECTCHANGEATTR0(3, 5, 79, BASEOFSCREEN, 0, 0x170, false);
    EXPECT_EQ(hl::attrAt(5, 79, 0), 0x70);
    EXPECT_EQ(hl::attrAt(6, 1, 0), 0x70);
    EXPECT_EQ(hl::charAt(5, 79, 0), before[(4 * 80 + 78) * 2]);
    EXPECT_EQ(differences(before, slot(0)).size(), 3u);
}

TEST_F(Screen, ClearPageRemembersTheAttribute) {
    fillPattern(1);
    // The attribute 0x10F is cut to 15 when stored in PAGEATTRIBUTE[1]. CLEARPAGE takes no
    // attribute and reads that entry, so its blanks come out as 0x0F20.
    CLEARPAGE0(PAGEATTRIBUTE[1], BASEOFSCREEN, 1, 0x10F, false);
    EXPECT_EQ(PAGEATTRIBUTE[1], 15);
    fillPattern(1);
    CLEARPAGE(1);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(cell(i / 80 + 1, i % 80 + 1, 1), 0x0F20) << i;
    EXPECT_EQ(PAGEATTRIBUTE[0], 7);
}

TEST_F(Screen, PagesMoveToMemoryAndBetweenPages) {
    fillPattern(0, 3);
    const auto original = slot(0);
    MOVESCREEN(FROMPAGE, 0);
    EXPECT_EQ(SCREENBUFFER[0], cell(1, 1));
    EXPECT_EQ(SCREENBUFFER[1999], cell(25, 80));
    CLEARPAGE(0);
    MOVESCREEN(TOPAGE, 0);
    // The whole slot is compared, unused tail included, so neither the clear nor the move back may
    // touch the bytes after the 2000 cells.
    EXPECT_EQ(slot(0), original);

    fillPattern(3, 11);
    const auto three = slot(3);
    COPYPAGE(3, 0);
    EXPECT_TRUE(std::equal(three.begin(), three.begin() + 4000, slot(0).begin()));
    // the unused tail of the destination is not part of the page
    EXPECT_TRUE(std::equal(original.begin() + 4000, original.end(), slot(0).begin() + 4000));

    SCRBUFF small{};
    small[0] = 0x1234;
    small[1] = 0x5678;
    fillPattern(2);
    const auto two = slot(2);
    // The count of 1 limits the move to one cell, so 0x5678 in the second element must not reach
    // the page.
    MOVESCREEN0(TOPAGE, BASEOFSCREEN, 2, small, 1, false);
    EXPECT_EQ(differences(two, slot(2)).size(), 1u);
    EXPECT_EQ(cell(1, 1, 2), 0x1234);
}

TEST_F(Screen, CursorPerPageAndDisplayedPage) {
    // The active page is changed without displaying it: LOCATEXY must move the cursor of page 1
    // and leave page 0 at 1, 1. DISPLAYPAGE, by contrast, changes the active page too.
    ACTIVEPAGE = 1;
    LOCATEXY(12, 40);
    EXPECT_EQ(CURSOR[1].ROW, 12);
    EXPECT_EQ(CURSOR[1].COL, 40);
    EXPECT_EQ(CURSOR[0].ROW, 1);
    EXPECT_EQ(CURSOR[0].COL, 1);
    int r = 0, c = 0;
    std::uint16_t shape = 0;
    bios::getCursorPos(1, r, c, shape);
    EXPECT_EQ(r, 11);
    EXPECT_EQ(c, 39);
    std::uint16_t row = 0, col = 0;
    WHEREXY(row, col);
    EXPECT_EQ(row, 12);
    EXPECT_EQ(col, 40);

    DISPLAYPAGE(3);
    EXPECT_EQ(ACTIVEPAGE, 3);
    EXPECT_EQ(bios::displayPage(), 3);
}

TEST_F(Screen, CursorShapeAndBlink) {
    CURSOROFF();
    EXPECT_TRUE(bios::cursorHidden());
    EXPECT_FALSE(CURSORISON);
    CURSORON();
    EXPECT_EQ(bios::cursorType(), static_cast<std::uint16_t>(PROGRAMCURSORSIZE));
    EXPECT_TRUE(CURSORISON);

    CHARBLINKOFF();
    EXPECT_FALSE(bios::blinkEnabled());
    CHARBLINKON();
    EXPECT_TRUE(bios::blinkEnabled());
}

// The two values differ only in bit 0x20, which enables blinking in the CGA mode control register;
// the other mode bits must survive both calls.
TEST(Cga, BlinkGoesThroughTheModeControlPort) {
    start(bios::Adapter::Cga);
    CHARBLINKOFF();
    EXPECT_EQ(mem().byte(platform::pc::BDA_MODE_SELECT), 0x09);
    CHARBLINKON();
    EXPECT_EQ(mem().byte(platform::pc::BDA_MODE_SELECT), 0x29);
}

// The calls build on each other: "snow" loses its first two characters to "SN" but keeps their
// attributes, and then its last cell gets 0x70. The text is saved to memory and copied to page 1
// before page 0 is cleared, so the final check can only pass if the saved copy was good.
TEST(Cga, RetraceWaitingWritesEveryKindOfRun) {
    start(bios::Adapter::Cga);
    ASSERT_TRUE(CHECKSNOW);
    CLEARPAGE0(PAGEATTRIBUTE[0], BASEOFSCREEN, 0, 0x1F, CHECKSNOW);
    DIRECTWRITEAT("snow", 3, 3, 0x4E);
    DIRECTWRITENOATTR("SN", 3, 3);
    DIRECTCHANGEATTR0(1, 3, 6, BASEOFSCREEN, 0, 0x70, CHECKSNOW);
    EXPECT_EQ(hl::text(3, 3, 4, 0), "SNow");
    EXPECT_EQ(hl::attrAt(3, 5, 0), 0x4E);
    EXPECT_EQ(hl::attrAt(3, 6, 0), 0x70);
    EXPECT_EQ(hl::attrAt(1, 1, 0), 0x1F);
    MOVESCREEN(FROMPAGE, 0);
    COPYPAGE(0, 1);
    EXPECT_EQ(hl::text(3, 3, 4, 1), "SNow");
    CLEARPAGE(0);
    MOVESCREEN(TOPAGE, 0);
    EXPECT_EQ(hl::text(3, 3, 4, 0), "SNow");
}

} // namespace

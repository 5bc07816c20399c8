/*
 * Checks the progress gauge: its drawing, how bar and percentage advance, and what its removal
 * gives back. open() runs INITFUELGAUGE() and DRAWFUELGAUGE() on the fixture's record g,
 * UPDATEFUELGAUGE() adds an amount to the progress, and DISPOSEFUELGAUGE() puts the screen back
 * from heap memory. The fixed positions in the tests follow from the gauge's place at row 10,
 * column 30: its frame covers rows 10 to 14 and columns 30 to 53. The line copy and restore
 * routines are tested at the end without a gauge.
 */
#include "fixture.h"

#include "platform/pc/bios.h"
#include "platform/rtl/heap.h"

#include <string>

using namespace DIRVIDEO;
using namespace dvtest;
using platform::pc::FarPtr;

namespace {

const std::uint8_t TITLEATTR = static_cast<std::uint8_t>(ATTRIBUTE(YELLOW, RED));
const std::uint8_t BOXATTR = static_cast<std::uint8_t>(ATTRIBUTE(WHITE, BLUE));
const std::uint8_t BLANKATTR = static_cast<std::uint8_t>(ATTRIBUTE(LIGHTGRAY, BLACK));
const std::uint8_t FULLATTR = static_cast<std::uint8_t>(ATTRIBUTE(YELLOW, BLACK));

struct Gauge : ::testing::Test {
    RECFUELGAUGETYPE g{};

    void SetUp() override {
        // The heap pointer below is set again for each test, because one of them takes the heap
        // away; its segment works out at 40960 - 4096 = 36864.
        start();
        // the heap as the heap start-up leaves it
        platform::rtl::FreePtr = FarPtr(static_cast<std::uint16_t>(640 * 64 - 4096), 0);
        fillPattern(0);
    }

    // as the file writer sets up one gauge per file
    void open(std::int32_t max, const char* title = " A:\\FILE.TXT ") {
        INITFUELGAUGE(g, title, ATTRIBUTE(YELLOW, RED), max, ATTRIBUTE(WHITE, BLUE),
                      ATTRIBUTE(WHITE, BLUE), ATTRIBUTE(LIGHTGRAY, BLACK), ATTRIBUTE(YELLOW, BLACK),
                      10, 30);
        DRAWFUELGAUGE(g);
    }

    // Columns 32 to 51 are the 20 cells of the bar. Each must be full or empty with the matching
    // attribute, and the loop after the count rules out gaps: n full cells have to be the first n.
    int filledCells() const {
        int n = 0;
        for (int c = 32; c <= 51; ++c) {
            if (hl::charAt(12, c, 0) == FULLBARCHAR) {
                EXPECT_EQ(hl::attrAt(12, c, 0), FULLATTR) << c;
                ++n;
            } else {
                EXPECT_EQ(hl::charAt(12, c, 0), EMPTYBARCHAR) << c;
                EXPECT_EQ(hl::attrAt(12, c, 0), BLANKATTR) << c;
            }
        }
        // the bar fills from the left
        for (int c = 32; c < 32 + n; ++c) EXPECT_EQ(hl::charAt(12, c, 0), FULLBARCHAR) << c;
        return n;
    }
    std::string percentLine() const { return hl::text(13, 33, 14, 0); }
};

TEST_F(Gauge, Geometry) {
    const auto before = slot(0);
    open(4096, " A:\\SIXTEEN.CHR ");
    EXPECT_EQ(g.RECBOX.BLOWERROW, 14);
    EXPECT_EQ(g.RECBOX.BLOWERCOL, 53);
    EXPECT_EQ(hl::text(10, 30, 1, 0), "╔");
    EXPECT_EQ(hl::text(10, 53, 1, 0), "╗");
    EXPECT_EQ(hl::text(14, 30, 24, 0), "╚══════════════════════╝");
    EXPECT_EQ(hl::text(11, 31, 22, 0), std::string(22, ' '));
    EXPECT_EQ(hl::text(12, 31, 22, 0), " ░░░░░░░░░░░░░░░░░░░░ ");
    EXPECT_EQ(hl::attrAt(12, 31, 0), BOXATTR);
    EXPECT_EQ(hl::attrAt(12, 52, 0), BOXATTR);
    EXPECT_EQ(hl::text(13, 31, 22, 0), "    0% complete.      ");
    EXPECT_EQ(hl::attrAt(13, 33, 0), BOXATTR);
    EXPECT_EQ(filledCells(), 0);
    // the shadow: row 15 from column 31 to 54, column 54 from row 11 to 15
    auto shadowed = [](int r, int c) {
        return (r == 15 && c >= 31 && c <= 54) || (c == 54 && r >= 11 && r <= 15);
    };
    for (int r = 9; r <= 16; ++r)
        for (int c = 29; c <= 55; ++c) {
            // The gauge itself was checked above. Around it the characters must be unchanged, and
            // attributes may differ only in the shadow, where they are 8.
            if (r >= 10 && r <= 14 && c >= 30 && c <= 53) continue;
            const std::size_t i = ((r - 1) * 80 + c - 1) * 2;
            EXPECT_EQ(hl::charAt(r, c, 0), before[i]) << r << "," << c;
            EXPECT_EQ(hl::attrAt(r, c, 0), shadowed(r, c) ? 8 : before[i + 1]) << r << "," << c;
        }
}

// Brackets and title are centred together in 24 columns: 16 characters and 2 brackets leave 6, so
// the first bracket is at 30 + 3 = 33. There is room for 22 title characters; a longer title is
// cut at its end and the brackets replace the corners.
TEST_F(Gauge, TitleIsCentredInItsBrackets) {
    struct Case {
        std::string title;
        int bracket;       // column of the opening bracket
        std::string shown; // what the top row shows from column 30 to 53
    } cases[] = {
        {" A:\\SIXTEEN.CHR ", 33, "╔══╡ A:\\SIXTEEN.CHR ╞══╗"},
        {"", 41, "╔══════════╡╞══════════╗"},
        {" A:\\A VERY LONG PATH\\NAME.TXT ", 30, "╡ A:\\A VERY LONG PATH\\N╞"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fillPattern(0);
        const auto before = slot(0);
        open(100, c.title.c_str());
        EXPECT_EQ(hl::text(10, 30, 24, 0), c.shown);
        EXPECT_EQ(hl::attrAt(10, c.bracket, 0), BOXATTR);
        if (!c.title.empty()) {
            EXPECT_EQ(hl::attrAt(10, c.bracket + 1, 0), TITLEATTR);
        }
        // nothing of the title outside the gauge's top row
        EXPECT_EQ(cell(10, 29), before[(9 * 80 + 28) * 2] | (before[(9 * 80 + 28) * 2 + 1] << 8));
        EXPECT_EQ(cell(10, 54), before[(9 * 80 + 53) * 2] | (before[(9 * 80 + 53) * 2 + 1] << 8));
        DISPOSEFUELGAUGE(g);
    }
}

TEST_F(Gauge, OneUpdateOfTheWholeFileFillsTheBar) {
    open(1001);
    // Progress per bar cell, 1001 / 20 rounded down.
    EXPECT_EQ(g.LADDEND, 50);
    UPDATEFUELGAUGE(g, 1001);
    EXPECT_EQ(filledCells(), 20);
    EXPECT_EQ(percentLine(), "100% complete.");
}

TEST_F(Gauge, FourBlocksOfAFourKilobyteFile) {
    open(4096);
    EXPECT_EQ(g.LADDEND, 204);
    const int cells[] = {5, 10, 15, 20};
    const char* shown[] = {" 25% complete.", " 50% complete.", " 75% complete.", "100% complete."};
    // With 204 per cell, 1024 is just past 5 steps (1020), 2048 past 10 (2040) and 3072 past 15
    // (3060).
    for (int i = 0; i < 4; ++i) {
        UPDATEFUELGAUGE(g, 1024);
        EXPECT_EQ(filledCells(), cells[i]) << i;
        EXPECT_EQ(percentLine(), shown[i]) << i;
    }
}

// A cell fills only once progress has gone past its step. With a maximum of 2000 a step is 100, so
// 1000 fills 9 cells, not 10, while the percentage already says 50. Reaching or passing the
// maximum fills all 20, which also settles the empty file. 1500000000 times 100 does not fit in 32
// bits, yet the percentage must come out as 75.
TEST_F(Gauge, StepsEndAndTheBarCompletesAtTheMaximum) {
    struct Case {
        const char* what;
        std::int32_t max;
        std::vector<std::int32_t> updates;
        int cells;
        const char* shown;
    } cases[] = {
        {"a multiple of the bar size", 2000, {1000, 1000}, 20, "100% complete."},
        {"half of a multiple", 2000, {1000}, 9, " 50% complete."},
        {"below the bar size", 10, {1, 1, 1, 1, 1}, 4, " 50% complete."},
        {"below the bar size, done", 10, {5, 5}, 20, "100% complete."},
        {"an empty file", 0, {0}, 20, "100% complete."},
        {"more than announced", 100, {250}, 20, "100% complete."},
        {"near the 32-bit limit", 2000000000, {1500000000}, 14, " 75% complete."},
        {"the 32-bit limit, done", 2147483647, {2147483647}, 20, "100% complete."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fillPattern(0);
        open(c.max);
        for (auto u : c.updates) UPDATEFUELGAUGE(g, u);
        EXPECT_EQ(filledCells(), c.cells);
        EXPECT_EQ(percentLine(), c.shown);
        EXPECT_EQ(hl::text(12, 52, 1, 0), " "); // never past the end of the bar
        DISPOSEFUELGAUGE(g);
    }
}

TEST_F(Gauge, PercentageIsWrittenOnlyWhenItGrows) {
    open(1000);
    UPDATEFUELGAUGE(g, 250);
    ASSERT_EQ(percentLine(), " 25% complete.");
    // Overwrites the digits as a marker that stays as long as the gauge writes no percentage. 255
    // of 1000 still rounds down to 25; 260 makes 26 and brings the digits back.
    DIRECTWRITENOATTR("##", 13, 34);
    UPDATEFUELGAUGE(g, 5); // 25.5 % is still 25
    UPDATEFUELGAUGE(g, 0);
    EXPECT_EQ(percentLine(), " ##% complete.");
    UPDATEFUELGAUGE(g, 5);
    EXPECT_EQ(percentLine(), " 26% complete.");
}

TEST_F(Gauge, DisposeRestoresScreenCursorAndBoxInterior) {
    struct Case {
        bool cursorOn;
    } cases[] = {{true}, {false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cursorOn);
        fillPattern(0);
        if (c.cursorOn)
            CURSORON();
        else
            CURSOROFF();
        LOCATEXY(20, 7);
        // Values unlike the gauge's own, whose home row is 11, so finding them again proves a
        // restore.
        BOXHOMEROW = 3;
        BOXHOMECOL = 4;
        BOXENDROW = 5;
        BOXENDCOL = 6;
        const auto before = slot(0);
        const auto heap = platform::rtl::memAvail();
        open(4096);
        // Frame plus shadow is 6 rows of 25 cells, at 2 bytes a cell.
        EXPECT_EQ(g.RECBOX.WSCREENSIZE, 300);
        EXPECT_EQ(BOXHOMEROW, 11);
        UPDATEFUELGAUGE(g, 3000);
        // Moves and hides the cursor, so the removal must bring back the state from before open().
        LOCATEXY(1, 1);
        CURSOROFF();
        DISPOSEFUELGAUGE(g);
        EXPECT_EQ(differences(before, slot(0)), std::vector<std::string>{});
        EXPECT_EQ(hl::cursorRow(), 20);
        EXPECT_EQ(hl::cursorCol(), 7);
        EXPECT_EQ(CURSORISON, c.cursorOn);
        EXPECT_EQ(hl::cursorVisible(), c.cursorOn);
        EXPECT_EQ(BOXHOMEROW, 3);
        EXPECT_EQ(BOXHOMECOL, 4);
        EXPECT_EQ(BOXENDROW, 5);
        EXPECT_EQ(BOXENDCOL, 6);
        EXPECT_EQ(platform::rtl::memAvail(), heap);
    }
}

// The box covers rows 3 to 22 and columns 20 to 61, so the gauge lies inside it. DISPOSEBOX()
// later needs DISPBOXREC and SCREENBUFFER as the box left them; a gauge that changed either for
// good would spoil the box's removal.
TEST_F(Gauge, ABoxWaitingUnderTheGaugeCanStillBeDisposed) {
    const auto before = slot(0);
    DRAWBOX(3, 20, 0, 40, 18, 1, 0, 0x3B, 0x1E, true, true);
    const DISPBOXTYPE waiting = DISPBOXREC;
    const SCRBUFF saved = SCREENBUFFER;
    open(2048);
    UPDATEFUELGAUGE(g, 2048);
    DISPOSEFUELGAUGE(g);
    EXPECT_EQ(DISPBOXREC.BOXROW, waiting.BOXROW);
    EXPECT_EQ(DISPBOXREC.BOXCOL, waiting.BOXCOL);
    EXPECT_EQ(DISPBOXREC.BOXWIDTH, waiting.BOXWIDTH);
    EXPECT_EQ(DISPBOXREC.BOXHEIGHT, waiting.BOXHEIGHT);
    EXPECT_TRUE(DISPBOXREC.SHADOWED);
    EXPECT_TRUE(SCREENBUFFER == saved);
    DISPOSEBOX();
    EXPECT_EQ(differences(before, slot(0)), std::vector<std::string>{});
}

TEST_F(Gauge, WithoutHeapNothingIsSavedAndNothingStrayIsWritten) {
    platform::rtl::FreePtr = platform::rtl::HeapOrg; // no room at all
    // A save or restore through a nil pointer would land at address 0, so the first 1024 bytes are
    // compared before and after.
    std::vector<std::uint8_t> low(1024), lowAfter(1024);
    mem().read(0, low.data(), low.size());
    open(100);
    EXPECT_TRUE(g.RECBOX.PSAVESCREEN.isNil());
    UPDATEFUELGAUGE(g, 100);
    DISPOSEFUELGAUGE(g);
    mem().read(0, lowAfter.data(), lowAfter.size());
    EXPECT_EQ(low, lowAfter);
}

TEST_F(Gauge, LineCopyAndRestore) {
    const auto before = slot(0);
    String line = LINECOPY(7, 79, 3); // runs on into row 8
    // Three cells of two bytes: row 7, columns 79 and 80, then row 8, column 1.
    ASSERT_EQ(line.length(), 6u);
    EXPECT_EQ(line[0], before[(6 * 80 + 78) * 2]);
    EXPECT_EQ(line[5], before[(7 * 80 + 0) * 2 + 1]);
    // The copy stops at 127 whole cells, 254 bytes, although 200 cells would need 400.
    EXPECT_EQ(LINECOPY(1, 1, 200).length(), 254u);
    DIRECTWRITEAT("abc", 7, 79, 0x70);
    LINERESTORE(line, 7, 79);
    EXPECT_EQ(differences(before, slot(0)), std::vector<std::string>{});
    String odd = "x";
    odd += "y";
    odd += "z"; // the odd byte is no cell
    LINERESTORE(odd, 1, 1);
    // x becomes the character and y the attribute of one cell; the next cell stays as it was.
    EXPECT_EQ(cell(1, 1), 'x' | ('y' << 8));
    EXPECT_EQ(cell(1, 2), before[2] | (before[3] << 8));
}

} // namespace

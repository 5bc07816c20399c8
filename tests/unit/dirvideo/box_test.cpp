/*
 * Checks how boxes and lines reach video memory and how a box is removed again. Most tests fill a
 * page with a pattern, copy it with slot(), draw, and compare the result with that copy or with an
 * image from boxedPage(), so a stray write fails as surely as a missing one. DISPOSEBOX() takes no
 * arguments and follows a DRAWBOX() that saved the screen, whose state lives in DISPBOXREC and
 * SCREENBUFFER. Camera copies page 0 at each delay, so that the removal can be checked step by
 * step.
 */
#include "fixture.h"

#include "platform/display/backend.h"

#include <string>

using namespace DIRVIDEO;
using namespace dvtest;

namespace {

constexpr std::uint8_t BORD = 0x3B;
constexpr std::uint8_t TEXT = 0x1E;

struct Frame {
    int top, left, bottom, right;
};

// The page a box leaves on a patterned page: frame characters in BORD, interior
// blanks in TEXT, everything else as it was.
std::vector<std::uint8_t> boxedPage(std::vector<std::uint8_t> page, Frame f, int linetype) {
    // Two sets of seven characters, the second for odd line types. Within a set, 0 to 2 draw the
    // top row, 3 both sides and 4 to 6 the bottom row.
    const std::uint8_t* set =
        reinterpret_cast<const std::uint8_t*>(FRAMECHARS) + (linetype & 1 ? 7 : 0);
    auto put = [&](int r, int c, std::uint8_t ch, std::uint8_t at) {
        // Row 5, column 10 is byte (4 * 80 + 9) * 2 = 658, with its attribute at 659.
        page[((r - 1) * 80 + c - 1) * 2] = ch;
        page[((r - 1) * 80 + c - 1) * 2 + 1] = at;
    };
    for (int r = f.top; r <= f.bottom; ++r)
        for (int c = f.left; c <= f.right; ++c) {
            bool top = r == f.top, bottom = r == f.bottom, side = c == f.left || c == f.right;
            // Types 3 and 4 leave the whole top row as it was, corners included, though it still
            // counts as part of the frame.
            if (top && linetype >= 3) continue;
            if (top)
                put(r, c, c == f.left ? set[0] : c == f.right ? set[2] : set[1], BORD);
            else if (bottom)
                put(r, c, c == f.left ? set[4] : c == f.right ? set[6] : set[5], BORD);
            else if (side)
                put(r, c, set[3], BORD);
            else
                put(r, c, ' ', TEXT);
        }
    return page;
}

struct Boxes : ::testing::Test {
    void SetUp() override {
        start();
        fillPattern(0);
    }
};

// The frame is two cells larger than the size asked for in each direction. Centring 22 columns
// gives column (80 - 22) / 2 = 29. A box that runs over an edge is moved back: five rows from row
// 24 become 21 to 25. Only a size that cannot fit is cut, as height 30 is to rows 1 to 25.
TEST_F(Boxes, PlacementAlignmentAndClamping) {
    struct Case {
        const char* what;
        int row, col, width, height, linetype, align;
        Frame frame;
    } cases[] = {
        {"as asked", 5, 10, 20, 3, 1, 0, {5, 10, 9, 31}},
        {"centred", 5, 10, 20, 3, 2, 2, {5, 29, 9, 50}},
        {"right edge", 5, 10, 20, 3, 1, 3, {5, 59, 9, 80}},
        {"left edge", 5, 40, 20, 3, 1, 1, {5, 1, 9, 22}},
        {"alignment above 3 keeps the column", 5, 10, 20, 3, 1, 7, {5, 10, 9, 31}},
        {"too high", 5, 10, 20, 30, 1, 0, {1, 10, 25, 31}},
        {"too wide", 5, 10, 100, 3, 1, 0, {5, 1, 9, 80}},
        {"too low", 24, 10, 20, 3, 1, 0, {21, 10, 25, 31}},
        {"too far right", 5, 70, 20, 3, 1, 0, {5, 59, 9, 80}},
        {"row and column 0", 0, 0, 20, 3, 1, 0, {1, 1, 5, 22}},
        {"full width centred", 10, 10, 78, 3, 2, 2, {10, 1, 14, 80}},
        {"double frame, value 0", 5, 10, 20, 3, 0, 0, {5, 10, 9, 31}},
        {"no top row", 5, 10, 20, 3, 3, 0, {5, 10, 9, 31}},
        {"double, no top row", 5, 10, 20, 3, 4, 0, {5, 10, 9, 31}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fillPattern(0);
        const auto before = slot(0);
        DRAWBOX(c.row, c.col, 0, c.width, c.height, c.linetype, c.align, BORD, TEXT, false, false);
        EXPECT_EQ(differences(boxedPage(before, c.frame, c.linetype), slot(0)),
                  std::vector<std::string>{});
        // Home and end are the corners of the interior after clamping, not the position asked for.
        EXPECT_EQ(BOXHOMEROW, c.frame.top + 1);
        EXPECT_EQ(BOXHOMECOL, c.frame.left + 1);
        EXPECT_EQ(BOXENDROW, c.frame.bottom - 1);
        EXPECT_EQ(BOXENDCOL, c.frame.right - 1);
        EXPECT_EQ(LASTWINDOW.UPPERROW, BOXHOMEROW);
        EXPECT_EQ(LASTWINDOW.LOWERCOL, BOXENDCOL);
        // The height stays as asked, 30 even for the box cut to 23 interior lines.
        EXPECT_EQ(LASTWINDOW.NUMLINES, c.height);
        EXPECT_EQ(LASTWINDOW.ATTR, TEXT);
    }
}

// The record mixes asked and placed values. Width 100 moves the frame to column 1, hence BOXCOL 2,
// yet BOXWIDTH stays 100. A width or height of 1 leaves row and column at 0.
TEST_F(Boxes, RecordsTheBoxAsRequested) {
    struct Case {
        int width, height;
        std::uint16_t boxRow, boxCol;
    } cases[] = {{20, 3, 6, 11}, {20, 1, 0, 0}, {1, 5, 0, 0}, {100, 3, 6, 2}, {2, 2, 6, 11}};
    for (const auto& c : cases) {
        DRAWBOX(5, 10, 2, c.width, c.height, 1, 0, BORD, TEXT, false, false);
        EXPECT_EQ(DISPBOXREC.BOXPAGE, 2);
        EXPECT_EQ(DISPBOXREC.BOXROW, c.boxRow) << c.width << "x" << c.height;
        EXPECT_EQ(DISPBOXREC.BOXCOL, c.boxCol) << c.width << "x" << c.height;
        EXPECT_EQ(DISPBOXREC.BOXWIDTH, c.width);
        EXPECT_EQ(DISPBOXREC.BOXHEIGHT, c.height);
        EXPECT_FALSE(DISPBOXREC.SHADOWED);
    }
}

TEST_F(Boxes, SaveScreenKeepsThePageAsItWasBeforeTheBox) {
    const auto before = slot(0);
    DRAWBOX(5, 10, 0, 20, 3, 1, 0, BORD, TEXT, true, false);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(SCREENBUFFER[i], before[i * 2] | (before[i * 2 + 1] << 8)) << i;
}

TEST_F(Boxes, ShadowDarkensAttributesOnly) {
    const auto before = slot(0);
    DRAWBOX(5, 10, 0, 20, 3, 1, 0, BORD, TEXT, false, true);
    EXPECT_TRUE(DISPBOXREC.SHADOWED);
    auto expected = boxedPage(before, {5, 10, 9, 31}, 1);
    // The shadow lies one cell down and right of the frame: row 10 below rows 5 to 9, column 32
    // beside columns 10 to 31. The + 1 picks the attribute byte, so the characters beneath must
    // survive.
    for (int c = 11; c <= 32; ++c) expected[((10 - 1) * 80 + c - 1) * 2 + 1] = 8;
    for (int r = 6; r <= 9; ++r) expected[((r - 1) * 80 + 32 - 1) * 2 + 1] = 8;
    EXPECT_EQ(differences(expected, slot(0)), std::vector<std::string>{});
}

// A frame down to row 25 would cast its shadow on row 26, and width 79 needs 81 columns and is cut
// to 80. In both cases the shadow is dropped entirely and the record says so, although it was
// requested.
TEST_F(Boxes, NoShadowBelowRow25OrForAFullWidthBox) {
    struct Case {
        int row, width, align;
        Frame frame;
    } cases[] = {{21, 20, 0, {21, 10, 25, 31}}, {5, 79, 0, {5, 1, 9, 80}}};
    for (const auto& c : cases) {
        fillPattern(0);
        const auto before = slot(0);
        DRAWBOX(c.row, 10, 0, c.width, 3, 1, c.align, BORD, TEXT, false, true);
        EXPECT_FALSE(DISPBOXREC.SHADOWED);
        EXPECT_EQ(differences(boxedPage(before, c.frame, 1), slot(0)), std::vector<std::string>{});
    }
}

TEST_F(Boxes, ShadowColumn81IsLeftOut) {
    const auto before = slot(0);
    DRAWBOX(5, 10, 0, 20, 3, 1, 3, BORD, TEXT, false, true); // frame 59..80
    EXPECT_TRUE(DISPBOXREC.SHADOWED);
    auto expected = boxedPage(before, {5, 59, 9, 80}, 1);
    for (int c = 60; c <= 80; ++c) expected[((10 - 1) * 80 + c - 1) * 2 + 1] = 8;
    // column 81 of rows 6..10 would be column 1 of rows 7..11: all as before
    EXPECT_EQ(differences(expected, slot(0)), std::vector<std::string>{});
}

TEST_F(Boxes, DisposeRestoresFrameInteriorAndShadow) {
    struct Case {
        const char* what;
        int page, row, col, width, height, linetype;
    } cases[] = {
        {"20x3, one step", 0, 5, 10, 20, 3, 1},
        {"40x15", 0, 3, 5, 40, 15, 2},
        {"2x2", 1, 8, 8, 2, 2, 1},
        {"3x20, narrow", 0, 2, 4, 3, 20, 1},
        {"odd 21x7 without top", 3, 5, 10, 21, 7, 3},
        {"limited width", 0, 5, 10, 100, 5, 2},
        {"limited height", 2, 5, 10, 20, 30, 2},
        {"limited both", 0, 5, 10, 100, 30, 1},
        {"against row 25 and column 80", 0, 30, 70, 20, 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A different salt per page makes a restore from or to the wrong page visible.
        for (int p = 0; p < 4; ++p) fillPattern(p, p * 5);
        std::vector<std::vector<std::uint8_t>> before;
        for (int p = 0; p < 4; ++p) before.push_back(slot(p));
        const auto after3 = mem().byte(pageBase(3) + 4096); // just past the last page
        DRAWBOX(c.row, c.col, c.page, c.width, c.height, c.linetype, 0, BORD, TEXT, true, true);
        DIRECTWRITE0("text", BOXHOMEROW, BOXHOMECOL, BASEOFSCREEN, c.page, TEXT, false);
        // Copied because the record must still describe the box after its removal.
        const DISPBOXTYPE rec = DISPBOXREC;
        DISPOSEBOX();
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(differences(before[p], slot(p)), std::vector<std::string>{}) << "page " << p;
        EXPECT_EQ(mem().byte(pageBase(3) + 4096), after3);
        EXPECT_EQ(DISPBOXREC.BOXROW, rec.BOXROW);
        EXPECT_EQ(DISPBOXREC.BOXWIDTH, rec.BOXWIDTH);
        EXPECT_EQ(DISPBOXREC.SHADOWED, rec.SHADOWED);
    }
}

TEST_F(Boxes, OnlyTheBoxComesBackUnlessItIsOneLineHigh) {
    DRAWBOX(5, 10, 0, 20, 3, 1, 0, BORD, TEXT, true, false);
    DIRECTWRITEAT("x", 20, 60, 0x70);
    DISPOSEBOX();
    EXPECT_EQ(hl::charAt(20, 60, 0), 'x');

    DRAWBOX(5, 10, 0, 20, 1, 1, 0, BORD, TEXT, true, false);
    // Row 20, column 60. The second DRAWBOX() saved the x written above, so the y has to give way
    // to it: for a box one line high the restore reaches far outside its frame.
    const auto saved = SCREENBUFFER[19 * 80 + 59];
    DIRECTWRITEAT("y", 20, 60, 0x70);
    DISPOSEBOX();
    EXPECT_EQ(cell(20, 60), saved);
}

// No fixture here, since Boxes would start the colour adapter. start() comes before fillPattern(),
// which finds the page through BASEOFSCREEN.
TEST(BoxesCga, DisposeWithRetraceWaiting) {
    start(platform::bios::Adapter::Cga);
    fillPattern(0);
    const auto before = slot(0);
    DRAWBOX(4, 4, 0, 30, 8, 2, 0, BORD, TEXT, true, true);
    DISPOSEBOX();
    EXPECT_EQ(differences(before, slot(0)), std::vector<std::string>{});
}

// Takes a picture of the page at every delay, i.e. after every animation step.
struct Camera : platform::display::headless::Headless {
    std::vector<std::vector<std::uint8_t>> frames;
    void delay(unsigned ms) override {
        // Taken before the delay is passed on, so the picture shows what the step has just left.
        frames.push_back(slot(0));
        Headless::delay(ms);
    }
};

struct Implode : Boxes {
    Camera camera;
    void SetUp() override {
        Boxes::SetUp();
        platform::display::install(&camera);
    }
    // The camera is a member and dies with the test, so the shared display has to be put back.
    void TearDown() override { platform::display::install(&hl::instance()); }
};

TEST_F(Implode, FrameShrinksStepByStepTowardsTheCentre) {
    const auto before = slot(0);
    // interior 40 x 15 at row 4, column 6: frame rows 3..19, columns 5..46, N = 7
    DRAWBOX(3, 5, 0, 40, 15, 2, 0, BORD, TEXT, true, true);
    DIRECTWRITEAT("centre", 11, 22, TEXT);
    const auto drawn = slot(0);
    DISPOSEBOX();
    // 15 interior lines halved and rounded down give 7. Nothing clears the list before the
    // removal, so the count also shows that drawing took no delay.
    ASSERT_EQ(camera.frames.size(), 7u);
    auto at = [](const std::vector<std::uint8_t>& p, int r, int c) {
        return static_cast<std::uint16_t>(p[((r - 1) * 80 + c - 1) * 2] |
                                          (p[((r - 1) * 80 + c - 1) * 2 + 1] << 8));
    };
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE("step " + std::to_string(k));
        const auto& f = camera.frames[k];
        // Each side moves in one cell per step. At k = 6 the bounds are rows 9 to 13 and columns
        // 11 to 40, leaving a small frame on rows 10 to 12 with the text on row 11 still inside
        // it.
        const int top = 3 + k, left = 5 + k, bottom = 19 - k, right = 46 - k;
        // everything outside the small frame is back; the shadow went first
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) {
                // Strict, so the bounds themselves count as outside and must already show the old
                // screen.
                bool inside = r > top && r < bottom && c > left && c < right;
                if (inside) continue;
                ASSERT_EQ(at(f, r, c), at(before, r, c)) << r << "," << c;
            }
        // the single-line frame one cell in, in the box's frame attribute
        EXPECT_EQ(at(f, top + 1, left + 1), 218 | (BORD << 8));
        EXPECT_EQ(at(f, top + 1, right - 1), 191 | (BORD << 8));
        EXPECT_EQ(at(f, bottom - 1, left + 1), 192 | (BORD << 8));
        EXPECT_EQ(at(f, bottom - 1, right - 1), 217 | (BORD << 8));
        // 196 and 179 are the single lines of code page 437. The loops skip the corners checked
        // above.
        for (int c = left + 2; c < right - 1; ++c) {
            ASSERT_EQ(at(f, top + 1, c), 196 | (BORD << 8)) << c;
            ASSERT_EQ(at(f, bottom - 1, c), 196 | (BORD << 8)) << c;
        }
        for (int r = top + 2; r < bottom - 1; ++r) {
            ASSERT_EQ(at(f, r, left + 1), 179 | (BORD << 8)) << r;
            ASSERT_EQ(at(f, r, right - 1), 179 | (BORD << 8)) << r;
        }
        // inside the small frame the box is untouched, its text still showing
        for (int r = top + 2; r < bottom - 1; ++r)
            for (int c = left + 2; c < right - 1; ++c)
                ASSERT_EQ(at(f, r, c), at(drawn, r, c)) << r << "," << c;
    }
    EXPECT_EQ(differences(before, slot(0)), std::vector<std::string>{});
}

TEST_F(Boxes, LinesWithTheirJunctionPieces) {
    const auto before = slot(0);
    DRAWLINE(5, 5, 0, 10, BORD, HORIZONTAL, LVDHS, HS, RVDHS);
    EXPECT_EQ(hl::text(5, 5, 10, 0), "╟────────╢");
    DRAWLINE(3, 20, 0, 5, TEXT, VERTICAL, TVSHS, VS, BVSHD);
    const char* down[] = {"┬", "│", "│", "│", "╧"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(hl::text(3 + i, 20, 1, 0), down[i]) << i;
        EXPECT_EQ(hl::attrAt(3 + i, 20, 0), TEXT) << i;
    }
    EXPECT_EQ(hl::attrAt(5, 14, 0), BORD);
    // 10 + 5 cells, as the horizontal line ends at column 14 and does not meet column 20.
    EXPECT_EQ(differences(before, slot(0)).size(), 15u);
}

// The first piece wins when room runs out: size 2 has both ends and no middle, size 1 only the
// first, size 0 nothing.
TEST_F(Boxes, ShortLinesDrawOnlyTheEndPiecesThatFit) {
    struct Case {
        ORIENTATIONS orientation;
        int size;
        std::vector<std::string> cells; // from the first cell on
    } cases[] = {
        {HORIZONTAL, 2, {"╠", "╣"}}, {HORIZONTAL, 1, {"╠"}}, {HORIZONTAL, 0, {}},
        {VERTICAL, 2, {"╠", "╣"}},   {VERTICAL, 1, {"╠"}},   {VERTICAL, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.orientation) + " size " + std::to_string(c.size));
        fillPattern(0);
        const auto before = slot(0);
        DRAWLINE(8, 8, 0, c.size, BORD, c.orientation, LVDHD, CVDHD, RVDHD);
        // The count catches a write outside the line, which the loop below would not see.
        EXPECT_EQ(differences(before, slot(0)).size(), c.cells.size());
        for (std::size_t i = 0; i < c.cells.size(); ++i) {
            int r = c.orientation == VERTICAL ? 8 + static_cast<int>(i) : 8;
            int col = c.orientation == HORIZONTAL ? 8 + static_cast<int>(i) : 8;
            EXPECT_EQ(hl::text(r, col, 1, 0), c.cells[i]) << i;
        }
    }
}

} // namespace

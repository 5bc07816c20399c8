// Framed boxes, straight lines, and taking a box off again with the implode
// animation from the saved page image.
#include "dirvideo/cells.h"
#include "dirvideo/dirvideo.h"
#include "platform/pc/bios.h"

#include <algorithm>

namespace DIRVIDEO {

using platform::pc::mem;

namespace {

// Long enough that the terminal shows every step of the implode, short enough
// that a whole box goes within a fifth of a second.
constexpr unsigned IMPLODESTEPMS = 12;

// A screen cell is one word with the character in the low byte and the attribute in the high byte:
// 'A' (0x41) with attribute 0x07 is stored as 0x0741.
void PUTCHAR(std::uint16_t SEG, std::uint16_t PAGE, std::uint16_t ROW, std::uint16_t COL,
             std::uint8_t CH, std::uint8_t ATTR, bool CHECKSNOW) {
    PUTCELL(SEG, CELLOFS(PAGE, ROW, COL), static_cast<std::uint16_t>(CH | (ATTR << 8)), CHECKSNOW);
}

void PUTRUN(std::uint16_t SEG, std::uint16_t PAGE, std::uint16_t ROW, std::uint16_t COL,
            std::uint8_t CH, std::uint16_t COUNT, std::uint8_t ATTR, bool CHECKSNOW) {
    for (std::uint16_t i = 0; i < COUNT; ++i)
        PUTCHAR(SEG, PAGE, ROW, static_cast<std::uint16_t>(COL + i), CH, ATTR, CHECKSNOW);
}

// The page image being restored and the saved one it is restored from. Cells
// outside rows 1..25 and columns 1..80 are never touched.
struct RESTORER {
    SCRBUFF& SOURCE;
    FarPtr DEST;
    bool CHECKSNOW;

    // The coordinates are signed because a frame or shadow can start at 0 or lie past the edge;
    // such cells have to be recognised before an address is computed.
    static bool ONPAGE(int ROW, int COL) { return ROW >= 1 && ROW <= 25 && COL >= 1 && COL <= 80; }

    // Byte offset from the start of the page, for 1-based positions: row 2, column 3 gives 160 + 4
    // = 164. It does no range check, so callers test ONPAGE first.
    FarPtr AT(int ROW, int COL) const {
        return DEST.plus(static_cast<std::uint32_t>((ROW - 1) * 160 + (COL - 1) * 2));
    }

    // The saved image is a 0-based array of 80 cells a row, so row 2, column 3 is element 82, half
    // the byte offset that AT gives for the same cell.
    void RESTORE(int ROW, int COL) const {
        if (!ONPAGE(ROW, COL)) return;
        if (CHECKSNOW) WAITRETRACE();
        mem().setWord(AT(ROW, COL), SOURCE[static_cast<std::size_t>((ROW - 1) * 80 + (COL - 1))]);
    }

    // Each cell is clipped on its own, so a row that sticks out of the page still gets its visible
    // part back.
    void RESTOREROW(int ROW, int COL, int COUNT) const {
        for (int i = 0; i < COUNT; ++i) RESTORE(ROW, COL + i);
    }

    void WRITE(int ROW, int COL, std::uint8_t CH, std::uint8_t ATTR) const {
        if (!ONPAGE(ROW, COL)) return;
        if (CHECKSNOW) WAITRETRACE();
        mem().setWord(AT(ROW, COL), static_cast<std::uint16_t>(CH | (ATTR << 8)));
    }
};

} // namespace

// Places a box, optionally saves the page, draws it and records it for DISPOSEBOX. WIDTH and
// HEIGHT describe the inside; the frame adds one cell on each side. The inner corners go back
// through the four reference arguments.
void DRAWBOX0(const String& LINEDATA, std::uint16_t ROW, std::uint16_t COL,
              std::uint16_t BASEOFSCREEN, std::uint16_t PAGE, std::uint16_t BORDATTR,
              std::uint16_t WIDTH, std::uint16_t HEIGHT, std::uint16_t LINETYPE,
              std::uint16_t ALIGNMENT, std::uint16_t TEXTATTR, bool SAVESCREEN, bool CHECKSNOW,
              SCRBUFF& SCREENBUFFER, std::uint16_t& BOXHOMEROW, std::uint16_t& BOXHOMECOL,
              std::uint16_t& BOXENDROW, std::uint16_t& BOXENDCOL) {
    // Position and size are reduced to their low bytes, so 256 counts as 0.
    auto row = static_cast<std::uint8_t>(ROW);
    auto col = static_cast<std::uint8_t>(COL);
    auto width = static_cast<std::uint8_t>(WIDTH);
    auto height = static_cast<std::uint8_t>(HEIGHT);
    // The sizes as asked are kept for DISPBOXREC, while the limited ones are used for drawing;
    // DISPOSEBOX does its own clipping.
    const std::uint8_t requestedWidth = width;
    const std::uint8_t requestedHeight = height;

    // With the frame, 23 inner rows fill rows 1 to 25, and 78 inner columns fill columns 1 to 80.
    // A larger box is cut to that and moved to the edge.
    if (height > 23) {
        height = 23;
        row = 1;
    }
    if (width > 78) {
        width = 78;
        ALIGNMENT = 1;
    }
    // Pulls the box up until its bottom frame fits: height 20 at row 10 moves to row 4, and the
    // bottom frame lands on 4 + 20 + 1 = 25.
    row = std::min<std::uint8_t>(row, static_cast<std::uint8_t>(24 - height));
    if (row == 0) row = 1;
    // 1 is left, 2 centred and 3 right; other values keep the caller's column. Width 30 centred
    // starts at (79 - 30) / 2 = 24, with its right frame in column 55.
    switch (ALIGNMENT) {
    case 1: col = 1; break;
    case 2: col = static_cast<std::uint8_t>((79 - width) / 2); break;
    case 3: col = static_cast<std::uint8_t>(79 - width); break;
    default: break;
    }
    col = std::min<std::uint8_t>(col, static_cast<std::uint8_t>(79 - width));
    if (col == 0) col = 1;
    BOXHOMEROW = static_cast<std::uint16_t>(row + 1);
    BOXHOMECOL = static_cast<std::uint16_t>(col + 1);
    BOXENDROW = static_cast<std::uint16_t>(row + height);
    BOXENDCOL = static_cast<std::uint16_t>(col + width);

    // Has to come before the first cell is drawn; otherwise the saved image would contain the box
    // itself and taking it off would put it back.
    if (SAVESCREEN) MOVESCREEN0(FROMPAGE, BASEOFSCREEN, PAGE, SCREENBUFFER, PAGECELLS, CHECKSNOW);

    // LINEDATA holds two sets of seven characters: top left, top edge, top right, side, bottom
    // left, bottom edge, bottom right. An odd LINETYPE takes the second set.
    const std::size_t set = (LINETYPE & 1) ? 8 : 1; // 1-based index of the top-left corner
    const auto border = static_cast<std::uint8_t>(BORDATTR);
    const auto text = static_cast<std::uint8_t>(TEXTATTR);
    const std::uint16_t right = static_cast<std::uint16_t>(col + width + 1);
    // From LINETYPE 3 on, the top edge is not drawn and what stands in that row remains; sides,
    // inside and bottom are drawn as usual.
    if (LINETYPE < 3) {
        PUTCHAR(BASEOFSCREEN, PAGE, row, col, LINEDATA.ch(set), border, CHECKSNOW);
        PUTRUN(BASEOFSCREEN, PAGE, row, static_cast<std::uint16_t>(col + 1), LINEDATA.ch(set + 1),
               width, border, CHECKSNOW);
        PUTCHAR(BASEOFSCREEN, PAGE, row, right, LINEDATA.ch(set + 2), border, CHECKSNOW);
    }
    for (std::uint16_t r = static_cast<std::uint16_t>(row + 1); r <= row + height; ++r) {
        PUTCHAR(BASEOFSCREEN, PAGE, r, col, LINEDATA.ch(set + 3), border, CHECKSNOW);
        PUTRUN(BASEOFSCREEN, PAGE, r, static_cast<std::uint16_t>(col + 1), ' ', width, text,
               CHECKSNOW);
        PUTCHAR(BASEOFSCREEN, PAGE, r, right, LINEDATA.ch(set + 3), border, CHECKSNOW);
    }
    const auto bottom = static_cast<std::uint16_t>(row + height + 1);
    PUTCHAR(BASEOFSCREEN, PAGE, bottom, col, LINEDATA.ch(set + 4), border, CHECKSNOW);
    PUTRUN(BASEOFSCREEN, PAGE, bottom, static_cast<std::uint16_t>(col + 1), LINEDATA.ch(set + 5),
           width, border, CHECKSNOW);
    PUTCHAR(BASEOFSCREEN, PAGE, bottom, right, LINEDATA.ch(set + 6), border, CHECKSNOW);

    DISPBOXREC.BOXPAGE = PAGE;
    // A box with a side of 0 or 1 is recorded at row and column 0, which makes DISPOSEBOX restore
    // the whole page instead of a rectangle.
    if (requestedWidth > 1 && requestedHeight > 1) {
        DISPBOXREC.BOXROW = BOXHOMEROW;
        DISPBOXREC.BOXCOL = BOXHOMECOL;
    } else {
        DISPBOXREC.BOXROW = 0;
        DISPBOXREC.BOXCOL = 0;
    }
    DISPBOXREC.BOXWIDTH = requestedWidth;
    DISPBOXREC.BOXHEIGHT = requestedHeight;
    // Cleared for every box; DRAWBOX sets it again once it knows that the shadow will be drawn.
    DISPBOXREC.SHADOWED = false;
}

void DRAWBOX(std::uint16_t ROW, std::uint16_t COL, std::uint16_t PAGE, std::uint16_t WIDTH,
             std::uint16_t HEIGHT, std::uint16_t LINETYPE, std::uint16_t ALIGNMENT,
             std::uint16_t BORDATTR, std::uint16_t TEXTATTR, bool SAVESCREEN, bool SHADOW) {
    DRAWBOX0(FRAMECHARS, ROW, COL, BASEOFSCREEN, PAGE, BORDATTR, WIDTH, HEIGHT, LINETYPE, ALIGNMENT,
             TEXTATTR, SAVESCREEN, CHECKSNOW, SCREENBUFFER, BOXHOMEROW, BOXHOMECOL, BOXENDROW,
             BOXENDCOL);
    LASTWINDOW = WINDOWREC{BOXHOMEROW, BOXHOMECOL, BOXENDROW, BOXENDCOL, HEIGHT, TEXTATTR};
    if (!SHADOW) return;
    // BOXENDROW and BOXENDCOL are inside the frame, so + 1 is the frame itself and + 2 the first
    // row or column beyond it.
    const int shadowRow = BOXENDROW + 2;
    const int shadowCol = BOXENDCOL + 2;
    // With no room below the frame the whole shadow is left out, and SHADOWED stays false so that
    // its cells are not restored later.
    if (WIDTH + 2 > 80 || shadowRow > 25) return;
    DISPBOXREC.SHADOWED = true;
    // A frame touching column 80 would put the shadow in column 81: it is left out.
    for (int c = BOXHOMECOL; c < BOXHOMECOL + WIDTH + 2 && c <= 80; ++c)
        DIRECTCHANGEATTR0(1, static_cast<std::uint16_t>(shadowRow), static_cast<std::uint16_t>(c),
                          BASEOFSCREEN, PAGE, SHADOWATTR, CHECKSNOW);
    if (shadowCol > 80) return;
    // Runs from one row below the top frame down to the bottom frame. The corner below was already
    // changed by the horizontal loop. Only attributes change, so the text under the shadow stays.
    for (int r = BOXHOMEROW; r <= BOXHOMEROW + HEIGHT && r <= 25; ++r)
        DIRECTCHANGEATTR0(1, static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(shadowCol),
                          BASEOFSCREEN, PAGE, SHADOWATTR, CHECKSNOW);
}

// The pieces are numbered from 0 and the characters in LINEDATA from 1, hence the + 1. A line of 5
// puts LDESCRIP at 0, MDESCRIP at 1 to 3 and RDESCRIP at 4.
void DRAWLINE0(const String& LINEDATA, std::uint16_t ROW, std::uint16_t COL,
               std::uint16_t BASEOFSCREEN, std::uint16_t PAGE, std::uint16_t LINESIZE,
               std::uint16_t BORDATTR, ORIENTATIONS ORIENTATION, LINEDESCRIPTIONS LDESCRIP,
               LINEDESCRIPTIONS MDESCRIP, LINEDESCRIPTIONS RDESCRIP, bool CHECKSNOW) {
    const auto attr = static_cast<std::uint8_t>(BORDATTR);
    auto put = [&](std::uint16_t i, LINEDESCRIPTIONS piece) {
        std::uint16_t r = ORIENTATION == HORIZONTAL ? ROW : static_cast<std::uint16_t>(ROW + i);
        std::uint16_t c = ORIENTATION == HORIZONTAL ? static_cast<std::uint16_t>(COL + i) : COL;
        PUTCHAR(BASEOFSCREEN, PAGE, r, c, LINEDATA.ch(piece + 1u), attr, CHECKSNOW);
    };
    // A line too short for its three pieces gets only the end pieces that fit.
    if (LINESIZE >= 1) put(0, LDESCRIP);
    // Written as i + 1 < LINESIZE so that a size of 0 ends the loop at once; the difference
    // LINESIZE - 1 stored in 16 bits would wrap round.
    for (std::uint16_t i = 1; i + 1 < LINESIZE; ++i) put(i, MDESCRIP);
    if (LINESIZE >= 2) put(static_cast<std::uint16_t>(LINESIZE - 1), RDESCRIP);
}

void DRAWLINE(std::uint16_t ROW, std::uint16_t COL, std::uint16_t PAGE, std::uint16_t LINESIZE,
              std::uint16_t BORDATTR, ORIENTATIONS ORIENTATION, LINEDESCRIPTIONS LDESCRIP,
              LINEDESCRIPTIONS MDESCRIP, LINEDESCRIPTIONS RDESCRIP) {
    DRAWLINE0(LINECHARS, ROW, COL, BASEOFSCREEN, PAGE, LINESIZE, BORDATTR, ORIENTATION, LDESCRIP,
              MDESCRIP, RDESCRIP, CHECKSNOW);
}

// Takes the box off from the outside inwards: each step restores the outermost ring from SOURCE
// and draws a frame one cell further in. BOXROW and BOXCOL name the first inner cell, so T and L
// are the frame's corner and W and H include the frame.
void DISPOSEBOX0(std::uint16_t TIMEDELAY, SCRBUFF& SOURCE, FarPtr DEST, std::uint16_t BOXROW,
                 std::uint16_t BOXCOL, std::uint16_t BOXWIDTH, std::uint16_t BOXHEIGHT,
                 bool CHECKSNOW, bool SHADOWED) {
    const RESTORER R{SOURCE, DEST, CHECKSNOW};
    const int T = BOXROW - 1;
    const int L = BOXCOL - 1;
    const int W = BOXWIDTH + 2;
    const int H = BOXHEIGHT + 2;

    // The attribute for the shrinking frames is read from the left side of the drawn frame, so it
    // must be fetched before that cell is restored. It stays 0 if the cell is off the page.
    std::uint8_t A = 0;
    if (RESTORER::ONPAGE(T + 1, L)) A = mem().byte(R.AT(T + 1, L).plus(1));

    if (SHADOWED) {
        for (int r = T; r <= T + H - 1; ++r) R.RESTORE(r, L + W);
        R.RESTOREROW(T + H, L, W + 1);
    }

    // Half the shorter inner side is the number of steps: an inside of 10 by 6 gives 3.
    const int N = std::min(BOXHEIGHT / 2, BOXWIDTH / 2);
    if (N == 0 || N > 24) {
        // Too thin or too large to implode: it still has to go.
        for (int r = T; r < T + H; ++r) R.RESTOREROW(r, L, W);
        return;
    }
    for (int k = 0; k < N; ++k) {
        // The ring to restore at step k. For an inside of 10 by 6, W is 12 and H is 8, so the
        // rings are 12 by 8, 10 by 6 and 8 by 4.
        const int top = T + k, left = L + k, w = W - 2 * k, h = H - 2 * k;
        const int right = left + w - 1;
        R.RESTOREROW(top, left, w);
        R.RESTORE(top + 1, left);
        R.WRITE(top + 1, left + 1, 218, A);
        for (int c = left + 2; c < right - 1; ++c) R.WRITE(top + 1, c, 196, A);
        R.WRITE(top + 1, right - 1, 191, A);
        R.RESTORE(top + 1, right);
        for (int r = top + 2; r <= top + h - 3; ++r) {
            R.RESTORE(r, left);
            R.WRITE(r, left + 1, 179, A);
            R.WRITE(r, right - 1, 179, A);
            R.RESTORE(r, right);
        }
        const int lower = top + h - 2;
        R.RESTORE(lower, left);
        R.WRITE(lower, left + 1, 192, A);
        for (int c = left + 2; c < right - 1; ++c) R.WRITE(lower, c, 196, A);
        R.WRITE(lower, right - 1, 217, A);
        R.RESTORE(lower, right);
        R.RESTOREROW(top + h - 1, left, w);
        // TIMEDELAY turns of an empty loop; the delay is what lets a terminal show the step.
        volatile std::uint16_t countDown = TIMEDELAY;
        while (countDown > 0) countDown = static_cast<std::uint16_t>(countDown - 1u);
        platform::bios::delay(IMPLODESTEPMS);
    }
    // Clears the last small frame and what it encloses. In the 10 by 6 example, 2 rows of 6 cells
    // starting at T + 3, L + 3 are left.
    for (int r = T + N; r <= T + H - N - 1; ++r) R.RESTOREROW(r, L + N, W - 2 * N);
}

// Removes the box last recorded in DISPBOXREC. The image comes from SCREENBUFFER, which holds a
// single page, so it has to be the one saved before this box was drawn.
void DISPOSEBOX() {
    const DISPBOXTYPE box = DISPBOXREC;
    FarPtr page = box.BOXPAGE == 1   ? PAGE1
                  : box.BOXPAGE == 2 ? PAGE2
                  : box.BOXPAGE == 3 ? PAGE3
                                     : PAGE0;
    if (box.BOXROW != 0 && box.BOXCOL != 0) {
        // A request limited by placement keeps its requested size; only the part
        // of it that lies on the page is restored.
        int width = std::min<int>(box.BOXWIDTH, std::max(0, 80 - box.BOXCOL));
        // An asked height of 40 was drawn with its first inner row at 2, so min(40, 25 - 2) gives
        // the 23 rows really there, and the bottom frame on row 25 is included.
        int height = std::min<int>(box.BOXHEIGHT, std::max(0, 25 - box.BOXROW));
        DISPOSEBOX0(DISPBOXDELAY, SCREENBUFFER, page, box.BOXROW, box.BOXCOL,
                    static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                    CHECKSNOW, box.SHADOWED);
    } else {
        MOVESCREEN(TOPAGE, box.BOXPAGE);
    }
}

} // namespace DIRVIDEO

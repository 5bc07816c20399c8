// Window boxes that keep the rectangle under them in a heap block of their own,
// and the fuel gauge drawn in one.
#include "dirvideo/cells.h"
#include "dirvideo/dirvideo.h"
#include "platform/rtl/heap.h"

#include <algorithm>
#include <cstdio>

namespace DIRVIDEO {

using platform::pc::mem;

namespace {

// The address is on page 0 whatever ACTIVEPAGE holds, so saving and restoring both work on that
// page. By the cell formula, row 3, column 5 gives offset 2 * 160 + 4 * 2 = 328.
FarPtr PAGE0CELL(std::uint16_t ROW, std::uint16_t COL) {
    return FarPtr(BASEOFSCREEN, CELLOFS(0, ROW, COL));
}

// Height and width of the saved rectangle, 8-bit as the record keeps them.
void SAVEDSIZE(const RECBOXTYPE& RECBOX, std::uint8_t& HEIGHT, std::uint8_t& WIDTH) {
    // Both corners belong to the rectangle, hence the + 1: rows 10 to 14 give a height of 5.
    HEIGHT = static_cast<std::uint8_t>(RECBOX.BLOWERROW - RECBOX.BUPPERROW + 1);
    WIDTH = static_cast<std::uint8_t>(RECBOX.BLOWERCOL - RECBOX.BUPPERCOL + 1);
    // The shadow takes one more row and one more column. Saving and disposal each work the size
    // out anew, so the corners and FSHADOWED must not change between the two.
    if (RECBOX.FSHADOWED) {
        ++HEIGHT;
        ++WIDTH;
    }
}

} // namespace

// Returns character and attribute bytes in turn, so the string is twice as long as the number of
// cells read. LINERESTORE takes the same layout.
String LINECOPY(std::uint16_t ROW, std::uint16_t COL, std::uint16_t LEN) {
    const std::uint16_t n = std::min<std::uint16_t>(LEN, 127);
    const std::uint16_t ofs = CELLOFS(0, ROW, COL);
    String s;
    for (std::uint16_t i = 0; i < n * 2; ++i)
        s.push(mem().byte(FarPtr(BASEOFSCREEN, static_cast<std::uint16_t>(ofs + i))));
    return s;
}

void LINERESTORE(const String& ATTRLINE, std::uint16_t ROW, std::uint16_t COL) {
    const std::uint16_t ofs = CELLOFS(0, ROW, COL);
    // Two bytes make one cell, character low and attribute high: 0x41 followed by 0x07 is written
    // as 0x0741. An empty string writes nothing, and an odd last byte is ignored.
    for (std::size_t i = 0; i + 1 < ATTRLINE.length(); i += 2)
        PUTCELL(BASEOFSCREEN, static_cast<std::uint16_t>(ofs + i),
                static_cast<std::uint16_t>(ATTRLINE[i] | (ATTRLINE[i + 1] << 8)), CHECKSNOW);
}

// Must run before the box is drawn, with the corners and FSHADOWED already set. Each save is
// paired with one DISPOSEWINDOWBOX, which frees the block.
void SAVEWINDOWBOX(RECBOXTYPE& RECBOX) {
    std::uint8_t height = 0, width = 0;
    SAVEDSIZE(RECBOX, height, width);
    // Two bytes per cell: a shadowed fuel gauge, 25 columns by 6 rows, needs 300. The size stays
    // in the record because freeMem is given it again.
    RECBOX.WSCREENSIZE = static_cast<std::uint16_t>(width * 2 * height);
    // Without a block (no room, or an empty rectangle) nothing is saved, and the
    // disposal has nothing to put back; a nil block must never be written.
    RECBOX.PSAVESCREEN = platform::rtl::getMem(RECBOX.WSCREENSIZE);
    // The cursor state is recorded before the nil test, since disposal puts the cursor back even
    // when no block was obtained.
    RECBOX.FCURSORWASON = CURSORISON;
    WHEREXY(RECBOX.RECCURSORLOC.ROW, RECBOX.RECCURSORLOC.COL);
    if (RECBOX.PSAVESCREEN.isNil()) return;
    std::uint32_t at = 0;
    for (std::uint16_t r = 0; r < height; ++r) {
        // LINECOPY stops at 127 cells; a row is copied whole.
        FarPtr from = PAGE0CELL(static_cast<std::uint16_t>(RECBOX.BUPPERROW + r), RECBOX.BUPPERCOL);
        const std::uint16_t bytes = static_cast<std::uint16_t>(width * 2);
        // A linear move does not wrap at 64K as a 16-bit offset does, so it is used only for a row
        // that ends within the segment.
        if (from.ofs + bytes <= 0x10000u) {
            mem().move(RECBOX.PSAVESCREEN.plus(at).linear(), from.linear(), bytes);
            at += bytes;
            continue;
        }
        for (std::uint16_t i = 0; i < bytes; ++i) // the row wraps in its segment
            mem().setByte(RECBOX.PSAVESCREEN.plus(at++),
                          mem().byte(FarPtr(from.seg, static_cast<std::uint16_t>(from.ofs + i))));
    }
}

// Walks the rows in the order SAVEWINDOWBOX stored them, as the block holds only cells and no
// positions.
void DISPOSEWINDOWBOX(RECBOXTYPE& RECBOX) {
    std::uint8_t height = 0, width = 0;
    SAVEDSIZE(RECBOX, height, width);
    if (!RECBOX.PSAVESCREEN.isNil()) {
        std::uint32_t at = 0;
        for (std::uint16_t r = 0; r < height; ++r) {
            FarPtr to =
                PAGE0CELL(static_cast<std::uint16_t>(RECBOX.BUPPERROW + r), RECBOX.BUPPERCOL);
            const std::uint16_t bytes = static_cast<std::uint16_t>(width * 2);
            // The block move bypasses PUTCELL and its snow flag, so with CHECKSNOW set every cell
            // goes through the loop below.
            if (!CHECKSNOW && to.ofs + bytes <= 0x10000u) {
                mem().move(to.linear(), RECBOX.PSAVESCREEN.plus(at).linear(), bytes);
                at += bytes;
                continue;
            }
            for (std::uint16_t i = 0; i < width; ++i, at += 2)
                PUTCELL(to.seg, static_cast<std::uint16_t>(to.ofs + i * 2),
                        mem().word(RECBOX.PSAVESCREEN.plus(at)), CHECKSNOW);
        }
        platform::rtl::freeMem(RECBOX.PSAVESCREEN, RECBOX.WSCREENSIZE);
        // A nil pointer makes a repeated disposal skip both the copy and the second free.
        RECBOX.PSAVESCREEN = platform::pc::NIL;
    }
    LOCATEXY(RECBOX.RECCURSORLOC.ROW, RECBOX.RECCURSORLOC.COL);
    if (RECBOX.FCURSORWASON) CURSORON();
}

// Only fills in the record; the screen is untouched until DRAWFUELGAUGE.
void INITFUELGAUGE(RECFUELGAUGETYPE& RECFUELGAUGE, const String& STITLE, std::int16_t ITITLE,
                   std::int32_t LMAXVAL, std::int16_t IFORE, std::int16_t IBOX,
                   std::int16_t IBARBLANK, std::int16_t IBARFULL, std::uint16_t WROW,
                   std::uint16_t WCOL) {
    RECFUELGAUGETYPE& g = RECFUELGAUGE;
    RECBOXTYPE& b = g.RECBOX;
    b.S50TITLE = STITLE;
    b.BUPPERROW = WROW;
    b.BUPPERCOL = WCOL;
    // The frame is 5 rows by 24 columns. That leaves 22 columns inside, so the 20-cell bar
    // starting at WCOL + 2 has one free column on either side.
    b.BLOWERROW = static_cast<std::uint16_t>(WROW + 4);
    b.BLOWERCOL = static_cast<std::uint16_t>(WCOL + 23);
    b.BLINETYPE = DOUBLEBOX;
    b.BTEXTATTR = static_cast<std::uint8_t>(IFORE);
    b.BBOXATTR = static_cast<std::uint8_t>(IBOX);
    b.BTITLEATTR = static_cast<std::uint8_t>(ITITLE);
    b.FSHADOWED = true;
    b.ORDBOXTYPE = DOUBLEBOX;
    b.PSAVESCREEN = platform::pc::NIL;
    b.WSCREENSIZE = 0;
    g.BBARROW = static_cast<std::uint8_t>(WROW + 2);
    g.BBARCOL = static_cast<std::uint8_t>(WCOL + 2);
    g.BBARSIZE = 20;
    g.BBARADDEND = 1;
    g.BBARNEXTCOL = g.BBARCOL;
    g.BPERCENTROW = static_cast<std::uint8_t>(WROW + 3);
    g.BPERCENTCOL = static_cast<std::uint8_t>(WCOL + 3);
    g.LMAX = LMAXVAL;
    g.LNEXTUPDATE = 0;
    g.LADDEND = 0;
    g.LCURRENT = 0;
    g.LNEXTPERCENT = 0;
    g.BBLANKBARCOLOR = static_cast<std::uint8_t>(IBARBLANK);
    g.BFILLEDBARCOLOR = static_cast<std::uint8_t>(IBARFULL);
}

void DRAWFUELGAUGE(RECFUELGAUGETYPE& RECFUELGAUGE) {
    RECFUELGAUGETYPE& g = RECFUELGAUGE;
    RECBOXTYPE& b = g.RECBOX;
    // The save has to come before DRAWBOX, which overwrites the cells. DRAWBOX is therefore told
    // not to save the screen itself.
    SAVEWINDOWBOX(b);
    // DISPOSEFUELGAUGE puts these four box limits back, so the caller's box is current again after
    // the gauge.
    g.BSAVEUR = static_cast<std::uint8_t>(BOXHOMEROW);
    g.BSAVEUC = static_cast<std::uint8_t>(BOXHOMECOL);
    g.BSAVELR = static_cast<std::uint8_t>(BOXENDROW);
    g.BSAVELC = static_cast<std::uint8_t>(BOXENDCOL);

    // The gauge keeps its own save area: a box waiting under it for DISPOSEBOX
    // must still find its own description afterwards.
    const DISPBOXTYPE waiting = DISPBOXREC;
    const auto interior = static_cast<std::uint16_t>(b.BLOWERCOL - b.BUPPERCOL - 1);
    DRAWBOX(b.BUPPERROW, b.BUPPERCOL, ACTIVEPAGE, interior,
            static_cast<std::uint16_t>(b.BLOWERROW - b.BUPPERROW - 1), b.BLINETYPE, 0, b.BBOXATTR,
            b.BTEXTATTR, false, b.FSHADOWED);
    DISPBOXREC = waiting;

    g.LCURRENT = 0;
    // At least one unit per step, so a total below the bar size still ends.
    g.LADDEND = std::max<std::int32_t>(
        1, static_cast<std::int32_t>(static_cast<double>(g.LMAX) / g.BBARSIZE));
    // LADDEND is the amount one bar cell stands for: a total of 1000 gives 50, while a total of 7
    // gives 0.35, cut to 0 and raised to 1.
    g.LNEXTUPDATE = g.LADDEND;
    g.LNEXTPERCENT = 0;

    String title = b.S50TITLE;
    if (title.length() > interior) title.setLength(interior);
    // Centres the title between its brackets. With 10 characters the opening bracket lands at
    // BUPPERCOL + 6, the title starts at + 7 and the closing bracket is at + 17.
    const auto c = static_cast<std::uint16_t>((interior - title.length()) / 2 + b.BUPPERCOL);
    const std::uint8_t* brackets = ATITLELINE[b.BLINETYPE & 1];
    String open, close;
    open.push(brackets[0]);
    close.push(brackets[1]);
    DIRECTWRITEAT(open, b.BUPPERROW, c, b.BBOXATTR);
    DIRECTWRITEAT(title, b.BUPPERROW, static_cast<std::uint16_t>(c + 1), b.BTITLEATTR);
    DIRECTWRITEAT(close, b.BUPPERROW, static_cast<std::uint16_t>(c + 1 + title.length()),
                  b.BBOXATTR);

    String bar;
    for (int i = 0; i < g.BBARSIZE; ++i) bar.push(EMPTYBARCHAR);
    DIRECTWRITEAT(bar, g.BBARROW, g.BBARCOL, g.BBLANKBARCOLOR);
    // The number fills the first three columns of this text, and UPDATEFUELGAUGE later overwrites
    // just those three.
    DIRECTWRITENOATTR("  0% complete.", g.BPERCENTROW, g.BPERCENTCOL);
    g.BBARNEXTCOL = g.BBARCOL;
}

// LADDVAL is added to the running amount; it is not the new total. With LMAX 1000, a first call
// with 120 passes the thresholds 50 and 100, fills two cells and shows 12%.
void UPDATEFUELGAUGE(RECFUELGAUGETYPE& RECFUELGAUGE, std::int32_t LADDVAL) {
    RECFUELGAUGETYPE& g = RECFUELGAUGE;
    // The sum is made in 64 bits and clamped, so a large increment cannot overflow LCURRENT.
    const std::int64_t current =
        std::clamp<std::int64_t>(std::int64_t{g.LCURRENT} + LADDVAL, INT32_MIN, INT32_MAX);
    g.LCURRENT = static_cast<std::int32_t>(current);
    const int barEnd = g.BBARCOL + g.BBARSIZE;

    String step;
    for (int i = 0; i < g.BBARADDEND; ++i) step.push(FULLBARCHAR);
    auto fillNext = [&] {
        String cells = step;
        // Cuts a step that would run past the bar's end, which keeps the frame intact if
        // BBARADDEND is more than one cell.
        if (g.BBARNEXTCOL + cells.length() > static_cast<std::size_t>(barEnd))
            cells.setLength(static_cast<std::size_t>(barEnd - g.BBARNEXTCOL));
        DIRECTWRITEAT(cells, g.BBARROW, g.BBARNEXTCOL, g.BFILLEDBARCOLOR);
        g.BBARNEXTCOL = static_cast<std::uint8_t>(g.BBARNEXTCOL + g.BBARADDEND);
    };
    // Once the bar is full no threshold can change the screen any more.
    while (g.LCURRENT > g.LNEXTUPDATE && g.BBARNEXTCOL < barEnd) {
        fillNext();
        g.LNEXTUPDATE = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{g.LNEXTUPDATE} + g.LADDEND, INT32_MAX));
    }
    // At exactly 1000 of 1000 the loop above has filled 19 cells, because 1000 is not greater than
    // the last threshold. The loop below adds the twentieth.
    const bool done = g.LCURRENT >= g.LMAX;
    // The strict thresholds leave the last cell for an exact multiple of the bar size.
    if (done)
        while (g.BBARNEXTCOL < barEnd) fillNext();

    // A finished gauge shows 100 even when the amount has passed LMAX. The test for LMAX <= 0
    // keeps the division from a zero total.
    std::int32_t percent = 100;
    if (!done)
        percent =
            g.LMAX <= 0 ? 0 : static_cast<std::int32_t>(std::int64_t{g.LCURRENT} * 100 / g.LMAX);
    // LNEXTPERCENT holds the last figure shown, so the text is rewritten only when the percentage
    // rises; a negative LADDVAL leaves the display as it is.
    if (percent > g.LNEXTPERCENT) {
        char text[16];
        std::snprintf(text, sizeof text, "%3d", static_cast<int>(percent));
        DIRECTWRITENOATTR(text, g.BPERCENTROW, g.BPERCENTCOL);
        g.LNEXTPERCENT = percent;
    }
}

// Needs a preceding DRAWFUELGAUGE, which sets the saved box limits copied back here.
void DISPOSEFUELGAUGE(RECFUELGAUGETYPE& RECFUELGAUGE) {
    RECFUELGAUGETYPE& g = RECFUELGAUGE;
    DISPOSEWINDOWBOX(g.RECBOX);
    BOXHOMEROW = g.BSAVEUR;
    BOXHOMECOL = g.BSAVEUC;
    BOXENDROW = g.BSAVELR;
    BOXENDCOL = g.BSAVELC;
}

} // namespace DIRVIDEO

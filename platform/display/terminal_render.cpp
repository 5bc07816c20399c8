/*
 * Draws a DOS text page on a terminal by sending only what differs from the last frame. frame()
 * compares each incoming row with front_, then sends the changed span through moveTo, styleOf,
 * setStyle and setAcs, each of which consults a cached piece of terminal state before adding
 * bytes. That cache holds only while the caller writes out what frame() returns, in order; after
 * any other output to the terminal, invalidate() must run first. A terminal smaller than the page
 * gets a one-time message instead.
 */
#include "platform/display/terminal_render.h"

#include <algorithm>

namespace platform::display::term {

namespace {

// BIOS colour order (blue is 1, red 4) to ANSI order (red is 1, blue 4)
constexpr int ansiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void num(std::string& out, int n) {
    out += std::to_string(n);
}

void param(std::string& p, int n) {
    if (!p.empty()) p += ';';
    num(p, n);
}

} // namespace

bool underlineCursor(std::uint16_t type, bool mono) {
    int start = (type >> 8) & 0x1F;
    int height = mono ? 14 : 8;
    return start >= height - 3;
}

void Renderer::setCaps(RenderCaps caps) {
    caps_ = std::move(caps);
    invalidate();
}

// An unchanged size returns early, so a caller may report the size as often as it likes without
// causing a repaint.
void Renderer::setSize(int rows, int cols) {
    if (rows == rows_ && cols == cols_) return;
    rows_ = rows;
    cols_ = cols;
    invalidate();
}

// The value -1 equals neither on nor off, so the next comparison with any of these fields has to
// send the state again. front_ needs no clearing, since frame() ignores it while valid_ is false.
// shapeSent_ is kept, because it covers the whole run.
void Renderer::invalidate() {
    valid_ = false;
    noticeShown_ = false;
    styleKnown_ = false;
    curKnown_ = false;
    cursorShown_ = -1;
    shape_ = -1;
    acs_ = -1;
}

void Renderer::setAcs(std::string& out, bool on) {
    if (acs_ == static_cast<int>(on) || !caps_.glyphs.usesAcs()) return;
    out += on ? caps_.glyphs.acsOn : caps_.glyphs.acsOff;
    acs_ = on;
}

// Depends on lastMono_ and lastBlink_, which frame() sets first. With 16 colours, 0x1E is
// foreground 14, so 90 + ansiOf[6] = 93, on background 1, so 40 + ansiOf[1] = 44. With 8 colours
// the same byte becomes bold 33 on 44. When blank is set, the caller prints a space in place of
// the character.
Renderer::Style Renderer::styleOf(std::uint8_t attr, bool& blank) const {
    Style s;
    blank = false;
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    bool hi = attr & 0x80;
    if (lastMono_ || caps_.colors < 8) {
        // the monochrome adapter: reverse, invisible, underline, bright
        if (bg == 7) {
            s.reverse = (fg & 7) != 7;
        } else if ((fg & 7) == 0) {
            blank = true;
        } else {
            s.underline = (fg & 7) == 1;
            s.bold = (fg & 8) != 0;
        }
        return s;
    }
    if (caps_.colors >= 16) {
        s.fg = static_cast<std::int8_t>(fg < 8 ? 30 + ansiOf[fg] : 90 + ansiOf[fg - 8]);
        if (lastBlink_) {
            s.blink = hi;
            s.bg = static_cast<std::int8_t>(40 + ansiOf[bg]);
        } else {
            s.bg = static_cast<std::int8_t>(hi ? 100 + ansiOf[bg] : 40 + ansiOf[bg]);
        }
        return s;
    }
    // 8 colours: bright foregrounds are bold, bright backgrounds blink
    s.fg = static_cast<std::int8_t>(30 + ansiOf[fg & 7]);
    s.bold = fg >= 8;
    s.bg = static_cast<std::int8_t>(40 + ansiOf[bg]);
    s.blink = hi;
    return s;
}

// Builds two parameter lists and sends the shorter: full starts with a reset and depends on
// nothing, delta needs a known style. From the default to 93 on 44, delta "93;44" beats "0;93;44";
// from bold underlined colours back to the default, "0" beats "22;24;39;49". The early return
// keeps delta from being empty here, which matters because an empty list means a reset.
void Renderer::setStyle(std::string& out, const Style& w) {
    if (styleKnown_ && style_ == w) return;
    std::string full = "0";
    if (w.bold) param(full, 1);
    if (w.underline) param(full, 4);
    if (w.blink) param(full, 5);
    if (w.reverse) param(full, 7);
    if (w.fg >= 0) param(full, w.fg);
    if (w.bg >= 0) param(full, w.bg);
    std::string delta;
    if (styleKnown_) {
        const Style& c = style_;
        if (c.bold != w.bold) param(delta, w.bold ? 1 : 22);
        if (c.underline != w.underline) param(delta, w.underline ? 4 : 24);
        if (c.blink != w.blink) param(delta, w.blink ? 5 : 25);
        if (c.reverse != w.reverse) param(delta, w.reverse ? 7 : 27);
        if (c.fg != w.fg) param(delta, w.fg >= 0 ? w.fg : 39);
        if (c.bg != w.bg) param(delta, w.bg >= 0 ? w.bg : 49);
    }
    out += "\x1b[";
    out += (styleKnown_ && delta.size() <= full.size()) ? delta : full;
    out += 'm';
    style_ = w;
    styleKnown_ = true;
}

// Picks the shortest of several moves; relative ones need a known position in the same row. From
// column 10 to 12 in row 4, the absolute move takes 7 bytes, the column move 5 and the forward
// move 4, so the last is sent.
void Renderer::moveTo(std::string& out, int row, int col) {
    if (curKnown_ && row == curRow_ && col == curCol_) return;
    std::string best = "\x1b[";
    if (row > 0) num(best, row + 1);
    if (col > 0) {
        best += ';';
        num(best, col + 1);
    }
    best += 'H';
    if (curKnown_ && row == curRow_) {
        if (col == 0) {
            best = "\r";
        } else {
            std::string cha = "\x1b[" + std::to_string(col + 1) + "G";
            if (cha.size() < best.size()) best = cha;
            if (col > curCol_) {
                std::string cuf = "\x1b[";
                if (col - curCol_ > 1) num(cuf, col - curCol_);
                cuf += 'C';
                if (cuf.size() < best.size()) best = cuf;
            }
        }
    }
    out += best;
    curRow_ = row;
    curCol_ = col;
    curKnown_ = true;
}

// The text shrinks to fit: at 40 columns by 10 rows the long message is replaced by the
// 23-character one, placed at row 6, column 9. The state set at the end matches what was sent, so
// the next full frame knows that the cursor is hidden.
void Renderer::notice(std::string& out) {
    setAcs(out, false);
    out += "\x1b[0m";
    out += caps_.hideCursor;
    out += "\x1b[H\x1b[2J";
    std::string msg = "Tornelix needs a terminal of at least 80x25; this one is " +
                      std::to_string(cols_) + "x" + std::to_string(rows_) + ".";
    if (static_cast<int>(msg.size()) > cols_) msg = "Please enlarge to 80x25";
    if (static_cast<int>(msg.size()) > cols_)
        msg.resize(static_cast<std::size_t>(std::max(cols_, 0)));
    int row = std::max(rows_ / 2, 0) + 1;
    int col = std::max((cols_ - static_cast<int>(msg.size())) / 2, 0) + 1;
    out += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
    out += msg;
    styleKnown_ = true;
    style_ = Style{};
    curKnown_ = false;
    cursorShown_ = 0;
}

std::string Renderer::frame(const FrameInput& f) {
    std::string out;
    if (!fits()) {
        if (!noticeShown_) {
            notice(out);
            noticeShown_ = true;
            valid_ = false;
        }
        return out;
    }
    noticeShown_ = false;
    // The same attribute byte looks different under another mode, so cells equal to front_ would
    // be wrongly skipped without a full repaint.
    if (f.mono != lastMono_ || f.blink != lastBlink_) {
        lastMono_ = f.mono;
        lastBlink_ = f.blink;
        valid_ = false;
    }
    if (!valid_) {
        // a clean slate: a larger terminal keeps nothing stale beside the page
        out += "\x1b[0m\x1b[H\x1b[2J";
        style_ = Style{};
        styleKnown_ = true;
        curRow_ = curCol_ = 0;
        curKnown_ = true;
    }
    for (int r = 0; r < ROWS; ++r) {
        const std::uint8_t* row = f.cells + r * COLS * 2;
        auto cell = [&](int c) {
            return static_cast<std::uint16_t>(row[c * 2] | (row[c * 2 + 1] << 8));
        };
        // After the forward scan finds a difference, the backward scan needs no bound: it stops at
        // that cell at the latest. Equal cells between the two ends are sent again.
        int first = 0, last = COLS - 1;
        if (valid_) {
            while (first < COLS && cell(first) == front_[r * COLS + first]) ++first;
            if (first == COLS) continue;
            while (cell(last) == front_[r * COLS + last]) --last;
        }
        moveTo(out, r, first);
        for (int c = first; c <= last; ++c) {
            std::uint16_t v = cell(c);
            front_[r * COLS + c] = v;
            bool blank;
            Style s = styleOf(static_cast<std::uint8_t>(v >> 8), blank);
            setStyle(out, s);
            auto ch = static_cast<std::uint8_t>(blank ? ' ' : v & 0xFF);
            if (ch != ' ') setAcs(out, caps_.glyphs.acs[ch]); // a space is one in both sets
            out += caps_.glyphs.text[ch];
        }
        curCol_ = last + 1;
        if (curCol_ >= COLS) curKnown_ = false; // wrap pending or not: never trust it
    }
    valid_ = true;

    // The cursor is placed after the cells because painting moves it. A position outside the page
    // counts as hidden.
    bool visible = f.cursorVisible && f.cursorRow >= 0 && f.cursorRow < ROWS && f.cursorCol >= 0 &&
                   f.cursorCol < COLS;
    if (visible) {
        moveTo(out, f.cursorRow, f.cursorCol);
        if (cursorShown_ != 1) out += caps_.showCursor;
        cursorShown_ = 1;
        int shape = f.underlineCursor ? 3 : 1; // blinking underline or block, as a PC's
        if (caps_.cursorShape && shape != shape_) {
            out += "\x1b[" + std::to_string(shape) + " q";
            shape_ = shape;
            shapeSent_ = true;
        }
    } else if (cursorShown_ != 0) {
        out += caps_.hideCursor;
        cursorShown_ = 0;
    }
    return out;
}

} // namespace platform::display::term

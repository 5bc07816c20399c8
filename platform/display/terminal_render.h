// The terminal renderer: what the program shows (the displayed 80x25 page) and
// what the terminal has, two cell buffers; a frame is the bytes that bring the
// terminal from one to the other, with cursor moves only where needed and only
// the SGR attributes that change. Pure: no terminal, so it is tested byte for byte.
#pragma once

#include "platform/display/terminal_charset.h"

#include <array>
#include <cstdint>
#include <string>

namespace platform::display::term {

constexpr int ROWS = 25, COLS = 80;

struct RenderCaps {
    int colors = 16;         // 16, 8, or 0 for a terminal without colours
    bool cursorShape = true; // DECSCUSR
    std::string hideCursor = "\x1b[?25l";
    std::string showCursor = "\x1b[?25h";
    Glyphs glyphs = glyphsFor(Charset{});
};

struct FrameInput {
    const std::uint8_t* cells = nullptr; // 2000 cells: character, attribute
    bool mono = false;                   // MDA attributes (mode 7)
    bool blink = true;                   // attribute bit 7 blinks, else bright background
    int cursorRow = 0, cursorCol = 0;    // 0-based
    bool cursorVisible = true;
    bool underlineCursor = true;
};

// A cursor type (start line high byte, end line low byte) that starts within the
// last three scan lines of the cell is an underline; a taller one a block.
bool underlineCursor(std::uint16_t cursorType, bool mono);

class Renderer {
  public:
    explicit Renderer(RenderCaps caps = {}) : caps_(std::move(caps)) { invalidate(); }
    const RenderCaps& caps() const { return caps_; }
    void setCaps(RenderCaps caps);

    // The terminal's size; a change repaints everything.
    void setSize(int rows, int cols);
    // The terminal can show the whole page (else a frame is the notice).
    bool fits() const { return rows_ >= ROWS && cols_ >= COLS; }
    // The terminal's contents are unknown (start, resume, hand back): repaint all.
    void invalidate();

    // Bytes for one frame; empty when the terminal already shows f.
    std::string frame(const FrameInput& f);
    // A cursor shape has been sent since the start: the terminal's own needs putting back.
    bool shapeSent() const { return shapeSent_; }

  private:
    struct Style {
        std::int8_t fg = -1, bg = -1; // ANSI colour, -1 the terminal's default
        bool bold = false, blink = false, underline = false, reverse = false;
        bool operator==(const Style&) const = default;
    };
    Style styleOf(std::uint8_t attr, bool& blank) const;
    void setStyle(std::string& out, const Style& s);
    void moveTo(std::string& out, int row, int col);
    void notice(std::string& out);
    void setAcs(std::string& out, bool on);

    RenderCaps caps_;
    int rows_ = ROWS, cols_ = COLS;
    std::array<std::uint16_t, ROWS * COLS> front_{}; // what the terminal has
    bool valid_ = false;                             // front_ is what the terminal shows
    bool noticeShown_ = false;
    bool lastMono_ = false, lastBlink_ = true;
    Style style_;
    bool styleKnown_ = false;
    int curRow_ = 0, curCol_ = 0;
    bool curKnown_ = false;
    int cursorShown_ = -1; // -1 unknown
    int shape_ = -1;       // DECSCUSR value sent, -1 none
    bool shapeSent_ = false;
    int acs_ = -1; // the line-drawing set is in use: -1 unknown
};

} // namespace platform::display::term

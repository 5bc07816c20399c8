/*
 * Gives the program a text window on the emulated screen, or plain UTF-8 output while the display
 * has not started. On screen, text goes straight into video memory as character and attribute
 * pairs; the BIOS layer holds the cursor, so routines fetch it, work in 0-based screen cells and
 * store it back. WindMin, WindMax and TextAttr are the shared state that positioning, clearing and
 * writing go by. Keys come from the BIOS keyboard, with the second half of an extended key held
 * here between calls.
 */
#include "platform/rtl/console.h"

#include "platform/display/backend.h"
#include "platform/pc/bios.h"
#include "platform/pc/cp437.h"
#include "platform/pc/layout.h"
#include "platform/pc/memory.h"

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace platform::rtl::console {

namespace {

std::function<void(std::string_view)> g_sink;
// Scan code still owed after readKey returned 0; -1 means none, since 0 is itself a possible byte.
int g_pendingScan = -1;

int x1() {
    return WindMin & 0xFF;
}
int y1() {
    return WindMin >> 8;
}
int x2() {
    return WindMax & 0xFF;
}
int y2() {
    return WindMax >> 8;
}

// A row is 80 cells of 2 bytes, so row 1, column 2 lies 164 bytes into the segment; the attribute
// is the byte after the character.
std::uint32_t cell(int row0, int col0) {
    return static_cast<std::uint32_t>(bios::videoSegment()) * 16 +
           static_cast<std::uint32_t>(row0 * 160 + col0 * 2);
}

void putCell(int row0, int col0, std::uint8_t ch) {
    auto& m = pc::mem();
    if (CheckSnow) (void)bios::inPort(0x3DA);
    m.setByte(cell(row0, col0), ch);
    m.setByte(cell(row0, col0) + 1, TextAttr);
}

void cursor(int& row0, int& col0) {
    std::uint16_t shape;
    bios::getCursorPos(0, row0, col0, shape);
}

// Rows are copied from the top down, so each is read before it is overwritten; the freed bottom
// row takes the current TextAttr.
void scrollUp() {
    auto& m = pc::mem();
    for (int r = y1(); r < y2(); ++r)
        for (int c = x1(); c <= x2(); ++c) {
            m.setByte(cell(r, c), m.byte(cell(r + 1, c)));
            m.setByte(cell(r, c) + 1, m.byte(cell(r + 1, c) + 1));
        }
    for (int c = x1(); c <= x2(); ++c) putCell(y2(), c, ' ');
}

void toStdout(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\r') continue;
        if (c == '\n' || c == 7 || c == 8)
            out += static_cast<char>(c);
        else
            cp437::appendUtf8(out, cp437::toUnicode(c));
    }
    if (g_sink)
        g_sink(out);
    else
        std::fwrite(out.data(), 1, out.size(), stdout);
}

bool onScreen() {
    return display::started();
}

} // namespace

void setStdoutSink(std::function<void(std::string_view)> sink) {
    g_sink = std::move(sink);
}
void endScreen() {
    display::current().finish();
}

void flushStdout() {
    std::fflush(stdout);
}

void reset() {
    WindMin = 0;
    WindMax = (24 << 8) | 79;
    TextAttr = 0x07;
    g_pendingScan = -1;
}

void window(int ax1, int ay1, int ax2, int ay2) {
    if (ax1 < 1 || ay1 < 1 || ax2 > 80 || ay2 > 25 || ax1 > ax2 || ay1 > ay2) return;
    // The corners must be stored before gotoXY, which reads them. window(10, 5, 70, 20) gives
    // 0x0409 and 0x1345.
    WindMin = static_cast<std::uint16_t>(((ay1 - 1) << 8) | (ax1 - 1));
    WindMax = static_cast<std::uint16_t>(((ay2 - 1) << 8) | (ax2 - 1));
    gotoXY(1, 1);
}

void clrScr() {
    for (int r = y1(); r <= y2(); ++r)
        for (int c = x1(); c <= x2(); ++c) putCell(r, c, ' ');
    bios::setCursorPos(0, y1(), x1());
}

void clrEol() {
    int r, c;
    cursor(r, c);
    for (int k = c; k <= x2(); ++k) putCell(r, k, ' ');
}

void gotoXY(int x, int y) {
    int c = x1() + x - 1, r = y1() + y - 1;
    if (x < 1 || y < 1 || c > x2() || r > y2()) return;
    bios::setCursorPos(0, r, c);
}

int whereX() {
    int r, c;
    cursor(r, c);
    return c - x1() + 1;
}

int whereY() {
    int r, c;
    cursor(r, c);
    return r - y1() + 1;
}

void textColor(int c) {
    // Bit 7, the blink bit, is replaced along with the foreground: colour 0x8E over 0x17 gives
    // 0x9E.
    TextAttr = static_cast<std::uint8_t>((TextAttr & 0x70) | (c & 0x8F));
}
void textBackground(int c) {
    TextAttr = static_cast<std::uint8_t>((TextAttr & 0x8F) | ((c & 7) << 4));
}

void write(std::string_view s) {
    if (!onScreen()) {
        toStdout(s);
        return;
    }
    int r, c;
    cursor(r, c);
    if (r < y1() || r > y2() || c < x1() || c > x2()) r = y1(), c = x1();
    for (unsigned char ch : s) {
        switch (ch) {
        case 7:
            bios::tone(800);
            bios::delay(50);
            bios::noTone();
            break;
        case 8:
            if (c > x1()) --c;
            break;
        case 10:
            // A line feed keeps the column, which is why writeLn also sends a carriage return on
            // screen.
            if (++r > y2()) r = y2(), scrollUp();
            break;
        case 13: c = x1(); break;
        default:
            putCell(r, c, ch);
            // Wrapping happens at once, not at the next character: filling the bottom right cell
            // already scrolls the window.
            if (++c > x2()) {
                c = x1();
                if (++r > y2()) r = y2(), scrollUp();
            }
        }
    }
    bios::setCursorPos(0, r, c);
    display::tick();
}

void writeLn(std::string_view s) {
    write(s);
    write(onScreen() ? std::string_view("\r\n") : std::string_view("\n"));
}

std::uint8_t readKey() {
    if (g_pendingScan >= 0) {
        auto s = static_cast<std::uint8_t>(g_pendingScan);
        g_pendingScan = -1;
        return s;
    }
    std::uint16_t w = bios::kbdRead();
    auto ch = static_cast<std::uint8_t>(w & 0xFF);
    // For 0x3B00 this call returns 0 and the next returns 0x3B without reading the keyboard.
    if (ch == 0) g_pendingScan = w >> 8;
    return ch;
}

bool keyPressed() {
    std::uint16_t w;
    return g_pendingScan >= 0 || bios::kbdPeek(w);
}

bool inputIsTerminal() {
    if (auto scripted = display::current().scriptedKeys()) return *scripted;
    return isatty(0) == 1;
}

bool hostIsTerminal() {
    return isatty(0) == 1 && isatty(1) == 1;
}

void waitAnyKey() {
    bool scripted = display::current().scriptedKeys().has_value();
    termios saved;
    if (onScreen() || scripted || tcgetattr(0, &saved) != 0) {
        if (readKey() == 0) readKey();
        return;
    }
    std::fflush(stdout);
    termios raw = saved;
    // Without ICANON a key arrives before Enter is pressed; without ISIG Ctrl-C is just a byte and
    // cannot end the program while the terminal is raw.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
    unsigned char buf[16];
    // an escape sequence arrives in one read; take it whole
    (void)!read(0, buf, sizeof buf);
    tcsetattr(0, TCSANOW, &saved);
}

void lineStart() {
    if (onScreen()) {
        gotoXY(1, whereY());
        return;
    }
    // The terminal sequence is written directly because toStdout would drop its carriage return.
    if (!g_sink && isatty(1) == 1)
        std::fputs("\r\x1b[K", stdout);
    else
        toStdout("\n");
}

} // namespace platform::rtl::console

#include "platform/display/terminal_charset.h"
#include "platform/display/terminal_render.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace platform::display::term;

namespace {

struct Page {
    std::array<std::uint8_t, 4000> cells;
    explicit Page(std::uint8_t attr = 0x07) {
        for (int i = 0; i < 2000; ++i) cells[i * 2] = ' ', cells[i * 2 + 1] = attr;
    }
    void put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
        cells[(row * 80 + col) * 2] = ch;
        cells[(row * 80 + col) * 2 + 1] = attr;
    }
    void text(int row, int col, std::string_view s, std::uint8_t attr) {
        for (char c : s) put(row, col++, static_cast<std::uint8_t>(c), attr);
    }
};

FrameInput in(const Page& p, int row = 0, int col = 0, bool visible = true) {
    FrameInput f;
    f.cells = p.cells.data();
    f.cursorRow = row;
    f.cursorCol = col;
    f.cursorVisible = visible;
    return f;
}

RenderCaps caps(int colors) {
    RenderCaps c;
    c.colors = colors;
    c.cursorShape = false;
    return c;
}

// A renderer that has drawn the page already, so the next frame is a change.
Renderer drawn(const Page& p, int colors = 16, bool mono = false, bool blink = true) {
    Renderer r(caps(colors));
    auto f = in(p);
    f.mono = mono;
    f.blink = blink;
    r.frame(f);
    return r;
}

std::string frameOf(Renderer& r, const Page& p, bool mono = false, bool blink = true) {
    auto f = in(p);
    f.mono = mono;
    f.blink = blink;
    return r.frame(f);
}

} // namespace

TEST(Renderer, FullFrameThenNothing) {
    Renderer r(caps(16));
    Page p;
    std::string want = "\x1b[0m\x1b[H\x1b[2J\x1b[37;40m" + std::string(80, ' ');
    for (int row = 2; row <= 25; ++row)
        want += "\x1b[" + std::to_string(row) + "H" + std::string(80, ' ');
    want += "\x1b[H\x1b[?25h";
    EXPECT_EQ(r.frame(in(p)), want);
    EXPECT_EQ(r.frame(in(p)), "");
}

TEST(Renderer, OneCellChange) {
    Page p;
    Renderer r = drawn(p);
    p.put(9, 39, 'X', 0x07);
    EXPECT_EQ(r.frame(in(p)), "\x1b[10;40HX\x1b[H");
}

TEST(Renderer, ChangedRangePerRowAndRowJumps) {
    Page p;
    Renderer r = drawn(p);
    p.put(2, 4, 'a', 0x07);
    p.put(2, 8, 'b', 0x07); // the unchanged cells between are sent through
    p.put(19, 0, 'c', 0x07);
    EXPECT_EQ(r.frame(in(p)), "\x1b[3;5Ha   b\x1b[20Hc\x1b[H");
}

TEST(Renderer, CursorMovesTakeTheShortestForm) {
    Page p;
    Renderer r = drawn(p);
    p.text(0, 0, "ABC", 0x07);
    EXPECT_EQ(r.frame(in(p, 0, 9)), "ABC\x1b[6C"); // forward on the same row
    p.text(0, 0, "abc", 0x07);
    EXPECT_EQ(r.frame(in(p, 0, 0)), "\rabc\r");
    p.text(0, 20, "x", 0x07);
    EXPECT_EQ(r.frame(in(p, 0, 1)), "\x1b[21Gx\x1b[2G");
    // the last column leaves the cursor where nobody trusts it
    p.put(4, 79, 'z', 0x07);
    EXPECT_EQ(r.frame(in(p, 4, 0)), "\x1b[5;80Hz\x1b[5H");
}

TEST(Renderer, SgrSendsOnlyWhatChanges) {
    Page p;
    Renderer r = drawn(p);
    p.text(0, 0, "AB", 0x1F); // white on blue
    p.text(0, 2, "C", 0x1E);  // yellow on blue: the foreground alone
    p.text(0, 3, "D", 0x07);
    EXPECT_EQ(r.frame(in(p, 0, 4)), "\x1b[97;44mAB\x1b[93mC\x1b[37;40mD");
}

TEST(Renderer, BrightBackgroundAndBlink) {
    struct Case {
        int colors;
        bool blink;
        const char* want; // attribute CEh after 07h: yellow on red, bit 7 set
    };
    for (const auto& c : std::vector<Case>{
             {16, true, "\x1b[5;93;41m*"},   // bit 7 blinks
             {16, false, "\x1b[93;101m*"},   // bit 7 brightens the background
             {8, true, "\x1b[1;5;33;41m*"},  // 8 colours: bold for bright, blink
             {8, false, "\x1b[1;5;33;41m*"}, // and blink for a bright background
         }) {
        Page p;
        Renderer r = drawn(p, c.colors, false, c.blink);
        p.put(0, 0, '*', 0xCE);
        EXPECT_EQ(frameOf(r, p, false, c.blink), std::string(c.want) + "\r")
            << c.colors << " colours, blink " << c.blink;
    }
    // switching blinking repaints everything in the new meaning
    Page p;
    Renderer r = drawn(p);
    EXPECT_EQ(frameOf(r, p, false, false).substr(0, 11), "\x1b[0m\x1b[H\x1b[2J");
}

TEST(Renderer, EightColourBoldIsTurnedOffAgain) {
    Page p;
    Renderer r = drawn(p, 8);
    p.put(0, 0, 'A', 0x0F);
    p.put(0, 1, 'B', 0x07);
    EXPECT_EQ(frameOf(r, p), "\x1b[1mA\x1b[22mB\r");
}

TEST(Renderer, MonochromeAttributes) {
    Page p;
    Renderer r = drawn(p, 16, true);
    p.put(0, 0, 'n', 0x07); // normal: nothing to say
    p.put(0, 1, 'r', 0x70); // reverse
    p.put(0, 2, 'u', 0x01); // underline
    p.put(0, 3, 'b', 0x0F); // bright
    p.put(0, 4, 'x', 0x00); // invisible
    p.put(0, 5, 'U', 0x09); // bright underline
    p.put(0, 6, 'k', 0x87); // blink bit: normal
    EXPECT_EQ(frameOf(r, p, true), "n\x1b[7mr\x1b[0;4mu\x1b[0;1mb\x1b[0m \x1b[1;4mU\x1b[0mk\r");
    // a terminal without colours draws colour attributes the same way
    Page q;
    Renderer none = drawn(q, 0, false);
    q.put(0, 1, 'r', 0x70);
    EXPECT_EQ(frameOf(none, q), "\x1b[C\x1b[7mr\r");
}

TEST(Renderer, CodePage437Glyphs) {
    Page p;
    Renderer r = drawn(p);
    p.put(0, 0, 0x00, 0x07);
    p.put(0, 1, 0x01, 0x07);
    p.put(0, 2, 0x7F, 0x07);
    p.put(0, 3, 0xC9, 0x07);
    p.put(0, 4, 0xFF, 0x07);
    p.put(0, 5, 'A', 0x07);
    // 00h is drawn as a space; cells compare by their bytes
    EXPECT_EQ(r.frame(in(p, 0, 6)), " \xe2\x98\xba\xe2\x8c\x82\xe2\x95\x94\xc2\xa0"
                                    "A");
}

TEST(Renderer, CursorVisibilityAndShape) {
    Page p;
    RenderCaps c = caps(16);
    c.cursorShape = true;
    Renderer r(c);
    auto f = in(p, 3, 7);
    std::string first = r.frame(f);
    EXPECT_EQ(first.substr(first.size() - 17), "\x1b[4;8H\x1b[?25h\x1b[3 q");
    f.underlineCursor = false;
    EXPECT_EQ(r.frame(f), "\x1b[1 q");
    f.cursorVisible = false;
    EXPECT_EQ(r.frame(f), "\x1b[?25l");
    EXPECT_EQ(r.frame(f), "");
    f.cursorVisible = true;
    f.cursorRow = 30; // off the page: hidden
    EXPECT_EQ(r.frame(f), "");
    f.cursorRow = 3;
    EXPECT_EQ(r.frame(f), "\x1b[?25h");

    EXPECT_TRUE(underlineCursor(0x0607, false));
    EXPECT_TRUE(underlineCursor(0x0B0C, true));
    EXPECT_FALSE(underlineCursor(0x0007, false));
    EXPECT_FALSE(underlineCursor(0x030C, true));
    EXPECT_FALSE(underlineCursor(0x0407, false));
}

TEST(Renderer, SmallTerminalNoticeAndResize) {
    Page p;
    Renderer r = drawn(p);
    r.setSize(24, 100);
    std::string notice = r.frame(in(p));
    EXPECT_NE(notice.find("at least 80x25; this one is 100x24."), std::string::npos);
    EXPECT_NE(notice.find("\x1b[?25l"), std::string::npos);
    EXPECT_EQ(r.frame(in(p)), ""); // shown once, not every frame
    r.setSize(20, 30);
    EXPECT_NE(r.frame(in(p)).find("Please enlarge to 80x25"), std::string::npos);
    r.setSize(30, 100); // larger: the page at the top left, the rest cleared
    std::string full = r.frame(in(p));
    EXPECT_EQ(full.substr(0, 11), "\x1b[0m\x1b[H\x1b[2J");
    EXPECT_NE(full.find("\x1b[25H"), std::string::npos);
    EXPECT_EQ(r.frame(in(p)), "");
    r.invalidate();
    EXPECT_EQ(r.frame(in(p)), full);
}

// A renderer for a locale's character set on a terminal with the VT100 line set.
Renderer inCharset(int colors, const char* codeset, const char* smacs, const char* rmacs) {
    RenderCaps c = caps(colors);
    c.glyphs = glyphsFor(charsetNamed(codeset),
                         "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", smacs, rmacs);
    return Renderer(c);
}

// LC_ALL=C on a VT100: nothing with the eighth bit, the frame in its line-drawing set.
TEST(Renderer, SevenBitTerminalGetsTheLineDrawingSet) {
    Renderer r = inCharset(0, "ANSI_X3.4-1968", "\x0e", "\x0f");
    Page p;
    p.text(0, 0, "\xC9\xCD Tornelix \xCD\xBB", 0x07);
    p.text(1, 0, "\xBA\xB0\xB0\xDB\xDB\xBA", 0x07);
    p.text(2, 0, "Caf\x82 \x18", 0x07);
    std::string out = r.frame(in(p, 3, 0));
    for (unsigned char b : out) ASSERT_LT(b, 0x80) << testing::PrintToString(out);
    EXPECT_NE(out.find("\x0elq \x0fTornelix \x0eqk"), std::string::npos);
    EXPECT_NE(out.find("\x1b[2Hxaa\x0f##\x0ex"), std::string::npos); // gauge: shade and block
    EXPECT_NE(out.find("\x1b[3H\x0f"
                       "Cafe ^"),
              std::string::npos);
    // a change switches only where the set changes
    p.put(1, 1, 0xC4, 0x07);
    EXPECT_EQ(r.frame(in(p, 3, 0)), "\x1b[2;2H\x0eq\x1b[4H");
    p.put(1, 1, 'z', 0x07);
    EXPECT_EQ(r.frame(in(p, 3, 0)), "\x1b[2;2H\x0fz\x1b[4H");
    // the notice is in plain text
    p.put(1, 1, 0xC4, 0x07);
    r.frame(in(p, 3, 0));
    r.setSize(24, 80);
    EXPECT_EQ(r.frame(in(p)).substr(0, 1), "\x0f");
}

TEST(Renderer, Latin1LocaleGetsLatin1) {
    Renderer r = inCharset(16, "ISO-8859-1", "\x1b(0", "\x1b(B");
    Page p;
    r.frame(in(p));
    p.text(0, 0,
           "Caf\x82 \x9C"
           "5 \xF8\xDA",
           0x07);
    EXPECT_EQ(r.frame(in(p, 0, 0)), "\x1b(BCaf\xe9 \xa3"
                                    "5 \xb0\x1b(0l\r");
}

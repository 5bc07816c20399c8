/*
 * Checks the path from a character set's name to the bytes a terminal is sent. One test turns
 * names into a Charset, one derives the name from the locale variables, and the last combines a
 * Charset with a line set and its switching strings into a table with one entry per code page 437
 * byte. The locale test changes the process environment, so it works through a guard object that
 * restores the old values when each case ends.
 */
#include "platform/display/terminal_charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace platform::display::term;

namespace {

// Characters go in pairs, as in terminfo's acsc: the first names a VT100 glyph, the second is the
// byte to send for it. Both halves are equal here, so the top left corner, named l, is expected as
// "l".
constexpr const char* VT100_ACSC = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
// Adds the pairs + , - . 0 h and i to the VT100 ones, which is why arrows, the full block and a
// second shade get line set characters under tmux.
constexpr const char* TMUX_ACSC =
    "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

// Sets the locale variables for one test and puts them back.
class LocaleEnv {
  public:
    // A null argument unsets its variable, while "" sets it to an empty value; the cases need
    // both.
    LocaleEnv(const char* all, const char* ctype, const char* lang) {
        for (const char* v : names) {
            const char* old = std::getenv(v);
            // The value is copied because setenv may invalidate the pointer from getenv. nullopt
            // keeps "was unset" apart from "was empty".
            saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
        }
        set("LC_ALL", all);
        set("LC_CTYPE", ctype);
        set("LANG", lang);
    }
    ~LocaleEnv() {
        // saved_ was filled in the order of names, so one index serves both.
        for (std::size_t i = 0; i < 3; ++i) set(names[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }

  private:
    static void set(const char* name, const char* v) {
        if (v)
            ::setenv(name, v, 1);
        else
            ::unsetenv(name);
    }
    static constexpr const char* names[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

} // namespace

TEST(Charset, ByName) {
    EXPECT_TRUE(charsetNamed("UTF-8").utf8);
    EXPECT_TRUE(charsetNamed("utf8").utf8);

    Charset latin1 = charsetNamed("ISO-8859-1");
    EXPECT_FALSE(latin1.utf8);
    // upper holds only the high half, so byte 0xE9 sits at index 0x69.
    EXPECT_EQ(latin1.upper[0xE9 - 0x80], U'\u00e9');
    EXPECT_EQ(latin1.upper[0x85 - 0x80], 0u); // C1 controls are no characters
    EXPECT_EQ(latin1.encode(U'\u00a3'), 0xA3);
    EXPECT_EQ(latin1.encode(U'\u2500'), std::nullopt);

    // KOI8-R has the box lines of its own
    EXPECT_EQ(charsetNamed("KOI8-R").encode(U'\u2500'), 0x80);

    // An unknown name must behave like plain ASCII: no high half at all.
    for (const char* ascii : {"ANSI_X3.4-1968", "no-such-charset"}) {
        Charset cs = charsetNamed(ascii);
        EXPECT_FALSE(cs.utf8) << ascii;
        EXPECT_EQ(cs.encode(U'\u00e9'), std::nullopt) << ascii;
        for (char32_t u : cs.upper) EXPECT_EQ(u, 0u) << ascii;
    }
}

TEST(Charset, FromTheLocale) {
    struct Case {
        const char *all, *ctype, *lang, *want;
    };
    // LC_ALL goes before LC_CTYPE, and that before LANG: the third case gives UTF-8 although LANG
    // is C. Empty values count as unset, and an @ modifier is no part of the codeset.
    for (const auto& c : std::vector<Case>{
             {"C", nullptr, nullptr, "ANSI_X3.4-1968"},
             {"C.UTF-8", nullptr, nullptr, "UTF-8"},
             {nullptr, "C.UTF-8", "C", "UTF-8"},
             {nullptr, nullptr, "C.UTF-8", "UTF-8"},
             {"", "", "", "ANSI_X3.4-1968"},
             // not installed here: the name says what the terminal is in
             {"xx_YY.ISO-8859-1", nullptr, nullptr, "ISO-8859-1"},
             {"xx_YY.UTF-8@euro", nullptr, nullptr, "UTF-8"},
             {"xx_YY", nullptr, nullptr, "ANSI_X3.4-1968"},
         }) {
        // Must live until localeCodeset has run; it is destroyed before the next case saves its
        // own values.
        LocaleEnv env(c.all, c.ctype, c.lang);
        EXPECT_EQ(localeCodeset(), c.want)
            << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

TEST(Glyphs, WhatEachTerminalGets) {
    // The default Charset stands for UTF-8: code 0xC9 has to come out as the three bytes E2 95 94.
    const Charset utf8, ascii = charsetNamed("ANSI_X3.4-1968"), latin1 = charsetNamed("ISO-8859-1");
    const Glyphs onUtf8 = glyphsFor(utf8, VT100_ACSC, "\x0e", "\x0f");
    const Glyphs vt100 = glyphsFor(ascii, VT100_ACSC, "\x0e", "\x0f");
    const Glyphs tmux = glyphsFor(ascii, TMUX_ACSC, "\x0e", "\x0f");
    const Glyphs bare = glyphsFor(ascii);
    const Glyphs xtermLatin1 = glyphsFor(latin1, VT100_ACSC, "\x1b(0", "\x1b(B");
    struct Case {
        const char* setting;
        // A reference, so the tables above must outlive the cases.
        const Glyphs& g;
        std::uint8_t code;
        std::string text;
        // True when text is to be sent between the strings that switch the line set on and off.
        bool acs;
    };
    // The terminal's own character set is tried first, then the line set, then an ASCII lookalike.
    // Code 0x9C is thus A3 in Latin-1 but "}" from the line set on the VT100, and 0xC9 drops to
    // "+" where there is no line set.
    for (const auto& c : std::vector<Case>{
             {"UTF-8", onUtf8, 0xC9, "\xe2\x95\x94", false}, // the line set is not needed
             {"UTF-8", onUtf8, 0x82, "\xc3\xa9", false},
             {"VT100", vt100, 0xC9, "l", true}, // double lines drawn single
             {"VT100", vt100, 0xCD, "q", true},
             {"VT100", vt100, 0xBA, "x", true},
             {"VT100", vt100, 0xC5, "n", true},
             {"VT100", vt100, 0xB5, "u", true},
             {"VT100", vt100, 0xB0, "a", true},  // shades
             {"VT100", vt100, 0xDB, "#", false}, // no block in its set
             {"VT100", vt100, 0x18, "^", false}, // nor arrows
             {"VT100", vt100, 0x9C, "}", true},  // but a pound sign
             {"VT100", vt100, 0x82, "e", false},
             {"VT100", vt100, 'A', "A", false},
             {"VT100", vt100, 0x00, " ", false},
             {"tmux", tmux, 0xB0, "h", true},
             {"tmux", tmux, 0xB1, "a", true},
             {"tmux", tmux, 0xDB, "0", true},
             {"tmux", tmux, 0x18, "-", true},
             {"tmux", tmux, 0x1B, ",", true},
             {"no line set", bare, 0xC9, "+", false},
             {"no line set", bare, 0xCD, "=", false},
             {"no line set", bare, 0xB3, "|", false},
             {"no line set", bare, 0xB0, ".", false},
             {"no line set", bare, 0xDB, "#", false},
             {"Latin-1", xtermLatin1, 0x82, "\xe9", false},
             {"Latin-1", xtermLatin1, 0x9C, "\xa3", false}, // its own before the line set's
             {"Latin-1", xtermLatin1, 0xF8, "\xb0", false},
             {"Latin-1", xtermLatin1, 0xE1, "\xdf", false},
             {"Latin-1", xtermLatin1, 0xFF, "\xa0", false},
             {"Latin-1", xtermLatin1, 0xC9, "l", true},
             {"Latin-1", xtermLatin1, 0xE0, "a", false}, // alpha: no Latin-1 form
         }) {
        // The cast prints the code as a number; a uint8_t would print as a character.
        EXPECT_EQ(c.g.text[c.code], c.text) << c.setting << " " << int(c.code);
        EXPECT_EQ(c.g.acs[c.code], c.acs) << c.setting << " " << int(c.code);
    }
    // Switching strings were passed in, yet no glyph needs them.
    EXPECT_FALSE(onUtf8.usesAcs());
    EXPECT_EQ(vt100.acsOn, "\x0e");
    EXPECT_FALSE(bare.usesAcs());
    // without the strings to switch, acsc alone is no line set
    EXPECT_FALSE(glyphsFor(ascii, VT100_ACSC).usesAcs());
    // nothing for a 7-bit terminal is sent with the eighth bit
    for (const Glyphs* g : {&vt100, &tmux, &bare})
        for (const auto& t : g->text)
            for (unsigned char b : t) EXPECT_LT(b, 0x80);
}

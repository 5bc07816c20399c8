#include "platform/display/terminal_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::display::term;

namespace {

struct Case {
    const char* bytes;
    std::vector<std::uint16_t> words;
};

std::vector<std::uint16_t> wordsOf(const std::vector<InputEvent>& evs) {
    std::vector<std::uint16_t> w;
    for (const auto& e : evs)
        if (e.kind == InputEvent::KeyWord) w.push_back(e.word);
    return w;
}

// Feeds the bytes at once, then lets every timer run out.
std::vector<std::uint16_t> decode(Decoder& d, std::string_view bytes) {
    auto evs = d.feed(bytes, 0);
    auto more = d.timeout(10000);
    evs.insert(evs.end(), more.begin(), more.end());
    return wordsOf(evs);
}

void runTable(const std::vector<Case>& table, Decoder proto = {}) {
    for (const auto& c : table) {
        Decoder d = proto;
        EXPECT_EQ(decode(d, c.bytes), c.words)
            << "bytes: " << testing::PrintToString(std::string(c.bytes));
    }
}

} // namespace

TEST(Decoder, LegacyKeys) {
    runTable({
        {"\x1b[A", {0x4800}},
        {"\x1b[B", {0x5000}},
        {"\x1b[C", {0x4D00}},
        {"\x1b[D", {0x4B00}},
        {"\x1bOA", {0x4800}},
        {"\x1bOD", {0x4B00}},
        {"\x1b[H", {0x4700}},
        {"\x1b[F", {0x4F00}},
        {"\x1bOH", {0x4700}},
        {"\x1b[1~", {0x4700}},
        {"\x1b[4~", {0x4F00}},
        {"\x1b[7~", {0x4700}},
        {"\x1b[8~", {0x4F00}},
        {"\x1b[5~", {0x4900}},
        {"\x1b[6~", {0x5100}},
        {"\x1b[2~", {0x5200}},
        {"\x1b[3~", {0x5300}},
        {"\x1bOP", {0x3B00}},
        {"\x1bOQ", {0x3C00}},
        {"\x1bOR", {0x3D00}},
        {"\x1bOS", {0x3E00}},
        {"\x1b[11~", {0x3B00}},
        {"\x1b[15~", {0x3F00}},
        {"\x1b[17~", {0x4000}},
        {"\x1b[18~", {0x4100}},
        {"\x1b[19~", {0x4200}},
        {"\x1b[20~", {0x4300}},
        {"\x1b[21~", {0x4400}},
        {"\x1b[23~", {0x8500}},
        {"\x1b[24~", {0x8600}},
        {"\x1b[[A", {0x3B00}},
        {"\x1b[[E", {0x3F00}},
        {"\x1b[Z", {0x0F00}},
        // rxvt and the Linux console: F13-F20 are Shift+F3-F10, ^ Ctrl, $ Shift
        {"\x1b[25~", {0x5600}},
        {"\x1b[34~", {0x5D00}},
        {"\x1b[11^", {0x5E00}},
        {"\x1b[3^", {0x9300}},
        {"\x1b[23$", {0x8700}},
        {"\x1bOd", {0x7300}},
        {"\x1bOc", {0x7400}},
        {"\x1b[a", {0x4800}},
        // keypad in application mode
        {"\x1bOM", {0x1C0D}},
        {"\x1bOp", {0x0B30}},
        {"\x1bOk", {0x0D2B}},
        // plain characters and control keys
        {"\r", {0x1C0D}},
        {"\t", {0x0F09}},
        {"\x7f", {0x0E08}},
        {"\x08", {0x0E7F}},
        {"a", {0x1E61}},
        {"A", {0x1E41}},
        {"1", {0x0231}},
        {" ", {0x3920}},
        {"~", {0x297E}},
        {"\x01", {0x1E01}},
        {"\x1a", {0x2C1A}},
        {"\x0a", {0x240A}},

        {"\x1c", {0x2B1C}},
        {"\x1d", {0x1B1D}},
        {"\x1f", {0x0C1F}},
        {"ab", {0x1E61, 0x3062}},
        // Alt as an ESC prefix
        {"\x1bm", {0x3200}},
        {"\x1bM", {0x3200}},
        {"\x1bx", {0x2D00}},
        {"\x1b"
         "1",
         {0x7800}},
        {"\x1b"
         "9",
         {0x8000}},
        {"\x1b"
         "0",
         {0x8100}},
        {"\x1b-", {0x8200}},
        {"\x1b=", {0x8300}},
        {"\x1b\r", {0x1C00}},
        {"\x1b\x7f", {0x0E00}},
        {"\x1b\t", {0xA500}},
        // replies, focus and junk pass without eating the next key
        {"\x1b[?1;2ca", {0x1E61}},
        {"\x1b[Ia", {0x1E61}},
        {"\x1b[?2004;1$ya", {0x1E61}},
        // an Esc typed just before a reply arrives: the Esc stays a key
        {"\x1b\x1b[?1;2c", {0x011B}},
        {"\x1b\x1b[?1;2ca", {0x011B, 0x1E61}},
    });
}

TEST(Decoder, NulIsCtrlTwo) {
    Decoder d;
    EXPECT_EQ(decode(d, std::string_view("\0", 1)), std::vector<std::uint16_t>{0x0300});
}

TEST(Decoder, XtermModifiers) {
    runTable({
        {"\x1b[1;5D", {0x7300}},  {"\x1b[1;5C", {0x7400}},  {"\x1b[1;5H", {0x7700}},
        {"\x1b[1;5F", {0x7500}},  {"\x1b[5;5~", {0x8400}},  {"\x1b[6;5~", {0x7600}},
        {"\x1b[1;5A", {0x8D00}},  {"\x1b[1;3A", {0x9800}},  {"\x1b[1;2A", {0x4800}},
        {"\x1b[3;5~", {0x9300}},  {"\x1b[2;3~", {0xA200}},  {"\x1b[1;2P", {0x5400}},
        {"\x1b[1;5P", {0x5E00}},  {"\x1b[1;3P", {0x6800}},  {"\x1b[1;2R", {0x5600}},
        {"\x1b[1;2S", {0x5700}},  {"\x1b[15;2~", {0x5800}}, {"\x1b[21;2~", {0x5D00}},
        {"\x1b[21;5~", {0x6700}}, {"\x1b[21;3~", {0x7100}}, {"\x1b[17;9~", {0x6D00}},
        {"\x1b[1;7D", {0x9B00}},  {"\x1bO5D", {0x7300}},
    });
}

TEST(Decoder, ModifyOtherKeys) {
    runTable({
        {"\x1b[27;5;9~", {0x9400}},
        {"\x1b[27;2;9~", {0x0F00}},
        {"\x1b[27;2;13~", {0x1C0D}},
        {"\x1b[27;5;13~", {0x1C0A}},
        {"\x1b[27;3;13~", {0x1C00}},
        {"\x1b[27;3;97~", {0x1E00}},
        {"\x1b[27;5;127~", {0x0E7F}},
        {"\x1b[27;6;65~", {0x1E01}},
        {"\x1b[27;3;49~", {0x7800}},
        {"\x1b[27;5;32~", {0x3920}},
        {"\x1b[27;2;97~", {0x1E41}},
        {"\x1b[27;5;49~", {}},
        // formatOtherKeys=1 writes the same as CSI code;mods u
        {"\x1b[9;5u", {0x9400}},
    });
}

TEST(Decoder, KittyKeys) {
    Decoder kitty;
    EXPECT_TRUE(decode(kitty, "\x1b[?1u").empty());
    ASSERT_TRUE(kitty.kittyActive());
    runTable(
        {
            {"\x1b[27u", {0x011B}},
            {"\x1b[27;3u", {0x0100}},
            {"\x1b[97;3u", {0x1E00}},
            {"\x1b[109;3u", {0x3200}},
            {"\x1b[49;3u", {0x7800}},
            {"\x1b[97;5u", {0x1E01}},
            {"\x1b[97;6u", {0x1E01}},
            {"\x1b[127;5u", {0x0E7F}},
            {"\x1b[13;3u", {0x1C00}},
            {"\x1b[13;2u", {0x1C0D}},
            {"\x1b[9;2u", {0x0F00}},
            {"\x1b[9;5u", {0x9400}},
            {"\x1b[P", {0x3B00}},
            {"\x1b[1;2P", {0x5400}},
            {"\x1b[13~", {0x3D00}},
            {"\x1b[13;5~", {0x6000}},
            {"\x1b[57399u", {0x0B30}},
            {"\x1b[57413u", {0x0D2B}},
            {"\x1b[57414u", {0x1C0D}},
            {"\x1b[57417u", {0x4B00}},
            {"\x1b[57425u", {0x5200}},
            {"\x1b[57358u", {}},
            {"\x1b[97:65;5u", {0x1E01}},
            {"\x1b[97;5:1u", {0x1E01}},
            {"a", {0x1E61}},
            {"\r", {0x1C0D}},
        },
        kitty);
}

TEST(Decoder, KittyLockModifiers) {
    Decoder d;
    d.feed("\x1b[?1u", 0);
    // Caps Lock on: 1 + 64; Num Lock on: 1 + 128; Ctrl with Caps Lock: 1 + 4 + 64
    auto up = d.feed("\x1b[1;65A", 0);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].word, 0x4800);
    EXPECT_EQ(up[0].lockMask, BIOS_CAPS | BIOS_NUM);
    EXPECT_EQ(up[0].locks, BIOS_CAPS);
    auto left = d.feed("\x1b[1;129D", 0);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].locks, BIOS_NUM);
    // a functional key without lock bits says both locks are off
    auto f1 = d.feed("\x1b[P", 0);
    ASSERT_EQ(f1.size(), 1u);
    EXPECT_EQ(f1[0].lockMask, BIOS_CAPS | BIOS_NUM);
    EXPECT_EQ(f1[0].locks, 0);
    // a text key may leave them out: only a set bit counts
    auto ctrlA = d.feed("\x1b[97;69u", 0);
    ASSERT_EQ(ctrlA.size(), 1u);
    EXPECT_EQ(ctrlA[0].word, 0x1E01);
    EXPECT_EQ(ctrlA[0].mods, BIOS_CTRL);
    EXPECT_EQ(ctrlA[0].lockMask, BIOS_CAPS);
    EXPECT_EQ(ctrlA[0].locks, BIOS_CAPS);
    auto ctrlB = d.feed("\x1b[98;5u", 0);
    ASSERT_EQ(ctrlB.size(), 1u);
    EXPECT_EQ(ctrlB[0].lockMask, 0);
    // without the protocol nobody reports locks
    Decoder legacy;
    auto l = legacy.feed("\x1b[1;65A", 0);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].lockMask, 0);
}

TEST(Decoder, ModifierBitsTravelWithTheKey) {
    Decoder d;
    struct M {
        const char* bytes;
        std::uint8_t mods;
    };
    for (auto [bytes, mods] : std::vector<M>{{"\x1b[1;5D", BIOS_CTRL},
                                             {"\x1b[1;2P", BIOS_LSHIFT},
                                             {"\x1bm", BIOS_ALT},
                                             {"\x1b[1;8A", BIOS_CTRL | BIOS_ALT | BIOS_LSHIFT},
                                             {"a", 0}}) {
        auto e = d.feed(bytes, 0);
        ASSERT_EQ(e.size(), 1u) << bytes;
        EXPECT_EQ(e[0].mods, mods) << bytes;
    }
}

TEST(Decoder, EscTimeout) {
    Decoder d;
    const auto delay = Decoder::DEFAULT_ESC_DELAY_MS;
    EXPECT_GE(delay, 100);
    EXPECT_TRUE(d.feed("\x1b", 100).empty());
    ASSERT_TRUE(d.deadline().has_value());
    EXPECT_EQ(*d.deadline(), 100 + delay);
    EXPECT_TRUE(d.timeout(100 + delay - 1).empty());
    EXPECT_EQ(wordsOf(d.timeout(100 + delay)), std::vector<std::uint16_t>{0x011B});
    EXPECT_FALSE(d.deadline().has_value());

    // a sequence cut in two arrives whole when the rest comes in time
    EXPECT_TRUE(d.feed("\x1b[1;", 0).empty());
    EXPECT_EQ(wordsOf(d.feed("5D", 20)), std::vector<std::uint16_t>{0x7300});
    EXPECT_TRUE(d.feed("\x1b", 0).empty());
    EXPECT_EQ(wordsOf(d.feed("OP", 30)), std::vector<std::uint16_t>{0x3B00});

    // when the rest comes too late, the Esc was a key of its own
    EXPECT_TRUE(d.feed("\x1b", 0).empty());
    EXPECT_EQ(wordsOf(d.feed("x", delay + 1)), (std::vector<std::uint16_t>{0x011B, 0x2D78}));

    runTable({
        {"\x1b", {0x011B}},
        {"\x1b\x1b", {0x011B, 0x011B}},
        {"\x1b[", {0x1A00}}, // Alt+[ typed alone
        {"\x1bO", {0x1800}}, // Alt+O
        {"\x1b[1;", {}},     // a cut sequence is dropped
    });
}

// A key sequence that a pause cuts in two (ssh, mosh, a serial line) is one key
// while the rest comes within the delay, the Esc key and text once it comes later.
TEST(Decoder, SplitSequencesAndTheDelay) {
    struct Split {
        const char* first;
        const char* rest;
        std::int64_t gapMs;
        std::int64_t delayMs; // 0: the default
        std::vector<std::uint16_t> words;
    };
    const std::vector<Split> table = {
        {"\x1b", "[D", 20, 250, {0x4B00}},       {"\x1b", "[D", 60, 250, {0x4B00}},
        {"\x1b", "[D", 200, 250, {0x4B00}},      {"\x1b[1;", "5D", 200, 250, {0x7300}},
        {"\x1b", "[12~", 200, 250, {0x3C00}},    {"\x1b", "[D", 300, 250, {0x011B, 0x1A5B, 0x2044}},
        {"\x1b", "[D", 20, 0, {0x4B00}},         {"\x1b", "[D", 60, 0, {0x4B00}},
        {"\x1b", "OP", 60, 0, {0x3B00}},         {"\x1b\x1b", "[D", 60, 0, {0x9B00}},
        {"\xc3", "\xa9", 60, 0, {0x0082}},       {"\x1b", "[D", 200, 0, {0x011B, 0x1A5B, 0x2044}},
        {"\x1b", "x", 20, 10, {0x011B, 0x2D78}},
    };
    for (const auto& c : table) {
        Decoder d;
        if (c.delayMs) d.setEscDelay(c.delayMs);
        auto evs = d.feed(c.first, 1000);
        // the key wait sleeps until the deadline, then asks
        if (auto dl = d.deadline(); dl && *dl <= 1000 + c.gapMs) {
            auto t = d.timeout(*dl);
            evs.insert(evs.end(), t.begin(), t.end());
        }
        auto more = d.feed(c.rest, 1000 + c.gapMs);
        evs.insert(evs.end(), more.begin(), more.end());
        auto last = d.timeout(100000);
        evs.insert(evs.end(), last.begin(), last.end());
        EXPECT_EQ(wordsOf(evs), c.words) << testing::PrintToString(std::string(c.first) + c.rest)
                                         << " after " << c.gapMs << " ms, delay " << c.delayMs;
    }
    // a lone Esc is still the Esc key once the delay is over
    Decoder d;
    d.setEscDelay(250);
    d.feed("\x1b", 0);
    EXPECT_EQ(d.deadline(), 250);
    EXPECT_EQ(wordsOf(d.timeout(250)), std::vector<std::uint16_t>{0x011B});
}

TEST(Decoder, EscPrefixedSequencesAreAltKeys) {
    runTable({
        {"\x1b\x1b[D", {0x9B00}},   // rxvt Alt+Left
        {"\x1b\x1b[C", {0x9D00}},   // Alt+Right
        {"\x1b\x1b[12~", {0x6900}}, // Alt+F2
        {"\x1b\x1bOP", {0x6800}},   // Alt+F1
        {"\x1b\x1b[3~", {0xA300}},  // Alt+Del
        {"\x1b\x1b[5^", {0x9900}},  // Alt with rxvt's Ctrl+PgUp: Alt wins
        {"\x1b\x1b", {0x011B, 0x011B}},
        {"\x1b\x1bx", {0x011B, 0x2D00}},
        {"\x1b\x1b[", {0x011B, 0x1A00}},
        {"\x1b\x1b[1;", {0x011B}}, // a cut sequence: only the Esc
    });
    Decoder d;
    auto e = d.feed("\x1b\x1b[D", 0);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].mods, BIOS_ALT);
    EXPECT_EQ(wordsOf(d.feed("\x1b[D", 0)), std::vector<std::uint16_t>{0x4B00}); // no Alt left over
}

TEST(Decoder, OldModifierFormAndStrayMouseReports) {
    runTable({
        // xterm with modifyCursorKeys:0
        {"\x1b[5D", {0x7300}},
        {"\x1b[5C", {0x7400}},
        {"\x1b[5H", {0x7700}},
        {"\x1b[3A", {0x9800}},
        {"\x1b[D", {0x4B00}},
        // an X10 mouse report nobody asked for is taken whole, whatever its bytes
        {"\x1b[M !!a", {0x1E61}},
        {"\x1b[M#\xff\xe0"
         "b",
         {0x3062}},
        {"\x1b[M !", {}},
        {"\x1b[<0;3;4Ma", {0x1E61}},
    });
    Decoder d;
    EXPECT_TRUE(d.feed("\x1b[M ", 0).empty());
    EXPECT_EQ(wordsOf(d.feed("!!x", 10)), std::vector<std::uint16_t>{0x2D78});
}

// The bytes typed in a locale whose character set has one byte a character,
// and a terminal that sends Alt as the eighth bit.
TEST(Decoder, OneByteCharsetsAndEightBitMeta) {
    Decoder latin1;
    latin1.setCharset(charsetNamed("ISO-8859-1"));
    runTable(
        {
            {"\xe9", {0x0082}}, // é
            {"\xa3", {0x009C}}, // £
            {"\xed", {0x00A1}}, // í
            {"\xc7"
             "a",
             {0x0080, 0x1E61}},     // Ç
            {"\xc3\xa9", {}},       // UTF-8 bytes are Ã and ©: neither in 437
            {"\x80", {}},           // a C1 control is no text
            {"\x1b\xe9", {0x0082}}, // Alt+é is é
            {"\x1b[200~\xe9\xa3\x1b[201~", {0x0082, 0x009C}}, // pasted
        },
        latin1);

    Decoder meta;
    meta.setCharset(charsetNamed("ANSI_X3.4-1968"));
    meta.setMeta8(true);
    runTable(
        {
            {"\xed", {0x3200}}, // Alt+m
            {"\xe1", {0x1E00}}, // Alt+a
            {"\xb1", {0x7800}}, // Alt+1
            {"\x8d", {0x1C00}}, // Alt+Enter
            {"\x9b", {0x0100}}, // Alt+Esc
            {"\x1b\xed", {0x011B, 0x3200}},
            {"m", {0x326D}},
        },
        meta);

    Decoder ascii;
    ascii.setCharset(charsetNamed("ANSI_X3.4-1968"));
    runTable({{"\xed", {}},
              {"\xe9"
               "a",
               {0x1E61}}},
             ascii);
}

TEST(Decoder, KittyNeedsNoEscTimer) {
    Decoder d;
    d.feed("\x1b[?1u", 0);
    EXPECT_TRUE(d.feed("\x1b", 0).empty());
    EXPECT_TRUE(d.timeout(Decoder::DEFAULT_ESC_DELAY_MS * 4).empty());
    EXPECT_EQ(wordsOf(d.feed("[27u", 300)), std::vector<std::uint16_t>{0x011B});
    // a cut sequence is not kept forever
    d.feed("\x1b", 0);
    EXPECT_EQ(wordsOf(d.timeout(Decoder::GUARD_MS)), std::vector<std::uint16_t>{0x011B});
    // flags without the disambiguate bit turn it off again
    d.feed("\x1b[?0u", 0);
    EXPECT_FALSE(d.kittyActive());
}

TEST(Decoder, BracketedPaste) {
    Decoder d;
    auto evs = d.feed("\x1b[200~Hi \xc3\xa9\x1b[201~x", 0);
    ASSERT_EQ(evs.size(), 5u);
    EXPECT_EQ(wordsOf(evs), (std::vector<std::uint16_t>{0x2348, 0x1769, 0x3920, 0x0082, 0x2D78}));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(evs[i].pasted);
    EXPECT_FALSE(evs[4].pasted);

    // control characters and escape sequences in pasted text never act as keys
    EXPECT_EQ(decode(d, "\x1b[200~a\rb\x1b[Ac\x03\x1b[201~"),
              (std::vector<std::uint16_t>{0x1E61, 0x3062, 0x1A5B, 0x1E41, 0x2E63}));

    // the end marker and a character cut between reads
    EXPECT_EQ(wordsOf(d.feed("\x1b[200~a\xc3", 0)), std::vector<std::uint16_t>{0x1E61});
    EXPECT_TRUE(d.feed("\xa9\x1b[20", 5000).size() == 1);
    EXPECT_TRUE(d.inPaste());
    EXPECT_FALSE(d.deadline().has_value()); // a slow paste is not cut by the Esc timer
    auto tail = d.feed("1~\x1b[A", 9000);
    EXPECT_EQ(wordsOf(tail), std::vector<std::uint16_t>{0x4800});
    EXPECT_FALSE(tail[0].pasted);
    EXPECT_FALSE(d.inPaste());
}

TEST(Decoder, Utf8ToCodePage437) {
    runTable({
        {"\xc3\xa9", {0x0082}},     // é
        {"\xc3\xbc", {0x0081}},     // ü
        {"\xc2\xbd", {0x00AB}},     // ½
        {"\xe2\x96\x88", {0x00DB}}, // █
        {"\xe2\x95\x94", {0x00C9}}, // ╔
        {"\xce\xb1", {0x00E0}},     // α
        {"\xe2\x82\xac", {}},       // € has no code page 437 form
        {"\xf0\x9f\x98\x80", {}},   // nor has an emoji
        {"\xff", {}},               // not UTF-8 at all
        {"\x1b\xc3\xa9", {0x0082}}, // Alt+é is é
        {"\xc3\xa9z", {0x0082, 0x2C7A}},
    });
    Decoder d;
    EXPECT_TRUE(d.feed("\xe2\x96", 0).empty());
    EXPECT_EQ(wordsOf(d.feed("\x88", 1)), std::vector<std::uint16_t>{0x00DB});
}

TEST(Decoder, EraseByteAndHeldModifiers) {
    Decoder caret;
    caret.setEraseByte(0x08);
    runTable({{"\x08", {0x0E08}}, {"\x7f", {0x0E7F}}}, caret);

    // the Linux console tells held modifiers through the kernel, not the bytes
    Decoder console;
    console.setHeldModifiers(MOD_CTRL);
    runTable({{"\x1b[D", {0x7300}}, {"\x1b[[A", {0x5E00}}}, console);
    console.setHeldModifiers(MOD_SHIFT);
    runTable({{"\x1b[[B", {0x5500}}, {"\t", {0x0F00}}}, console);
}

TEST(Decoder, DeviceAttributesAnswer) {
    Decoder d;
    auto evs = d.feed("a\x1b[?62;22cb", 0);
    ASSERT_EQ(evs.size(), 3u);
    EXPECT_EQ(evs[0].word, 0x1E61);
    EXPECT_EQ(evs[1].kind, InputEvent::DeviceAttributes);
    EXPECT_EQ(evs[2].word, 0x3062);
    // Shift+F3 in its old xterm form is no answer
    EXPECT_EQ(wordsOf(d.feed("\x1b[1;2R", 0)), std::vector<std::uint16_t>{0x5600});
}

TEST(BiosWord, ModifierPrecedenceAndGaps) {
    EXPECT_EQ(biosWord(Key::F1, 0, MOD_ALT | MOD_CTRL | MOD_SHIFT), 0x6800);
    EXPECT_EQ(biosWord(Key::F1, 0, MOD_CTRL | MOD_SHIFT), 0x5E00);
    EXPECT_EQ(biosWord(Key::Char, U'a', MOD_META), 0x1E00);
    EXPECT_EQ(biosWord(Key::Char, U'1', MOD_CTRL), std::nullopt); // a PC has no Ctrl+1
    EXPECT_EQ(biosWord(Key::Char, U'\u00e9', MOD_ALT), 0x0082);
    EXPECT_EQ(biosWord(Key::Ins, 0, 0), 0x5200);
    EXPECT_EQ(biosWord(Key::Backspace, 0, MOD_CTRL), 0x0E7F);
}

/*
 * Checks the emulated machine beneath the program: memory, strings with a fixed capacity, keyboard
 * buffer, exit chain, parameters, DOS memory blocks, character set and settings from the
 * environment. Tests that need a machine boot it anew, so nothing carries over between them. Code
 * that may end the program or run out of script goes through the harness's run function, which
 * returns and reports how it ended.
 */
#include "platform/dos/process.h"
#include "platform/platform.h"
#include "platform/pc/bios.h"
#include "platform/pc/cp437.h"
#include "platform/pc/keys.h"
#include "platform/pc/layout.h"
#include "platform/pc/memory.h"
#include "platform/pstring.h"
#include "platform/rtl/system.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace platform;
using pc::FarPtr;

namespace {

TEST(Memory, FarAddressesWrapAtOneMegabyte) {
    tx::test::boot();
    // 0xFFFF * 16 + 0x10 is 0x100000, one past the last byte, and wraps to 0. The next case gives
    // 0x10FFEF and wraps to 0xFFEF.
    EXPECT_EQ(FarPtr(0xFFFF, 0x0010).linear(), 0u);
    EXPECT_EQ(FarPtr(0xFFFF, 0xFFFF).linear(), 0xFFEFu);
    // Words are stored low byte first, so 0xCD goes into the last byte of memory and 0xAB into
    // byte 0.
    pc::mem().setWord(FarPtr(0xFFFF, 0x000F), 0xABCD); // last byte, then byte 0
    EXPECT_EQ(pc::mem().byte(0xFFFFFu), 0xCD);
    EXPECT_EQ(pc::mem().byte(0u), 0xAB);
    char buf[4] = {1, 2, 3, 4};
    // The four bytes land at 0xFFFFE, 0xFFFFF, 0 and 1.
    pc::mem().write(0xFFFFEu, buf, 4);
    EXPECT_EQ(pc::mem().byte(1u), 4);
}

TEST(Memory, RecordsCopyInAndOut) {
    tx::test::boot();
    struct Rec {
        std::uint16_t a;
        Str<12> name;
    };
    pc::Ref<Rec> r{FarPtr(0x2000, 0)};
    r.set(Rec{7, "FILE.TXT"});
    EXPECT_EQ(r.get().a, 7);
    EXPECT_EQ(r.get().name, "FILE.TXT");
}

TEST(Strings, CutAtCapacityOnEveryAssignment) {
    Str<4> s = "abcdef";
    EXPECT_EQ(s, "abcd");
    // The sum has six characters; the cut happens on assignment, not while joining.
    s = Str<255>("xy") + "zzzz";
    EXPECT_EQ(s, "xyzz");
    // The string is already full, so nothing is added.
    s += "more";
    EXPECT_EQ(s.length(), 4u);
    String t = "hello world";
    EXPECT_EQ(pos("world", t), 7u);
    // Positions count from 1, and a count beyond the end takes just what is there.
    EXPECT_EQ(copy(t, 7, 100), "world");
    del(t, 6, 6);
    EXPECT_EQ(t, "hello");
    // Position 6 is one past the end of "hello", so the text is appended.
    insert("!!", t, 6);
    EXPECT_EQ(t, "hello!!");
}

TEST(Keyboard, BufferHoldsFifteenKeysInOrder) {
    tx::test::boot();
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(bios::kbdPush(static_cast<std::uint16_t>(0x1E61 + i)));
    EXPECT_FALSE(bios::kbdPush(0x1E00)); // the sixteenth is dropped with a beep
    EXPECT_EQ(display::headless::instance().tones(), 1u);
    EXPECT_EQ(bios::kbdCount(), 15);
    std::uint16_t w;
    // Peeking leaves the key in the buffer; the loop below still reads it first.
    ASSERT_TRUE(bios::kbdPeek(w));
    EXPECT_EQ(w, 0x1E61);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(bios::kbdRead(), 0x1E61 + i);
    EXPECT_EQ(bios::kbdCount(), 0);
}

// The high byte is the scan code and the low byte the character: "a" is 0x1E and 0x61. Function
// keys have no character, so their low byte is 0.
TEST(Keyboard, NamedKeysGiveBiosWords) {
    struct Case {
        const char* name;
        std::uint16_t word;
    } cases[] = {{"F1", 0x3B00},        {"Shift+F1", 0x5400},       {"Ctrl+F10", 0x6700},
                 {"Alt+F1", 0x6800},    {"Alt+M", 0x3200},          {"Alt+1", 0x7800},
                 {"Alt+0", 0x8100},     {"Enter", 0x1C0D},          {"Esc", 0x011B},
                 {"Shift+Tab", 0x0F00}, {"Ctrl+PgUp", 0x8400},      {"a", 0x1E61},
                 {"Y", 0x1559},         {"Ctrl+Backspace", 0x0E7F}, {"Ins", 0x5200}};
    for (auto& c : cases) {
        auto w = keys::word(c.name);
        ASSERT_TRUE(w) << c.name;
        EXPECT_EQ(*w, c.word) << c.name;
    }
    EXPECT_FALSE(keys::word("NoSuchKey"));
}

TEST(Headless, AWaitAfterTheScriptEndsFailsAtOnceWithTheScreen) {
    tx::test::boot();
    auto& h = display::headless::instance();
    int ran = 0;
    h.script({[&] {
        ++ran;
        display::headless::press("x");
    }});
    // The first read is served by the script's only step. The second finds no step left and must
    // end the run rather than wait forever.
    auto r = tx::test::run([] {
        EXPECT_EQ(bios::kbdRead() & 0xFF, 'x');
        bios::kbdRead(); // nothing left in the script
        ADD_FAILURE() << "the second read should not return";
    });
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(r.scriptEnded);
    EXPECT_EQ(r.screen.size(), 25u * 81u);
}

TEST(Headless, AStepRunsOnlyWhenThePollRepeats) {
    tx::test::boot();
    auto& h = display::headless::instance();
    h.script({[] { display::headless::press("Enter"); }});
    std::uint16_t w;
    EXPECT_FALSE(bios::kbdPeek(w)); // a single empty poll is only a check
    EXPECT_EQ(h.stepsLeft(), 1u);
    EXPECT_TRUE(bios::kbdPeek(w)); // the second in a row is a wait
    EXPECT_EQ(w, 0x1C0D);
}

TEST(Halt, RunsExitProceduresLastRegisteredFirst) {
    tx::test::boot();
    static std::string order;
    // Static, because the exit procedures are lambdas without captures and can reach only such
    // variables.
    static rtl::Proc savedA, savedB;
    order.clear();
    savedA = rtl::ExitProc;
    // Each procedure puts back the one it found, so halt meets the earlier one next. B was
    // installed last and restores A, which gives "BA".
    rtl::ExitProc = [] {
        order += "A";
        rtl::ExitProc = savedA;
    };
    savedB = rtl::ExitProc;
    rtl::ExitProc = [] {
        order += "B";
        rtl::ExitProc = savedB;
    };
    auto r = tx::test::run([] { rtl::halt(3); });
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(order, "BA");
}

TEST(Params, SplitOnBlanksAsDos) {
    tx::test::boot({.args = {"/C3", "B:  V:DISK", "x"}});
    // The second argument holds a blank run and splits in two, so three arguments make four
    // parameters. Numbering starts at 1, and an index past the end gives an empty string.
    ASSERT_EQ(rtl::paramCount(), 4);
    EXPECT_EQ(rtl::paramStr(2), "B:");
    EXPECT_EQ(rtl::paramStr(3), "V:DISK");
    EXPECT_EQ(rtl::paramStr(5), "");
}

TEST(Params, PathSplitterKeepsDosLengths) {
    Str<67> d;
    Str<8> n;
    Str<4> e;
    // The directory keeps its closing backslash or colon and the extension its dot.
    rtl::fsplit("C:\\TOOLS\\TORNELIX.EXE", d, n, e);
    EXPECT_EQ(d, "C:\\TOOLS\\");
    EXPECT_EQ(n, "TORNELIX");
    EXPECT_EQ(e, ".EXE");
    rtl::fsplit("A:FORMAT", d, n, e);
    EXPECT_EQ(d, "A:");
    EXPECT_EQ(n, "FORMAT");
    EXPECT_EQ(e, "");
}

TEST(Dos, ProgramBlockSitsBehindItsMcbAndResizesByDosRules) {
    tx::test::boot();
    auto psp = dos::getPSP();
    // The control block fills the one paragraph in front of the program's segment.
    auto mcb = pc::mem().get<dos::MCB>(FarPtr(static_cast<std::uint16_t>(psp - 1), 0));
    // Copied into plain variables first, because EXPECT_EQ binds references to its arguments.
    std::uint16_t owner = mcb.owner, size = mcb.size;
    EXPECT_EQ(mcb.kind, 'M');
    EXPECT_EQ(owner, psp);
    EXPECT_EQ(size, pc::PROGRAM_PARAGRAPHS);
    std::uint16_t max = 0;
    // Asking for too much fails with DOS error 8 and puts the largest possible size into max,
    // which the next call then requests.
    EXPECT_EQ(dos::resizeBlock(psp, 0xFFFF, max), 8);
    EXPECT_EQ(max, dos::topOfMemory() - psp);
    EXPECT_EQ(dos::resizeBlock(psp, max, max), 0);
    mcb = pc::mem().get<dos::MCB>(FarPtr(static_cast<std::uint16_t>(psp - 1), 0));
    // Grown to the top of memory, the block is the last one, which DOS marks with Z.
    EXPECT_EQ(mcb.kind, 'Z');
    // Shrinking splits off the rest. Its new control block starts right behind the program,
    // becomes the last one, and has owner 0, meaning free.
    EXPECT_EQ(dos::resizeBlock(psp, pc::PROGRAM_PARAGRAPHS, max), 0);
    auto rest = pc::mem().get<dos::MCB>(
        FarPtr(static_cast<std::uint16_t>(psp + pc::PROGRAM_PARAGRAPHS), 0));
    std::uint16_t restOwner = rest.owner;
    EXPECT_EQ(rest.kind, 'Z');
    EXPECT_EQ(restOwner, 0);
    EXPECT_EQ(pc::mem().word(FarPtr(psp, 0x2C)), pc::ENV_SEG);
}

TEST(Cp437, RoundTripsEveryPrintableCharacter) {
    for (int c = 1; c < 256; ++c) {
        auto u = cp437::toUnicode(static_cast<std::uint8_t>(c));
        auto back = cp437::fromUnicode(u);
        ASSERT_TRUE(back) << c;
        EXPECT_EQ(*back, c);
    }
    // Left out of the loop above because it cannot come back: code 0 becomes a blank, which is
    // code 32.
    EXPECT_EQ(cp437::toUnicode(0), U' ');
    EXPECT_EQ(cp437::toUtf8("\xC9\xCD\xBB"), "╔═╗");
    // The euro sign has no place in code page 437 and is dropped, leaving only the byte for the
    // accented letter.
    EXPECT_EQ(cp437::fromUtf8("é€", true), "\x82");
}

} // namespace

namespace {

// Sets environment variables for one test and puts them back afterwards.
struct EnvVars {
    // Old values in the order they were replaced; an empty optional means the variable was not
    // set.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    // The old value is copied before the change, as the pointer from getenv may not outlive it. A
    // null value removes the variable.
    void set(const char* name, const char* value) {
        const char* was = std::getenv(name);
        saved.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Goes backwards, so a name set more than once ends up with its oldest value.
    ~EnvVars() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
    }
};

TEST(HostSettings, MemorySizeAndAdapterFromTheEnvironment) {
    // A null memory or video means that the variable is unset. Values out of range or unknown fall
    // back to 640 and colour with a note; 256 is accepted and 255 is not, and case does not matter
    // for the adapter.
    struct {
        const char *memory, *video;
        std::uint16_t kb;
        bios::Adapter adapter;
        const char* note; // nullptr: nothing to say
    } cases[] = {
        {nullptr, nullptr, 640, bios::Adapter::Color, nullptr},
        {"256", "mono", 256, bios::Adapter::Mono, nullptr},
        {"512", "MONO", 512, bios::Adapter::Mono, nullptr},
        {"640", "Cga", 640, bios::Adapter::Cga, nullptr},
        {"480", "Colour", 480, bios::Adapter::Color, nullptr},
        {"255", nullptr, 640, bios::Adapter::Color,
         "TORNELIX_MEMORY_KB=255 is not a number from 256 to 640; using 640"},
        {"1024", nullptr, 640, bios::Adapter::Color,
         "TORNELIX_MEMORY_KB=1024 is not a number from 256 to 640; using 640"},
        {"lots", nullptr, 640, bios::Adapter::Color,
         "TORNELIX_MEMORY_KB=lots is not a number from 256 to 640; using 640"},
        {nullptr, "vga", 640, bios::Adapter::Color,
         "TORNELIX_VIDEO=vga is not color, mono or cga; the screen is in colour"},
    };
    for (const auto& c : cases) {
        // Lives for one round only, so each case starts from the surrounding environment again.
        EnvVars env;
        env.set("TORNELIX_MEMORY_KB", c.memory);
        env.set("TORNELIX_VIDEO", c.video);
        // Removed so that a setting on the machine running the tests cannot affect the result.
        env.set("NO_COLOR", nullptr);
        char prog[] = "tornelix";
        char* argv[] = {prog, nullptr};
        BootConfig cfg = configFromEnvironment(1, argv);
        std::string label =
            std::string(c.memory ? c.memory : "-") + "/" + (c.video ? c.video : "-");
        EXPECT_EQ(cfg.machine.memoryKB, c.kb) << label;
        EXPECT_EQ(cfg.machine.adapter, c.adapter) << label;
        EXPECT_EQ(cfg.notes, c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{})
            << label;
    }
}

} // namespace

/*
 * Runs the DOS environment block and the starting of programs against a temporary host folder and
 * real child processes. Env changes host variables, maps C: to the test folder and reboots, so the
 * block is built from known values; Exec adds small shell scripts that leave their results as
 * files in the same folder. The tests then compare three views: the block the program sees, the
 * environment a child receives, and what DosError and dosExitCode report. Host variables belong to
 * the whole process, so they are changed through Env::set, which records the old value for
 * TearDown.
 */
#include "fixture.h"

#include "platform/pc/layout.h"

#include <csignal>

using namespace platform::dos;
using dostest::DosTest;
namespace pc = platform::pc;
namespace headless = platform::display::headless;

namespace {

// A last piece without a newline is kept, while a newline at the very end adds no empty entry:
// "a\nb\n" gives "a" and "b", and an empty string gives an empty list.
std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < s.size()) {
        std::size_t nl = s.find('\n', at);
        if (nl == std::string::npos) nl = s.size();
        out.push_back(s.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

// The entries of the environment block, in order.
std::vector<std::string> block() {
    std::vector<std::string> v;
    for (int i = 1; i <= envCount(); ++i) v.push_back(envStr(i).str());
    return v;
}

class Env : public DosTest {
  protected:
    // Old values in the order they were changed. A value that existed is stored behind a '=', so
    // an empty second string can only mean that the variable was not set, even if its value was
    // empty.
    std::vector<std::pair<std::string, std::string>> saved;
    void set(const std::string& k, const char* v) {
        const char* old = std::getenv(k.c_str());
        saved.emplace_back(k, old ? std::string("=") + old : std::string());
        if (v)
            ::setenv(k.c_str(), v, 1);
        else
            ::unsetenv(k.c_str());
    }
    void TearDown() override {
        // Goes backwards because one name can be saved twice: SetUp sets PATH and a test may set
        // it again. The oldest entry must be restored last, or the test's own PATH would stay
        // behind.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second.empty())
                ::unsetenv(it->first.c_str());
            else
                ::setenv(it->first.c_str(), it->second.c_str() + 1, 1);
        }
        DosTest::TearDown();
    }
    void SetUp() override {
        DosTest::SetUp();
        d.dir("bin");
        d.dir("Long Dir Name");
        set("TORNELIX_DRIVE_C", d.path.c_str());
        set("COMSPEC", nullptr);
        // The / binds before the +, so this is the real bin folder, a folder that does not exist,
        // an empty entry and the real folder with the long name.
        std::string path = d / "bin:/no/such/dir::" + d.path + "/Long Dir Name";
        set("PATH", path.c_str());
        set("TEMP", "/tmp");
        set("TX_EURO", "\xe2\x82\xac"); // no code page 437 form
        set("TX_CAFE", "caf\xc3\xa9");
        // Comes after the last set, so that the machine starts with these variables and this
        // drive.
        reboot();
    }
};

TEST_F(Env, BlockHoldsComspecPathThenTheRest) {
    auto b = block();
    ASSERT_GE(b.size(), 3u);
    EXPECT_EQ(b[0], "COMSPEC=Z:\\COMMAND.COM");
    EXPECT_EQ(b[1], "PATH=C:\\BIN;C:\\LONG_D~1;Z:\\");
    EXPECT_EQ(b[2], "TEMP=/tmp");
    EXPECT_EQ(std::count(b.begin(), b.end(), "TX_CAFE=CAF\x82"), 0); // case is kept
    EXPECT_EQ(std::count(b.begin(), b.end(), "TX_CAFE=caf\x82"), 1);
    for (auto& e : b) EXPECT_NE(e.rfind("TX_EURO=", 0), 0u) << e;
    EXPECT_EQ(getEnv("path").sv(), "C:\\BIN;C:\\LONG_D~1;Z:\\");
    EXPECT_EQ(getEnv("TX_NOTHING").sv(), "");

    // the closing NUL, the count word and the program's DOS path
    auto& m = pc::mem();
    // A segment times 16 is a linear address. The loop stops at two zero bytes in a row, the end
    // of the last entry and the end of the list; adding 2 then lands on the count word.
    std::uint32_t at = pc::ENV_SEG * 16u;
    while (m.byte(at) || m.byte(at + 1)) ++at;
    at += 2;
    EXPECT_EQ(m.word(at), 1);
    std::string prog;
    for (at += 2; m.byte(at); ++at) prog += static_cast<char>(m.byte(at));
    EXPECT_EQ(prog, "C:\\TORNELIX.EXE");
}

TEST_F(Env, ALongHostPathKeepsZWithinTheProgramsView) {
    // 1,000 characters of host PATH, every directory real
    std::string host;
    for (int k = 0; host.size() < 1000; ++k) {
        std::string name = "tools" + std::to_string(k);
        d.dir(name);
        host += (host.empty() ? "" : ":") + d.path + "/" + name;
    }
    set("PATH", host.c_str());
    reboot();
    platform::String view = getEnv("PATH");
    // Strictly less than 255, so a view filled up to 255 characters and cut there would fail.
    EXPECT_LT(view.length(), 255u);
    EXPECT_EQ(view.sv().substr(0, 16), "C:\\TOOLS0;C:\\TOO");
    EXPECT_TRUE(view.sv().ends_with(";Z:\\")) << view.str();
    // the block and the program's view agree: nothing was cut off
    for (const auto& e : block())
        if (e.rfind("PATH=", 0) == 0) {
            EXPECT_EQ(e.substr(5), view.str());
        }
    // programs started from the program still get the host's PATH whole
    auto child = childEnvironment();
    EXPECT_NE(std::find(child.begin(), child.end(), "PATH=" + host), child.end());
}

TEST_F(Env, ChildGetsTheHostEnvironmentOverlaidByTheBlock) {
    // unchanged, PATH goes back exactly as the host had it
    auto child = childEnvironment();
    // Captures child by reference, so after the list is fetched again below, the same lambda
    // searches the new one.
    auto has = [&](const std::string& e) {
        return std::find(child.begin(), child.end(), e) != child.end();
    };
    EXPECT_TRUE(has("PATH=" + std::string(std::getenv("PATH"))));
    EXPECT_TRUE(has("TX_EURO=\xe2\x82\xac")); // not in the block, not lost either
    EXPECT_TRUE(has("TX_CAFE=caf\xc3\xa9"));

    // what the program put in its block reaches the child
    writeEnvironment({"COMSPEC=Z:\\COMMAND.COM", "PATH=C:\\LONG_D~1;C:\\BIN\\;Z:\\", "SHELLLEVEL=2",
                      "TX_CAFE=th\x82"},
                     "C:\\TORNELIX.EXE");
    child = childEnvironment();
    EXPECT_TRUE(has("PATH=" + d.path + "/Long Dir Name:" + d.path + "/bin"));
    EXPECT_TRUE(has("SHELLLEVEL=2"));
    EXPECT_TRUE(has("TX_CAFE=th\xc3\xa9"));
    // The new block does not name TX_EURO either, but that must not count as the program having
    // deleted it.
    EXPECT_TRUE(has("TX_EURO=\xe2\x82\xac"));
    EXPECT_TRUE(has("COMSPEC=Z:\\COMMAND.COM"));
}

TEST_F(Env, HostComspecWinsAndProgramPathFollowsTheExecutable) {
    set("COMSPEC", "C:\\BIN\\SHELL.COM");
    d.file("bin/tornelix");
    reboot();
    EXPECT_EQ(block()[0], "COMSPEC=C:\\BIN\\SHELL.COM");
    EXPECT_EQ(programPathFor(d / "bin/tornelix", "C:\\X.EXE"), "C:\\BIN\\TORNELIX");
    // Without an executable path the second argument is the answer.
    EXPECT_EQ(programPathFor("", "C:\\X.EXE"), "C:\\X.EXE");
}

// Counts the hand-overs of the terminal around a child.
struct Watching : headless::Headless {
    int handed = 0, taken = 0;
    void handOver() override { ++handed; }
    void takeBack() override {
        // Each take-back needs exactly one hand-over before it: at the first child handed is 1
        // while taken is still 0.
        EXPECT_EQ(handed, taken + 1);
        ++taken;
    }
};

class Exec : public Env {
  protected:
    void script(const std::string& name, const std::string& body, bool executable = true) {
        d.file(name, body);
        ::chmod((d / name).c_str(), executable ? 0755 : 0644);
    }
    std::string out() { return dostest::slurp(d / "out.txt"); }
};

TEST_F(Exec, TailIsSplitOnBlanksAndNeverSeenByAShell) {
    script("ARGS.BAT",
           "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"${0%/*}/out.txt\"\n");
    // Blanks at either end must give no empty arguments, and quotes do not group. ${IFS} keeps the
    // touch command free of blanks, so it stays one argument that only a shell would take apart.
    exec("C:\\ARGS.BAT", "  one   two\tthree $HOME;touch${IFS}x `id` \"q r\" ");
    EXPECT_EQ(DosError, 0);
    EXPECT_EQ(dosExitCode(), 0);
    EXPECT_EQ(lines(out()),
              (std::vector<std::string>{"[one]", "[two]", "[three]", "[$HOME;touch${IFS}x]",
                                        "[`id`]", "[\"q]", "[r\"]"}));
    EXPECT_FALSE(std::filesystem::exists(d / "x"));
}

TEST_F(Exec, BatchWithoutInterpreterLineRunsWithBinSh) {
    // With no #! line the host cannot execute this file directly; exit code 3 and the output show
    // that it ran all the same.
    script("PLAIN.BAT", "echo plain \"$1\" > \"${0%/*}/out.txt\"\nexit 3\n");
    exec("c:\\plain.bat", "arg");
    EXPECT_EQ(DosError, 0);
    EXPECT_EQ(dosExitCode(), 3);
    EXPECT_EQ(out(), "plain arg\n");
}

TEST_F(Exec, ProgramFileExitCodeEnvironmentAndDirectory) {
    script("bin/TOOL.COM",
           "#!/bin/sh\necho \"$TX_CAFE|$SHELLLEVEL|$(pwd)\" > " + (d / "out.txt") + "\nexit 42\n",
           true);
    d.dir("Work");
    ASSERT_EQ(changeDir("C:\\WORK"), 0);
    // Byte 82h is the code page 437 form of the accented e; the child must see it as the UTF-8
    // bytes C3 A9.
    writeEnvironment({"PATH=C:\\BIN;Z:\\", "SHELLLEVEL=1", "TX_CAFE=caf\x82"}, "C:\\T.EXE");
    exec("C:\\BIN\\TOOL.COM", "");
    EXPECT_EQ(DosError, 0);
    EXPECT_EQ(dosExitCode(), 42);
    EXPECT_EQ(dosExitCode(), 0); // taken once, as DOS gives it
    EXPECT_EQ(out(), "caf\xc3\xa9|1|" + d.path + "/Work\n");
}

TEST_F(Exec, FailuresAreDosErrorsAndStartNothing) {
    exec("C:\\NOPE.COM", "x");
    EXPECT_EQ(DosError, 2);
    exec("C:\\NODIR\\NOPE.COM", "x");
    EXPECT_EQ(DosError, 3);
    exec("", "");
    EXPECT_EQ(DosError, 2);
    exec("C:\\BIN", "");
    EXPECT_EQ(DosError, 5);
    script("NOEXEC.COM", "#!/bin/sh\ntouch " + (d / "ran") + "\n", false);
    exec("C:\\NOEXEC.COM", "");
    EXPECT_EQ(DosError, 5);
    // The mode allows execution but the content is nothing the host can load. Unlike a batch file,
    // an EXE gets no second try through sh and ends in 11.
    script("JUNK.EXE", "\x01\x02junk", true);
    exec("C:\\JUNK.EXE", "");
    EXPECT_EQ(DosError, 11);
    // a batch file is a script: one that may not be executed is not run through sh
    script("FORMAT.BAT", "touch " + (d / "ran") + "\n", false);
    exec("C:\\FORMAT.BAT", "A:");
    EXPECT_EQ(DosError, 5);
    EXPECT_FALSE(std::filesystem::exists(d / "ran"));
}

// A program is found as its full path names it: a folder, no name, a
// wildcard, an unmapped drive or a name DOS refuses start nothing.
TEST_F(Exec, NamesThatAreNoProgramFile) {
    script("bin/TOOL.COM", "#!/bin/sh\necho > " + (d / "ran") + "\n", true);
    // A trailing backslash or "\." names BIN itself and gives 5 as a folder does; "\.." leads to
    // the root and gives the same 2 as "C:\".
    const std::pair<const char*, std::uint16_t> cases[] = {
        {"C:\\BIN\\", 5},    {"C:\\BIN\\.", 5},         {"C:\\BIN\\..", 2},
        {"C:\\", 2},         {"C:\\BIN\\*.COM", 2},     {"C:\\BIN\\TOO?.COM", 2},
        {"Q:\\TOOL.COM", 3}, {"C:\\BIN\\TO+OL.COM", 3},
    };
    for (const auto& [name, error] : cases) {
        exec(name, "");
        EXPECT_EQ(DosError, error) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(d / "ran"));
    // The counter-check: the script does leave its mark when started, so the missing file above
    // proves that nothing ran. A "\." inside the path is stepped over.
    exec("C:\\BIN\\.\\TOOL.COM", "");
    EXPECT_EQ(DosError, 0);
    EXPECT_TRUE(std::filesystem::exists(d / "ran"));
}

TEST_F(Exec, ChildEndedBySignalHasRun) {
    script("KILL.BAT", "#!/bin/sh\nkill -TERM $$\n");
    exec("C:\\KILL.BAT", "");
    EXPECT_EQ(DosError, 0);
    // The low byte is 128 plus the signal, as shells count it, and 100h marks an abnormal end.
    // With SIGTERM as 15 that is 100h + 8Fh = 18Fh. DosError stays 0 because the program did
    // start.
    EXPECT_EQ(dosExitCode(), 0x100 | (128 + SIGTERM));
}

TEST_F(Exec, TerminalIsHandedOverAndFreeMemoryOverwritten) {
    Watching w;
    platform::display::install(&w);
    script("T.BAT", "exit 0\n");
    // the program's block and a byte in the free memory above it
    auto& m = pc::mem();
    // The first paragraph after the program's block is skipped, then 100 bytes more, so this byte
    // lies outside the program. The byte at PSP offset 90h lies inside and must survive the child.
    std::uint32_t free = (pc::PSP_SEG + pc::PROGRAM_PARAGRAPHS + 1) * 16u + 100;
    m.setByte(free, 0x11);
    m.setByte(pc::PSP_SEG * 16u + 0x90, 0x22);
    exec("C:\\T.BAT", "");
    EXPECT_EQ(DosError, 0);
    EXPECT_EQ(w.handed, 1);
    EXPECT_EQ(w.taken, 1);
    EXPECT_EQ(m.byte(free), EXEC_FILL);
    EXPECT_EQ(m.byte(pc::PSP_SEG * 16u + 0x90), 0x22);
    // w lives on this function's stack, so the shared display has to be installed again before the
    // function returns.
    platform::display::install(&headless::instance());
}

} // namespace

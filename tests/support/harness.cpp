#include "tests/support/harness.h"

#include "platform/rtl/console.h"
#include "platform/rtl/system.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace tx::test {

namespace {
std::string g_stdout;

// The default diskette images go to a fresh state directory of this test
// program, never to the user's; tests that need their own set it themselves.
struct StateDir {
    std::string dir;
    pid_t owner = ::getpid();
    StateDir() {
        // a legal 8.3 name: the state folder in it is where the program parks
        // its heap, and an alias (~N) could move while sibling folders come and go
        char t[32];
        std::snprintf(t, sizeof t, "/tmp/T%07d", static_cast<int>(owner % 10000000));
        std::error_code ec;
        std::filesystem::remove_all(t, ec); // left by an earlier process of this number
        if (std::filesystem::create_directory(t, ec)) {
            dir = t;
            ::setenv("XDG_STATE_HOME", t, 1);
        }
    }
    ~StateDir() {
        std::error_code ec;
        if (!dir.empty() && ::getpid() == owner) std::filesystem::remove_all(dir, ec);
    }
} g_stateDir;
} // namespace

void boot(const Machine& m) {
    // The programs a test runs (FORMAT.COM, the shell) must not wait on the
    // terminal the tests were started from: their keys come from the script.
    static bool detached = [] {
        int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null >= 0 && ::isatty(0)) ::dup2(null, 0);
        if (null >= 0) ::close(null);
        return true;
    }();
    (void)detached;
    auto& h = platform::display::headless::instance();
    h.reset();
    platform::display::install(&h);
    g_stdout.clear();
    platform::rtl::console::setStdoutSink([](std::string_view s) { g_stdout += s; });
    platform::BootConfig cfg;
    cfg.machine.adapter = m.adapter;
    cfg.machine.memoryKB = m.memoryKB;
    cfg.args = m.args;
    cfg.options = m.options;
    // the program's own path, in the state folder of this test program, so
    // parallel tests never share parking files
    if (!g_stateDir.dir.empty()) {
        std::string exe = g_stateDir.dir + "/TORNELIX.EXE";
        if (!std::filesystem::exists(exe)) std::fclose(std::fopen(exe.c_str(), "w"));
        cfg.hostProgramPath = exe;
    }
    platform::boot(cfg);
}

RunResult run(const std::function<void()>& code) {
    RunResult r;
    try {
        code();
    } catch (const platform::rtl::Halt& h) {
        r.halted = true;
        r.exitCode = h.code;
    } catch (const platform::display::headless::ScriptEnded& e) {
        r.scriptEnded = true;
        r.screen = platform::display::headless::screenDump();
    }
    return r;
}

RunResult runScript(std::vector<platform::display::headless::Step> steps,
                    const std::function<void()>& code, std::size_t left, const char* callerFile,
                    int callerLine) {
    ::testing::ScopedTrace trace(callerFile, callerLine, "the script run from here");
    auto& h = platform::display::headless::instance();
    h.script(std::move(steps));
    RunResult r = run(code);
    EXPECT_FALSE(r.scriptEnded) << "the program waited past the script on\n" << r.screen;
    EXPECT_EQ(h.stepsLeft(), left) << "steps the program never reached";
    return r;
}

const std::string& capturedStdout() {
    return g_stdout;
}

std::string caseName(std::string_view text) {
    std::string name;
    for (char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            name += c;
            continue;
        }
        switch (c) {
        case '/': name += "Slash"; break;
        case '\\': name += "Backslash"; break;
        case '?': name += "Q"; break;
        case '-': name += "Dash"; break;
        case ':': name += "Colon"; break;
        case '"': name += "Quote"; break;
        case '=': name += "Eq"; break;
        case ' ': name += "_"; break;
        default: name += "X"; break;
        }
    }
    return name.empty() ? "Empty" : name;
}

std::string caseName(const std::vector<std::string>& args) {
    std::string joined;
    for (const auto& a : args) joined += (joined.empty() ? "" : " ") + a;
    return caseName(joined);
}

std::string withSbin(const std::string& command) {
    return "PATH=\"${PATH:-/usr/bin:/bin}:/usr/sbin:/sbin\"; LC_ALL=C.UTF-8; export PATH LC_ALL; " +
           command;
}

} // namespace tx::test

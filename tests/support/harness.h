// Test harness: a fresh headless machine per test and a way to run program code
// until it halts or waits after the script has ended.
#pragma once

#include "platform/display/headless.h"
#include "platform/dos/errors.h"
#include "platform/platform.h"

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tx::test {

struct Machine {
    platform::bios::Adapter adapter = platform::bios::Adapter::Color;
    std::uint16_t memoryKB = 640;
    std::vector<std::string> args;
    // how the program tells its options from host paths (none: every word a path)
    platform::dos::OptionForms options = {};
};

// Boots the emulated PC on the headless back end with an empty script.
void boot(const Machine& m = {});

struct RunResult {
    bool halted = false; // the program called halt
    int exitCode = 0;
    bool scriptEnded = false; // it waited for a key after the last step
    std::string screen;       // the screen it waited on
};

// Runs code under the script; a wait after the last step ends the run.
RunResult run(const std::function<void()>& code);

// Runs code under these steps and fails the test when it waited for a key
// after the last one, or when other than `left` of them were never reached.
// A failure names the caller's line (taken with the builtins GCC and clang
// share: clang 14 cannot compile libstdc++'s std::source_location).
RunResult runScript(std::vector<platform::display::headless::Step> steps,
                    const std::function<void()>& code, std::size_t left = 0,
                    const char* callerFile = __builtin_FILE(), int callerLine = __builtin_LINE());

// Everything written to plain standard output since boot.
const std::string& capturedStdout();

// A command line for /bin/sh that also finds the tools dosfstools puts in
// sbin (mkfs.fat, fsck.fat), which a normal user's PATH lacks, and runs them
// in a UTF-8 locale: mtools shows and takes long names in the caller's one.
std::string withSbin(const std::string& command);

// A parameterised test's case name from the case's text ("/C5 b:" gives
// "SlashC5_bColon"): letters and digits stay, the rest is spelled out, so
// ctest's list and a failure say which case it is.
std::string caseName(std::string_view text);
std::string caseName(const std::vector<std::string>& args); // joined with "_"

} // namespace tx::test

namespace platform::dos {
inline void PrintTo(Status s, std::ostream* os) {
    *os << static_cast<std::uint16_t>(s);
}
} // namespace platform::dos

namespace platform::bios {
inline void PrintTo(Adapter a, std::ostream* os) {
    *os << (a == Adapter::Color ? "Color" : a == Adapter::Mono ? "Mono" : "Cga");
}
} // namespace platform::bios

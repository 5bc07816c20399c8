// Test harness: a fresh headless machine per test and a way to run program code
// until it halts or waits after the script has ended.
#pragma once

#include "platform/display/headless.h"
#include "platform/platform.h"

#include <functional>
#include <string>
#include <vector>

namespace tx::test {

struct Machine {
    platform::bios::Adapter adapter = platform::bios::Adapter::Color;
    std::uint16_t memoryKB = 640;
    std::vector<std::string> args;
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

// Everything written to plain standard output since boot.
const std::string& capturedStdout();

} // namespace tx::test

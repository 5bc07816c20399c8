// The whole program on the headless back end, in a temporary folder that is the
// current directory, with the diskette images and the state folder inside it.
#pragma once

#include "platform/display/headless.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace appscenario {

namespace hl = platform::display::headless;

class AppScenario : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Boots and runs MAIN under the script.
    tx::test::RunResult runMain(std::vector<std::string> args, std::vector<hl::Step> steps,
                                platform::bios::Adapter adapter = platform::bios::Adapter::Color,
                                std::uint16_t memoryKB = 640);

    std::string hostDir; // the temporary folder, the current directory
    std::string dosDir;  // its DOS name, no trailing backslash
    std::string oldCwd;
};

// Replaces the text of the open input box and presses Enter, a few keys per
// wait (the keyboard buffer holds 15).
std::vector<hl::Step> entry(const std::string& text);
void append(std::vector<hl::Step>& steps, std::vector<hl::Step> more);

// What the first pass of the menu loop, or any later wait, shows.
std::string screen();
bool shows(const std::string& utf8);
// The row that holds the text, 0 when none does.
int rowOf(const std::string& utf8);

} // namespace appscenario

// Copy scenarios: the whole program on the headless back end with a source
// folder as drive D:, diskette images as A: and B:, all in a temporary folder
// that is also the current directory. Written images are checked with mtools,
// fsck.fat and a reader of the FAT directory of their own.
#pragma once

#include "platform/display/headless.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace copyscenario {

namespace hl = platform::display::headless;

// A packed DOS stamp as a search reports it: date in the high word.
std::uint32_t dosStamp(int year, int month, int day, int hour, int minute, int second);

// One entry of a FAT image's root directory, read straight from the image.
struct RootEntry {
    std::string name; // "NAME.EXT"
    std::uint8_t attr = 0;
    std::uint32_t stamp = 0;
    std::uint32_t size = 0;
};

class CopyScenario : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Boots and runs MAIN with the arguments under the script; checks that
    // the script was used up and the program did not wait past it.
    tx::test::RunResult runMain(std::vector<std::string> args, std::vector<hl::Step> steps,
                                std::uint16_t memoryKB = 640);

    std::string host(const std::string& rel) const { return hostDir + "/" + rel; }
    std::string src(const std::string& name = "") const { return host("SRC/" + name); }

    // A file of `size` bytes whose contents depend on the seed, stamped.
    std::string writeSource(const std::string& name, std::size_t size, std::uint32_t stamp = 0,
                            unsigned seed = 1);
    static std::string contents(std::size_t size, unsigned seed);
    static void setStamp(const std::string& path, std::uint32_t stamp);

    // Diskette images. A formatted one is a fresh 1.44 MB FAT12 file system.
    void formattedImage(const std::string& path, const std::string& label = "");
    void blankImage(const std::string& path); // unformatted: all zero bytes
    std::string imageA() const { return host("A.IMG"); }
    // A formatted image holding files of its own, seeded apart from the source
    // (the n-th file's contents are contents(size, 100 + n)).
    void usedImage(const std::vector<std::pair<std::string, std::size_t>>& files,
                   const std::string& label = "", const std::string& image = "");
    static std::string bytesOf(const std::string& path);

    static std::vector<RootEntry> rootEntries(const std::string& image);
    static bool fsckClean(const std::string& image, std::string* report = nullptr);
    // mtools: the bare names and one file's contents.
    static std::vector<std::string> mdirNames(const std::string& image);
    static std::string mtype(const std::string& image, const std::string& name);
    static int sh(const std::string& command, std::string* out = nullptr);
    // Puts a host file onto an image.
    static void mcopyTo(const std::string& image, const std::string& hostFile,
                        const std::string& name);

    std::string hostDir;
    std::string oldCwd;
    std::uint32_t defaultStamp = 0;
};

// What a step may check.
std::string screen();
bool shows(const std::string& utf8);
// Source window text (page 0, columns 2..39) and destination window (41..79).
std::string sourceLine(int row);
std::string destLine(int row);
// The rows of the source window that hold text, trimmed.
std::vector<std::string> sourceWindow();
std::vector<std::string> destWindow();

// Steps for the common answers.
hl::Step key(const char* name);
hl::Step expectThen(const std::string& shown, const char* keyName);

} // namespace copyscenario

// Shared helpers of the diskette-drive tests: temporary folders, images made
// by the formatter, the independent checkers (fsck.fat, mtools) run as
// processes, and shorthand for the drive calls.
#pragma once

#include "platform/dos/drive.h"
#include "platform/dos/fat/blockdev.h"
#include "platform/dos/fat/fat.h"
#include "platform/dos/fat/format.h"
#include "platform/dos/fat/layout.h"
#include "platform/dos/fat/volume.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fattest {

using namespace platform::dos;
namespace fat = platform::dos::fat;

// 17 May 2024 10:20:30
constexpr std::uint32_t STAMP = (44u << 25 | 5u << 21 | 17u << 16) | (10u << 11 | 20u << 5 | 15u);
std::uint32_t fixedClock();

struct TempDir {
    TempDir();
    ~TempDir();
    std::string path;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Runs a command line (the test's own, with quoted paths); its output and exit code.
struct Shell {
    int code = -1;
    std::string out;
};
Shell sh(const std::string& cmd);
std::string q(const std::string& s); // single-quoted for sh

std::vector<std::uint8_t> readHost(const std::string& path);
void writeHost(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed);

// A formatted image in memory, and an image file made by the formatter.
std::vector<std::uint8_t> formatted(std::uint32_t kb, const char* label = nullptr);
void formatFile(const std::string& path, std::uint32_t kb, const char* label = nullptr);

// An image's boot sector, or the directory entry at a byte offset of it,
// changed through its record.
template <class F> void editBootSector(std::vector<std::uint8_t>& img, F change) {
    fat::BootSector b = fat::bootSector(img);
    change(b);
    std::memcpy(img.data(), &b, sizeof b);
}
inline fat::RawEntry entryAt(const std::vector<std::uint8_t>& img, std::size_t at) {
    fat::RawEntry e;
    std::memcpy(&e, img.data() + at, sizeof e);
    return e;
}
template <class F> void editEntry(std::vector<std::uint8_t>& img, std::size_t at, F change) {
    fat::RawEntry e = entryAt(img, at);
    change(e);
    std::memcpy(img.data() + at, &e, sizeof e);
}

std::unique_ptr<Drive> hostDrive(const std::string& path);
std::unique_ptr<Drive> memoryDrive(std::shared_ptr<fat::BlockDevice> dev);

// Writes a whole file through the drive: create, write, stamp, close.
std::uint16_t put(Drive& d, const DosPath& p, const std::vector<std::uint8_t>& bytes,
                  std::uint32_t stamp = STAMP);
// Reads a whole file back; status in err.
std::vector<std::uint8_t> get(Drive& d, const DosPath& p, std::uint16_t& err);
// The names a directory search shows, in order.
std::vector<std::string> names(Drive& d, const DosPath& dir, std::uint16_t& err);

// fsck.fat -n: true when it finds nothing to mend (its report in why).
bool fsckClean(const std::string& image, std::string& why);

} // namespace fattest

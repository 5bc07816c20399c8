/*
 * Gives each copy scenario its own scratch folder on the host, which serves as drive D: and holds
 * the source files and diskette images. Scenarios write sources with repeatable bytes and dates,
 * prepare an image, then boot the program and play scripted steps against it. Afterwards images
 * are judged from outside the program, by reading the root directory's raw bytes or by running
 * fsck.fat and mtools through one shell helper. File contents depend only on size and seed, so
 * expected bytes are computed again, not stored.
 */
#include "tests/scenario/copy_fixture.h"

#include "platform/dos/fat/layout.h"
#include "platform/dos/fat/volume.h"
#include "program/parseparms.h"
#include "program/tornelix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace copyscenario {

namespace fs = std::filesystem;
namespace fat = platform::dos::fat;

// Packs date over time, so later stamps compare greater. 2021-06-15 13:45:58 gives date 41<<9 |
// 6<<5 | 15 = 0x52CF and time 13<<11 | 45<<5 | 29 = 0x6DBD. An odd second loses one, and nothing
// checks ranges: the year must lie in 1980 to 2107.
std::uint32_t dosStamp(int year, int month, int day, int hour, int minute, int second) {
    std::uint32_t date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    std::uint32_t time = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
    return (date << 16) | time;
}

void CopyScenario::SetUp() {
    // mkdtemp writes the final name into this buffer, so it must be a writable array.
    char tmpl[] = "/tmp/cpXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    hostDir = tmpl;
    oldCwd = fs::current_path().string();
    fs::current_path(hostDir);
    fs::create_directory(src());
    setenv("HOME", hostDir.c_str(), 1);
    setenv("XDG_STATE_HOME", host("state").c_str(), 1);
    setenv("TORNELIX_DRIVE_A", imageA().c_str(), 1);
    setenv("TORNELIX_DRIVE_B", host("B.IMG").c_str(), 1);
    setenv("TORNELIX_DRIVE_D", hostDir.c_str(), 1);
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    defaultStamp = dosStamp(2021, 6, 15, 13, 45, 58);
}

void CopyScenario::TearDown() {
    // Leave the folder before deleting it, or the next SetUp could not read its current directory.
    fs::current_path(oldCwd);
    unsetenv("TORNELIX_DRIVE_D");
    std::error_code ec;
    // a write-protected image must not keep its folder
    for (auto& e : fs::recursive_directory_iterator(hostDir, ec))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(hostDir, ec);
}

tx::test::RunResult CopyScenario::runMain(std::vector<std::string> args,
                                          std::vector<hl::Step> steps, std::uint16_t memoryKB) {
    tx::test::boot({.memoryKB = memoryKB, .args = std::move(args)});
    // the host paths among the arguments, told from the options as main has them told
    platform::dos::mapHostPathParams(TORNELIX::OPTIONFORMS());
    return tx::test::runScript(std::move(steps), [] { TORNELIX::MAIN(); });
}

// The same size and seed give the same bytes, and a shorter size gives a beginning of the longer
// one. Bits 16 to 23 are taken because the low bits of such a generator repeat after short
// periods.
std::string CopyScenario::contents(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 12345;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

// Undoes dosStamp, as local time: year field 41 becomes tm_year 121, counted from 1900, and months
// count from 0.
void CopyScenario::setStamp(const std::string& path, std::uint32_t stamp) {
    std::tm t{};
    t.tm_year = static_cast<int>(stamp >> 25) + 80;
    t.tm_mon = static_cast<int>((stamp >> 21) & 15) - 1;
    t.tm_mday = static_cast<int>((stamp >> 16) & 31);
    t.tm_hour = static_cast<int>((stamp >> 11) & 31);
    t.tm_min = static_cast<int>((stamp >> 5) & 63);
    t.tm_sec = static_cast<int>((stamp & 31) * 2);
    // Lets mktime decide on daylight saving; a fixed value could shift the hour.
    t.tm_isdst = -1;
    std::time_t when = std::mktime(&t);
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::string CopyScenario::writeSource(const std::string& name, std::size_t size,
                                      std::uint32_t stamp, unsigned seed) {
    std::string path = src(name);
    {
        // The inner block closes the file before setStamp, since a later flush would replace the
        // date just set.
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        std::string c = contents(size, seed);
        f.write(c.data(), static_cast<std::streamsize>(c.size()));
    }
    setStamp(path, stamp ? stamp : defaultStamp);
    return path;
}

// Returns the exit code, or -1 when the command could not be started or did not exit normally.
// Output, errors included, is appended to out, which is not cleared first.
int CopyScenario::sh(const std::string& command, std::string* out) {
    std::string cmd = tx::test::withSbin(command) + (out ? " 2>&1" : " >/dev/null 2>&1");
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        if (out) out->append(buf.data(), n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void CopyScenario::formattedImage(const std::string& path, const std::string& label) {
    std::error_code ec;
    // mkfs.fat -C creates the file itself and refuses one that exists.
    fs::remove(path, ec);
    std::string cmd = "mkfs.fat -C -F 12 ";
    if (!label.empty()) cmd += "-n " + label + " ";
    // The size counts 1024-byte blocks: 1440 of them make the 1474560 bytes that blankImage uses
    // too.
    ASSERT_EQ(sh(cmd + "'" + path + "' 1440"), 0) << path;
}

void CopyScenario::blankImage(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    std::ofstream f(path, std::ios::binary);
    // Writing only the last byte sets the full length; the gap before it reads as zeros.
    f.seekp(1474560 - 1);
    f.put('\0');
}

namespace {

// A file that cannot be opened reads as an empty string.
std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

} // namespace

void CopyScenario::usedImage(const std::vector<std::pair<std::string, std::size_t>>& files,
                             const std::string& label, const std::string& image) {
    const std::string img = image.empty() ? imageA() : image;
    formattedImage(img, label);
    // File i, counted from 0, holds contents(size, 100 + i), so a test can work out the expected
    // bytes.
    unsigned seed = 100;
    for (const auto& [name, size] : files) {
        std::string tmp = host("tmp.bin");
        std::ofstream(tmp, std::ios::binary) << contents(size, seed++);
        mcopyTo(img, tmp, name);
        fs::remove(tmp);
    }
}

std::string CopyScenario::bytesOf(const std::string& path) {
    return readAll(path);
}

// Lists entries in their order on disk, reading the image directly. An image shorter than one
// sector gives an empty list, and a truncated one ends the scan early.
std::vector<RootEntry> CopyScenario::rootEntries(const std::string& image) {
    std::vector<RootEntry> out;
    std::string b = readAll(image);
    if (b.size() < 512) return out;
    fat::BootSector boot;
    std::memcpy(&boot, b.data(), sizeof boot);
    // The root directory follows the reserved sectors and all tables: with 1 reserved sector and 2
    // tables of 9, at (1 + 18) * 512 = 9728.
    std::size_t at = (boot.reservedSectors + std::size_t{boot.fatCount} * boot.sectorsPerFat) *
                     boot.bytesPerSector;
    for (std::size_t i = 0; i < boot.rootEntries && at + 32 * (i + 1) <= b.size(); ++i) {
        fat::RawEntry e;
        std::memcpy(&e, b.data() + at + 32 * i, sizeof e);
        // The end mark closes the directory, while a deleted entry or long-name slot is merely
        // stepped over.
        if (e.name[0] == fat::ENTRY_END) break;
        if (e.name[0] == fat::ENTRY_DELETED || e.attr == fat::ATTR_LONG_NAME) continue;
        std::string base(reinterpret_cast<const char*>(e.name), 8);
        std::string ext(reinterpret_cast<const char*>(e.name) + 8, 3);
        while (!base.empty() && base.back() == ' ') base.pop_back();
        while (!ext.empty() && ext.back() == ' ') ext.pop_back();
        RootEntry r;
        // The dot is not stored on disk, so it is added only when there is an extension.
        r.name = ext.empty() ? base : base + "." + ext;
        r.attr = e.attr;
        r.stamp = fat::entryStamp(e);
        r.size = e.size;
        out.push_back(r);
    }
    return out;
}

bool CopyScenario::fsckClean(const std::string& image, std::string* report) {
    std::string out;
    // With -n fsck.fat only reports and leaves the image unchanged.
    int rc = sh("fsck.fat -n '" + image + "'", &out);
    if (report) *report = out;
    return rc == 0;
}

std::vector<std::string> CopyScenario::mdirNames(const std::string& image) {
    std::string out;
    sh("mdir -b -i '" + image + "' ::", &out);
    std::vector<std::string> names;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Only lines starting with "::/" are names; error messages share the same output.
        if (line.rfind("::/", 0) != 0) continue;
        std::string n = line.substr(3);
        for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        names.push_back(n);
    }
    return names;
}

// Copies the file out and reads that, so binary bytes arrive unaltered. "<missing>" marks a failed
// copy, which keeps it apart from an empty file.
std::string CopyScenario::mtype(const std::string& image, const std::string& name) {
    std::string tmp = image + ".out";
    std::error_code ec;
    fs::remove(tmp, ec);
    if (sh("mcopy -n -i '" + image + "' '::" + name + "' '" + tmp + "'") != 0) return "<missing>";
    std::string c = readAll(tmp);
    fs::remove(tmp, ec);
    return c;
}

void CopyScenario::mcopyTo(const std::string& image, const std::string& hostFile,
                           const std::string& name) {
    // With -o mcopy replaces a file of the same name without asking.
    ASSERT_EQ(sh("mcopy -o -i '" + image + "' '" + hostFile + "' '::" + name + "'"), 0) << name;
}

std::string screen() {
    return hl::screenDump();
}

bool shows(const std::string& utf8) {
    return hl::screenContains(utf8);
}

namespace {
std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
// Blank rows are dropped, so an index into the result is not a screen row.
std::vector<std::string> windowLines(int col, int len) {
    std::vector<std::string> v;
    for (int r = 6; r <= 24; ++r) {
        std::string t = trimRight(hl::text(r, col, len, 0));
        if (!t.empty()) v.push_back(t);
    }
    return v;
}
} // namespace

std::string sourceLine(int row) {
    return hl::text(row, 2, 38, 0);
}

std::string destLine(int row) {
    return hl::text(row, 41, 39, 0);
}

std::vector<std::string> sourceWindow() {
    return windowLines(2, 38);
}

std::vector<std::string> destWindow() {
    return windowLines(41, 39);
}

// Only the pointer is captured, so the name must outlive the step, as a string literal does.
hl::Step key(const char* name) {
    return [name] { hl::press(name); };
}

hl::Step expectThen(const std::string& shown, const char* keyName) {
    return [shown, keyName] {
        // A mismatch is recorded without stopping, so the key is still pressed and the script goes
        // on.
        EXPECT_TRUE(shows(shown)) << "expected \"" << shown << "\" on\n" << screen();
        hl::press(keyName);
    };
}

} // namespace copyscenario

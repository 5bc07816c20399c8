/*
 * Builds diskette images, drives over them and whole-file transfers for the tests, with contents
 * and stamps that come out the same in each run. An image starts as bytes in memory from
 * formatted, and formatFile puts it in a host file; memoryDrive or hostDrive then lays a drive
 * over it. put, get and names make the drive calls in the order these need and hand back the first
 * error, and fsckClean has an image judged by an outside program.
 */
#include "fat_support.h"

#include "tests/support/harness.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/wait.h>

namespace fattest {

std::uint32_t fixedClock() {
    return STAMP;
}

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/txfat-XXXXXX";
    path = ::mkdtemp(tmpl);
}
TempDir::~TempDir() {
    // Write permission comes back first, since rm cannot empty a directory it may not write to.
    std::system(("chmod -R u+w " + q(path) + "; rm -rf " + q(path)).c_str());
}

std::string q(const std::string& s) {
    std::string r = "'";
    // A quote inside the text closes the string, adds an escaped quote and opens it again: it's
    // becomes 'it'\''s'.
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

Shell sh(const std::string& cmd) {
    Shell r;
    FILE* p = ::popen((tx::test::withSbin(cmd) + " 2>&1").c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int st = ::pclose(p);
    // A command ended by a signal has no exit code and gives -1, the same as when popen fails.
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::vector<std::uint8_t> readHost(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

void writeHost(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed) {
    // The C++ standard fixes this generator's sequence, so a test can call again with the same
    // seed instead of keeping the data.
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

std::vector<std::uint8_t> formatted(std::uint32_t kb, const char* label) {
    fat::FormatOptions o;
    o.geometry = fat::geometryForKB(kb);
    o.quick = true;
    o.serial = 0x12345678;
    o.stamp = STAMP;
    if (label) o.hasLabel = fat::makeLabel(label, o.label);
    fat::MemoryDevice dev(o.geometry->bytes());
    EXPECT_EQ(fat::formatMedium(dev, o), 0);
    return dev.bytes();
}

void formatFile(const std::string& path, std::uint32_t kb, const char* label) {
    writeHost(path, formatted(kb, label));
}

std::unique_ptr<Drive> hostDrive(const std::string& path) {
    return fat::makeFatDrive(fat::hostMedium(path), path, fixedClock);
}

std::unique_ptr<Drive> memoryDrive(std::shared_ptr<fat::BlockDevice> dev) {
    // The device is shared, so a test can keep its own pointer and look at the bytes under the
    // drive.
    return fat::makeFatDrive(std::make_unique<fat::FixedMedium>(std::move(dev)), {}, fixedClock);
}

std::uint16_t put(Drive& d, const DosPath& p, const std::vector<std::uint8_t>& bytes,
                  std::uint32_t stamp) {
    std::unique_ptr<File> f;
    if (std::uint16_t e = d.create(p, 0, f)) return e;
    std::uint32_t done = 0;
    std::uint16_t e = bytes.empty()
                          ? Status(0)
                          : f->write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), done);
    if (e == 0 && done != bytes.size()) e = 1; // short: the test's own marker
    // Stamp and close run even after a failed write, but their errors count only if nothing failed
    // before.
    if (std::uint16_t s = f->setStamp(stamp); e == 0) e = s;
    if (std::uint16_t c = f->close(); e == 0) e = c;
    return e;
}

std::vector<std::uint8_t> get(Drive& d, const DosPath& p, std::uint16_t& err) {
    std::unique_ptr<File> f;
    std::vector<std::uint8_t> out;
    if ((err = d.open(p, OpenMode::Read, f))) return out;
    out.resize(f->size());
    std::uint32_t done = 0;
    err = f->read(out.data(), static_cast<std::uint32_t>(out.size()), done);
    // Cut to what arrived, so a read that fails midway still returns the part before it.
    out.resize(done);
    if (std::uint16_t c = f->close(); err == 0) err = c;
    return out;
}

std::vector<std::string> names(Drive& d, const DosPath& dir, std::uint16_t& err) {
    std::vector<std::string> out;
    std::uint32_t token = 0, pos = 0;
    if ((err = d.openDir(dir, token))) return out;
    DirEntry e;
    while ((err = d.readDir(token, pos, e)) == 0) out.push_back(e.name);
    // The end of the listing is the normal way out; another error stays, beside the names read so
    // far.
    if (err == ERR_NO_MORE_FILES) err = 0;
    return out;
}

bool fsckClean(const std::string& image, std::string& why) {
    Shell r = sh("fsck.fat -n " + q(image));
    why = r.out;
    return r.code == 0;
}

} // namespace fattest

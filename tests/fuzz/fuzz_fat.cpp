// The FAT reader and writer against hostile media. An input is either a raw
// image (first byte even) or a list of patches over a small, valid, populated
// FAT12 image (first byte odd: repeated offset (2 bytes, scaled over the image),
// length (1 byte), bytes), which reaches the deep paths quickly. Whatever the
// image holds, the drive must not crash, hang, touch a byte outside the medium,
// or leave the FAT copies unequal after a file it reported as written.
#include "platform/dos/fat/fat.h"
#include "platform/dos/fat/format.h"
#include "platform/dos/fat/layout.h"
#include "platform/dos/fat/volume.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace platform::dos;
namespace fat = platform::dos::fat;

constexpr std::uint32_t STAMP = 0x58B15293;
std::uint32_t clock() {
    return STAMP;
}

void check(bool ok) {
    if (!ok) std::abort();
}

// A medium on which any access outside its bounds is a bug of the reader. The
// bound is worked out here, wide enough not to wrap, rather than asked of the
// drive's own check, which must not be the one that judges it.
class StrictDevice : public fat::MemoryDevice {
  public:
    using MemoryDevice::MemoryDevice;
    platform::dos::Status read(std::uint64_t off, std::uint8_t* b, std::size_t n) override {
        checkBounds(off, n);
        return MemoryDevice::read(off, b, n);
    }
    platform::dos::Status write(std::uint64_t off, const std::uint8_t* b, std::size_t n) override {
        checkBounds(off, n);
        return MemoryDevice::write(off, b, n);
    }

  private:
    void checkBounds(std::uint64_t off, std::size_t n) const {
        check(static_cast<unsigned __int128>(off) + n <= size());
    }
};

std::unique_ptr<Drive> driveOn(std::shared_ptr<fat::BlockDevice> dev) {
    return fat::makeFatDrive(std::make_unique<fat::FixedMedium>(std::move(dev)), {}, clock);
}

void put(Drive& d, const DosPath& p, std::size_t n) {
    std::unique_ptr<File> f;
    check(d.create(p, 0, f) == 0);
    std::vector<std::uint8_t> data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    std::uint32_t done = 0;
    if (n) check(f->write(data.data(), static_cast<std::uint32_t>(n), done) == 0 && done == n);
    check(f->close() == 0);
}

// 256 sectors, one sector per cluster, 32 root entries: files, a long name,
// a label, a deleted entry and a subdirectory with files of its own.
const std::vector<std::uint8_t>& templateImage() {
    static const std::vector<std::uint8_t> image = [] {
        static constexpr fat::Geometry tiny{128, "tiny", 256, 1, 32, 0xF0, 1, 8, 2};
        fat::FormatOptions o;
        o.geometry = &tiny;
        o.quick = true;
        o.hasLabel = fat::makeLabel("FUZZ", o.label);
        auto dev = std::make_shared<fat::MemoryDevice>(tiny.bytes());
        check(fat::formatMedium(*dev, o) == 0);
        auto d = driveOn(dev);
        put(*d, {"EMPTY.TXT"}, 0);
        put(*d, {"SMALL.TXT"}, 100);
        put(*d, {"MULTI.BIN"}, 2000);
        put(*d, {"GONE.TMP"}, 600);
        check(d->erase({"GONE.TMP"}) == 0);
        // A subdirectory: a file whose cluster is made to hold "." and "..".
        put(*d, {"SUB"}, 512);
        fat::Layout l;
        auto& b = dev->bytes();
        check(fat::classifyMedium({b.data(), 512}, {b.data() + 512, 3}, b.size(), l) == 0);
        for (std::uint64_t at = l.rootOffset; at < l.dataOffset; at += sizeof(fat::RawEntry)) {
            fat::RawEntry e;
            std::memcpy(&e, &b[at], sizeof e);
            if (std::memcmp(e.name, "SUB        ", 11) != 0) continue;
            e.attr = ATTR_DIRECTORY;
            e.size = 0;
            std::memcpy(&b[at], &e, sizeof e);
            fat::RawEntry dots[2] = {};
            std::memcpy(dots[0].name, ".          ", 11);
            std::memcpy(dots[1].name, "..         ", 11);
            dots[0].attr = dots[1].attr = ATTR_DIRECTORY;
            dots[0].cluster = e.cluster;
            std::uint8_t* dir = &b[l.clusterOffset(e.cluster)];
            std::memset(dir, 0, 512);
            std::memcpy(dir, dots, sizeof dots);
        }
        put(*d, {"SUB", "INNER.DAT"}, 1500);
        // A long-name entry in front of a file.
        for (std::uint64_t e = l.rootOffset; e < l.dataOffset; e += 32) {
            if (b[e] != 0) continue;
            std::uint8_t ln[32] = {0x41, 'l', 0, 'o', 0, 'n', 0, 'g', 0, 0, 0, 0x0F};
            std::uint8_t shortName[11];
            fat::packName("LONG", shortName);
            ln[13] = fat::nameChecksum(shortName);
            std::memcpy(&b[e], ln, 32);
            break;
        }
        put(*d, {"LONG"}, 10);
        return b;
    }();
    return image;
}

std::vector<std::uint8_t> imageFrom(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || (data[0] & 1) == 0) {
        std::vector<std::uint8_t> raw(data + (size ? 1 : 0), data + size);
        if (raw.size() < 512) raw.resize(512);
        return raw;
    }
    std::vector<std::uint8_t> img = templateImage();
    std::size_t i = 1;
    while (i + 3 <= size) {
        std::size_t off =
            (static_cast<std::size_t>(data[i]) | data[i + 1] << 8) * img.size() / 65536;
        std::size_t len = data[i + 2];
        i += 3;
        for (std::size_t k = 0; k < len && i < size && off + k < img.size(); ++k)
            img[off + k] = data[i++];
    }
    if (size % 7 == 0) img.resize(img.size() - (size % 5) * 512); // a truncated image now and then
    return img;
}

bool fatCopiesEqual(const std::vector<std::uint8_t>& b) {
    fat::Layout l;
    if (fat::classifyMedium({b.data(), 512}, {}, b.size(), l) != 0 || l.fatCount < 2) return true;
    return std::memcmp(&b[l.fatOffset], &b[l.fatOffset + l.fatBytes], l.fatBytes) == 0;
}

void walk(Drive& d, const DosPath& dir, int depth, std::vector<DosPath>& files) {
    std::uint32_t token = 0, pos = 0;
    if (d.openDir(dir, token) != 0) return;
    DirEntry e;
    for (int n = 0; n < 64 && d.readDir(token, pos, e) == 0; ++n) {
        check(!e.name.empty() && e.name.size() <= 12);
        if (e.name == "." || e.name == "..") continue;
        DosPath p = dir;
        p.push_back(e.name);
        DirEntry again;
        // listed, but no call can reach it by a name
        if (e.attr & ATTR_UNNAMED) {
            check(d.lookup(p, again) != 0);
            continue;
        }
        check(d.lookup(p, again) == 0 && again.name == e.name);
        if (e.attr & ATTR_DIRECTORY) {
            if (depth < 4) walk(d, p, depth + 1, files);
        } else {
            files.push_back(p);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (4u << 20)) return 0;
    auto dev = std::make_shared<StrictDevice>(imageFrom(data, size));
    auto d = driveOn(dev);
    std::uint16_t st = d->mediumState();
    check(st == 0 || st == ERR_WRITE_PROTECTED || st == ERR_NOT_READY || st == ERR_UNKNOWN_MEDIA ||
          st == ERR_GENERAL_FAILURE);
    DirEntry label;
    (void)d->volumeLabel(label);
    std::uint64_t free = 0;
    if (d->freeSpace(free) == 0) check(free <= dev->size());

    std::vector<DosPath> files;
    walk(*d, {}, 0, files);
    std::vector<std::uint8_t> buf(64 * 1024);
    for (const auto& p : files) {
        std::string lfn;
        (void)d->longName(p, lfn);
        std::unique_ptr<File> f;
        if (d->open(p, OpenMode::Read, f) != 0) continue;
        std::uint32_t done = 0;
        for (int k = 0; k < 16 &&
                        f->read(buf.data(), static_cast<std::uint32_t>(buf.size()), done) == 0 &&
                        done;)
            ++k;
        (void)f->close();
    }
    if (st != 0) return 0;

    // Writing on whatever the image claims.
    std::vector<std::uint8_t> chunk(3000, 0x5A);
    for (const DosPath& target : {DosPath{"NEW.TXT"}, DosPath{"SUB", "NEW.TXT"}}) {
        std::unique_ptr<File> f;
        if (d->create(target, 0, f) != 0) continue;
        std::uint32_t done = 0;
        bool wrote =
            f->write(chunk.data(), static_cast<std::uint32_t>(chunk.size()), done) == 0 && done > 0;
        (void)f->seek(6000);
        (void)f->write(chunk.data(), 10, done);
        (void)f->seek(100);
        (void)f->write(chunk.data(), 0, done);
        (void)f->setStamp(STAMP);
        // The table reaches the medium at the close.
        if (f->close() == 0 && wrote) check(fatCopiesEqual(dev->bytes()));
    }
    for (const auto& p : files) {
        std::unique_ptr<File> f;
        if (d->open(p, OpenMode::ReadWrite, f) == 0) {
            std::uint32_t done = 0;
            (void)f->seek(f->size());
            (void)f->write(chunk.data(), 700, done);
            (void)f->close();
        }
        (void)d->erase(p);
    }
    (void)d->erase({"NEW.TXT"});
    // A long name over whatever long-name entries the image holds.
    for (const DosPath& target : {DosPath{"ALONGN~1.TXT"}, DosPath{"SUB", "ALONGN~1.TXT"}}) {
        DirEntry e;
        DosPath dir(target.begin(), target.end() - 1);
        (void)d->findLong(dir, "a long name, two entries.txt", e);
        std::uint32_t freeEntries = 0;
        bool bounded = false;
        (void)d->freeEntries(dir, freeEntries, bounded);
        std::unique_ptr<File> f;
        if (d->createLong(target, "A long name, two entries.txt", 0, f) != 0) continue;
        std::uint32_t done = 0;
        (void)f->write(chunk.data(), 100, done);
        (void)f->close();
    }
    walk(*d, {}, 0, files);
    return 0;
}

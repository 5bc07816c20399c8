#include "platform/dos/fat/format.h"

#include "platform/dos/drive.h"
#include "platform/dos/fat/layout.h"
#include "platform/dos/fat/volume.h"

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace platform::dos::fat {

namespace {

constexpr bool countsAreSafe() {
    for (const auto& g : GEOMETRIES) {
        std::uint32_t c = g.clusters();
        // Counts at the FAT12/FAT16 border are read differently by different systems.
        if (c >= FAT12_LIMIT - 1 || (c + 2) * 3 / 2 + 1 > g.sectorsPerFat * SECTOR) return false;
        if (g.rootEntries % 16 != 0) return false;
    }
    return true;
}
static_assert(countsAreSafe());

// Prints the usual message and waits for a key, then asks the BIOS to boot
// again: what a formatted, non-system diskette does when booted.
constexpr std::uint8_t BOOT_CODE[] = {
    0x31, 0xC0,       // xor ax,ax
    0x8E, 0xD8,       // mov ds,ax
    0xBE, 0x5A, 0x7C, // mov si,7C5Ah (the message)
    0xFC,             // cld
    0xAC,             // lodsb
    0x08, 0xC0,       // or al,al
    0x74, 0x09,       // jz done
    0xB4, 0x0E,       // mov ah,0Eh
    0xBB, 0x07, 0x00, // mov bx,7
    0xCD, 0x10,       // int 10h
    0xEB, 0xF2,       // jmp lodsb
    0x30, 0xE4,       // done: xor ah,ah
    0xCD, 0x16,       // int 16h
    0xCD, 0x19,       // int 19h
};
constexpr char BOOT_MESSAGE[] =
    "\r\nNon-system disk or disk error\r\nReplace and press any key when ready\r\n";
static_assert(offsetof(BootSector, code) + sizeof BOOT_CODE == 0x5A);

} // namespace

const Geometry* geometryForKB(std::uint32_t kb) {
    for (const auto& g : GEOMETRIES)
        if (g.kb == kb) return &g;
    return nullptr;
}

std::uint32_t kbOfSizeName(std::string_view name) {
    struct SizeName {
        std::string_view name;
        std::uint32_t kb;
    };
    static constexpr SizeName NAMES[] = {
        {"360", 360},   {"360K", 360},   {"720", 720},   {"720K", 720},
        {"1200", 1200}, {"1200K", 1200}, {"1.2", 1200},  {"1.2M", 1200},
        {"1440", 1440}, {"1440K", 1440}, {"1.44", 1440}, {"1.44M", 1440},
        {"2880", 2880}, {"2880K", 2880}, {"2.88", 2880}, {"2.88M", 2880},
    };
    for (const auto& n : NAMES)
        if (n.name == name) return n.kb;
    return 0;
}

const Geometry* geometryForSize(std::uint64_t bytes) {
    for (const auto& g : GEOMETRIES)
        if (g.bytes() == bytes) return &g;
    return nullptr;
}

const Geometry& defaultGeometry() {
    return *geometryForKB(1440);
}

bool makeLabel(std::string_view text, std::uint8_t out[11]) {
    std::memset(out, ' ', 11);
    if (text.empty() || text.size() > 11) return false;
    static constexpr char bad[] = "*?/\\|.,;:+=[]<>\"";
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<std::uint8_t>(text[i]);
        if (c < 0x20 || c == 0x7F || std::strchr(bad, c)) return false;
        if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 32);
        if (c != ' ') any = true;
        out[i] = c;
    }
    if (out[0] == 0xE5) out[0] = 0x05;
    return any;
}

std::uint32_t serialFrom(unsigned year, unsigned month, unsigned day, unsigned hour,
                         unsigned minute, unsigned second, unsigned hundredths) {
    std::uint32_t lo = ((month << 8) | day) + ((second << 8) | hundredths);
    std::uint32_t hi = ((hour << 8) | minute) + year;
    return (hi & 0xFFFF) << 16 | (lo & 0xFFFF);
}

bool formattedAs(BlockDevice& dev, const Geometry& g) {
    std::vector<std::uint8_t> s0(SECTOR), head(3);
    Layout l;
    if (dev.size() < g.bytes() || dev.read(0, s0.data(), s0.size()) != 0) return false;
    std::uint64_t fo = fatHeadOffset(s0);
    if (fo == 0 || !inside(fo, head.size(), dev.size()) || dev.read(fo, head.data(), head.size()))
        return false;
    return classifyMedium(s0, head, dev.size(), l) == 0 && l.type == FatType::Fat12 &&
           l.totalSectors == g.totalSectors;
}

std::vector<std::uint8_t> systemArea(const FormatOptions& o) {
    const Geometry& g = *o.geometry;
    std::uint32_t rootSectors = g.rootEntries * 32 / SECTOR;
    std::uint32_t sectors = 1 + 2 * g.sectorsPerFat + rootSectors;
    std::vector<std::uint8_t> a(static_cast<std::size_t>(sectors) * SECTOR, 0);
    BootSector b{};
    b.jump[0] = 0xEB, b.jump[1] = offsetof(BootSector, code) - 2, b.jump[2] = 0x90;
    std::memcpy(b.oemName, "MSDOS5.0", sizeof b.oemName);
    b.bytesPerSector = SECTOR;
    b.sectorsPerCluster = static_cast<std::uint8_t>(g.sectorsPerCluster);
    b.reservedSectors = 1;
    b.fatCount = 2;
    b.rootEntries = static_cast<std::uint16_t>(g.rootEntries);
    b.totalSectors16 = static_cast<std::uint16_t>(g.totalSectors);
    b.media = g.media;
    b.sectorsPerFat = static_cast<std::uint16_t>(g.sectorsPerFat);
    b.sectorsPerTrack = static_cast<std::uint16_t>(g.sectorsPerTrack);
    b.heads = static_cast<std::uint16_t>(g.heads);
    b.driveNumber = 0x00; // a diskette
    b.extendedSignature = EXTENDED_BOOT;
    b.serial = o.serial;
    if (o.hasLabel)
        std::memcpy(b.label, o.label, sizeof b.label);
    else
        std::memcpy(b.label, "NO NAME    ", sizeof b.label);
    std::memcpy(b.fsType, "FAT12   ", sizeof b.fsType);
    std::memcpy(b.code, BOOT_CODE, sizeof BOOT_CODE);
    std::memcpy(b.code + sizeof BOOT_CODE, BOOT_MESSAGE, sizeof BOOT_MESSAGE);
    b.signature[0] = 0x55, b.signature[1] = 0xAA;
    std::memcpy(a.data(), &b, sizeof b);
    for (int k = 0; k < 2; ++k) {
        std::uint8_t* f = a.data() + SECTOR * (1 + k * g.sectorsPerFat);
        f[0] = g.media, f[1] = 0xFF, f[2] = 0xFF;
    }
    if (o.hasLabel) {
        RawEntry e{};
        std::memcpy(e.name, o.label, sizeof e.name);
        e.attr = ATTR_VOLUME;
        e.time = static_cast<std::uint16_t>(o.stamp);
        e.date = static_cast<std::uint16_t>(o.stamp >> 16);
        std::memcpy(a.data() + SECTOR * (1 + 2 * g.sectorsPerFat), &e, sizeof e);
    }
    return a;
}

Status formatMedium(BlockDevice& dev, const FormatOptions& o) {
    const Geometry& g = *o.geometry;
    if (dev.size() < g.bytes()) return ERR_UNKNOWN_MEDIA;
    if (dev.writeProtected()) return ERR_WRITE_PROTECTED;
    std::vector<std::uint8_t> sys = systemArea(o);
    // The host caches the medium in blocks and reads one first that a write
    // covers in part: every write is of whole blocks (and of whole tracks,
    // for the gauge). A full format leaves every sector as the low-level
    // format does (F6h), the system area laid over the first ones; a quick
    // one fills the rest of the system area's last block with zeros, free
    // clusters once the new table is there.
    const std::uint64_t track = static_cast<std::uint64_t>(g.sectorsPerTrack) * SECTOR;
    const std::uint64_t block = std::max<std::uint64_t>(dev.blockSize(), SECTOR);
    const std::uint64_t piece = std::lcm(track, block);
    const std::uint64_t end =
        o.quick ? std::min(g.bytes(), (sys.size() + block - 1) / block * block) : g.bytes();
    // Sector 0 goes blank first and last of all: a format cut short leaves
    // no boot sector that promises a file system the rest does not hold. A
    // medium that was blank holds zeros wherever the rest did not arrive:
    // free clusters and an empty root, which it may promise.
    const bool lastSector0 = !(o.quick && o.blank);
    std::vector<std::uint8_t> buf;
    for (std::uint64_t at = 0; at < end; at += piece) {
        std::uint64_t n = std::min(piece, end - at);
        buf.assign(static_cast<std::size_t>(n), o.quick ? 0 : 0xF6);
        for (std::uint64_t i = 0; i < n && at + i < sys.size(); ++i) buf[i] = sys[at + i];
        if (at == 0 && lastSector0) std::fill(buf.begin(), buf.begin() + SECTOR, 0);
        if (std::uint16_t e = dev.write(at, buf.data(), buf.size())) return e;
        if (o.progress && !o.quick) o.progress(static_cast<unsigned>((at + n) * 100 / end));
    }
    if (lastSector0) {
        if (std::uint16_t e = dev.sync()) return e;
        if (std::uint16_t e = dev.write(0, sys.data(), SECTOR)) return e;
    }
    return dev.sync();
}

} // namespace platform::dos::fat

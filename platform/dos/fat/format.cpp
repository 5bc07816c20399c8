#include "platform/dos/fat/format.h"

#include "platform/dos/fat/layout.h"

#include <cstring>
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

void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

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
static_assert(0x3E + sizeof BOOT_CODE == 0x5A);

} // namespace

const Geometry* geometryForKB(std::uint32_t kb) {
    for (const auto& g : GEOMETRIES)
        if (g.kb == kb) return &g;
    return nullptr;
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

std::vector<std::uint8_t> systemArea(const FormatOptions& o) {
    const Geometry& g = *o.geometry;
    std::uint32_t rootSectors = g.rootEntries * 32 / SECTOR;
    std::uint32_t sectors = 1 + 2 * g.sectorsPerFat + rootSectors;
    std::vector<std::uint8_t> a(static_cast<std::size_t>(sectors) * SECTOR, 0);
    std::uint8_t* b = a.data();
    b[0] = 0xEB, b[1] = 0x3C, b[2] = 0x90;
    std::memcpy(b + 3, "MSDOS5.0", 8);
    put16(b + 11, SECTOR);
    b[13] = static_cast<std::uint8_t>(g.sectorsPerCluster);
    put16(b + 14, 1);
    b[16] = 2;
    put16(b + 17, g.rootEntries);
    put16(b + 19, g.totalSectors);
    b[21] = g.media;
    put16(b + 22, g.sectorsPerFat);
    put16(b + 24, g.sectorsPerTrack);
    put16(b + 26, g.heads);
    put32(b + 28, 0);
    put32(b + 32, 0);
    b[36] = 0x00; // drive number: a diskette
    b[38] = 0x29;
    put32(b + 39, o.serial);
    if (o.hasLabel)
        std::memcpy(b + 43, o.label, 11);
    else
        std::memcpy(b + 43, "NO NAME    ", 11);
    std::memcpy(b + 54, "FAT12   ", 8);
    std::memcpy(b + 0x3E, BOOT_CODE, sizeof BOOT_CODE);
    std::memcpy(b + 0x5A, BOOT_MESSAGE, sizeof BOOT_MESSAGE);
    b[510] = 0x55, b[511] = 0xAA;
    for (int k = 0; k < 2; ++k) {
        std::uint8_t* f = b + SECTOR * (1 + k * g.sectorsPerFat);
        f[0] = g.media, f[1] = 0xFF, f[2] = 0xFF;
    }
    if (o.hasLabel) {
        std::uint8_t* e = b + SECTOR * (1 + 2 * g.sectorsPerFat);
        std::memcpy(e, o.label, 11);
        e[11] = 0x08;
        put16(e + 22, o.stamp & 0xFFFF);
        put16(e + 24, o.stamp >> 16);
    }
    return a;
}

std::uint16_t formatMedium(BlockDevice& dev, const FormatOptions& o) {
    const Geometry& g = *o.geometry;
    if (dev.size() < g.bytes()) return 157;
    if (dev.writeProtected()) return 150;
    std::vector<std::uint8_t> sys = systemArea(o);
    // Sector 0 goes last: a format cut short leaves no boot sector that
    // promises a file system the rest does not hold.
    std::vector<std::uint8_t> blank(SECTOR, 0);
    if (std::uint16_t e = dev.write(0, blank.data(), blank.size())) return e;
    if (o.quick) {
        if (std::uint16_t e = dev.write(SECTOR, sys.data() + SECTOR, sys.size() - SECTOR)) return e;
    } else {
        // Every track as the low-level format leaves it (F6h), the system
        // area laid over the first tracks.
        std::uint64_t track = static_cast<std::uint64_t>(g.sectorsPerTrack) * SECTOR;
        std::uint64_t tracks = g.bytes() / track;
        std::vector<std::uint8_t> buf(static_cast<std::size_t>(track));
        for (std::uint64_t t = 0; t < tracks; ++t) {
            std::uint64_t at = t * track;
            std::memset(buf.data(), 0xF6, buf.size());
            for (std::uint64_t i = 0; i < track; ++i)
                if (at + i < sys.size()) buf[i] = sys[at + i];
            std::uint64_t from = t == 0 ? SECTOR : 0; // sector 0 last
            if (std::uint16_t e = dev.write(at + from, buf.data() + from, buf.size() - from))
                return e;
            if (o.progress) o.progress(static_cast<unsigned>((t + 1) * 100 / tracks));
        }
    }
    if (std::uint16_t e = dev.flush(true)) return e;
    if (std::uint16_t e = dev.write(0, sys.data(), SECTOR)) return e;
    return dev.flush(true);
}

} // namespace platform::dos::fat

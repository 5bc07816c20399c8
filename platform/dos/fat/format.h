// Writing a fresh FAT12 file system as a DOS formatter of the same geometry
// does: boot sector, both FATs, an empty root (with the label, if any).
#pragma once

#include "platform/dos/fat/blockdev.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::dos::fat {

struct Geometry {
    std::uint32_t kb;
    const char* name; // as the formatter reports it: "1.44M"
    std::uint32_t totalSectors;
    std::uint32_t sectorsPerCluster;
    std::uint32_t rootEntries;
    std::uint8_t media;
    std::uint32_t sectorsPerFat;
    std::uint32_t sectorsPerTrack;
    std::uint32_t heads;

    constexpr std::uint64_t bytes() const { return static_cast<std::uint64_t>(totalSectors) * 512; }
    constexpr std::uint32_t clusters() const {
        return (totalSectors - 1 - 2 * sectorsPerFat - rootEntries * 32 / 512) / sectorsPerCluster;
    }
};

inline constexpr Geometry GEOMETRIES[] = {
    {360, "360K", 720, 2, 112, 0xFD, 2, 9, 2},     {720, "720K", 1440, 2, 112, 0xF9, 3, 9, 2},
    {1200, "1.2M", 2400, 1, 224, 0xF9, 7, 15, 2},  {1440, "1.44M", 2880, 1, 224, 0xF0, 9, 18, 2},
    {2880, "2.88M", 5760, 2, 240, 0xF0, 9, 36, 2},
};

const Geometry* geometryForKB(std::uint32_t kb);
// The size in KB a /F: value names ("720", "720K", "1.44M"; in capitals), 0
// when it names none.
std::uint32_t kbOfSizeName(std::string_view name);
// The geometry whose size the medium has exactly, else null.
const Geometry* geometryForSize(std::uint64_t bytes);
const Geometry& defaultGeometry(); // 1.44M

// The 11 label bytes from the operator's text (upper-cased, blank-padded);
// false when it is empty, longer than 11 characters, or holds a character a
// DOS label cannot have.
bool makeLabel(std::string_view cp437Text, std::uint8_t out[11]);

// A volume serial number from the date and time, as DOS makes it.
std::uint32_t serialFrom(unsigned year, unsigned month, unsigned day, unsigned hour,
                         unsigned minute, unsigned second, unsigned hundredths);

struct FormatOptions {
    const Geometry* geometry = nullptr;
    bool hasLabel = false;
    std::uint8_t label[11] = {};
    bool quick = false; // only the system area; a full format writes every sector
    // The medium reads as zeros (quick then): all of it in one pass and one sync.
    bool blank = false;
    std::uint32_t serial = 0;
    std::uint32_t stamp = 0;                        // packed DOS date and time of the label entry
    std::function<void(unsigned percent)> progress; // full format, per track
};

// Whether the medium holds a FAT file system of the geometry's size already:
// formatting it again needs only a new system area, as DOS FORMAT does
// unless told /U. False when it cannot be read.
bool formattedAs(BlockDevice& dev, const Geometry& g);

// The first sectors of the file system: boot sector, FATs and root.
std::vector<std::uint8_t> systemArea(const FormatOptions& o);

// Writes and syncs the file system. 0, or the drive error of the write or sync that failed
// (ERR_WRITE_PROTECTED, ERR_NOT_READY, ERR_GENERAL_FAILURE); ERR_UNKNOWN_MEDIA when the medium is
// smaller than the geometry.
Status formatMedium(BlockDevice& dev, const FormatOptions& o);

} // namespace platform::dos::fat

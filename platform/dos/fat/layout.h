// The boot sector's description of a FAT12/FAT16 medium, worked out once per
// call into 64-bit byte offsets, and the one function that decides what state a
// medium is in.
#pragma once

#include "platform/dos/errors.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace platform::dos::fat {

constexpr std::uint32_t SECTOR = 512;
// Above these cluster counts a FAT is FAT16, then FAT32.
constexpr std::uint32_t FAT12_LIMIT = 4085;
constexpr std::uint32_t FAT16_LIMIT = 65525;

// The on-disk records (this one and the directory entry) are copied in and
// out as they lie on the medium, with their multi-byte fields in the host's
// order: every host this runs on is little-endian, as the medium is, and a
// host that is not fails here rather than misreading diskettes.
static_assert(std::endian::native == std::endian::little, "on-disk records are read in place");

// Sector 0: the BIOS parameter block and the extended boot record of DOS 4
// and later, the boot code and the signature. Offsets on the right.
#pragma pack(push, 1)
struct BootSector {
    std::uint8_t jump[3];           //   0 a jump over the fields to the code
    char oemName[8];                //   3
    std::uint16_t bytesPerSector;   //  11
    std::uint8_t sectorsPerCluster; //  13
    std::uint16_t reservedSectors;  //  14
    std::uint8_t fatCount;          //  16
    std::uint16_t rootEntries;      //  17
    std::uint16_t totalSectors16;   //  19 0: the count is in totalSectors32
    std::uint8_t media;             //  21 also the first byte of each FAT
    std::uint16_t sectorsPerFat;    //  22 0 on FAT32, which keeps it elsewhere
    std::uint16_t sectorsPerTrack;  //  24
    std::uint16_t heads;            //  26
    std::uint32_t hiddenSectors;    //  28
    std::uint32_t totalSectors32;   //  32
    std::uint8_t driveNumber;       //  36
    std::uint8_t reserved;          //  37
    std::uint8_t extendedSignature; //  38 EXTENDED_BOOT: the next three fields are there
    std::uint32_t serial;           //  39
    std::uint8_t label[11];         //  43
    char fsType[8];                 //  54
    std::uint8_t code[448];         //  62
    std::uint8_t signature[2];      // 510 55h AAh
};
#pragma pack(pop)
static_assert(sizeof(BootSector) == SECTOR);
static_assert(offsetof(BootSector, bytesPerSector) == 11 &&
              offsetof(BootSector, totalSectors32) == 32 && offsetof(BootSector, serial) == 39 &&
              offsetof(BootSector, code) == 62);

constexpr std::uint8_t EXTENDED_BOOT = 0x29;

// Sector 0 as a record; s holds at least a sector.
inline BootSector bootSector(std::span<const std::uint8_t> s) {
    BootSector b;
    std::memcpy(&b, s.data(), sizeof b);
    return b;
}

enum class FatType : std::uint8_t { Fat12, Fat16 };

struct Layout {
    std::uint32_t sectorsPerCluster = 0;
    std::uint32_t reservedSectors = 0;
    std::uint32_t fatCount = 0;
    std::uint32_t rootEntries = 0;
    std::uint32_t sectorsPerFat = 0;
    std::uint32_t totalSectors = 0;
    std::uint32_t sectorsPerTrack = 0;
    std::uint32_t heads = 0;
    std::uint8_t media = 0;
    FatType type = FatType::Fat12;
    std::uint32_t clusterCount = 0; // data clusters, numbered 2 .. clusterCount + 1
    std::uint64_t fatOffset = 0;    // first FAT
    std::uint64_t fatBytes = 0;     // one FAT
    std::uint64_t rootOffset = 0;
    std::uint64_t rootBytes = 0;
    std::uint64_t dataOffset = 0;
    std::uint64_t clusterBytes = 0;
    std::uint64_t totalBytes = 0;
    bool extended = false; // the 29h extended boot record is there
    std::uint32_t serial = 0;
    std::uint8_t label[11] = {};

    std::uint32_t maxCluster() const { return clusterCount + 1; }
    std::uint64_t clusterOffset(std::uint32_t c) const {
        return dataOffset + static_cast<std::uint64_t>(c - 2) * clusterBytes;
    }
};

// Where the first FAT starts according to sector 0 (0 when it cannot tell), so
// that the caller can read its first bytes for classifyMedium.
std::uint64_t fatHeadOffset(std::span<const std::uint8_t> sector0);

// The medium state from sector 0, the first bytes of the first FAT (empty when
// they could not be read) and the medium's size:
//   0                   a FAT12/FAT16 file system this layer reads and
//                       writes (layout filled);
//   ERR_GENERAL_FAILURE no plausible boot sector (bytes per sector 0, no
//                       FATs, a media byte below F0h, as an unformatted
//                       diskette has);
//   ERR_UNKNOWN_MEDIA   a plausible one this layer does not handle.
Status classifyMedium(std::span<const std::uint8_t> sector0, std::span<const std::uint8_t> fatHead,
                      std::uint64_t mediumBytes, Layout& layout);

} // namespace platform::dos::fat

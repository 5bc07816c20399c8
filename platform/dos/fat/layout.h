// The boot sector's description of a FAT12/FAT16 medium, worked out once per
// call into 64-bit byte offsets, and the one function that decides what state a
// medium is in.
#pragma once

#include <cstdint>
#include <span>

namespace platform::dos::fat {

constexpr std::uint32_t SECTOR = 512;
// Above these cluster counts a FAT is FAT16, then FAT32.
constexpr std::uint32_t FAT12_LIMIT = 4085;
constexpr std::uint32_t FAT16_LIMIT = 65525;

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
//   0   a FAT12/FAT16 file system this layer reads and writes (layout filled);
//   162 no plausible boot sector (bytes per sector 0, no FATs, a media byte
//       below F0h, as an unformatted diskette has);
//   157 a plausible one this layer does not handle.
std::uint16_t classifyMedium(std::span<const std::uint8_t> sector0,
                             std::span<const std::uint8_t> fatHead, std::uint64_t mediumBytes,
                             Layout& layout);

} // namespace platform::dos::fat

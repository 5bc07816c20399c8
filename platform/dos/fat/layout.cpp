#include "platform/dos/fat/layout.h"

#include <cstring>

namespace platform::dos::fat {

namespace {
constexpr std::uint16_t UNKNOWN_MEDIA = 157;
constexpr std::uint16_t GENERAL_FAILURE = 162;

std::uint32_t le16(std::span<const std::uint8_t> s, std::size_t at) {
    return static_cast<std::uint32_t>(s[at]) | static_cast<std::uint32_t>(s[at + 1]) << 8;
}
std::uint32_t le32(std::span<const std::uint8_t> s, std::size_t at) {
    return le16(s, at) | le16(s, at + 2) << 16;
}
bool powerOfTwo(std::uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}
} // namespace

std::uint64_t fatHeadOffset(std::span<const std::uint8_t> sector0) {
    if (sector0.size() < SECTOR) return 0;
    return static_cast<std::uint64_t>(le16(sector0, 14)) * le16(sector0, 11);
}

std::uint16_t classifyMedium(std::span<const std::uint8_t> s, std::span<const std::uint8_t> fatHead,
                             std::uint64_t mediumBytes, Layout& l) {
    l = Layout{};
    if (s.size() < SECTOR) return GENERAL_FAILURE;
    std::uint32_t bps = le16(s, 11);
    std::uint32_t spc = s[13];
    std::uint32_t reserved = le16(s, 14);
    std::uint32_t fats = s[16];
    std::uint32_t rootEntries = le16(s, 17);
    std::uint32_t total = le16(s, 19);
    std::uint8_t media = s[21];
    std::uint32_t spf = le16(s, 22);
    if (bps == 0 || fats == 0 || media < 0xF0) return GENERAL_FAILURE;

    if (bps != SECTOR || !powerOfTwo(spc) || (fats != 1 && fats != 2)) return UNKNOWN_MEDIA;
    if (spf == 0) return UNKNOWN_MEDIA; // FAT32 keeps its FAT size elsewhere
    if (rootEntries == 0 || rootEntries % 16 != 0 || reserved == 0) return UNKNOWN_MEDIA;
    if (total == 0) total = le32(s, 32);
    if (total == 0) return UNKNOWN_MEDIA;

    std::uint64_t rootSectors = rootEntries * 32 / SECTOR;
    std::uint64_t meta = reserved + static_cast<std::uint64_t>(fats) * spf + rootSectors;
    if (meta >= total) return UNKNOWN_MEDIA;
    std::uint64_t clusters = (total - meta) / spc;
    if (clusters == 0 || clusters >= FAT16_LIMIT) return UNKNOWN_MEDIA;
    FatType type = clusters < FAT12_LIMIT ? FatType::Fat12 : FatType::Fat16;
    std::uint64_t entries = clusters + 2;
    std::uint64_t needed = type == FatType::Fat12 ? (entries * 3 + 1) / 2 : entries * 2;
    if (needed > static_cast<std::uint64_t>(spf) * SECTOR) return UNKNOWN_MEDIA;
    if (static_cast<std::uint64_t>(total) * SECTOR > mediumBytes) return UNKNOWN_MEDIA;
    if (!fatHead.empty() && fatHead[0] != media) return UNKNOWN_MEDIA;

    l.sectorsPerCluster = spc;
    l.reservedSectors = reserved;
    l.fatCount = fats;
    l.rootEntries = rootEntries;
    l.sectorsPerFat = spf;
    l.totalSectors = total;
    l.sectorsPerTrack = le16(s, 24);
    l.heads = le16(s, 26);
    l.media = media;
    l.type = type;
    l.clusterCount = static_cast<std::uint32_t>(clusters);
    l.fatOffset = static_cast<std::uint64_t>(reserved) * SECTOR;
    l.fatBytes = static_cast<std::uint64_t>(spf) * SECTOR;
    l.rootOffset = l.fatOffset + l.fatBytes * fats;
    l.rootBytes = rootSectors * SECTOR;
    l.dataOffset = l.rootOffset + l.rootBytes;
    l.clusterBytes = static_cast<std::uint64_t>(spc) * SECTOR;
    l.totalBytes = static_cast<std::uint64_t>(total) * SECTOR;
    if (s[38] == 0x29) {
        l.extended = true;
        l.serial = le32(s, 39);
        std::memcpy(l.label, s.data() + 43, 11);
    }
    return 0;
}

} // namespace platform::dos::fat

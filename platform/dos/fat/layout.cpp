/*
 * Turns the fields of sector 0 into a checked Layout of byte offsets. A caller holding sector 0
 * gets the place of the first FAT from fatHeadOffset, reads some bytes there and hands both to
 * classifyMedium. That function first sorts out media without a plausible boot sector, then those
 * it does not handle, and fills the layout once every check has passed.
 */
#include "platform/dos/fat/layout.h"

#include <cstring>

namespace platform::dos::fat {

namespace {

// Clearing the lowest set bit leaves zero when there was just one; zero itself is ruled out first.
bool powerOfTwo(std::uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}
} // namespace

std::uint64_t fatHeadOffset(std::span<const std::uint8_t> sector0) {
    if (sector0.size() < SECTOR) return 0;
    BootSector b = bootSector(sector0);
    return static_cast<std::uint64_t>(b.reservedSectors) * b.bytesPerSector;
}

Status classifyMedium(std::span<const std::uint8_t> s, std::span<const std::uint8_t> fatHead,
                      std::uint64_t mediumBytes, Layout& l) {
    // Reset before any check, so a caller sees a default layout after an error.
    l = Layout{};
    if (s.size() < SECTOR) return ERR_GENERAL_FAILURE;
    BootSector b = bootSector(s);
    std::uint32_t bps = b.bytesPerSector;
    std::uint32_t spc = b.sectorsPerCluster;
    std::uint32_t reserved = b.reservedSectors;
    std::uint32_t fats = b.fatCount;
    std::uint32_t rootEntries = b.rootEntries;
    std::uint32_t total = b.totalSectors16;
    std::uint8_t media = b.media;
    std::uint32_t spf = b.sectorsPerFat;
    if (bps == 0 || fats == 0 || media < 0xF0) return ERR_GENERAL_FAILURE;

    if (bps != SECTOR || !powerOfTwo(spc) || (fats != 1 && fats != 2)) return ERR_UNKNOWN_MEDIA;
    if (spf == 0) return ERR_UNKNOWN_MEDIA; // FAT32 keeps its FAT size elsewhere
    if (rootEntries == 0 || rootEntries % 16 != 0 || reserved == 0) return ERR_UNKNOWN_MEDIA;
    if (total == 0) total = b.totalSectors32;
    if (total == 0) return ERR_UNKNOWN_MEDIA;

    // Exact, since the entry count is a multiple of 16: 224 entries * 32 / 512 = 14 sectors.
    std::uint64_t rootSectors = rootEntries * 32 / SECTOR;
    std::uint64_t meta = reserved + static_cast<std::uint64_t>(fats) * spf + rootSectors;
    if (meta >= total) return ERR_UNKNOWN_MEDIA;
    // With 2880 sectors, 1 reserved, two FATs of 9 and 14 root sectors, meta is 33 and one sector
    // per cluster gives 2847 clusters, hence FAT12.
    std::uint64_t clusters = (total - meta) / spc;
    if (clusters == 0 || clusters >= FAT16_LIMIT) return ERR_UNKNOWN_MEDIA;
    FatType type = clusters < FAT12_LIMIT ? FatType::Fat12 : FatType::Fat16;
    // Entries 0 and 1 stand for no cluster. The 2849 entries of that example need 4274 bytes at 12
    // bits each, and 9 sectors hold 4608.
    std::uint64_t entries = clusters + 2;
    std::uint64_t needed = type == FatType::Fat12 ? (entries * 3 + 1) / 2 : entries * 2;
    if (needed > static_cast<std::uint64_t>(spf) * SECTOR) return ERR_UNKNOWN_MEDIA;
    if (static_cast<std::uint64_t>(total) * SECTOR > mediumBytes) return ERR_UNKNOWN_MEDIA;
    if (!fatHead.empty() && fatHead[0] != media) return ERR_UNKNOWN_MEDIA;

    l.sectorsPerCluster = spc;
    l.reservedSectors = reserved;
    l.fatCount = fats;
    l.rootEntries = rootEntries;
    l.sectorsPerFat = spf;
    l.totalSectors = total;
    l.sectorsPerTrack = b.sectorsPerTrack;
    l.heads = b.heads;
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
    if (b.extendedSignature == EXTENDED_BOOT) {
        l.extended = true;
        l.serial = b.serial;
        std::memcpy(l.label, b.label, sizeof l.label);
    }
    return 0;
}

} // namespace platform::dos::fat

// The FAT engine over one medium: the allocation table, cluster chains and
// directories. Every value read from the medium is checked before use, every
// chain walk is capped at the cluster count, every transfer is bounds-checked
// by the block device.
#pragma once

#include "platform/dos/fat/blockdev.h"
#include "platform/dos/fat/layout.h"
#include "platform/pc/cp437.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dos::fat {

enum class Link : std::uint8_t { Free, Next, Reserved, Bad, End };

// A subdirectory never grows past the 65536 entries DOS can number.
constexpr std::uint32_t MAX_DIR_ENTRIES = 65536;

class Volume {
  public:
    // Reads the allocation table of the medium: 0 or a drive error. Sectors
    // where a second copy differs from the first are rewritten at the next
    // writeFats, so that every write leaves the copies equal.
    Status load(BlockDevice& dev, const Layout& layout);
    // The same, for a medium that may be the one loaded before: changes not
    // yet written (pending) are kept when the first copy on the medium still
    // reads as this volume left it, else dropped (reported in dropped).
    Status reload(BlockDevice& dev, const Layout& layout, bool& dropped);
    // Changes made since the table was last read or written.
    bool pending() const { return !onMedium_.empty() && fat_ != onMedium_; }
    const Layout& layout() const { return l_; }
    // The boot sector's serial number and label were rewritten.
    void setIdentity(std::uint32_t serial, const std::uint8_t label[11]);
    // The table as this volume holds it (the medium's, once loaded or written).
    const std::vector<std::uint8_t>& table() const { return fat_; }
    BlockDevice& device() const { return *dev_; }
    // Where later transfers go (a layer over the device the table came from).
    void setDevice(BlockDevice& dev) { dev_ = &dev; }
    // Changes whenever the table does.
    std::uint64_t version() const { return version_; }
    // Whether a load since the last call brought in a table other than the
    // one held before it (another program wrote it); the answer is given once.
    bool takeOutsideChange() {
        bool c = outsideChange_;
        outsideChange_ = false;
        return c;
    }

    // The entry of cluster c (0 .. maxCluster), 0 for anything else.
    std::uint32_t get(std::uint32_t c) const;
    void set(std::uint32_t c, std::uint32_t value);
    Link kind(std::uint32_t value) const;
    std::uint32_t endMark() const { return l_.type == FatType::Fat12 ? 0xFFF : 0xFFFF; }
    bool valid(std::uint32_t c) const { return c >= 2 && c <= l_.maxCluster(); }

    std::uint32_t freeClusters() const;
    // The chain from first (a valid cluster), each cluster at most once. True
    // when it ends in an end mark; false when it breaks off (a free, reserved,
    // bad or out-of-range entry, or a loop) or first is not a valid cluster.
    bool chain(std::uint32_t first, std::vector<std::uint32_t>& out) const;
    // Up to n clusters whose entry reads 0, the search starting after hint and
    // wrapping; fewer when the medium is full. The table is not changed.
    void findFree(std::uint32_t n, std::uint32_t hint, std::vector<std::uint32_t>& out) const;
    // Links clusters in order into a chain closed by an end mark.
    void link(const std::vector<std::uint32_t>& clusters, std::size_t from = 0);
    void release(const std::vector<std::uint32_t>& clusters, std::size_t from = 0);
    // Writes every changed sector of the table to every copy.
    Status writeFats();
    bool dirty() const;

    // Reads or writes bytes of a run of clusters (positions in cluster order).
    // offsetInChain counts from the start of the chain.
    Status transfer(const std::vector<std::uint32_t>& chain, std::uint64_t offsetInChain,
                    std::uint8_t* readBuf, const std::uint8_t* writeBuf, std::uint64_t n,
                    std::uint64_t& moved);

  private:
    void markDirty(std::uint64_t byteOffset);
    BlockDevice* dev_ = nullptr;
    Layout l_;
    std::uint64_t version_ = 1;
    bool outsideChange_ = false;
    std::vector<std::uint8_t> fat_;
    std::vector<std::uint8_t> onMedium_; // the first copy as last read or written
    std::vector<bool> dirty_;
    // No cluster below this one is free: a search from the start begins here.
    mutable std::uint32_t lowestFree_ = 2;
};

// --- directory entries ---

#pragma pack(push, 1)
struct RawEntry {
    std::uint8_t name[11];
    std::uint8_t attr;
    std::uint8_t caseFlags;
    std::uint8_t createTenths;
    std::uint16_t createTime;
    std::uint16_t createDate;
    std::uint16_t accessDate;
    std::uint16_t clusterHigh;
    std::uint16_t time;
    std::uint16_t date;
    std::uint16_t cluster;
    std::uint32_t size;
};
#pragma pack(pop)
static_assert(sizeof(RawEntry) == 32);

constexpr std::uint8_t ENTRY_END = 0x00;
constexpr std::uint8_t ENTRY_DELETED = 0xE5;
constexpr std::uint8_t ATTR_LONG_NAME = 0x0F;

// A directory as a list of 32-byte slots with their places on the medium.
struct Directory {
    std::uint32_t cluster = 0; // 0: the root
    std::vector<std::uint32_t> chain;
    std::vector<std::uint64_t> slotOffset;
    std::vector<RawEntry> entries;
    std::size_t end = 0; // the first 00h slot, or the slot count
};

// Loads the root (cluster 0) or the subdirectory starting at cluster. A
// subdirectory whose first cluster is not valid is empty.
Status loadDirectory(Volume& v, std::uint32_t cluster, Directory& d);
Status writeSlot(Volume& v, const Directory& d, std::size_t i);
// Marks entry i deleted on the medium, with the long-name entries that belong
// to it; its chain is the caller's to release.
Status deleteEntry(Volume& v, Directory& d, std::size_t i);
// Marks the long-name entries that belong to entry i deleted in d, and the
// entry itself when entryToo; notes their slots.
void markDeleted(Directory& d, std::size_t i, bool entryToo, std::vector<std::size_t>& slots);
// Writes those slots of d, each run of neighbours in one write.
Status writeSlots(Volume& v, const Directory& d, std::vector<std::size_t> slots);

// The long name that the entries right before entry i give it, when they
// are a whole set (in order, with its checksum); false when they give none.
bool longNameBefore(const Directory& d, std::size_t i, std::u16string& out);
// The name other systems show for entry i: its long name, else its 8.3 name
// in the letter case its case flags give.
std::u16string shownName(const Directory& d, std::size_t i);
// The long-name entries of name for the 8.3 name alias, in the order they
// stand before its entry.
std::vector<RawEntry> longNameEntries(std::u16string_view name, const std::uint8_t alias[11]);

// "NAME.EXT" from the 11 name bytes; empty when DOS could not name it (a
// blank, wildcard or other character not allowed in an 8.3 name).
std::string entryName(const RawEntry& e);
// The 11 name bytes from a canonical 8.3 name; false when it is not one.
bool packName(const std::string& name, std::uint8_t out[11]);
// Whether entryName(e) is the name packName made raw from (without making
// the name). Inline: a create compares every entry of its directory.
inline bool sameName(const RawEntry& e, const std::uint8_t raw[11]) {
    for (int i = 0; i < 11; ++i)
        if (cp437::upcase(e.name[i]) != raw[i]) return false;
    return true;
}
// The name bytes of an entry that entryName cannot name, as they stand: the
// blank-padded parts joined by a dot, NUL shown as a blank.
std::string unnamedBytes(const RawEntry& e);
// A label as a directory search shows it ("LABELNAM.EXT").
std::string labelName(const std::uint8_t raw[11]);
// An ordinary entry: not free, deleted, long-name or volume label.
bool isFileOrDir(const RawEntry& e);
bool isDotEntry(const RawEntry& e);
inline bool isLongName(const RawEntry& e) {
    return (e.attr & 0x3F) == ATTR_LONG_NAME;
}
bool isLabel(const RawEntry& e);
std::uint8_t nameChecksum(const std::uint8_t name[11]);
inline std::uint32_t entryStamp(const RawEntry& e) {
    return static_cast<std::uint32_t>(e.date) << 16 | e.time;
}

} // namespace platform::dos::fat

/*
 * Holds a medium's FAT in memory and works on the cluster chains, directory slots and names that
 * rest on it. Volume::load must come first, as it sets the device and layout the other methods
 * use. After that set changes the table in memory and marks its sectors dirty, and writeFats
 * carries them to each FAT copy. Directories go another way: loadDirectory reads the slots with
 * their places on the medium, and the slot writers put changed ones straight back to the device.
 */
#include "platform/dos/fat/volume.h"

#include "platform/pc/cp437.h"

#include <algorithm>
#include <cstring>

namespace platform::dos::fat {

namespace {
// The longest stretch of FAT that writeFats sends as one write; a longer one goes out run by run.
constexpr std::uint64_t MAX_TABLE_WRITE = 64 * 1024;
} // namespace

// The first FAT is taken as the truth: failing to read it fails the load, while a differing or
// unreadable further copy just marks sectors to be written again.
Status Volume::load(BlockDevice& dev, const Layout& layout) {
    dev_ = &dev;
    l_ = layout;
    ++version_;
    // The old table is kept for the comparison below, which tells whether the medium now holds
    // something other than what this volume last held. On a first load it is empty, so the
    // comparison finds a difference.
    std::vector<std::uint8_t> before = std::move(fat_);
    fat_.assign(static_cast<std::size_t>(l_.fatBytes), 0);
    dirty_.assign(l_.sectorsPerFat, false);
    onMedium_.clear();
    lowestFree_ = 2;
    if (std::uint16_t e = dev.read(l_.fatOffset, fat_.data(), fat_.size())) return e;
    if (fat_ != before) outsideChange_ = true;
    onMedium_ = fat_;
    std::vector<std::uint8_t> copy(fat_.size());
    for (std::uint32_t k = 1; k < l_.fatCount; ++k) {
        if (dev.read(l_.fatOffset + k * l_.fatBytes, copy.data(), copy.size()) != 0) {
            // What an unreadable copy holds is unknown, so each sector counts as different and the
            // next writeFats rewrites it.
            dirty_.assign(l_.sectorsPerFat, true);
            continue;
        }
        for (std::uint32_t s = 0; s < l_.sectorsPerFat; ++s)
            if (std::memcmp(copy.data() + s * SECTOR, fat_.data() + s * SECTOR, SECTOR) != 0)
                dirty_[s] = true;
    }
    return 0;
}

// Changes not yet written survive if the FAT lies where it did, has the same size and still reads
// back as onMedium_. In that case the old layout and version stay too and only the device is
// replaced. Otherwise dropped tells the caller that the pending changes are lost, even when the
// load that follows fails.
Status Volume::reload(BlockDevice& dev, const Layout& layout, bool& dropped) {
    dropped = false;
    if (dev_ && pending() && layout.fatOffset == l_.fatOffset && layout.fatBytes == l_.fatBytes) {
        std::vector<std::uint8_t> now(onMedium_.size());
        if (dev.read(l_.fatOffset, now.data(), now.size()) == 0 && now == onMedium_) {
            dev_ = &dev;
            return 0;
        }
    }
    dropped = dev_ && pending();
    return load(dev, layout);
}

// Changes the layout in memory and writes nothing to the medium; label must point to 11 bytes.
void Volume::setIdentity(std::uint32_t serial, const std::uint8_t label[11]) {
    l_.serial = serial;
    std::memcpy(l_.label, label, sizeof l_.label);
}

std::uint32_t Volume::get(std::uint32_t c) const {
    // A number past the last cluster reads as 0, the same value a free entry has.
    if (c > l_.maxCluster()) return 0;
    if (l_.type == FatType::Fat16) return fat_[c * 2] | fat_[c * 2 + 1] << 8;
    // FAT12 packs two entries into three bytes. Entry 4 is byte 6 and the low half of byte 7;
    // entry 5 is the high half of byte 7 and byte 8.
    std::size_t o = c + c / 2;
    std::uint32_t w = fat_[o] | fat_[o + 1] << 8;
    return (c & 1) ? w >> 4 : w & 0xFFF;
}

void Volume::markDirty(std::uint64_t byteOffset) {
    std::size_t s = static_cast<std::size_t>(byteOffset / SECTOR);
    if (s < dirty_.size()) dirty_[s] = true;
}

void Volume::set(std::uint32_t c, std::uint32_t value) {
    // Entries 0 and 1 describe no cluster and are left as they are.
    if (c < 2 || c > l_.maxCluster()) return;
    ++version_;
    // No cluster below lowestFree_ may be free, or findFree would pass over it; freeing a lower
    // one therefore moves the mark down.
    if ((value & (l_.type == FatType::Fat12 ? 0xFFF : 0xFFFF)) == 0 && c < lowestFree_)
        lowestFree_ = c;
    if (l_.type == FatType::Fat16) {
        fat_[c * 2] = static_cast<std::uint8_t>(value);
        fat_[c * 2 + 1] = static_cast<std::uint8_t>(value >> 8);
        markDirty(c * 2);
        return;
    }
    std::size_t o = c + c / 2;
    value &= 0xFFF;
    if (c & 1) {
        // The other half of the shared byte belongs to the neighbouring entry and must be kept.
        // Setting entry 5 to 123h puts 3 into the high half of byte 7 and 12h into byte 8.
        fat_[o] = static_cast<std::uint8_t>((fat_[o] & 0x0F) | (value << 4));
        fat_[o + 1] = static_cast<std::uint8_t>(value >> 4);
    } else {
        fat_[o] = static_cast<std::uint8_t>(value);
        fat_[o + 1] = static_cast<std::uint8_t>((fat_[o + 1] & 0xF0) | (value >> 8));
    }
    // An entry can straddle two sectors: entry 341 starts at byte 511 and ends in byte 512, so
    // both bytes are marked.
    markDirty(o);
    markDirty(o + 1);
}

Link Volume::kind(std::uint32_t v) const {
    // The cluster limits in classifyMedium put the highest cluster at FF5h or FFF5h, below this
    // mark, so a link cannot be mistaken for it.
    std::uint32_t bad = l_.type == FatType::Fat12 ? 0xFF7 : 0xFFF7;
    if (v == 0) return Link::Free;
    if (valid(v)) return Link::Next;
    if (v == bad) return Link::Bad;
    if (v > bad && v <= endMark()) return Link::End;
    return Link::Reserved;
}

std::uint32_t Volume::freeClusters() const {
    std::uint32_t n = 0;
    for (std::uint32_t c = 2; c <= l_.maxCluster(); ++c)
        if (get(c) == 0) ++n;
    return n;
}

// Collects the clusters in chain order. When it returns false for a loop or a broken link, out
// still holds the sound part before it, which loadDirectory makes use of.
bool Volume::chain(std::uint32_t first, std::vector<std::uint32_t>& out) const {
    out.clear();
    if (!valid(first)) return false;
    // Each cluster once: a loop ends the chain, so no caller sees a cluster twice.
    std::vector<bool> seen(static_cast<std::size_t>(l_.maxCluster()) + 1, false);
    for (std::uint32_t c = first;;) {
        if (seen[c]) return false;
        seen[c] = true;
        out.push_back(c);
        std::uint32_t v = get(c);
        switch (kind(v)) {
        case Link::End: return true;
        case Link::Next: c = v; break;
        default: return false;
        }
    }
}

// Collects up to n free clusters without claiming them; the caller must compare out.size() with n,
// as a full medium yields fewer.
void Volume::findFree(std::uint32_t n, std::uint32_t hint, std::vector<std::uint32_t>& out) const {
    out.clear();
    // Leaving here also protects lowestFree_: the empty result would otherwise be taken below for
    // a full medium.
    if (n == 0) return;
    std::uint32_t count = l_.clusterCount;
    const bool fromStart = !valid(hint);
    // A valid hint starts the search just after it, to keep a file contiguous: hint 10 gives start
    // 9 and so cluster 11 first. The modulo below wraps round to cluster 2.
    std::uint32_t start = fromStart ? std::min(lowestFree_, l_.maxCluster() + 1) - 2 : hint - 2 + 1;
    for (std::uint32_t i = 0; i < count && out.size() < n; ++i) {
        std::uint32_t c = 2 + (start + i) % count;
        if (get(c) == 0) out.push_back(c);
    }
    // A search from the mark meets the lowest free cluster first, so it can move the mark up. One
    // from a hint proves nothing about the clusters before it.
    if (fromStart) lowestFree_ = out.empty() ? l_.maxCluster() + 1 : out[0];
}

// With clusters 5, 6, 9 and from 1, entry 6 comes to point to 9 and 9 gets the end mark, while 5
// is left alone. To append, from is the index of the old last cluster.
void Volume::link(const std::vector<std::uint32_t>& clusters, std::size_t from) {
    for (std::size_t i = from; i < clusters.size(); ++i)
        set(clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : endMark());
}

// The cluster before from is not touched and still points to the first one freed, so a chain that
// is cut short needs its new end mark set separately.
void Volume::release(const std::vector<std::uint32_t>& clusters, std::size_t from) {
    for (std::size_t i = from; i < clusters.size(); ++i) set(clusters[i], 0);
}

bool Volume::dirty() const {
    return std::find(dirty_.begin(), dirty_.end(), true) != dirty_.end();
}

Status Volume::writeFats() {
    // The copies lie back to back: from the first changed sector of the
    // first to the last changed one of the last is one write where it is
    // small, the sectors between as this volume holds them, which is what
    // the medium holds.
    auto first = std::find(dirty_.begin(), dirty_.end(), true);
    if (first == dirty_.end()) return 0;
    std::uint32_t from = static_cast<std::uint32_t>(first - dirty_.begin());
    // One past the last dirty sector, found by searching from the back.
    std::uint32_t to = static_cast<std::uint32_t>(
        dirty_.size() - (std::find(dirty_.rbegin(), dirty_.rend(), true) - dirty_.rbegin()));
    // With two FATs of 9 sectors and just sector 2 changed, the run goes from sector 2 of the
    // first copy to sector 2 of the second: 4608 + 512 = 5120 bytes.
    std::uint64_t span = (l_.fatCount - 1) * l_.fatBytes + std::uint64_t{to - from} * SECTOR;
    if (span <= MAX_TABLE_WRITE) {
        std::vector<std::uint8_t> run;
        run.reserve(static_cast<std::size_t>(span));
        // The first copy starts at from, the last one stops at to, and a copy between goes in
        // whole; with a single FAT both limits apply to it.
        for (std::uint32_t k = 0; k < l_.fatCount; ++k)
            run.insert(run.end(), fat_.begin() + (k == 0 ? from * SECTOR : 0),
                       k + 1 == l_.fatCount ? fat_.begin() + to * SECTOR : fat_.end());
        // On an error the dirty marks stay, so a later call writes the same sectors again.
        if (std::uint16_t err = dev_->write(l_.fatOffset + from * SECTOR, run.data(), run.size()))
            return err;
        dirty_.assign(dirty_.size(), false);
        onMedium_ = fat_;
        return 0;
    }
    // Too long for one write: each copy gets its runs of adjacent dirty sectors. The marks are
    // cleared after the last copy, as every copy needs them.
    for (std::uint32_t k = 0; k < l_.fatCount; ++k) {
        std::uint32_t s = 0;
        while (s < dirty_.size()) {
            if (!dirty_[s]) {
                ++s;
                continue;
            }
            std::uint32_t e = s;
            while (e < dirty_.size() && dirty_[e]) ++e;
            std::uint64_t at = l_.fatOffset + k * l_.fatBytes + s * SECTOR;
            if (std::uint16_t err = dev_->write(at, fat_.data() + s * SECTOR, (e - s) * SECTOR))
                return err;
            s = e;
        }
    }
    dirty_.assign(dirty_.size(), false);
    onMedium_ = fat_;
    return 0;
}

Status Volume::transfer(const std::vector<std::uint32_t>& chain, std::uint64_t pos,
                        std::uint8_t* rbuf, const std::uint8_t* wbuf, std::uint64_t n,
                        std::uint64_t& moved) {
    // A non-null rbuf selects reading, otherwise wbuf is written. moved counts the bytes done and
    // holds on an error too, so a caller can tell how far a transfer came.
    moved = 0;
    const std::uint64_t cb = l_.clusterBytes;
    while (moved < n) {
        std::uint64_t k = pos / cb;
        // The chain is not extended here; a caller that writes past its end must have added the
        // clusters beforehand.
        if (k >= chain.size()) return ERR_GENERAL_FAILURE;
        // Contiguous clusters go in one transfer.
        std::uint64_t last = k;
        std::uint64_t within = pos % cb;
        while (last + 1 < chain.size() && chain[last + 1] == chain[last] + 1 &&
               (last - k + 1) * cb - within < n - moved)
            ++last;
        // With clusters of 512 bytes, a chain 5, 6, 7, pos 700 and n 800, k is 1 and within 188.
        // Clusters 6 and 7 offer 836 bytes from there, so all 800 go in one transfer.
        std::uint64_t span = std::min<std::uint64_t>((last - k + 1) * cb - within, n - moved);
        std::uint64_t at = l_.clusterOffset(chain[k]) + within;
        auto io = [&](std::uint64_t where, std::uint64_t len) {
            return rbuf ? dev_->read(where, rbuf + moved, static_cast<std::size_t>(len))
                        : dev_->write(where, wbuf + moved, static_cast<std::size_t>(len));
        };
        if (std::uint16_t e = io(at, span)) {
            // A run inside one cluster has no smaller piece to try, so its error stands.
            if (last == k) return e;
            // Find how far the run got, a cluster at a time.
            std::uint64_t left = span;
            // The first piece ends at a cluster boundary and the following ones are whole clusters
            // or the rest. io sees moved by reference, so its buffer address advances with each
            // piece.
            for (std::uint64_t piece = cb - within; left > 0; piece = std::min(cb, left)) {
                if (std::uint16_t pe = io(at, piece)) return pe;
                moved += piece, pos += piece, at += piece, left -= piece;
            }
            // Every piece went through this time, so the transfer carries on after the run.
            continue;
        }
        moved += span;
        pos += span;
    }
    return 0;
}

// --- directories ---

Status loadDirectory(Volume& v, std::uint32_t cluster, Directory& d) {
    // Cluster 0 means the root, which has a fixed region instead of a chain. Any other number that
    // is not valid gives an empty directory and no error.
    d = Directory{};
    d.cluster = cluster;
    const Layout& l = v.layout();
    auto readRegion = [&](std::uint64_t at, std::uint64_t bytes) -> std::uint16_t {
        std::size_t n = static_cast<std::size_t>(bytes / 32);
        std::size_t base = d.entries.size();
        d.entries.resize(base + n);
        if (std::uint16_t e =
                v.device().read(at, reinterpret_cast<std::uint8_t*>(&d.entries[base]), n * 32))
            return e;
        d.slotOffset.reserve(base + n);
        // The place of each slot is kept because a subdirectory's clusters may lie apart; the slot
        // index alone does not give it.
        for (std::size_t i = 0; i < n; ++i) d.slotOffset.push_back(at + i * 32);
        return 0;
    };
    if (cluster == 0) {
        if (std::uint16_t e = readRegion(l.rootOffset, l.rootBytes)) return e;
    } else if (v.valid(cluster)) {
        // The result is ignored on purpose of reading: a damaged chain still yields the slots in
        // its sound part, each cluster once.
        v.chain(cluster, d.chain);
        std::uint64_t perCluster = l.clusterBytes / 32;
        // Bounds the entries read from a subdirectory, rounded up to whole clusters.
        std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(
            d.chain.size(), (MAX_DIR_ENTRIES + perCluster - 1) / perCluster));
        d.chain.resize(keep);
        for (std::uint32_t c : d.chain)
            if (std::uint16_t e = readRegion(l.clusterOffset(c), l.clusterBytes)) return e;
    }
    // The entries past the end mark stay loaded, but d.end is where a search stops; without a mark
    // it is the number of slots.
    d.end = d.entries.size();
    for (std::size_t i = 0; i < d.entries.size(); ++i)
        if (d.entries[i].name[0] == ENTRY_END) {
            d.end = i;
            break;
        }
    return 0;
}

Status writeSlot(Volume& v, const Directory& d, std::size_t i) {
    return v.device().write(d.slotOffset[i], reinterpret_cast<const std::uint8_t*>(&d.entries[i]),
                            sizeof(RawEntry));
}

void markDeleted(Directory& d, std::size_t i, bool entryToo, std::vector<std::size_t>& slots) {
    // Taken before the entry's first byte is overwritten below, since the long-name entries carry
    // the checksum of the intact name.
    std::uint8_t sum = nameChecksum(d.entries[i].name);
    for (std::size_t j = i; j > 0; --j) {
        RawEntry& ln = d.entries[j - 1];
        // createTenths is byte 13, where a long-name entry keeps its alias checksum. A mismatch
        // means the entry belongs to another file and must stay.
        if (!isLongName(ln) || ln.name[0] == ENTRY_DELETED || ln.createTenths != sum) break;
        ln.name[0] = ENTRY_DELETED;
        slots.push_back(j - 1);
    }
    // Without entryToo just the long name goes and the file keeps its 8.3 entry. Either way the
    // change is in memory until the collected slots are written.
    if (entryToo) {
        d.entries[i].name[0] = ENTRY_DELETED;
        slots.push_back(i);
    }
}

Status writeSlots(Volume& v, const Directory& d, std::vector<std::size_t> slots) {
    // markDeleted collects slots from the back, so they are sorted before neighbours can be
    // joined, and repeated ones are dropped.
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    for (std::size_t a = 0; a < slots.size();) {
        std::size_t b = a + 1;
        // Slots join one write if they are adjacent on the medium too; consecutive indexes may
        // belong to clusters that lie apart.
        while (b < slots.size() && slots[b] == slots[b - 1] + 1 &&
               d.slotOffset[slots[b]] == d.slotOffset[slots[b - 1]] + sizeof(RawEntry))
            ++b;
        if (std::uint16_t e = v.device().write(
                d.slotOffset[slots[a]], reinterpret_cast<const std::uint8_t*>(&d.entries[slots[a]]),
                (b - a) * sizeof(RawEntry)))
            return e;
        a = b;
    }
    return 0;
}

Status deleteEntry(Volume& v, Directory& d, std::size_t i) {
    std::vector<std::size_t> slots;
    // The slots are marked in d before the write, so d shows the entry as deleted even if the
    // write fails.
    markDeleted(d, i, true, slots);
    return writeSlots(v, d, std::move(slots));
}

namespace {
// Where the 13 characters of a long-name entry stand in its 32 bytes.
constexpr std::size_t UNIT_AT[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
// Set in the sequence byte of the entry that holds the end of the name.
constexpr std::uint8_t LAST_LONG = 0x40;
// 19 entries would hold just 247 characters.
constexpr std::size_t MAX_LONG_ENTRIES = 20; // 255 characters

char16_t unitOf(const RawEntry& e, std::size_t k) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&e);
    return static_cast<char16_t>(b[UNIT_AT[k]] | b[UNIT_AT[k] + 1] << 8);
}
} // namespace

bool longNameBefore(const Directory& d, std::size_t i, std::u16string& out) {
    out.clear();
    const std::uint8_t sum = nameChecksum(d.entries[i].name);
    // The parts stand in reverse, with part 1 right before the 8.3 entry. A name of 20 characters
    // gives 13 from part 1 and 7 from part 2, whose sequence byte is 42h. The bound on i keeps the
    // index inside the directory.
    for (std::size_t ord = 1; ord <= MAX_LONG_ENTRIES && ord <= i; ++ord) {
        const RawEntry& ln = d.entries[i - ord];
        const std::uint8_t seq = ln.name[0];
        if (!isLongName(ln) || seq == ENTRY_DELETED || (seq & 0x1F) != ord ||
            ln.createTenths != sum || ln.cluster != 0)
            return false;
        for (std::size_t k = 0; k < 13; ++k) {
            char16_t u = unitOf(ln, k);
            if (u == 0) break;
            out.push_back(u);
        }
        if (seq & LAST_LONG) return !out.empty();
        // every entry but the last is full
        if (out.size() != ord * 13) return false;
    }
    return false;
}

std::u16string shownName(const Directory& d, std::size_t i) {
    std::u16string s;
    if (longNameBefore(d, i, s)) return s;
    const RawEntry& e = d.entries[i];
    std::string n = entryName(e);
    bool part = false;
    for (char ch : n) {
        auto c = static_cast<std::uint8_t>(ch);
        if (c == '.') part = true;
        // The flags lower the letters A to Z alone, with 08h for the base and 10h for the
        // extension.
        bool lower = (e.caseFlags & (part ? 0x10 : 0x08)) && c >= 'A' && c <= 'Z';
        s.push_back(static_cast<char16_t>(lower ? c + 32 : cp437::toUnicode(c)));
    }
    return s;
}

std::vector<RawEntry> longNameEntries(std::u16string_view name, const std::uint8_t alias[11]) {
    // A name of 20 characters makes two entries: out[0] is part 2 with sequence byte 42h, out[1]
    // is part 1. One of exactly 13 fills its entry and has no closing null.
    const std::size_t count = (name.size() + 12) / 13;
    const std::uint8_t sum = nameChecksum(alias);
    std::vector<RawEntry> out(count);
    for (std::size_t j = 0; j < count; ++j) {
        const std::size_t ord = count - j; // the last part stands first
        auto* b = reinterpret_cast<std::uint8_t*>(&out[j]);
        std::memset(b, 0, sizeof(RawEntry));
        b[0] = static_cast<std::uint8_t>(ord | (ord == count ? LAST_LONG : 0));
        b[11] = ATTR_LONG_NAME;
        b[13] = sum;
        for (std::size_t k = 0; k < 13; ++k) {
            std::size_t at = (ord - 1) * 13 + k;
            // the name ends with a null, the rest of its entry is FFFFh
            char16_t u = at < name.size() ? name[at] : at == name.size() ? 0 : 0xFFFF;
            b[UNIT_AT[k]] = static_cast<std::uint8_t>(u & 0xFF);
            b[UNIT_AT[k] + 1] = static_cast<std::uint8_t>(u >> 8);
        }
    }
    return out;
}

namespace {
// What DOS takes in a name (as names::isNameChar), upper case only: a
// lower-case letter of a name on the medium is read as its capital first.
bool nameByteOk(std::uint8_t c) {
    if (c < 0x20 || c == 0x7F) return false;
    if (c >= 'a' && c <= 'z') return false;
    static constexpr char bad[] = "\"*+,./:;<=>?[\\]| ";
    // strchr would also find the terminating null for a zero byte, but the control check above has
    // already refused that. Bytes from 80h up pass.
    return std::strchr(bad, c) == nullptr;
}
} // namespace

std::string entryName(const RawEntry& e) {
    std::uint8_t n[11];
    std::memcpy(n, e.name, 11);
    // E5h in the first byte marks a deleted entry, so a name that really begins with it is stored
    // with 05h; packName does the reverse.
    if (n[0] == 0x05) n[0] = 0xE5;
    // a name another system wrote in lower case is the name DOS opens by
    for (auto& c : n) c = cp437::upcase(c);
    int baseLen = 8, extLen = 3;
    while (baseLen > 0 && n[baseLen - 1] == ' ') --baseLen;
    while (extLen > 0 && n[8 + extLen - 1] == ' ') --extLen;
    // An empty result means the entry has no name that could be typed. Just trailing blanks are
    // trimmed, so one inside a part is refused below.
    if (baseLen == 0) return {};
    std::string s;
    for (int i = 0; i < baseLen; ++i) {
        if (!nameByteOk(n[i])) return {};
        s += static_cast<char>(n[i]);
    }
    if (extLen) {
        s += '.';
        for (int i = 0; i < extLen; ++i) {
            if (!nameByteOk(n[8 + i])) return {};
            s += static_cast<char>(n[8 + i]);
        }
    }
    return s;
}

bool packName(const std::string& name, std::uint8_t out[11]) {
    // README.MD becomes README, two blanks, MD and one blank. out is already blanked when the name
    // is refused.
    std::memset(out, ' ', 11);
    auto dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    // The extension is all that follows the first dot, so a second dot is refused here, and so are
    // lower-case letters.
    for (char c : base + ext)
        if (!nameByteOk(static_cast<std::uint8_t>(c))) return false;
    std::memcpy(out, base.data(), base.size());
    std::memcpy(out + 8, ext.data(), ext.size());
    if (out[0] == 0xE5) out[0] = 0x05;
    return true;
}

// Shows an entry's bytes without the checks and capitals of entryName. Nulls become blanks after
// the trimming, so they still count towards the length.
std::string unnamedBytes(const RawEntry& e) {
    std::string base(reinterpret_cast<const char*>(e.name), 8),
        ext(reinterpret_cast<const char*>(e.name) + 8, 3);
    for (auto* s : {&base, &ext}) {
        while (!s->empty() && s->back() == ' ') s->pop_back();
        for (char& c : *s)
            if (c == '\0') c = ' ';
    }
    if (!base.empty() && base[0] == 0x05) base[0] = static_cast<char>(0xE5);
    if (base.empty() && ext.empty()) return "(blank)";
    return ext.empty() ? base : base + "." + ext;
}

// Splits the 11 bytes as a file name is split, so BACKUP DISK comes out as BACKUP D.ISK.
std::string labelName(const std::uint8_t raw[11]) {
    std::string base(reinterpret_cast<const char*>(raw), 8),
        ext(reinterpret_cast<const char*>(raw) + 8, 3);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    for (auto* s : {&base, &ext})
        for (char& c : *s)
            if (static_cast<std::uint8_t>(c) < 0x20) c = ' ';
    return ext.empty() ? base : base + "." + ext;
}

bool isDotEntry(const RawEntry& e) {
    return e.name[0] == '.' && (std::memcmp(e.name, ".          ", 11) == 0 ||
                                std::memcmp(e.name, "..         ", 11) == 0);
}

bool isLabel(const RawEntry& e) {
    // Long-name entries have the 08h bit set as well, so they must be excluded before it can mean
    // a label.
    return e.name[0] != ENTRY_END && e.name[0] != ENTRY_DELETED &&
           (e.attr & 0x3F) != ATTR_LONG_NAME && (e.attr & 0x08);
}

bool isFileOrDir(const RawEntry& e) {
    return e.name[0] != ENTRY_END && e.name[0] != ENTRY_DELETED &&
           (e.attr & 0x3F) != ATTR_LONG_NAME && !(e.attr & 0x08);
}

std::uint8_t nameChecksum(const std::uint8_t name[11]) {
    std::uint8_t sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
    return sum;
}

} // namespace platform::dos::fat

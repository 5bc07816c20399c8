// A 1.44 MB diskette drive as a timing model, for the benchmarks: 80
// cylinders, 2 heads, 18 sectors of 512 bytes a track, 300 rpm (200 ms a
// turn), 3 ms a cylinder step plus 15 ms to settle, no skew between tracks.
// The host's cache stands in front of it (CachedDrive): what it sends goes
// to the drive in ascending order, contiguous sectors as one run. Every run
// waits for its first sector to come under the head. Time counts in ticks of a
// thousandth of a sector's pass, so that it stays exact.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace drivemodel {

constexpr std::uint32_t SECTORS = 18, HEADS = 2, CYLINDERS = 80, BYTES = 512;
constexpr std::uint64_t SECTOR_TICKS = 1000;                   // 200 ms / 18
constexpr std::uint64_t TURN_TICKS = SECTORS * SECTOR_TICKS;   // 200 ms
constexpr std::uint64_t STEP_TICKS = 270, SETTLE_TICKS = 1350; // 3 ms, 15 ms
constexpr double MS_PER_TICK = 200.0 / TURN_TICKS;

class Drive {
  public:
    // Sectors [first, first + count) pass under the head in turn.
    void access(std::uint32_t first, std::uint32_t count) {
        for (std::uint32_t lba = first; lba < first + count; ++lba) {
            std::uint32_t cyl = lba / (SECTORS * HEADS), sector = lba % SECTORS;
            if (cyl != cyl_) {
                t_ += STEP_TICKS * (cyl > cyl_ ? cyl - cyl_ : cyl_ - cyl) + SETTLE_TICKS;
                cyl_ = cyl;
            }
            std::uint64_t at = sector * SECTOR_TICKS, now = t_ % TURN_TICKS;
            t_ += (at + TURN_TICKS - now) % TURN_TICKS;
            t_ += SECTOR_TICKS;
        }
        ++runs_;
    }
    // Each run of contiguous sectors of the set, in ascending order.
    void accessAll(const std::set<std::uint32_t>& sectors) {
        for (auto it = sectors.begin(); it != sectors.end();) {
            std::uint32_t first = *it, count = 1;
            for (++it; it != sectors.end() && *it == first + count; ++it) ++count;
            access(first, count);
        }
    }
    double ms() const { return static_cast<double>(t_) * MS_PER_TICK; }
    unsigned runs() const { return runs_; }

  private:
    std::uint64_t t_ = 0;
    std::uint32_t cyl_ = 0;
    unsigned runs_ = 0;
};

// The host's cache in front of the drive, as Linux keeps it for a block
// device: in blocks of the device's block size (4096 bytes for a 1.44 MB
// diskette: the largest power of two up to a page that divides its size). A
// read brings the blocks it touches that the cache lacks from the drive at
// once, without read-ahead. A write that covers a block only in part reads
// that block first unless the cache holds it; every block written waits,
// dirty, until a sync or a write-back of its range, and then goes to the
// drive whole.
class CachedDrive {
  public:
    CachedDrive() = default;
    explicit CachedDrive(std::uint32_t blockBytes) : spb_(blockBytes / BYTES) {}

    void write(std::uint64_t offset, std::uint64_t n) {
        if (n == 0) return;
        std::uint32_t first = blockOf(offset), last = blockOf(offset + n - 1);
        const std::uint64_t bb = std::uint64_t{spb_} * BYTES;
        std::set<std::uint32_t> partial;
        if (offset % bb && !cache_.count(first)) partial.insert(first);
        if ((offset + n) % bb && !cache_.count(last)) partial.insert(last);
        readBeforeWrite_ += partial.size();
        fetch(partial);
        for (std::uint32_t b = first; b <= last; ++b) cache_[b] = true;
        for (std::uint64_t s = offset / BYTES; s <= (offset + n - 1) / BYTES; ++s)
            everWritten_.insert(static_cast<std::uint32_t>(s));
    }
    void read(std::uint64_t offset, std::uint64_t n) {
        if (n == 0) return;
        std::set<std::uint32_t> missing;
        for (std::uint32_t b = blockOf(offset); b <= blockOf(offset + n - 1); ++b)
            if (!cache_.count(b)) missing.insert(b);
        fetch(missing);
    }
    void writeBack(std::uint64_t offset, std::uint64_t n) {
        if (n) flush(blockOf(offset), blockOf(offset + n - 1));
    }
    void sync() { flush(0, UINT32_MAX); }
    // Clean blocks leave the cache (a dropped cache, a device's last close).
    void drop() {
        for (auto it = cache_.begin(); it != cache_.end();)
            it = it->second ? std::next(it) : cache_.erase(it);
    }

    const Drive& drive() const { return drive_; }
    // The sectors the writes touched, each once.
    const std::set<std::uint32_t>& sectorsWritten() const { return everWritten_; }
    std::uint64_t sectorsSent() const { return sent_; } // by the cache to the drive
    std::uint64_t sectorsRead() const { return read_; } // from the drive into the cache
    std::uint64_t readBeforeWrite() const { return readBeforeWrite_; } // blocks

  private:
    std::uint32_t blockOf(std::uint64_t offset) const {
        return static_cast<std::uint32_t>(offset / BYTES / spb_);
    }
    std::set<std::uint32_t> sectorsOf(const std::set<std::uint32_t>& blocks) const {
        std::set<std::uint32_t> s;
        for (auto b : blocks)
            for (std::uint32_t i = 0; i < spb_; ++i) s.insert(b * spb_ + i);
        return s;
    }
    void fetch(const std::set<std::uint32_t>& blocks) {
        if (blocks.empty()) return;
        auto sectors = sectorsOf(blocks);
        read_ += sectors.size();
        drive_.accessAll(sectors);
        for (auto b : blocks) cache_[b] = false;
    }
    void flush(std::uint32_t from, std::uint32_t to) {
        std::set<std::uint32_t> dirty;
        for (auto it = cache_.lower_bound(from); it != cache_.end() && it->first <= to; ++it)
            if (it->second) dirty.insert(it->first), it->second = false;
        auto sectors = sectorsOf(dirty);
        sent_ += sectors.size();
        drive_.accessAll(sectors);
    }

    std::uint32_t spb_ = 4096 / BYTES; // sectors a block
    Drive drive_;
    std::map<std::uint32_t, bool> cache_; // block: dirty
    std::set<std::uint32_t> everWritten_;
    std::uint64_t sent_ = 0, read_ = 0, readBeforeWrite_ = 0;
};

// The least time for the drive to write these sectors: one ascending pass.
inline double limitMs(const std::set<std::uint32_t>& sectors) {
    Drive d;
    d.accessAll(sectors);
    return d.ms();
}

} // namespace drivemodel

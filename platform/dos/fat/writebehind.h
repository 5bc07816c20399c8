// The write-behind of a diskette drive, between its volume and its medium.
#pragma once

#include "platform/dos/fat/blockdev.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform::dos::fat {

// Keeps the data of back-to-back block writes of a growing file and hands it
// to the medium as one write: before any other transfer, and at a commit or
// sync. Only the drive's own calls put data in, while it holds (see
// Disk::look for when a changed medium makes it drop what it keeps).
//
// The host caches a medium in blocks (4096 bytes on a diskette device), and
// a write that covers a block only in part makes it read that block from the
// medium first. So a full buffer is handed on up to its last block boundary,
// the rest kept for the next write; and where the data ends at the end of a
// file, the rest of its last block is handed on with it as zeros when nothing
// there needs keeping (spare).
//
// Every write it hands on is tried once more when the medium fails it. Data
// kept back that still cannot be written is lost to calls that have already
// returned: from then on every write and sync fails with that error, until
// the drive throws away what it holds of this medium (discard), so that no
// later call succeeds as if the data had arrived.
//
// On a device, the data handed on is also sent on to the medium (writeBack)
// once a buffer's worth has gathered, and before a sync: it is on the disk
// before the table and the entries that name it, and the drive's progress is
// the disk's.
class WriteBehind : public BlockDevice {
  public:
    static constexpr std::size_t CAPACITY = 64 * 1024;

    BlockDevice* target() const { return dev_; }
    void attach(BlockDevice* d);
    void hold(bool on) { hold_ = on; }
    void discard();
    // Written since the last sync.
    bool written() const { return written_; }
    Status drain();
    // Bytes [from, to) hold nothing anyone needs (the end of a file's last
    // cluster, free clusters), to < the end of from's block: if the held data
    // still ends at from when handed on, they go with it as zeros.
    void spare(std::uint64_t from, std::uint64_t to) { spareFrom_ = from, spareTo_ = to; }

    std::uint64_t size() const override { return dev_->size(); }
    bool writeProtected() const override { return dev_->writeProtected(); }
    bool imageFile() const override { return dev_->imageFile(); }
    std::uint32_t blockSize() const override { return dev_->blockSize(); }
    Status read(std::uint64_t offset, std::uint8_t* buf, std::size_t n) override;
    Status write(std::uint64_t offset, const std::uint8_t* buf, std::size_t n) override;
    Status sync() override;
    Status stepDone() override;
    Status dropCache() override { return dev_->dropCache(); }

  private:
    Status put(std::uint64_t at, const std::uint8_t* p, std::size_t n);
    Status handOn(std::size_t n);
    Status handedOn(std::uint64_t at, std::uint64_t n);
    Status sendBack(bool onTheWay = false);

    BlockDevice* dev_ = nullptr;
    bool hold_ = false;
    bool written_ = false;
    std::uint16_t failed_ = 0;
    std::uint64_t at_ = 0;
    std::vector<std::uint8_t> data_;
    std::uint64_t spareFrom_ = 0, spareTo_ = 0;
    // Data handed on to a device and not yet sent on to its disk.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> back_;
    std::uint64_t backBytes_ = 0;
};

} // namespace platform::dos::fat

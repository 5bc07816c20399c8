// The medium under a diskette drive: an image file, a block device or, in
// tests, a buffer in memory. Offsets are bytes from the start of the medium;
// every transfer is checked against its size.
#pragma once

#include "platform/dos/drive.h"
#include "platform/dos/errors.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::dos::fat {

class BlockDevice {
  public:
    virtual ~BlockDevice() = default;
    virtual std::uint64_t size() const = 0;
    virtual bool writeProtected() const = 0;
    // 0, or a drive error: ERR_WRITE_PROTECTED (refused a write),
    // ERR_NOT_READY (no medium), ERR_GENERAL_FAILURE (I/O error, a short
    // transfer, or a range outside the medium).
    virtual Status read(std::uint64_t offset, std::uint8_t* buf, std::size_t n) = 0;
    virtual Status write(std::uint64_t offset, const std::uint8_t* buf, std::size_t n) = 0;
    // Makes everything written so far durable (the host's fsync).
    virtual Status sync() = 0;
    // Ends one whole change of the file system (an erase, a folder removed, an
    // attribute set): what reached the medium so far leaves it sound. Nothing
    // needs to happen here, but a test may stop the medium exactly there.
    virtual Status stepDone() { return 0; }
    // Sends what was written to [offset, offset + n) on to the medium now and
    // waits for it, so that it arrives before what is written later; no sync.
    // Only a device has a medium behind a cache worth ordering this way.
    virtual Status writeBack(std::uint64_t offset, std::uint64_t n) { return 0; }
    // Drops what the host holds of the medium in its cache (after a sync), so
    // that the next reads come from the medium itself.
    virtual Status dropCache() { return 0; }
    // An image file on the host's own disk rather than a device.
    virtual bool imageFile() const { return false; }
    // The unit in which the host caches the medium: a write covering one of
    // these only in part makes it read the rest from the medium first.
    virtual std::uint32_t blockSize() const { return 512; }
    // True when every byte of the medium reads as zero (an image made blank
    // and never written); false when one does not, or a read fails.
    virtual bool readsAsZeros();
};

// True when [offset, offset + n) lies inside a medium of the given size.
inline bool inside(std::uint64_t offset, std::uint64_t n, std::uint64_t size) {
    return offset <= size && n <= size - offset;
}

// A medium in memory that keeps a log of what reaches it, for tests and the
// benchmarks. A device unless told to behave as an image file.
class MemoryDevice : public BlockDevice {
  public:
    explicit MemoryDevice(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    explicit MemoryDevice(std::size_t size) : bytes_(size, 0) {}

    std::uint64_t size() const override { return bytes_.size(); }
    bool writeProtected() const override { return protected_; }
    Status read(std::uint64_t offset, std::uint8_t* buf, std::size_t n) override;
    Status write(std::uint64_t offset, const std::uint8_t* buf, std::size_t n) override;
    Status sync() override;
    Status writeBack(std::uint64_t offset, std::uint64_t n) override;
    Status dropCache() override;
    Status stepDone() override;
    bool imageFile() const override { return image_; }
    std::uint32_t blockSize() const override { return block_; }

    std::vector<std::uint8_t>& bytes() { return bytes_; }
    void setBlockSize(std::uint32_t bytes) { block_ = bytes; }
    void setWriteProtected(bool on) { protected_ = on; }
    void setImageFile(bool on) { image_ = on; }

    enum class Op : std::uint8_t { Read, Write, WriteBack, Sync, Drop };
    struct Event {
        Op op;
        std::uint64_t offset = 0, n = 0;
    };
    // Every transfer and sync that reached the medium, in order.
    const std::vector<Event>& log() const { return log_; }
    void clearLog() { log_.clear(); }
    unsigned writes() const { return writes_; }
    unsigned syncs() const { return syncs_; }
    unsigned steps() const { return steps_; }

    // Fault injection. Reads touching [from, to) fail with
    // ERR_GENERAL_FAILURE; a write that would end beyond writeLimit fails
    // after moving what fits.
    void failReads(std::uint64_t from, std::uint64_t to) { badFrom_ = from, badTo_ = to; }
    void limitWrites(std::uint64_t limit, std::uint16_t error) {
        writeLimit_ = limit, limitError_ = error;
    }
    // The k-th write from now (1 the next one) and the count - 1 after it
    // fail with error, moving nothing.
    void failWrites(unsigned k, unsigned count = 1, std::uint16_t error = ERR_GENERAL_FAILURE) {
        failFrom_ = writes_ + k, failTo_ = writes_ + k + count, failError_ = error;
    }
    void failSyncs(std::uint16_t error) { syncError_ = error; }
    // Called after each event of the log: a test may change the medium there
    // behind the drive, or look at the screen.
    std::function<void(const Event&)> after;

  private:
    void logged(const Event& e);
    std::vector<std::uint8_t> bytes_;
    bool protected_ = false;
    bool image_ = false;
    std::uint32_t block_ = 512;
    std::vector<Event> log_;
    std::uint64_t badFrom_ = 0, badTo_ = 0;
    std::uint64_t writeLimit_ = UINT64_MAX;
    std::uint16_t limitError_ = ERR_GENERAL_FAILURE;
    unsigned failFrom_ = 0, failTo_ = 0;
    std::uint16_t failError_ = ERR_GENERAL_FAILURE;
    std::uint16_t syncError_ = 0;
    unsigned writes_ = 0, syncs_ = 0, steps_ = 0;
};

// Where a drive finds its current medium, and the drive's hold on it.
// refresh() is called at the start of every top-level call. The first one
// after a release begins a use: the medium is opened if it is not, and locked
// (flock: shared when it can only be read), so that another program that
// locks it sees it busy until the use ends. refresh() tells whether the
// medium may be a different one from the last call (changed), or is known to
// hold exactly what the drive's own last write left (untouched): an image
// whose device, inode, size, mtime and ctime are those seen after that write,
// or a device held open and locked since the use began (the kernel fails the
// transfers of a device whose disk was changed under an open descriptor).
class MediumSource {
  public:
    virtual ~MediumSource() = default;
    // 0 ready (dev set), ERR_NOT_READY no medium or held by another program,
    // ERR_GENERAL_FAILURE the medium cannot be used. keepOpen: files are open on the medium.
    virtual Status refresh(BlockDevice*& dev, bool& changed, bool& untouched, bool keepOpen) = 0;
    // Ends the use (the drive has synced what it wrote): the lock is given up
    // and a device is closed, so that the next use opens it anew and the
    // kernel looks for a changed disk. Nothing happens while files are open
    // (keepOpen). True when the device the last refresh gave is gone.
    virtual bool release(bool keepOpen) = 0;
    // For reads and writes of a file that is open on an image: true (dev set)
    // when the image held open is exactly as this drive's own last write left
    // it. Whether the path still names that image is checked by the calls
    // around them (open, create, stamp, commit, close), which look at the path.
    virtual bool heldUnchanged(BlockDevice*& dev) { return false; }
    // Why the last refresh failed; nothing after one that succeeded.
    virtual MediumFault fault() const { return {}; }
    // The host path of the medium when it is not the drive's own path (an
    // image of a series); empty for that.
    virtual std::string location() const { return {}; }
};

// A block device that the kernel reports as not removable and that is larger
// than the largest diskette is a fixed disk: a drive refuses it unless fixed
// disks are allowed (the operator's --allow-fixed-disks).
void allowFixedDisks(bool on);
bool fixedDisksAllowed();

// While a drive uses an image file it holds a write lease on it where the
// host allows (the user owns the file, or may lease any): the kernel then
// holds back another program's open of the image until the drive has seen it
// and given the lease up, so that no write of that program falls between the
// drive's look at the image and its own next write unseen. Only the program
// takes leases: a test that plays another program in its own process would
// wait on itself.
void takeWriteLeases(bool on);
constexpr std::uint64_t LARGEST_DISKETTE = 2949120; // 2.88 MB

// A fixed medium, for tests, benchmarks and the fuzz target. Removing it
// (nullptr) makes the drive not ready, as an open drive door does. A device
// in use is trusted as a host device is; a release drops its cache, as the
// last close of a host device does, and ends the trust.
class FixedMedium : public MediumSource {
  public:
    explicit FixedMedium(std::shared_ptr<BlockDevice> dev) : dev_(std::move(dev)) {}
    Status refresh(BlockDevice*& dev, bool& changed, bool& untouched, bool keepOpen) override;
    bool release(bool keepOpen) override;
    void insert(std::shared_ptr<BlockDevice> dev) { dev_ = std::move(dev), swapped_ = true; }
    bool inUse() const { return inUse_; }

  private:
    std::shared_ptr<BlockDevice> dev_;
    bool swapped_ = true;
    bool inUse_ = false;
};

// An image file or block device at a host path, looked at anew on every
// refresh: a missing path is an empty drive, a replaced file a new diskette.
// A lock held by another program is tried again for LOCK_PATIENCE_MS before
// the medium counts as in use: the host's device manager locks a device for
// a moment when a diskette goes in.
std::unique_ptr<MediumSource> hostMedium(const std::string& absolutePath);
constexpr int LOCK_PATIENCE_MS = 1000;

// The drive error a host errno means for a medium (EROFS/EACCES/EPERM
// ERR_WRITE_PROTECTED, ENOMEDIUM/ENXIO/ENODEV/EBUSY/ENOENT ERR_NOT_READY,
// everything else ERR_GENERAL_FAILURE).
Status mediumError(int hostErrno);

// What the drive table shows of the image or device at path (see HostView):
// nothing is opened for writing or locked.
HostView viewMedium(const std::string& path);

// Creates a missing image as a blank (all-zero, unformatted) 1.44 MB file,
// with its folder. 0, or the drive error of the failure.
Status createBlankImage(const std::string& path);
// Creates an image that is not there yet, size bytes of zeros, with its
// folder. 0, or the drive error with the host's errno (EEXIST: it was there;
// ENOSPC: the host disk is full; nothing is left of it then).
Status makeBlankImage(const std::string& path, std::uint64_t size, int& hostErrno);

// Opens an image file or block device for the formatter. 0 with dev set, or
// ERR_WRITE_PROTECTED, ERR_NOT_READY or ERR_GENERAL_FAILURE. An image file is
// resized to newSize when newSize is not 0; a device must be at least that
// large (else ERR_UNKNOWN_MEDIA).
Status openForFormat(const std::string& path, std::uint64_t newSize,
                     std::unique_ptr<BlockDevice>& dev, bool& isDevice);
// The medium's size in bytes without opening it for writing: 0 or the error.
Status probeSize(const std::string& path, std::uint64_t& size, bool& isDevice);

} // namespace platform::dos::fat

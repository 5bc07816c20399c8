// The medium under a diskette drive: an image file, a block device or, in
// tests, a buffer in memory. Offsets are bytes from the start of the medium;
// every transfer is checked against its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::dos::fat {

class BlockDevice {
  public:
    virtual ~BlockDevice() = default;
    virtual std::uint64_t size() const = 0;
    virtual bool writeProtected() const = 0;
    // 0, or a drive error: 150 (refused a write), 152 (no medium), 162 (I/O
    // error, a short transfer, or a range outside the medium).
    virtual std::uint16_t read(std::uint64_t offset, std::uint8_t* buf, std::size_t n) = 0;
    virtual std::uint16_t write(std::uint64_t offset, const std::uint8_t* buf, std::size_t n) = 0;
    // Pushes written data to the medium. Devices always sync; an image file
    // never here: durable (commit and close) leaves a sync for later, since
    // the host page cache already reports its errors at the write.
    virtual std::uint16_t flush(bool durable) = 0;
    // An image file in the host's page cache, which reports errors at the
    // write: an open file's allocation table and entry may wait for its close,
    // and a durable flush for the program's next wait for a key (sync).
    virtual bool imageFile() const { return false; }
    // Makes durable what flush(true) left for later.
    virtual std::uint16_t sync() { return 0; }
};

// True when [offset, offset + n) lies inside a medium of the given size.
inline bool inside(std::uint64_t offset, std::uint64_t n, std::uint64_t size) {
    return offset <= size && n <= size - offset;
}

class MemoryDevice : public BlockDevice {
  public:
    explicit MemoryDevice(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    explicit MemoryDevice(std::size_t size) : bytes_(size, 0) {}

    std::uint64_t size() const override { return bytes_.size(); }
    bool writeProtected() const override { return protected_; }
    std::uint16_t read(std::uint64_t offset, std::uint8_t* buf, std::size_t n) override;
    std::uint16_t write(std::uint64_t offset, const std::uint8_t* buf, std::size_t n) override;
    std::uint16_t flush(bool durable) override;
    bool imageFile() const override { return image_; }
    std::uint16_t sync() override;

    std::vector<std::uint8_t>& bytes() { return bytes_; }
    void setWriteProtected(bool on) { protected_ = on; }
    // Behaves as an image file (see BlockDevice::imageFile) rather than a device.
    void setImageFile(bool on) { image_ = on; }
    // Fault injection for tests: reads touching [from, to) fail with EIO; a
    // write that would end beyond writeLimit fails after moving what fits.
    void failReads(std::uint64_t from, std::uint64_t to) { badFrom_ = from, badTo_ = to; }
    void limitWrites(std::uint64_t limit, std::uint16_t error) {
        writeLimit_ = limit, limitError_ = error;
    }
    unsigned writes() const { return writes_; }
    unsigned flushes() const { return flushes_; }
    unsigned syncs() const { return syncs_; }

  private:
    std::vector<std::uint8_t> bytes_;
    bool protected_ = false;
    bool image_ = false;
    bool pending_ = false;
    std::uint64_t badFrom_ = 0, badTo_ = 0;
    std::uint64_t writeLimit_ = UINT64_MAX;
    std::uint16_t limitError_ = 162;
    unsigned writes_ = 0, flushes_ = 0, syncs_ = 0;
};

// Where a drive finds its current medium. refresh() is called at the start of
// every top-level call: it reopens the medium when it was swapped, and tells
// whether it may be a different one from the last call (changed), or is known
// to hold exactly what the drive's own last write left (untouched: an image
// whose device, inode, size, mtime and ctime are those seen after that write).
class MediumSource {
  public:
    virtual ~MediumSource() = default;
    // 0 ready (dev set), 152 no medium, 162 the medium cannot be used.
    // keepOpen: files are open on the medium, so a device must not be reopened.
    virtual std::uint16_t refresh(BlockDevice*& dev, bool& changed, bool& untouched,
                                  bool keepOpen) = 0;
    // BlockDevice::sync of the current medium, if any.
    virtual std::uint16_t sync() = 0;
    // For reads and writes of a file that is open on an image: true (dev set)
    // when the image held open is exactly as this drive's own last write left
    // it. Whether the path still names that image is checked by the calls
    // around them (open, create, stamp, commit, close), which look at the path.
    virtual bool heldUnchanged(BlockDevice*& dev) { return false; }
};

// A fixed device, for tests and the fuzz target. Removing it (nullptr) makes
// the drive not ready, as an open drive door does.
class FixedMedium : public MediumSource {
  public:
    explicit FixedMedium(std::shared_ptr<BlockDevice> dev) : dev_(std::move(dev)) {}
    std::uint16_t refresh(BlockDevice*& dev, bool& changed, bool& untouched,
                          bool keepOpen) override;
    std::uint16_t sync() override { return dev_ ? dev_->sync() : 0; }
    void insert(std::shared_ptr<BlockDevice> dev) { dev_ = std::move(dev), swapped_ = true; }

  private:
    std::shared_ptr<BlockDevice> dev_;
    bool swapped_ = true;
};

// An image file or block device at a host path, looked at anew on every
// refresh: a missing path is an empty drive, a replaced file a new diskette.
std::unique_ptr<MediumSource> hostMedium(const std::string& absolutePath);

// The drive error a host errno means for a medium (EROFS/EACCES/EPERM 150,
// ENOMEDIUM/ENXIO/ENODEV/EBUSY/ENOENT 152, everything else 162).
std::uint16_t mediumError(int hostErrno);

// Creates a missing image as a blank (all-zero, unformatted) 1.44 MB file,
// with its folder. 0, or the drive error of the failure.
std::uint16_t createBlankImage(const std::string& path);

// Opens an image file or block device for the formatter. 0 with dev set, or
// 150 (write-protected), 152 or 162. An image file is resized to newSize when
// newSize is not 0; a device must be at least that large (else 157).
std::uint16_t openForFormat(const std::string& path, std::uint64_t newSize,
                            std::unique_ptr<BlockDevice>& dev, bool& isDevice);
// The medium's size in bytes without opening it for writing: 0 or the error.
std::uint16_t probeSize(const std::string& path, std::uint64_t& size, bool& isDevice);

} // namespace platform::dos::fat

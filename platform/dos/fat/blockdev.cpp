#include "platform/dos/fat/blockdev.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform::dos::fat {

namespace {
constexpr std::uint64_t BLANK_SIZE = 1474560;
} // namespace

Status mediumError(int e) {
    switch (e) {
    case EROFS:
    case EACCES:
    case EPERM: return ERR_WRITE_PROTECTED;
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
    case ENXIO:
    case ENODEV:
    case EBUSY:
    case EWOULDBLOCK: // an open held back by another program's lease
    case ENOENT:
    case ENOTDIR: return ERR_NOT_READY;
    default: return ERR_GENERAL_FAILURE;
    }
}

namespace {
// What a look at the medium, a read or a sync fails with: the medium not
// there, or a failure of the drive.
std::uint16_t failureOf(int e) {
    return mediumError(e) == ERR_NOT_READY ? ERR_NOT_READY : ERR_GENERAL_FAILURE;
}
} // namespace

namespace {
bool g_fixedDisksAllowed = false;
} // namespace

void allowFixedDisks(bool on) {
    g_fixedDisksAllowed = on;
}

bool fixedDisksAllowed() {
    return g_fixedDisksAllowed;
}

namespace {
bool g_leases = false;
} // namespace

void takeWriteLeases(bool on) {
    // A broken lease is told with SIGIO, whose default ends the program; the
    // drive asks the kernel itself (F_GETLEASE) at its next look.
    if (on && !g_leases) ::signal(SIGIO, SIG_IGN);
    g_leases = on;
}

namespace {
bool zerosIn(BlockDevice& dev, std::uint64_t from, std::uint64_t to) {
    std::vector<std::uint8_t> buf(64 * 1024);
    static const std::vector<std::uint8_t> zeros(buf.size(), 0);
    for (std::uint64_t at = from; at < to; at += buf.size()) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), to - at));
        if (dev.read(at, buf.data(), n) != 0 || std::memcmp(buf.data(), zeros.data(), n) != 0)
            return false;
    }
    return true;
}
} // namespace

bool BlockDevice::readsAsZeros() {
    return zerosIn(*this, 0, size());
}

// --- memory ---

void MemoryDevice::logged(const Event& e) {
    log_.push_back(e);
    if (after) after(e);
}

Status MemoryDevice::read(std::uint64_t offset, std::uint8_t* buf, std::size_t n) {
    if (!inside(offset, n, bytes_.size())) return ERR_GENERAL_FAILURE;
    if (badTo_ > badFrom_ && offset < badTo_ && offset + n > badFrom_) return ERR_GENERAL_FAILURE;
    if (n) std::memcpy(buf, bytes_.data() + offset, n);
    logged({Op::Read, offset, n});
    return 0;
}

Status MemoryDevice::write(std::uint64_t offset, const std::uint8_t* buf, std::size_t n) {
    if (protected_) return ERR_WRITE_PROTECTED;
    if (!inside(offset, n, bytes_.size())) return ERR_GENERAL_FAILURE;
    unsigned number = ++writes_;
    if (number >= failFrom_ && number < failTo_) return failError_;
    if (offset + n > writeLimit_) {
        if (offset < writeLimit_) std::memcpy(bytes_.data() + offset, buf, writeLimit_ - offset);
        return limitError_;
    }
    if (n) std::memcpy(bytes_.data() + offset, buf, n);
    logged({Op::Write, offset, n});
    return 0;
}

Status MemoryDevice::sync() {
    ++syncs_;
    if (syncError_) return syncError_;
    logged({Op::Sync});
    return 0;
}

Status MemoryDevice::stepDone() {
    ++steps_;
    return 0;
}

Status MemoryDevice::writeBack(std::uint64_t offset, std::uint64_t n) {
    logged({Op::WriteBack, offset, n});
    return 0;
}

Status MemoryDevice::dropCache() {
    logged({Op::Drop});
    return 0;
}

Status FixedMedium::refresh(BlockDevice*& dev, bool& changed, bool& untouched, bool) {
    dev = dev_.get();
    // An image in memory is never known untouched: tests change it behind
    // the drive's back.
    untouched = inUse_ && !swapped_ && dev && !dev->imageFile();
    changed = swapped_;
    swapped_ = false;
    inUse_ = dev != nullptr;
    return dev ? 0 : ERR_NOT_READY;
}

bool FixedMedium::release(bool keepOpen) {
    if (keepOpen || !inUse_) return false;
    inUse_ = false;
    // As the last close of a host device does it: nobody hears of it.
    if (dev_ && !dev_->imageFile()) (void)dev_->dropCache();
    return false;
}

// --- host files and devices ---

namespace {

// A block size the host reports, as the unit of its cache: a power of two
// from a sector to 64 KB, else a sector.
std::uint32_t cacheBlock(long bytes) {
    if (bytes < 512 || bytes > 65536 || (bytes & (bytes - 1))) return 512;
    return static_cast<std::uint32_t>(bytes);
}

class HostDevice : public BlockDevice {
  public:
    HostDevice(int fd, bool isDevice, bool readOnly) : fd_(fd), device_(isDevice), ro_(readOnly) {}
    // The drive has synced what it wrote before it lets go of a device it
    // still means to use; this last try has nobody to tell.
    ~HostDevice() override {
        (void)sync();
        if (fd_ >= 0) ::close(fd_);
    }
    HostDevice(const HostDevice&) = delete;
    HostDevice& operator=(const HostDevice&) = delete;

    std::uint64_t size() const override { return size_; }
    bool writeProtected() const override { return ro_ || modeProtected_ || refused_; }
    bool imageFile() const override { return !device_; }
    std::uint32_t blockSize() const override { return block_; }
    int fd() const { return fd_; }

    // What a stat of the image shows while only this drive has written to it.
    struct Identity {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = -1;
        timespec mtime{}, ctime{};
        bool operator==(const Identity& o) const {
            return dev == o.dev && ino == o.ino && size == o.size &&
                   mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
                   ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
        }
    };
    static Identity identityOf(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    // Taken after every write: the medium is the drive's own while a later
    // stat of the path still shows it.
    bool known(const struct stat& st) const { return haveIdentity_ && identityOf(st) == identity_; }
    // The image held open is still exactly as this drive's last write or
    // look left it, and no other program is about to write it.
    bool stillOwnImage() {
        if (device_ || writerSeen_) return false;
        if (leaseIntact()) return true;
        struct stat st {};
        if (writerSeen_ || !haveIdentity_ || ::fstat(fd_, &st) != 0 || !known(st)) return false;
        takeLease(); // from here the lease vouches for it
        return true;
    }
    // Whether the image is as the drive left it since the look that gave st
    // (a stat of its path).
    bool untouchedSince(const struct stat& st) { return leaseIntact() || known(st); }

    // The write lease of a use: taken when the use begins, and again once
    // the image is seen to be the drive's own after a reader's open made the
    // drive give it up.
    void takeLease() {
        if (leased_ || !g_leases || device_ || ro_) return;
        leased_ = ::fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
    }
    // While the lease holds, the image's identity is not kept up after each
    // write: it is taken here, before anyone else can open the image.
    void giveUpLease() {
        if (leased_) {
            remember();
            (void)::fcntl(fd_, F_SETLEASE, F_UNLCK);
        }
        leased_ = false;
    }
    // The end of a use: the lease goes, and a writer seen in it is forgotten.
    void endUse() {
        giveUpLease();
        writerSeen_ = false;
    }
    // True while the lease taken in this use holds: no other program has
    // opened the image since, so it is exactly as this drive left it. When
    // another program is opening it, the lease is given up and that program
    // goes on: a reader leaves the drive with the image's identity to go by
    // until it can lease it again; a writer (or a truncate) means nothing
    // this drive writes or syncs in this use can be vouched for any more.
    bool leaseIntact() {
        if (!leased_) return false;
        int wanted = ::fcntl(fd_, F_GETLEASE);
        if (wanted == F_WRLCK) return true;
        giveUpLease();
        if (wanted != F_RDLCK) writerSeen_ = true;
        return false;
    }
    void forget() { haveIdentity_ = false; }
    void remember() {
        struct stat st {};
        haveIdentity_ = !device_ && ::fstat(fd_, &st) == 0;
        if (haveIdentity_) identity_ = identityOf(st);
    }

    // The size as the host has it now; false when it cannot be had.
    bool updateSize(int& err) {
        if (device_) {
            std::uint64_t s = 0;
            if (::ioctl(fd_, BLKGETSIZE64, &s) != 0) {
                err = errno;
                return false;
            }
            size_ = s;
            int bs = 0;
            block_ = ::ioctl(fd_, BLKBSZGET, &bs) == 0 ? cacheBlock(bs) : 512;
        } else {
            struct stat st {};
            if (::fstat(fd_, &st) != 0) {
                err = errno;
                return false;
            }
            size_ = static_cast<std::uint64_t>(st.st_size);
            block_ = cacheBlock(st.st_blksize);
            // Someone else changed the image while writes of this drive were
            // not yet synced: whatever they hold, the sync cannot vouch for it.
            if (written_ && haveIdentity_ && !(identityOf(st) == identity_)) foreignChange_ = true;
            // Taken before the drive reads the medium anew: whatever changes
            // it later changes this too.
            identity_ = identityOf(st);
            haveIdentity_ = true;
            modeProtected_ = !(st.st_mode & S_IWUSR);
        }
        return true;
    }
    void setModeProtected(bool on) { modeProtected_ = on; }
    // A device set read-only (a write-protected disk, a read-only loop).
    bool deviceReadOnly() const {
        int ro = 0;
        return device_ && ::ioctl(fd_, BLKROGET, &ro) == 0 && ro != 0;
    }
    bool openedReadOnly() const { return ro_; }

    // A read the medium fails is tried again: one passing fault must not
    // make a good diskette look unformatted.
    Status read(std::uint64_t offset, std::uint8_t* buf, std::size_t n) override {
        if (!inside(offset, n, size_)) return ERR_GENERAL_FAILURE;
        std::uint16_t e = readOnce(offset, buf, n);
        for (int i = 1; i < READ_TRIES && e == ERR_GENERAL_FAILURE; ++i)
            e = readOnce(offset, buf, n);
        return e;
    }

    Status write(std::uint64_t offset, const std::uint8_t* buf, std::size_t n) override {
        if (writeProtected()) return ERR_WRITE_PROTECTED;
        if (!inside(offset, n, size_)) return ERR_GENERAL_FAILURE;
        // Someone else wrote, truncated or touched the image since this
        // drive's last write or look at it: what the drive means to write
        // belongs to a medium that is no longer there. While the lease is
        // held no one else can have opened it, even if someone is trying to:
        // that one waits, and the drive's next look or sync sees it.
        const bool leaseHeld = leased_ && !writerSeen_;
        if (!device_ && !leaseHeld && !stillOwnImage()) return ERR_GENERAL_FAILURE;
        written_ = true;
        // Under the lease the identity is taken when it is given up.
        const bool track = !device_ && !leased_;
        if (track) forget();
        while (n > 0) {
            ssize_t r = ::pwrite(fd_, buf, n, static_cast<off_t>(offset));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                std::uint16_t e = r < 0 ? mediumError(errno) : Status(ERR_GENERAL_FAILURE);
                if (e == ERR_WRITE_PROTECTED) refused_ = true;
                if (track) remember(); // whatever the failed write left is this drive's own doing
                return e;
            }
            buf += r, n -= static_cast<std::size_t>(r), offset += static_cast<std::uint64_t>(r);
        }
        if (track) remember();
        return 0;
    }

    Status sync() override {
        if (!written_ || ro_) return 0;
        written_ = false;
        if (foreignChange_ || writerSeen_) {
            foreignChange_ = false;
            return ERR_GENERAL_FAILURE;
        }
        // The data and the size; the image's times need not wait for the disk.
        while (::fdatasync(fd_) != 0) {
            if (errno == EINTR) continue;
            // EROFS on a descriptor that has just written means the host's
            // file system went read-only under it: what was written may never
            // get there. The medium is an image file or a device (the opens
            // take nothing else): one that refuses the data sync alone may
            // take the whole one; refusing both, it has not been synced.
            if (errno == EINVAL && fsyncWhole()) break;
            return failureOf(errno);
        }
        // What counts is what the image holds once synced: another program's
        // change while the sync ran makes it someone else's.
        if (!device_ && !stillOwnImage()) return ERR_GENERAL_FAILURE;
        return 0;
    }

    bool fsyncWhole() const {
        while (::fsync(fd_) != 0)
            if (errno != EINTR) return false;
        return true;
    }

    Status writeBack(std::uint64_t offset, std::uint64_t n) override {
        if (!device_ || ro_ || n == 0) return 0;
        constexpr unsigned how =
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
        while (::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(n), how) !=
               0) {
            if (errno == EINTR) continue;
            if (errno == ENOSYS || errno == EINVAL || errno == ESPIPE) return 0; // left to the sync
            return failureOf(errno);
        }
        return 0;
    }

    // Of an image only what the host keeps as data is read: a hole, or room
    // taken and never written, reads as zeros.
    bool readsAsZeros() override {
        if (device_) return BlockDevice::readsAsZeros();
        const auto end = static_cast<off_t>(size_);
        for (off_t at = 0; at < end;) {
            off_t data = ::lseek(fd_, at, SEEK_DATA);
            if (data < 0)
                return errno == ENXIO || zerosIn(*this, static_cast<std::uint64_t>(at), size_);
            if (data >= end) return true;
            off_t hole = ::lseek(fd_, data, SEEK_HOLE);
            if (hole < 0 || hole > end) hole = end;
            if (!zerosIn(*this, static_cast<std::uint64_t>(data), static_cast<std::uint64_t>(hole)))
                return false;
            at = hole;
        }
        return true;
    }

    Status dropCache() override {
        // The buffer flush of a device needs the administrator's right; the
        // advice does the same for the clean pages any user may have.
        if (device_ && ::ioctl(fd_, BLKFLSBUF, 0) == 0) return 0;
        if (::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED) == 0) return 0;
        return ERR_GENERAL_FAILURE;
    }

  private:
    static constexpr int READ_TRIES = 3;
    Status readOnce(std::uint64_t offset, std::uint8_t* buf, std::size_t n) {
        while (n > 0) {
            ssize_t r = ::pread(fd_, buf, n, static_cast<off_t>(offset));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return failureOf(errno);
            if (r == 0) return ERR_GENERAL_FAILURE; // short: the medium shrank under us
            buf += r, n -= static_cast<std::size_t>(r), offset += static_cast<std::uint64_t>(r);
        }
        return 0;
    }

    int fd_;
    bool device_;
    bool ro_;
    bool modeProtected_ = false;
    bool refused_ = false;
    bool written_ = false; // since the last fsync
    bool foreignChange_ = false;
    bool leased_ = false;
    bool writerSeen_ = false; // in this use: another program opened the image to write it
    bool haveIdentity_ = false;
    Identity identity_;
    std::uint64_t size_ = 0;
    std::uint32_t block_ = 512;
};

// Opens path as a medium: 0 with fd, or a drive error. A device is opened
// exclusively first, so that a mounted one is busy (not ready) rather than
// written under the kernel's feet. A drive then keeps a shared descriptor
// only: between calls it must not stand in the way of the formatter or of a
// mount. err is the host's error of a failure.
Status openMedium(const std::string& path, bool isDevice, bool wantWrite, bool holdExclusive,
                  int& fd, bool& readOnly, int& err) {
    // An image another program holds leased (a drive of another Tornelix in
    // its use) is busy: a look that only reads lets that drive go on, where
    // an open for writing would tell it someone is about to write.
    int excl = isDevice ? O_EXCL : O_NONBLOCK;
    readOnly = !wantWrite;
    fd = -1;
    err = 0;
    if (!isDevice) {
        int probe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (probe < 0 && errno == EWOULDBLOCK) {
            err = errno;
            return ERR_NOT_READY;
        }
        if (probe >= 0) ::close(probe);
    }
    if (wantWrite) {
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | excl);
        if (fd < 0) {
            err = errno;
            std::uint16_t e = mediumError(err);
            if (e != ERR_WRITE_PROTECTED) return e;
            readOnly = true;
        }
    }
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | excl);
    if (fd < 0) {
        err = errno;
        std::uint16_t e = mediumError(err);
        return e == ERR_WRITE_PROTECTED ? ERR_NOT_READY : e; // cannot even read it
    }
    if (isDevice && !holdExclusive) {
        int shared = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        err = errno;
        ::close(fd);
        fd = shared;
        if (fd < 0) return failureOf(err);
    }
    err = 0;
    return 0;
}

// The lock of a use: exclusive, or shared on a medium that can only be read.
// False when another holder keeps it for LOCK_PATIENCE_MS.
bool lockMedium(int fd, bool shared) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(LOCK_PATIENCE_MS);
    while (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // A file system without locks: there is no one to exclude.
        if (errno != EWOULDBLOCK) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// One number from a file of the kernel's device attributes; false when it
// cannot be read.
bool sysNumber(const std::string& file, std::uint64_t& value) {
    std::FILE* f = std::fopen(file.c_str(), "re");
    if (!f) return false;
    unsigned long long v = 0;
    bool ok = std::fscanf(f, "%llu", &v) == 1;
    std::fclose(f);
    value = v;
    return ok;
}

// Whether the kernel says the disk of a block device (the whole disk of a
// partition) has a removable medium. Where it cannot tell, it is not.
bool removableDisk(dev_t rdev) {
    std::string dir =
        "/sys/dev/block/" + std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev)) + "/";
    std::uint64_t v = 0;
    if (::access((dir + "partition").c_str(), F_OK) == 0) dir += "../";
    return sysNumber(dir + "removable", v) && v != 0;
}

// The device's size without opening it for writing: 0 when it cannot be had.
std::uint64_t deviceSize(const std::string& path, dev_t rdev) {
    std::uint64_t sectors = 0;
    if (sysNumber("/sys/dev/block/" + std::to_string(major(rdev)) + ":" +
                      std::to_string(minor(rdev)) + "/size",
                  sectors))
        return sectors * 512;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0;
    std::uint64_t s = 0;
    if (::ioctl(fd, BLKGETSIZE64, &s) != 0) s = 0;
    ::close(fd);
    return s;
}

// A fixed disk named by mistake (a typo in TORNELIX_DRIVE_A: /dev/sda) must
// never be written as a diskette: true, with the fault that says so, for a
// device that cannot be one (not removable, and larger than a diskette).
bool fixedDisk(const std::string& path, dev_t rdev, MediumFault& fault) {
    if (fixedDisksAllowed() || removableDisk(rdev)) return false;
    std::uint64_t size = deviceSize(path, rdev);
    if (size <= LARGEST_DISKETTE) return false;
    fault = {MediumCause::FixedDisk, true, {}};
    fault.size = size;
    return true;
}

// "\040" in a mount table's path is a blank, as the kernel escapes it.
std::string unescapeMountPath(const std::string& s) {
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && octal(s[i + 1]) && octal(s[i + 2]) &&
            octal(s[i + 3])) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Where the host has the device, or one of its partitions, mounted; empty
// when nowhere.
std::string mountPointOf(dev_t rdev) {
    std::vector<std::string> devs{std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev))};
    std::error_code ec;
    const std::filesystem::path sys = "/sys/dev/block/" + devs[0];
    for (const auto& part : std::filesystem::directory_iterator(sys, ec)) {
        std::ifstream dev(part.path() / "dev");
        std::string id;
        if (std::filesystem::exists(part.path() / "partition", ec) && (dev >> id))
            devs.push_back(id);
    }
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, dev, root, point;
        if (!(fields >> id >> parent >> dev >> root >> point)) continue;
        if (std::find(devs.begin(), devs.end(), dev) != devs.end()) return unescapeMountPath(point);
    }
    return {};
}

// Who holds a lock on the file st names, from the kernel's table of locks:
// false when nobody does. pid is 0 when the table does not say.
bool lockHolder(const struct stat& st, int& pid) {
    std::ifstream table("/proc/locks");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string number, type, mode, access, where;
        long holder = 0;
        if (!(fields >> number >> type) || type == "->") continue; // a waiter holds nothing
        if (!(fields >> mode >> access >> holder >> where)) continue;
        // major:minor:inode, the device numbers in hex
        unsigned maj = 0, min = 0;
        unsigned long long ino = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &maj, &min, &ino) != 3) continue;
        if (makedev(maj, min) == st.st_dev && ino == st.st_ino) {
            pid = holder > 0 ? static_cast<int>(holder) : 0;
            return true;
        }
    }
    return false;
}

// What the operator can mend about a medium that failed to open with err.
MediumFault faultOf(int err, bool isDevice, dev_t rdev) {
    MediumFault f;
    f.device = isDevice;
    switch (err) {
    case EACCES:
    case EPERM: f.cause = MediumCause::NoAccess; break;
    case ENOENT:
    case ENOTDIR: f.cause = MediumCause::NoImage; break;
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
    case ENXIO:
    case ENODEV: f.cause = MediumCause::NoDiskette; break;
    case EWOULDBLOCK: f.cause = MediumCause::InUse; break;
    case EBUSY:
        f.place = isDevice ? mountPointOf(rdev) : std::string();
        f.cause = f.place.empty() ? MediumCause::InUse : MediumCause::Mounted;
        break;
    default: break;
    }
    return f;
}

class HostMedium : public MediumSource {
  public:
    explicit HostMedium(std::string path) : path_(std::move(path)) {}

    Status refresh(BlockDevice*& dev, bool& changed, bool& untouched, bool keepOpen) override {
        changed = false;
        untouched = false;
        dev = nullptr;
        fault_ = {};
        struct stat st {};
        if (::stat(path_.c_str(), &st) != 0) {
            int err = errno;
            drop();
            fault_ = faultOf(err, false, 0);
            return failureOf(err);
        }
        bool isDevice = S_ISBLK(st.st_mode);
        if (!isDevice && !S_ISREG(st.st_mode)) {
            drop();
            fault_.cause = MediumCause::NotMedium;
            return ERR_NOT_READY;
        }
        bool same = dev_ && isDevice == isDevice_ &&
                    (isDevice ? st.st_rdev == rdev_ : (st.st_dev == fdev_ && st.st_ino == ino_));
        if (!same) drop();
        // The tab was moved back: open again for writing.
        if (dev_ && !isDevice && dev_->openedReadOnly() && (st.st_mode & S_IWUSR)) drop();
        if (dev_ && locked_ && (isDevice || dev_->untouchedSince(st))) {
            untouched = true;
            dev = dev_.get();
            return 0;
        }
        if (!dev_ && isDevice && fixedDisk(path_, st.st_rdev, fault_)) return ERR_NOT_READY;
        if (!dev_) {
            bool ownerWrite = isDevice || (st.st_mode & S_IWUSR);
            int fd = -1, err = 0;
            bool ro = true;
            if (std::uint16_t e = openMedium(path_, isDevice, ownerWrite, false, fd, ro, err)) {
                fault_ = faultOf(err, isDevice, st.st_rdev);
                return e;
            }
            struct stat fst {};
            if (::fstat(fd, &fst) != 0) {
                ::close(fd);
                return ERR_GENERAL_FAILURE;
            }
            dev_ = std::make_unique<HostDevice>(fd, isDevice, ro);
            isDevice_ = isDevice;
            rdev_ = fst.st_rdev, fdev_ = fst.st_dev, ino_ = fst.st_ino;
            if (!same) changed = true;
            // The kernel keeps its cache of a device that another program
            // holds open: it may still be of the diskette taken out.
            // Best effort: any user may advise the kernel, and the advice
            // is all that can be had without the administrator's right.
            if (isDevice) (void)dev_->dropCache();
        }
        if (!locked_) {
            if (!lockMedium(dev_->fd(), dev_->openedReadOnly())) {
                // Another program is using it: busy, as a drive whose door
                // is not closed yet.
                if (isDevice) drop();
                fault_ = {MediumCause::Locked, isDevice, {}};
                return ERR_NOT_READY;
            }
            locked_ = true;
        }
        dev_->takeLease();
        dev_->setModeProtected(isDevice ? dev_->deviceReadOnly() : !(st.st_mode & S_IWUSR));
        int err = 0;
        if (!dev_->updateSize(err)) {
            drop();
            return failureOf(err);
        }
        if (isDevice && dev_->size() == 0) {
            drop();
            fault_ = {MediumCause::NoDiskette, true, {}};
            return ERR_NOT_READY;
        }
        dev = dev_.get();
        return 0;
    }

    MediumFault fault() const override { return fault_; }

    bool release(bool keepOpen) override {
        if (!dev_ || keepOpen) return false;
        dev_->endUse();
        if (locked_) ::flock(dev_->fd(), LOCK_UN);
        locked_ = false;
        if (!isDevice_) return false;
        drop();
        return true;
    }

    bool heldUnchanged(BlockDevice*& dev) override {
        if (!dev_ || isDevice_ || !locked_ || !dev_->stillOwnImage()) return false;
        dev = dev_.get();
        return true;
    }

  private:
    void drop() {
        dev_.reset();
        locked_ = false;
    }
    std::string path_;
    std::unique_ptr<HostDevice> dev_;
    bool isDevice_ = false;
    bool locked_ = false;
    MediumFault fault_;
    dev_t rdev_ = 0, fdev_ = 0;
    ino_t ino_ = 0;
};

} // namespace

std::unique_ptr<MediumSource> hostMedium(const std::string& absolutePath) {
    return std::make_unique<HostMedium>(absolutePath);
}

HostView viewMedium(const std::string& path) {
    HostView v;
    v.path = path;
    v.removable = true; // what is at the path may be changed: a diskette drive
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        v.fault = faultOf(errno, false, 0);
        if (v.fault.cause == MediumCause::NoImage) v.fault = {};
        return v;
    }
    int pid = 0;
    v.locked = lockHolder(st, pid);
    v.lockPid = pid;
    if (pid > 0) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::getline(comm, v.lockProgram);
    }
    if (S_ISREG(st.st_mode)) {
        v.kind = HostKind::Image;
        v.size = static_cast<std::uint64_t>(st.st_size);
        v.sizeKnown = true;
        v.writeProtected = !(st.st_mode & S_IWUSR) || ::access(path.c_str(), W_OK) != 0;
        if (::access(path.c_str(), R_OK) != 0) v.fault = {MediumCause::NoAccess, false, {}};
        return v;
    }
    if (!S_ISBLK(st.st_mode)) {
        v.kind = HostKind::Other;
        v.removable = false;
        return v;
    }
    v.kind = HostKind::Device;
    v.removable = removableDisk(st.st_rdev);
    std::string place = mountPointOf(st.st_rdev);
    if (!place.empty()) v.fault = {MediumCause::Mounted, true, place};
    if (place.empty()) fixedDisk(path, st.st_rdev, v.fault);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (place.empty()) v.fault = faultOf(errno, true, st.st_rdev);
        return v;
    }
    std::uint64_t size = 0;
    if (::ioctl(fd, BLKGETSIZE64, &size) == 0) {
        v.size = size;
        v.sizeKnown = true;
        if (size == 0 && place.empty()) v.fault = {MediumCause::NoDiskette, true, {}};
    }
    int ro = 0;
    v.writeProtected =
        (::ioctl(fd, BLKROGET, &ro) == 0 && ro != 0) || ::access(path.c_str(), W_OK) != 0;
    ::close(fd);
    return v;
}

Status makeBlankImage(const std::string& path, std::uint64_t size, int& hostErrno) {
    hostErrno = 0;
    auto fail = [&](int e) {
        hostErrno = errno = e; // the caller may tell why with strerror
        return mediumError(e);
    };
    auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        std::string dir = path.substr(0, slash);
        for (std::size_t i = 1; i <= dir.size(); ++i) {
            if (i == dir.size() || dir[i] == '/') {
                std::string part = dir.substr(0, i);
                if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno);
            }
        }
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fail(errno);
    // Room taken on the host disk rather than a sparse file: a host disk that
    // fills up later must not turn FAT writes into failures. Where the file
    // system cannot set room aside, real zeros do it.
    std::vector<std::uint8_t> zeros;
    std::uint64_t done = 0;
    std::uint16_t rc = 0;
    if (size != 0) {
        int e = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
        if (e == 0)
            done = size;
        else if (e != EOPNOTSUPP && e != EINVAL)
            rc = fail(e);
    }
    if (done < size && rc == 0) zeros.assign(64 * 1024, 0);
    while (done < size && rc == 0) {
        std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), size - done));
        ssize_t w = ::write(fd, zeros.data(), n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0)
            rc = fail(errno);
        else if (w == 0)
            rc = fail(ENOSPC);
        else
            done += static_cast<std::uint64_t>(w);
    }
    if (::close(fd) != 0 && rc == 0) rc = fail(errno);
    if (rc) {
        ::unlink(path.c_str());
        errno = hostErrno;
    }
    return rc;
}

Status createBlankImage(const std::string& path) {
    int e = 0;
    std::uint16_t rc = makeBlankImage(path, BLANK_SIZE, e);
    return e == EEXIST ? 0 : rc;
}

Status probeSize(const std::string& path, std::uint64_t& size, bool& isDevice) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return failureOf(errno);
    isDevice = S_ISBLK(st.st_mode);
    if (!isDevice && !S_ISREG(st.st_mode)) return ERR_NOT_READY;
    if (!isDevice) {
        size = static_cast<std::uint64_t>(st.st_size);
        return 0;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return mediumError(errno) == ERR_WRITE_PROTECTED ? Status(ERR_NOT_READY)
                                                         : mediumError(errno);
    std::uint64_t s = 0;
    int rc = ::ioctl(fd, BLKGETSIZE64, &s);
    int err = errno;
    ::close(fd);
    if (rc != 0) return failureOf(err);
    if (s == 0) return ERR_NOT_READY;
    size = s;
    return 0;
}

Status openForFormat(const std::string& path, std::uint64_t newSize,
                     std::unique_ptr<BlockDevice>& out, bool& isDevice) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return failureOf(errno);
    isDevice = S_ISBLK(st.st_mode);
    if (!isDevice && !S_ISREG(st.st_mode)) return ERR_NOT_READY;
    if (!isDevice && !(st.st_mode & S_IWUSR)) return ERR_WRITE_PROTECTED;
    int fd = -1, err = 0;
    bool ro = true;
    if (std::uint16_t e = openMedium(path, isDevice, true, true, fd, ro, err)) return e;
    auto dev = std::make_unique<HostDevice>(fd, isDevice, ro);
    if (ro || dev->deviceReadOnly()) return ERR_WRITE_PROTECTED;
    // Not while a drive of another program is using it.
    if (!lockMedium(fd, false)) return ERR_NOT_READY;
    if (!isDevice && newSize != 0 && static_cast<std::uint64_t>(st.st_size) != newSize) {
        if (::ftruncate(fd, static_cast<off_t>(newSize)) != 0) return mediumError(errno);
    }
    if (!dev->updateSize(err)) return failureOf(err);
    if (isDevice && dev->size() == 0) return ERR_NOT_READY;
    if (newSize != 0 && dev->size() < newSize) return ERR_UNKNOWN_MEDIA;
    out = std::move(dev);
    return 0;
}

} // namespace platform::dos::fat

// The built-in drive Z:, read-only, holding FORMAT.COM and COMMAND.COM. They
// are this system's own programs on the host, run like any other program.
#include "platform/dos/fat/fat.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::dos {

namespace fat {

namespace {

// The static inside the function is built on first use, so it is ready whatever the order in which
// other globals are initialised. An empty string means that no override is set.
std::string& toolOverride() {
    static std::string dir;
    return dir;
}

bool executable(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

struct Program {
    const char* dosName;
    const char* hostName;
};
constexpr Program PROGRAMS[] = {{"COMMAND.COM", "tornelix-command"},
                                {"FORMAT.COM", "tornelix-format"}};

// Matches a single component exactly, letter case included. The root, an empty path, and anything
// deeper give nullptr.
const Program* program(const DosPath& path) {
    if (path.size() != 1) return nullptr;
    for (const auto& p : PROGRAMS)
        if (path[0] == p.dosName) return &p;
    return nullptr;
}

std::string hostFile(const Program& p) {
    return toolDirectory() + "/" + p.hostName;
}

// A program whose host file cannot be read still gets an entry, with the size left alone and the
// stamp of Unix time 0, so a listing shows both names either way. Sizes are capped at 0x7FFFFFFF.
DirEntry entryFor(const Program& p) {
    DirEntry e;
    e.name = p.dosName;
    e.attr = ATTR_READ_ONLY | ATTR_ARCHIVE;
    struct stat st {};
    if (::stat(hostFile(p).c_str(), &st) == 0) {
        e.size = static_cast<std::uint32_t>(std::min<off_t>(st.st_size, 0x7FFFFFFF));
        e.stamp = stampFromUnix(st.st_mtime);
    } else {
        e.stamp = stampFromUnix(0);
    }
    return e;
}

// Reading the program file shows the host executable's bytes.
class ToolFile : public File {
  public:
    // Takes over fd, which the destructor closes. The size and stamp are those found at opening
    // and do not follow later changes to the host file.
    ToolFile(int fd, std::uint32_t size, std::uint32_t stamp)
        : fd_(fd), size_(size), stamp_(stamp) {}
    ~ToolFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    ToolFile(const ToolFile&) = delete;
    ToolFile& operator=(const ToolFile&) = delete;

    // Reads at pos_ with pread, so the descriptor's own offset plays no part. With size 1000 and
    // position 900, a request for 200 is cut to 100; at or past the end, the result is success
    // with done 0. The first check also keeps size_ - pos_ from wrapping. After an error, pos_
    // still moves past the bytes already delivered.
    Status read(std::uint8_t* buf, std::uint32_t n, std::uint32_t& done) override {
        done = 0;
        if (pos_ >= size_) return 0;
        n = std::min(n, size_ - pos_);
        while (done < n) {
            ssize_t r = ::pread(fd_, buf + done, n - done, static_cast<off_t>(pos_) + done);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                pos_ += done;
                return ERR_GENERAL_FAILURE;
            }
            if (r == 0) break;
            done += static_cast<std::uint32_t>(r);
        }
        pos_ += done;
        return 0;
    }
    Status write(const std::uint8_t*, std::uint32_t, std::uint32_t& done) override {
        done = 0;
        return ERR_WRITE_PROTECTED;
    }
    // Any position is accepted, even past the end, where read() then delivers nothing.
    Status seek(std::uint32_t pos) override {
        pos_ = pos;
        return 0;
    }
    std::uint32_t position() const override { return pos_; }
    std::uint32_t size() const override { return size_; }
    Status getStamp(std::uint32_t& stamp) override {
        stamp = stamp_;
        return 0;
    }
    Status setStamp(std::uint32_t) override { return ERR_WRITE_PROTECTED; }
    Status commit() override { return 0; }
    // Leaves the descriptor open; it is released when the object is destroyed.
    Status close() override { return 0; }

  private:
    int fd_;
    std::uint32_t size_;
    std::uint32_t stamp_;
    std::uint32_t pos_ = 0;
};

class BuiltinDrive : public Drive {
  public:
    DriveKind kind() const override { return DriveKind::Builtin; }
    HostView view() const override {
        HostView v;
        v.kind = HostKind::Builtin;
        v.writeProtected = true;
        return v;
    }
    Status mediumState() override { return ERR_WRITE_PROTECTED; }

    // The root has no entry of its own, so an empty path ends as file not found, while a path of
    // two or more components is path not found because there are no subdirectories.
    Status lookup(const DosPath& path, DirEntry& entry) override {
        if (path.size() > 1) return ERR_PATH_NOT_FOUND;
        const Program* p = program(path);
        if (!p) return ERR_FILE_NOT_FOUND;
        entry = entryFor(*p);
        return 0;
    }
    Status openDir(const DosPath& dir, std::uint32_t& token) override {
        if (!dir.empty()) return ERR_PATH_NOT_FOUND;
        token = 0;
        return 0;
    }
    // pos is an index into PROGRAMS and moves on by one for each entry delivered, so the caller
    // must hand it back unchanged. The token is ignored, there being one directory.
    Status readDir(std::uint32_t, std::uint32_t& pos, DirEntry& entry) override {
        if (pos >= std::size(PROGRAMS)) return ERR_NO_MORE_FILES;
        entry = entryFor(PROGRAMS[pos++]);
        return 0;
    }
    Status volumeLabel(DirEntry&) override { return ERR_NO_MORE_FILES; }

    // The lookup comes first so that a wrong name is reported as missing even when write access
    // was asked for. Its success also guarantees that program(path) below is not null.
    Status open(const DosPath& path, OpenMode mode, std::unique_ptr<File>& file) override {
        DirEntry e;
        if (std::uint16_t err = lookup(path, e)) return err;
        if (mode != OpenMode::Read) return ERR_ACCESS_DENIED;
        int fd = ::open(hostFile(*program(path)).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return ERR_FILE_NOT_FOUND;
        file = std::make_unique<ToolFile>(fd, e.size, e.stamp);
        return 0;
    }
    Status create(const DosPath&, std::uint8_t, std::unique_ptr<File>&) override {
        return ERR_WRITE_PROTECTED;
    }
    Status erase(const DosPath&) override { return ERR_WRITE_PROTECTED; }
    Status freeSpace(std::uint64_t& bytes) override {
        bytes = 0;
        return 0;
    }

    // Stricter than open(): the host file must be executable, not merely readable, and one that is
    // not is reported as not found.
    Status execTarget(const DosPath& path, ExecTarget& target) override {
        const Program* p = program(path);
        if (!p) return path.size() > 1 ? ERR_PATH_NOT_FOUND : ERR_FILE_NOT_FOUND;
        std::string file = hostFile(*p);
        if (!executable(file)) return ERR_FILE_NOT_FOUND;
        target = ExecTarget{};
        target.program = file;
        // The formatter is told how this run maps its drives, so that it
        // formats exactly the medium the program sees.
        if (std::string(p->dosName) == "FORMAT.COM") {
            target.needsNoMemory = true;
            // With a diskette image disk.img on A: and a folder on C:, the arguments are
            // --drive=A:disk.img, --directory=C and a closing --, which sets them apart from what
            // follows. A diskette drive without a medium path adds nothing.
            for (char l = 'A'; l <= 'Z'; ++l) {
                Drive* d = drive(l);
                if (!d) continue;
                std::string m = mediumPath(d);
                if (d->kind() == DriveKind::Diskette && !m.empty())
                    target.leadingArgs.push_back(std::string("--drive=") + l + ":" + m);
                else if (d->kind() == DriveKind::Directory)
                    target.leadingArgs.push_back(std::string("--directory=") + l);
            }
            target.leadingArgs.push_back("--");
        }
        return 0;
    }
};

} // namespace

// readlink adds no terminating zero, so the string is built from the returned length. A link to
// /opt/app/bin/main gives /opt/app/bin. If the link cannot be read the result is empty, and
// hostFile() then looks in the host's root directory.
std::string toolDirectory() {
    if (!toolOverride().empty()) return toolOverride();
    // the helpers are installed next to the executable
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string dir(buf, static_cast<std::size_t>(n));
    return dir.substr(0, dir.find_last_of('/'));
}

void setToolDirectory(std::string dir) {
    toolOverride() = std::move(dir);
}

} // namespace fat

std::unique_ptr<Drive> makeBuiltinDrive() {
    return std::make_unique<fat::BuiltinDrive>();
}

} // namespace platform::dos

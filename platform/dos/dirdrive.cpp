/*
 * Presents a host folder as a DOS drive, giving each host name a DOS name and keeping both in one
 * Index per directory. Path operations go through walk(), which resolves components and refreshes
 * each Index on the way, then find(), which maps the last name to a slot and checks it with a
 * fresh stat. Searches hold a token and a position instead, so slots are never removed or
 * reordered. Creating and erasing update the Index in place where they can, and otherwise leave it
 * to be read again. Open files are DirFile objects that work on a descriptor and no longer need
 * the drive.
 */
#include "platform/dos/dirdrive.h"

#include "platform/dos/fat/longnames.h"
#include "platform/dos/names.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_map>

namespace platform::dos {

namespace {

// Directory entries report at most this size: a host file of 5 GB is listed with 2147483647 bytes.
constexpr std::uint32_t MAX_DOS_SIZE = 0x7FFFFFFF;
// A directory changed within this long before it was read may change again
// without its time moving on; such an index is read again on its next use.
constexpr std::int64_t RACY_NS = 20'000'000;

// A directory of "/" must not yield "//name", because joined paths also serve as keys in tokens_
// and typedNames() and have to be spelled one way.
std::string join(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// The names rememberTypedName keeps: the host path a new file would get, to
// the name typed for it.
std::unordered_map<std::string, std::string>& typedNames() {
    static std::unordered_map<std::string, std::string> names;
    return names;
}

// The key must be built exactly as rememberTypedName builds it, from the directory and hostNameFor
// of the DOS name. The remembered name is not removed on use, so creating the file again gives the
// same host name.
std::string hostNameToCreate(const std::string& hostDir, const std::string& dosName) {
    std::string host = names::hostNameFor(dosName);
    auto it = typedNames().find(join(hostDir, host));
    return it == typedNames().end() ? host : it->second;
}

std::int64_t ns(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Given the result of a stat that follows links, so a link to a file or folder is visible and a
// dangling one never gets this far.
bool visible(const struct stat& st) {
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

// Read-only reflects the owner's write bit alone, whoever runs the program; open, create and erase
// test the same bit, so they agree with the attribute shown. A file .profile with mode 0444
// becomes archive, read-only and hidden. Callers pass an empty host name for "." and ".." to keep
// those from being marked hidden.
DirEntry entryFrom(const std::string& dosName, const std::string& hostName, const struct stat& st) {
    DirEntry e;
    e.name = dosName;
    bool dir = S_ISDIR(st.st_mode);
    e.attr = dir ? ATTR_DIRECTORY : ATTR_ARCHIVE;
    if (!dir && !(st.st_mode & S_IWUSR)) e.attr |= ATTR_READ_ONLY;
    if (!hostName.empty() && hostName[0] == '.') e.attr |= ATTR_HIDDEN;
    e.size = dir ? 0
                 : static_cast<std::uint32_t>(std::min<std::uint64_t>(
                       static_cast<std::uint64_t>(st.st_size), MAX_DOS_SIZE));
    e.stamp = stampFromUnix(st.st_mtim.tv_sec);
    return e;
}

// A slot's place in the vector is its identity: byHost, byDos, foldWinner and search positions all
// refer to it. A vanished file therefore leaves a dead slot, which comes back to life if the same
// host name returns.
struct Slot {
    std::string host;
    std::string dos;
    bool alive = false;
};

// One host directory as last read. mtime, dev and ino tell whether the directory is still the one
// that was read; valid, racy and stale can each force another reading. legalCount holds how many
// live host names share a legal DOS form, which removed() needs to judge whether a deletion
// affects other names.
struct Index {
    std::string hostDir;
    bool valid = false;
    bool racy = false;
    bool stale = false; // our own change needs the names worked out again
    std::int64_t mtime = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    std::vector<Slot> slots;
    std::unordered_map<std::string, std::uint32_t> byHost; // every slot, dead ones too
    std::unordered_map<std::string, std::uint32_t> byDos;  // live slots
    std::unordered_map<std::string, std::uint32_t> legalCount;
    // Which entry carries a long name that, letter case aside, several share.
    bool foldsValid = false;
    std::unordered_map<std::u16string, std::uint32_t> foldWinner;
};

class DirDrive final : public DirectoryDrive {
  public:
    // Trailing slashes go, because readDir() and below() compare root_ as text: "/data//" becomes
    // "/data", while "/" stays. realRoot_ remains empty if the path cannot be resolved, and
    // dosPath() then skips it.
    explicit DirDrive(std::string root) : root_(std::move(root)) {
        while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
        char buf[PATH_MAX];
        if (::realpath(root_.c_str(), buf)) realRoot_ = buf;
    }

    DriveKind kind() const override { return DriveKind::Directory; }
    const std::string& hostRoot() const override { return root_; }
    std::string hostLocation() const override { return root_; }
    // Looks at the host afresh on each call, so a folder that disappears or returns is reported as
    // it is now. Only ENOENT counts as missing; other failures, and a path that is no directory,
    // count as Other.
    HostView view() const override {
        HostView v;
        v.path = root_;
        struct stat st {};
        if (::stat(root_.c_str(), &st) != 0) {
            v.kind = errno == ENOENT ? HostKind::Missing : HostKind::Other;
            return v;
        }
        if (!S_ISDIR(st.st_mode)) {
            v.kind = HostKind::Other;
            return v;
        }
        v.kind = HostKind::Folder;
        v.writeProtected = ::access(root_.c_str(), W_OK) != 0;
        return v;
    }

    // Reports write protection only for a file system mounted read-only; the folder's own
    // permissions are not considered here. If statvfs fails, the medium counts as writable.
    Status mediumState() override {
        struct stat st {};
        if (::stat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERR_NOT_READY;
        struct statvfs vs {};
        if (::statvfs(root_.c_str(), &vs) == 0 && (vs.f_flag & ST_RDONLY))
            return ERR_WRITE_PROTECTED;
        return 0;
    }

    // The root has no name and so no entry. For other paths the Index supplies only the names;
    // size, attributes and time come from the stat made in find(), so they are current even when
    // the Index was not read again.
    Status lookup(const DosPath& path, DirEntry& e) override {
        if (path.empty()) return ERR_PATH_NOT_FOUND;
        Index* ix;
        std::uint16_t r = walk(path, path.size() - 1, ix);
        if (r) return r;
        std::uint32_t s;
        struct stat st {};
        if (!find(*ix, path.back(), s, st)) return ERR_FILE_NOT_FOUND;
        e = entryFrom(ix->slots[s].dos, ix->slots[s].host, st);
        return 0;
    }

    // The host's name, where it is more than the DOS name shows and a
    // diskette can hold it. Names that only letter case tells apart would
    // name one file there: only one of them keeps its long name.
    Status longName(const DosPath& path, std::string& name) override {
        name.clear();
        if (path.empty()) return ERR_PATH_NOT_FOUND;
        Index* ix;
        if (std::uint16_t r = walk(path, path.size() - 1, ix)) return r;
        std::uint32_t s;
        struct stat st {};
        if (!find(*ix, path.back(), s, st)) return ERR_FILE_NOT_FOUND;
        const Slot& sl = ix->slots[s];
        auto units = longnames::utf16(sl.host);
        // Success with an empty name means that there is no long name to report: the host name has
        // no UTF-16 form, or it is only the DOS name in other letter case.
        if (!units || names::isUpperCaseForm(sl.host, sl.dos)) return 0;
        // The weighing covers the whole directory, so it is done on first demand and kept until
        // the set of names changes.
        if (!ix->foldsValid) weighFolds(*ix);
        auto it = ix->foldWinner.find(longnames::folded(*units));
        if (it != ix->foldWinner.end() && it->second == s) name = sl.host;
        return 0;
    }

    // The token stays good for the drive's lifetime, since indexes_ only grows. Here walk()
    // resolves every component, as the path names the directory itself.
    Status openDir(const DosPath& dir, std::uint32_t& token) override {
        Index* ix;
        std::uint16_t r = walk(dir, dir.size(), ix);
        if (r) return r;
        token = tokenFor(ix->hostDir);
        return 0;
    }

    // Positions 0 and 1 stand for "." and "..", and slot i has position i + 2, so position 5 looks
    // at slot 3. The directory is refreshed on every call, yet a search can go on through changes
    // because slots keep their places and new files are added at the end. pos moves on before an
    // entry is skipped, so a dead or vanished one is not met again.
    Status readDir(std::uint32_t token, std::uint32_t& pos, DirEntry& e) override {
        if (token == 0 || token > indexes_.size()) return ERR_NO_MORE_FILES;
        Index& ix = *indexes_[token - 1];
        if (begin() || refresh(ix)) return ERR_NO_MORE_FILES;
        bool atRoot = ix.hostDir == root_;
        while (pos < 2) {
            std::uint32_t p = pos++;
            // The drive's root shows no "." and "..", as on a DOS disk.
            if (atRoot) continue;
            struct stat st {};
            std::string where = p == 0 ? ix.hostDir : join(ix.hostDir, "..");
            if (::stat(where.c_str(), &st) != 0) continue;
            e = entryFrom(p == 0 ? "." : "..", "", st);
            return 0;
        }
        while (pos - 2 < ix.slots.size()) {
            const Slot& s = ix.slots[pos - 2];
            ++pos;
            if (!s.alive) continue;
            struct stat st {};
            if (::stat(join(ix.hostDir, s.host).c_str(), &st) != 0 || !visible(st)) continue;
            e = entryFrom(s.dos, s.host, st);
            return 0;
        }
        return ERR_NO_MORE_FILES;
    }

    // A folder has no label, but a missing folder is still reported as not ready rather than as
    // unlabelled.
    Status volumeLabel(DirEntry&) override {
        if (std::uint16_t r = begin()) return r;
        return ERR_NO_MORE_FILES;
    }

    Status open(const DosPath& path, OpenMode mode, std::unique_ptr<File>& file) override;
    Status create(const DosPath& path, std::uint8_t attr, std::unique_ptr<File>& file) override;
    Status createNew(const DosPath& path, std::uint8_t attr, std::unique_ptr<File>& file) override;
    Status erase(const DosPath& path) override;

    // f_bavail counts blocks open to ordinary users, not those reserved for root. The cast comes
    // before the multiplication to keep the product in 64 bits: 1000 blocks of 4096 give 4096000
    // bytes.
    Status freeSpace(std::uint64_t& bytes) override {
        if (std::uint16_t r = begin()) return r;
        struct statvfs vs {};
        if (::statvfs(root_.c_str(), &vs) != 0) return dosErrorFromErrno(errno, HostOp::Other);
        bytes = static_cast<std::uint64_t>(vs.f_bavail) * vs.f_frsize;
        return 0;
    }

    // hostPath() needs no check, as lookup() has just resolved the same path. A name must be
    // longer than four characters to count as a script, so a bare extension does not.
    Status execTarget(const DosPath& path, ExecTarget& t) override {
        DirEntry e;
        if (std::uint16_t r = lookup(path, e)) return r;
        if (e.attr & ATTR_DIRECTORY) return ERR_ACCESS_DENIED;
        hostPath(path, t.program);
        const std::string& n = path.back();
        t.script = n.size() > 4 && n.compare(n.size() - 4, 4, ".BAT") == 0;
        return 0;
    }

    // A last component that does not exist still yields a path, built from the host name a new
    // file would ordinarily have. False means that the directory above it could not be resolved.
    bool hostPath(const DosPath& path, std::string& host) override {
        if (path.empty()) {
            host = root_;
            return true;
        }
        Index* ix;
        if (walk(path, path.size() - 1, ix)) return false;
        std::uint32_t s;
        struct stat st {};
        host = join(ix->hostDir, find(*ix, path.back(), s, st) ? ix->slots[s].host
                                                               : names::hostNameFor(path.back()));
        return true;
    }

    // Turns a host path into DOS names, component by component, reading each directory on the way.
    // The path may start with the root as configured or with its resolved form. With root /data,
    // the path /data/sub/../a.txt leaves sub/../a.txt: sub is pushed, ".." removes it, and a.txt
    // is looked up in /data. Names match byte for byte, and one that is not in the Index makes the
    // result false.
    bool dosPath(const std::string& host, DosPath& out) override {
        std::string rel;
        if (!below(host, root_, rel) && !(realRoot_.size() && below(host, realRoot_, rel)))
            return false;
        if (begin()) return false;
        out.clear();
        Index* ix = &indexFor(root_);
        std::size_t at = 0;
        while (at < rel.size()) {
            std::size_t slash = rel.find('/', at);
            std::string comp = rel.substr(at, slash == std::string::npos ? slash : slash - at);
            at = slash == std::string::npos ? rel.size() : slash + 1;
            if (comp.empty() || comp == ".") continue;
            if (comp == "..") {
                // Climbing above the drive's root leaves the drive, so such a path has no DOS
                // form, even if later components would lead back in.
                if (out.empty()) return false;
                out.pop_back();
                // From /data/sub this gives /data. From /sub it gives an empty string, which
                // stands for the host's root.
                std::string up = ix->hostDir.substr(0, ix->hostDir.rfind('/'));
                ix = &indexFor(up.empty() ? "/" : up);
                continue;
            }
            if (refresh(*ix)) return false;
            auto it = ix->byHost.find(comp);
            if (it == ix->byHost.end() || !ix->slots[it->second].alive) return false;
            out.push_back(ix->slots[it->second].dos);
            // This also happens for a last component that is a file. It does no harm, since the
            // new Index is read only if another component follows.
            ix = &indexFor(join(ix->hostDir, comp));
        }
        return true;
    }

  private:
    Status createIn(const DosPath& path, std::uint8_t attr, std::unique_ptr<File>& file,
                    bool mustBeNew);
    // The character after the root must be a slash, or /database would pass as lying below /data.
    // A path equal to the root succeeds with rel empty. The root "/" is handled apart because it
    // already ends in the slash.
    static bool below(const std::string& host, const std::string& root, std::string& rel) {
        if (root == "/") {
            if (host.empty() || host[0] != '/') return false;
            rel = host.substr(1);
            return true;
        }
        if (host.compare(0, root.size(), root) != 0) return false;
        if (host.size() > root.size() && host[root.size()] != '/') return false;
        rel = host.size() > root.size() ? host.substr(root.size() + 1) : std::string();
        return true;
    }

    // Every call starts here: a drive whose directory has gone is not ready.
    Status begin() {
        struct stat st {};
        if (::stat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERR_NOT_READY;
        return 0;
    }

    Index& indexFor(const std::string& hostDir) { return *indexes_[tokenFor(hostDir) - 1]; }

    // Tokens are one more than the place in indexes_, which leaves 0 free to mean no directory.
    // Each Index is held by pointer, so the Index* and references that callers keep stay good when
    // the vector grows.
    std::uint32_t tokenFor(const std::string& hostDir) {
        auto it = tokens_.find(hostDir);
        if (it != tokens_.end()) return it->second;
        auto ix = std::make_unique<Index>();
        ix->hostDir = hostDir;
        indexes_.push_back(std::move(ix));
        auto t = static_cast<std::uint32_t>(indexes_.size());
        tokens_.emplace(hostDir, t);
        return t;
    }

    // 0, or the errno of a directory that cannot be read
    int refresh(Index& ix) {
        // This stat is taken before the listing. If the directory changes while it is being read,
        // the stored time is the older one, and the next refresh sees the difference and reads
        // again.
        struct stat st {};
        if (::stat(ix.hostDir.c_str(), &st) != 0) {
            ix.valid = false;
            return errno;
        }
        if (!S_ISDIR(st.st_mode)) {
            ix.valid = false;
            return ENOTDIR;
        }
        // The usual quick way out, costing one stat. Device and inode are compared as well, since
        // another directory moved to this path could carry the same time.
        if (ix.valid && !ix.racy && !ix.stale && ns(st.st_mtim) == ix.mtime &&
            st.st_ino == ix.ino && st.st_dev == ix.dev)
            return 0;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        int fd = ::open(ix.hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            ix.valid = false;
            return errno;
        }
        // From here the stream owns fd, and closing the stream closes it; only when fdopendir
        // fails must it be closed separately.
        DIR* d = ::fdopendir(fd);
        if (!d) {
            int e = errno;
            ::close(fd);
            ix.valid = false;
            return e;
        }
        std::vector<std::string> present;
        while (dirent* de = ::readdir(d)) {
            std::string n = de->d_name;
            if (n == "." || n == "..") continue;
            // Some file systems report no type at all, and those entries too are settled by the
            // fstatat, which follows links because its flags are 0.
            if (de->d_type != DT_REG && de->d_type != DT_DIR) {
                // links are followed; devices, FIFOs and sockets stay out
                struct stat es {};
                if (::fstatat(fd, de->d_name, &es, 0) != 0 || !visible(es)) continue;
            }
            present.push_back(std::move(n));
        }
        ::closedir(d);
        // readdir promises no order; sorting makes the places of new slots depend on the names
        // alone.
        std::sort(present.begin(), present.end());

        // keep the places of entries still there, so searches in progress go on
        for (auto& s : ix.slots) s.alive = false;
        for (auto& n : present) {
            auto it = ix.byHost.find(n);
            if (it != ix.byHost.end()) {
                ix.slots[it->second].alive = true;
            } else {
                ix.byHost.emplace(n, static_cast<std::uint32_t>(ix.slots.size()));
                ix.slots.push_back(Slot{n, {}, true});
            }
        }
        std::vector<std::uint32_t> live;
        // hosts, previous and live run in parallel. previous carries the DOS name an entry already
        // had, empty for a new one, and reserved the names of entries that are gone, so that
        // assignNames can take both into account.
        std::vector<std::string> hosts, previous, reserved;
        live.reserve(present.size());
        hosts.reserve(present.size());
        previous.reserve(present.size());
        for (std::uint32_t i = 0; i < ix.slots.size(); ++i)
            if (ix.slots[i].alive) {
                live.push_back(i);
                hosts.push_back(ix.slots[i].host);
                previous.push_back(ix.slots[i].dos);
            } else if (!ix.slots[i].dos.empty()) {
                reserved.push_back(ix.slots[i].dos);
            }
        auto dos = names::assignNames(hosts, previous, reserved);
        ix.byDos.clear();
        ix.byDos.reserve(live.size());
        ix.legalCount.clear();
        // dos[k] belongs to slot live[k], as the names come back in the order of hosts. Slots that
        // were not live keep their old DOS name but are absent from byDos, so they cannot be
        // found.
        for (std::size_t k = 0; k < live.size(); ++k) {
            ix.slots[live[k]].dos = dos[k];
            ix.byDos.emplace(dos[k], live[k]);
            std::string legal = names::legalName(hosts[k]);
            if (!legal.empty()) ++ix.legalCount[legal];
        }
        ix.valid = true;
        ix.stale = false;
        ix.foldsValid = false;
        ix.mtime = ns(st.st_mtim);
        ix.ino = st.st_ino;
        ix.dev = st.st_dev;
        // A directory changed 5 ms before the reading gives 5000000, which is under the limit, so
        // the next use reads it again. A time in the future gives a negative difference and counts
        // as racy too.
        ix.racy = ns(now) - ix.mtime < RACY_NS;
        return 0;
    }

    // After a change made through this drive: take the directory's new time
    // without reading it again. That time is our own change's now, so only a
    // host change in the same clock tick could be missed.
    void settle(Index& ix) {
        struct stat st {};
        if (::stat(ix.hostDir.c_str(), &st) != 0) {
            ix.valid = false;
            return;
        }
        ix.mtime = ns(st.st_mtim);
        ix.racy = false;
    }

    // Resolves the first n components as directories.
    Status walk(const DosPath& path, std::size_t n, Index*& out) {
        if (std::uint16_t r = begin()) return r;
        Index* ix = &indexFor(root_);
        for (std::size_t i = 0; i < n; ++i) {
            if (int e = refresh(*ix))
                return e == EACCES || e == EPERM ? ERR_ACCESS_DENIED : ERR_PATH_NOT_FOUND;
            std::uint32_t s;
            struct stat st {};
            if (!find(*ix, path[i], s, st) || !S_ISDIR(st.st_mode)) return ERR_PATH_NOT_FOUND;
            ix = &indexFor(join(ix->hostDir, ix->slots[s].host));
        }
        if (int e = refresh(*ix))
            return e == EACCES || e == EPERM ? ERR_ACCESS_DENIED : ERR_PATH_NOT_FOUND;
        out = ix;
        return 0;
    }

    // The Index can lag behind the host, so a name found in it counts only if the stat succeeds. s
    // and st may be used only after a true result.
    bool find(Index& ix, const std::string& dosName, std::uint32_t& s, struct stat& st) {
        auto it = ix.byDos.find(dosName);
        if (it == ix.byDos.end()) return false;
        s = it->second;
        return ::stat(join(ix.hostDir, ix.slots[s].host).c_str(), &st) == 0 && visible(st);
    }

    // Names that fold to the same text compete for one place. If Long name.txt and LONG NAME.txt
    // meet and neither is plain, the second wins, because "O" (0x4F) comes before "o" (0x6F).
    // Comparing bytes makes the winner independent of slot order.
    void weighFolds(Index& ix) {
        ix.foldWinner.clear();
        for (std::uint32_t i = 0; i < ix.slots.size(); ++i) {
            const Slot& sl = ix.slots[i];
            if (!sl.alive) continue;
            auto units = longnames::utf16(sl.host);
            if (!units) continue;
            auto [it, fresh] = ix.foldWinner.emplace(longnames::folded(*units), i);
            if (fresh) continue;
            // the one holding the plain DOS name, else the first in byte order
            const Slot& held = ix.slots[it->second];
            bool heldPlain = names::legalName(held.host) == held.dos;
            bool plain = names::legalName(sl.host) == sl.dos;
            if ((plain && !heldPlain) || (plain == heldPlain && sl.host < held.host))
                it->second = i;
        }
        ix.foldsValid = true;
    }

    // Enters a file just created without reading the directory again. A dead slot of the same host
    // name is reused, so byHost keeps one slot per name. The count is raised under dos itself, so
    // host must be a name whose legal form is dos.
    void added(Index& ix, const std::string& host, const std::string& dos) {
        auto it = ix.byHost.find(host);
        std::uint32_t s;
        if (it != ix.byHost.end()) {
            s = it->second;
        } else {
            s = static_cast<std::uint32_t>(ix.slots.size());
            ix.byHost.emplace(host, s);
            ix.slots.push_back(Slot{host, {}, false});
        }
        ix.slots[s].alive = true;
        ix.slots[s].dos = dos;
        ix.byDos[dos] = s;
        ++ix.legalCount[dos];
        ix.foldsValid = false;
        settle(ix);
    }

    // s must come from find(). If two live files share a legal form, the count is 2 and deleting
    // one may change the name the other should have, so the Index is marked stale. The slot then
    // stays alive until the next refresh, and find() rejects it meanwhile because its stat fails.
    void removed(Index& ix, std::uint32_t s) {
        Slot& sl = ix.slots[s];
        std::string legal = names::legalName(sl.host);
        // removing the only holder of a plain name changes no other name
        if (legal == sl.dos && ix.legalCount[legal] == 1) {
            sl.alive = false;
            ix.byDos.erase(sl.dos);
            ix.legalCount.erase(legal);
            ix.foldsValid = false;
            settle(ix);
        } else {
            ix.stale = true;
        }
    }

    std::string root_;
    std::string realRoot_;
    std::vector<std::unique_ptr<Index>> indexes_;
    std::unordered_map<std::string, std::uint32_t> tokens_;
};

// Owns its descriptor and leaves the file position to the kernel, so read, write and seek share
// one offset. A stamp set by the program is held back until commit() or close().
class DirFile final : public File {
  public:
    DirFile(int fd) : fd_(fd) {}
    ~DirFile() override {
        if (fd_ >= 0) ::close(fd_);
    }

    // Loops because the host may deliver less than asked. Reaching the end is success with done
    // below n, and after an error done still tells how many bytes arrived.
    Status read(std::uint8_t* buf, std::uint32_t n, std::uint32_t& done) override {
        done = 0;
        while (done < n) {
            ssize_t r = ::read(fd_, buf + done, n - done);
            if (r < 0) {
                if (errno == EINTR) continue;
                return dosErrorFromErrno(errno, HostOp::Read);
            }
            if (r == 0) break;
            done += static_cast<std::uint32_t>(r);
        }
        return 0;
    }

    Status write(const std::uint8_t* buf, std::uint32_t n, std::uint32_t& done) override {
        done = 0;
        while (done < n) {
            ssize_t r = ::write(fd_, buf + done, n - done);
            if (r < 0) {
                if (errno == EINTR) continue;
                return dosErrorFromErrno(errno, HostOp::Write); // a full disk: 0, short count
            }
            if (r == 0) break;
            done += static_cast<std::uint32_t>(r);
        }
        return 0;
    }

    Status seek(std::uint32_t pos) override {
        if (::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0)
            return dosErrorFromErrno(errno, HostOp::Other);
        return 0;
    }
    // Positions beyond 32 bits are reported as 0xFFFFFFFF instead of wrapping to a small number.
    std::uint32_t position() const override {
        off_t p = ::lseek(fd_, 0, SEEK_CUR);
        return p < 0 ? 0 : static_cast<std::uint32_t>(std::min<off_t>(p, 0xFFFFFFFF));
    }
    std::uint32_t size() const override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return 0;
        return static_cast<std::uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
    }

    // A stamp waiting to be applied is answered first, so the program reads back what it set
    // although the host file does not have it yet.
    Status getStamp(std::uint32_t& stamp) override {
        if (stampSet_) {
            stamp = stamp_;
            return 0;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return dosErrorFromErrno(errno, HostOp::Stamp);
        stamp = stampFromUnix(st.st_mtim.tv_sec);
        return 0;
    }
    // Only checks and stores the stamp. Setting it on the host at once would be undone by the next
    // write, which moves the modification time. A stamp that is no valid date is refused here,
    // leaving an earlier one in force.
    Status setStamp(std::uint32_t stamp) override {
        std::int64_t secs;
        if (!unixFromStamp(stamp, secs)) return ERR_INVALID_DATA;
        stamp_ = stamp;
        secs_ = secs;
        stampSet_ = true;
        return 0;
    }

    // The stamp goes first so that fsync covers it. EINVAL means that the file does not support
    // syncing and is no error, and a failure of the stamp is the one reported if both fail.
    Status commit() override {
        std::uint16_t r = applyStamp();
        if (::fsync(fd_) != 0 && errno != EINVAL && !r) r = dosErrorFromErrno(errno, HostOp::Close);
        return r;
    }
    // F_SETLK does not wait: a range locked by another process fails at once with EAGAIN or
    // EACCES, which becomes a lock violation. A host that cannot lock here is reported as an
    // invalid function.
    Status lock(std::uint32_t offset, std::uint32_t n, bool on) override {
        struct flock fl {};
        fl.l_type = on ? F_WRLCK : F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(offset);
        fl.l_len = static_cast<off_t>(n);
        if (::fcntl(fd_, F_SETLK, &fl) == 0) return 0;
        if (errno == EAGAIN || errno == EACCES) return ERR_LOCK_VIOLATION;
        return errno == ENOLCK || errno == EINVAL ? Status(ERR_INVALID_FUNCTION)
                                                  : dosErrorFromErrno(errno, HostOp::Other);
    }
    // The stamp needs the open descriptor, so it is applied before closing. fd_ is set to -1 first
    // to keep the destructor from closing a number that may already belong to another file. EINTR
    // is ignored, since Linux has released the descriptor by then.
    Status close() override {
        std::uint16_t r = applyStamp();
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR && !r) r = dosErrorFromErrno(errno, HostOp::Close);
        return r;
    }

  private:
    // UTIME_OMIT leaves the access time alone. stampSet_ stays set, so writes made after a commit
    // do not cost the file its stamp: close() applies it again.
    Status applyStamp() {
        if (!stampSet_) return 0;
        timespec ts[2];
        ts[0].tv_sec = 0;
        ts[0].tv_nsec = UTIME_OMIT;
        ts[1].tv_sec = static_cast<time_t>(secs_);
        ts[1].tv_nsec = 0;
        if (::futimens(fd_, ts) != 0) return dosErrorFromErrno(errno, HostOp::Stamp);
        return 0;
    }

    int fd_;
    bool stampSet_ = false;
    std::uint32_t stamp_ = 0;
    std::int64_t secs_ = 0;
};

// Opens a regular file without ever waiting on a FIFO or device swapped in.
int openRegular(const std::string& host, int flags, int& err) {
    int fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    struct stat st {};
    // The check is made on the open descriptor, so it concerns the very file that was opened,
    // whatever the path leads to by now. The non-blocking flag has done its work after this and is
    // taken off.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        err = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

Status DirDrive::open(const DosPath& path, OpenMode mode, std::unique_ptr<File>& file) {
    if (path.empty()) return ERR_ACCESS_DENIED;
    Index* ix;
    if (std::uint16_t r = walk(path, path.size() - 1, ix)) return r;
    std::uint32_t s;
    struct stat st {};
    if (!find(*ix, path.back(), s, st)) return ERR_FILE_NOT_FOUND;
    if (S_ISDIR(st.st_mode)) return ERR_ACCESS_DENIED;
    // The owner's write bit decides even when the host would allow the write, as it does for root,
    // so a file shown as read-only cannot be opened for writing.
    if (mode != OpenMode::Read && !(st.st_mode & S_IWUSR)) return ERR_ACCESS_DENIED;
    int flags = mode == OpenMode::Read ? O_RDONLY : mode == OpenMode::Write ? O_WRONLY : O_RDWR;
    int err = 0;
    int fd = openRegular(join(ix->hostDir, ix->slots[s].host), flags, err);
    if (fd < 0)
        return dosErrorFromErrno(err, mode == OpenMode::Read ? HostOp::Lookup : HostOp::Open);
    file = std::make_unique<DirFile>(fd);
    return 0;
}

Status DirDrive::create(const DosPath& path, std::uint8_t attr, std::unique_ptr<File>& file) {
    return createIn(path, attr, file, false);
}

Status DirDrive::createNew(const DosPath& path, std::uint8_t attr, std::unique_ptr<File>& file) {
    return createIn(path, attr, file, true);
}

// An existing file is emptied or replaced under its present host name, so the Index needs no new
// entry; a new one gets a host name and is entered with added(). On failure file is left
// untouched.
Status DirDrive::createIn(const DosPath& path, std::uint8_t attr, std::unique_ptr<File>& file,
                          bool mustBeNew) {
    if (path.empty() || (attr & (ATTR_DIRECTORY | ATTR_VOLUME))) return ERR_ACCESS_DENIED;
    Index* ix;
    if (std::uint16_t r = walk(path, path.size() - 1, ix)) return r;
    std::uint32_t s;
    struct stat st {};
    int err = 0;
    int fd;
    if (find(*ix, path.back(), s, st)) {
        if (mustBeNew) return ERR_FILE_EXISTS;
        if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return ERR_ACCESS_DENIED;
        std::string host = join(ix->hostDir, ix->slots[s].host);
        // A replaced file replaces the name: a link (symbolic or hard) gets a
        // file of its own, and what it pointed at is never written through it.
        struct stat ls {};
        // lstat looks at the link itself, where the stat in find() looked at its target. An
        // ordinary file has a link count of 1; more means that other names share its contents.
        if (::lstat(host.c_str(), &ls) == 0 && (S_ISLNK(ls.st_mode) || ls.st_nlink > 1)) {
            if (::unlink(host.c_str()) != 0) return dosErrorFromErrno(errno, HostOp::Create);
            fd = openRegular(host, O_RDWR | O_CREAT | O_EXCL, err);
        } else {
            // O_NOFOLLOW makes the opening fail if a symbolic link has taken the file's place
            // since the lstat.
            fd = openRegular(host, O_RDWR | O_TRUNC | O_NOFOLLOW, err);
        }
        if (fd < 0) return dosErrorFromErrno(err, HostOp::Create);
    } else {
        // O_EXCL: never through a dangling link or onto a FIFO of that name,
        // nor over a file another program made since the folder was read
        std::string host = hostNameToCreate(ix->hostDir, path.back());
        fd = openRegular(join(ix->hostDir, host), O_RDWR | O_CREAT | O_EXCL, err);
        if (fd < 0)
            return mustBeNew && err == EEXIST ? Status(ERR_FILE_EXISTS)
                                              : dosErrorFromErrno(err, HostOp::Create);
        added(*ix, host, path.back());
    }
    if (CreateOwnerOnly) ::fchmod(fd, 0600);
    // Done last, through the descriptor: it was opened for writing and stays writable, so the
    // program can still fill the file it has just made read-only. Mode 0644 becomes 0444.
    if (attr & ATTR_READ_ONLY) {
        struct stat fs {};
        if (::fstat(fd, &fs) == 0) ::fchmod(fd, fs.st_mode & ~0222u & 07777u);
    }
    file = std::make_unique<DirFile>(fd);
    return 0;
}

Status DirDrive::erase(const DosPath& path) {
    if (path.empty()) return ERR_ACCESS_DENIED;
    Index* ix;
    if (std::uint16_t r = walk(path, path.size() - 1, ix)) return r;
    std::uint32_t s;
    struct stat st {};
    if (!find(*ix, path.back(), s, st)) return ERR_FILE_NOT_FOUND;
    // The host would delete a file without its write bit, as it asks only for write access to the
    // folder, so the DOS rule for read-only files is enforced here.
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return ERR_ACCESS_DENIED;
    if (::unlink(join(ix->hostDir, ix->slots[s].host).c_str()) != 0)
        return dosErrorFromErrno(errno, HostOp::Erase);
    removed(*ix, s);
    return 0;
}

} // namespace

// Remembers the spelling for a file that may be created later under its DOS name. A path without a
// slash or a name without a legal form is ignored, and a later spelling for the same key replaces
// the earlier one. For "/a" the directory part is empty and join() still gives "/" plus the name,
// the same key as for a folder of "/".
void rememberTypedName(const std::string& hostFile) {
    std::size_t slash = hostFile.rfind('/');
    if (slash == std::string::npos) return;
    std::string typed = hostFile.substr(slash + 1);
    std::string legal = names::legalName(typed);
    if (legal.empty()) return;
    typedNames()[join(hostFile.substr(0, slash), names::hostNameFor(legal))] = typed;
}

// The folder need not exist yet; each operation checks it and reports not ready until it does.
std::unique_ptr<Drive> makeDirectoryDrive(const std::string& hostDir) {
    return std::make_unique<DirDrive>(hostDir);
}

} // namespace platform::dos

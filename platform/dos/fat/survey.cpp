#include "platform/dos/fat/survey.h"

#include "platform/pc/cp437.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <set>
#include <vector>

namespace platform::dos::fat {

namespace {

// FNV-1a, 64 bits: enough to tell a changed file system from the same one.
class Digest {
  public:
    void add(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h_ ^= b[i];
            h_ *= 0x100000001B3ull;
        }
    }
    template <class T> void add(const T& v) { add(&v, sizeof v); }
    std::uint64_t value() const { return h_; }

  private:
    std::uint64_t h_ = 0xCBF29CE484222325ull;
};

// The media the kernel has seen in a device: another diskette put in, or
// another image attached to a loop device, counts up. 0 where it cannot tell.
std::uint64_t mediaSequence(const std::string& device) {
    std::uint64_t seq = 0;
#ifdef BLKGETDISKSEQ
    int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    if (::ioctl(fd, BLKGETDISKSEQ, &seq) != 0) seq = 0;
    ::close(fd);
#endif
    return seq;
}

// What tells the host file or device holding a medium from another: the same
// bytes in another image file are another diskette, and so is an image whose
// size or time another program changed; a device tells by its media count.
void addHolder(Digest& h, const std::string& hostPath) {
    struct stat st {};
    if (hostPath.empty() || ::stat(hostPath.c_str(), &st) != 0) return;
    if (S_ISBLK(st.st_mode)) {
        h.add(st.st_rdev);
        h.add(mediaSequence(hostPath));
        return;
    }
    h.add(st.st_dev);
    h.add(st.st_ino);
    h.add(st.st_size);
    h.add(st.st_mtim.tv_sec);
    h.add(st.st_mtim.tv_nsec);
}

bool isSubdirectory(const RawEntry& e) {
    return isFileOrDir(e) && !isDotEntry(e) && (e.attr & ATTR_DIRECTORY);
}

// Loads the root and then each directory that visit(cluster, directory,
// toWalk) pushes; visit decides which are walked, so that a damaged medium
// cannot send the walk round for ever. 0, the first error of a load, or
// visit's own.
template <class Visit> std::uint16_t walkDirectories(Volume& v, Visit visit) {
    std::vector<std::uint32_t> toWalk{0};
    while (!toWalk.empty()) {
        std::uint32_t cluster = toWalk.back();
        toWalk.pop_back();
        Directory d;
        if (std::uint16_t e = loadDirectory(v, cluster, d)) return e;
        if (std::uint16_t e = visit(cluster, d, toWalk)) return e;
    }
    return 0;
}

} // namespace

Status checkChains(Volume& v) {
    std::vector<bool> held(static_cast<std::size_t>(v.layout().maxCluster()) + 1, false);
    // Takes the chain from first for one entry: false when it leaves the data
    // area, breaks off or runs into a cluster some chain (this one too) holds.
    auto take = [&](std::uint32_t first) {
        if (!v.valid(first)) return false;
        for (std::uint32_t c = first;;) {
            if (held[c]) return false;
            held[c] = true;
            std::uint32_t next = v.get(c);
            switch (v.kind(next)) {
            case Link::End: return true;
            case Link::Next: c = next; break;
            default: return false;
            }
        }
    };
    // A subdirectory is walked once its own chain is taken, so a directory
    // that names one above it cannot send the walk round for ever.
    return walkDirectories(v, [&](std::uint32_t, const Directory& d, auto& toWalk) {
        // Two entries of one name: a search finds both and an open only the
        // first, so a copy of the folder would drop the second in silence.
        std::set<std::array<char, 11>> names;
        for (std::size_t i = 0; i < d.end; ++i) {
            const RawEntry& e = d.entries[i];
            if (!isFileOrDir(e) || isDotEntry(e)) continue;
            std::array<char, 11> name;
            for (std::size_t k = 0; k < name.size(); ++k)
                name[k] = static_cast<char>(cp437::upcase(e.name[k]));
            if (!names.insert(name).second) return ERR_UNKNOWN_MEDIA;
            bool dir = (e.attr & ATTR_DIRECTORY) != 0;
            if (!dir && e.cluster == 0) continue; // an empty file holds no chain
            if (!take(e.cluster)) return ERR_UNKNOWN_MEDIA;
            if (dir) toWalk.push_back(e.cluster);
        }
        return std::uint16_t{0};
    });
}

Status identifyMedium(Volume& v, const std::string& hostPath, MediumIdentity& id) {
    // Sector 0 and the table as the drive read them when it took the medium:
    // reading them again would cost a real drive two seeks for nothing.
    const Layout& l = v.layout();
    Digest h;
    for (std::uint64_t n :
         {std::uint64_t{l.sectorsPerCluster}, std::uint64_t{l.reservedSectors},
          std::uint64_t{l.fatCount}, std::uint64_t{l.rootEntries}, std::uint64_t{l.sectorsPerFat},
          std::uint64_t{l.totalSectors}, std::uint64_t{l.media}, std::uint64_t{l.serial}})
        h.add(n);
    h.add(l.label);
    h.add(v.table().data(), v.table().size());

    id = MediumIdentity{};
    id.serial = l.extended ? l.serial : 0;
    id.label = l.extended ? labelName(l.label) : std::string();
    // Every directory, each at most once even on a damaged medium.
    std::vector<bool> seen(static_cast<std::size_t>(l.maxCluster()) + 1, false);
    std::uint16_t err =
        walkDirectories(v, [&](std::uint32_t cluster, const Directory& d, auto& toWalk) {
            h.add(cluster);
            h.add(d.entries.data(), d.entries.size() * sizeof(RawEntry));
            for (std::size_t i = 0; i < d.end; ++i) {
                const RawEntry& e = d.entries[i];
                if (cluster == 0 && isLabel(e)) id.label = labelName(e.name);
                if (isSubdirectory(e) && v.valid(e.cluster) && !seen[e.cluster]) {
                    seen[e.cluster] = true;
                    toWalk.push_back(e.cluster);
                }
            }
            return std::uint16_t{0};
        });
    if (err) return err;
    addHolder(h, hostPath);
    id.digest = h.value();
    return 0;
}

void identifyHolder(const std::string& hostPath, MediumIdentity& id) {
    Digest h;
    addHolder(h, hostPath);
    id = MediumIdentity{};
    id.digest = h.value();
}

} // namespace platform::dos::fat

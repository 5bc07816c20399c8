// What the parts of a diskette drive share: the medium in the drive (Disk),
// the state of the open files of one entry (Node), the disks the end of a use
// goes over, and the open file.
#pragma once

#include "platform/dos/fat/fat.h"
#include "platform/dos/fat/volume.h"
#include "platform/dos/fat/writebehind.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::dos::fat {

constexpr std::size_t NONE = static_cast<std::size_t>(-1);

// What the open files of one directory entry share.
struct Node {
    std::uint64_t slot = 0; // the entry's place on the medium
    std::uint32_t gen = 0;  // the medium it belongs to
    std::uint32_t first = 0;
    std::uint32_t size = 0;
    std::uint8_t attr = 0;
    std::uint32_t stamp = 0;
    bool stampSet = false;   // set by setStamp: writes keep it
    bool entryDirty = false; // the entry on the medium is behind
    bool unsynced = false;   // written since the last commit
    int opens = 0;
    // The entry as it lies on the medium, while the drive has not read the
    // medium anew since (entrySeen: the disk's count of such reads).
    RawEntry entry{};
    std::uint64_t entrySeen = 0;
    // The cluster chain as of the table's version chainVersion.
    std::vector<std::uint32_t> chain;
    std::uint64_t chainVersion = 0;
    bool chainWhole = false;
};

class Disk {
  public:
    Disk(std::unique_ptr<MediumSource> src, std::string path, Clock clock);
    ~Disk();
    Disk(const Disk&) = delete;
    Disk& operator=(const Disk&) = delete;

    std::string path() const {
        std::string at = src_->location();
        return at.empty() ? path_ : at;
    }
    MediumSource& source() { return *src_; }
    MediumFault fault() const { return src_->fault(); }
    std::uint32_t now() const;

    // Looks at the medium again, as every top-level call must: 0 ready,
    // ERR_WRITE_PROTECTED ready but write-protected, else the drive error.
    // Within a use the image held open is enough to look at while it is as
    // this drive left it; whether its path still names it is looked at when
    // a use begins and by refreshAtPath.
    Status refresh() { return look(true); }
    // The same, with the path looked at in any case: before a sync that makes
    // a copy count, and where the program asks which diskette is in the drive.
    Status refreshAtPath() { return look(false); }

    // Whether the medium, as the last refresh found it, may be written or
    // erased on: 0, or ERR_UNKNOWN_MEDIA when its chains fail the check (a write would put
    // data into another file, an erase free another file's clusters), or the
    // error of a read. A medium seen anew, or one whose table another program
    // changed, is checked again.
    Status sound();

    Status look(bool heldEnough);

    std::uint32_t gen() const { return gen_; }
    // Forgets what the drive holds of the medium: the next call reads it anew,
    // and files open on it fail.
    void abandon() {
        ready_ = false;
        wb_.discard();
    }
    // Block writes of a growing file may be kept back.
    void holdWrites(bool on) { wb_.hold(on); }
    // A file's data now ends at byte end of the medium, inside its last
    // cluster: the rest of that cluster and the free clusters after it, up to
    // the end of the host's block, may go out with it as zeros.
    void fileEnds(std::uint32_t lastCluster, std::uint64_t end);

    // Everything written on the medium, synced. A failure loses what the
    // drive held: the medium is read anew.
    Status syncNow();
    // After a sync: the next calls read the medium itself, not what the
    // drive or the host cached of it.
    Status forgetCached();
    // A use to end: the drive holds the medium, or has written to it.
    bool needsFinish() const { return (inUse_ && !anyOpen()) || wb_.written(); }
    // Ends the use of the medium at a wait: synced, unlocked, a device closed
    // (see MediumSource::release). Files still open keep it.
    void finishUse();

    // The chain of a node's file (empty for none), walked again only when the
    // table changed since; false when it breaks off.
    bool chainOf(Node& n, std::vector<std::uint32_t>& out);
    void setChain(Node& n, std::vector<std::uint32_t> ch);

    // 0, or 3 when a component is missing or not a directory.
    Status walk(const DosPath& p, std::size_t count, std::uint32_t& cluster, std::uint16_t& err);

    static std::size_t find(const Directory& d, const std::string& name);

    std::shared_ptr<Node> node(std::uint64_t slot);
    std::shared_ptr<Node> addNode(const RawEntry& e, std::uint64_t slot);

    // Writes what waits for a close: the allocation table, then the entries
    // of the open files that changed.
    Status flushMeta();

    // Sector 0 as the drive read it when it took the medium.
    const std::array<std::uint8_t, SECTOR>& sector0() const { return sector0_; }
    // Writes sector 0 anew with other identity fields (serial number, label,
    // type), and takes it as this medium's: it is no other diskette.
    Status writeSector0(const std::array<std::uint8_t, SECTOR>& s0);

    // Brings the node's directory entry up to date (read, change, write).
    Status writeEntry(Node& n);

    Volume vol;

  private:
    Status lost(std::uint16_t st);
    bool anyOpen() const;
    void dropClosedNodes();

    std::unique_ptr<MediumSource> src_;
    std::string path_;
    Clock clock_;
    WriteBehind wb_;
    std::array<std::uint8_t, SECTOR> sector0_{};
    bool ready_ = false;
    bool inUse_ = false;
    bool held_ = false;         // ready on a medium in this use
    bool swappedInUse_ = false; // then on another one: refused until the use ends
    std::uint32_t gen_ = 1;
    std::uint64_t readsAnew_ = 0; // looks that read sector 0 and the table again
    std::uint32_t soundGen_ = 0;
    std::uint16_t soundness_ = 0;
    std::vector<std::weak_ptr<Node>> nodes_;
};

inline bool usable(std::uint16_t st) {
    return st == 0 || st == ERR_WRITE_PROTECTED;
}

// Every diskette drive's disk, for the end of a use at a wait.
std::vector<Disk*>& allDisks();
// Counts a top-level call of a diskette drive: a keyboard poll with none
// since the poll before it is part of a wait.
void countCall();

// A file of the entry node stands for, open in mode.
std::unique_ptr<File> openFatFile(std::shared_ptr<Disk> disk, std::shared_ptr<Node> node,
                                  OpenMode mode);

} // namespace platform::dos::fat

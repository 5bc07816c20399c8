// A diskette drive: the drive calls on the FAT volume of the disk in it.
#include "platform/dos/fat/disk.h"
#include "platform/dos/fat/survey.h"
#include "platform/dos/fat/longnames.h"
#include "platform/pc/cp437.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstring>

namespace platform::dos::fat {

namespace {

// An entry that claims 0x80000000 bytes or more is shown as 0x7FFFFFFF, which still reads as
// positive in a signed 32-bit field.
constexpr std::uint32_t MAX_SHOWN_SIZE = 0x7FFFFFFFu;

// Keeps the six attribute bits FAT defines and drops the upper two. A directory is shown with size
// 0 whatever its entry holds.
DirEntry toDirEntry(const RawEntry& e) {
    DirEntry d;
    d.name = entryName(e);
    d.attr = e.attr & 0x3F;
    d.stamp = entryStamp(e);
    d.size = (e.attr & ATTR_DIRECTORY) ? 0 : std::min(e.size, MAX_SHOWN_SIZE);
    return d;
}

// A call that reads or changes the volume first looks at the medium again, then works on a
// Directory loaded for that call alone; between calls only the token and position of a search
// carry on. A reading call accepts any usable status, so write protection does not stop it. A call
// that changes directory entries needs status 0 and a sound allocation table. It edits the loaded
// copy, writes the touched slots, and only then frees clusters and writes the table.
class FatDrive : public Drive {
  public:
    // series_ is taken from disk_ after the move, which works because disk_ is declared first and
    // so is initialized first. The cast gives null for a source that is no series, and series(),
    // newMedium and removeMedium go by that. The pointer is borrowed: the disk owns the source.
    FatDrive(std::shared_ptr<Disk> disk, bool makesMissing)
        : disk_(std::move(disk)), series_(dynamic_cast<ImageSeries*>(&disk_->source())),
          makesMissing_(makesMissing) {}
    std::string hostPath() const { return disk_->path(); }

    bool series() const override { return series_ != nullptr; }
    // The image in the drive leaves it first, synced and unlocked as at a
    // wait: the next call begins a use of the new one.
    Status newMedium(std::uint64_t size, std::string& name) override {
        if (!series_) return ERR_INVALID_FUNCTION;
        // Nothing here goes through Disk::look, which counts the other calls, so this one is
        // counted by hand. Uncounted, it could pass for part of a wait between two keyboard polls.
        countCall();
        disk_->finishUse();
        return series_->next(size, name);
    }
    Status makeMissingImage(std::uint64_t size) override {
        if (!makesMissing_) return ERR_INVALID_FUNCTION;
        int e = 0;
        std::uint16_t rc = makeBlankImage(disk_->path(), size, e);
        // An image already there is refused just as on a drive that makes none. Of the other errno
        // values, those for a full disk, a spent quota and a file too large become ERR_DISK_FULL;
        // the rest keep the status makeBlankImage gave.
        if (e == EEXIST) return ERR_INVALID_FUNCTION;
        return e == ENOSPC || e == EDQUOT || e == EFBIG ? ERR_DISK_FULL : rc;
    }
    Status removeMedium() override {
        if (!series_) return ERR_INVALID_FUNCTION;
        countCall();
        disk_->finishUse();
        return series_->removeCurrent();
    }

    DriveKind kind() const override { return DriveKind::Diskette; }
    Status mediumState() override { return disk_->refreshAtPath(); }
    MediumFault mediumFault() const override { return disk_->fault(); }
    std::string hostLocation() const override { return disk_->path(); }
    HostView view() const override { return viewMedium(disk_->path()); }

    Status lookup(const DosPath& path, DirEntry& entry) override {
        Located at;
        std::uint16_t st = 0;
        // Write protection is left in st and ignored here, so a lookup succeeds on a protected
        // diskette.
        if (std::uint16_t e = locate(path, at, st)) return e;
        entry = toDirEntry(at.dir.entries[at.index]);
        return 0;
    }

    Status openDir(const DosPath& dir, std::uint32_t& token) override {
        std::uint16_t st = disk_->refresh();
        if (!usable(st)) return st;
        std::uint32_t cluster = 0;
        std::uint16_t err = 0;
        // walk sets err only when reading a directory failed; a missing component comes back as
        // its result alone, with err still 0.
        if (std::uint16_t e = disk_->walk(dir, dir.size(), cluster, err)) return err ? err : e;
        // The generation fills the upper 16 bits and the start cluster the lower 16, with 0 for
        // the root: generation 3 and cluster 0x25 give 0x00030025. readDir takes the token apart
        // the same way.
        token = (disk_->gen() & 0xFFFF) << 16 | cluster;
        return 0;
    }

    // Gives one entry per call and moves pos past it. The directory is loaded anew each time and
    // pos counts slots, not entries shown, so a file erased between two calls does not shift the
    // rest of the search.
    Status readDir(std::uint32_t token, std::uint32_t& pos, DirEntry& entry) override {
        std::uint16_t st = disk_->refresh();
        if (!usable(st)) return st;
        std::uint32_t cluster = token & 0xFFFF;
        // The generation has moved on since openDir, so the cluster number may mean something else
        // by now. The search ends as if it had run out instead of failing.
        if ((token >> 16) != (disk_->gen() & 0xFFFF)) return ERR_NO_MORE_FILES;
        if (cluster != 0 && !disk_->vol.valid(cluster)) return ERR_NO_MORE_FILES;
        Directory d;
        if (std::uint16_t e = loadDirectory(disk_->vol, cluster, d)) return e;
        std::size_t i = pos;
        if (cluster != 0) {
            // Positions 0 and 1 of a subdirectory are its dot entries, given even when the medium
            // lacks them; only their time is taken from the medium, when the entry is there. Slot
            // i therefore answers to position i + 2.
            if (pos < 2) {
                entry = DirEntry{};
                entry.name = pos == 0 ? "." : "..";
                entry.attr = ATTR_DIRECTORY;
                if (pos < d.end && isDotEntry(d.entries[pos]))
                    entry.stamp = entryStamp(d.entries[pos]);
                ++pos;
                return 0;
            }
            i = pos - 2;
        }
        for (; i < d.end; ++i) {
            const RawEntry& e = d.entries[i];
            // a subdirectory's own "." and ".." are given above; in the root
            // they can only be names that cannot be
            if (!isFileOrDir(e) || (cluster != 0 && isDotEntry(e))) continue;
            DirEntry de = toDirEntry(e);
            // An entry without a presentable name is still listed, its bytes standing in for the
            // name and the flag telling it from ordinary ones.
            if (de.name.empty()) {
                de.name = unnamedBytes(e);
                de.attr |= ATTR_UNNAMED;
            }
            entry = std::move(de);
            // The position after slot i: slot 4 leaves 5 in the root, but 7 in a subdirectory,
            // from which the next call starts at slot 5.
            pos = static_cast<std::uint32_t>(cluster != 0 ? i + 3 : i + 1);
            return 0;
        }
        // Parked at the end, so that a repeated call gives the same answer, or finds entries added
        // behind the old end since.
        pos = static_cast<std::uint32_t>(cluster != 0 ? d.end + 2 : d.end);
        return ERR_NO_MORE_FILES;
    }

    Status volumeLabel(DirEntry& entry) override {
        std::uint16_t st = disk_->refresh();
        if (!usable(st)) return st;
        Directory d;
        if (std::uint16_t e = loadDirectory(disk_->vol, 0, d)) return e;
        // The label is an entry of the root directory, and the first one found counts. A diskette
        // without one answers ERR_NO_MORE_FILES.
        for (std::size_t i = 0; i < d.end; ++i) {
            if (!isLabel(d.entries[i])) continue;
            entry = DirEntry{};
            entry.name = labelName(d.entries[i].name);
            entry.attr = ATTR_VOLUME;
            entry.stamp = entryStamp(d.entries[i]);
            return 0;
        }
        return ERR_NO_MORE_FILES;
    }

    Status open(const DosPath& path, OpenMode mode, std::unique_ptr<File>& file) override {
        Located at;
        std::uint16_t st = 0;
        if (std::uint16_t e = locate(path, at, st)) return e;
        const RawEntry& e = at.dir.entries[at.index];
        if (e.attr & ATTR_DIRECTORY) return ERR_ACCESS_DENIED;
        if (mode != OpenMode::Read && (e.attr & ATTR_READ_ONLY)) return ERR_ACCESS_DENIED;
        // A file already open shares its node, because the entry on the medium can lag behind what
        // its writers have done. A second node made from that entry would start with an old size
        // and chain.
        auto n = disk_->node(at.dir.slotOffset[at.index]);
        if (!n) n = disk_->addNode(e, at.dir.slotOffset[at.index]);
        file = openFatFile(disk_, n, mode);
        return 0;
    }

    Status create(const DosPath& path, std::uint8_t attr, std::unique_ptr<File>& file) override {
        return make(path, nullptr, attr, file);
    }

    Status createLong(const DosPath& path, std::string_view longName, std::uint8_t attr,
                      std::unique_ptr<File>& file) override {
        auto units = longnames::utf16(longName);
        // A long name that cannot be converted is dropped, not refused: the file is then created
        // under its 8.3 name alone.
        return make(path, units ? &*units : nullptr, attr, file);
    }

    Status longName(const DosPath& path, std::string& name) override {
        name.clear();
        Located at;
        std::uint16_t st = 0;
        if (std::uint16_t e = locate(path, at, st)) return e;
        std::u16string shown = shownName(at.dir, at.index);
        // name stays empty when the shown name is just the 8.3 name. The comparison is exact, so a
        // difference in case alone counts as a long name.
        if (longnames::utf8(shown) != cp437::toUtf8(entryName(at.dir.entries[at.index])))
            name = longnames::utf8(shown);
        return 0;
    }

    // Only the last name is matched as other systems show it, with case folded; dir itself is
    // walked by its 8.3 components. The entry found is returned under its 8.3 name.
    Status findLong(const DosPath& dir, std::string_view name, DirEntry& entry) override {
        std::uint16_t st = disk_->refresh();
        if (!usable(st)) return st;
        auto units = longnames::utf16(name);
        if (!units) return ERR_FILE_NOT_FOUND;
        std::uint32_t cluster = 0;
        std::uint16_t err = 0;
        if (std::uint16_t e = disk_->walk(dir, dir.size(), cluster, err)) return err ? err : e;
        Directory d;
        if (std::uint16_t e = loadDirectory(disk_->vol, cluster, d)) return e;
        std::size_t k = findShown(d, longnames::folded(*units));
        if (k == NONE) return ERR_FILE_NOT_FOUND;
        entry = toDirEntry(d.entries[k]);
        return 0;
    }

    Status freeEntries(const DosPath& dir, std::uint32_t& free, bool& bounded) override {
        free = 0;
        bounded = false;
        std::uint16_t st = disk_->refresh();
        if (!usable(st)) return st;
        std::uint32_t cluster = 0;
        std::uint16_t err = 0;
        if (std::uint16_t e = disk_->walk(dir, dir.size(), cluster, err)) return err ? err : e;
        // A subdirectory can grow by a cluster, so it has no fixed number of free entries and
        // bounded stays false.
        if (cluster != 0) return 0;
        Directory d;
        if (std::uint16_t e = loadDirectory(disk_->vol, 0, d)) return e;
        bounded = true;
        // Slots from the end marker on are free along with the deleted ones. A root of 224 slots
        // whose end is at 10, with 3 deleted before it, has 214 + 3 = 217 free.
        for (std::size_t i = 0; i < d.entries.size(); ++i)
            if (i >= d.end || d.entries[i].name[0] == ENTRY_DELETED) ++free;
        return 0;
    }

    Status erase(const DosPath& path) override {
        Located at;
        std::uint16_t st = 0;
        if (std::uint16_t e = locate(path, at, st)) return e;
        // A missing file is reported ahead of write protection, which locate left in st. The check
        // of the chains must pass before any cluster is freed, or a crossed chain would free those
        // of another file.
        if (!st) st = disk_->sound();
        if (st) return st;
        Directory& d = at.dir;
        RawEntry& e = d.entries[at.index];
        if ((e.attr & (ATTR_DIRECTORY | ATTR_READ_ONLY)) || disk_->node(d.slotOffset[at.index]))
            return ERR_ACCESS_DENIED;
        Volume& v = disk_->vol;
        std::vector<std::uint32_t> ch;
        if (v.valid(e.cluster)) v.chain(e.cluster, ch);
        // The chain is collected before the entry goes, and its clusters are freed after. Stopping
        // in between leaves clusters marked as used that no file owns; the reverse order could
        // leave an entry pointing at clusters given to another file.
        if (std::uint16_t we = deleteEntry(v, d, at.index)) return we;
        v.release(ch);
        if (std::uint16_t we = disk_->flushMeta()) return we;
        return v.device().stepDone();
    }

    Status syncMedium(bool forget) override {
        std::uint16_t st = disk_->refreshAtPath();
        if (!usable(st)) return st;
        // The sync must succeed before anything is forgotten, since forgetCached discards writes
        // still held. Forgetting also ends open files and searches: the next look raises the
        // generation they were begun under.
        if (std::uint16_t e = disk_->syncNow()) return e;
        return forget ? disk_->forgetCached() : Status(0);
    }

    Status removeDir(const DosPath& path) override {
        Located at;
        std::uint16_t st = 0;
        if (std::uint16_t e = locate(path, at, st))
            return e == ERR_FILE_NOT_FOUND ? ERR_PATH_NOT_FOUND : e;
        if (!st) st = disk_->sound();
        if (st) return st;
        Volume& v = disk_->vol;
        const RawEntry& e = at.dir.entries[at.index];
        if (!(e.attr & ATTR_DIRECTORY)) return ERR_PATH_NOT_FOUND;
        Directory sub;
        if (v.valid(e.cluster))
            if (std::uint16_t le = loadDirectory(v, e.cluster, sub)) return le;
        for (std::size_t i = 0; i < sub.end; ++i) {
            const RawEntry& s = sub.entries[i];
            // Deleted slots, leftover long-name entries and the dot entries do not count as
            // contents. Anything else keeps the directory from being removed.
            if (s.name[0] != ENTRY_DELETED && !isLongName(s) && !isDotEntry(s))
                return ERR_ACCESS_DENIED;
        }
        std::vector<std::uint32_t> ch;
        if (v.valid(e.cluster)) v.chain(e.cluster, ch);
        if (std::uint16_t we = deleteEntry(v, at.dir, at.index)) return we;
        v.release(ch);
        if (std::uint16_t we = disk_->flushMeta()) return we;
        return v.device().stepDone();
    }

    Status setAttributes(const DosPath& path, std::uint8_t attr) override {
        Located at;
        std::uint16_t st = 0;
        if (std::uint16_t e = locate(path, at, st)) return e;
        if (!st) st = disk_->sound();
        if (st) return st;
        constexpr std::uint8_t settable = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;
        // an open file writes its own entry back at its close
        if ((attr & ~settable) || disk_->node(at.dir.slotOffset[at.index]))
            return ERR_ACCESS_DENIED;
        RawEntry& e = at.dir.entries[at.index];
        // The directory bit is carried over and the rest replaced: hiding a directory, 0x10 with
        // attr 0x02, gives 0x12. The time stamp stays as it was.
        e.attr = static_cast<std::uint8_t>((e.attr & ATTR_DIRECTORY) | attr);
        if (std::uint16_t we = writeSlot(disk_->vol, at.dir, at.index)) return we;
        return disk_->vol.device().stepDone();
    }

    Status checkMedium() override {
        std::uint16_t st = disk_->refresh();
        // A write-protected medium is checked too, and the answer is then that of the check: the
        // protection itself is not reported.
        return usable(st) ? disk_->sound() : Status(st);
    }

    Status identify(MediumIdentity& id) override {
        std::uint16_t st = disk_->refreshAtPath();
        // When the medium cannot be read as a volume, id is still filled in from the path, though
        // the call returns the error.
        if (st == ERR_GENERAL_FAILURE || st == ERR_UNKNOWN_MEDIA) identifyHolder(disk_->path(), id);
        if (!usable(st)) return st;
        std::uint16_t e = identifyMedium(disk_->vol, disk_->path(), id);
        return e == 0 || e == ERR_NOT_READY ? e : ERR_GENERAL_FAILURE;
    }

    Status getMediaId(MediaId& id) override {
        std::uint16_t st = disk_->refresh();
        if (!usable(st)) return st;
        BootSector b = bootSector(disk_->sector0());
        if (b.extendedSignature != EXTENDED_BOOT) return ERR_INVALID_DATA;
        id = MediaId{};
        id.serial = b.serial;
        std::memcpy(id.label, b.label, sizeof id.label);
        std::memcpy(id.fsType, b.fsType, sizeof id.fsType);
        return 0;
    }

    Status setMediaId(const MediaId& id) override {
        // Any status but 0 ends the call, write protection included.
        if (std::uint16_t st = disk_->refresh()) return st;
        std::array<std::uint8_t, SECTOR> s0 = disk_->sector0();
        BootSector b = bootSector(s0);
        // a boot sector without the extended record has its code where the fields would be
        if (b.extendedSignature != EXTENDED_BOOT) return ERR_INVALID_DATA;
        b.serial = id.serial;
        std::memcpy(b.label, id.label, sizeof b.label);
        std::memcpy(b.fsType, id.fsType, sizeof b.fsType);
        // Only the leading record of the sector is replaced, so the boot code behind it goes back
        // unchanged.
        std::memcpy(s0.data(), &b, sizeof b);
        if (std::uint16_t e = disk_->writeSector0(s0)) return e;
        return disk_->vol.device().stepDone();
    }

    Status setVolumeLabel(const std::uint8_t name[11]) override {
        std::uint16_t st = disk_->refresh();
        if (!st) st = disk_->sound();
        if (st) return st;
        Volume& v = disk_->vol;
        Directory d;
        if (std::uint16_t e = loadDirectory(v, 0, d)) return e;
        std::size_t k = NONE;
        // An existing label is renamed in its own slot, and only a diskette without one needs a
        // free slot. The root cannot grow, so a full one makes freeRun answer ERR_ACCESS_DENIED.
        // The label field in the boot sector is not touched here; setMediaId writes that one.
        for (std::size_t i = 0; i < d.end && k == NONE; ++i)
            if (isLabel(d.entries[i])) k = i;
        std::vector<std::size_t> slots;
        if (k == NONE) {
            if (std::uint16_t e = freeRun(d, 1, k, slots)) return e;
            d.entries[k] = RawEntry{};
            d.entries[k].attr = ATTR_VOLUME;
        }
        RawEntry& e = d.entries[k];
        std::memcpy(e.name, name, sizeof e.name);
        std::uint32_t stamp = disk_->now();
        e.time = static_cast<std::uint16_t>(stamp);
        e.date = static_cast<std::uint16_t>(stamp >> 16);
        slots.push_back(k);
        if (std::uint16_t we = writeSlots(v, d, std::move(slots))) return we;
        return v.device().stepDone();
    }

    std::string mediumHostPath() const override { return disk_->path(); }

    Status freeSpace(std::uint64_t& bytes) override {
        std::uint16_t st = disk_->refresh();
        if (!usable(st)) return st;
        bytes = static_cast<std::uint64_t>(disk_->vol.freeClusters()) *
                disk_->vol.layout().clusterBytes;
        return 0;
    }

  private:
    struct Located {
        Directory dir;
        std::size_t index = NONE;
    };

    // Finds the entry path names and loads the directory around it. The result is 0 even on a
    // write-protected medium, with that status left in st: a caller that only reads can ignore it,
    // and one that writes must test it.
    Status locate(const DosPath& path, Located& at, std::uint16_t& st) {
        st = disk_->refresh();
        if (!usable(st)) return st;
        // The root has no entry of its own. Without this test path.size() - 1 would wrap around
        // and path.back() would have nothing to return.
        if (path.empty()) return ERR_FILE_NOT_FOUND;
        std::uint32_t cluster = 0;
        std::uint16_t err = 0;
        if (std::uint16_t e = disk_->walk(path, path.size() - 1, cluster, err))
            return err ? err : e;
        if (std::uint16_t e = loadDirectory(disk_->vol, cluster, at.dir)) return e;
        at.index = Disk::find(at.dir, path.back());
        return at.index == NONE ? ERR_FILE_NOT_FOUND : 0;
    }

    // The entry whose name other systems show is the one folded names, the
    // dot entries aside.
    static std::size_t findShown(const Directory& d, const std::u16string& folded) {
        for (std::size_t i = 0; i < d.end; ++i)
            if (isFileOrDir(d.entries[i]) && !isDotEntry(d.entries[i]) &&
                longnames::folded(shownName(d, i)) == folded)
                return i;
        return NONE;
    }

    // Whether entry k must not be replaced: a directory, a read-only file or a file now open. k
    // must be a real index, so callers rule out NONE first.
    bool busy(const Directory& d, std::size_t k) {
        return (d.entries[k].attr & (ATTR_DIRECTORY | ATTR_READ_ONLY)) ||
               disk_->node(d.slotOffset[k]);
    }

    // Creates or truncates the file path names. With a long name, it has its
    // long-name entries (or case flags) too, and the entry that name shows,
    // if another, goes as well. Every entry is written afresh: what it
    // replaces leaves no long name behind.
    Status make(const DosPath& path, const std::u16string* name, std::uint8_t attr,
                std::unique_ptr<File>& file) {
        std::uint16_t st = disk_->refresh();
        // Unlike erase, this refuses a protected or unsound medium before it looks at the path.
        if (!st) st = disk_->sound();
        if (st) return st;
        if (path.empty()) return ERR_ACCESS_DENIED;
        std::uint8_t raw[11];
        if (!packName(path.back(), raw)) return ERR_PATH_NOT_FOUND;
        std::uint32_t cluster = 0;
        std::uint16_t err = 0;
        if (std::uint16_t e = disk_->walk(path, path.size() - 1, cluster, err))
            return err ? err : e;
        Volume& v = disk_->vol;
        Directory d;
        if (std::uint16_t e = loadDirectory(v, cluster, d)) return e;
        // Bits the caller may not choose are dropped silently, where setAttributes would refuse
        // them, and the archive bit is added: 0x11 becomes 0x21.
        attr = static_cast<std::uint8_t>((attr & (ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM)) |
                                         ATTR_ARCHIVE);
        std::uint32_t stamp = disk_->now();
        std::uint8_t flags = 0;
        // True when the 8.3 entry is enough: no long name was given, or case flags alone can show
        // it, as with readme.txt stored as README.TXT.
        const bool flagsOnly = !name || longnames::caseFlagsFor(path.back(), *name, flags);
        std::size_t k = Disk::find(d, path.back());
        std::size_t other = name ? findShown(d, longnames::folded(*name)) : NONE;
        // Both searches often meet the same entry. Kept twice, it would have its chain collected,
        // and later freed, twice.
        if (other == k) other = NONE;
        // Both entries are tested before either is changed, so a refusal leaves the directory as
        // it was.
        for (std::size_t j : {k, other})
            if (j != NONE && busy(d, j)) return ERR_ACCESS_DENIED;

        std::vector<std::uint32_t> freed;
        // The chains are noted while the old entries still hold their first clusters; the slots
        // may be overwritten below.
        for (std::size_t j : {k, other}) {
            std::vector<std::uint32_t> ch;
            if (j != NONE && v.valid(d.entries[j].cluster)) v.chain(d.entries[j].cluster, ch);
            freed.insert(freed.end(), ch.begin(), ch.end());
        }
        // Zeroed, so the file starts with size 0 and first cluster 0, which means it has no
        // clusters yet.
        RawEntry fresh{};
        std::memcpy(fresh.name, raw, 11);
        fresh.attr = attr;
        fresh.caseFlags = flags;
        fresh.time = static_cast<std::uint16_t>(stamp);
        fresh.date = static_cast<std::uint16_t>(stamp >> 16);
        std::vector<RawEntry> run;
        // Long-name entries precede the 8.3 entry they belong to and hold 13 characters each, so a
        // name of 20 characters takes two of them and a run of 3 slots.
        if (!flagsOnly) run = longNameEntries(*name, raw);
        run.push_back(fresh);

        std::vector<std::size_t> slots;
        std::size_t at = 0;
        if (k != NONE && other == NONE && run.size() == 1) {
            // the same slot, as DOS truncates a file
            markDeleted(d, k, false, slots);
            at = k;
        } else {
            // The old slots are given up before the search, so that the new run can use them. If
            // no run is found the old files survive: these deletions exist only in d, which then
            // goes unwritten.
            for (std::size_t j : {k, other})
                if (j != NONE) markDeleted(d, j, true, slots);
            if (std::uint16_t e = freeRun(d, run.size(), at, slots)) return e;
        }
        for (std::size_t j = 0; j < run.size(); ++j) {
            d.entries[at + j] = run[j];
            slots.push_back(at + j);
        }
        if (std::uint16_t we = writeSlots(v, d, std::move(slots))) return we;
        // Freed only once the new entries are written, for the same reason as in erase.
        v.release(freed);
        if (std::uint16_t we = disk_->flushMeta()) return we;
        // The 8.3 entry is the last of the run: three entries from slot 5 put it in slot 7. The
        // node is tied to that slot, where a later open will look for it. busy has already ruled
        // out an open node for the replaced entries.
        std::size_t entry = at + run.size() - 1;
        auto n = disk_->addNode(d.entries[entry], d.slotOffset[entry]);
        file = openFatFile(disk_, n, OpenMode::ReadWrite);
        return 0;
    }

    // The first run of count free slots (deleted ones, or those from the end
    // marker on), the directory grown by a cluster where it must and can
    // (a subdirectory). ERR_ACCESS_DENIED when it is full. The slot after a
    // run that passes the end marker becomes the new one; it is noted in
    // slots with everything else left to write.
    Status freeRun(Directory& d, std::size_t count, std::size_t& k,
                   std::vector<std::size_t>& slots) {
        for (;;) {
            std::size_t length = 0;
            for (std::size_t i = 0; i < d.entries.size(); ++i) {
                // A used slot starts the count again, and a run may cross the end marker. With the
                // end at 5, only slot 4 deleted and count 2, slot 5 completes the run: k is 4 and
                // the end moves to 6.
                length = i >= d.end || d.entries[i].name[0] == ENTRY_DELETED ? length + 1 : 0;
                if (length < count) continue;
                k = i + 1 - count;
                std::size_t after = i + 1;
                if (after > d.end) {
                    // Whatever lies beyond the end marker stays hidden behind a new one.
                    if (after < d.entries.size() && d.entries[after].name[0] != ENTRY_END) {
                        d.entries[after] = RawEntry{};
                        slots.push_back(after);
                    }
                    d.end = after;
                }
                return 0;
            }
            // The search starts over after growing, so free slots at the old tail join the new
            // ones in one run. It ends because grow either adds slots or fails.
            if (std::uint16_t e = grow(d)) return e;
        }
    }

    // One more cluster for a subdirectory, zeroed and linked.
    Status grow(Directory& d) {
        Volume& v = disk_->vol;
        // Cluster 0 is the root, whose size is fixed.
        if (d.cluster == 0 || d.chain.empty() || d.entries.size() >= MAX_DIR_ENTRIES)
            return ERR_ACCESS_DENIED;
        std::vector<std::uint32_t> check;
        // The chain is walked again and must be whole and as long as the one loaded. Linking
        // behind a last cluster that is not the true end would cut off whatever follows it.
        if (!v.chain(d.cluster, check) || check.size() != d.chain.size()) return ERR_ACCESS_DENIED;
        std::vector<std::uint32_t> fresh;
        v.findFree(1, d.chain.back(), fresh);
        if (fresh.empty()) return ERR_ACCESS_DENIED;
        std::vector<std::uint8_t> zeros(static_cast<std::size_t>(v.layout().clusterBytes), 0);
        std::uint64_t at = v.layout().clusterOffset(fresh[0]);
        // The zeros go out before the link, so the directory never takes in a cluster whose old
        // contents would read as entries.
        if (std::uint16_t e = v.device().write(at, zeros.data(), zeros.size())) return e;
        v.link({d.chain.back(), fresh[0]});
        if (std::uint16_t e = disk_->flushMeta()) return e;
        // The loaded copy must grow in step: chain, entries and slotOffset. A cluster of 1024
        // bytes adds 32 entries, the fourth of them at offset 96 in it. d.end stays put, so all
        // the new slots count as free.
        std::size_t k = d.entries.size();
        d.chain.push_back(fresh[0]);
        d.entries.resize(k + zeros.size() / 32);
        for (std::size_t i = 0; i < zeros.size() / 32; ++i) d.slotOffset.push_back(at + i * 32);
        return 0;
    }

    // Open files share the disk, so it can outlive the drive.
    std::shared_ptr<Disk> disk_;
    ImageSeries* series_; // the disk's source, when it is a series
    bool makesMissing_;
};

} // namespace

std::unique_ptr<Drive> makeFatDrive(std::unique_ptr<MediumSource> source, std::string hostPath,
                                    Clock clock, bool makesMissing) {
    return std::make_unique<FatDrive>(
        std::make_shared<Disk>(std::move(source), std::move(hostPath), clock), makesMissing);
}

// A null drive gives an empty path.
std::string mediumPath(const Drive* d) {
    return d ? d->mediumHostPath() : std::string();
}

} // namespace platform::dos::fat

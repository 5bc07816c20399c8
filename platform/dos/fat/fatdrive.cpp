#include "platform/dos/fat/fat.h"
#include "platform/dos/fat/survey.h"
#include "platform/dos/fat/volume.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <future>
#include <system_error>

namespace platform::dos::fat {

namespace {

constexpr std::size_t NONE = static_cast<std::size_t>(-1);
constexpr std::uint32_t MAX_FILE = 0xFFFFFFFFu;
constexpr std::uint32_t MAX_SHOWN_SIZE = 0x7FFFFFFFu;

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
    // The cluster chain as of the table's version chainVersion.
    std::vector<std::uint32_t> chain;
    std::uint64_t chainVersion = 0;
    bool chainWhole = false;
};

// Keeps the data of back-to-back block writes of a growing file and hands it
// to the medium as one write: before any other transfer, and at a commit or
// sync. Only the drive's own calls put data in, while it holds (see
// Disk::look for when a changed medium makes it drop what it keeps).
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
    void attach(BlockDevice* d) {
        if (d != dev_) discard(); // the old one is gone
        dev_ = d;
    }
    void hold(bool on) { hold_ = on; }
    void discard() {
        data_.clear();
        back_.clear();
        backBytes_ = 0;
        failed_ = 0;
        written_ = false;
    }
    // Written since the last sync.
    bool written() const { return written_; }

    std::uint16_t drain() {
        if (failed_) return failed_;
        if (data_.empty()) return 0;
        std::uint16_t e = put(at_, data_.data(), data_.size());
        if (!e) e = handedOn(at_, data_.size());
        data_.clear();
        if (e) failed_ = e;
        return e;
    }

    std::uint64_t size() const override { return dev_->size(); }
    bool writeProtected() const override { return dev_->writeProtected(); }
    bool imageFile() const override { return dev_->imageFile(); }
    std::uint16_t read(std::uint64_t offset, std::uint8_t* buf, std::size_t n) override {
        if (!failed_)
            if (std::uint16_t e = drain()) return e;
        return dev_->read(offset, buf, n);
    }
    std::uint16_t write(std::uint64_t offset, const std::uint8_t* buf, std::size_t n) override {
        if (failed_) return failed_;
        if (hold_ && n <= CAPACITY) {
            if (!inside(offset, n, size())) return ERR_GENERAL_FAILURE;
            if (writeProtected()) return ERR_WRITE_PROTECTED;
            if (!data_.empty() && (offset != at_ + data_.size() || data_.size() + n > CAPACITY))
                if (std::uint16_t e = drain()) return e;
            if (data_.empty()) {
                at_ = offset;
                data_.reserve(CAPACITY);
            }
            data_.insert(data_.end(), buf, buf + n);
            return 0;
        }
        if (std::uint16_t e = drain()) return e;
        return put(offset, buf, n);
    }
    std::uint16_t sync() override {
        if (std::uint16_t e = drain()) return e;
        if (std::uint16_t e = sendBack()) return failed_ = e;
        if (!written_) return 0;
        written_ = false;
        if (std::uint16_t e = dev_->sync()) return failed_ = e;
        return 0;
    }
    std::uint16_t flush(bool durable) override {
        if (durable) return sync();
        return failed_ ? failed_ : dev_->flush(false);
    }
    std::uint16_t dropCache() override { return dev_->dropCache(); }

  private:
    std::uint16_t put(std::uint64_t at, const std::uint8_t* p, std::size_t n) {
        std::uint16_t e = dev_->write(at, p, n);
        // A passing fault of the medium is no lost data.
        if (e == ERR_GENERAL_FAILURE) e = dev_->write(at, p, n);
        if (!e) written_ = true;
        return e;
    }
    std::uint16_t handedOn(std::uint64_t at, std::uint64_t n) {
        if (dev_->imageFile()) return 0;
        if (!back_.empty() && back_.back().second == at)
            back_.back().second = at + n;
        else
            back_.emplace_back(at, at + n);
        backBytes_ += n;
        return backBytes_ >= CAPACITY ? sendBack() : 0;
    }
    std::uint16_t sendBack() {
        for (const auto& [from, to] : back_)
            if (std::uint16_t e = dev_->writeBack(from, to - from)) {
                back_.clear();
                backBytes_ = 0;
                return e;
            }
        back_.clear();
        backBytes_ = 0;
        return 0;
    }

    BlockDevice* dev_ = nullptr;
    bool hold_ = false;
    bool written_ = false;
    std::uint16_t failed_ = 0;
    std::uint64_t at_ = 0;
    std::vector<std::uint8_t> data_;
    // Data handed on to a device and not yet sent on to its disk.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> back_;
    std::uint64_t backBytes_ = 0;
};

class Disk;

// Every diskette drive, for syncMedia. Never destroyed: drives in static
// tables go away at exit after function-local statics would.
std::vector<Disk*>& allDisks() {
    static auto* all = new std::vector<Disk*>;
    return *all;
}
// Counts top-level calls of every diskette drive; a keyboard poll that sees
// the same count as the poll before it is part of a wait.
std::uint64_t g_calls = 0;
std::uint64_t g_callsAtLastPoll = 0;

// The end of a use at a wait runs beside the program, which shows its screen
// meanwhile; every later call of a diskette drive first waits for it.
std::future<void>& runningSync() {
    static auto* f = new std::future<void>;
    return *f;
}

class Disk {
  public:
    Disk(std::unique_ptr<MediumSource> src, std::string path, Clock clock)
        : src_(std::move(src)), path_(std::move(path)), clock_(clock) {
        allDisks().push_back(this);
    }
    ~Disk() {
        waitForSync();
        finishUse();
        auto& all = allDisks();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }
    Disk(const Disk&) = delete;
    Disk& operator=(const Disk&) = delete;

    const std::string& path() const { return path_; }
    std::uint32_t now() const { return clock_ ? clock_() : stampNow(); }

    // Looks at the medium again, as every top-level call must: 0 ready, 150
    // ready but write-protected, else the drive error.
    std::uint16_t refresh() { return look(false); }
    // The same for a read or write of an open file: the image held open is
    // enough to look at while it is as this drive left it.
    std::uint16_t refreshForTransfer() { return look(true); }

    // Whether the medium, as the last refresh found it, may be written or
    // erased on: 0, or 157 when its chains fail the check (a write would put
    // data into another file, an erase free another file's clusters), or the
    // error of a read. A medium seen anew, or one whose table another program
    // changed, is checked again.
    std::uint16_t sound() {
        if (gen_ == soundGen_ && !vol.takeOutsideChange()) return soundness_;
        std::uint16_t e = checkChains(vol);
        if (e == 0 || e == ERR_UNKNOWN_MEDIA) {
            soundGen_ = gen_;
            soundness_ = e;
            return e;
        }
        soundGen_ = 0; // a read that failed says nothing for the next call
        return e == ERR_NOT_READY ? e : ERR_GENERAL_FAILURE;
    }

    std::uint16_t look(bool transfer) {
        ++g_calls;
        waitForSync();
        if (swappedInUse_) return ERR_GENERAL_FAILURE;
        BlockDevice* d = nullptr;
        bool changed = false, untouched = false;
        if (transfer && ready_ && src_->heldUnchanged(d) && d == wb_.target())
            return d->writeProtected() ? ERR_WRITE_PROTECTED : 0;
        std::uint16_t st = src_->refresh(d, changed, untouched, anyOpen());
        if (st) return lost(st);
        inUse_ = true;
        if (untouched && ready_ && d == wb_.target())
            return d->writeProtected() ? ERR_WRITE_PROTECTED : 0;
        wb_.attach(d);
        std::array<std::uint8_t, SECTOR> s0{};
        if (!inside(0, SECTOR, d->size())) return lost(ERR_GENERAL_FAILURE);
        if (std::uint16_t e = d->read(0, s0.data(), s0.size()))
            return lost(e == ERR_NOT_READY ? e : ERR_GENERAL_FAILURE);
        bool sameMedium = !changed && s0 == sector0_;
        // Another diskette in the drive before the program waited for one:
        // what it does until then was meant for the diskette taken out.
        if (held_ && !sameMedium) {
            swappedInUse_ = true;
            return lost(ERR_GENERAL_FAILURE);
        }
        bool same = sameMedium && ready_;
        if (!same) {
            ++gen_;
            sector0_ = s0;
            wb_.discard();
        }
        std::uint8_t head[3] = {};
        std::span<const std::uint8_t> headSpan;
        std::uint64_t fo = fatHeadOffset(s0);
        if (fo != 0 && inside(fo, sizeof head, d->size()) && d->read(fo, head, sizeof head) == 0)
            headSpan = std::span<const std::uint8_t>(head, sizeof head);
        Layout l;
        if (std::uint16_t e = classifyMedium(s0, headSpan, d->size(), l)) return lost(e);
        bool dropped = false;
        // Read past what the drive keeps back: whether it still belongs on
        // this medium is decided by what the medium holds now.
        std::uint16_t e = same ? vol.reload(*d, l, dropped) : vol.load(*d, l);
        vol.setDevice(wb_);
        if (e) return lost(e == ERR_NOT_READY ? e : ERR_GENERAL_FAILURE);
        // Another program wrote the table while this drive held changes to
        // it: the open files lose them rather than write them over its work.
        if (dropped) {
            ++gen_;
            wb_.discard();
        }
        ready_ = true;
        held_ = true;
        return d->writeProtected() ? ERR_WRITE_PROTECTED : 0;
    }

    std::uint32_t gen() const { return gen_; }
    // Forgets what the drive holds of the medium: the next call reads it anew,
    // and files open on it fail.
    void abandon() {
        ready_ = false;
        wb_.discard();
    }
    // Block writes of a growing file may be kept back.
    void holdWrites(bool on) { wb_.hold(on); }

    // Everything written on the medium, synced. A failure loses what the
    // drive held: the medium is read anew.
    std::uint16_t syncNow() {
        if (!wb_.target()) return 0;
        std::uint16_t e = wb_.sync();
        if (e) abandon();
        return e;
    }
    // After a sync: the next calls read the medium itself, not what the
    // drive or the host cached of it.
    std::uint16_t forgetCached() {
        std::uint16_t e = wb_.target() ? wb_.dropCache() : 0;
        abandon();
        return e;
    }
    // A use to end: the drive holds the medium, or has written to it.
    bool needsFinish() const { return (inUse_ && !anyOpen()) || wb_.written(); }
    // Ends the use of the medium at a wait: synced, unlocked, a device closed
    // (see MediumSource::release). Files still open keep it.
    void finishUse() {
        syncNow();
        if (anyOpen()) return;
        if (src_->release(false)) wb_.attach(nullptr);
        inUse_ = held_ = swappedInUse_ = false;
    }

    // The chain of a node's file (empty for none), walked again only when the
    // table changed since; false when it breaks off.
    bool chainOf(Node& n, std::vector<std::uint32_t>& out) {
        out.clear();
        if (n.first == 0) return true;
        if (n.chainVersion != vol.version() || n.chain.empty() || n.chain[0] != n.first) {
            n.chainWhole = vol.chain(n.first, n.chain);
            n.chainVersion = vol.version();
        }
        out = n.chain;
        return n.chainWhole;
    }
    void setChain(Node& n, std::vector<std::uint32_t> ch) {
        n.chain = std::move(ch);
        n.chainWhole = true;
        n.chainVersion = vol.version();
    }

    // 0, or 3 when a component is missing or not a directory.
    std::uint16_t walk(const DosPath& p, std::size_t count, std::uint32_t& cluster,
                       std::uint16_t& err) {
        cluster = 0;
        err = 0;
        for (std::size_t i = 0; i < count; ++i) {
            Directory d;
            if ((err = loadDirectory(vol, cluster, d))) return err;
            std::size_t k = find(d, p[i]);
            if (k == NONE || !(d.entries[k].attr & ATTR_DIRECTORY) ||
                !vol.valid(d.entries[k].cluster))
                return ERR_PATH_NOT_FOUND;
            cluster = d.entries[k].cluster;
        }
        return 0;
    }

    static std::size_t find(const Directory& d, const std::string& name) {
        for (std::size_t i = 0; i < d.end; ++i)
            if (isFileOrDir(d.entries[i]) && entryName(d.entries[i]) == name) return i;
        return NONE;
    }

    std::shared_ptr<Node> node(std::uint64_t slot) {
        nodes_.erase(std::remove_if(nodes_.begin(), nodes_.end(),
                                    [](const std::weak_ptr<Node>& w) { return w.expired(); }),
                     nodes_.end());
        for (auto& w : nodes_)
            if (auto n = w.lock(); n && n->slot == slot && n->gen == gen_ && n->opens > 0) return n;
        return nullptr;
    }
    std::shared_ptr<Node> addNode(const RawEntry& e, std::uint64_t slot) {
        auto n = std::make_shared<Node>();
        n->slot = slot;
        n->gen = gen_;
        n->first = vol.valid(e.cluster) ? e.cluster : 0;
        n->size = e.size;
        n->attr = e.attr;
        n->stamp = entryStamp(e);
        nodes_.push_back(n);
        return n;
    }

    // Writes what waits for a close: the allocation table, then the entries
    // of the open files that changed.
    std::uint16_t flushMeta() {
        if (vol.dirty())
            if (std::uint16_t e = vol.writeFats()) return e;
        for (auto& w : nodes_)
            if (auto n = w.lock(); n && n->opens > 0 && n->gen == gen_ && n->entryDirty)
                if (std::uint16_t e = writeEntry(*n)) return e;
        return 0;
    }

    // Brings the node's directory entry up to date (read, change, write).
    std::uint16_t writeEntry(Node& n) {
        RawEntry e{};
        if (std::uint16_t err = wb_.read(n.slot, reinterpret_cast<std::uint8_t*>(&e), sizeof e))
            return err;
        e.cluster = static_cast<std::uint16_t>(n.first);
        e.clusterHigh = 0;
        e.size = n.size;
        e.attr = n.attr;
        e.time = static_cast<std::uint16_t>(n.stamp);
        e.date = static_cast<std::uint16_t>(n.stamp >> 16);
        if (std::uint16_t err =
                wb_.write(n.slot, reinterpret_cast<const std::uint8_t*>(&e), sizeof e))
            return err;
        n.entryDirty = false;
        return 0;
    }

    Volume vol;

  private:
    std::uint16_t lost(std::uint16_t st) {
        wb_.discard();
        if (ready_) ++gen_;
        ready_ = false;
        return st;
    }
    bool anyOpen() const {
        for (auto& w : nodes_)
            if (auto n = w.lock(); n && n->opens > 0) return true;
        return false;
    }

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
    std::uint32_t soundGen_ = 0;
    std::uint16_t soundness_ = 0;
    std::vector<std::weak_ptr<Node>> nodes_;
};

DirEntry toDirEntry(const RawEntry& e) {
    DirEntry d;
    d.name = entryName(e);
    d.attr = e.attr & 0x3F;
    d.stamp = entryStamp(e);
    d.size = (e.attr & ATTR_DIRECTORY) ? 0 : std::min(e.size, MAX_SHOWN_SIZE);
    return d;
}

bool usable(std::uint16_t st) {
    return st == 0 || st == ERR_WRITE_PROTECTED;
}

// Writes data at from, zero-filling any gap after the old end, allocating
// what is missing; a full medium ends the write short. The data goes now (or
// is kept back); the allocation table and then the entry at the commit.
std::uint16_t store(Disk& dk, Node& nd, std::uint64_t from, const std::uint8_t* data,
                    std::uint32_t n, std::uint32_t& done) {
    done = 0;
    Volume& v = dk.vol;
    const std::uint64_t cb = v.layout().clusterBytes;
    std::vector<std::uint32_t> ch;
    if (!dk.chainOf(nd, ch)) return ERR_GENERAL_FAILURE;
    if (nd.size > ch.size() * cb) return ERR_GENERAL_FAILURE; // the chain is short of the size
    const std::size_t old = ch.size();
    std::uint64_t start = std::min<std::uint64_t>(from, nd.size);
    std::uint64_t end = from + n;
    std::uint64_t need = (end + cb - 1) / cb;
    std::vector<std::uint32_t> fresh;
    if (need > old)
        v.findFree(static_cast<std::uint32_t>(need - old), ch.empty() ? 0 : ch.back(), fresh);
    ch.insert(ch.end(), fresh.begin(), fresh.end());
    std::uint64_t stop = std::min<std::uint64_t>(end, ch.size() * cb);

    std::uint64_t written = start;
    std::uint16_t err = 0;
    dk.holdWrites(true);
    if (stop > start && from > start) {
        std::vector<std::uint8_t> zeros(static_cast<std::size_t>(cb), 0);
        std::uint64_t gapEnd = std::min(from, stop);
        while (!err && written < gapEnd) {
            std::uint64_t len = std::min<std::uint64_t>(cb - written % cb, gapEnd - written),
                          moved = 0;
            err = v.transfer(ch, written, nullptr, zeros.data(), len, moved);
            written += moved;
        }
    }
    if (!err && stop > from) {
        std::uint64_t moved = 0;
        err = v.transfer(ch, from, nullptr, data, stop - from, moved);
        written = from + moved;
    }
    dk.holdWrites(false);

    std::uint64_t newSize = std::max<std::uint64_t>(nd.size, written);
    std::size_t keep =
        std::max<std::size_t>(old, static_cast<std::size_t>((newSize + cb - 1) / cb));
    if (keep > old) {
        std::vector<std::uint32_t> tail(ch.begin() + static_cast<std::ptrdiff_t>(old ? old - 1 : 0),
                                        ch.begin() + static_cast<std::ptrdiff_t>(keep));
        v.link(tail);
        if (old == 0) nd.first = ch[0];
    }
    ch.resize(keep);
    dk.setChain(nd, std::move(ch));
    // The table and the entry wait for the close (or a commit).
    nd.size = static_cast<std::uint32_t>(newSize);
    nd.unsynced = true;
    nd.entryDirty = true;
    nd.attr |= ATTR_ARCHIVE;
    if (!nd.stampSet) nd.stamp = dk.now();
    done = written > from ? static_cast<std::uint32_t>(written - from) : 0;
    return err;
}

// Cuts the file to newSize: the entry first, so that a failure in between
// leaves lost clusters rather than an entry over free ones.
std::uint16_t shrink(Disk& dk, Node& nd, std::uint32_t newSize) {
    // What was held back goes first, in its own order.
    if (std::uint16_t e = dk.flushMeta()) return e;
    Volume& v = dk.vol;
    const std::uint64_t cb = v.layout().clusterBytes;
    std::vector<std::uint32_t> ch;
    if (nd.first != 0) v.chain(nd.first, ch);
    std::size_t keep = static_cast<std::size_t>((newSize + cb - 1) / cb);
    nd.size = newSize;
    nd.unsynced = true;
    if (keep == 0) nd.first = 0;
    nd.attr |= ATTR_ARCHIVE;
    if (!nd.stampSet) nd.stamp = dk.now();
    if (std::uint16_t e = dk.writeEntry(nd)) return e;
    if (keep < ch.size()) {
        if (keep > 0) v.set(ch[keep - 1], v.endMark());
        v.release(ch, keep);
    }
    return dk.flushMeta();
}

class FatFile : public File {
  public:
    FatFile(std::shared_ptr<Disk> disk, std::shared_ptr<Node> node, OpenMode mode)
        : disk_(std::move(disk)), node_(std::move(node)), mode_(mode) {
        ++node_->opens;
    }
    ~FatFile() override {
        if (!closed_) close();
    }

    std::uint16_t read(std::uint8_t* buf, std::uint32_t n, std::uint32_t& done) override {
        done = 0;
        if (mode_ == OpenMode::Write) return ERR_ACCESS_DENIED;
        if (std::uint16_t e = ready(false, true)) return e;
        Node& nd = *node_;
        if (pos_ >= nd.size || n == 0) return 0;
        std::uint32_t want = std::min(n, nd.size - pos_);
        std::vector<std::uint32_t> ch;
        disk_->chainOf(nd, ch);
        std::uint64_t moved = 0;
        std::uint16_t e = disk_->vol.transfer(ch, pos_, buf, nullptr, want, moved);
        done = static_cast<std::uint32_t>(moved);
        pos_ += done;
        return e;
    }

    std::uint16_t write(const std::uint8_t* buf, std::uint32_t n, std::uint32_t& done) override {
        done = 0;
        if (mode_ == OpenMode::Read) return ERR_ACCESS_DENIED;
        if (std::uint16_t e = ready(true, true)) return e;
        Node& nd = *node_;
        // A write of nothing sets the size to the position, as DOS does.
        if (n == 0) {
            if (pos_ < nd.size) return shrink(*disk_, nd, pos_);
            if (pos_ == nd.size) return 0;
            return store(*disk_, nd, pos_, nullptr, 0, done);
        }
        n = std::min<std::uint32_t>(n, MAX_FILE - pos_);
        std::uint16_t e = store(*disk_, nd, pos_, buf, n, done);
        pos_ += done;
        return e;
    }

    std::uint16_t seek(std::uint32_t pos) override {
        pos_ = pos;
        return 0;
    }
    std::uint32_t position() const override { return pos_; }
    std::uint32_t size() const override { return node_->size; }

    std::uint16_t getStamp(std::uint32_t& stamp) override {
        stamp = node_->stamp;
        return 0;
    }
    std::uint16_t setStamp(std::uint32_t stamp) override {
        if (std::uint16_t e = ready(true)) return e;
        node_->stamp = stamp;
        node_->stampSet = true;
        node_->entryDirty = true;
        return 0;
    }

    std::uint16_t commit() override {
        if (!node_->entryDirty && !node_->unsynced) return 0;
        std::uint16_t e = ready(true);
        if (!e) e = disk_->flushMeta();
        if (e) {
            // What waited for the commit cannot be written: drop it rather
            // than let a later call write a table no entry agrees with.
            if (node_->gen == disk_->gen()) disk_->abandon();
            return e;
        }
        node_->unsynced = false;
        return 0;
    }

    std::uint16_t close() override {
        std::uint16_t e = commit();
        if (!closed_) --node_->opens;
        closed_ = true;
        return e;
    }

  private:
    std::uint16_t ready(bool writing, bool transfer = false) {
        std::uint16_t st = transfer ? disk_->refreshForTransfer() : disk_->refresh();
        if (!usable(st)) return st;
        if (node_->gen != disk_->gen()) return ERR_GENERAL_FAILURE; // the diskette was changed
        if (writing && st == ERR_WRITE_PROTECTED) return st;
        return writing ? disk_->sound() : 0;
    }

    std::shared_ptr<Disk> disk_;
    std::shared_ptr<Node> node_;
    OpenMode mode_;
    std::uint32_t pos_ = 0;
    bool closed_ = false;
};

class FatDrive : public Drive {
  public:
    explicit FatDrive(std::shared_ptr<Disk> disk) : disk_(std::move(disk)) {}
    const std::string& hostPath() const { return disk_->path(); }

    DriveKind kind() const override { return DriveKind::Diskette; }
    std::uint16_t mediumState() override { return disk_->refresh(); }

    std::uint16_t lookup(const DosPath& path, DirEntry& entry) override {
        Located at;
        std::uint16_t st = 0;
        if (std::uint16_t e = locate(path, at, st)) return e;
        entry = toDirEntry(at.dir.entries[at.index]);
        return 0;
    }

    std::uint16_t openDir(const DosPath& dir, std::uint32_t& token) override {
        std::uint16_t st = disk_->refresh();
        if (!usable(st)) return st;
        std::uint32_t cluster = 0;
        std::uint16_t err = 0;
        if (std::uint16_t e = disk_->walk(dir, dir.size(), cluster, err)) return err ? err : e;
        token = (disk_->gen() & 0xFFFF) << 16 | cluster;
        return 0;
    }

    std::uint16_t readDir(std::uint32_t token, std::uint32_t& pos, DirEntry& entry) override {
        std::uint16_t st = disk_->refresh();
        if (!usable(st)) return st;
        std::uint32_t cluster = token & 0xFFFF;
        if ((token >> 16) != (disk_->gen() & 0xFFFF)) return ERR_NO_MORE_FILES;
        if (cluster != 0 && !disk_->vol.valid(cluster)) return ERR_NO_MORE_FILES;
        Directory d;
        if (std::uint16_t e = loadDirectory(disk_->vol, cluster, d)) return e;
        std::size_t i = pos;
        if (cluster != 0) {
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
            if (!isFileOrDir(e) || isDotEntry(e)) continue;
            DirEntry de = toDirEntry(e);
            if (de.name.empty()) continue;
            entry = std::move(de);
            pos = static_cast<std::uint32_t>(cluster != 0 ? i + 3 : i + 1);
            return 0;
        }
        pos = static_cast<std::uint32_t>(cluster != 0 ? d.end + 2 : d.end);
        return ERR_NO_MORE_FILES;
    }

    std::uint16_t volumeLabel(DirEntry& entry) override {
        std::uint16_t st = disk_->refresh();
        if (!usable(st)) return st;
        Directory d;
        if (std::uint16_t e = loadDirectory(disk_->vol, 0, d)) return e;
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

    std::uint16_t open(const DosPath& path, OpenMode mode, std::unique_ptr<File>& file) override {
        Located at;
        std::uint16_t st = 0;
        if (std::uint16_t e = locate(path, at, st)) return e;
        const RawEntry& e = at.dir.entries[at.index];
        if (e.attr & ATTR_DIRECTORY) return ERR_ACCESS_DENIED;
        if (mode != OpenMode::Read && (e.attr & ATTR_READ_ONLY)) return ERR_ACCESS_DENIED;
        auto n = disk_->node(at.dir.slotOffset[at.index]);
        if (!n) n = disk_->addNode(e, at.dir.slotOffset[at.index]);
        file = std::make_unique<FatFile>(disk_, n, mode);
        return 0;
    }

    std::uint16_t create(const DosPath& path, std::uint8_t attr,
                         std::unique_ptr<File>& file) override {
        std::uint16_t st = disk_->refresh();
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
        attr = static_cast<std::uint8_t>((attr & (ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM)) |
                                         ATTR_ARCHIVE);
        std::uint32_t stamp = disk_->now();
        std::size_t k = Disk::find(d, path.back());
        if (k != NONE) {
            RawEntry& e = d.entries[k];
            if ((e.attr & (ATTR_DIRECTORY | ATTR_READ_ONLY)) || disk_->node(d.slotOffset[k]))
                return ERR_ACCESS_DENIED;
            std::vector<std::uint32_t> ch;
            if (v.valid(e.cluster)) v.chain(e.cluster, ch);
            e.cluster = 0;
            e.clusterHigh = 0;
            e.size = 0;
            e.attr = attr;
            e.time = static_cast<std::uint16_t>(stamp);
            e.date = static_cast<std::uint16_t>(stamp >> 16);
            if (std::uint16_t we = writeSlot(v, d, k)) return we;
            v.release(ch);
            if (std::uint16_t we = disk_->flushMeta()) return we;
        } else {
            if (std::uint16_t e = freeSlot(d, k)) return e;
            RawEntry& e = d.entries[k];
            e = RawEntry{};
            std::memcpy(e.name, raw, 11);
            e.attr = attr;
            e.time = static_cast<std::uint16_t>(stamp);
            e.date = static_cast<std::uint16_t>(stamp >> 16);
            if (std::uint16_t we = writeSlot(v, d, k)) return we;
        }
        auto n = disk_->addNode(d.entries[k], d.slotOffset[k]);
        file = std::make_unique<FatFile>(disk_, n, OpenMode::ReadWrite);
        return 0;
    }

    std::uint16_t erase(const DosPath& path) override {
        Located at;
        std::uint16_t st = 0;
        if (std::uint16_t e = locate(path, at, st)) return e;
        if (!st) st = disk_->sound();
        if (st) return st;
        Directory& d = at.dir;
        RawEntry& e = d.entries[at.index];
        if ((e.attr & (ATTR_DIRECTORY | ATTR_READ_ONLY)) || disk_->node(d.slotOffset[at.index]))
            return ERR_ACCESS_DENIED;
        Volume& v = disk_->vol;
        std::vector<std::uint32_t> ch;
        if (v.valid(e.cluster)) v.chain(e.cluster, ch);
        if (std::uint16_t we = deleteEntry(v, d, at.index)) return we;
        v.release(ch);
        if (std::uint16_t we = disk_->flushMeta()) return we;
        return v.device().flush(false);
    }

    std::uint16_t syncMedium(bool forget) override {
        std::uint16_t st = disk_->refresh();
        if (!usable(st)) return st;
        if (std::uint16_t e = disk_->syncNow()) return e;
        return forget ? disk_->forgetCached() : 0;
    }

    std::uint16_t removeDir(const DosPath& path) override {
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
            if (s.name[0] != ENTRY_DELETED && !isLongName(s) && !isDotEntry(s))
                return ERR_ACCESS_DENIED;
        }
        std::vector<std::uint32_t> ch;
        if (v.valid(e.cluster)) v.chain(e.cluster, ch);
        if (std::uint16_t we = deleteEntry(v, at.dir, at.index)) return we;
        v.release(ch);
        if (std::uint16_t we = disk_->flushMeta()) return we;
        return v.device().flush(false);
    }

    std::uint16_t setAttributes(const DosPath& path, std::uint8_t attr) override {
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
        e.attr = static_cast<std::uint8_t>((e.attr & ATTR_DIRECTORY) | attr);
        if (std::uint16_t we = writeSlot(disk_->vol, at.dir, at.index)) return we;
        return disk_->vol.device().flush(false);
    }

    std::uint16_t checkMedium() override {
        std::uint16_t st = disk_->refresh();
        return usable(st) ? disk_->sound() : st;
    }

    std::uint16_t identify(MediumIdentity& id) override {
        std::uint16_t st = disk_->refresh();
        if (!usable(st)) return st;
        std::uint16_t e = identifyMedium(disk_->vol, disk_->path(), id);
        return e == 0 || e == ERR_NOT_READY ? e : ERR_GENERAL_FAILURE;
    }

    std::uint16_t freeSpace(std::uint64_t& bytes) override {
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

    std::uint16_t locate(const DosPath& path, Located& at, std::uint16_t& st) {
        st = disk_->refresh();
        if (!usable(st)) return st;
        if (path.empty()) return ERR_FILE_NOT_FOUND;
        std::uint32_t cluster = 0;
        std::uint16_t err = 0;
        if (std::uint16_t e = disk_->walk(path, path.size() - 1, cluster, err))
            return err ? err : e;
        if (std::uint16_t e = loadDirectory(disk_->vol, cluster, at.dir)) return e;
        at.index = Disk::find(at.dir, path.back());
        return at.index == NONE ? ERR_FILE_NOT_FOUND : 0;
    }

    // A slot for a new entry: a deleted one, else the end marker, else (in a
    // subdirectory) a new cluster. 5 when the directory is full.
    std::uint16_t freeSlot(Directory& d, std::size_t& k) {
        Volume& v = disk_->vol;
        for (std::size_t i = 0; i < d.end; ++i)
            if (d.entries[i].name[0] == ENTRY_DELETED) {
                k = i;
                return 0;
            }
        if (d.end < d.entries.size()) {
            k = d.end;
            // Whatever lies beyond the end marker stays hidden behind a new one.
            if (k + 1 < d.entries.size() && d.entries[k + 1].name[0] != ENTRY_END) {
                d.entries[k + 1].name[0] = ENTRY_END;
                if (std::uint16_t e = writeSlot(v, d, k + 1)) return e;
            }
            return 0;
        }
        if (d.cluster == 0 || d.chain.empty() || d.entries.size() >= MAX_DIR_ENTRIES)
            return ERR_ACCESS_DENIED;
        std::vector<std::uint32_t> check;
        if (!v.chain(d.cluster, check) || check.size() != d.chain.size()) return ERR_ACCESS_DENIED;
        std::vector<std::uint32_t> fresh;
        v.findFree(1, d.chain.back(), fresh);
        if (fresh.empty()) return ERR_ACCESS_DENIED;
        std::vector<std::uint8_t> zeros(static_cast<std::size_t>(v.layout().clusterBytes), 0);
        std::uint64_t at = v.layout().clusterOffset(fresh[0]);
        if (std::uint16_t e = v.device().write(at, zeros.data(), zeros.size())) return e;
        v.link({d.chain.back(), fresh[0]});
        if (std::uint16_t e = disk_->flushMeta()) return e;
        k = d.entries.size();
        d.chain.push_back(fresh[0]);
        d.entries.resize(k + zeros.size() / 32);
        for (std::size_t i = 0; i < zeros.size() / 32; ++i) d.slotOffset.push_back(at + i * 32);
        d.end = k;
        return 0;
    }

    std::shared_ptr<Disk> disk_;
};

} // namespace

std::unique_ptr<Drive> makeFatDrive(std::unique_ptr<MediumSource> source, std::string hostPath,
                                    Clock clock) {
    return std::make_unique<FatDrive>(
        std::make_shared<Disk>(std::move(source), std::move(hostPath), clock));
}

} // namespace platform::dos::fat

namespace platform::dos {

void syncMedia(bool idle) {
    using namespace fat;
    if (idle) {
        bool waiting = g_calls == g_callsAtLastPoll;
        g_callsAtLastPoll = g_calls;
        if (!waiting) return;
    }
    auto& running = runningSync();
    if (running.valid()) {
        if (running.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        running.get();
    }
    std::vector<Disk*> disks;
    for (Disk* d : allDisks())
        if (d->needsFinish()) disks.push_back(d);
    if (disks.empty()) return;
    auto work = [disks] {
        for (Disk* d : disks) d->finishUse();
    };
    try {
        running = std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        work(); // no thread to be had: here
    }
}

void releaseMedia() {
    using namespace fat;
    waitForSync();
    for (Disk* d : allDisks()) d->finishUse();
}

} // namespace platform::dos

namespace platform::dos::fat {

void waitForSync() {
    auto& f = runningSync();
    if (f.valid()) f.get();
}

std::string mediumPath(const Drive* d) {
    auto* f = dynamic_cast<const FatDrive*>(d);
    return f ? f->hostPath() : std::string();
}

} // namespace platform::dos::fat

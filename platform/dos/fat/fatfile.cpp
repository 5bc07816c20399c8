// A file open on a diskette drive: its reads and writes go through the
// drive's disk, its allocation table and entry wait for the commit.
#include "platform/dos/fat/disk.h"

#include <algorithm>

namespace platform::dos::fat {

namespace {

constexpr std::uint32_t MAX_FILE = 0xFFFFFFFFu;

// Writes data at from, zero-filling any gap after the old end, allocating
// what is missing; a full medium ends the write short. The data goes now (or
// is kept back); the allocation table and then the entry at the commit.
Status store(Disk& dk, Node& nd, std::uint64_t from, const std::uint8_t* data, std::uint32_t n,
             std::uint32_t& done) {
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
    if (written == newSize && written > start) {
        std::uint32_t last = ch[static_cast<std::size_t>((newSize - 1) / cb)];
        dk.fileEnds(last, v.layout().clusterOffset(last) + (newSize - 1) % cb + 1);
    }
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
Status shrink(Disk& dk, Node& nd, std::uint32_t newSize) {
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
    // The DOS layer closes every file it opened; this is for one dropped
    // with its handle table, which has no caller left to tell.
    ~FatFile() override {
        if (!closed_) (void)close();
    }

    Status read(std::uint8_t* buf, std::uint32_t n, std::uint32_t& done) override {
        done = 0;
        if (mode_ == OpenMode::Write) return ERR_ACCESS_DENIED;
        if (std::uint16_t e = ready(false)) return e;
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

    Status write(const std::uint8_t* buf, std::uint32_t n, std::uint32_t& done) override {
        done = 0;
        if (mode_ == OpenMode::Read) return ERR_ACCESS_DENIED;
        if (std::uint16_t e = ready(true)) return e;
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

    Status seek(std::uint32_t pos) override {
        pos_ = pos;
        return 0;
    }
    std::uint32_t position() const override { return pos_; }
    std::uint32_t size() const override { return node_->size; }

    Status getStamp(std::uint32_t& stamp) override {
        stamp = node_->stamp;
        return 0;
    }
    Status setStamp(std::uint32_t stamp) override {
        if (std::uint16_t e = ready(true)) return e;
        node_->stamp = stamp;
        node_->stampSet = true;
        node_->entryDirty = true;
        return 0;
    }

    Status commit() override {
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

    Status close() override {
        std::uint16_t e = commit();
        if (!closed_) --node_->opens;
        closed_ = true;
        return e;
    }

  private:
    Status ready(bool writing) {
        std::uint16_t st = disk_->refresh();
        if (!usable(st)) return st;
        if (node_->gen != disk_->gen()) return ERR_GENERAL_FAILURE; // the diskette was changed
        if (writing && st == ERR_WRITE_PROTECTED) return st;
        return writing ? disk_->sound() : Status(0);
    }

    std::shared_ptr<Disk> disk_;
    std::shared_ptr<Node> node_;
    OpenMode mode_;
    std::uint32_t pos_ = 0;
    bool closed_ = false;
};

} // namespace

std::unique_ptr<File> openFatFile(std::shared_ptr<Disk> disk, std::shared_ptr<Node> node,
                                  OpenMode mode) {
    return std::make_unique<FatFile>(std::move(disk), std::move(node), mode);
}

} // namespace platform::dos::fat

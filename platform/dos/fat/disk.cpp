// The medium in a diskette drive, looked at again by every call, and the
// state it keeps of the files open on it.
#include "platform/dos/fat/disk.h"

#include "platform/dos/fat/survey.h"

#include <algorithm>
#include <span>

namespace platform::dos::fat {

namespace {
Clock g_defaultClock = nullptr;
constexpr std::uint32_t FIRST_STAMP = 0x00210000; // 1 January 1980 00:00:00
} // namespace

void setDefaultClock(Clock clock) {
    g_defaultClock = clock;
}

std::uint32_t Disk::now() const {
    Clock c = clock_ ? clock_ : g_defaultClock;
    return c ? c() : FIRST_STAMP;
}

Disk::Disk(std::unique_ptr<MediumSource> src, std::string path, Clock clock)
    : src_(std::move(src)), path_(std::move(path)), clock_(clock) {
    allDisks().push_back(this);
}

Disk::~Disk() {
    finishUse();
    auto& all = allDisks();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

Status Disk::sound() {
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

Status Disk::look(bool heldEnough) {
    countCall();
    if (swappedInUse_) return ERR_GENERAL_FAILURE;
    BlockDevice* d = nullptr;
    bool changed = false, untouched = false;
    if (heldEnough && ready_ && src_->heldUnchanged(d) && d == wb_.target())
        return d->writeProtected() ? ERR_WRITE_PROTECTED : 0;
    std::uint16_t st = src_->refresh(d, changed, untouched, anyOpen());
    if (st) return lost(st);
    inUse_ = true;
    if (untouched && ready_ && d == wb_.target())
        return d->writeProtected() ? ERR_WRITE_PROTECTED : 0;
    wb_.attach(d);
    ++readsAnew_;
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

Status Disk::syncNow() {
    if (!wb_.target()) return 0;
    std::uint16_t e = wb_.sync();
    if (e) abandon();
    return e;
}

Status Disk::writeSector0(const std::array<std::uint8_t, SECTOR>& s0) {
    if (std::uint16_t e = wb_.write(0, s0.data(), s0.size())) return e;
    sector0_ = s0;
    BootSector b = bootSector(s0);
    vol.setIdentity(b.serial, b.label);
    return 0;
}

Status Disk::forgetCached() {
    std::uint16_t e = wb_.target() ? wb_.dropCache() : Status(0);
    abandon();
    return e;
}

void Disk::finishUse() {
    // A failure has no caller to reach: syncNow has made the drive read the
    // medium anew, so that the files still open on it fail their next call.
    (void)syncNow();
    if (anyOpen()) return;
    if (src_->release(false)) wb_.attach(nullptr);
    inUse_ = held_ = swappedInUse_ = false;
}

void Disk::fileEnds(std::uint32_t last, std::uint64_t end) {
    const std::uint64_t block = wb_.blockSize(), cb = vol.layout().clusterBytes;
    const std::uint64_t limit = (end / block + 1) * block;
    if (end % block == 0 || !vol.valid(last)) return;
    std::uint64_t clusterEnd = vol.layout().clusterOffset(last) + cb;
    for (std::uint32_t c = last + 1; clusterEnd < limit && vol.valid(c) && vol.get(c) == 0; ++c)
        clusterEnd += cb;
    wb_.spare(end, std::min(limit, clusterEnd));
}

bool Disk::chainOf(Node& n, std::vector<std::uint32_t>& out) {
    out.clear();
    if (n.first == 0) return true;
    if (n.chainVersion != vol.version() || n.chain.empty() || n.chain[0] != n.first) {
        n.chainWhole = vol.chain(n.first, n.chain);
        n.chainVersion = vol.version();
    }
    out = n.chain;
    return n.chainWhole;
}

void Disk::setChain(Node& n, std::vector<std::uint32_t> ch) {
    n.chain = std::move(ch);
    n.chainWhole = true;
    n.chainVersion = vol.version();
}

Status Disk::walk(const DosPath& p, std::size_t count, std::uint32_t& cluster, std::uint16_t& err) {
    cluster = 0;
    err = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Directory d;
        if ((err = loadDirectory(vol, cluster, d))) return err;
        std::size_t k = find(d, p[i]);
        if (k == NONE || !(d.entries[k].attr & ATTR_DIRECTORY) || !vol.valid(d.entries[k].cluster))
            return ERR_PATH_NOT_FOUND;
        cluster = d.entries[k].cluster;
    }
    return 0;
}

std::size_t Disk::find(const Directory& d, const std::string& name) {
    std::uint8_t raw[11];
    if (!packName(name, raw)) return NONE; // no entry shows a name that is not 8.3
    for (std::size_t i = 0; i < d.end; ++i)
        if (sameName(d.entries[i], raw) && isFileOrDir(d.entries[i])) return i;
    return NONE;
}

void Disk::dropClosedNodes() {
    nodes_.erase(std::remove_if(nodes_.begin(), nodes_.end(),
                                [](const std::weak_ptr<Node>& w) { return w.expired(); }),
                 nodes_.end());
}

std::shared_ptr<Node> Disk::node(std::uint64_t slot) {
    dropClosedNodes();
    for (auto& w : nodes_)
        if (auto n = w.lock(); n && n->slot == slot && n->gen == gen_ && n->opens > 0) return n;
    return nullptr;
}

std::shared_ptr<Node> Disk::addNode(const RawEntry& e, std::uint64_t slot) {
    auto n = std::make_shared<Node>();
    n->slot = slot;
    n->gen = gen_;
    n->first = vol.valid(e.cluster) ? e.cluster : 0;
    n->size = e.size;
    n->attr = e.attr;
    n->stamp = entryStamp(e);
    n->entry = e;
    n->entrySeen = readsAnew_;
    // Every file the drive has opened leaves an entry here: without this a
    // long run of copies makes each call slower.
    dropClosedNodes();
    nodes_.push_back(n);
    return n;
}

Status Disk::flushMeta() {
    if (vol.dirty())
        if (std::uint16_t e = vol.writeFats()) return e;
    for (auto& w : nodes_)
        if (auto n = w.lock(); n && n->opens > 0 && n->gen == gen_ && n->entryDirty)
            if (std::uint16_t e = writeEntry(*n)) return e;
    return 0;
}

Status Disk::writeEntry(Node& n) {
    RawEntry e = n.entry;
    if (n.entrySeen != readsAnew_)
        if (std::uint16_t err = wb_.read(n.slot, reinterpret_cast<std::uint8_t*>(&e), sizeof e))
            return err;
    e.cluster = static_cast<std::uint16_t>(n.first);
    e.clusterHigh = 0;
    e.size = n.size;
    e.attr = n.attr;
    e.time = static_cast<std::uint16_t>(n.stamp);
    e.date = static_cast<std::uint16_t>(n.stamp >> 16);
    if (std::uint16_t err = wb_.write(n.slot, reinterpret_cast<const std::uint8_t*>(&e), sizeof e))
        return err;
    n.entry = e;
    n.entrySeen = readsAnew_;
    n.entryDirty = false;
    return 0;
}

Status Disk::lost(std::uint16_t st) {
    wb_.discard();
    if (ready_) ++gen_;
    ready_ = false;
    return st;
}

bool Disk::anyOpen() const {
    for (auto& w : nodes_)
        if (auto n = w.lock(); n && n->opens > 0) return true;
    return false;
}

} // namespace platform::dos::fat

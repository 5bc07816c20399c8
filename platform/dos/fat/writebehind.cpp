/*
 * Gathers adjoining writes in one buffer and passes them to the block device in large,
 * block-aligned pieces. The held bytes data_ belong at medium offset at_, and write() appends to
 * them or drains them first. Everything leaves through put(); what handOn() sends is also noted by
 * handedOn() as a range in back_, which sendBack() pushes on to the disk. sync() needs its order:
 * buffer, noted ranges, then the device's own sync.
 */
#include "platform/dos/fat/writebehind.h"

#include "platform/dos/drive.h"

namespace platform::dos::fat {

void WriteBehind::attach(BlockDevice* d) {
    if (d != dev_) discard(); // the old one is gone
    dev_ = d;
}

void WriteBehind::discard() {
    data_.clear();
    spareFrom_ = spareTo_ = 0;
    back_.clear();
    backBytes_ = 0;
    failed_ = 0;
    written_ = false;
}

Status WriteBehind::drain() {
    if (failed_) return failed_;
    if (data_.empty()) return 0;
    // Held bytes 0 to 5000 with spare 5000 to 8192 grow to 8192, so two whole 4096-byte blocks go
    // out.
    if (spareTo_ > spareFrom_ && at_ + data_.size() == spareFrom_)
        data_.resize(static_cast<std::size_t>(spareTo_ - at_), 0);
    spareFrom_ = spareTo_ = 0;
    return handOn(data_.size());
}

// Hands on the first n bytes held and keeps the rest.
Status WriteBehind::handOn(std::size_t n) {
    std::uint16_t e = put(at_, data_.data(), n);
    if (!e) e = handedOn(at_, n);
    if (e) {
        failed_ = e;
        // The failed bytes are dropped and failed_ answers from now on, so drain() never tries
        // them again.
        data_.clear();
        return e;
    }
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(n));
    at_ += n;
    return 0;
}

Status WriteBehind::read(std::uint64_t offset, std::uint8_t* buf, std::size_t n) {
    // After a failure nothing is held, and reads still reach the medium.
    if (!failed_)
        if (std::uint16_t e = drain()) return e;
    return dev_->read(offset, buf, n);
}

Status WriteBehind::write(std::uint64_t offset, const std::uint8_t* buf, std::size_t n) {
    if (failed_) return failed_;
    if (hold_ && n <= CAPACITY) {
        // A held write returns before the device sees it, so range and protection must be checked
        // here.
        if (!inside(offset, n, size())) return ERR_GENERAL_FAILURE;
        if (writeProtected()) return ERR_WRITE_PROTECTED;
        if (!data_.empty() && offset != at_ + data_.size())
            if (std::uint16_t e = drain()) return e;
        if (data_.empty()) {
            at_ = offset;
            data_.reserve(2 * CAPACITY);
        }
        spareFrom_ = spareTo_ = 0; // the file goes on
        data_.insert(data_.end(), buf, buf + n);
        if (data_.size() < CAPACITY) return 0;
        const std::uint64_t block = dev_->blockSize();
        // With at_ 1000 and 65536 bytes held, the end is 66536 and cut 65536: 64536 bytes go, 1000
        // stay. When no boundary lies past at_, everything goes.
        std::uint64_t cut = (at_ + data_.size()) / block * block;
        return handOn(static_cast<std::size_t>(cut > at_ ? cut - at_ : data_.size()));
    }
    if (std::uint16_t e = drain()) return e;
    return put(offset, buf, n);
}

Status WriteBehind::sync() {
    if (std::uint16_t e = drain()) return e;
    if (std::uint16_t e = sendBack()) return failed_ = e;
    if (!written_) return 0;
    written_ = false;
    if (std::uint16_t e = dev_->sync()) return failed_ = e;
    return 0;
}

Status WriteBehind::stepDone() {
    return failed_ ? Status(failed_) : dev_->stepDone();
}

Status WriteBehind::put(std::uint64_t at, const std::uint8_t* p, std::size_t n) {
    std::uint16_t e = dev_->write(at, p, n);
    // A passing fault of the medium is no lost data.
    if (e == ERR_GENERAL_FAILURE) e = dev_->write(at, p, n);
    if (!e) written_ = true;
    return e;
}

Status WriteBehind::handedOn(std::uint64_t at, std::uint64_t n) {
    if (dev_->imageFile()) return 0;
    // A range that starts where the last one ended extends it, so sequential data stays one entry.
    if (!back_.empty() && back_.back().second == at)
        back_.back().second = at + n;
    else
        back_.emplace_back(at, at + n);
    backBytes_ += n;
    return backBytes_ >= CAPACITY ? sendBack(true) : Status(0);
}

// On the way, the last block handed on waits for the next write-back: the
// data that follows may well write into it again, and it would go twice.
Status WriteBehind::sendBack(bool onTheWay) {
    std::uint64_t keepFrom = UINT64_MAX;
    if (onTheWay && !back_.empty()) {
        const std::uint64_t block = dev_->blockSize();
        // A last range 0 to 66536 is sent up to 65536; the other 1000 bytes are noted again below.
        // The max keeps the cut inside that range.
        keepFrom = std::max(back_.back().first, (back_.back().second - 1) / block * block);
    }
    std::uint16_t e = 0;
    for (const auto& [from, to] : back_)
        if (from < keepFrom && (e = dev_->writeBack(from, std::min(to, keepFrom) - from))) break;
    std::uint64_t kept = back_.empty() ? 0 : back_.back().second;
    back_.clear();
    backBytes_ = 0;
    if (!e && keepFrom < kept) {
        back_.emplace_back(keepFrom, kept);
        backBytes_ = kept - keepFrom;
    }
    return e;
}

} // namespace platform::dos::fat

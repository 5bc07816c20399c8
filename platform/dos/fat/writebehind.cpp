#include "platform/dos/fat/writebehind.h"

#include "platform/dos/drive.h"

namespace platform::dos::fat {

void WriteBehind::attach(BlockDevice* d) {
    if (d != dev_) discard(); // the old one is gone
    dev_ = d;
}

void WriteBehind::discard() {
    data_.clear();
    back_.clear();
    backBytes_ = 0;
    failed_ = 0;
    written_ = false;
}

std::uint16_t WriteBehind::drain() {
    if (failed_) return failed_;
    if (data_.empty()) return 0;
    std::uint16_t e = put(at_, data_.data(), data_.size());
    if (!e) e = handedOn(at_, data_.size());
    data_.clear();
    if (e) failed_ = e;
    return e;
}

std::uint16_t WriteBehind::read(std::uint64_t offset, std::uint8_t* buf, std::size_t n) {
    if (!failed_)
        if (std::uint16_t e = drain()) return e;
    return dev_->read(offset, buf, n);
}

std::uint16_t WriteBehind::write(std::uint64_t offset, const std::uint8_t* buf, std::size_t n) {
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

std::uint16_t WriteBehind::sync() {
    if (std::uint16_t e = drain()) return e;
    if (std::uint16_t e = sendBack()) return failed_ = e;
    if (!written_) return 0;
    written_ = false;
    if (std::uint16_t e = dev_->sync()) return failed_ = e;
    return 0;
}

std::uint16_t WriteBehind::stepDone() {
    return failed_ ? failed_ : dev_->stepDone();
}

std::uint16_t WriteBehind::put(std::uint64_t at, const std::uint8_t* p, std::size_t n) {
    std::uint16_t e = dev_->write(at, p, n);
    // A passing fault of the medium is no lost data.
    if (e == ERR_GENERAL_FAILURE) e = dev_->write(at, p, n);
    if (!e) written_ = true;
    return e;
}

std::uint16_t WriteBehind::handedOn(std::uint64_t at, std::uint64_t n) {
    if (dev_->imageFile()) return 0;
    if (!back_.empty() && back_.back().second == at)
        back_.back().second = at + n;
    else
        back_.emplace_back(at, at + n);
    backBytes_ += n;
    return backBytes_ >= CAPACITY ? sendBack() : 0;
}

std::uint16_t WriteBehind::sendBack() {
    std::uint16_t e = 0;
    for (const auto& [from, to] : back_)
        if ((e = dev_->writeBack(from, to - from))) break;
    back_.clear();
    backBytes_ = 0;
    return e;
}

} // namespace platform::dos::fat

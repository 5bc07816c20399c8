// A numbered series of images as one drive: each medium put in is a new
// image at the lowest number not yet there. Images that were there are never
// opened; only one this drive made itself may be taken out again and removed.
#include "platform/dos/fat/fat.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::dos::fat {

bool seriesName(const std::string& path, SeriesName& out) {
    std::size_t slash = path.find_last_of('/');
    std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    std::size_t at = path.find('#', base);
    if (at == std::string::npos) return false;
    std::size_t end = path.find_first_not_of('#', at);
    if (end == std::string::npos) end = path.size();
    out.dir = path.substr(0, base);
    out.prefix = path.substr(base, at - base);
    out.suffix = path.substr(end);
    out.digits = static_cast<unsigned>(std::min<std::size_t>(end - at, MAX_SERIES_DIGITS));
    // a longer run than that keeps the rest of its # as they are
    out.suffix.insert(0, end - at - out.digits, '#');
    return true;
}

std::string SeriesName::image(std::uint64_t n) const {
    std::string num = std::to_string(n);
    if (num.size() < digits) num.insert(0, digits - num.size(), '0');
    return dir + prefix + num + suffix;
}

std::uint64_t SeriesName::last() const {
    std::uint64_t n = 1;
    for (unsigned i = 0; i < digits; ++i) n *= 10;
    return n - 1;
}

namespace {

class SeriesMedium : public ImageSeries {
  public:
    explicit SeriesMedium(SeriesName name, std::string pattern)
        : name_(std::move(name)), pattern_(std::move(pattern)) {}
    ~SeriesMedium() override { forget(); }
    SeriesMedium(const SeriesMedium&) = delete;
    SeriesMedium& operator=(const SeriesMedium&) = delete;

    Status refresh(BlockDevice*& dev, bool& changed, bool& untouched, bool keepOpen) override {
        if (inner_) return inner_->refresh(dev, changed, untouched, keepOpen);
        dev = nullptr;
        changed = untouched = false;
        return ERR_NOT_READY;
    }
    bool release(bool keepOpen) override { return inner_ && inner_->release(keepOpen); }
    bool heldUnchanged(BlockDevice*& dev) override { return inner_ && inner_->heldUnchanged(dev); }
    MediumFault fault() const override {
        if (inner_) return inner_->fault();
        MediumFault f;
        f.cause = MediumCause::NoImage;
        return f;
    }
    std::string location() const override { return inner_ ? current_ : pattern_; }

    Status next(std::uint64_t size, std::string& name) override {
        forget();
        for (std::uint64_t n = 0; n <= name_.last(); ++n) {
            std::string path = name_.image(n);
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0) continue;
            if (errno != ENOENT) return mediumError(errno);
            int e = 0;
            std::uint16_t rc = makeBlankImage(path, size, e);
            if (e == EEXIST) continue; // made by someone else meanwhile
            if (rc) return e == ENOSPC || e == EDQUOT || e == EFBIG ? ERR_DISK_FULL : rc;
            // held open, its inode cannot become another file's; as a path
            // only, for an open to read it would keep the drive from leasing it
            made_ = ::open(path.c_str(), O_PATH | O_CLOEXEC);
            if (made_ < 0) return mediumError(errno);
            current_ = path;
            inner_ = hostMedium(path);
            name = path.substr(name_.dir.size());
            return 0;
        }
        name = pattern_.substr(name_.dir.size());
        return ERR_NO_MORE_FILES;
    }

    Status removeCurrent() override {
        if (!inner_) return ERR_NOT_READY;
        inner_.reset();
        // only the very file this drive made, should another have taken its place
        struct stat st {
        }, own{};
        std::uint16_t rc = 0;
        if (::lstat(current_.c_str(), &st) == 0 && ::fstat(made_, &own) == 0 &&
            st.st_dev == own.st_dev && st.st_ino == own.st_ino && ::unlink(current_.c_str()) != 0)
            rc = mediumError(errno);
        forget();
        return rc;
    }

  private:
    void forget() {
        inner_.reset();
        current_.clear();
        if (made_ >= 0) ::close(made_);
        made_ = -1;
    }

    SeriesName name_;
    std::string pattern_;
    std::string current_;
    int made_ = -1; // the image made last, held open
    std::unique_ptr<MediumSource> inner_;
};

} // namespace

std::unique_ptr<ImageSeries> imageSeries(const std::string& absolutePattern) {
    SeriesName n;
    if (!seriesName(absolutePattern, n)) return nullptr;
    return std::make_unique<SeriesMedium>(std::move(n), absolutePattern);
}

} // namespace platform::dos::fat

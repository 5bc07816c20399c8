// Diskette drives (FAT12/FAT16 media read and written directly) and the
// built-in drive Z: with its two programs.
#pragma once

#include "platform/dos/drive.h"
#include "platform/dos/fat/blockdev.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::dos::fat {

using Clock = std::uint32_t (*)();

// A diskette drive on whatever medium the source supplies. hostPath is the
// image or device path, handed to the formatter; clock gives the packed DOS
// time of new and written entries (the default clock when null).
// makesMissing: the image at hostPath may be made when it is not there (see
// Drive::makeMissingImage).
std::unique_ptr<Drive> makeFatDrive(std::unique_ptr<MediumSource> source, std::string hostPath = {},
                                    Clock clock = nullptr, bool makesMissing = false);
// The clock of the drives made without one: the DOS clock, which DOS start-up
// hands in (stampNow); until then they stamp 1 January 1980.
void setDefaultClock(Clock clock);

// A file name with a run of # in it names a numbered series of images:
// dir + prefix + the number, zero-padded to digits, + suffix.
constexpr unsigned MAX_SERIES_DIGITS = 18;
struct SeriesName {
    std::string dir, prefix, suffix;
    unsigned digits = 0;
    std::string image(std::uint64_t n) const;
    std::uint64_t last() const; // the largest number the digits hold
};
// False when the file name (not the folder) has no #.
bool seriesName(const std::string& path, SeriesName& out);

// The medium of a series drive: none until next() makes the next image.
class ImageSeries : public MediumSource {
  public:
    // Makes the image at the lowest number not yet there, size bytes of
    // zeros, and puts it in; name is its file name. 0, ERR_NO_MORE_FILES when
    // every number is taken, ERR_DISK_FULL, or the drive error.
    virtual Status next(std::uint64_t size, std::string& name) = 0;
    // Takes the image next() made out and removes it.
    virtual Status removeCurrent() = 0;
};
// Null when the pattern names no series.
std::unique_ptr<ImageSeries> imageSeries(const std::string& absolutePattern);

// The host path of a diskette drive's medium; empty for any other drive.
std::string mediumPath(const Drive* d);

// The folder holding tornelix-format and tornelix-command: the running
// executable's own. A test program, which is built elsewhere, sets it.
std::string toolDirectory();
void setToolDirectory(std::string dir);

} // namespace platform::dos::fat

/*
 * Keeps the table that maps the letters A to Z to drives, and converts host times and errors into
 * DOS form. buildDriveTable fills the table from environment variables and built-in defaults, and
 * collects a note for each default image that could not be made. The table owns its drives:
 * drive() lends a plain pointer, while replaceDrive moves ownership in and out. The table and the
 * notes are shared statics with no locking here.
 */
#include "platform/dos/drive.h"

#include "platform/dos/clock.h"

#if __has_include("platform/dos/fat/fat.h")
#include "platform/dos/fat/fat.h"
#endif

#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

namespace platform::dos {

namespace {

// The year gets seven bits, so callers clamp it to 1980..2107 first. 1 January 1980 gives month 1
// << 5 | day 1 = 21h, so the packed value is 00210000h.
constexpr std::uint32_t pack(int year, int month, int day, int hour, int minute, int second) {
    auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    auto time = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
    return (date << 16) | time;
}
constexpr std::uint32_t STAMP_MIN = pack(1980, 1, 1, 0, 0, 0);
constexpr std::uint32_t STAMP_MAX = pack(2107, 12, 31, 23, 59, 58);

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
int daysIn(int y, int m) {
    static constexpr int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : d[m - 1];
}

// A function-local static is built on first use, so the table exists even if another static
// initializer asks for it.
std::array<std::unique_ptr<Drive>, DRIVE_COUNT>& table() {
    static std::array<std::unique_ptr<Drive>, DRIVE_COUNT> t;
    return t;
}

// Returns 0 to 25, or -1 for anything but a letter; callers must test for -1 before they index the
// table.
int slot(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    if (letter < 'A' || letter > 'Z') return -1;
    return letter - 'A';
}

std::unique_ptr<Drive> diskette(const std::string& path, bool createBlank,
                                std::string* why = nullptr) {
#if __has_include("platform/dos/fat/fat.h")
    return makeDisketteDrive(path, createBlank, why);
#else
    (void)path;
    (void)createBlank;
    (void)why;
    return nullptr;
#endif
}

std::vector<std::string>& notes() {
    static std::vector<std::string> n;
    return n;
}

std::unique_ptr<Drive> builtin() {
#if __has_include("platform/dos/fat/fat.h")
    return makeBuiltinDrive();
#else
    return nullptr;
#endif
}

} // namespace

std::uint32_t stampFromUnix(std::int64_t secs) {
    auto t = static_cast<std::time_t>(secs);
    std::tm tm{};
    // The conversion fails when the year does not fit the tm field, so the sign of secs tells
    // which end of the range to return.
    if (!localtime_r(&t, &tm)) return secs < 0 ? STAMP_MIN : STAMP_MAX;
    int year = tm.tm_year + 1900;
    if (year < 1980) return STAMP_MIN;
    if (year > 2107) return STAMP_MAX;
    return pack(year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

bool unixFromStamp(std::uint32_t stamp, std::int64_t& secs) {
    int year = 1980 + static_cast<int>(stamp >> 25);
    int month = static_cast<int>((stamp >> 21) & 15);
    int day = static_cast<int>((stamp >> 16) & 31);
    int hour = static_cast<int>((stamp >> 11) & 31);
    int minute = static_cast<int>((stamp >> 5) & 63);
    int second = static_cast<int>(stamp & 31) * 2;
    // The month is tested before daysIn uses it as an array index. The seconds field can hold 30
    // or 31, which double to 60 and 62 and are refused here.
    if (month < 1 || month > 12 || day < 1 || day > daysIn(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime work out whether daylight saving applies. mktime also shifts impossible times
    // to real ones, which the comparison after the conversion back detects.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    std::tm back{};
    if (!localtime_r(&t, &back)) return false;
    // a time skipped by a clock change does not exist
    if (back.tm_year != year - 1900 || back.tm_mon != month - 1 || back.tm_mday != day ||
        back.tm_hour != hour || back.tm_min != minute || back.tm_sec != second)
        return false;
    secs = static_cast<std::int64_t>(t);
    return true;
}

bool validStamp(std::uint32_t stamp) {
    std::int64_t s;
    return unixFromStamp(stamp, s);
}

std::uint32_t stampNow() {
    std::uint16_t y, mo, d, dow, h, mi, s, hs;
    getDate(y, mo, d, dow);
    getTime(h, mi, s, hs);
    if (y < 1980) return STAMP_MIN;
    if (y > 2107) return STAMP_MAX;
    return pack(y, mo, d, h, mi, s);
}

Status dosErrorFromErrno(int e, HostOp op) {
    switch (e) {
    case 0: return ERR_NONE;
    // A create makes the file itself, so ENOENT there can only mean that a directory on the way is
    // missing.
    case ENOENT: return op == HostOp::Create ? ERR_PATH_NOT_FOUND : ERR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ERR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERR_TOO_MANY_OPEN;
    case EBADF: return ERR_INVALID_HANDLE;
    case ENOMEM: return ERR_NOT_ENOUGH_MEMORY;
    case EROFS: return ERR_WRITE_PROTECTED;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV: return ERR_NOT_READY;
    case EIO:
    case ESTALE: return ERR_GENERAL_FAILURE;
    case ENOSPC:
    case EDQUOT:
    // On a write the short byte count carries the news, so the status stays 0; other calls have no
    // count and need an error.
    case EFBIG: return op == HostOp::Write ? ERR_NONE : ERR_ACCESS_DENIED;
    default: return ERR_ACCESS_DENIED; // EACCES, EPERM, EEXIST, EISDIR, EBUSY, ETXTBSY, ...
    }
}

void clearDriveTable() {
    for (auto& d : table()) d.reset();
}

// The pointer is borrowed and dies when the letter is replaced or the table is cleared or rebuilt.
Drive* drive(char letter) {
    int i = slot(letter);
    return i < 0 ? nullptr : table()[static_cast<std::size_t>(i)].get();
}

void setDrive(char letter, std::unique_ptr<Drive> d) {
    // The drive handed back is dropped here, which destroys it.
    replaceDrive(letter, std::move(d));
}

std::unique_ptr<Drive> replaceDrive(char letter, std::unique_ptr<Drive> d) {
    int i = slot(letter);
    // For a bad letter the caller gets its own drive back and the table is unchanged.
    if (i < 0) return d;
    std::swap(table()[static_cast<std::size_t>(i)], d);
    return d;
}

std::string imageDirectory(std::string* why) {
    // Only an absolute path counts; a relative or empty value falls through to HOME.
    if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x == '/')
        return std::string(x) + "/tornelix";
    // The state folder may be made, a missing home never: that would be a
    // folder such as /nonexistent made for a system user.
    const char* home = std::getenv("HOME");
    struct stat st {};
    if (!home || !*home) {
        if (why) *why = "HOME is not set (nor XDG_STATE_HOME)";
        return {};
    }
    const bool found = ::stat(home, &st) == 0;
    if (!found || !S_ISDIR(st.st_mode)) {
        if (why)
            *why = std::string("HOME (") + home +
                   (!found && errno == ENOENT ? ") does not exist" : ") is not a folder");
        return {};
    }
    return std::string(home) + "/.local/state/tornelix";
}

const std::vector<std::string>& defaultImageNotes() {
    return notes();
}

// Starts from an empty table, so a letter that is skipped below stays unmapped and old notes do
// not pile up.
void buildDriveTable() {
    clearDriveTable();
    notes().clear();
    for (char l = 'A'; l <= 'Z'; ++l) {
        std::string var = std::string("TORNELIX_DRIVE_") + l;
        const char* v = std::getenv(var.c_str());
        std::unique_ptr<Drive> d;
        if (v) {
            if (!*v) continue;
            struct stat st {};
            // Anything but a directory, even a path that stat cannot find, becomes a diskette
            // drive, and no blank image is created for it.
            if (::stat(v, &st) == 0 && S_ISDIR(st.st_mode))
                d = makeDirectoryDrive(v);
            else
                d = diskette(v, false);
        } else if (l == 'A' || l == 'B') {
            // Both steps report through why: imageDirectory when there is no folder, diskette when
            // the image fails. With HOME=/home/u, A: uses /home/u/.local/state/tornelix/A.IMG.
            std::string why;
            std::string dir = imageDirectory(&why);
            std::string image = dir.empty() ? std::string() : dir + "/" + l + ".IMG";
            // without a folder the drive stays empty: it names nothing to make
            d = diskette(image, !image.empty(), &why);
            if (!why.empty())
                notes().push_back(std::string("the diskette image for ") + l + ": " +
                                  (image.empty() ? "" : image + " ") + "cannot be made: " + why);
        } else if (l == 'C') {
            d = makeDirectoryDrive("/");
        } else if (l == 'Z') {
            d = builtin();
        }
        setDrive(l, std::move(d));
    }
}

std::string joinDos(char letter, const DosPath& p) {
    std::string s(1, letter);
    s += ":\\";
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (i) s += '\\';
        s += p[i];
    }
    return s;
}

} // namespace platform::dos

// DOS error numbers, as every DOS service here reports them: a call's status,
// DosError or the run-time's pending I/O status; 0 is success. The diskette
// layer uses them without the rest of DOS.
#pragma once

#include <cstdint>
#include <string>

namespace platform::dos {

// What a call that can fail returns: 0, or one of the numbers below. A type of
// its own, so that every compiler refuses to let one be dropped unread,
// through a virtual call too (GCC sees [[nodiscard]] there only on the
// type); cast to void to drop one on purpose. It converts to and from the
// number.
class [[nodiscard]] Status {
  public:
    constexpr Status(std::uint16_t code = 0) : code_(code) {}
    constexpr operator std::uint16_t() const { return code_; }

  private:
    std::uint16_t code_;
};

constexpr std::uint16_t ERR_NONE = 0;
constexpr std::uint16_t ERR_INVALID_FUNCTION = 1;
constexpr std::uint16_t ERR_FILE_NOT_FOUND = 2;
constexpr std::uint16_t ERR_PATH_NOT_FOUND = 3;
constexpr std::uint16_t ERR_TOO_MANY_OPEN = 4;
constexpr std::uint16_t ERR_ACCESS_DENIED = 5;
constexpr std::uint16_t ERR_INVALID_HANDLE = 6;
constexpr std::uint16_t ERR_NOT_ENOUGH_MEMORY = 8;
constexpr std::uint16_t ERR_INVALID_BLOCK = 9;
constexpr std::uint16_t ERR_INVALID_ENVIRONMENT = 10;
constexpr std::uint16_t ERR_INVALID_FORMAT = 11;
constexpr std::uint16_t ERR_INVALID_DATA = 13;
constexpr std::uint16_t ERR_INVALID_DRIVE = 15;
constexpr std::uint16_t ERR_CURRENT_DIRECTORY = 16;
constexpr std::uint16_t ERR_NO_MORE_FILES = 18;
constexpr std::uint16_t ERR_SEEK = 25;
constexpr std::uint16_t ERR_READ_FAULT = 30;
constexpr std::uint16_t ERR_LOCK_VIOLATION = 33;
constexpr std::uint16_t ERR_DISK_FULL = 39;
constexpr std::uint16_t ERR_FILE_EXISTS = 80;

// Run-time errors: the pending I/O status of a run-time file used in the
// wrong state.
constexpr std::uint16_t ERR_FILE_NOT_ASSIGNED = 102;
constexpr std::uint16_t ERR_FILE_NOT_OPEN = 103;

// Drive errors: a drive error is never shown to the user; the call fails with
// 150 + the critical-error number.
constexpr std::uint16_t ERR_WRITE_PROTECTED = 150;
constexpr std::uint16_t ERR_NOT_READY = 152;
constexpr std::uint16_t ERR_UNKNOWN_MEDIA = 157;
constexpr std::uint16_t ERR_GENERAL_FAILURE = 162;

// Why a diskette drive's medium could not be used, beyond the drive error: the
// host's side of it, which the operator can mend.
enum class MediumCause : std::uint8_t {
    None,       // nothing more is known
    NoImage,    // nothing at the path
    NoDiskette, // a device without a medium in it
    NotMedium,  // neither a regular file nor a block device
    NoAccess,   // the user may not open it
    Locked,     // another program holds its lock
    InUse,      // another program holds the device for itself
    Mounted,    // the host has it, or a partition of it, mounted at place
    FixedDisk,  // a device that is not removable and larger than any diskette
};
struct MediumFault {
    MediumCause cause = MediumCause::None;
    bool device = false;    // a block device rather than an image file
    std::string place;      // Mounted: the mount point
    std::uint64_t size = 0; // FixedDisk: its size in bytes
};

} // namespace platform::dos

// The drive layer under the DOS file services. A drive is a directory on the
// host (a directory drive), a FAT medium in an image file or block device (a
// diskette drive), or the built-in read-only Z:. The DOS layer above parses and
// checks names, resolves the current directory, "." and "..", handles, wildcards
// and attribute masks; a drive only sees absolute, already valid DOS paths.
#pragma once

#include "platform/dos/errors.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dos {

// Directory entry attributes.
constexpr std::uint8_t ATTR_READ_ONLY = 0x01;
constexpr std::uint8_t ATTR_HIDDEN = 0x02;
constexpr std::uint8_t ATTR_SYSTEM = 0x04;
constexpr std::uint8_t ATTR_VOLUME = 0x08;
constexpr std::uint8_t ATTR_DIRECTORY = 0x10;
constexpr std::uint8_t ATTR_ARCHIVE = 0x20;
// Not DOS's: an entry of a diskette whose name bytes are no 8.3 name (".."
// in a root, "A/B", control bytes). A directory search returns such entries
// only when its mask holds this bit, under their bytes as they stand
// (NUL as a blank), so that they can be listed; they can never be opened.
constexpr std::uint8_t ATTR_UNNAMED = 0x80;

// An absolute DOS path below a drive's root, one 8.3 name per component in its
// canonical form: upper case, code page 437, "NAME" or "NAME.EXT" (no blanks,
// no wildcards, never "." or ".."). The root is the empty path.
using DosPath = std::vector<std::string>;
// "C:\DIR\NAME.EXT" for a drive letter and a path below its root.
std::string joinDos(char letter, const DosPath& p);

// One directory entry as a search shows it.
struct DirEntry {
    std::string name;        // canonical 8.3 form; "." and ".." as themselves
    std::uint8_t attr = 0;   // ATTR_*
    std::uint32_t stamp = 0; // packed DOS date (high word) and time (low word)
    std::uint32_t size = 0;  // bytes, at most 7FFFFFFFh
};

// Packed date and time. Host times before 1980 give 1 January 1980 00:00:00,
// after 2107 31 December 2107 23:59:58; seconds are halved; local time.
std::uint32_t stampFromUnix(std::int64_t unixSeconds);
// False when the packed value does not name a real local time.
bool unixFromStamp(std::uint32_t stamp, std::int64_t& unixSeconds);
bool validStamp(std::uint32_t stamp);
// The DOS clock now (the back end's clock, fixed in tests).
std::uint32_t stampNow();

// Which DOS call a host error came from; a few errno values mean different DOS
// errors for different calls.
enum class HostOp : std::uint8_t {
    Lookup, // finding a path, a search, opening for reading
    Open,   // opening for writing
    Create, // create or truncate
    Read,
    Write,
    Erase,
    Close,
    Stamp, // get or set date and time
    Other,
};
// The one table from host errno to DOS error numbers (ENOENT ERR_FILE_NOT_FOUND,
// ENOTDIR ERR_PATH_NOT_FOUND, EACCES/EPERM ERR_ACCESS_DENIED, EMFILE/ENFILE
// ERR_TOO_MANY_OPEN, EROFS ERR_WRITE_PROTECTED, ENOMEDIUM/ENXIO/ENODEV
// ERR_NOT_READY, EIO ERR_GENERAL_FAILURE, ...). ENOSPC on a write is not an
// error (the caller reports a short write).
Status dosErrorFromErrno(int hostErrno, HostOp op);

enum class OpenMode : std::uint8_t { Read = 0, Write = 1, ReadWrite = 2 };

// What tells one diskette from another: its volume serial number and label,
// and a digest of its file system (boot sector, allocation table, every
// directory) and of the host file or device that holds it. Two readings are
// equal only when nothing on the medium changed in between.
struct MediumIdentity {
    std::uint32_t serial = 0;
    std::string label;
    std::uint64_t digest = 0;
    bool operator==(const MediumIdentity&) const = default;
};

// What Generic IOCTL 440Dh Get and Set Media ID (0866h, 0846h) move: the
// boot sector's volume serial number, label and file-system type fields.
#pragma pack(push, 1)
struct MediaId {
    std::uint16_t infoLevel = 0;
    std::uint32_t serial = 0;
    std::uint8_t label[11] = {};
    char fsType[8] = {};
};
#pragma pack(pop)
static_assert(sizeof(MediaId) == 25);

// An open file. The DOS layer's handle table owns it; duplicated handles share
// one File, and only the last close of them calls close().
class File {
  public:
    virtual ~File() = default;
    // Each returns 0 or a DOS error number and reports the bytes moved.
    virtual Status read(std::uint8_t* buf, std::uint32_t n, std::uint32_t& done) = 0;
    // A full medium gives a short count with status 0, as DOS reports it.
    virtual Status write(const std::uint8_t* buf, std::uint32_t n, std::uint32_t& done) = 0;
    virtual Status seek(std::uint32_t pos) = 0; // from the start of the file
    virtual std::uint32_t position() const = 0;
    virtual std::uint32_t size() const = 0;
    // The stamp the directory entry has, or will get at close when one was set.
    virtual Status getStamp(std::uint32_t& stamp) = 0;
    // Kept and written at commit() and close(), so it survives the close; later
    // writes through this file do not replace it. The DOS layer checks validity.
    virtual Status setStamp(std::uint32_t stamp) = 0;
    // Data and directory entry to the medium; the file stays open.
    virtual Status commit() = 0;
    // Commits and releases the file; it is destroyed right after.
    virtual Status close() = 0;
    // Function 5Ch: locks or unlocks the bytes [offset, offset + n) against
    // other programs; ERR_LOCK_VIOLATION when another holds a lock there,
    // ERR_INVALID_FUNCTION where files cannot be locked (as without SHARE).
    virtual Status lock(std::uint32_t offset, std::uint32_t n, bool on) {
        return ERR_INVALID_FUNCTION;
    }
};

// What running a program file starts on the host.
struct ExecTarget {
    std::string program;                  // host executable or script
    std::vector<std::string> leadingArgs; // put before the arguments from the tail
    bool script = false;                  // a .BAT file: run by its #! line, else /bin/sh
    bool needsNoMemory = false;           // this system's own, loaded into none of DOS's memory
};

// While set, files a directory drive creates are readable and writable by
// their owner only (the heap parking files hold the program's memory).
inline bool CreateOwnerOnly = false;

enum class DriveKind : std::uint8_t { Directory, Diskette, Builtin };

// The host side of a drive as it is now, for the drive table (--drives):
// looked at without taking the drive into use (nothing is opened for writing,
// locked or created).
enum class HostKind : std::uint8_t { Folder, Image, Device, Builtin, Missing, Other };
struct HostView {
    HostKind kind = HostKind::Missing;
    std::string path;
    std::uint64_t size = 0; // an image's or device's bytes
    bool sizeKnown = false;
    bool removable = false; // a diskette drive's image, or a device the kernel calls removable
    bool writeProtected = false;
    bool locked = false;     // another program holds a lock on it
    int lockPid = 0;         // that program's process, when the host tells
    std::string lockProgram; // and its name
    MediumFault fault;       // NoAccess, Mounted: what the drive's next look would find
};

class Drive {
  public:
    virtual ~Drive() = default;
    virtual DriveKind kind() const = 0;

    // 0 ready, ERR_WRITE_PROTECTED ready but write-protected, ERR_NOT_READY
    // (no medium), ERR_UNKNOWN_MEDIA, ERR_GENERAL_FAILURE (unformatted,
    // unreadable). Every other call of a drive that cannot read its medium
    // fails with this number.
    virtual Status mediumState() = 0;

    // The entry a path names (never the root): 0, ERR_FILE_NOT_FOUND when the
    // last component is missing, ERR_PATH_NOT_FOUND when a directory on the
    // way is missing or is a file.
    virtual Status lookup(const DosPath& path, DirEntry& entry) = 0;

    // Directory search. openDir gives a token for a directory (0 or
    // ERR_PATH_NOT_FOUND) that stays good for later readDir calls, also after
    // other calls in between; it must fit in 32 bits because the search record
    // carries it. readDir returns the first entry at or after pos and moves pos
    // past it: 0, or ERR_NO_MORE_FILES at the end. A subdirectory lists "." and ".." first; the
    // root never does. The volume label is not listed (see volumeLabel). An
    // entry whose name cannot be an 8.3 name comes with ATTR_UNNAMED.
    virtual Status openDir(const DosPath& dir, std::uint32_t& token) = 0;
    virtual Status readDir(std::uint32_t token, std::uint32_t& pos, DirEntry& entry) = 0;

    // 0 with the label entry (ATTR_VOLUME, name in 8.3 form as a search shows
    // it), ERR_NO_MORE_FILES when the drive has none.
    virtual Status volumeLabel(DirEntry& entry) = 0;

    // Open an existing file: ERR_FILE_NOT_FOUND, ERR_PATH_NOT_FOUND,
    // ERR_TOO_MANY_OPEN, ERR_ACCESS_DENIED (a directory, or writing a
    // read-only file).
    virtual Status open(const DosPath& path, OpenMode mode, std::unique_ptr<File>& file) = 0;
    // Create or truncate, opened for reading and writing: ERR_PATH_NOT_FOUND,
    // ERR_TOO_MANY_OPEN, ERR_ACCESS_DENIED (over a read-only file or a
    // directory, or no room for the entry), ERR_WRITE_PROTECTED.
    virtual Status create(const DosPath& path, std::uint8_t attr, std::unique_ptr<File>& file) = 0;
    // ERR_FILE_NOT_FOUND, ERR_PATH_NOT_FOUND, ERR_ACCESS_DENIED (read-only, a
    // directory, or open), ERR_WRITE_PROTECTED.
    virtual Status erase(const DosPath& path) = 0;

    // Long names, in UTF-8. The one a file carries beside its 8.3 name: empty
    // when the 8.3 name is all of it, or the drive keeps none.
    virtual Status longName(const DosPath& path, std::string& name) {
        DirEntry e;
        name.clear();
        return lookup(path, e);
    }
    // create, the new file carrying longName where the medium keeps long
    // names. An entry that longName names (letter case aside) is replaced as
    // the one that the 8.3 name names is.
    virtual Status createLong(const DosPath& path, std::string_view longName, std::uint8_t attr,
                              std::unique_ptr<File>& file) {
        return create(path, attr, file);
    }
    // The entry of folder dir whose long name is name, letter case aside (or
    // whose 8.3 name is, where it has no long name): 0, ERR_FILE_NOT_FOUND,
    // ERR_PATH_NOT_FOUND, or the drive error.
    virtual Status findLong(const DosPath& dir, std::string_view name, DirEntry& entry) {
        return ERR_FILE_NOT_FOUND;
    }
    // The free entries of folder dir where it holds a fixed number of them
    // (the root of a diskette); bounded is false for a folder that grows.
    virtual Status freeEntries(const DosPath& dir, std::uint32_t& free, bool& bounded) {
        free = 0;
        bounded = false;
        return 0;
    }

    // Removes an empty subdirectory: ERR_FILE_NOT_FOUND, ERR_PATH_NOT_FOUND,
    // ERR_ACCESS_DENIED (not a directory, not empty), ERR_WRITE_PROTECTED.
    virtual Status removeDir(const DosPath& path) { return ERR_ACCESS_DENIED; }
    // Sets the read-only, hidden, system and archive bits of a file or
    // directory (a directory stays one): ERR_FILE_NOT_FOUND,
    // ERR_PATH_NOT_FOUND, ERR_ACCESS_DENIED (other bits, or the file is open),
    // ERR_WRITE_PROTECTED.
    virtual Status setAttributes(const DosPath& path, std::uint8_t attr) {
        return ERR_ACCESS_DENIED;
    }
    // What the medium's file system means for a write or an erase: 0 it may
    // take them, ERR_UNKNOWN_MEDIA its cluster chains fail the check a diskette drive makes
    // before any write or erase (files sharing clusters, chains that leave the
    // data area or break off), else the drive error. Write protection is not
    // looked at.
    virtual Status checkMedium() {
        std::uint16_t st = mediumState();
        return st == ERR_WRITE_PROTECTED ? 0 : st;
    }
    // 0 with the medium's identity, ERR_INVALID_FUNCTION for a drive without
    // removable media, or the drive error; with ERR_GENERAL_FAILURE or
    // ERR_UNKNOWN_MEDIA (a medium that cannot be read), id still tells the
    // host file or device that holds it.
    virtual Status identify(MediumIdentity& id) { return ERR_INVALID_FUNCTION; }

    // Get and Set Media ID: the boot sector's serial number, label and type
    // fields. ERR_INVALID_DATA when the boot sector has no extended boot
    // record to hold them, ERR_INVALID_FUNCTION for a drive without removable
    // media, or the drive error.
    virtual Status getMediaId(MediaId& id) { return ERR_INVALID_FUNCTION; }
    virtual Status setMediaId(const MediaId& id) { return ERR_INVALID_FUNCTION; }
    // The volume label, the root entry with attribute 08h: replaced, or added
    // in a free root slot (ERR_ACCESS_DENIED when the root is full).
    // ERR_INVALID_FUNCTION for a drive without labels.
    virtual Status setVolumeLabel(const std::uint8_t name[11]) { return ERR_INVALID_FUNCTION; }
    // Function 5Bh: creates a file only when none of that name exists
    // (ERR_FILE_EXISTS), so that two programs never both create one.
    virtual Status createNew(const DosPath& path, std::uint8_t attr, std::unique_ptr<File>& file) {
        DirEntry e;
        std::uint16_t st = lookup(path, e);
        if (st == 0) return ERR_FILE_EXISTS;
        if (st != ERR_FILE_NOT_FOUND) return st;
        return create(path, attr, file);
    }
    // Where the medium is on the host: the image file or device of a diskette
    // drive; empty for any other drive.
    virtual std::string mediumHostPath() const { return {}; }

    // Free bytes on the medium (the DOS layer caps what it shows).
    virtual Status freeSpace(std::uint64_t& bytes) = 0;

    // Makes the medium hold everything written to it so far, so that it may
    // be taken out; with forget, the drive and the host then drop what they
    // cached of it, so that the next reads come from the medium itself. A
    // directory drive's files are synced at their commit already.
    virtual Status syncMedium(bool forget) { return 0; }

    // Why the last look at a diskette drive's medium failed (see MediumCause);
    // nothing for other drives, or after a look that succeeded.
    virtual MediumFault mediumFault() const { return {}; }
    // The host folder, image or device the drive is; empty for the built-in one.
    virtual std::string hostLocation() const { return {}; }
    virtual HostView view() const { return {}; }

    // A drive mapped to a numbered series of images (DSKA####.IMG): each
    // medium is a new image, which newMedium makes and puts in.
    virtual bool series() const { return false; }
    // The next image of the series, size bytes, blank, at the lowest number
    // whose file is not there yet; name is its file name (the host's), or the
    // series' own when every number is taken. 0,
    // ERR_NO_MORE_FILES when every number is taken, ERR_DISK_FULL when the
    // host disk is full, or the drive error.
    virtual Status newMedium(std::uint64_t size, std::string& name) { return ERR_INVALID_FUNCTION; }
    // Takes the image newMedium made out of the drive and removes it.
    virtual Status removeMedium() { return ERR_INVALID_FUNCTION; }
    // A drive on an image the command line named: while the image is not
    // there, it may be made, size bytes, blank. 0 when it was made,
    // ERR_INVALID_FUNCTION when there is nothing to make, ERR_DISK_FULL, or
    // the drive error.
    virtual Status makeMissingImage(std::uint64_t size) { return ERR_INVALID_FUNCTION; }

    // How a program file on this drive runs; drives whose files cannot run
    // answer ERR_ACCESS_DENIED.
    virtual Status execTarget(const DosPath& path, ExecTarget& target) { return ERR_ACCESS_DENIED; }
};

// The drive table, 'A'..'Z'. Set at start-up from TORNELIX_DRIVE_<letter>: a
// directory gives a directory drive; a regular file, a block device or a path
// where nothing is yet gives a diskette drive; an empty value leaves the letter
// unmapped. Defaults: A: and B: the images A.IMG and B.IMG in imageDirectory()
// (created blank when missing), C: the host root, Z: the built-in drive.
constexpr int DRIVE_COUNT = 26;
void buildDriveTable();
void clearDriveTable();
// nullptr for an unmapped letter; letters in either case, 'A' + n for drive n.
Drive* drive(char letter);
void setDrive(char letter, std::unique_ptr<Drive> d);
// setDrive that gives back the drive the letter had.
std::unique_ptr<Drive> replaceDrive(char letter, std::unique_ptr<Drive> d);
// The drive and the whole path of the file a DOS path names, as a program to
// run is found: ERR_PATH_NOT_FOUND for a bad drive or directory,
// ERR_FILE_NOT_FOUND for no name or a wildcard.
Status programFile(std::string_view path, Drive*& d, DosPath& full);
// $XDG_STATE_HOME/tornelix, else $HOME/.local/state/tornelix; empty, with the
// reason in *why, when HOME is needed and is not set or not a folder.
std::string imageDirectory(std::string* why = nullptr);
// Why buildDriveTable could not make a default image, one line each, for the
// user to read on standard error before the screen comes up.
const std::vector<std::string>& defaultImageNotes();

std::unique_ptr<Drive> makeDirectoryDrive(const std::string& hostDir);

// The diskette layer defines these two; its header is platform/dos/fat/fat.h,
// and the table uses them once that header is there. createBlank makes a
// missing image as a blank, unformatted 1.44 MB file; when that fails, *why
// says why (the host's error text).
std::unique_ptr<Drive> makeDisketteDrive(const std::string& hostPath, bool createBlank,
                                         std::string* why = nullptr);
std::unique_ptr<Drive> makeBuiltinDrive();
// A diskette drive on an image named as the destination on the command line:
// a series when its file name holds a run of #, else one image, made when it
// is asked for while it is not there (makeMissingImage).
std::unique_ptr<Drive> makeNamedImageDrive(const std::string& hostPath);

// Ends the diskette drives' use of their media when the program waits for a
// key: what they wrote is synced, their locks are given up and devices closed,
// so that the operator may swap the diskette or use it with other programs.
// The keyboard calls it: idle is a poll that found no key, which counts only
// when no diskette call came since the poll before it. It returns once the
// use has ended.
void syncMedia(bool idle = false);
// The same at once, before the program hands the terminal to another one.
void releaseMedia();

} // namespace platform::dos

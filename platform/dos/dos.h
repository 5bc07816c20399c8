// The DOS services the program calls: directory search, file handles, disk
// free space, current drive and directory, the environment, program execution.
// Paths are DOS paths in code page 437 ("C:\DIR\NAME.EXT", "..\X", "*.*").
// Nothing here ends the program or writes to the terminal: every failure is a
// DOS error number, returned or left in DosError (process.h).
#pragma once

#include "platform/dos/drive.h"
#include "platform/dos/process.h"
#include "platform/pc/memory.h"
#include "platform/pstring.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dos {

// The search record. The 21 reserved bytes hold the whole search state, so
// several searches can be kept apart and a record can be copied.
#pragma pack(push, 1)
struct SearchRec {
    std::uint8_t fill[21];
    std::uint8_t attr;
    std::int32_t time; // packed date (high word) and time
    std::int32_t size;
    Str<12> name;
};
#pragma pack(pop)
static_assert(sizeof(SearchRec) == 43);

// Which entries a search returns, by attribute mask:
//   entry is            returned when
//   plain, read-only,   always
//   archive
//   hidden              mask has 02h
//   system              mask has 04h
//   directory           mask has 10h ("." and ".." only below the root)
//   volume label        mask has 08h and the search is in the root of a drive
//                       with a label; a mask of exactly 08h returns the label only
bool searchMatches(std::uint8_t entryAttr, std::uint8_t mask);

// DosError: 0 found, ERR_PATH_NOT_FOUND directory missing (or an unmapped
// drive), ERR_NO_MORE_FILES, or the drive's error (ERR_NOT_READY, ...).
void findFirst(std::string_view path, std::uint8_t attr, SearchRec& s);
void findNext(SearchRec& s);

// The handle functions of DOS; each returns 0 or a DOS error number. Handles
// 0-4 are the standard devices and are not backed here.
constexpr std::uint8_t OPEN_READ = 0, OPEN_WRITE = 1, OPEN_READ_WRITE = 2;
Status openFile(std::string_view path, std::uint8_t mode, std::uint16_t& handle);
Status createFile(std::string_view path, std::uint8_t attr, std::uint16_t& handle);
// Long file names, as the long-name functions of later DOS versions give
// them, in UTF-8 (the host's form: code page 437 cannot hold them all).
// The long name of the file path names; empty when its DOS name is all of it.
Status getLongName(std::string_view path, std::string& longName);
// createFile, the file carrying longName where the drive keeps long names
// (a diskette); an entry that longName names is replaced as the one that
// path names is.
Status createFileLong(std::string_view path, std::string_view longName, std::uint8_t attr,
                      std::uint16_t& handle);
// The entry of folder dir ("A:", "A:\SUB\") whose long name is longName,
// letter case aside (or whose DOS name is, where it has no long name): 0 with
// the entry in s (a search that findNext ends), ERR_FILE_NOT_FOUND,
// ERR_PATH_NOT_FOUND, or the drive error.
Status findLongName(std::string_view dir, std::string_view longName, SearchRec& s);
// The directory entries a file named dosName takes for longName, besides its own.
std::uint16_t longNameEntries(std::string_view dosName, std::string_view longName);
// The free entries of folder dir where it holds a fixed number of them (the
// root of a diskette); -1 for a folder that grows as it needs.
Status freeDirEntries(std::string_view dir, std::int32_t& free);
// Function 5Bh: creates the file only when none of that name exists
// (ERR_FILE_EXISTS), so that two programs making one at once never empty
// what the other wrote.
Status createNewFile(std::string_view path, std::uint8_t attr, std::uint16_t& handle);
Status readFile(std::uint16_t handle, pc::FarPtr buf, std::uint16_t count, std::uint16_t& done);
Status readFile(std::uint16_t handle, void* buf, std::uint16_t count, std::uint16_t& done);
// A full disk is a short count with status 0. A count of 0 writes nothing.
Status writeFile(std::uint16_t handle, pc::FarPtr buf, std::uint16_t count, std::uint16_t& done);
Status writeFile(std::uint16_t handle, const void* buf, std::uint16_t count, std::uint16_t& done);
// Closing one of several duplicates commits the file; the last close releases it.
Status closeFile(std::uint16_t handle);
Status dupHandle(std::uint16_t handle, std::uint16_t& duplicate);
Status commitFile(std::uint16_t handle);
// Function 5Ch: locks or unlocks the bytes [offset, offset + n) of an open file
// against other programs. ERR_LOCK_VIOLATION when another holds a lock there
// (it is not waited for), ERR_INVALID_FUNCTION where files cannot be locked.
Status lockFile(std::uint16_t handle, std::uint32_t offset, std::uint32_t n);
Status unlockFile(std::uint16_t handle, std::uint32_t offset, std::uint32_t n);
Status getFileStamp(std::uint16_t handle, std::uint32_t& stamp);
// ERR_INVALID_DATA for a value that is no real date and time. The stamp is written when the
// file is committed or closed and survives the close.
Status setFileStamp(std::uint16_t handle, std::uint32_t stamp);
Status seekFile(std::uint16_t handle, std::uint32_t pos);
Status filePosition(std::uint16_t handle, std::uint32_t& pos);
Status fileLength(std::uint16_t handle, std::uint32_t& size);
// ERR_ACCESS_DENIED for a read-only file, a directory or a file that is open.
Status eraseFile(std::string_view path);
Status getAttributes(std::string_view path, std::uint8_t& attr);
// Function 4301h: the read-only, hidden, system and archive bits;
// ERR_ACCESS_DENIED when any other bit is asked for.
Status setAttributes(std::string_view path, std::uint8_t attr);
// Function 3Ah: ERR_PATH_NOT_FOUND missing, ERR_ACCESS_DENIED not empty or
// not a directory, ERR_CURRENT_DIRECTORY the current directory of its drive.
Status removeDir(std::string_view path);

// IOCTL 4408h for drive n (0 = current, 1 = A:): diskette drives take
// removable media; directory drives are fixed disks, as Z: is.
// ERR_INVALID_DRIVE for an unmapped drive.
Status isRemovable(std::uint8_t drive, bool& removable);
// Whether the medium in drive n may be written or erased on (Drive::
// checkMedium): 0, ERR_UNKNOWN_MEDIA when its cluster chains fail the drive's
// check, ERR_INVALID_DRIVE for an unmapped drive, or the drive error.
Status checkMedium(std::uint8_t drive);
// The identity of the diskette in drive n (Get Media ID, with a digest of the
// whole file system and of the image file or device holding it): 0,
// ERR_INVALID_FUNCTION for a drive without removable media, ERR_INVALID_DRIVE
// for an unmapped drive, or the drive error. A diskette that cannot be read
// (ERR_GENERAL_FAILURE, ERR_UNKNOWN_MEDIA) is told apart by its holder alone.
Status mediumIdentity(std::uint8_t drive, MediumIdentity& id);
// Lets the diskette drives write fixed disks (the operator's --allow-fixed-disks).
void allowFixedDisks(bool on);
// Makes the diskette drives hold a write lease on an image while they use it
// (see fat::takeWriteLeases); the program's own run does, tests need not.
void takeWriteLeases(bool on);

// Function 59h, Get Extended Error, for drive n (0 = current, 1 = A:): why
// its last look at its medium failed, and the host file or device it is, in
// code page 437. 0, or ERR_INVALID_DRIVE for an unmapped drive.
struct ExtendedError {
    MediumFault fault;
    String host;
    String place; // Mounted: where
};
Status extendedError(std::uint8_t drive, ExtendedError& e);

// Whether drive n is mapped to a numbered series of images (DSKA####.IMG),
// whose every medium is a new image: ERR_INVALID_DRIVE for an unmapped drive.
Status isImageSeries(std::uint8_t drive, bool& series);
// Makes the next image of drive n's series, bytes long and blank, at the
// lowest number not yet there, and puts it in the drive; name is its file
// name (or, when every number is taken, the series' own, DSKA####.IMG). 0,
// ERR_NO_MORE_FILES when every number is taken, ERR_DISK_FULL when the host
// disk is full, ERR_INVALID_FUNCTION for a drive that is no series, or the
// drive error.
Status newSeriesImage(std::uint8_t drive, std::uint32_t bytes, String& name);
// Takes the image last made out of drive n and removes it: a copy that did
// not finish leaves nothing behind.
Status removeSeriesImage(std::uint8_t drive);
// Drive n is on an image the command line named that is not there: it is made,
// bytes long and blank (unformatted). 0 when it was made, ERR_INVALID_FUNCTION
// when there is nothing to make, ERR_DISK_FULL, or the drive error.
Status makeMissingImage(std::uint8_t drive, std::uint32_t bytes);
// The bytes of the diskette size FORMAT.COM takes after /F: ("720", "1.44M";
// in capitals), 0 when the text names none.
std::uint32_t formatSizeBytes(std::string_view name);
// The host side of drive n (0 = current, 1 = A:) for the drive table (see
// HostView), its texts in code page 437. 0, or ERR_INVALID_DRIVE for an
// unmapped drive.
Status driveView(std::uint8_t drive, HostView& v);

// Free bytes on drive n (0 = current, 1 = A:), capped at 7FFFFFFFh; -1 for an
// unmapped drive or one that cannot tell.
std::int32_t diskFree(std::uint8_t drive);

// Drive n's medium (0 = current, 1 = A:) holds everything written to it (the
// host's sync, as a disk reset leaves it); with forget, what the drive and the
// host cached of it is dropped too, so that the next reads come from the
// medium. 0, ERR_INVALID_DRIVE for an unmapped drive, or the drive error.
Status diskReset(std::uint8_t drive, bool forget);

// Generic IOCTL 440Dh, Get Media ID (0866h) and Set Media ID (0846h), of drive
// n: the boot sector's volume serial number, label and type fields. 0,
// ERR_INVALID_DATA when the boot sector has no extended record to hold them,
// ERR_INVALID_FUNCTION for a drive without removable media, ERR_INVALID_DRIVE,
// or the drive error.
Status getMediaId(std::uint8_t drive, MediaId& id);
Status setMediaId(std::uint8_t drive, const MediaId& id);
// Whether DOS takes the text as a volume label: 1 to 11 characters, none that
// a name may not hold (a blank may).
bool validLabel(std::string_view text);
// The volume label of drive n, the root entry with attribute 08h, replaced or
// made (upper case): 0, ERR_PATH_NOT_FOUND for a text that is no label,
// ERR_ACCESS_DENIED when the root has no free entry, ERR_INVALID_FUNCTION for
// a drive without labels, ERR_INVALID_DRIVE, or the drive error.
Status setVolumeLabel(std::uint8_t drive, std::string_view text);
// Where a DOS path is on the host: on a diskette drive the image file or
// device that holds its medium; on a directory drive the file or folder.
Status hostLocation(std::string_view path, std::string& host);
// The program's state folder, where the default diskette images live, by its
// DOS name with a trailing backslash; made when missing. ERR_PATH_NOT_FOUND
// when it cannot be had or no drive shows it.
Status stateDirectory(String& dir);

// Current drive, 0 = A:.
std::uint8_t currentDrive();
Status setCurrentDrive(std::uint8_t drive); // ERR_INVALID_DRIVE when unmapped
// Full current directory of drive n (0 = current, 1 = A:) with its letter,
// "C:\" or "C:\DIR\SUB"; ERR_INVALID_DRIVE for an unmapped drive.
Status getCurrentDir(std::uint8_t drive, String& dir);
// ERR_PATH_NOT_FOUND when missing, ERR_INVALID_DRIVE for a bad drive.
Status changeDir(std::string_view path);

// The full DOS form of a path ("C:\DIR\NAME.EXT"); ERR_PATH_NOT_FOUND or
// ERR_INVALID_DRIVE when it cannot be.
Status fullPath(std::string_view path, String& full);
// The host file or directory a DOS path names on a directory drive.
Status hostPathOf(std::string_view path, std::string& host);
// An exclusive hold on a directory of a directory drive for this process, so
// two programs never park their heaps in one directory at once: false when
// another process holds it (or it cannot be had). One hold at a time.
bool holdDirectory(std::string_view dosDir);
void releaseDirectory();
// The other way: the DOS name ("C:\DIR\NAME.EXT") of a host path, absolute or
// relative to the working directory; empty when no directory drive shows it.
std::string dosNameOf(const std::string& hostPath);

// The environment block at the PSP's word 2Ch; names match in either case.
String getEnv(std::string_view name);
int envCount();
String envStr(int index); // 1-based, "NAME=value"

// The host environment the program started with, overlaid by every entry of
// the DOS environment block now at the PSP's word 2Ch (PATH in host form).
std::vector<std::string> childEnvironment();
// PATH between the two forms: "/usr/bin:/bin" and "C:\USR\BIN;C:\BIN;Z:\".
std::string dosPathList(std::string_view hostPath);
std::string hostPathList(std::string_view dosPath);
// PATH as the program's own program search walks it: while the environment
// block holds the PATH made at start, which stops at 255 characters, the DOS
// names of every folder of the host's PATH; otherwise the block's PATH.
std::string searchPathList();

// Runs a program file with a command tail as a host child process: the tail
// is split on blanks into its arguments (no shell sees it), a .BAT file runs
// as a script, the terminal is handed over and taken back. DosError is 0 when
// the program ran, else ERR_FILE_NOT_FOUND, ERR_PATH_NOT_FOUND,
// ERR_ACCESS_DENIED, ERR_NOT_ENOUGH_MEMORY or ERR_INVALID_FORMAT (not a
// program). Free memory
// above the program's block is overwritten with EXEC_FILL while it runs.
constexpr std::uint8_t EXEC_FILL = 0xF6;
void exec(std::string_view program, std::string_view tail);
// The exit code of the last program run (function 4Dh): the code in the low
// byte; a child ended by a signal gives 1 in the high byte and 128 + the
// signal number in the low byte.
std::uint16_t dosExitCode();
// Whether program is the built-in FORMAT.COM: a host program of this system's
// own that runs beside the program's memory and takes none of it, where any
// other program is given the memory as DOS gives it.
bool needsNoMemory(std::string_view program);

// The program's own forms on its command line, which the platform does not
// know: options(a) holds for an argument written as options only ("/O",
// "/C5", "/E/O"); nameAt(a) is where the value of an option that takes a file
// name begins ("/F=x" gives 3), npos for any other argument.
struct OptionForms {
    std::function<bool(std::string_view)> options;
    std::function<std::size_t(std::string_view)> nameAt;
    // an option whose value is the next argument ("--log FILE")
    std::function<bool(std::string_view)> valueFollows;
};
// Once the drives exist, each argument outside the quoted format parameters is
// read once (readArgument in hostargs.cpp): an argument that names an existing
// host entry, or is written as a host path ("./x", a "/" after its first
// character that does not begin options), becomes its DOS name, a directory
// with a trailing backslash, and a path that does not exist yet the DOS name of
// the part that does, the rest in capitals; so does a host path given as the
// value of an option that takes a file name. "--" is dropped, and every
// argument after it is a path. Options ("/O", "-x", "--x") and DOS paths,
// followed by options or not ("B:", "C:\TMP/C3"), stay as they are.
void mapHostPathParams(const OptionForms& forms);
// A command line that is not taken takes no drive either: the drive an image
// it named replaced is put back.
void forgetNamedImage();

// The arguments the mapping could not take as they stand, as the host gave
// them: one that names nothing on the host and reads both as a host path and as
// options, and a host path no drive shows.
struct UntakenArgument {
    enum class Why { PathOrOptions, NoDrive };
    Why why;
    std::string text;
};
const std::vector<UntakenArgument>& untakenArguments();

// DOS's own start-up on top of the arena: the drives, the environment block,
// the program's path and the parameters with their host paths mapped.
void bootDos(const std::string& hostProgramPath, const std::string& programDosPath,
             const OptionForms& options);
// Its parts: drive table, current directories, handles, environment block.
void bootFiles();
void buildEnvironment(std::string_view programDosPath);
std::string programPathFor(const std::string& hostProgram, const std::string& fallback);

} // namespace platform::dos

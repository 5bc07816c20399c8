/*
 * Carries out the DOS file, directory and drive calls by turning DOS paths and handles into calls
 * on Drive and File objects. A path goes through resolve() or one of its wrappers, which yields a
 * drive and a list of canonical components; the drive then does the work. Opened files live in the
 * handle table of the single State, next to the current drive and each drive's current directory.
 * Searches keep their state in the caller's SearchRec instead. bootFiles() resets the State and
 * builds the drive table. Most calls return a status with 0 for success, while findFirst() and
 * findNext() report through DosError.
 */
#include "platform/dos/dirdrive.h"
#include "platform/dos/fat/blockdev.h"
#include "platform/dos/dos.h"
#include "platform/dos/fat/format.h"
#include "platform/dos/fat/longnames.h"
#include "platform/dos/names.h"
#include "platform/display/backend.h"
#include "platform/pc/cp437.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace platform::dos {

namespace {

// DOS keeps handles 0 to 4 for its standard devices, so files start at 5 and at() refuses anything
// lower.
constexpr std::uint16_t FIRST_HANDLE = 5;
constexpr std::uint16_t HANDLE_COUNT = 255;

// One opened file, shared by every handle duplicated from it, so they also share its position and
// mode. refs counts those handles; letter and path let isOpen() recognise the file.
struct OpenFile {
    std::unique_ptr<File> file;
    int refs = 0;
    OpenMode mode = OpenMode::ReadWrite;
    char letter = 0;
    DosPath path;
};

// cwd is indexed by drive letter minus 'A' and holds canonical components; an empty list is the
// root.
struct State {
    std::uint8_t current = 2; // C:
    std::array<DosPath, DRIVE_COUNT> cwd;
    std::array<std::shared_ptr<OpenFile>, HANDLE_COUNT> handles;
};

State& st() {
    static State s;
    return s;
}

// The outcome of resolve(). drive is borrowed from the drive table, and last stays empty when the
// whole path was taken as a directory.
struct Resolved {
    char letter = 0;
    Drive* drive = nullptr;
    DosPath dir;      // absolute, the directories
    std::string last; // the last component as typed (may be empty)
};

bool isSep(char c) {
    return c == '\\' || c == '/';
}

// Splits a DOS path into drive, directory and last component. 15 for an
// unmapped drive, 3 for a bad or missing-above-root directory part.
Status resolve(std::string_view path, Resolved& r, bool lastIsDir = false) {
    auto& s = st();
    if (path.size() >= 2 && path[1] == ':') {
        auto c = static_cast<std::uint8_t>(names::upcase(static_cast<std::uint8_t>(path[0])));
        if (c < 'A' || c > 'Z') return ERR_INVALID_DRIVE;
        r.letter = static_cast<char>(c);
        path.remove_prefix(2);
    } else {
        r.letter = static_cast<char>('A' + s.current);
    }
    // From here on only the text is worked out; whether the directories exist is for the drive to
    // find out when it is called.
    r.drive = drive(r.letter);
    if (!r.drive) return ERR_INVALID_DRIVE;
    if (!path.empty() && isSep(path[0])) {
        r.dir.clear();
        path.remove_prefix(1);
    } else {
        // A path without a leading separator starts from the named drive's own directory: with
        // \A\B current on D, "D:X" means \A\B\X even while C is the current drive.
        r.dir = s.cwd[static_cast<std::size_t>(r.letter - 'A')];
    }
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    // The bound is <= so that an empty path or a trailing separator still gives a last, empty
    // part: "A\B\" splits into "A", "B" and "". parts is therefore never empty below.
    while (at <= path.size()) {
        std::size_t end = at;
        while (end < path.size() && !isSep(path[end])) ++end;
        parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    if (!lastIsDir) {
        r.last = std::string(parts.back());
        parts.pop_back();
    } else if (!parts.empty() && parts.back().empty()) {
        // One trailing separator is allowed on a directory; a second leaves an empty part, which
        // the loop below refuses.
        parts.pop_back();
    }
    for (auto p : parts) {
        std::string c;
        if (p.empty() || !names::canonical(p, c)) return ERR_PATH_NOT_FOUND;
        if (c == ".") continue;
        if (c == "..") {
            // The list is already at the root, so ".." has nowhere to go.
            if (r.dir.empty()) return ERR_PATH_NOT_FOUND;
            r.dir.pop_back();
            continue;
        }
        r.dir.push_back(std::move(c));
    }
    return 0;
}

// A path naming one file: the last component canonical and not a wildcard.
Status resolveFile(std::string_view path, Resolved& r, DosPath& full,
                   std::uint16_t badName = ERR_FILE_NOT_FOUND) {
    std::uint16_t e = resolve(path, r);
    // Calls that name a file report an unmapped drive as a missing path. badName lets the caller
    // choose the error for an unusable last component.
    if (e) return e == ERR_INVALID_DRIVE ? ERR_PATH_NOT_FOUND : e;
    std::string c;
    if (r.last.empty() || !names::canonical(r.last, c)) return badName;
    if (c == "." || c == "..") return ERR_ACCESS_DENIED;
    full = r.dir;
    full.push_back(std::move(c));
    return 0;
}

// Works on canonical paths, so two spellings of one name compare equal. Creating and erasing ask
// here first, to keep a file from being replaced or removed under a handle.
bool isOpen(char letter, const DosPath& p) {
    for (auto& h : st().handles)
        if (h && h->letter == letter && h->path == p) return true;
    return false;
}

// Takes over f and puts it in the lowest free slot. handle is set only on success; with the table
// full, the file is closed again.
Status newHandle(std::unique_ptr<File> f, OpenMode mode, char letter, DosPath path,
                 std::uint16_t& handle) {
    auto& hs = st().handles;
    for (std::uint16_t i = FIRST_HANDLE; i < HANDLE_COUNT; ++i) {
        if (hs[i]) continue;
        auto o = std::make_shared<OpenFile>();
        o->file = std::move(f);
        o->refs = 1;
        o->mode = mode;
        o->letter = letter;
        o->path = std::move(path);
        hs[i] = std::move(o);
        handle = i;
        return 0;
    }
    (void)f->close(); // the caller hears that there was no handle
    return ERR_TOO_MANY_OPEN;
}

// Null for a number out of range and for a free slot alike. The table keeps ownership, so the
// pointer must not be used after the handle is closed.
OpenFile* at(std::uint16_t h) {
    if (h < FIRST_HANDLE || h >= HANDLE_COUNT) return nullptr;
    return st().handles[h].get();
}

// --- search state in the 21 reserved bytes ---
// [0] drive number | phase << 5, [1..11] pattern, [12] mask, [13..16] position,
// [17..20] directory token
enum Phase : std::uint8_t { LABEL = 0, ENTRIES = 1, DONE = 2, EXACT = 3 };

void putState(SearchRec& s, int driveNo, Phase ph, const names::Fcb& pat, std::uint8_t mask,
              std::uint32_t pos, std::uint32_t token) {
    // Drive 2 in phase ENTRIES packs to 2 | 1 << 5 = 34; searchOn() gets them back as 34 & 31 = 2
    // and 34 >> 5 = 1.
    s.fill[0] = static_cast<std::uint8_t>(driveNo | (ph << 5));
    std::memcpy(&s.fill[1], pat.data(), 11);
    s.fill[12] = mask;
    // Copied bytewise because offsets 13 and 17 are not aligned for a 32-bit value.
    std::memcpy(&s.fill[13], &pos, 4);
    std::memcpy(&s.fill[17], &token, 4);
}

void giveEntry(SearchRec& s, const DirEntry& e) {
    s.attr = e.attr;
    s.time = static_cast<std::int32_t>(e.stamp);
    // The record's size is signed, so a file of 2 GB or more shows as 0x7FFFFFFF rather than as a
    // negative number.
    s.size = static_cast<std::int32_t>(std::min<std::uint32_t>(e.size, 0x7FFFFFFF));
    s.name = e.name;
}

// Runs the search on from the state in the record.
Status searchOn(SearchRec& s) {
    int driveNo = s.fill[0] & 31;
    auto ph = static_cast<Phase>((s.fill[0] >> 5) & 3);
    names::Fcb pat;
    std::memcpy(pat.data(), &s.fill[1], 11);
    std::uint8_t mask = s.fill[12];
    std::uint32_t pos, token;
    std::memcpy(&pos, &s.fill[13], 4);
    std::memcpy(&token, &s.fill[17], 4);
    // The record lies in the caller's hands and five bits can hold up to 31, so the drive number
    // is checked again on each call.
    Drive* d = driveNo < DRIVE_COUNT ? drive(static_cast<char>('A' + driveNo)) : nullptr;
    // An EXACT search has already given its only possible answer, so it ends here just like a
    // finished one.
    if (!d || ph == DONE || ph == EXACT) {
        putState(s, driveNo, DONE, pat, mask, pos, token);
        return ERR_NO_MORE_FILES;
    }
    // The label comes before the entries. Once given, the record moves on to ENTRIES at position
    // 0, or to DONE when only labels were asked for.
    if (ph == LABEL) {
        DirEntry e;
        std::uint16_t r = d->volumeLabel(e);
        bool only = mask == ATTR_VOLUME;
        if (r == 0 && names::matches(pat, names::toFcb(e.name))) {
            putState(s, driveNo, only ? DONE : ENTRIES, pat, mask, 0, token);
            giveEntry(s, e);
            return 0;
        }
        // A real drive error leaves the record as it was, so the next call asks for the label
        // again.
        if (r != 0 && r != ERR_NO_MORE_FILES) return r;
        if (only) {
            putState(s, driveNo, DONE, pat, mask, 0, token);
            return ERR_NO_MORE_FILES;
        }
        ph = ENTRIES;
        pos = 0;
    }
    for (;;) {
        DirEntry e;
        // The loop never moves pos itself; it relies on readDir() to step past each entry. The
        // position saved with a match is where findNext() goes on.
        std::uint16_t r = d->readDir(token, pos, e);
        if (r) {
            // The end of the directory and a read error both finish the search; later calls get
            // ERR_NO_MORE_FILES.
            putState(s, driveNo, DONE, pat, mask, pos, token);
            return r;
        }
        if (e.attr & ATTR_UNNAMED) {
            // bytes that are no name are compared with no pattern
            if (!(mask & ATTR_UNNAMED) || !searchMatches(e.attr & ~ATTR_UNNAMED, mask)) continue;
        } else if (!searchMatches(e.attr, mask) || !names::matches(pat, names::toFcb(e.name))) {
            continue;
        }
        putState(s, driveNo, ENTRIES, pat, mask, pos, token);
        giveEntry(s, e);
        return 0;
    }
}

Status withDirDrive(std::string_view path, DirectoryDrive*& dd, DosPath& full) {
    Resolved r;
    std::uint16_t e = resolve(path, r, true);
    if (e) return e;
    // This check is what makes the cast below valid.
    if (r.drive->kind() != DriveKind::Directory) return ERR_ACCESS_DENIED;
    dd = static_cast<DirectoryDrive*>(r.drive);
    full = r.dir;
    return 0;
}

} // namespace

// Decides whether an entry with attributes a is shown for a search mask. Hidden, system, directory
// and label entries need their bit in the mask: a hidden file fails with mask 0 and passes with
// ATTR_HIDDEN. Other bits, such as read-only, never exclude an entry. A mask of exactly
// ATTR_VOLUME turns the rule round and admits labels alone.
bool searchMatches(std::uint8_t a, std::uint8_t mask) {
    if (mask == ATTR_VOLUME) return (a & ATTR_VOLUME) != 0;
    constexpr std::uint8_t needMask = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY | ATTR_VOLUME;
    return (a & needMask & ~mask) == 0;
}

// Starts a search and gives its first match. A single plain name is looked up directly; anything
// else opens the directory and runs searchOn(). An error found before the search starts leaves s
// untouched.
void findFirst(std::string_view path, std::uint8_t attr, SearchRec& s) {
    display::tick();
    Resolved r;
    std::uint16_t e = resolve(path, r);
    if (e) {
        DosError = e == ERR_INVALID_DRIVE ? ERR_PATH_NOT_FOUND : e;
        return;
    }
    std::uint16_t ms = r.drive->mediumState();
    // A write-protected medium can still be searched.
    if (ms && ms != ERR_WRITE_PROTECTED) {
        DosError = ms;
        return;
    }
    std::string pat;
    int driveNo = r.letter - 'A';
    if (!r.last.empty() && !names::canonical(r.last, pat, true)) {
        // a name DOS cannot hold matches nothing
        std::uint32_t tok;
        // The directory is opened all the same, so that a missing one is reported as such and not
        // as a search without matches.
        std::uint16_t d = r.drive->openDir(r.dir, tok);
        DosError = d ? d : ERR_NO_MORE_FILES;
        return;
    }
    names::Fcb fcb = names::toFcb(pat);
    // With no last component, as in "C:\", the pattern is eleven blanks.
    if (pat.empty()) fcb.fill(' ');
    bool atRoot = r.dir.empty();

    // one name without wildcards: straight to it
    if (!pat.empty() && !names::hasWildcards(pat) && pat != "." && pat != ".." &&
        attr != ATTR_VOLUME) {
        DosPath full = r.dir;
        full.push_back(pat);
        DirEntry de;
        std::uint16_t l = r.drive->lookup(full, de);
        // An entry that exists but is not admitted by the mask falls through, since in the root a
        // label of the same name may still match.
        if (l == 0 && searchMatches(de.attr, attr)) {
            // No directory was opened, so position and token are 0; phase EXACT keeps searchOn()
            // from ever using them.
            putState(s, driveNo, EXACT, fcb, attr, 0, 0);
            giveEntry(s, de);
            DosError = 0;
            return;
        }
        if (l != 0 && l != ERR_FILE_NOT_FOUND) {
            DosError = l;
            return;
        }
        if (atRoot && (attr & ATTR_VOLUME) && r.drive->volumeLabel(de) == 0 &&
            names::matches(fcb, names::toFcb(de.name))) {
            putState(s, driveNo, EXACT, fcb, attr, 0, 0);
            giveEntry(s, de);
            DosError = 0;
            return;
        }
        // A name that is simply not there ends the search with ERR_NO_MORE_FILES, the same answer
        // a wildcard search gives.
        DosError = ERR_NO_MORE_FILES;
        return;
    }
    std::uint32_t token = 0;
    std::uint16_t o = r.drive->openDir(r.dir, token);
    if (o) {
        DosError = o;
        return;
    }
    // A label is looked for only in the root and only when the mask asks for it.
    Phase ph = atRoot && (attr & ATTR_VOLUME) ? LABEL : ENTRIES;
    // A search for labels alone finds nothing in a subdirectory. The test follows openDir(), so a
    // missing directory still gets its own error.
    if (attr == ATTR_VOLUME && !atRoot) {
        DosError = ERR_NO_MORE_FILES;
        return;
    }
    putState(s, driveNo, ph, fcb, attr, 0, token);
    DosError = searchOn(s);
}

// Needs nothing but the record, so several searches can run in turn and one can be dropped midway
// without any closing call. The reserved bytes must come back unchanged.
void findNext(SearchRec& s) {
    display::tick();
    DosError = searchOn(s);
}

Status openFile(std::string_view path, std::uint8_t mode, std::uint16_t& handle) {
    display::tick();
    Resolved r;
    DosPath full;
    if (std::uint16_t e = resolveFile(path, r, full)) return e;
    // Only the low three bits choose the access; the higher bits of mode are ignored. Values past
    // OPEN_READ_WRITE are refused before the drive is asked.
    std::uint8_t m = mode & 7;
    if (m > OPEN_READ_WRITE) return ERR_INVALID_FUNCTION;
    std::unique_ptr<File> f;
    std::uint16_t e = r.drive->open(full, static_cast<OpenMode>(m), f);
    if (e) return e;
    return newHandle(std::move(f), static_cast<OpenMode>(m), r.letter, std::move(full), handle);
}

Status createFile(std::string_view path, std::uint8_t attr, std::uint16_t& handle) {
    return createFileLong(path, {}, attr, handle);
}

Status getLongName(std::string_view path, std::string& longName) {
    longName.clear();
    Resolved r;
    DosPath full;
    if (std::uint16_t e = resolveFile(path, r, full)) return e;
    return r.drive->longName(full, longName);
}

namespace {
// The common path of all three creating calls. mustBeNew takes precedence over a long name, and an
// empty longName selects the plain create.
std::uint16_t createHandle(std::string_view path, std::string_view longName, std::uint8_t attr,
                           std::uint16_t& handle, bool mustBeNew) {
    display::tick();
    Resolved r;
    DosPath full;
    if (std::uint16_t e = resolveFile(path, r, full, ERR_PATH_NOT_FOUND)) return e;
    // An open file certainly exists, so a create that must be new says so; the other kinds would
    // replace it under its handles and are denied.
    if (isOpen(r.letter, full)) return mustBeNew ? ERR_FILE_EXISTS : ERR_ACCESS_DENIED;
    std::unique_ptr<File> f;
    std::uint16_t e = mustBeNew          ? r.drive->createNew(full, attr, f)
                      : longName.empty() ? r.drive->create(full, attr, f)
                                         : r.drive->createLong(full, longName, attr, f);
    if (e) return e;
    return newHandle(std::move(f), OpenMode::ReadWrite, r.letter, std::move(full), handle);
}
} // namespace

Status createFileLong(std::string_view path, std::string_view longName, std::uint8_t attr,
                      std::uint16_t& handle) {
    return createHandle(path, longName, attr, handle, false);
}

Status createNewFile(std::string_view path, std::uint8_t attr, std::uint16_t& handle) {
    return createHandle(path, {}, attr, handle, true);
}

// dir is a whole directory path here, and the long name comes separately.
Status findLongName(std::string_view dir, std::string_view longName, SearchRec& s) {
    display::tick();
    Resolved r;
    if (std::uint16_t e = resolve(dir, r, true))
        return e == ERR_INVALID_DRIVE ? ERR_PATH_NOT_FOUND : e;
    DirEntry e;
    if (std::uint16_t err = r.drive->findLong(r.dir, longName, e)) return err;
    // Stored as DONE, so a findNext() on this record ends at once instead of reading a directory.
    putState(s, r.letter - 'A', DONE, names::toFcb(e.name), 0, 0, 0);
    giveEntry(s, e);
    return 0;
}

std::uint16_t longNameEntries(std::string_view dosName, std::string_view longName) {
    return static_cast<std::uint16_t>(longnames::entriesFor(dosName, longName));
}

// free stays -1 on an error and also when the drive reports no bound on the directory's entries.
Status freeDirEntries(std::string_view dir, std::int32_t& free) {
    free = -1;
    Resolved r;
    if (std::uint16_t e = resolve(dir, r, true))
        return e == ERR_INVALID_DRIVE ? ERR_PATH_NOT_FOUND : e;
    std::uint32_t n = 0;
    bool bounded = false;
    if (std::uint16_t e = r.drive->freeEntries(r.dir, n, bounded)) return e;
    if (bounded) free = static_cast<std::int32_t>(std::min<std::uint32_t>(n, 0x7FFFFFFF));
    return 0;
}

Status readFile(std::uint16_t h, void* buf, std::uint16_t count, std::uint16_t& done) {
    display::tick();
    done = 0;
    OpenFile* o = at(h);
    if (!o) return ERR_INVALID_HANDLE;
    if (o->mode == OpenMode::Write) return ERR_ACCESS_DENIED;
    std::uint32_t got = 0;
    std::uint16_t e = o->file->read(static_cast<std::uint8_t*>(buf), count, got);
    // Set even when the read failed, so the caller learns how much arrived before the error.
    done = static_cast<std::uint16_t>(got);
    return e;
}

// Reads into a buffer of its own and copies only the bytes that arrived, also after an error; the
// rest of the caller's memory keeps its contents.
Status readFile(std::uint16_t h, pc::FarPtr buf, std::uint16_t count, std::uint16_t& done) {
    std::vector<std::uint8_t> tmp(count);
    std::uint16_t e = readFile(h, tmp.data(), count, done);
    if (done) pc::mem().write(buf, tmp.data(), done);
    return e;
}

Status writeFile(std::uint16_t h, const void* buf, std::uint16_t count, std::uint16_t& done) {
    display::tick();
    done = 0;
    OpenFile* o = at(h);
    if (!o) return ERR_INVALID_HANDLE;
    if (o->mode == OpenMode::Read) return ERR_ACCESS_DENIED;
    // A write of no bytes ends before the file is called, so it changes neither size nor position.
    if (count == 0) return 0;
    std::uint32_t put = 0;
    std::uint16_t e = o->file->write(static_cast<const std::uint8_t*>(buf), count, put);
    done = static_cast<std::uint16_t>(put);
    return e;
}

// Fetches the bytes from the emulated memory first; the cast then selects the overload above,
// which does the checks and the write.
Status writeFile(std::uint16_t h, pc::FarPtr buf, std::uint16_t count, std::uint16_t& done) {
    std::vector<std::uint8_t> tmp(count);
    pc::mem().read(buf, tmp.data(), count);
    return writeFile(h, static_cast<const void*>(tmp.data()), count, done);
}

Status closeFile(std::uint16_t h) {
    OpenFile* o = at(h);
    if (!o) return ERR_INVALID_HANDLE;
    // The slot is emptied first, so the handle is gone even when the commit or close below fails.
    auto keep = std::move(st().handles[h]);
    // While other handles share the file it is only committed; the last one closes it.
    if (--keep->refs > 0) return keep->file->commit();
    return keep->file->close();
}

Status dupHandle(std::uint16_t h, std::uint16_t& dup) {
    OpenFile* o = at(h);
    if (!o) return ERR_INVALID_HANDLE;
    auto& hs = st().handles;
    for (std::uint16_t i = FIRST_HANDLE; i < HANDLE_COUNT; ++i) {
        if (hs[i]) continue;
        // Both slots point at one OpenFile, so a seek through either handle moves the other too.
        // refs must rise with every slot filled, or closeFile() would close the file too early.
        hs[i] = hs[h];
        ++hs[i]->refs;
        dup = i;
        return 0;
    }
    return ERR_TOO_MANY_OPEN;
}

Status commitFile(std::uint16_t h) {
    OpenFile* o = at(h);
    return o ? o->file->commit() : Status(ERR_INVALID_HANDLE);
}

// Locking and unlocking are the same File call, told apart by its last argument.
Status lockFile(std::uint16_t h, std::uint32_t offset, std::uint32_t n) {
    OpenFile* o = at(h);
    return o ? o->file->lock(offset, n, true) : Status(ERR_INVALID_HANDLE);
}

Status unlockFile(std::uint16_t h, std::uint32_t offset, std::uint32_t n) {
    OpenFile* o = at(h);
    return o ? o->file->lock(offset, n, false) : Status(ERR_INVALID_HANDLE);
}

Status getFileStamp(std::uint16_t h, std::uint32_t& stamp) {
    OpenFile* o = at(h);
    return o ? o->file->getStamp(stamp) : Status(ERR_INVALID_HANDLE);
}

Status setFileStamp(std::uint16_t h, std::uint32_t stamp) {
    OpenFile* o = at(h);
    if (!o) return ERR_INVALID_HANDLE;
    // A stamp that fails the check never reaches the file.
    if (!validStamp(stamp)) return ERR_INVALID_DATA;
    return o->file->setStamp(stamp);
}

Status seekFile(std::uint16_t h, std::uint32_t pos) {
    OpenFile* o = at(h);
    return o ? o->file->seek(pos) : Status(ERR_INVALID_HANDLE);
}

Status filePosition(std::uint16_t h, std::uint32_t& pos) {
    OpenFile* o = at(h);
    if (!o) return ERR_INVALID_HANDLE;
    pos = o->file->position();
    return 0;
}

Status fileLength(std::uint16_t h, std::uint32_t& size) {
    OpenFile* o = at(h);
    if (!o) return ERR_INVALID_HANDLE;
    size = o->file->size();
    return 0;
}

Status eraseFile(std::string_view path) {
    display::tick();
    Resolved r;
    DosPath full;
    if (std::uint16_t e = resolveFile(path, r, full)) return e;
    if (isOpen(r.letter, full)) return ERR_ACCESS_DENIED;
    return r.drive->erase(full);
}

Status getAttributes(std::string_view path, std::uint8_t& attr) {
    Resolved r;
    DosPath full;
    if (std::uint16_t e = resolveFile(path, r, full)) return e;
    DirEntry de;
    if (std::uint16_t e = r.drive->lookup(full, de)) return e;
    attr = de.attr;
    return 0;
}

Status setAttributes(std::string_view path, std::uint8_t attr) {
    display::tick();
    Resolved r;
    DosPath full;
    if (std::uint16_t e = resolveFile(path, r, full)) return e;
    // The directory and label bits tell what an entry is and cannot be changed here; a request
    // that includes either is denied whole.
    constexpr std::uint8_t settable = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;
    if (attr & ~settable) return ERR_ACCESS_DENIED;
    return r.drive->setAttributes(full, attr);
}

Status removeDir(std::string_view path) {
    display::tick();
    Resolved r;
    DosPath full;
    if (std::uint16_t e = resolveFile(path, r, full, ERR_PATH_NOT_FOUND)) return e;
    const DosPath& cwd = st().cwd[static_cast<std::size_t>(r.letter - 'A')];
    // Refused when the path is the drive's current directory or lies above it: with \A\B\C
    // current, \A\B cannot go, while \A\B\C\D can. Without this, cwd would name a directory that
    // no longer exists.
    if (cwd.size() >= full.size() && std::equal(full.begin(), full.end(), cwd.begin()))
        return ERR_CURRENT_DIRECTORY;
    return r.drive->removeDir(full);
}

namespace {
// 0 is the current drive and 1 is A, so 3 gives 'A' + 3 - 1 = C. Null for a number past
// DRIVE_COUNT. currentDrive() and setCurrentDrive() count from 0 = A instead.
Drive* driveNumbered(std::uint8_t n) {
    if (n > DRIVE_COUNT) return nullptr;
    return drive(static_cast<char>(n == 0 ? 'A' + st().current : 'A' + n - 1));
}
} // namespace

Status isRemovable(std::uint8_t n, bool& removable) {
    Drive* d = driveNumbered(n);
    if (!d) return ERR_INVALID_DRIVE;
    removable = d->kind() == DriveKind::Diskette;
    return 0;
}

Status checkMedium(std::uint8_t n) {
    display::tick();
    Drive* d = driveNumbered(n);
    return d ? d->checkMedium() : Status(ERR_INVALID_DRIVE);
}

Status mediumIdentity(std::uint8_t n, MediumIdentity& id) {
    display::tick();
    Drive* d = driveNumbered(n);
    if (!d) return ERR_INVALID_DRIVE;
    return d->identify(id);
}

Status extendedError(std::uint8_t n, ExtendedError& e) {
    Drive* d = driveNumbered(n);
    if (!d) return ERR_INVALID_DRIVE;
    e.fault = d->mediumFault();
    e.host = cp437::fromUtf8(d->hostLocation());
    // The converted text goes to e.place, while e.fault.place keeps its UTF-8 form.
    e.place = cp437::fromUtf8(e.fault.place);
    return 0;
}

Status driveView(std::uint8_t n, HostView& v) {
    Drive* d = driveNumbered(n);
    if (!d) return ERR_INVALID_DRIVE;
    v = d->view();
    // Goes over pointers so that the strings inside v are changed in place; a list of the strings
    // themselves would hold copies.
    for (std::string* s : {&v.path, &v.lockProgram, &v.fault.place}) *s = cp437::fromUtf8(*s);
    return 0;
}

void allowFixedDisks(bool on) {
    fat::allowFixedDisks(on);
}

Status isImageSeries(std::uint8_t n, bool& series) {
    Drive* d = driveNumbered(n);
    if (!d) return ERR_INVALID_DRIVE;
    series = d->series();
    return 0;
}

Status newSeriesImage(std::uint8_t n, std::uint32_t bytes, String& name) {
    display::tick();
    Drive* d = driveNumbered(n);
    if (!d) return ERR_INVALID_DRIVE;
    std::string host;
    std::uint16_t e = d->newMedium(bytes, host);
    // Filled in before the status is returned, so name holds whatever newMedium() put in host, on
    // failure too.
    name = cp437::fromUtf8(host);
    return e;
}

Status removeSeriesImage(std::uint8_t n) {
    Drive* d = driveNumbered(n);
    return d ? d->removeMedium() : Status(ERR_INVALID_DRIVE);
}

std::uint32_t formatSizeBytes(std::string_view name) {
    // The size comes in units of 1024 bytes: 1440 becomes 1474560.
    return fat::kbOfSizeName(name) * 1024;
}

Status makeMissingImage(std::uint8_t n, std::uint32_t bytes) {
    Drive* d = driveNumbered(n);
    return d ? d->makeMissingImage(bytes) : Status(ERR_INVALID_DRIVE);
}

void takeWriteLeases(bool on) {
    fat::takeWriteLeases(on);
}

// -1 stands for an unmapped drive or a failed query. Larger amounts are capped to stay positive: 3
// GB free is given as 2147483647.
std::int32_t diskFree(std::uint8_t n) {
    Drive* d = driveNumbered(n);
    std::uint64_t bytes = 0;
    if (!d || d->freeSpace(bytes)) return -1;
    return static_cast<std::int32_t>(std::min<std::uint64_t>(bytes, 0x7FFFFFFF));
}

Status diskReset(std::uint8_t n, bool forget) {
    Drive* d = driveNumbered(n);
    return d ? d->syncMedium(forget) : Status(ERR_INVALID_DRIVE);
}

Status getMediaId(std::uint8_t n, MediaId& id) {
    display::tick();
    Drive* d = driveNumbered(n);
    return d ? d->getMediaId(id) : Status(ERR_INVALID_DRIVE);
}

Status setMediaId(std::uint8_t n, const MediaId& id) {
    display::tick();
    Drive* d = driveNumbered(n);
    return d ? d->setMediaId(id) : Status(ERR_INVALID_DRIVE);
}

// Runs the same conversion as setVolumeLabel() and drops the result, so the two agree on which
// labels are allowed.
bool validLabel(std::string_view text) {
    std::uint8_t raw[11];
    return fat::makeLabel(text, raw);
}

Status setVolumeLabel(std::uint8_t n, std::string_view text) {
    display::tick();
    Drive* d = driveNumbered(n);
    if (!d) return ERR_INVALID_DRIVE;
    std::uint8_t raw[11];
    // An unusable label is turned down before the drive is called.
    if (!fat::makeLabel(text, raw)) return ERR_PATH_NOT_FOUND;
    return d->setVolumeLabel(raw);
}

Status hostLocation(std::string_view path, std::string& host) {
    Resolved r;
    if (std::uint16_t e = resolve(path, r, true)) return e;
    // A drive that has a host path for its medium answers with that, whatever directory was named;
    // otherwise the directory itself is translated.
    host = r.drive->mediumHostPath();
    if (!host.empty()) return 0;
    return hostPathOf(path, host);
}

Status stateDirectory(String& dir) {
    std::string host = imageDirectory();
    std::error_code ec;
    // create_directories() also returns false when the directory is already there, so only false
    // together with an error code counts as a failure.
    if (host.empty() || (!std::filesystem::create_directories(host, ec) && ec))
        return ERR_PATH_NOT_FOUND;
    std::string dos = dosNameOf(host);
    if (dos.empty()) return ERR_PATH_NOT_FOUND;
    // The result always ends in a backslash, so a file name can be appended directly.
    if (dos.back() != '\\') dos += '\\';
    dir = dos;
    return 0;
}

std::uint8_t currentDrive() {
    return st().current;
}

Status setCurrentDrive(std::uint8_t n) {
    if (n >= DRIVE_COUNT || !drive(static_cast<char>('A' + n))) return ERR_INVALID_DRIVE;
    st().current = n;
    return 0;
}

Status getCurrentDir(std::uint8_t n, String& dir) {
    // The argument counts 0 as the current drive and 1 as A, while d counts from 0 = A to index
    // cwd.
    std::uint8_t d = n == 0 ? st().current : static_cast<std::uint8_t>(n - 1);
    if (d >= DRIVE_COUNT || !drive(static_cast<char>('A' + d))) return ERR_INVALID_DRIVE;
    dir = joinDos(static_cast<char>('A' + d), st().cwd[d]);
    return 0;
}

// Sets the current directory of the drive the path names; the current drive stays the same. Any
// failure to open the directory is reported as a missing path, and cwd is then left alone.
Status changeDir(std::string_view path) {
    Resolved r;
    if (std::uint16_t e = resolve(path, r, true)) return e;
    // The root is accepted without asking the drive.
    if (!r.dir.empty()) {
        std::uint32_t token;
        if (r.drive->openDir(r.dir, token)) return ERR_PATH_NOT_FOUND;
    }
    st().cwd[static_cast<std::size_t>(r.letter - 'A')] = r.dir;
    return 0;
}

namespace {
// The whole path in r.dir, its last component (wildcards and all) included.
Status resolveFull(std::string_view path, Resolved& r) {
    if (std::uint16_t e = resolve(path, r)) return e;
    std::string c;
    if (!r.last.empty()) {
        if (!names::canonical(r.last, c, true)) return ERR_PATH_NOT_FOUND;
        // resolve() leaves the last component as typed, so dots there are worked out here: "\A\.."
        // gives the root.
        if (c == "..") {
            if (r.dir.empty()) return ERR_PATH_NOT_FOUND;
            r.dir.pop_back();
        } else if (c != ".") {
            r.dir.push_back(c);
        }
    }
    return 0;
}
} // namespace

// Works on the text alone: the path need not exist, and wildcards in its last component are kept.
Status fullPath(std::string_view path, String& full) {
    Resolved r;
    if (std::uint16_t e = resolveFull(path, r)) return e;
    full = joinDos(r.letter, r.dir);
    return 0;
}

Status programFile(std::string_view path, Drive*& d, DosPath& full) {
    Resolved r;
    if (std::uint16_t e = resolveFull(path, r))
        return e == ERR_INVALID_DRIVE ? ERR_PATH_NOT_FOUND : e;
    // Only the last component can hold wildcards, since resolve() takes none in the directories.
    // An empty list is the root, which is no file.
    if (r.dir.empty() || names::hasWildcards(r.dir.back())) return ERR_FILE_NOT_FOUND;
    d = r.drive;
    full = std::move(r.dir);
    return 0;
}

namespace {
// The descriptor of the locked host directory, or -1 when none is held.
int g_heldDir = -1;
}

// Takes an exclusive lock on the host directory behind dosDir, without waiting: false when someone
// else has it or the path has no host directory. The directory held before is given up first, even
// if the new one then fails.
bool holdDirectory(std::string_view dosDir) {
    releaseDirectory();
    std::string d(dosDir);
    while (d.size() > 3 && d.back() == '\\') d.pop_back();
    std::string host;
    if (hostPathOf(d, host) != 0) return false;
    // The lock belongs to the open descriptor, so close-on-exec keeps a program started from here
    // from inheriting it and prolonging the lock.
    int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    g_heldDir = fd;
    return true;
}

void releaseDirectory() {
    if (g_heldDir < 0) return;
    ::close(g_heldDir); // closing gives up the lock
    g_heldDir = -1;
}

Status hostPathOf(std::string_view path, std::string& host) {
    DirectoryDrive* dd = nullptr;
    DosPath full;
    // Only directory drives map paths to host paths; for other kinds this gives ERR_ACCESS_DENIED.
    if (std::uint16_t e = withDirDrive(path, dd, full)) return e;
    return dd->hostPath(full, host) ? 0 : ERR_PATH_NOT_FOUND;
}

// Puts the DOS state back to its start: no open files, a fresh drive table, every drive at its
// root and C current. Files are closed before the drive table is built again.
void bootFiles() {
    auto& s = st();
    for (auto& h : s.handles) {
        // what a program before left open: nobody is left to hear of its close
        if (h && h.use_count() == 1) (void)h->file->close();
        // Duplicated handles are let go one at a time, so the count reaches 1 at the last of them
        // and the file is closed exactly once.
        h.reset();
    }
    buildDriveTable();
    for (auto& c : s.cwd) c.clear();
    s.current = 2;
    // When C is a host directory and the process was started inside it, C starts in the matching
    // DOS directory. If getcwd() fails or the place has no DOS path, it stays at the root.
    if (auto* d = drive('C'); d && d->kind() == DriveKind::Directory) {
        char buf[4096];
        if (::getcwd(buf, sizeof buf)) {
            DosPath p;
            if (static_cast<DirectoryDrive*>(d)->dosPath(buf, p)) s.cwd[2] = p;
        }
    }
}

} // namespace platform::dos

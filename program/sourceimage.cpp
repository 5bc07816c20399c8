// The source image: the source directory scanned, checked against the limit
// and the memory, and read into chained 1024-byte chunks on the heap.
#include "program/copyengine.h"

#include "alerts/alerts0.h"
#include "platform/dos/dos.h"
#include "platform/dos/untyped.h"
#include "platform/rtl/console.h"
#include "platform/rtl/heap.h"
#include "platform/rtl/system.h"
#include "program/settings.h"
#include "util/fileio.h"
#include "util/numfmt.h"
#include "util/utility0.h"

namespace TORNELIX {

using namespace platform;
namespace con = platform::rtl::console;

namespace {

constexpr std::uint8_t ALLENTRIES = 63;

std::uint32_t heapSize(std::uint32_t n) {
    return rtl::blockSize(n);
}

// Directories, "." and ".." and the volume label hold no file contents.
bool isFileEntry(const dos::SearchRec& s) {
    return (s.attr & (dos::ATTR_DIRECTORY | dos::ATTR_VOLUME)) == 0;
}

bool isSubfolder(const dos::SearchRec& s) {
    return (s.attr & dos::ATTR_DIRECTORY) && s.name.sv() != "." && s.name.sv() != "..";
}

String rightAligned(std::int32_t v, std::size_t width) {
    String t = NUMFMT::SSTRING(v);
    String r;
    for (std::size_t i = t.length(); i < width; ++i) r.push(' ');
    r += t;
    return r;
}

FarPtr newZeroed(std::uint32_t size) {
    FarPtr p = rtl::getMem(size);
    if (!p.isNil()) pc::mem().fill(p, 0, size);
    return p;
}

void forgetImage() {
    PFIRST = pc::NIL;
    P = PSUCCREC = PN = PSUCCMEM = pc::NIL;
    LTOTALNEEDED = 0;
    SIMAGEPATH = "";
}

void showDosError(std::uint16_t err) {
    ALERTS0::SAPPALERTSTR = NUMFMT::SSTRING(err);
    ALERTS0::SHOWALERT(1, ALERTS0::DOSALERT0_IOERROR);
}

// Every block of the image goes back, also one taken from a hole below the
// heap top, so the heap is as it was before the load.
void freeImage() {
    for (FarPtr p = PFIRST; !p.isNil();) {
        RECFILEDAT rec = pc::mem().get<RECFILEDAT>(p);
        for (FarPtr c = rec.PMEMREC.ptr(); !c.isNil();) {
            FarPtr next = pc::mem().get<FarPtr>(c);
            rtl::freeMem(c, sizeof(RECMEMARRAY));
            c = next;
        }
        if (FarPtr n = rec.PLONGNAME.ptr(); !n.isNil()) rtl::freeMem(n, 1u + pc::mem().byte(n));
        rtl::freeMem(p, sizeof(RECFILEDAT));
        p = rec.PNEXTREC.ptr();
    }
    forgetImage();
}

// A load that cannot finish leaves nothing behind, released before the alert
// that tells why.
void abandonLoad(rtl::FileRec* open) {
    if (open && open->mode != rtl::fmClosed) {
        rtl::close(*open);
        rtl::clearIoStatus();
    }
    freeImage();
}

// The counter's place takes the word, so that the line still fits the window.
void markFailed(int cx, int cy) {
    con::gotoXY(cx, cy);
    con::write(" failed.");
    con::clrEol();
    con::writeLn();
}

String entryName(const dos::SearchRec& s) {
    return String(s.name.sv());
}

// The host's name a copy carries beside the 8.3 name, unless only 8.3 names
// are wanted; empty for none (also when it cannot be had: the 8.3 name stays).
String longNameOf(const dos::SearchRec& s) {
    std::string name;
    if (FSHORTNAMES || dos::getLongName((SSOURCEPATH + entryName(s)).sv(), name) != 0 ||
        name.size() > String::capacity)
        return String();
    return String(name);
}

// The scan could not read the source directory.
void scanFailed(std::uint16_t status, std::uint16_t& WERROR) {
    con::write("failed.");
    con::writeLn();
    if (status == dos::ERR_FILE_NOT_FOUND || status == dos::ERR_PATH_NOT_FOUND) {
        ALERTS0::SHOWALERT(2, ALERTS0::ALERT14_NOSOURCE);
        WERROR = CONERRNOSOURCE;
    } else if (status == dos::ERR_NOT_READY && REFUSEDASFIXEDDISK(BDRIVEOF(SSOURCEPATH))) {
        WERROR = status;
    } else {
        showDosError(status);
        WERROR = status;
    }
}

// The files of the source directory: the sum of their sizes and the heap their
// image takes with its records and chunks. False when the directory could not
// be read to its end.
bool scanSource(const String& pattern, std::int64_t& sum, std::uint64_t& need,
                std::uint16_t& WERROR) {
    dos::SearchRec srec{};
    dos::findFirst(pattern.sv(), ALLENTRIES, srec);
    while (dos::DosError == 0) {
        if (isFileEntry(srec)) {
            std::int64_t size = srec.size < 0 ? 0 : srec.size;
            sum += size;
            std::uint32_t chunks = size == 0 ? 1 : static_cast<std::uint32_t>((size + 1023) / 1024);
            need += heapSize(sizeof(RECFILEDAT)) +
                    chunks * std::uint64_t{heapSize(sizeof(RECMEMARRAY))};
            if (std::size_t n = longNameOf(srec).length()) need += heapSize(1 + n);
        }
        dos::findNext(srec);
    }
    if (dos::DosError != dos::ERR_NO_MORE_FILES) {
        scanFailed(dos::DosError, WERROR);
        return false;
    }
    con::write("done.");
    con::writeLn();
    return true;
}

// The image must stay within the limit and fit the memory.
bool roomForImage(std::int64_t sum, std::uint64_t need, std::uint16_t& WERROR) {
    if (sum > CONMAXSOURCEBYTES) {
        ALERTS0::SHOWALERT(2, ALERTS0::ALERT1_SOURCETOOLARGE);
        WERROR = CONERRTOOLARGE;
        return false;
    }
    // The records and chunk headers come on top of the contents: a source of
    // many small files must not be read only to run out of memory half way.
    if (rtl::maxAvail() < static_cast<std::uint64_t>(sum) || rtl::memAvail() < need) {
        ALERTS0::SHOWALERT(2, ALERTS0::ALERT2_NOMEMORY);
        WERROR = dos::ERR_NOT_ENOUGH_MEMORY;
        return false;
    }
    return true;
}

// The heap ran out during the load.
void outOfMemory(rtl::FileRec* open, std::uint16_t& WERROR) {
    con::writeLn();
    abandonLoad(open);
    ALERTS0::SHOWALERT(2, ALERTS0::ALERT2_NOMEMORY);
    WERROR = dos::ERR_NOT_ENOUGH_MEMORY;
}

// Only the folder's own files are copied: say which folders stay behind.
void showSkippedFolder(const dos::SearchRec& srec) {
    String line = UTILITY0::PADSTR(entryName(srec) + "\\", 16) + "skipped (folder).";
    con::write(line.sv());
    con::writeLn();
}

// An entry of a diskette whose name is none DOS can have ("..", "A/B",
// control bytes) could be neither opened nor written: say so.
void showSkippedName(const dos::SearchRec& srec) {
    String line = UTILITY0::PADSTR(entryName(srec), 16) + "skipped (bad name).";
    con::write(line.sv());
    con::writeLn();
}

// One file read into a record chained after last, its contents in chunks, with
// its line in the window. False when it could not be, the image given up.
bool loadFile(const dos::SearchRec& srec, FarPtr& last, std::uint16_t& WERROR) {
    String name = entryName(srec);
    String line = UTILITY0::PADSTR(name + ",", 13) + " Reading...";
    con::write(line.sv());
    int cx = con::whereX();
    int cy = con::whereY();

    PSUCCREC = newZeroed(sizeof(RECFILEDAT));
    if (PSUCCREC.isNil()) {
        outOfMemory(nullptr, WERROR);
        return false;
    }
    RECFILEDAT rec{};
    rec.S = srec;
    if (String lfn = longNameOf(srec); !lfn.empty()) {
        FarPtr n = newZeroed(1 + lfn.length());
        if (n.isNil()) {
            rtl::freeMem(PSUCCREC, sizeof(RECFILEDAT));
            outOfMemory(nullptr, WERROR);
            return false;
        }
        pc::mem().write(n, &lfn, 1 + lfn.length()); // length byte, then the bytes
        rec.PLONGNAME = FARREF::of(n);
    }
    pc::mem().put(PSUCCREC, rec);
    if (last.isNil()) {
        PFIRST = PSUCCREC;
    } else {
        RECFILEDAT prev = pc::mem().get<RECFILEDAT>(last);
        prev.PNEXTREC = FARREF::of(PSUCCREC);
        pc::mem().put(last, prev);
    }
    last = PSUCCREC;
    P = PSUCCREC;

    rtl::FileRec inf;
    rtl::assign(inf, (SSOURCEPATH + name).sv());
    // read access only, so read-only files open as well
    std::uint8_t savedMode = rtl::FileMode;
    rtl::FileMode = dos::OPEN_READ;
    rtl::reset(inf, 1);
    rtl::FileMode = savedMode;
    std::uint16_t openStatus = rtl::ioResult();
    if (openStatus != 0) {
        markFailed(cx, cy);
        abandonLoad(nullptr);
        showDosError(openStatus);
        WERROR = openStatus;
        return false;
    }

    std::int32_t counter = 1;
    con::gotoXY(cx, cy);
    con::write(rightAligned(counter, 7).sv());

    PN = newZeroed(sizeof(RECMEMARRAY));
    if (PN.isNil()) {
        outOfMemory(&inf, WERROR);
        return false;
    }
    rec.PMEMREC = FARREF::of(PN);
    pc::mem().put(P, rec);
    PSUCCMEM = PN;

    while (!rtl::eof(inf)) {
        FILEIO::READOUT(inf, PSUCCMEM.plus(OFSWBUFFER), CONCHUNKSIZE);
        std::uint16_t got = FILEIO::WNUMREADWRITTEN;
        std::uint16_t readErr = FILEIO::WFILEIOERR;
        bool dosFailed = readErr != 0 && readErr != FILEIO::WSHORTTRANSFER;
        if (dosFailed || got == 0) {
            markFailed(cx, cy);
            abandonLoad(&inf);
            // a read that moved nothing before the end of the file
            std::uint16_t err = dosFailed ? readErr : dos::ERR_READ_FAULT;
            showDosError(err);
            WERROR = err;
            return false;
        }
        counter += got;
        con::gotoXY(cx, cy);
        con::write(rightAligned(counter, 7).sv());
        pc::mem().setWord(PSUCCMEM.plus(OFSWSIZE), got);
        if (!rtl::eof(inf)) {
            PN = newZeroed(sizeof(RECMEMARRAY));
            if (PN.isNil()) {
                outOfMemory(&inf, WERROR);
                return false;
            }
            pc::mem().put(PSUCCMEM, PN); // PNEXTMEM comes first
            PSUCCMEM = PN;
        }
    }
    rtl::close(inf);
    rtl::clearIoStatus();
    con::write(" done.");
    con::writeLn();
    return true;
}

} // namespace

void CLEARSOURCEWINDOW() {
    con::window(2, 6, 39, 24);
    con::clrScr();
}

void LOADSOURCE(std::uint16_t& WERROR) {
    WERROR = 0;
    CLEARSOURCEWINDOW();
    DOSOURCEDIR(WERROR);
}

void DOSOURCEDIR(std::uint16_t& WERROR) {
    WERROR = 0;
    // a load replaces whatever image there was
    if (!PFIRST.isNil()) DISCARDSOURCE();
    rtl::clearIoStatus(); // nobody's stale status may stop the file calls below
    con::write("Scanning...");

    // An empty source path means the path given is no directory: "*.*" alone
    // would read whatever the current directory holds.
    if (SSOURCEPATH.empty()) {
        scanFailed(dos::ERR_PATH_NOT_FOUND, WERROR);
        return;
    }
    // Files sharing clusters would be read with each other's bytes, and the
    // second of two entries of one name not at all: such a diskette is
    // refused before anything is read from it.
    if (dos::checkMedium(BDRIVEOF(SSOURCEPATH)) == dos::ERR_UNKNOWN_MEDIA) {
        con::write("failed.");
        con::writeLn();
        ALERTS0::SAPPALERTSTR = SSOURCEPATH;
        ALERTS0::SHOWALERT(2, ALERTS0::ALERT22_DAMAGEDSOURCE);
        WERROR = dos::ERR_UNKNOWN_MEDIA;
        return;
    }
    String pattern = SSOURCEPATH + "*.*";
    std::int64_t sum = 0;
    std::uint64_t need = 0;
    if (!scanSource(pattern, sum, need, WERROR) || !roomForImage(sum, need, WERROR)) return;
    LTOTALNEEDED = static_cast<std::int32_t>(sum);

    PFIRST = pc::NIL;
    FarPtr last = pc::NIL;
    dos::SearchRec srec{};
    dos::findFirst(pattern.sv(), ALLENTRIES | dos::ATTR_UNNAMED, srec);
    while (dos::DosError == 0) {
        if (srec.attr & dos::ATTR_UNNAMED) {
            showSkippedName(srec);
        } else if (isFileEntry(srec)) {
            if (!loadFile(srec, last, WERROR)) return;
        } else if (isSubfolder(srec)) {
            showSkippedFolder(srec);
        }
        dos::findNext(srec);
    }
    // a search that broke off would leave the copies without the rest
    if (dos::DosError != dos::ERR_NO_MORE_FILES) {
        std::uint16_t err = dos::DosError;
        abandonLoad(nullptr);
        showDosError(err);
        WERROR = err;
        return;
    }
    SIMAGEPATH = SSOURCEPATH;
}

String SLONGNAME(const RECFILEDAT& rec) {
    String s;
    if (FarPtr n = rec.PLONGNAME.ptr(); !n.isNil()) pc::mem().read(n, &s, 1u + pc::mem().byte(n));
    return s;
}

void DISCARDSOURCE() {
    freeImage();
}

} // namespace TORNELIX

// Preparing a destination diskette: waiting for the drive, formatting,
// listing and erasing a used diskette, counting what will be overwritten, and
// checking that the image fits.
#include "program/copyengine.h"

#include "alerts/alerts0.h"
#include "platform/dos/dos.h"
#include "platform/dos/untyped.h"
#include "platform/rtl/console.h"
#include "platform/rtl/system.h"
#include "program/helppages.h"
#include "program/settings.h"
#include "shell/shell.h"
#include "sysio/sysio.h"
#include "util/numfmt.h"

namespace TORNELIX {

using namespace platform;
namespace con = platform::rtl::console;

namespace {

constexpr std::uint8_t ALLENTRIES = 63;

bool isDots(const dos::SearchRec& srec) {
    return srec.name == "." || srec.name == "..";
}

// A folder's "." and ".." are no files of it: an empty folder is an empty
// disk, and they are never listed or erased.
std::uint16_t nextEntry(dos::SearchRec& srec) {
    dos::findNext(srec);
    while (dos::DosError == 0 && isDots(srec)) dos::findNext(srec);
    return dos::DosError;
}

std::uint16_t searchIn(const String& dir, dos::SearchRec& srec) {
    dos::findFirst((dir + "*.*").sv(), ALLENTRIES, srec);
    if (dos::DosError == 0 && isDots(srec)) return nextEntry(srec);
    return dos::DosError;
}

std::uint16_t searchDest(dos::SearchRec& srec) {
    return searchIn(SDESTPATH, srec);
}

// A folder (a fixed disk) rather than a diskette: only what the drive says
// it is makes it one.
bool destIsFixed() {
    bool removable = true;
    return dos::isRemovable(BDESTDRIVE(), removable) == 0 && !removable;
}

bool answeredYes() {
    return upcase(SYSIO::CHALERTKEYTYPED) == 'Y';
}

// Ctrl+C or Ctrl+Break closed the question: the copies stop, and the
// diskette stays as it is.
bool stopAsked(std::uint16_t& WERROR) {
    if (!SYSIO::FALERTSTOPPED) return false;
    FSTOPCOPIES = true;
    WERROR = CONERRREFUSED;
    return true;
}

// The diskette a question is about, as the drive tells it from another: its
// state and identity (an unreadable one by the file or device that holds it).
struct HELDDEST {
    std::uint16_t WSTATE = 0;
    dos::MediumIdentity ID;
    bool operator==(const HELDDEST&) const = default;
};

HELDDEST holdDest() {
    HELDDEST held;
    held.WSTATE = dos::mediumIdentity(BDESTDRIVE(), held.ID);
    return held;
}

// The drive still holds that diskette, as it was.
bool destStillHeld(const HELDDEST& held) {
    return holdDest() == held;
}

enum class ASKED { ANSWERED, STOPPED, ANOTHERDISK };

// A question about the diskette in the drive (show puts it up): answered,
// stopped (the copies end), or another diskette was put in while it waited,
// which the answer is not for.
ASKED askAboutDest(void (*show)(), std::uint16_t& WERROR) {
    const HELDDEST held = holdDest();
    show();
    if (stopAsked(WERROR)) return ASKED::STOPPED;
    return destStillHeld(held) ? ASKED::ANSWERED : ASKED::ANOTHERDISK;
}

// Offers (or, with the force flag, just runs) the format; the refusals and the
// failure alert are shown here. True when another diskette came in at the
// question.
bool formatDest(std::uint16_t& WERROR) {
    if (SFORMATCOMPATH.empty()) {
        ALERTS0::SHOWALERT(2, ALERTS0::ALERT16_NOFORMAT);
        WERROR = CONERRREFUSED;
        return false;
    }
    if (!FFORCEFORMAT && !FNEWIMAGE) {
        const ASKED a = askAboutDest([] { ALERTS0::SHOWALERT(2, ALERTS0::ALERT6_FORMAT); }, WERROR);
        if (a != ASKED::ANSWERED) return a == ASKED::ANOTHERDISK;
        if (!answeredYes()) {
            WERROR = CONERRREFUSED;
            return false;
        }
    }
    FORMATDISK(WERROR);
    if (WERROR != 0) ALERTS0::SHOWALERT(2, ALERTS0::ALERT19_FORMATFAILED);
    return false;
}

// The diskette now in the drive is the one the last copy went onto, as that
// copy left it.
bool sameAsLastCopy() {
    if (!FLASTCOPYKNOWN) return false;
    dos::MediumIdentity now;
    return dos::mediumIdentity(BDESTDRIVE(), now) == 0 && now == RECLASTCOPYDISK;
}

// Alert 20, with its own help page.
void askWriteAgain() {
    ALERTS0::SAPPALERTSTR = NUMFMT::WZEROPAD(WLASTCOPY, 4);
    const std::uint16_t WKEPTHELP = SYSIO::CURRENTHELPNUM;
    SYSIO::CURRENTHELPNUM = CONWRITEAGAINHELP;
    ALERTS0::SHOWALERT(2, ALERTS0::ALERT20_SAMEDISK);
    SYSIO::CURRENTHELPNUM = WKEPTHELP;
}

std::uint16_t eraseFile(const String& name) {
    rtl::FileRec f;
    rtl::assign(f, name.sv());
    rtl::erase(f);
    return rtl::ioResult();
}

// Stops an erase with the alert of what refused it.
bool refused(std::uint16_t err, std::uint16_t& WERROR) {
    con::writeLn();
    showIoError(err);
    WERROR = err;
    return false;
}

// A diskette: every entry below dir goes, whatever its attributes, and each
// subfolder with everything in it, deepest first. Only the label stays. Each
// step leaves the file system whole, so a medium error in between stops the
// erase on a sound diskette.
bool eraseTree(const String& dir, std::uint16_t& WERROR) {
    constexpr std::uint8_t LOCKED = dos::ATTR_READ_ONLY | dos::ATTR_HIDDEN | dos::ATTR_SYSTEM;
    dos::SearchRec srec{};
    std::uint16_t status = searchIn(dir, srec);
    for (; status == 0; status = nextEntry(srec)) {
        if (srec.attr & dos::ATTR_VOLUME) continue;
        const String name = dir + srec.name;
        const bool sub = (srec.attr & dos::ATTR_DIRECTORY) != 0;
        if (sub) {
            // its entries could not be named any more
            if (name.length() + 1 + 12 > String::capacity)
                return refused(dos::ERR_PATH_NOT_FOUND, WERROR);
            if (!eraseTree(name + "\\", WERROR)) return false;
        }
        con::write(("Erasing " + name + "...").sv());
        std::uint16_t err = 0;
        if (srec.attr & LOCKED) err = dos::setAttributes(name.sv(), 0);
        if (err == 0) err = sub ? dos::removeDir(name.sv()) : dos::Status(eraseFile(name));
        if (err != 0) return refused(err, WERROR);
        con::write("done.");
        con::writeLn();
    }
    if (status >= dos::ERR_WRITE_PROTECTED) return refused(status, WERROR);
    return true;
}

bool plainFile(const dos::SearchRec& srec) {
    constexpr std::uint8_t NOTPLAIN =
        dos::ATTR_DIRECTORY | dos::ATTR_VOLUME | dos::ATTR_HIDDEN | dos::ATTR_SYSTEM;
    return (srec.attr & NOTPLAIN) == 0;
}

// A folder destination is the operator's own host folder: its plain files go,
// its subfolders and hidden files stay. A read-only file refuses the folder
// before anything is deleted.
bool eraseFolderFiles(std::uint16_t& WERROR) {
    dos::SearchRec srec{};
    for (std::uint16_t status = searchDest(srec); status == 0; status = nextEntry(srec))
        if (plainFile(srec) && (srec.attr & dos::ATTR_READ_ONLY)) {
            showIoError(dos::ERR_ACCESS_DENIED);
            WERROR = dos::ERR_ACCESS_DENIED;
            return false;
        }
    for (std::uint16_t status = searchDest(srec); status == 0; status = nextEntry(srec)) {
        if (!plainFile(srec)) continue;
        const String name = SDESTPATH + srec.name;
        con::write(("Erasing " + name + "...").sv());
        if (std::uint16_t err = eraseFile(name)) return refused(err, WERROR);
        con::write("done.");
        con::writeLn();
    }
    return true;
}

// An 8.3 name of the image's own: the search for that file finds it.
bool imageHolds(const Str<12>& name) {
    for (FarPtr p = PFIRST; !p.isNil();) {
        RECFILEDAT rec = pc::mem().get<RECFILEDAT>(p);
        if (rec.S.name == name) return true;
        p = rec.PNEXTREC.ptr();
    }
    return false;
}

// A file found on the destination: its bytes and its directory entries
// become room for the copy that replaces it.
void countFound(const dos::SearchRec& hit, std::int64_t& bytes, std::int32_t& entries) {
    bytes += hit.size < 0 ? 0 : hit.size;
    std::string lfn;
    if (dos::getLongName((SDESTPATH + hit.name).sv(), lfn) != 0) lfn.clear();
    entries += 1 + dos::longNameEntries(hit.name.sv(), lfn);
}

// A folder with a fixed number of entries (the root of a diskette) must hold
// one for each file and those of its long name, less what the files replaced
// give back: a source of more would be refused part way through the copy.
// False, after alert 5 with the counts, when it cannot.
bool roomForEntries(std::int32_t LENTRIESFOUND, std::uint16_t& WERROR) {
    std::int32_t free = -1;
    if (dos::freeDirEntries(SDESTPATH.sv(), free) != 0 || free < 0) return true;
    const std::int32_t needed = LENTRIESNEEDED() - LENTRIESFOUND;
    if (needed <= free) return true;
    ALERTS0::SAPPALERTSTR = "Root folder: " + NUMFMT::SSTRING(needed) + " entries needed, " +
                            NUMFMT::SSTRING(free) + " free.";
    ALERTS0::SHOWALERT(2, ALERTS0::ALERT5_NOROOM);
    WERROR = CONERRREFUSED;
    return false;
}

// An empty diskette, freshly formatted, erased or as it came, gets no room
// check of its bytes (the source's limit is a diskette's), but its root
// must still have an entry for every file.
bool emptyDestReady(bool FANOTHERDISK, std::uint16_t& WERROR) {
    if (!FANOTHERDISK && WERROR == 0) (void)roomForEntries(0, WERROR);
    return FANOTHERDISK;
}

// Alert 10 says only that the drive is not ready; what the host says of it
// goes into the destination window, below the alert, where the operator can
// read it while the alert waits.
std::string DRIVECAUSE(const dos::ExtendedError& e) {
    const std::string host(e.host.sv()), place(e.place.sv());
    switch (e.fault.cause) {
    case dos::MediumCause::NoImage: return host + " does not exist";
    case dos::MediumCause::NoDiskette: return "no diskette in " + host;
    case dos::MediumCause::NotMedium: return host + " is not a diskette image or drive";
    case dos::MediumCause::NoAccess:
        return "permission denied on " + host +
               (e.fault.device ? " (see README: real drives)" : "");
    case dos::MediumCause::Locked:
    case dos::MediumCause::InUse: return host + " is in use by another program";
    case dos::MediumCause::Mounted: return host + " is mounted at " + place + " (unmount it first)";
    case dos::MediumCause::FixedDisk: return host + " is not a removable drive";
    case dos::MediumCause::None: break;
    }
    return {};
}

constexpr int CONCAUSELINE = 12; // the first line of the window below alert 10
constexpr int CONDESTWIDTH = 39;

void SHOWDRIVECAUSE() {
    CLEARDESTWINDOW();
    dos::ExtendedError e;
    if (dos::extendedError(BDESTDRIVE(), e) != 0) return;
    std::string text = DRIVECAUSE(e);
    // broken at blanks where it can be, a long path wherever it must
    for (int line = CONCAUSELINE; !text.empty() && line <= 19; ++line) {
        std::size_t n = text.size();
        if (n > CONDESTWIDTH) {
            std::size_t blank = text.rfind(' ', CONDESTWIDTH);
            n = blank == std::string::npos || blank == 0 ? CONDESTWIDTH : blank;
        }
        con::gotoXY(1, line);
        con::write(text.substr(0, n));
        text.erase(0, n);
        if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    }
}

} // namespace

std::int32_t LENTRIESNEEDED() {
    std::int32_t n = 0;
    for (FarPtr p = PFIRST; !p.isNil();) {
        RECFILEDAT rec = pc::mem().get<RECFILEDAT>(p);
        n += 1 + dos::longNameEntries(rec.S.name.sv(), SLONGNAME(rec).sv());
        p = rec.PNEXTREC.ptr();
    }
    return n;
}

std::uint8_t BDRIVEOF(const String& path) {
    if (path.ch(2) != ':') return 0;
    std::uint8_t letter = upcase(path.ch(1));
    return letter >= 'A' && letter <= 'Z' ? letter - 64 : 0xFF;
}

std::uint8_t BDESTDRIVE() {
    // a destination without a drive is on the current one, DOS's drive 0
    return BDRIVEOF(SDESTPATH);
}

void CLEARDESTWINDOW() {
    con::window(41, 6, 79, 24);
    con::clrScr();
}

namespace {

// One look at the diskette in the drive, made ready as DODESTDIR says; true
// when another diskette was put in while a question about this one waited.
bool prepareDest(std::uint16_t& WERROR) {
    rtl::clearIoStatus();
    dos::SearchRec srec{};
    std::uint16_t status = searchDest(srec);
    // an image the command line named that is not there yet is made, blank
    if (status == dos::ERR_NOT_READY &&
        dos::makeMissingImage(BDESTDRIVE(), static_cast<std::uint32_t>(LFORMATBYTES())) == 0)
        status = searchDest(srec);

    if (status == dos::ERR_NOT_READY) {
        while (status == dos::ERR_NOT_READY) {
            // no door to close on a fixed disk
            if (REFUSEDASFIXEDDISK(BDESTDRIVE())) {
                WERROR = CONERRREFUSED;
                return false;
            }
            SHOWDRIVECAUSE();
            ALERTS0::SHOWALERT(2, ALERTS0::ALERT10_NOTREADY);
            if (stopAsked(WERROR)) return false;
            if (SYSIO::CHALERTKEYTYPED == SYSIO::WESCAPE) {
                WERROR = CONERRREFUSED;
                return false;
            }
            status = searchDest(srec);
        }
        CLEARDESTWINDOW(); // the cause is gone
    }
    // a folder that is not there holds nothing to list or erase, and takes no copy
    if (status == dos::ERR_PATH_NOT_FOUND) {
        ALERTS0::SAPPALERTSTR = SDESTPATH;
        ALERTS0::SHOWALERT(2, ALERTS0::ALERT26_NODESTFOLDER);
        WERROR = CONERRREFUSED;
        return false;
    }

    // Enter pressed twice with no diskette swapped makes no second copy unasked.
    if (sameAsLastCopy()) {
        const ASKED a = askAboutDest(askWriteAgain, WERROR);
        if (a != ASKED::ANSWERED) return a == ASKED::ANOTHERDISK;
        if (!answeredYes()) {
            WERROR = CONERRREFUSED;
            return false;
        }
    }
    // A diskette whose files share clusters would be made worse by any write
    // or erase: to this program it is unknown media, offered for formatting.
    if (status != dos::ERR_GENERAL_FAILURE &&
        dos::checkMedium(BDESTDRIVE()) == dos::ERR_UNKNOWN_MEDIA)
        status = dos::ERR_UNKNOWN_MEDIA;

    // The force flag promises a format of every diskette, formatted or not;
    // a folder is none, and is never formatted.
    const bool FFORCED = FFORCEFORMAT && !destIsFixed();
    if (FFORCED || status == dos::ERR_GENERAL_FAILURE || status == dos::ERR_UNKNOWN_MEDIA)
        return emptyDestReady(formatDest(WERROR), WERROR);
    if (status == dos::ERR_NO_MORE_FILES) return emptyDestReady(false, WERROR);

    CLEARDESTWINDOW();
    for (status = searchDest(srec); status == 0; status = nextEntry(srec))
        con::writeLn(srec.name.sv());

    if (FERASEDEST) {
        ERASEDEST(WERROR);
        if (WERROR != 0) return false;
    } else {
        ALERTS0::CHERASEDEFAULT = destIsFixed() ? 'N' : 'Y';
        const ASKED a = askAboutDest([] { ALERTS0::SHOWALERT(2, ALERTS0::ALERT3_ERASE); }, WERROR);
        if (a != ASKED::ANSWERED) return a == ASKED::ANOTHERDISK;
        if (answeredYes()) {
            ERASEDEST(WERROR);
            if (WERROR != 0) return false;
        }
    }

    if (searchDest(srec) == dos::ERR_NO_MORE_FILES) return emptyDestReady(false, WERROR);

    con::write("Scanning for source files...");
    std::int64_t LSOURCEFOUND = 0;
    std::int32_t LENTRIESFOUND = 0;
    bool FSOURCEFOUND = false;
    for (FarPtr p = PFIRST; !p.isNil();) {
        RECFILEDAT rec = pc::mem().get<RECFILEDAT>(p);
        // A file is found by its 8.3 name, and by its long name under another
        // 8.3 name: the copy replaces both.
        dos::SearchRec hit{};
        dos::findFirst((SDESTPATH + rec.S.name).sv(), ALLENTRIES, hit);
        bool byName = dos::DosError == 0;
        if (byName) countFound(hit, LSOURCEFOUND, LENTRIESFOUND);
        FSOURCEFOUND = FSOURCEFOUND || byName;
        if (String lfn = SLONGNAME(rec); !lfn.empty()) {
            dos::SearchRec other{};
            if (dos::findLongName(SDESTPATH.sv(), lfn.sv(), other) == 0 &&
                !imageHolds(other.name)) {
                countFound(other, LSOURCEFOUND, LENTRIESFOUND);
                FSOURCEFOUND = true;
            }
        }
        p = rec.PNEXTREC.ptr();
    }
    con::write("done.");
    con::writeLn();

    // Files the operator will not have replaced cannot be kept under a copy
    // that writes every source file afresh: N refuses the diskette.
    if (!FOVERWRITEDEST && FSOURCEFOUND) {
        const ASKED a =
            askAboutDest([] { ALERTS0::SHOWALERT(2, ALERTS0::ALERT4_OVERWRITE); }, WERROR);
        if (a != ASKED::ANSWERED) return a == ASKED::ANOTHERDISK;
        if (!answeredYes()) {
            WERROR = CONERRREFUSED;
            return false;
        }
    }

    std::int64_t LSIZE = std::int64_t{dos::diskFree(BDESTDRIVE())} + LSOURCEFOUND;
    if (LSIZE < LTOTALNEEDED) {
        WERROR = CONERRREFUSED;
        ALERTS0::SAPPALERTSTR = "";
        ALERTS0::SHOWALERT(2, ALERTS0::ALERT5_NOROOM);
        return false;
    }
    (void)roomForEntries(LENTRIESFOUND, WERROR);
    return false;
}

} // namespace

void DODESTDIR(std::uint16_t& WERROR) {
    // A diskette put in while a question about another waited is met as one
    // just inserted: nothing answered about the other applies to it.
    while (prepareDest(WERROR)) WERROR = 0;
}

void FORMATDISK(std::uint16_t& WERROR) {
    SHELL::SHELLTO(SFORMATCOMPATH, SFORMATCOMPARMS, "TORNELIX");
    WERROR = dos::DosError;
    // no room for the shell level: nothing ran, whatever DosError says
    if (SHELL::WENVIRERROR != 0 && WERROR == 0) WERROR = dos::ERR_NOT_ENOUGH_MEMORY;
    if (WERROR != 0) return;
    // The format program's own verdict counts: one that failed has left the
    // old diskette as it was, and nothing goes onto it unasked.
    if (dos::dosExitCode() != 0) {
        WERROR = CONERRREFUSED;
        return;
    }

    dos::SearchRec srec{};
    std::uint16_t status = searchDest(srec);
    if (status != 0 && status != dos::ERR_NO_MORE_FILES) {
        WERROR = CONERRREFUSED;
        return;
    }

    rtl::clearIoStatus();
    rtl::FileRec test;
    rtl::assign(test, (SDESTPATH + "TORNELIX.TST").sv());
    rtl::rewrite(test, 128);
    WERROR = rtl::ioResult();
    if (WERROR == dos::ERR_WRITE_PROTECTED) {
        ALERTS0::SHOWALERT(2, ALERTS0::ALERT18_WRITEPROTECTED);
        return;
    }
    rtl::close(test);
    rtl::clearIoStatus();
    rtl::erase(test);
    rtl::clearIoStatus();
    WERROR = 0;
}

void ERASEDEST(std::uint16_t& WERROR) {
    rtl::clearIoStatus();
    if (destIsFixed())
        eraseFolderFiles(WERROR);
    else
        eraseTree(SDESTPATH, WERROR);
}

} // namespace TORNELIX

// Writing one copy from the image, the copy cycle of GO, and the status line.
#include "program/copyengine.h"

#include "alerts/alerts0.h"
#include "dirvideo/dirvideo.h"
#include "platform/dos/dos.h"
#include "platform/dos/untyped.h"
#include "platform/rtl/console.h"
#include "platform/rtl/system.h"
#include "program/copylog.h"
#include "program/serialnum.h"
#include "program/settings.h"
#include "shell/shell.h"
#include "sysio/alert.h"
#include "sysio/keyassgn.h"
#include "util/fileio.h"
#include "util/numfmt.h"

#include <array>
#include <cstring>

namespace TORNELIX {

using namespace platform;

void showIoError(std::uint16_t err) {
    if (err == dos::ERR_WRITE_PROTECTED) {
        ALERTS0::SHOWALERT(2, ALERTS0::ALERT18_WRITEPROTECTED);
    } else {
        ALERTS0::SAPPALERTSTR = NUMFMT::SSTRING(err);
        ALERTS0::SHOWALERT(1, ALERTS0::DOSALERT0_IOERROR);
    }
}

namespace {
// "64 MB", "2.0 GB"
String sizeText(std::uint64_t bytes) {
    constexpr std::uint64_t MB = 1024 * 1024, GB = 1024 * MB;
    if (bytes < GB)
        return NUMFMT::SSTRING(static_cast<std::int32_t>((bytes + MB / 2) / MB)) + " MB";
    const auto tenths = static_cast<std::int32_t>((bytes * 10 + GB / 2) / GB);
    return NUMFMT::SSTRING(tenths / 10) + "." + NUMFMT::SSTRING(tenths % 10) + " GB";
}
} // namespace

bool REFUSEDASFIXEDDISK(std::uint8_t drive) {
    dos::ExtendedError e;
    if (dos::extendedError(drive, e) != 0 || e.fault.cause != dos::MediumCause::FixedDisk)
        return false;
    ALERTS0::SAPPALERTSTR = e.host + ", " + sizeText(e.fault.size);
    ALERTS0::SHOWALERT(2, ALERTS0::ALERT21_FIXEDDISK);
    return true;
}

namespace {

constexpr std::uint8_t HLINE = 196;
constexpr std::uint8_t TJUNCTION = 194;
// The copy counter's part of the status line starts here; the destination
// part must end before it.
constexpr std::uint16_t COPYPARTCOL = 60;

void noteLastCopy() {
    FLASTCOPYKNOWN = dos::mediumIdentity(BDESTDRIVE(), RECLASTCOPYDISK) == 0;
    WLASTCOPY = WCOPY;
}

String copyPart() {
    return " Copy " + NUMFMT::WZEROPAD(WCOPY, 4) + " of " + NUMFMT::WZEROPAD(WNUMCOPIES, 4) + " ";
}

// Writes one file of the image; false when it failed (alert shown, WERROR set).
// The serial-number file is written from a copy of each chunk with the stamp
// laid over it: the image keeps its own bytes.
bool writeOneFile(FarPtr REC, const RECFILEDAT& rec, std::uint16_t& WERROR) {
    using namespace DIRVIDEO;
    RECFUELGAUGETYPE RECFUEL{};
    String name(rec.S.name.sv());
    INITFUELGAUGE(RECFUEL, " " + SDESTPATH + name + " ", ATTRIBUTE(14, 4), rec.S.size,
                  ATTRIBUTE(15, 1), ATTRIBUTE(15, 1), ATTRIBUTE(7, 0), ATTRIBUTE(14, 0), 10, 30);

    rtl::FileRec INF;
    rtl::assign(INF, (SDESTPATH + name).sv());
    rtl::rewriteLong(INF, SLONGNAME(rec).sv(), 1);
    std::uint16_t WIOERR = rtl::ioResult();
    if (WIOERR != 0) {
        showIoError(WIOERR);
        WERROR = WIOERR;
        return false;
    }

    DRAWFUELGAUGE(RECFUEL);
    const bool stamped = REC == PSERIALREC;
    std::array<std::uint8_t, CONCHUNKSIZE> chunk{};
    std::int32_t offset = 0;
    for (PN = rec.PMEMREC.ptr(); !PN.isNil();) {
        FarPtr next = pc::mem().get<FarPtr>(PN);
        std::uint16_t size = pc::mem().word(PN.plus(OFSWSIZE));
        if (stamped) {
            pc::mem().read(PN.plus(OFSWBUFFER), chunk.data(), size);
            STAMPCHUNK(REC, offset, chunk.data(), size);
            FILEIO::WRITEOUT(INF, chunk.data(), size);
        } else {
            FILEIO::WRITEOUT(INF, PN.plus(OFSWBUFFER), size);
        }
        offset += size;
        if (FILEIO::WNUMREADWRITTEN != size) {
            DISPOSEFUELGAUGE(RECFUEL);
            rtl::close(INF);
            rtl::clearIoStatus();
            ALERTS0::SHOWALERT(2, ALERTS0::ALERT8_NOTWRITTEN);
            WERROR = CONERRNOTWRITTEN;
            return false;
        }
        UPDATEFUELGAUGE(RECFUEL, size);
        PN = next;
    }

    dos::DosError = 0;
    FILEIO::SETFILEDATETIME(INF, rec.S.time);
    if (INF.mode != rtl::fmClosed) {
        std::uint16_t err = dos::DosError;
        DISPOSEFUELGAUGE(RECFUEL);
        if (err == 0) {
            // The date was taken and the close failed: the handle went with
            // it, and what was kept for the close did not reach the diskette.
            INF.mode = rtl::fmClosed;
            err = CONERRNOTWRITTEN;
        } else {
            rtl::close(INF);
            rtl::clearIoStatus();
        }
        // A refused date (or a tab moved meanwhile) says so; any other failure
        // here is the drive's: bytes that did not arrive.
        if (err == dos::ERR_INVALID_DATA || err == dos::ERR_WRITE_PROTECTED) {
            showIoError(err);
        } else {
            ALERTS0::SHOWALERT(2, ALERTS0::ALERT8_NOTWRITTEN);
            err = CONERRNOTWRITTEN;
        }
        WERROR = err;
        return false;
    }
    DISPOSEFUELGAUGE(RECFUEL);
    return true;
}

// One file read back from the diskette: contents (stamped), size and date as in
// the image.
bool verifyOneFile(FarPtr REC, const RECFILEDAT& rec, DIRVIDEO::RECFUELGAUGETYPE& RECFUEL) {
    rtl::FileRec INF;
    rtl::assign(INF, (SDESTPATH + String(rec.S.name.sv())).sv());
    std::uint8_t mode = rtl::FileMode;
    rtl::FileMode = 0;
    rtl::reset(INF, 1);
    rtl::FileMode = mode;
    if (rtl::ioResult() != 0) return false;
    std::int32_t stamp = 0;
    dos::getFTime(INF, stamp);
    bool same = dos::DosError == 0 && stamp == rec.S.time && rtl::fileSize(INF) == rec.S.size;
    std::array<std::uint8_t, CONCHUNKSIZE> onDisk{}, inImage{};
    std::int32_t offset = 0;
    for (PN = rec.PMEMREC.ptr(); same && !PN.isNil();) {
        FarPtr next = pc::mem().get<FarPtr>(PN);
        std::uint16_t size = pc::mem().word(PN.plus(OFSWSIZE));
        FILEIO::READOUT(INF, onDisk.data(), size);
        pc::mem().read(PN.plus(OFSWBUFFER), inImage.data(), size);
        STAMPCHUNK(REC, offset, inImage.data(), size);
        offset += size;
        same = FILEIO::WNUMREADWRITTEN == size &&
               std::memcmp(onDisk.data(), inImage.data(), size) == 0;
        if (same) DIRVIDEO::UPDATEFUELGAUGE(RECFUEL, size);
        PN = next;
    }
    rtl::clearIoStatus();
    rtl::close(INF);
    rtl::clearIoStatus();
    return same;
}

// Every file of the copy read back, under a gauge of its own.
bool verifyCopy() {
    using namespace DIRVIDEO;
    std::int32_t total = 0;
    for (P = PFIRST; !P.isNil(); P = pc::mem().get<RECFILEDAT>(P).PNEXTREC.ptr())
        total += pc::mem().get<RECFILEDAT>(P).S.size;
    RECFUELGAUGETYPE RECFUEL{};
    INITFUELGAUGE(RECFUEL, " Verifying " + SDESTPATH + " ", ATTRIBUTE(14, 4), total,
                  ATTRIBUTE(15, 1), ATTRIBUTE(15, 1), ATTRIBUTE(7, 0), ATTRIBUTE(14, 0), 10, 30);
    DRAWFUELGAUGE(RECFUEL);
    bool same = true;
    for (P = PFIRST; same && !P.isNil();) {
        RECFILEDAT rec = pc::mem().get<RECFILEDAT>(P);
        same = verifyOneFile(P, rec, RECFUEL);
        P = rec.PNEXTREC.ptr();
    }
    DISPOSEFUELGAUGE(RECFUEL);
    return same;
}

} // namespace

void WRITESOURCE(std::uint16_t& WERROR) {
    rtl::clearIoStatus();
    WFILESWRITTEN = 0;
    LBYTESWRITTEN = 0;
    FVERIFYFAILED = false;
    for (P = PFIRST; !P.isNil();) {
        RECFILEDAT rec = pc::mem().get<RECFILEDAT>(P);
        if (!writeOneFile(P, rec, WERROR)) return;
        ++WFILESWRITTEN;
        LBYTESWRITTEN += rec.S.size;
        P = rec.PNEXTREC.ptr();
    }
    if (!FNUMBERDISKETTE(WCOPY, WERROR)) return;
    // A copy counts once the diskette holds it: the operator may take it out
    // at the next prompt.
    bool held = dos::diskReset(BDESTDRIVE(), FVERIFYCOPY) == 0;
    if (held && FVERIFYCOPY) FVERIFYFAILED = !(verifyCopy() && FNUMBERREADSBACK());
    if (!held || FVERIFYFAILED) {
        ALERTS0::SHOWALERT(2, ALERTS0::ALERT8_NOTWRITTEN);
        WERROR = CONERRNOTWRITTEN;
    }
}

namespace {

void RUNCOPIES() {
    std::uint16_t WERR = 0;
    // An image read from another directory than the one now set would copy
    // the wrong files.
    if (!PFIRST.isNil() && !(SIMAGEPATH == SSOURCEPATH)) DISCARDSOURCE();
    if (PFIRST.isNil()) {
        LOADSOURCE(WERR);
        if (WERR != 0) return;
        // a diskette written from another image holds no copy of this one
        FLASTCOPYKNOWN = false;
    }
    // A finished run asked for again is a new run of the same number.
    if (WCOPY >= WNUMCOPIES) {
        if (!FADVANCESERIALSTART()) return;
        WCOPY = 0;
        DRAWCOPY();
    }

    bool FDONE = false;
    FSTOPCOPIES = false;
    // A series has no diskette to insert: the first prompt is the go-ahead
    // for them all, and a copy that fails ends them.
    const bool FSERIES = FSERIESDEST();
    bool FASKED = false;
    // the parking notices would sound their tones for every image
    const bool FNOTICES = SHELL::FSHOWSHELLALERT;
    if (FSERIES) SHELL::FSHOWSHELLALERT = false;
    while (!FDONE) {
        // nothing is touched for a copy that cannot carry its number
        if (!FCOPYNUMBERABLE(static_cast<std::uint16_t>(WCOPY + 1))) break;
        if (!FSERIES || !FASKED) {
            ALERTS0::SHOWALERT(2, ALERTS0::ALERT11_INSERTDISK);
            FASKED = true;
            if (SYSIO::CHALERTKEYTYPED == SYSIO::WESCAPE) {
                FDONE = true;
                continue;
            }
        } else if (FSTOPBETWEENIMAGES()) {
            FDONE = true;
            continue;
        }
        if (FSERIES && !NEWSERIESIMAGE()) {
            FDONE = true;
            continue;
        }
        DIRVIDEO::CURSORON();
        WERR = 0;
        FNEWIMAGE = FSERIES;
        DODESTDIR(WERR);
        FNEWIMAGE = false;
        if (WERR != 0) {
            if (FSERIES) DROPSERIESIMAGE();
            FDONE = FSTOPCOPIES || FSERIES;
            continue;
        }
        ++WCOPY;
        DRAWCOPY();
        CLEARDESTWINDOW();
        if (FSERIES) rtl::console::writeLn(SIMAGENAME.sv());
        WRITESOURCE(WERR);
        const std::uint16_t WTHISCOPY = WCOPY;
        // A failed copy is not counted; the status line keeps its number, the
        // copy that is tried again on the next diskette.
        if (WERR != 0) {
            --WCOPY;
            if (FSERIES) {
                DROPSERIESIMAGE();
                FDONE = true;
            }
        } else {
            FSERIESIMAGEOPEN = false;
            noteLastCopy();
        }
        LOGCOPY(WTHISCOPY, WERR);
        if (WCOPY >= WNUMCOPIES) FDONE = true;
    }
    SHELL::FSHOWSHELLALERT = FNOTICES;
    DIRVIDEO::CURSOROFF();
    CLEARDESTWINDOW();
}

} // namespace

void GOCOMPANION() {
    // A report of the work is read before it closes, and a stop typed while
    // the work ran ends the copies at their next question.
    ALERTS0::FCOPYCYCLE = true;
    RUNCOPIES();
    ALERTS0::FCOPYCYCLE = false;
    SYSIO::FSTOPHELD = false;
}

void DRAWSOURCELINE() {
    SSOURCEPATH = FILEIO::FVALIDPATH(SSOURCEPATH);
    String text = " SOURCE: " + SSOURCEPATH + " ";
    while (text.length() < 37) text.push(HLINE);
    text.setLength(37);
    text.push(TJUNCTION).push(HLINE);
    text += " DEST: ";
    text += SDESTPATH;
    text += " ";
    // A long destination is cut where the copy part begins, and a short one
    // leaves no trace of a longer one drawn before it.
    constexpr std::size_t room = COPYPARTCOL - 3;
    while (text.length() < room) text.push(HLINE);
    text.setLength(room);
    DIRVIDEO::DIRECTWRITENOATTR(text, 5, 3);
    DIRVIDEO::DIRECTWRITENOATTR(copyPart(), 5, COPYPARTCOL);
}

void DRAWCOPY() {
    // With a five-digit count the target moves right: the whole part follows.
    if (WCOPY > 9999) {
        DIRVIDEO::DIRECTWRITENOATTR(copyPart(), 5, COPYPARTCOL);
        return;
    }
    DIRVIDEO::DIRECTWRITENOATTR(NUMFMT::WZEROPAD(WCOPY, 4), 5, 66);
}

} // namespace TORNELIX

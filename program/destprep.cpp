// Preparing a destination diskette: waiting for the drive, formatting,
// listing and erasing a used diskette, counting what will be overwritten, and
// checking that the image fits.
#include "program/copyengine.h"

#include "alerts/alerts0.h"
#include "platform/dos/dos.h"
#include "platform/dos/untyped.h"
#include "platform/rtl/console.h"
#include "platform/rtl/system.h"
#include "program/settings.h"
#include "shell/shell.h"
#include "sysio/alert.h"
#include "util/numfmt.h"

namespace TORNELIX {

using namespace platform;
namespace con = platform::rtl::console;

namespace {

constexpr std::uint8_t ALLENTRIES = 63;
constexpr std::uint8_t ESCKEY = 27;
constexpr std::uint16_t NOTENOUGHMEMORY = 8;

std::uint16_t searchDest(dos::SearchRec& srec) {
    dos::findFirst((SDESTPATH + "*.*").sv(), ALLENTRIES, srec);
    return dos::DosError;
}

bool answeredYes() {
    return upcase(SYSIO::CHALERTKEYTYPED) == 'Y';
}

void showIoError(std::uint16_t err) {
    if (err == dos::ERR_WRITE_PROTECTED) {
        ALERTS0::SHOWALERT(2, 18);
    } else {
        ALERTS0::SAPPALERTSTR = NUMFMT::SSTRING(err);
        ALERTS0::SHOWALERT(1, 0);
    }
}

// Offers (or, with the force flag, just runs) the format; the refusals and the
// failure alert are shown here.
void formatDest(std::uint16_t& WERROR) {
    if (SFORMATCOMPATH.empty()) {
        ALERTS0::SHOWALERT(2, 16);
        WERROR = 1;
        return;
    }
    if (!FFORCEFORMAT) {
        ALERTS0::SHOWALERT(2, 6);
        if (!answeredYes()) {
            WERROR = 1;
            return;
        }
    }
    FORMATDISK(WERROR);
    if (WERROR != 0) ALERTS0::SHOWALERT(2, 19);
}

} // namespace

void CLEARDESTWINDOW() {
    con::window(41, 6, 79, 24);
    con::clrScr();
}

void DODESTDIR(std::uint16_t& WERROR) {
    rtl::ioResult();
    dos::SearchRec srec{};
    std::uint16_t status = searchDest(srec);

    while (status == dos::ERR_NOT_READY) {
        ALERTS0::SHOWALERT(2, 10);
        if (SYSIO::CHALERTKEYTYPED == ESCKEY) {
            WERROR = 1;
            return;
        }
        status = searchDest(srec);
    }

    // The force flag promises a format of every diskette, formatted or not.
    if (FFORCEFORMAT || status == dos::ERR_GENERAL_FAILURE || status == dos::ERR_UNKNOWN_MEDIA) {
        formatDest(WERROR);
        return;
    }
    if (status == dos::ERR_NO_MORE_FILES) return;

    CLEARDESTWINDOW();
    status = searchDest(srec);
    while (status == 0) {
        con::writeLn(srec.name.sv());
        dos::findNext(srec);
        status = dos::DosError;
    }

    if (FERASEDEST) {
        ERASEDEST(WERROR);
        if (WERROR != 0) return;
    } else {
        ALERTS0::SHOWALERT(2, 3);
        if (answeredYes()) {
            ERASEDEST(WERROR);
            if (WERROR != 0) return;
        }
    }

    if (searchDest(srec) == dos::ERR_NO_MORE_FILES) return;

    con::write("Scanning for source files...");
    std::int64_t LSOURCEFOUND = 0;
    bool FSOURCEFOUND = false;
    for (FarPtr p = PFIRST; !p.isNil();) {
        RECFILEDAT rec = pc::mem().get<RECFILEDAT>(p);
        dos::SearchRec hit{};
        dos::findFirst((SDESTPATH + rec.S.name).sv(), ALLENTRIES, hit);
        if (dos::DosError == 0) {
            LSOURCEFOUND += hit.size < 0 ? 0 : hit.size;
            FSOURCEFOUND = true;
        }
        p = rec.PNEXTREC.ptr();
    }
    con::write("done.");
    con::writeLn();

    // Files the operator will not have replaced cannot be kept under a copy
    // that writes every source file afresh: N refuses the diskette.
    if (!FOVERWRITEDEST && FSOURCEFOUND) {
        ALERTS0::SHOWALERT(2, 4);
        if (!answeredYes()) {
            WERROR = 1;
            return;
        }
    }

    std::uint8_t letter = upcase(SDESTPATH.ch(1));
    std::uint8_t driveNum = letter >= 'A' && letter <= 'Z' ? letter - 64 : 0xFF;
    std::int64_t LSIZE = std::int64_t{dos::diskFree(driveNum)} + LSOURCEFOUND;
    if (LSIZE < LTOTALNEEDED) {
        WERROR = 1;
        ALERTS0::SHOWALERT(2, 5);
    }
}

void FORMATDISK(std::uint16_t& WERROR) {
    SHELL::SHELLTO(SFORMATCOMPATH, SFORMATCOMPARMS, "TORNELIX");
    WERROR = dos::DosError;
    // no room for the shell level: nothing ran, whatever DosError says
    if (SHELL::WENVIRERROR != 0 && WERROR == 0) WERROR = NOTENOUGHMEMORY;
    if (WERROR != 0) return;

    dos::SearchRec srec{};
    std::uint16_t status = searchDest(srec);
    if (status != 0 && status != dos::ERR_NO_MORE_FILES) {
        WERROR = 1;
        return;
    }

    rtl::ioResult();
    rtl::FileRec test;
    rtl::assign(test, (SDESTPATH + "TORNELIX.TST").sv());
    rtl::rewrite(test, 128);
    WERROR = rtl::ioResult();
    if (WERROR == dos::ERR_WRITE_PROTECTED) {
        ALERTS0::SHOWALERT(2, 18);
        return;
    }
    rtl::close(test);
    rtl::ioResult();
    rtl::erase(test);
    rtl::ioResult();
    WERROR = 0;
}

void ERASEDEST(std::uint16_t& WERROR) {
    rtl::ioResult();
    dos::SearchRec srec{};
    std::uint16_t status = searchDest(srec);
    while (status == 0) {
        // The label names the diskette and takes no room, and "." and ".." are
        // the directory itself: no erase removes them and none needs to.
        bool dots = srec.name == "." || srec.name == "..";
        if ((srec.attr & dos::ATTR_VOLUME) == 0 && !dots) {
            String name = SDESTPATH + srec.name;
            con::write(("Erasing " + name + "...").sv());
            rtl::FileRec f;
            rtl::assign(f, name.sv());
            rtl::erase(f);
            std::uint16_t err = rtl::ioResult();
            if (err != 0) {
                con::writeLn();
                showIoError(err);
                WERROR = err;
                return;
            }
            con::write("done.");
            con::writeLn();
        }
        dos::findNext(srec);
        status = dos::DosError;
    }
}

} // namespace TORNELIX

// Heap parking: while another program runs, the heap lives in two files in the
// program's state folder, a 4096-byte-record image of the heap and the free
// list as it lies in memory. Both are read back to the very addresses they
// came from. The state folder rather than the program's directory: an
// installed program may not write where it lies.
#include "shell/envir.h"
#include "shell/shell.h"

#include "platform/dos/dos.h"
#include "platform/dos/drive.h"
#include "platform/dos/untyped.h"
#include "platform/rtl/heap.h"
#include "platform/rtl/system.h"
#include "sysio/sysio.h"

#include <vector>

namespace SHELL {

using namespace platform;
using DIRVIDEO::DISPBOXREC;
using DIRVIDEO::SCREENBUFFER;

namespace {

rtl::FileRec HEAPFILE;

// The folder of this run's parking, taken when it parks.
String SPARKINGPATH;

String HEAPFILENAME(const String& HEAPNAME) {
    return SPARKINGPATH + HEAPNAME + ".H$$";
}
String FREEFILENAME(const String& HEAPNAME) {
    return SPARKINGPATH + HEAPNAME + ".F$$";
}

void SAVESLOT() {
    SHELLSAVEBUFF = SCREENBUFFER;
    SHELLDISPREC = DISPBOXREC;
}
void RESTORESLOT() {
    SCREENBUFFER = SHELLSAVEBUFF;
    DISPBOXREC = SHELLDISPREC;
}

void NEXTBLOCK() {
    HEAP.seg = static_cast<std::uint16_t>(HEAP.seg + BLOCKSIZE / 16);
}

// The run-time's file calls leave their status pending; each step takes it.
std::uint16_t STATUS() {
    return rtl::ioResult();
}

void CLOSEIFOPEN() {
    if (HEAPFILE.mode != rtl::fmClosed) {
        rtl::close(HEAPFILE);
        STATUS();
    }
}

void ERASEFILE(const String& NAME) {
    rtl::FileRec f;
    rtl::assign(f, NAME.sv());
    rtl::erase(f);
    STATUS();
}

// Parking files of this run that may still be on disk, and their stem: the
// exit procedure removes them when the program ends before reading them back.
bool FPARKFILESOUT = false;
String SPARKEDSTEM;
rtl::Proc SHELLEXITSAVE = nullptr;

void ERASEBOTH(const String& HEAPNAME) {
    ERASEFILE(HEAPFILENAME(HEAPNAME));
    ERASEFILE(FREEFILENAME(HEAPNAME));
    FPARKFILESOUT = false;
}

void SHELLEXITPROC() {
    rtl::ExitProc = SHELLEXITSAVE;
    if (!FPARKFILESOUT) return;
    STATUS();
    CLOSEIFOPEN();
    ERASEBOTH(SPARKEDSTEM);
    dos::releaseDirectory();
}

// Creates the file for this run alone: any old one goes first, so the new one
// gets its own permissions (the user's only), not those of a leftover.
std::uint16_t CREATEPARKFILE(const String& NAME, std::uint16_t RECSIZE) {
    ERASEFILE(NAME);
    rtl::assign(HEAPFILE, NAME.sv());
    dos::CreateOwnerOnly = true;
    rtl::rewrite(HEAPFILE, RECSIZE);
    dos::CreateOwnerOnly = false;
    return STATUS();
}

// True when the file is there with exactly SIZE bytes.
bool FILEHASSIZE(const String& NAME, std::uint32_t SIZE) {
    rtl::FileRec f;
    rtl::assign(f, NAME.sv());
    std::uint8_t mode = rtl::FileMode;
    rtl::FileMode = 0;
    rtl::reset(f, 1);
    rtl::FileMode = mode;
    if (STATUS() != 0) return false;
    std::int32_t size = rtl::fileSize(f);
    bool fine = STATUS() == 0 && size == static_cast<std::int32_t>(SIZE);
    rtl::close(f);
    STATUS();
    return fine;
}

std::uint16_t OPENPARKFILE(const String& NAME, std::uint16_t RECSIZE) {
    rtl::assign(HEAPFILE, NAME.sv());
    std::uint8_t mode = rtl::FileMode;
    rtl::FileMode = 0;
    rtl::reset(HEAPFILE, RECSIZE);
    rtl::FileMode = mode;
    return STATUS();
}

// One record between the file and memory at P: true when it moved whole.
bool WRITERECORD(pc::FarPtr P) {
    std::uint16_t moved = 0;
    rtl::blockWrite(HEAPFILE, P, 1, moved);
    HEAPIOERR = STATUS();
    return HEAPIOERR == 0 && moved == 1;
}
bool READRECORD(pc::FarPtr P) {
    std::uint16_t moved = 0;
    rtl::blockRead(HEAPFILE, P, 1, moved);
    HEAPIOERR = STATUS();
    return HEAPIOERR == 0 && moved == 1;
}

// The memory is gone: tell the user and end the program cleanly.
void ENDFORLOSTHEAP(const String& HEAPNAME) {
    ERASEBOTH(HEAPNAME);
    // the help pages live on the heap that could not be read back
    SYSIO::PMAINHELP = nullptr;
    SYSIO::PHELPINDEX = nullptr;
    SYSIO::PHELPHOTKEY = nullptr;
    SYSIO::PHELPWITHMORE = nullptr;
    SYSIO::DOALERT(LOSTHEAPALERT);
    rtl::halt(1);
}

} // namespace

void WRITEHEAPTOSYSTEMDIR(const String& HEAPNAME) {
    ORGHEAPORG = rtl::HeapOrg;
    ORGHEAPPTR = rtl::HeapPtr;
    ORGFREEPTR = rtl::FreePtr;
    FHEAPPARKED = false;
    if (rtl::HeapPtr.linear() == rtl::HeapOrg.linear()) return;
    // without a state folder there is nowhere to park: the heap stays
    if (std::uint16_t e = dos::stateDirectory(SPARKINGPATH)) {
        HEAPIOERR = e;
        return;
    }
    // another copy of the program parked in this folder now: its files are
    // not ours to erase or overwrite, so this run goes without parking
    if (!dos::holdDirectory(SPARKINGPATH.sv())) {
        HEAPIOERR = dos::ERR_ACCESS_DENIED;
        return;
    }

    SAVESLOT();
    FPARKFILESOUT = true;
    SPARKEDSTEM = HEAPNAME;
    if (FSHOWSHELLALERT) SYSIO::DOALERT(SAVEHEAPALERT);
    HEAPBLOCKCOUNT =
        static_cast<std::uint16_t>((rtl::HeapPtr.linear() - rtl::HeapOrg.linear()) / BLOCKSIZE + 1);
    FREEBLOCKSIZE = static_cast<std::uint16_t>((0x10000u - rtl::FreePtr.ofs) & 0xFFFFu);
    HEAP = rtl::HeapOrg;

    bool whole = false;
    HEAPIOERR = CREATEPARKFILE(HEAPFILENAME(HEAPNAME), BLOCKSIZE);
    if (HEAPIOERR == 0) {
        whole = true;
        for (std::uint16_t i = 0; i < HEAPBLOCKCOUNT && whole; ++i) {
            whole = WRITERECORD(HEAP);
            NEXTBLOCK();
        }
        if (whole) {
            rtl::close(HEAPFILE);
            HEAPIOERR = STATUS();
            whole = HEAPIOERR == 0;
        }
    }
    if (whole && FREEBLOCKSIZE != 0) {
        HEAPIOERR = CREATEPARKFILE(FREEFILENAME(HEAPNAME), FREEBLOCKSIZE);
        whole = HEAPIOERR == 0 && WRITERECORD(rtl::FreePtr);
        if (whole) {
            rtl::close(HEAPFILE);
            HEAPIOERR = STATUS();
            whole = HEAPIOERR == 0;
        }
    }
    CLOSEIFOPEN();
    // nothing half-written stays behind, and the heap stays in memory
    if (!whole) {
        ERASEBOTH(HEAPNAME);
        dos::releaseDirectory();
    }
    FHEAPPARKED = whole;
    if (FSHOWSHELLALERT) SYSIO::DISPOSEALERT();
    RESTORESLOT();
}

void DISCARDPARKING(const String& HEAPNAME) {
    if (!FHEAPPARKED) return;
    FHEAPPARKED = false;
    ERASEBOTH(HEAPNAME);
    dos::releaseDirectory();
}

void READHEAPFROMSYSTEMDIR(const String& HEAPNAME) {
    rtl::HeapOrg = ORGHEAPORG;
    rtl::HeapPtr = ORGHEAPPTR;
    rtl::FreePtr = ORGFREEPTR;
    if (!FHEAPPARKED) return;
    FHEAPPARKED = false;

    HEAP = rtl::HeapOrg;
    SAVESLOT();
    if (FSHOWSHELLALERT) SYSIO::DOALERT(READHEAPALERT);

    // nothing is read unless both files are there as they were written
    bool fine = FILEHASSIZE(HEAPFILENAME(HEAPNAME),
                            static_cast<std::uint32_t>(HEAPBLOCKCOUNT) * BLOCKSIZE) &&
                (FREEBLOCKSIZE == 0 || FILEHASSIZE(FREEFILENAME(HEAPNAME), FREEBLOCKSIZE));
    if (fine) {
        HEAPIOERR = OPENPARKFILE(HEAPFILENAME(HEAPNAME), BLOCKSIZE);
        fine = HEAPIOERR == 0;
        for (std::uint16_t i = 0; i < HEAPBLOCKCOUNT && fine; ++i) {
            fine = READRECORD(HEAP);
            NEXTBLOCK();
        }
        if (fine) {
            CLOSEIFOPEN();
            ERASEFILE(HEAPFILENAME(HEAPNAME));
        }
    }
    if (fine && FREEBLOCKSIZE != 0) {
        HEAPIOERR = OPENPARKFILE(FREEFILENAME(HEAPNAME), FREEBLOCKSIZE);
        fine = HEAPIOERR == 0 && READRECORD(rtl::FreePtr);
        if (fine) {
            CLOSEIFOPEN();
            ERASEFILE(FREEFILENAME(HEAPNAME));
        }
    }
    CLOSEIFOPEN();
    if (fine) {
        FPARKFILESOUT = false;
        dos::releaseDirectory();
    }
    if (FSHOWSHELLALERT) SYSIO::DISPOSEALERT();
    RESTORESLOT();
    if (!fine) ENDFORLOSTHEAP(HEAPNAME);
}

void REMOVESTALEPARKING() {
    String dir;
    if (dos::stateDirectory(dir) != 0) return;
    // a run parked there now holds the folder: its files are its own
    if (!dos::holdDirectory(dir.sv())) return;
    std::vector<String> stale;
    for (const char* pattern : {"*.H$$", "*.F$$"}) {
        dos::SearchRec srec{};
        for (dos::findFirst((dir + pattern).sv(), 0, srec); dos::DosError == 0; dos::findNext(srec))
            stale.push_back(dir + srec.name);
    }
    for (const String& name : stale) ERASEFILE(name);
    dos::releaseDirectory();
}

void INSTALLPARKINGEXIT() {
    if (rtl::ExitProc == SHELLEXITPROC) return;
    SHELLEXITSAVE = rtl::ExitProc;
    rtl::ExitProc = SHELLEXITPROC;
}

} // namespace SHELL

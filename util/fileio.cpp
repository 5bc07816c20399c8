#include "util/fileio.h"

#include "platform/dos/dos.h"
#include "platform/rtl/system.h"

namespace FILEIO {

namespace dos = platform::dos;
namespace rtl = platform::rtl;
using platform::Str;

namespace {

constexpr std::uint8_t PROGRAMFILES = 7; // read-only, hidden and system files too
constexpr std::uint8_t DIRECTORIES = 16;

String UPPER(const String& S) {
    String R = S;
    for (std::size_t I = 1; I <= R.length(); ++I) {
        std::uint8_t C = R.ch(I);
        if (C >= 'a' && C <= 'z') R.set(I, static_cast<std::uint8_t>(C - 32));
    }
    return R;
}

// After a transfer: a short count without an error is still a failure.
void CHECKCOUNT(std::uint16_t NUMBYTES) {
    if (WFILEIOERR == 0 && WNUMREADWRITTEN != NUMBYTES) {
        WFILEIOERR = WSHORTTRANSFER;
        FFILEOPOK = false;
    }
}

} // namespace

void INIT() {
    WFILEIOERR = 0;
    FFILEOPOK = true;
    WNUMREADWRITTEN = 0;
}

void SETFILEOKVARS() {
    WFILEIOERR = rtl::ioResult();
    FFILEOPOK = WFILEIOERR == 0;
}

void READOUT(rtl::FileRec& OUTF, platform::pc::FarPtr INCOMING, std::uint16_t NUMBYTES) {
    rtl::blockRead(OUTF, INCOMING, NUMBYTES, WNUMREADWRITTEN);
    SETFILEOKVARS();
    CHECKCOUNT(NUMBYTES);
}

void READOUT(rtl::FileRec& OUTF, void* INCOMING, std::uint16_t NUMBYTES) {
    rtl::blockRead(OUTF, INCOMING, NUMBYTES, WNUMREADWRITTEN);
    SETFILEOKVARS();
    CHECKCOUNT(NUMBYTES);
}

void WRITEOUT(rtl::FileRec& OUTF, platform::pc::FarPtr INCOMING, std::uint16_t NUMBYTES) {
    rtl::blockWrite(OUTF, INCOMING, NUMBYTES, WNUMREADWRITTEN);
    SETFILEOKVARS();
    CHECKCOUNT(NUMBYTES);
}

void WRITEOUT(rtl::FileRec& OUTF, const void* INCOMING, std::uint16_t NUMBYTES) {
    rtl::blockWrite(OUTF, INCOMING, NUMBYTES, WNUMREADWRITTEN);
    SETFILEOKVARS();
    CHECKCOUNT(NUMBYTES);
}

void FLUSHDOSFILE(rtl::FileRec& F) {
    // a closed file's handle number may belong to another file by now
    if (F.mode == rtl::fmClosed) return;
    std::uint16_t DUP = 0;
    // errors are ignored: the close of the file itself reports them
    if (dos::dupHandle(F.handle, DUP) == 0) (void)dos::closeFile(DUP);
}

void SETFILEDATETIME(rtl::FileRec& OUTF, std::int32_t LDATETIME) {
    FLUSHDOSFILE(OUTF);
    dos::setFTime(OUTF, LDATETIME);
    if (dos::DosError != 0) return;
    if (dos::closeFile(OUTF.handle) == 0) OUTF.mode = rtl::fmClosed;
}

String SPATHSPEC() {
    return dos::getEnv("PATH");
}

String SFULLFILENAME(const String& INSTR) {
    String RESULT;
    dos::SearchRec SREC{};

    // files only: a directory that bears a program's name is no program
    auto FFOUND = [&](const String& SSEARCH) {
        dos::findFirst(SSEARCH.sv(), PROGRAMFILES, SREC);
        return dos::DosError == 0 && (SREC.attr & DIRECTORIES) == 0;
    };
    // directories as long as a setting holds, so a full 64-character DOS path still has
    // room for the backslash and the name
    auto FINDTHEFILE = [&](String SDIR, const Str<8>& SN) {
        if (SDIR.empty() || SDIR.ch(SDIR.length()) != '\\') SDIR += '\\';
        for (const char* EXT : {".COM", ".EXE", ".BAT"}) {
            if (FFOUND(SDIR + SN + EXT)) {
                RESULT = SDIR + SREC.name;
                return;
            }
        }
    };

    std::size_t CUT = 0;
    for (std::size_t I = 1; I <= INSTR.length(); ++I)
        if (INSTR.ch(I) == '\\' || INSTR.ch(I) == ':') CUT = I;
    const String DIR = platform::copy(INSTR, 1, CUT);
    Str<67> IGNOREDDIR;
    Str<8> NAME;
    Str<4> EXT;
    rtl::fsplit(INSTR.sv(), IGNOREDDIR, NAME, EXT);
    // A bare name is looked for along the PATH only: on Linux the current folder is
    // no place programs are taken from unless it is on the PATH.
    if (!DIR.empty()) FINDTHEFILE(DIR, NAME);
    // the whole host PATH, not only what fits in the environment's 255 characters
    const std::string PATHS = dos::searchPathList();
    for (std::size_t AT = 0; RESULT.empty() && AT < PATHS.size();) {
        std::size_t SEMI = PATHS.find(';', AT);
        if (SEMI == std::string::npos) SEMI = PATHS.size();
        FINDTHEFILE(String(std::string_view(PATHS).substr(AT, SEMI - AT)), NAME);
        AT = SEMI + 1;
    }
    return RESULT;
}

String FVALIDPATH(const String& INSTR) {
    String TPATH = INSTR;
    if (TPATH.empty() || TPATH.ch(TPATH.length()) != '\\') TPATH += '\\';
    String CPATH = TPATH.sv().substr(0, TPATH.length() - 1);
    if (CPATH.length() == 2) return CPATH + '\\';
    dos::SearchRec SREC{};
    dos::findFirst(CPATH.sv(), DIRECTORIES, SREC);
    if (dos::DosError == 0 && (SREC.attr & DIRECTORIES) != 0) return UPPER(TPATH);
    return String();
}

} // namespace FILEIO

#include "shell/shell.h"

#include "shell/envir.h"
#include "util/numfmt.h"

#include "platform/rtl/system.h"

namespace SHELL {

namespace {

// The decimal number after the first "=" of an inherited entry; 0 when there
// is none. Kept below 65535 so that one more level still counts.
std::uint16_t INHERITEDLEVEL() {
    String entry = ENVIR::SENVIRSTRING("SHELLLEVEL");
    std::size_t eq = platform::pos('=', entry);
    if (eq == 0) return 0;
    std::uint32_t n = 0;
    for (std::size_t i = eq + 1; i <= entry.length(); ++i) {
        std::uint8_t c = entry.ch(i);
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        if (n > 65534) n = 65534;
    }
    return static_cast<std::uint16_t>(n);
}

} // namespace

void INITNEWENVIRONMENT() {
    ACHNEWENVIRONMENT = platform::rtl::dataBlock("SHELL.ACHNEWENVIRONMENT", CONENVIRSIZE);
    ACHSECONDENVIR = platform::rtl::dataBlock("SHELL.ACHSECONDENVIR", CONENVIRSIZE);
    WNEWENVIROFS = ACHNEWENVIRONMENT.ofs;
    WNEWENVIRSEG = ACHNEWENVIRONMENT.seg;
    WNEWENVIRSIZE = CONENVIRSIZE;
    PUTNEWENVIRONPARAGRAPHBOUNDS();
    MOVEORGENVIRONMENTTONEW();
}

void GETSHELLLEVEL() {
    WSHELLLEVEL = INHERITEDLEVEL();
}

void SETSHELLLEVEL() {
    String entry = ENVIR::SENVIRSTRING("SHELLLEVEL");
    std::uint16_t level = entry.empty() ? 1 : static_cast<std::uint16_t>(INHERITEDLEVEL() + 1);
    SETENVIRSTRING("SHELLLEVEL=" + NUMFMT::SSTRING(level));
    WSHELLLEVEL = level;
}

} // namespace SHELL

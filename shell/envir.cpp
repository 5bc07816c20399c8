#include "shell/envir.h"

#include "platform/dos/clock.h"
#include "platform/dos/dos.h"
#include "platform/pc/memory.h"
#include "platform/rtl/system.h"

namespace ENVIR {

using platform::pc::FarPtr;
using platform::pc::mem;

namespace {

// DOS never hands out an environment larger than this; a block without its
// closing NUL inside it is not walked any further.
constexpr std::uint32_t MAXENVIRSIZE = 32768;

// Reads the NUL-ended string at offset OFS of the inherited block into S, cut
// at its capacity; returns the offset just past the NUL.
template <std::size_t N> std::uint32_t READENTRY(std::uint32_t OFS, Str<N>& S) {
    S = "";
    std::uint32_t base = FarPtr(WENVIRSEG, 0).linear();
    while (OFS < MAXENVIRSIZE) {
        std::uint8_t c = mem().byte(base + OFS);
        ++OFS;
        if (c == 0) break;
        S.push(c);
    }
    return OFS;
}

} // namespace

Str<67> SDIRECTORYOF(const Str<80>& SPATH) {
    Str<67> dir(SPATH);
    while (!dir.empty() && dir.ch(dir.length()) != '\\') dir.setLength(dir.length() - 1);
    return dir;
}

void INITIALIZE() {
    IDOSVER = static_cast<std::int16_t>(platform::dos::dosVersion());
    ICURDRIVE = static_cast<std::int16_t>(platform::dos::currentDrive() + 1);
    WCURPSP = platform::dos::getPSP();
    WENVIRSEG = mem().word(FarPtr(WCURPSP, 0x2C));

    // past the strings and their closing NUL, then the count word
    std::uint32_t ofs = 0;
    String entry;
    do {
        ofs = READENTRY(ofs, entry);
    } while (!entry.empty() && ofs < MAXENVIRSIZE);
    S80CALLINGPROG = "";
    if (ofs + 2 < MAXENVIRSIZE) READENTRY(ofs + 2, S80CALLINGPROG);

    Str<67> dir;
    platform::rtl::fsplit(S80CALLINGPROG.sv(), dir, SPROGNAME, SPROGEXT);
    // the splitter cuts a long directory at 67 characters wherever that falls;
    // the parking files need one that ends in a backslash
    SPROGRAMPATH = SDIRECTORYOF(S80CALLINGPROG);
}

void INIT() {
    INITIALIZE();
}

String SENVIRSTRING(const String& SSTRINGTOFIND) {
    String name = platform::upper(SSTRINGTOFIND);
    String entry;
    std::uint32_t ofs = 0;
    for (;;) {
        ofs = READENTRY(ofs, entry);
        if (entry.empty()) break;
        if (entry.sv().substr(0, name.length()) == name.sv()) return entry;
        if (ofs >= MAXENVIRSIZE) break;
    }
    return String();
}

} // namespace ENVIR

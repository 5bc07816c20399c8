// The private environment copy: a block of NAME=value strings in the program's
// own data, at a paragraph boundary so that its segment alone can be handed to
// DOS as a child's environment.
#include "shell/envir.h"
#include "shell/shell.h"

#include "platform/rtl/system.h"

#include <vector>

namespace SHELL {

using platform::pc::mem;

namespace {

std::uint32_t NEWBASE() {
    return FarPtr(WNEWENVIRSEG, 0).linear();
}

struct ENTRY {
    std::uint16_t at;
    std::uint16_t len;
};

// The entries of the private copy, in order; the closing NUL lies at END.
std::vector<ENTRY> NEWENTRIES(std::uint16_t& END) {
    std::vector<ENTRY> list;
    std::uint32_t base = NEWBASE();
    std::uint16_t i = 0;
    while (i < WNEWENVIRSIZE && mem().byte(base + i) != 0) {
        std::uint16_t start = i;
        while (i < WNEWENVIRSIZE && mem().byte(base + i) != 0) ++i;
        list.push_back({start, static_cast<std::uint16_t>(i - start)});
        ++i;
    }
    END = i;
    return list;
}

bool ENTRYNAMEIS(const ENTRY& e, std::string_view name) {
    if (e.len <= name.size()) return false;
    std::uint32_t base = NEWBASE() + e.at;
    for (std::size_t k = 0; k < name.size(); ++k)
        if (mem().byte(base + static_cast<std::uint32_t>(k)) != static_cast<std::uint8_t>(name[k]))
            return false;
    return mem().byte(base + static_cast<std::uint32_t>(name.size())) == '=';
}

} // namespace

void PUTNEWENVIRONPARAGRAPHBOUNDS() {
    std::uint16_t skipped = 0;
    if (WNEWENVIROFS != 0 && WNEWENVIROFS % 16 != 0) {
        skipped = static_cast<std::uint16_t>(16 - WNEWENVIROFS % 16);
        WNEWENVIROFS = static_cast<std::uint16_t>(WNEWENVIROFS + skipped);
    }
    WNEWENVIRSEG = static_cast<std::uint16_t>(WNEWENVIRSEG + WNEWENVIROFS / 16);
    WNEWENVIRSIZE = static_cast<std::uint16_t>(WNEWENVIRSIZE - skipped);
}

void MOVEORGENVIRONMENTTONEW() {
    mem().fill(ACHNEWENVIRONMENT, 0, CONENVIRSIZE);
    // whole entries only, in order, while they fit; the child still gets the
    // user's whole environment from the platform's exec
    std::uint32_t from = FarPtr(ENVIR::WENVIRSEG, 0).linear();
    std::uint32_t to = NEWBASE();
    std::uint32_t room = WNEWENVIRSIZE > CONENVIRRESERVE + 2 ? WNEWENVIRSIZE - CONENVIRRESERVE : 2;
    std::uint32_t used = 0;
    for (std::uint32_t ofs = 0; ofs < 32768;) {
        std::uint32_t len = 0;
        while (ofs + len < 32768 && mem().byte(from + ofs + len) != 0) ++len;
        if (len == 0) break;
        // the entry, its NUL, and the closing NUL behind everything
        if (used + len + 2 <= room) {
            mem().move(to + used, from + ofs, len);
            used += len + 1;
        }
        ofs += len + 1;
    }
    // the copy was zero-filled: the closing NUL (two for an empty block) is there
    WNEW2SEG = ACHSECONDENVIR.seg;
    WNEW2OFS = ACHSECONDENVIR.ofs;
}

void INITPROGRAMPATH() {
    ENVIR::SPROGRAMPATH = ENVIR::SDIRECTORYOF(ENVIR::S80CALLINGPROG);
}

std::uint16_t WENVIRONMENTSIZELEFT() {
    std::uint32_t base = NEWBASE();
    for (std::uint16_t e = 1; e < WNEWENVIRSIZE; ++e)
        if (mem().byte(base + e - 1) == 0 && mem().byte(base + e) == 0)
            return static_cast<std::uint16_t>(WNEWENVIRSIZE - (e + 1));
    return 0;
}

void SETENVIRSTRING(const String& SSTRINGTOSET) {
    if (SSTRINGTOSET.empty()) return;
    std::size_t eq = platform::pos('=', SSTRINGTOSET);
    if (eq == 0) {
        WENVIRERROR = 2;
        return;
    }
    std::string_view name = SSTRINGTOSET.sv().substr(0, eq - 1);

    // The variable is the entry named exactly NAME: a bare prefix would let
    // PATH replace PATHEXT, and a second match would outgrow the room checked.
    std::uint16_t end = 0;
    std::vector<ENTRY> list = NEWENTRIES(end);
    int found = -1;
    for (std::size_t k = 0; k < list.size(); ++k)
        if (ENTRYNAMEIS(list[k], name)) {
            found = static_cast<int>(k);
            break;
        }
    std::uint32_t left = WENVIRONMENTSIZELEFT();
    std::uint32_t len = SSTRINGTOSET.length();
    // an appended entry brings its NUL along; a replacement reuses the old one
    bool fits =
        found >= 0 ? len <= left + list[static_cast<std::size_t>(found)].len : len + 1 <= left;
    if (!fits) {
        WENVIRERROR = 1;
        return;
    }
    WENVIRERROR = 0;

    std::uint32_t scratch = FarPtr(WNEW2SEG, WNEW2OFS).linear();
    std::uint32_t base = NEWBASE();
    std::uint32_t at = 0;
    auto putText = [&] {
        mem().write(scratch + at, SSTRINGTOSET.data, len);
        at += len;
        mem().setByte(scratch + at++, 0);
    };
    for (std::size_t k = 0; k < list.size(); ++k) {
        if (static_cast<int>(k) == found) {
            putText();
        } else if (found >= 0 && static_cast<int>(k) > found && ENTRYNAMEIS(list[k], name)) {
            continue; // an inherited duplicate: the copy holds each variable once
        } else {
            mem().move(scratch + at, base + list[k].at, list[k].len);
            at += list[k].len;
            mem().setByte(scratch + at++, 0);
        }
    }
    if (found < 0) putText();
    mem().setByte(scratch + at++, 0);
    mem().move(base, scratch, at);
    // what lies behind the new end must read as free space
    if (at < WNEWENVIRSIZE) mem().fill(base + at, 0, WNEWENVIRSIZE - at);
}

} // namespace SHELL

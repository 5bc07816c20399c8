/*
 * Looks up $TERM in the terminfo database and turns the entry into a TermInfo. load() starts from
 * the struct's defaults, so without TERM or an entry the built-in strings stand, and str()
 * overwrites them capability by capability. COLORTERM is weighed last and can only raise the
 * colour count. termInfo() keeps the result for the life of the process.
 */
#include "platform/display/terminal_info.h"

#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <term.h>

namespace platform::display::term {

namespace {

// The string without its padding ($<5>): it is written as it stands.
bool str(const char* cap, std::string& out) {
    char* s = tigetstr(cap);
    // Null means the entry lacks the capability, -1 that the name is no string capability. Either
    // way out is untouched, so the caller's default survives.
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return false;
    out.clear();
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<')
            if (const char* end = std::strchr(p, '>')) {
                p = end;
                continue;
            }
        out += *p;
    }
    return true;
}

TermInfo load() {
    TermInfo t;
    int err = 0;
    const char* name = std::getenv("TERM");
    if (name) t.name = name;
    if (name && *name && setupterm(name, -1, &err) == OK) {
        t.known = true;
        std::string cup;
        t.addressable = str("cup", cup);
        int n = tigetnum("colors");
        // A missing count reads as -1 and ends as 0; 256 becomes 16.
        t.colors = n >= 16 ? 16 : n >= 8 ? 8 : 0;
        // an entry without an alternate screen (the Linux console) draws on the normal one
        if (!str("smcup", t.smcup) || !str("rmcup", t.rmcup)) t.smcup.clear(), t.rmcup.clear();
        str("civis", t.civis);
        str("cnorm", t.cnorm);
        std::string ss;
        t.cursorShape = str("Ss", ss);
        if (t.cursorShape && !str("Se", t.cursorReset)) t.cursorReset = "\x1b[0 q";
        t.metaKey = tigetflag("km") > 0;
        if (!str("acsc", t.acsc) || !str("smacs", t.smacs) || !str("rmacs", t.rmacs))
            t.acsc.clear(), t.smacs.clear(), t.rmacs.clear();
        str("enacs", t.enacs);
        // str() has copied the strings, so the entry can go; no capability may be read after this.
        del_curterm(cur_term);
    }
    if (const char* ct = std::getenv("COLORTERM"))
        if (!std::strcmp(ct, "truecolor") || !std::strcmp(ct, "24bit"))
            if (t.colors < 16) t.colors = 16;
    return t;
}

} // namespace

const TermInfo& termInfo() {
    static const TermInfo t = load();
    return t;
}

} // namespace platform::display::term

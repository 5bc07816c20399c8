// What terminfo knows about the user's terminal: its colour count, whether it
// can place the cursor, and the strings for the alternate screen, the cursor
// and the line-drawing set. Kept apart because <term.h> defines macros with
// everyday names.
#pragma once

#include <string>

namespace platform::display::term {

struct TermInfo {
    std::string name;        // $TERM
    bool known = false;      // $TERM has a terminfo entry
    bool addressable = true; // it can place the cursor (cup)
    int colors = 8;          // 16, 8 or 0
    std::string smcup = "\x1b[?1049h", rmcup = "\x1b[?1049l";
    std::string civis = "\x1b[?25l", cnorm = "\x1b[?25h";
    bool cursorShape = false; // the entry has Ss (DECSCUSR)
    std::string cursorReset;  // Se, or DECSCUSR 0 where Ss is known
    bool metaKey = false;     // km: the terminal may send Alt as the eighth bit
    // the VT100 line-drawing set, as xterm has it unless the entry says otherwise
    std::string acsc = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    std::string smacs = "\x1b(0", rmacs = "\x1b(B", enacs;
};

// Read once from the terminfo entry of $TERM (COLORTERM=truecolor or 24bit
// vouches for at least 16 colours).
const TermInfo& termInfo();

} // namespace platform::display::term

// What terminfo knows about the user's terminal: only its colour count and the
// strings for the alternate screen and the cursor. Kept apart because <term.h>
// defines macros with everyday names.
#pragma once

#include <string>

namespace platform::display::term {

struct TermInfo {
    bool known = false; // $TERM has a terminfo entry
    int colors = 8;     // 16, 8 or 0
    std::string smcup = "\x1b[?1049h", rmcup = "\x1b[?1049l";
    std::string civis = "\x1b[?25l", cnorm = "\x1b[?25h";
    bool cursorShape = false; // the entry has Ss (DECSCUSR)
    std::string cursorReset;  // Se, or DECSCUSR 0 where Ss is known
};

// Read once from the terminfo entry of $TERM (COLORTERM=truecolor or 24bit
// vouches for at least 16 colours).
const TermInfo& termInfo();

} // namespace platform::display::term

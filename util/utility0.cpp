/*
 * Trims, pads or cuts a copy of the text, leaving the caller's string unchanged.
 */
#include "util/utility0.h"

namespace UTILITY0 {

String STRIPTRAIL(const String& INSTR) {
    String s = INSTR;
    while (!s.empty() && s.ch(s.length()) == ' ') s.setLength(s.length() - 1);
    return s;
}

String STRIPPED(const String& INSTR) {
    String s = STRIPTRAIL(INSTR);
    // Counts from 0 as s[] does, so it is also the number of characters to delete.
    std::size_t lead = 0;
    while (lead < s.length() && s[lead] == ' ') ++lead;
    platform::del(s, 1, lead);
    return s;
}

String PADSTR(const String& OUTSTRING, std::uint16_t PADLEN) {
    String s = OUTSTRING;
    if (PADLEN > 255) PADLEN = 255;
    while (s.length() < PADLEN) s.push(' ');
    // Cuts longer text: "ABCDE" at 3 gives "ABC".
    s.setLength(PADLEN);
    return s;
}

String SLASTNAME(const String& PATH) {
    for (std::size_t K = PATH.length(); K >= 1; --K)
        if (PATH.ch(K) == '\\' || PATH.ch(K) == ':') return copy(PATH, K + 1, 255);
    return PATH;
}

} // namespace UTILITY0

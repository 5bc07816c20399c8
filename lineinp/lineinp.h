// LINEINP: the one-line editor, and the prompt and box forms around it. Besides
// the text, an edit leaves how it ended in the unit's flags.
#pragma once

#include "platform/pc/memory.h"
#include "platform/pstring.h"

#include <cstdint>

namespace LINEINP {

using platform::Str;
using platform::String;
using platform::pc::FarPtr;

using STR80 = Str<80>;

#pragma pack(push, 1)
struct LINEINPCOLORREC {
    std::uint8_t TITLECOLOR;
    std::uint8_t PROMPTCOLOR;
    std::uint8_t RESPONSECOLOR;
    std::uint8_t HILITECOLOR;
    std::uint8_t BOXCOLOR;
    std::uint8_t BRACKETCOLOR;
};

// One field of a screen of several input lines (declared for applications; the
// editor itself does not use it).
struct LINEINPUTREC {
    STR80 PROMPT;
    STR80 RESP;
    std::int16_t ROW;
    std::int16_t COL;
    std::int16_t PADAFTER;
    std::int16_t LEN;
    std::uint8_t INPTYPE;
    bool FPASSWORD;
};
#pragma pack(pop)

constexpr int CMAXSCREENLINES = 55;
using SCRLINEINPARRAY = LINEINPUTREC[CMAXSCREENLINES];

// --- unit state; the flags describe the last edit ---
inline String FULLLINEENTERED;
inline String SPASSWORD;
inline bool FUSEBRACKETS = true;
inline bool FPGUP = false;
inline bool FPGDN = false;
inline bool FUP = false;
inline bool FDOWN = false;
inline bool F10TYPED = false;
inline bool FESCAPEEXIT = false;
inline bool FESCAPEFLAG = false;
inline bool FCTRLPGUP = false;
inline bool FCTRLPGDN = false;
inline std::uint16_t LASTLINE = 0;
inline LINEINPCOLORREC LINEINPCOLOR{};
inline FarPtr SCREENLINEINPUT; // address of a SCRLINEINPARRAY; nil: none
inline bool FSCREENLINECHANGESMADE = false;

void INIT();
void INITLINEINPCOLORS(bool MONO);

// MAXLEN is the longest text the field takes: longer than LEN, the field
// scrolls over the text and the whole text comes back; otherwise the field
// never scrolls, typing in its last cell overwrites it, and the text comes
// back cut to LEN.
void GETLINE(std::uint16_t ROW, std::uint16_t COL, String& INSTR, bool& F10TYPED, std::uint16_t LEN,
             std::uint16_t CHARADDEND, bool PASSWORDFLAG, std::uint16_t MAXLEN = 0);
void CALLLINEWITHPROMPT(std::uint16_t ROW, std::uint16_t COL, const String& PROMPT, String& RESP,
                        std::uint16_t LEN, std::uint16_t CHARADDEND, bool PASSWORDFLAG,
                        std::uint16_t MAXLEN = 0);
void CALLLINEWITHBOX(std::uint16_t ROW, std::uint16_t COL, const String& PROMPT, String& RESP,
                     std::uint16_t LEN, std::uint16_t CHARADDEND, bool PASSWORDFLAG,
                     std::uint16_t MAXLEN = 0);

} // namespace LINEINP

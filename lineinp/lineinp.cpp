#include "lineinp/lineinp.h"

#include "dirvideo/dirvideo.h"
#include "sysio/sysio.h"
#include "util/utility0.h"

#include <algorithm>

namespace LINEINP {

using namespace DIRVIDEO;
using namespace SYSIO;
using UTILITY0::PADSTR;
using UTILITY0::STRIPPED;
using UTILITY0::STRIPTRAIL;

namespace {

constexpr std::uint8_t CSPACE = ' ';
constexpr std::uint8_t CPASSWORDDOT = '.';
// The field's edge cells show these when the text goes on past that edge.
constexpr std::uint8_t CMORELEFT = 0x11;
constexpr std::uint8_t CMORERIGHT = 0x10;
// The editing state of one GETLINE call.
std::uint16_t WROW = 0, WCOL = 0, WLEN = 0;
// The longest text a scrolling field takes; 0 in a field that never scrolls.
int WMAXTEXT = 0;
bool FPASSWORD = false;
int CHAROFS = 1;
int WFIRST = 1; // the text position shown in the field's first cell
int FRONTOFWORD = 0, ENDOFWORD = 0, TRAILSPACE = 0;
bool INSON = false;
bool DONE = false;
String SAVESTR;
String SAVEFULL; // what FULLLINEENTERED stands for when the edit starts

bool FWORDCHAR(std::uint8_t C) {
    return C >= 33;
}

// A position outside the text counts as a space.
bool FSPACEAT(const String& S, int P) {
    return P < 1 || P > static_cast<int>(S.length()) || S.ch(P) == CSPACE;
}

bool FSCROLLS() {
    return WMAXTEXT > 0;
}

// A field too narrow for a marker and a character scrolls without markers.
bool FMARKERS() {
    return FSCROLLS() && WLEN >= 3;
}

bool FMORELEFT() {
    return FMARKERS() && WFIRST > 1;
}

bool FMORERIGHT(const String& INSTR) {
    return FMARKERS() && static_cast<int>(INSTR.length()) > WFIRST + WLEN - 1;
}

// Moves the field over the text so that the cursor's cell shows its character
// and no cell is left empty while text is hidden at the left.
void SCROLLTOCURSOR(const String& INSTR) {
    if (!FSCROLLS()) return;
    const int LENGTH = static_cast<int>(INSTR.length());
    const int EXTENT = LENGTH > CHAROFS ? LENGTH : CHAROFS;
    if (WFIRST > 1 && EXTENT < WFIRST + WLEN - 1) WFIRST = EXTENT - WLEN + 1;
    if (WFIRST < 1) WFIRST = 1;
    if (CHAROFS < WFIRST + (FMORELEFT() ? 1 : 0)) {
        WFIRST = FMARKERS() ? CHAROFS - 1 : CHAROFS;
        if (WFIRST < 1) WFIRST = 1;
    } else if (CHAROFS > WFIRST + WLEN - 1 - (FMORERIGHT(INSTR) ? 1 : 0)) {
        WFIRST = CHAROFS - WLEN + 1;
        if (FMORERIGHT(INSTR)) ++WFIRST;
    }
}

// Draws every cell of the field, so whatever a deletion freed is blanked.
void REDRAWINSTR(const String& INSTR) {
    SCROLLTOCURSOR(INSTR);
    String S;
    for (int K = 0; K < WLEN; ++K) {
        const int P = WFIRST + K;
        S.push(P <= static_cast<int>(INSTR.length()) ? INSTR.ch(P) : CSPACE);
    }
    if (FMORELEFT()) S.set(1, CMORELEFT);
    if (FMORERIGHT(INSTR)) S.set(WLEN, CMORERIGHT);
    DIRECTWRITEAT(S, WROW, WCOL, LINEINPCOLOR.RESPONSECOLOR);
}

// A scrolling field's cursor may stand on any character or just after the
// text; a fixed field's stays inside the field.
void SETTLE(const String& INSTR) {
    int LAST = WLEN;
    if (FSCROLLS()) {
        LAST = static_cast<int>(INSTR.length()) + 1;
        if (LAST > WMAXTEXT + 1) LAST = WMAXTEXT + 1;
    }
    if (CHAROFS > LAST) CHAROFS = LAST;
    if (CHAROFS < 1) CHAROFS = 1;
    REDRAWINSTR(INSTR);
}

void SETWORD(const String& INSTR) {
    const int LENGTH = static_cast<int>(INSTR.length());
    int P = CHAROFS < LENGTH ? CHAROFS : LENGTH;
    while (P > 0 && FSPACEAT(INSTR, P)) --P;
    while (P > 0 && FWORDCHAR(INSTR.ch(P))) --P;
    FRONTOFWORD = P + 1;

    P = CHAROFS;
    while (P > 0 && FSPACEAT(INSTR, P)) --P;
    while (P >= 1 && P <= LENGTH && FWORDCHAR(INSTR.ch(P))) ++P;
    // with nothing but spaces before the cursor no word ends before position 1
    ENDOFWORD = P > 0 ? P - 1 : 0;

    TRAILSPACE = 0;
    P = ENDOFWORD + 1;
    while (P >= 1 && P <= LENGTH && INSTR.ch(P) == CSPACE) {
        ++TRAILSPACE;
        ++P;
    }
}

void DELETECHARS(String& INSTR, int POS, int COUNT) {
    if (COUNT <= 0 || POS < 1) return;
    platform::del(INSTR, POS, COUNT);
    if (FPASSWORD) platform::del(FULLLINEENTERED, POS, COUNT);
}

void TYPECHAR(String& INSTR, std::uint8_t C) {
    const int LENGTH = static_cast<int>(INSTR.length());
    // A full scrolling text takes no more characters, so nothing typed is pushed
    // out; in a fixed field the last cell is overwritten and an insert before it
    // pushes the text on past the field.
    const bool FULL =
        FSCROLLS() ? LENGTH >= WMAXTEXT : LENGTH >= static_cast<int>(String::capacity);
    if (!FPASSWORD) {
        if (CHAROFS > LENGTH) {
            if (FULL) return;
            INSTR.push(C);
        } else if (INSON && (FSCROLLS() || CHAROFS < WLEN)) {
            if (FULL && FSCROLLS()) return;
            platform::insert(std::string_view(reinterpret_cast<const char*>(&C), 1), INSTR,
                             CHAROFS);
        } else {
            INSTR.set(CHAROFS, C);
        }
    } else if (CHAROFS > LENGTH) {
        if (FULL) return;
        INSTR.push(CPASSWORDDOT);
        FULLLINEENTERED.push(C);
    } else {
        INSTR.set(CHAROFS, CPASSWORDDOT);
        if (CHAROFS <= static_cast<int>(FULLLINEENTERED.length())) FULLLINEENTERED.set(CHAROFS, C);
    }
    ++CHAROFS;
    SETTLE(INSTR);
}

void DOKEY(String& INSTR, bool& F10TYPED) {
    const int KEY = IKBDCHAR;
    const int LENGTH = static_cast<int>(INSTR.length());
    switch (KEY) {
    case WHOME:
        CHAROFS = 1;
        SETTLE(INSTR);
        return;
    case WF10:
        F10TYPED = true;
        DONE = true;
        return;
    case WLEFT:
        if (--CHAROFS < 1) CHAROFS = 1;
        SETTLE(INSTR);
        return;
    case WRIGHT:
        if (++CHAROFS > LENGTH + 1) CHAROFS = LENGTH + 1;
        SETTLE(INSTR);
        return;
    case WEND:
        CHAROFS = static_cast<int>(STRIPTRAIL(INSTR).length()) + 1;
        SETTLE(INSTR);
        return;
    case WDEL:
        if (CHAROFS <= LENGTH) DELETECHARS(INSTR, CHAROFS, 1);
        SETTLE(INSTR);
        return;
    case WCTRLLEFT:
        SETWORD(INSTR);
        if (CHAROFS == FRONTOFWORD && CHAROFS != 1) {
            --CHAROFS;
            SETWORD(INSTR);
        }
        CHAROFS = FRONTOFWORD;
        SETTLE(INSTR);
        return;
    case WCTRLRIGHT:
        SETWORD(INSTR);
        CHAROFS = ENDOFWORD + TRAILSPACE + 1;
        SETTLE(INSTR);
        return;
    case WCTRLEND:
        if (CHAROFS <= LENGTH) DELETECHARS(INSTR, CHAROFS, LENGTH - CHAROFS + 1);
        SETTLE(INSTR);
        return;
    case WCTRLBS:
        SETWORD(INSTR);
        if (FRONTOFWORD > LENGTH && CHAROFS > 1) {
            --CHAROFS;
            SETWORD(INSTR);
        }
        DELETECHARS(INSTR, FRONTOFWORD, ENDOFWORD - FRONTOFWORD + 1 + TRAILSPACE);
        CHAROFS = FRONTOFWORD;
        SETTLE(INSTR);
        return;
    case WBACKSPACE:
        --CHAROFS;
        if (CHAROFS >= 1 && CHAROFS <= LENGTH) DELETECHARS(INSTR, CHAROFS, 1);
        SETTLE(INSTR);
        return;
    case WESCAPE:
        FESCAPEFLAG = true;
        FESCAPEEXIT = true;
        INSTR = SAVESTR;
        if (FPASSWORD) FULLLINEENTERED = SAVEFULL;
        SETTLE(INSTR);
        DONE = true;
        return;
    case WUP:
        FUP = true;
        DONE = true;
        return;
    case WDOWN:
        FDOWN = true;
        DONE = true;
        return;
    case WPGUP:
        FPGUP = true;
        DONE = true;
        return;
    case WPGDN:
        FPGDN = true;
        DONE = true;
        return;
    case WCTRLPGUP:
        FCTRLPGUP = true;
        DONE = true;
        return;
    case WCTRLPGDN:
        FCTRLPGDN = true;
        DONE = true;
        return;
    case WSHIFTTAB:
    case WTAB:
    case WCR: DONE = true; return;
    default: break;
    }
    if ((KEY >= 32 && KEY <= 126) || (KEY >= 128 && KEY <= 255))
        TYPECHAR(INSTR, static_cast<std::uint8_t>(KEY));
    else if (KEY >= 512 && KEY <= 767)
        TYPECHAR(INSTR, static_cast<std::uint8_t>(KEY & 0xFF));
}

} // namespace

void INITLINEINPCOLORS(bool MONO) {
    if (MONO)
        LINEINPCOLOR = {0x0F, 0x0F, 0x0F, 0x70, 0x07, 0x0F};
    else
        LINEINPCOLOR = {0x74, 0x0F, 0x0E, 0x4F, 0x1F, 0x04};
}

void INIT() {
    FUSEBRACKETS = true;
    INITLINEINPCOLORS(BASEOFSCREEN == 0xB000);
    SCREENLINEINPUT = platform::pc::NIL;
}

void GETLINE(std::uint16_t ROW, std::uint16_t COL, String& INSTR, bool& F10TYPED, std::uint16_t LEN,
             std::uint16_t CHARADDEND, bool PASSWORDFLAG, std::uint16_t MAXLEN) {
    FESCAPEFLAG = FESCAPEEXIT = false;
    FPGUP = FPGDN = FUP = FDOWN = false;
    FCTRLPGUP = FCTRLPGDN = false;
    F10TYPED = false;
    if (LEN == 0) return;

    WROW = ROW;
    WCOL = COL;
    WLEN = LEN;
    WMAXTEXT = MAXLEN > LEN ? std::min<int>(MAXLEN, String::capacity) : 0;
    FPASSWORD = PASSWORDFLAG;
    DIRECTWRITEAT(PADSTR(String(), LEN), ROW, COL, LINEINPCOLOR.RESPONSECOLOR);
    LOCATEXY(ROW, COL);

    FULLLINEENTERED = INSTR;
    if (PASSWORDFLAG) {
        // The shown dots and the characters they stand for start in step: a lone
        // leading dot stands for the text's first character (a blank when there is none).
        if (CHARADDEND != 0) {
            FULLLINEENTERED = INSTR.empty() ? String(" ") : platform::copy(INSTR, 1, 1);
            INSTR = ".";
        } else {
            FULLLINEENTERED = String();
            INSTR = String();
        }
        SAVEFULL = FULLLINEENTERED;
    }
    CHAROFS = CHARADDEND + 1;
    WFIRST = 1;
    REDRAWINSTR(INSTR);
    CURSORON();
    SAVESTR = INSTR;

    DONE = false;
    while (!DONE) {
        LOCATEXY(ROW, static_cast<std::uint16_t>(COL + CHAROFS - WFIRST));
        std::uint8_t CH = 0;
        WAITFORKEY(CH, 0);
        INSON = RECINSSTATE.FKEYACTIVE;
        DOKEY(INSTR, F10TYPED);
    }

    if (!PASSWORDFLAG)
        FULLLINEENTERED = INSTR;
    else
        SPASSWORD = FULLLINEENTERED;
    // a scrolling field's width is only a view: its whole text comes back
    if (!FSCROLLS()) INSTR.setLength(std::min<std::size_t>(INSTR.length(), LEN));
    INSTR = STRIPTRAIL(INSTR);
    CURSOROFF();
    if (!(STRIPPED(INSTR) == STRIPPED(SAVESTR))) FSCREENLINECHANGESMADE = true;
}

void CALLLINEWITHPROMPT(std::uint16_t ROW, std::uint16_t COL, const String& PROMPT, String& RESP,
                        std::uint16_t LEN, std::uint16_t CHARADDEND, bool PASSWORDFLAG,
                        std::uint16_t MAXLEN) {
    if (!PROMPT.empty()) DIRECTWRITEAT(PROMPT, ROW, COL, LINEINPCOLOR.PROMPTCOLOR);
    const std::uint16_t B = static_cast<std::uint16_t>(COL + PROMPT.length());
    const std::uint16_t E = static_cast<std::uint16_t>(B + LEN + 1);
    String SAVEB, SAVEE;
    if (FUSEBRACKETS) {
        SAVEB = LINECOPY(ROW, B, 1);
        DIRECTWRITEAT("[", ROW, B, LINEINPCOLOR.BRACKETCOLOR);
        if (E <= 80) {
            SAVEE = LINECOPY(ROW, E, 1);
            DIRECTWRITEAT("]", ROW, E, LINEINPCOLOR.BRACKETCOLOR);
        }
    }
    const std::uint16_t FIELDCOL = static_cast<std::uint16_t>(B + (FUSEBRACKETS ? 1 : 0));
    if (!RESP.empty())
        DIRECTWRITEAT(platform::copy(RESP, 1, LEN), ROW, FIELDCOL, LINEINPCOLOR.RESPONSECOLOR);
    GETLINE(ROW, FIELDCOL, RESP, LINEINP::F10TYPED, LEN, CHARADDEND, PASSWORDFLAG, MAXLEN);
    if (FUSEBRACKETS) {
        LINERESTORE(SAVEB, ROW, B);
        if (E <= 80) LINERESTORE(SAVEE, ROW, E);
    }
}

void CALLLINEWITHBOX(std::uint16_t ROW, std::uint16_t COL, const String& PROMPT, String& RESP,
                     std::uint16_t LEN, std::uint16_t CHARADDEND, bool PASSWORDFLAG,
                     std::uint16_t MAXLEN) {
    std::uint16_t W = static_cast<std::uint16_t>(PROMPT.length() + LEN + 2);
    if (FUSEBRACKETS) W += 2;
    DRAWBOX(static_cast<std::uint16_t>(ROW - 1), static_cast<std::uint16_t>(COL - 1), ACTIVEPAGE, W,
            1, SINGLEBOX, 2, LINEINPCOLOR.BOXCOLOR, LINEINPCOLOR.PROMPTCOLOR, true, false);
    CALLLINEWITHPROMPT(BOXHOMEROW, static_cast<std::uint16_t>(BOXHOMECOL + 1), PROMPT, RESP, LEN,
                       CHARADDEND, PASSWORDFLAG, MAXLEN);
    DISPOSEBOX();
    // the restored page holds the indicators as they were when the box opened
    MARKINDICATORS();
    UPDATESCREEN();
}

} // namespace LINEINP

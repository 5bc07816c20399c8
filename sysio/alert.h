// ALERT, the alert box engine of SYSIO: a framed box with an icon compartment and
// a text compartment, a beep, a wait for one of the request's keys, and the
// screen put back; or a notice left up until DISPOSEALERT. Also the one-line
// message box.
#pragma once

#include "dirvideo/dirvideo.h"
#include "platform/pstring.h"

#include <cstdint>

namespace SYSIO {

using platform::CharSet;
using platform::Str;
using platform::String;

// message classes
constexpr std::uint16_t CONSYSMESSAGE = 0;
constexpr std::uint16_t CONDOSMESSAGE = 1;
constexpr std::uint16_t CONAPPMESSAGE = 2;
// alert types
constexpr std::uint16_t CONSTOPALERT = 0;
constexpr std::uint16_t CONNOTEALERT = 1;
constexpr std::uint16_t CONCAUTIONALERT = 2;

inline const Str<15> AS15MESSAGETXT[3] = {"SYSTEM", "DOS", "APPLICATION"};
inline const Str<15> AS15ALERTTXT[3] = {"ERROR", "NOTE", "CAUTION"};
inline const std::uint8_t ACHALERTICON[3] = {'!', '*', '?'};

// The request. The text is WTEXTSIZE bytes at WTEXTSEG:WTEXTOFS in the emulated
// memory, each line ended by a line feed.
struct RECALERTINTERFACE {
    std::uint16_t WMESSAGENUMBER = 0;
    std::uint16_t WMESSAGETYPE = 0;
    std::uint16_t WALERTTYPE = 0;
    std::uint16_t WALERTBOXWIDTH = 0;
    std::uint16_t WALERTNUMLINES = 0;
    std::uint16_t WTEXTSIZE = 0;
    std::uint16_t WTEXTSEG = 0;
    std::uint16_t WTEXTOFS = 0;
    bool FSHOWALERTNUM = false;
    bool FEXITNOWAIT = false;
    bool FACCEPTANYKEY = false;
    CharSet CHSETOKKEYS;
    std::uint8_t CDEFAULTKEY = 0; // what Enter stands for
    // A question whose answer may lead to a write: keys typed before it was
    // on the screen are dropped (Esc, Ctrl+C and Ctrl+Break stay, as a stop).
    bool FDROPTYPEAHEAD = false;
    // Ctrl+C and Ctrl+Break (and a stop typed ahead) close it whatever keys it
    // takes, with FALERTSTOPPED set.
    bool FSTOPCLOSES = false;
    // A report of work the operator waited on: keys typed before it was on
    // the screen do not close it unread, and a stop among them is kept for
    // the next question that a stop closes.
    bool FREPORTSWORK = false;
};

struct RECALERTSETTINGS {
    std::uint8_t BALERTBOXTYPE = 0;
    std::uint8_t BBOXBORDERCOLOR = 0;
    std::uint8_t BNUMMESSAGECOLOR = 0;
    std::uint8_t BICONCOLOR = 0;
    std::uint8_t BICONBACKGROUND = 0;
    std::uint8_t BTEXTCOLOR = 0;
    bool FWINDOWSHADOW = false;
};

// [message class][alert type]
inline RECALERTSETTINGS ARECALERTSETTING[3][3];
// [alert type][message class], hertz
inline std::uint16_t AWALERTSOUND[3][3] = {};
inline std::uint16_t WALERTDURATION = 0;
inline std::uint16_t WALERTNUMTIMES = 0;
inline bool FDOALERTSOUND = false;

inline std::uint16_t WALERTPAGE = 3;
inline std::uint16_t WSAVEACTIVEPAGE = 0;
inline bool FALERTONSCREEN = false;
// the whole page, when the alert is drawn on the active page
inline DIRVIDEO::SCRBUFF AALERTBUFF = {};
// the screen layer's saved-box slot as the caller left it
inline DIRVIDEO::SCRBUFF ASAVEBUFF = {};
inline DIRVIDEO::DISPBOXTYPE RECSAVEDISP = {};
inline DIRVIDEO::CURSDAT ACTIVECURSOR = {};
inline bool CURSORWASON = false;
inline String SALERTNUMTEXT;
inline std::uint16_t WLASTALERTROW = 0, WLASTALERTCOL = 0, WLASTALERTLEN = 0;

// SHOWMESSAGE's own copy of the saved-box slot
inline DIRVIDEO::SCRBUFF ORGSAVESCR = {};
inline DIRVIDEO::DISPBOXTYPE PREVDISPBOX = {};

// results
inline std::uint8_t CHALERTKEYTYPED = 0; // Enter already replaced by the default key
inline bool FALERTEXTENDED = false;
inline bool FALERTALTNUM = false;
inline bool FALERTSTOPPED = false; // closed by a stop, CHALERTKEYTYPED Esc
// A stop typed ahead of a report, not yet given to a question.
inline bool FSTOPHELD = false;
inline std::uint16_t WALERTERROR = 0; // 1 page, 2 does not fit, 3 title too wide, 4 class or type

void DOALERT(RECALERTINTERFACE RECALERT);
void DISPOSEALERT();
void SHOWMESSAGE(const String& MESSAGESTRING);
void DISPOSEMESSAGE(bool FLEAVECURSORON);
void DOALERTINITIALIZATION();
void SETALERTTEXT(RECALERTINTERFACE& RECALERT);
void DRAWALERTBOX(RECALERTINTERFACE RECALERT);
void MOVETEXTTOBOX(RECALERTINTERFACE RECALERT);
void DOALERTSOUND(std::uint16_t WFREQUENCY, std::uint16_t WDURATION, std::uint16_t WNUMTIMES);

} // namespace SYSIO

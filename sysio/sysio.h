// SYSIO: the key wait loop with the status indicators and the memory display,
// the main screen frame, the help hooks and the unit's start-up. The keyboard
// layer is in keyassgn.h and the alert engine in alert.h.
#pragma once

#include "platform/pstring.h"
#include "platform/rtl/system.h"
#include "sysio/alert.h"
#include "sysio/keyassgn.h"

#include <cstdint>

namespace SYSIO {

using platform::Str;
using platform::String;
using platform::rtl::Proc;

// --- lock-key indicators ---
struct RECKBDSCREEN {
    std::uint8_t BROW = 0;
    std::uint8_t BCOL = 0;
    std::uint8_t BMASKATTR = 0; // lock off
    std::uint8_t BATTR = 0;     // lock on
    Str<8> SMASK;               // frame line that covers the label
    Str<8> STEXT;
};

inline RECKBDSCREEN RECCAPDATA, RECNUMDATA, RECINSDATA, RECSCRDATA;

// --- time and date indicators ---
struct RECTIMEDATESCREEN {
    bool FON = false;
    bool FSHORT = false;
    std::uint8_t BTYPE = 0; // 0 date, otherwise time
    std::uint8_t BROW = 0;
    std::uint8_t BCOL = 0;
    std::uint8_t BMASKATTR = 0;
    std::uint8_t BATTR = 0;
    Str<50> STEXT;
};

inline RECTIMEDATESCREEN RECTIMEDATA, RECDATEDATA;

inline std::uint16_t WYEAR = 0, WMONTH = 0, WDAY = 0, WDAYOFWEEK = 0;
inline std::uint16_t WHOUR = 0, WMINUTE = 0, WSECOND = 0, WSEC100 = 0;
inline std::uint16_t WLASTYEAR = 0, WLASTMONTH = 0, WLASTDAY = 0, WLASTDAYOFWEEK = 0;
inline std::uint16_t WLASTHOUR = 0, WLASTMINUTE = 0;

// indexed [FSHORT][n]
inline const Str<9> ASMONTHSTR[2][13] = {
    {"", "January", "February", "March", "April", "May", "June", "July", "August", "September",
     "October", "November", "December"},
    {"", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}};
inline const Str<9> ASDAYOFWEEK[2][7] = {
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
    {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}};
inline const Str<10> ASPMSTR[2] = {"AM", "PM"};

// --- the main screen frame ---
struct RECSCREEN {
    std::uint8_t BBOXWIDTH = 0;
    std::uint8_t BBOXHEIGHT = 0;
    std::uint8_t BBOXALIGNMENT = 0;
    std::uint8_t BBOXLINETYPE = 0;
    std::uint8_t BROW = 0;
    std::uint8_t BCOL = 0;
    std::uint8_t BBORDERATTR = 0;    // overscan border colour
    std::uint8_t BBOXBORDERATTR = 0; // frame lines, and the indicators
    std::uint8_t BTEXTATTR = 0;
    std::uint8_t BTITLEATTR = 0;
    bool BMORE = false; // the caller completes page 3 and shows it itself
    Str<80> SAPPTITLE;
};

inline RECSCREEN RECMAINSCREEN;

// --- help hooks ---
void MAINHELP();
inline Proc PMAINHELP = MAINHELP; // may be cleared
inline Proc PHELPINDEX = MAINHELP;
inline Proc PHELPHOTKEY = MAINHELP;
inline Proc PHELPWITHMORE = MAINHELP;
inline std::uint8_t CHELPHOTKEY = 59; // scan code of F1
inline std::uint16_t CURRENTHELPNUM = 0;

// --- the key wait loop ---
// Waits for one key. Alt-M (the memory box) and F1 (the help hook) are
// handled here with the key that closes them, and the wait goes on; Ctrl+C and
// Ctrl+Break come back as Esc, with FSTOPKEY set.
void WAITFORKEY(std::uint8_t& CH, std::uint16_t WHELPNUMTYPE);
// The key WAITFORKEY gave last was Ctrl+C or Ctrl+Break.
inline bool FSTOPKEY = false;
void UPDATESCREEN();
void FORCEUPDATE();
// Marks every indicator for redraw at the next UPDATESCREEN without polling
// the keyboard: for a page just restored from a copy taken earlier.
void MARKINDICATORS();
String SSETTIMESTRING(std::uint16_t WHOUR, std::uint16_t WMINUTE);
String SSETDATESTRING(bool FSHORT, std::uint16_t WYEAR, std::uint16_t WMONTH, std::uint16_t WDAY,
                      std::uint16_t WDAYOFWEEK);
void REDRAWKBDSTAT(RECKBDSCREEN RECDATA, bool FON);
void REDRAWTIMEDATE(RECTIMEDATESCREEN RECDATA);
bool FTIMECHANGED();
bool FDATECHANGED();

// --- frame, hooks, start-up ---
void DRAWMAINSCREEN();
void SETMAINSCREEN();
void SYSCALLPROC(Proc PADDRESS);
void DOMAINHELP();
void DOHELPINDEX();
void DOHELPHOTKEY();
void DOHELPWITHMORE();
void GETSTARTTIMEDATE();

// The unit's start-up; the screen layer must have found the adapter first.
void INIT();

} // namespace SYSIO

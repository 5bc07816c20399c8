// ALERTS0: the application's numbered alerts. SHOWALERT builds the request for
// one entry and shows it; the answer is in SYSIO::CHALERTKEYTYPED.
#pragma once

#include "platform/pc/memory.h"
#include "platform/pstring.h"
#include "sysio/alert.h"

#include <cstdint>

namespace ALERTS0 {

using platform::Str;
using platform::String;
using SYSIO::RECALERTINTERFACE;

constexpr std::uint16_t CONMAXALERTLINES = 15;
constexpr std::uint16_t CONALERTTEXTSIZE = 1000;

// The application alerts (class 2) by number, the number kept in the name
// as the catalogue and the help texts give it.
constexpr std::uint16_t ALERT1_SOURCETOOLARGE = 1;
constexpr std::uint16_t ALERT2_NOMEMORY = 2;
constexpr std::uint16_t ALERT3_ERASE = 3;
constexpr std::uint16_t ALERT4_OVERWRITE = 4;
constexpr std::uint16_t ALERT5_NOROOM = 5;
constexpr std::uint16_t ALERT6_FORMAT = 6;
constexpr std::uint16_t ALERT8_NOTWRITTEN = 8;
constexpr std::uint16_t ALERT9_PARAMETERS = 9;
constexpr std::uint16_t ALERT10_NOTREADY = 10;
constexpr std::uint16_t ALERT11_INSERTDISK = 11;
constexpr std::uint16_t ALERT12_CONVERSION = 12;
constexpr std::uint16_t ALERT13_OUTOFRANGE = 13;
constexpr std::uint16_t ALERT14_NOSOURCE = 14;
constexpr std::uint16_t ALERT15_DRIVES = 15;
constexpr std::uint16_t ALERT16_NOFORMAT = 16;
constexpr std::uint16_t ALERT17_SHELL = 17;
constexpr std::uint16_t ALERT18_WRITEPROTECTED = 18;
constexpr std::uint16_t ALERT19_FORMATFAILED = 19;
constexpr std::uint16_t ALERT20_SAMEDISK = 20;
constexpr std::uint16_t ALERT21_FIXEDDISK = 21;
constexpr std::uint16_t ALERT22_DAMAGEDSOURCE = 22;
constexpr std::uint16_t ALERT23_NOTNUMBERED = 23;
constexpr std::uint16_t ALERT24_NOLOG = 24;
constexpr std::uint16_t ALERT25_SERIESFULL = 25;
constexpr std::uint16_t ALERT26_NODESTFOLDER = 26;
// The DOS alert (class 1) for an I/O error, its number in SAPPALERTSTR.
constexpr std::uint16_t DOSALERT0_IOERROR = 0;

// lines 1..15; [0] is unused
inline Str<75> ALERTSTRING[CONMAXALERTLINES + 1];
// The text block handed to the engine, CONALERTTEXTSIZE bytes in the emulated
// memory; set by INITALERTS.
inline platform::pc::FarPtr ACHTEXT;
inline RECALERTINTERFACE ORGRECALERT;
inline RECALERTINTERFACE NRECALERT;
// variable text of alerts 5 (why, when it is not the bytes), 9, 13, 20 to 24,
// and the error number of DOS alert 0
inline String SAPPALERTSTR;
// While GO runs: an alert that is no question reports its work (FREPORTSWORK).
inline bool FCOPYCYCLE = false;
// What Enter answers at alert 3, shown at the end of its question: 'Y' for a
// diskette, 'N' for a folder (fixed-disk) destination.
inline std::uint8_t CHERASEDEFAULT = 'Y';

// What an alert shows of a variable line: a longer one would make the alert
// too wide to be shown at all, so CUTTOFIT cuts it, with "..." at its end.
constexpr std::size_t CALERTLINEMAX = 68;
void CUTTOFIT(String& S);

// ALERTTYPE: 0 system, 1 DOS, 2 application
void SHOWALERT(std::uint16_t ALERTTYPE, std::uint16_t ALERTNUM);
void INITALERTS(bool MONO);
void SETGENERALALERT(std::uint16_t NUMLINES, std::uint16_t ALERTTYPE, std::uint16_t ALERTNUM);
void SETAPPWIDTH(std::uint16_t MESSAGE, std::uint16_t ALERTTYPE, std::uint16_t NUM);

void SETAPPALERT1();
void SETAPPALERT2();
void SETAPPALERT3();
void SETAPPALERT4();
void SETAPPALERT5();
void SETAPPALERT6();
void SETAPPALERT8();
void SETAPPALERT9();
void SETAPPALERT10();
void SETAPPALERT11();
void SETAPPALERT12();
void SETAPPALERT13();
void SETAPPALERT14();
void SETAPPALERT15();
void SETAPPALERT16();
void SETAPPALERT17();
void SETAPPALERT18();
void SETAPPALERT19();
void SETAPPALERT20();
void SETAPPALERT21();
void SETAPPALERT22();
void SETAPPALERT23();
void SETAPPALERT24();
void SETAPPALERT25();
void SETAPPALERT26();
void SETDOSALERT0();

} // namespace ALERTS0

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

// lines 1..15; [0] is unused
inline Str<75> ALERTSTRING[CONMAXALERTLINES + 1];
// The text block handed to the engine, CONALERTTEXTSIZE bytes in the emulated
// memory; set by INITALERTS.
inline platform::pc::FarPtr ACHTEXT;
inline RECALERTINTERFACE ORGRECALERT;
inline RECALERTINTERFACE NRECALERT;
// variable text of alerts 9, 13 and 20 and the error number of DOS alert 0
inline String SAPPALERTSTR;
// What Enter answers at alert 3, shown at the end of its question: 'Y' for a
// diskette, 'N' for a folder (fixed-disk) destination.
inline std::uint8_t CHERASEDEFAULT = 'Y';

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
void SETDOSALERT0();

} // namespace ALERTS0

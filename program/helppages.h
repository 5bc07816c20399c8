// The help pages behind F1 and the About command's settings overview.
#pragma once

#include "platform/pstring.h"

#include <cstdint>

namespace TORNELIX {

using STR60 = platform::Str<60>;

constexpr std::uint16_t HELPLINES = 17;
inline STR60 SHELP[HELPLINES + 1]; // lines 1..17
inline std::uint16_t WHELPLASTLINE = 0;
inline platform::String SHELPTITLE;

void INITGOHELP();
void INITABOUTHELP();
void INITCOPIESHELP();
void INITPATHHELP();
void INITSOURCEHELP();
void INITDESTHELP();
void INITFORMATHELP();
void INITPARMHELP();
void INITFLAGHELP();
void INITFORMATALWAYSHELP();
void INITOVERWRITEHELP();
void INITERASEHELP();
void INITSERNUMHELP();
void INITFILENAMEHELP();
void INITSTARTINGNUMHELP();
void INITINCREMENTNUMHELP();
void INITPOSNHELP();
void INITDOSHELP();
void INITQUITHELP();
void INITHELP20();
void INITWRITEAGAINHELP();

// The page of alert 20, the diskette the last copy went onto.
constexpr std::uint16_t CONWRITEAGAINHELP = 21;

// Empties the line store and fills it for page WNUM (no lines outside 1..21).
void FILLHELP(std::uint16_t WNUM);

// The page for CURRENTHELPNUM: drawn, one key, everything restored.
void SHOWHELP();

} // namespace TORNELIX

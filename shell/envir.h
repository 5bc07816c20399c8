// ENVIR: what DOS tells the program about itself at start-up (version, current
// drive, PSP, inherited environment, the program file's path behind it) and the
// lookup of inherited environment variables.
#pragma once

#include "platform/pstring.h"

#include <cstdint>

namespace ENVIR {

using platform::Str;
using platform::String;

inline std::int16_t IDOSVER = 0;
inline std::int16_t ICURDRIVE = 0;
inline Str<67> SPROGRAMPATH;
inline Str<80> S80CALLINGPROG;
inline Str<8> SPROGNAME;
inline Str<4> SPROGEXT;
inline std::uint16_t WCURPSP = 0;
inline std::uint16_t WENVIRSEG = 0;

// The unit's start-up.
void INIT();
void INITIALIZE();

// The first inherited entry (NAME=value, whole) whose text begins with the
// upper-cased name; empty when there is none.
String SENVIRSTRING(const String& SSTRINGTOFIND);

// The directory part of S80CALLINGPROG, cut to 67 characters and back to its
// last backslash.
Str<67> SDIRECTORYOF(const Str<80>& SPATH);

} // namespace ENVIR

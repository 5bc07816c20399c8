// Shell: runs another program (the FORMAT program, the command interpreter)
// from inside the application and brings the application back as it was: the
// private environment copy handed to the child, the heap parked in two files
// while the child has the memory, the screen saved and restored.
#pragma once

#include "platform/pc/memory.h"
#include "platform/pstring.h"

#include <cstdint>

namespace SHELL {

using platform::Str;
using platform::String;
using platform::pc::FarPtr;

// --- the private environment copy ---
constexpr std::uint16_t CONENVIRSIZE = 1024;
// Room the start-up keeps free when it copies the inherited environment, so
// that SHELLLEVEL and the command interpreter's PROMPT can always be set.
constexpr std::uint16_t CONENVIRRESERVE = 64;

inline FarPtr ACHNEWENVIRONMENT;
inline FarPtr ACHSECONDENVIR;
inline std::uint16_t WNEWENVIRSEG = 0;
inline std::uint16_t WNEWENVIROFS = 0;
inline std::uint16_t WNEWENVIRSIZE = 0;
inline std::uint16_t WNEW2SEG = 0;
inline std::uint16_t WNEW2OFS = 0;
inline std::uint16_t WENVIRERROR = 0;

void SETENVIRSTRING(const String& SSTRINGTOSET);
std::uint16_t WENVIRONMENTSIZELEFT();

// steps of the start-up
void INITNEWENVIRONMENT(); // the private copy: its place, then the inherited entries
void PUTNEWENVIRONPARAGRAPHBOUNDS();
void MOVEORGENVIRONMENTTONEW();
void INITPROGRAMPATH();

// --- shell level ---
inline std::uint16_t WSHELLLEVEL = 0;
void GETSHELLLEVEL();
void SETSHELLLEVEL();

} // namespace SHELL

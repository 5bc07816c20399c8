// The main program's settings and the anchor of the source image. Every part of
// the program reads and writes these; none keeps a copy of its own. The start-up
// sets them; only the two constants at the end are initialised data.
#pragma once

#include "platform/pc/memory.h"
#include "platform/pstring.h"

#include <cstdint>

namespace TORNELIX {

using platform::Str;
using platform::String;
using platform::pc::FarPtr;

inline String SSOURCEPATH;
inline String SDESTPATH;
inline String SFORMATCOMPATH;
inline String SFORMATCOMPARMS;
inline String SSERIALNUMFILENAME;
inline std::uint16_t WNUMCOPIES = 0;
inline std::uint16_t WCOPY = 0;
inline std::uint16_t WINCREMENT = 0;
inline std::int32_t LSERIALNUMSTART = 0;
inline std::int32_t LSERIALNUMPOSN = 0;
inline bool FFORCEFORMAT = false;
inline bool FOVERWRITEDEST = false;
inline bool FERASEDEST = false;
inline bool FDOFIRSTALERT = false;
// --verify: every copy is read back from the diskette and compared.
inline bool FVERIFYCOPY = false;
// --short-names: the copies get 8.3 names only, no long names beside them.
inline bool FSHORTNAMES = false;

// The source image: the first file record on the heap (nil until loaded) and the
// room a destination must offer.
inline std::int32_t LTOTALNEEDED = 0;
inline FarPtr PFIRST;
// Heap top once the menus and the start-up screen exist, before any image.
inline FarPtr PORG;

inline const Str<30> SVERSION = "v1.0";
inline constexpr char CBOOLFLAG[2] = {'N', 'Y'};

// The joined, upper-cased command line as the parser leaves it.
inline String SPARSESTR;

// The defaults of the start-up, before the command line is read.
void INITSETTINGS();

} // namespace TORNELIX

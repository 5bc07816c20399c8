// FILEIO: finding a program along the PATH, checking a directory path, block
// transfers with a captured status, and stamping a file as it is closed.
#pragma once

#include "platform/dos/untyped.h"
#include "platform/pc/memory.h"
#include "platform/pstring.h"

#include <cstdint>

namespace FILEIO {

using platform::String;

// Status of the last transfer: 0, a DOS error, or 65535 for a short transfer.
inline std::uint16_t WFILEIOERR = 0;
inline std::uint16_t WNUMREADWRITTEN = 0;
inline bool FFILEOPOK = true;

constexpr std::uint16_t WSHORTTRANSFER = 65535;

void INIT();

void SETFILEDATETIME(platform::rtl::FileRec& OUTF, std::int32_t LDATETIME);
String SPATHSPEC();
String SFULLFILENAME(const String& INSTR);
void SETFILEOKVARS();
String FVALIDPATH(const String& INSTR);
void FLUSHDOSFILE(platform::rtl::FileRec& F);
void READOUT(platform::rtl::FileRec& OUTF, platform::pc::FarPtr INCOMING, std::uint16_t NUMBYTES);
void READOUT(platform::rtl::FileRec& OUTF, void* INCOMING, std::uint16_t NUMBYTES);
void WRITEOUT(platform::rtl::FileRec& OUTF, platform::pc::FarPtr INCOMING, std::uint16_t NUMBYTES);
void WRITEOUT(platform::rtl::FileRec& OUTF, const void* INCOMING, std::uint16_t NUMBYTES);

} // namespace FILEIO

// The copy log: one line for every copy that was written, counted or failed,
// appended to a text file a spreadsheet reads (tab-separated, a header line
// first), and the summary of the run on standard output at the end.
#pragma once

#include "platform/pstring.h"

#include <cstdint>

namespace TORNELIX {

using platform::String;

// The log file's name in the state folder, next to the default images.
inline const platform::Str<12> SLOGNAME = "COPIES.TSV";
// --log: another file for it, a DOS path; empty for the state folder's.
inline String SLOGPATH;

// What this run wrote, for the summary.
inline std::uint16_t WRUNCOUNTED = 0;
inline std::uint16_t WRUNVERIFIED = 0;
inline std::uint16_t WRUNFAILED = 0;
inline std::int64_t LRUNFIRSTSERIAL = -1;
inline std::int64_t LRUNLASTSERIAL = -1;

// Why the log named by --log cannot be written to under that name (a name DOS
// would cut to 8.3, so another file would get the lines); empty when it can.
String SLOGNAMEPROBLEM(const String& SPATH);

// The start-up's state: no copies yet, the log in the state folder.
void INITCOPYLOG();

// Appends the line of copy WCOPYNUM, just written to the destination: counted
// (WERR 0), or failed with WRITESOURCE's result WERR. A log that cannot be
// written is said once (alert 24); the copies go on.
void LOGCOPY(std::uint16_t WCOPYNUM, std::uint16_t WERR);

// After the screen is put back: how many copies this run wrote, their serial
// numbers and where the log is, on standard output. Nothing when no copy was
// written.
void WRITESUMMARY();

} // namespace TORNELIX

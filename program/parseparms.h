// The command line: the option grammar, the parser's messages for alert 9 and
// the usage screen.
#pragma once

#include "alerts/alerts0.h"
#include "platform/dos/dos.h"
#include "program/settings.h"

#include <cstdint>

namespace TORNELIX {

// Turns the command line into settings. May end the program (usage screen,
// exit code 1; --help and --version, exit code 0).
void PARSEPARMS();

// What alert 9 shows of its message; a longer one is cut with "...".
constexpr std::size_t CALERT9LINE = ALERTS0::CALERTLINEMAX;

// Records message WALERT (2..10) for alert 9 and sets FDOFIRSTALERT.
void SHOWBULKHELP(std::uint16_t WALERT);

// How the options are written, one argument at a time: the start-up leaves
// arguments so written as they are when it gives host paths their DOS names.
platform::dos::OptionForms OPTIONFORMS();

// The usage screen on standard output, one key, exit code 1.
[[noreturn]] void SHOWBULKHELPPARM();

// The whole help (--help, -h) on standard output, exit code 0.
[[noreturn]] void SHOWLONGHELP();
// The name and version (--version), exit code 0.
[[noreturn]] void SHOWVERSION();
// The drive table (--drives): each drive letter's host folder, image or
// device, as it is now; exit code 0.
[[noreturn]] void SHOWDRIVES();

// The command line asks for the usage screen, the help or the version: such a
// run needs no terminal.
bool FINFOREQUESTED();

// The drive in the format parameters (the letter before the first colon and
// the colon) becomes the destination's drive.
void MATCHFORMATDRIVE();

// The current directory of the current drive: the source when the command
// line names none.
String SCURRENTDIR();

} // namespace TORNELIX

// Start-up and settings of the emulated PC, DOS and the run-time library.
#pragma once

#include "platform/dos/dos.h"
#include "platform/pc/bios.h"

#include <string>
#include <vector>

namespace platform {

struct BootConfig {
    bios::MachineSettings machine;
    std::vector<std::string> args; // the command line, without the program name
    std::string programDosPath = "C:\\TORNELIX.EXE";
    std::string hostProgramPath; // the executable on the host, when known
    // The program's command-line forms: arguments written so stay as they are
    // when host paths among them are given their DOS names.
    dos::OptionForms options;
    // Settings from the environment that were not taken, one line each for
    // standard error.
    std::vector<std::string> notes;
};

// Settings from the host environment: TORNELIX_VIDEO (color, mono, cga, in
// any case), NO_COLOR, TORNELIX_MEMORY_KB (256 to 640).
BootConfig configFromEnvironment(int argc, char** argv);

// The run-time's core start-up: memory, BIOS data area, DOS arena and PSP, the
// program's empty heap, console, exit chain, parameters. Running it again
// gives a fresh machine.
void boot(const BootConfig& cfg);
const BootConfig& bootConfig();

} // namespace platform

/*
 * Boots the DOS layer, installs the clock and idle callbacks that the FAT and BIOS code use, then
 * computes the program path that both the runtime and the environment need.
 */
#include "platform/dos/dos.h"
#include "platform/dos/drive.h"
#include "platform/dos/fat/fat.h"
#include "platform/pc/bios.h"
#include "platform/rtl/system.h"

namespace platform::dos {

void bootDos(const std::string& hostProgramPath, const std::string& programDosPath,
             const OptionForms& options) {
    bootFiles();
    fat::setDefaultClock(stampNow);
    bios::setIdleHook(syncMedia);
    std::string programPath = programPathFor(hostProgramPath, programDosPath);
    rtl::setProgramPath(programPath);
    buildEnvironment(programPath);
    mapHostPathParams(options);
}

} // namespace platform::dos

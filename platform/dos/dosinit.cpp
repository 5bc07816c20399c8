#include "platform/platform.h"

#include "platform/dos/dos.h"
#include "platform/dos/drive.h"
#include "platform/pc/bios.h"
#include "platform/rtl/system.h"

namespace platform::dos {

void bootDos(const BootConfig& cfg) {
    bootFiles();
    bios::setIdleHook(syncMedia);
    std::string programPath = programPathFor(cfg.hostProgramPath, cfg.programDosPath);
    rtl::setProgramPath(programPath);
    buildEnvironment(programPath);
    mapHostPathParams(cfg.options);
}

} // namespace platform::dos

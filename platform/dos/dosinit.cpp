#include "platform/platform.h"

#include "platform/dos/process.h"

namespace platform::dos {

void bootDos(const BootConfig& cfg) {
    writeEnvironment({}, cfg.programDosPath);
}

} // namespace platform::dos

#include "platform/platform.h"

#include "platform/dos/process.h"
#include "platform/pc/layout.h"
#include "platform/pc/memory.h"
#include "platform/rtl/console.h"
#include "platform/rtl/heap.h"
#include "platform/rtl/system.h"

#include <cstdlib>
#include <filesystem>
#include <cstring>

namespace platform {

namespace {
BootConfig g_cfg;
}

const BootConfig& bootConfig() {
    return g_cfg;
}

BootConfig configFromEnvironment(int argc, char** argv) {
    BootConfig c;
    for (int i = 1; i < argc; ++i) c.args.emplace_back(argv[i]);
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) c.hostProgramPath = exe.string();
    if (const char* v = std::getenv("TORNELIX_VIDEO")) {
        if (!std::strcmp(v, "mono"))
            c.machine.adapter = bios::Adapter::Mono;
        else if (!std::strcmp(v, "cga"))
            c.machine.adapter = bios::Adapter::Cga;
    }
    if (const char* v = std::getenv("NO_COLOR"); v && *v) c.machine.adapter = bios::Adapter::Mono;
    if (const char* v = std::getenv("TORNELIX_MEMORY_KB")) {
        long kb = std::strtol(v, nullptr, 10);
        if (kb >= 256 && kb <= 640) c.machine.memoryKB = static_cast<std::uint16_t>(kb);
    }
    return c;
}

void boot(const BootConfig& cfg) {
    g_cfg = cfg;
    pc::mem().clear();
    bios::reset(cfg.machine);
    dos::DosError = 0;
    dos::buildArena(cfg.machine.memoryKB);
    rtl::heapReset(pc::FarPtr(pc::HEAP_ORG_SEG, 0));
    rtl::ExitProc = nullptr;
    rtl::ExitCode = 0;
    rtl::InOutRes = 0;
    rtl::console::reset();
    rtl::setParams(cfg.args);
    rtl::setProgramPath(cfg.programDosPath);
    dos::bootDos(cfg);
}

} // namespace platform

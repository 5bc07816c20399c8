/*
 * Collects the start-up settings and brings up the emulated machine from them.
 * configFromEnvironment fills a BootConfig from the arguments and environment, falling back to
 * defaults with a note for values it does not take. boot keeps a copy for bootConfig, then builds
 * in layers: memory, BIOS, DOS arena, run-time library, and last the DOS process state.
 */
#include "platform/platform.h"

#include "platform/display/backend.h"
#include "platform/dos/process.h"
#include "platform/pc/layout.h"
#include "platform/pc/memory.h"
#include "platform/rtl/console.h"
#include "platform/rtl/heap.h"
#include "platform/rtl/system.h"

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <strings.h>

namespace platform {

namespace {
BootConfig g_cfg;

// First in the exit chain, so it runs after every module's exit procedure.
void backendExit() {
    rtl::ExitProc = nullptr;
    display::current().finish();
}

// The smallest PC the program is sized for.
constexpr long MEMORY_KB_MIN = 256;
} // namespace

const BootConfig& bootConfig() {
    return g_cfg;
}

BootConfig configFromEnvironment(int argc, char** argv) {
    BootConfig c;
    for (int i = 1; i < argc; ++i) c.args.emplace_back(argv[i]);
    std::error_code ec;
    // With the error code a failure does not throw; hostProgramPath then stays empty.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) c.hostProgramPath = exe.string();
    // strcasecmp returns 0 on a match, so the last branch runs when neither spelling of colour
    // fits. The adapter then keeps its default.
    if (const char* v = std::getenv("TORNELIX_VIDEO")) {
        if (!::strcasecmp(v, "mono"))
            c.machine.adapter = bios::Adapter::Mono;
        else if (!::strcasecmp(v, "cga"))
            c.machine.adapter = bios::Adapter::Cga;
        else if (::strcasecmp(v, "color") && ::strcasecmp(v, "colour"))
            c.notes.push_back(std::string("TORNELIX_VIDEO=") + v +
                              " is not color, mono or cga; the screen is in colour");
    }
    // Read after TORNELIX_VIDEO, so a non-empty NO_COLOR overrides it.
    if (const char* v = std::getenv("NO_COLOR"); v && *v) c.machine.adapter = bios::Adapter::Mono;
    if (const char* v = std::getenv("TORNELIX_MEMORY_KB")) {
        char* end = nullptr;
        long kb = std::strtol(v, &end, 10);
        // The range test comes before the cast, so the value fits in 16 bits.
        if (end != v && kb >= MEMORY_KB_MIN && kb <= pc::DEFAULT_MEMORY_KB)
            c.machine.memoryKB = static_cast<std::uint16_t>(kb);
        else
            c.notes.push_back(std::string("TORNELIX_MEMORY_KB=") + v +
                              " is not a number from 256 to 640; using 640");
    }
    return c;
}

void boot(const BootConfig& cfg) {
    g_cfg = cfg;
    // Must precede the BIOS reset and the arena, which set up their data in this memory.
    pc::mem().clear();
    bios::reset(cfg.machine);
    bios::attachDevices(&display::current());
    display::setEndProgram(rtl::halt);
    dos::DosError = 0;
    dos::buildArena(cfg.machine.memoryKB);
    // The heap begins right above the stack, at 1E12:0000 with the present layout.
    rtl::heapReset(pc::FarPtr(pc::HEAP_ORG_SEG, 0));
    // Set before program modules can chain their own exit procedures in front of it.
    rtl::ExitProc = backendExit;
    rtl::ExitCode = 0;
    rtl::InOutRes = 0;
    rtl::console::reset();
    rtl::setParams(cfg.args);
    rtl::setProgramPath(cfg.programDosPath);
    dos::bootDos(cfg.hostProgramPath, cfg.programDosPath, cfg.options);
}

} // namespace platform

// A booted headless machine with the units the shell runs on, started in the
// main program's order, and helpers to look at pages and the heap.
#pragma once

#include "dirvideo/dirvideo.h"
#include "platform/dos/process.h"
#include "platform/pc/memory.h"
#include "shell/envir.h"
#include "shell/heapinit.h"
#include "shell/shell.h"
#include "sysio/sysio.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace shelltest {

namespace hl = platform::display::headless;

using hl::pageBytes;

// Every cell gets a character and attribute of its own.
inline void fillPage(int page, int seed) {
    for (int i = 0; i < 2000; ++i) {
        std::uint32_t a = static_cast<std::uint32_t>(DIRVIDEO::BASEOFSCREEN) * 16 +
                          static_cast<std::uint32_t>(page) * 4096 +
                          static_cast<std::uint32_t>(i) * 2;
        platform::pc::mem().setByte(a, static_cast<std::uint8_t>('a' + (i + seed) % 26));
        platform::pc::mem().setByte(a + 1, static_cast<std::uint8_t>(1 + (i + seed) % 7));
    }
}

// A temporary folder as drive D:, the program's directory; the state and home
// directories point into it too.
struct TempDrive {
    std::filesystem::path dir;
    TempDrive() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "txshXXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        ::setenv("TORNELIX_DRIVE_D", dir.c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        ::setenv("HOME", dir.c_str(), 1);
    }
    ~TempDrive() {
        std::error_code ec;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir, ec);
        ::unsetenv("TORNELIX_DRIVE_D");
    }
    std::filesystem::path operator/(const std::string& name) const { return dir / name; }
    bool has(const std::string& name) const { return std::filesystem::exists(dir / name); }
    // where the heap is parked: the state folder
    std::filesystem::path parking() const { return dir / "state" / "tornelix"; }
    bool parked(const std::string& name) const { return std::filesystem::exists(parking() / name); }
    // a state folder that cannot be made, under a file
    void noStateFolder() const {
        std::ofstream(dir / "afile") << "x";
        ::setenv("XDG_STATE_HOME", (dir / "afile" / "state").c_str(), 1);
    }
};

inline void startUnits(const std::vector<std::string>& env = {"COMSPEC=Z:\\COMMAND.COM"},
                       const std::string& programPath = "C:\\TORNELIX.EXE") {
    tx::test::boot();
    platform::dos::writeEnvironment(env, programPath);
    HEAPINIT::INIT();
    DIRVIDEO::INIT();
    ENVIR::INIT();
    SHELL::INIT();
    SYSIO::INIT();
}

// Room for the keyboard polls that count as waits (the indicator refresh polls
// once); nothing is typed.
inline void quietScript() {
    hl::instance().script(std::vector<hl::Step>(16, [] {}));
}

} // namespace shelltest

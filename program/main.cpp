#include "platform/display/terminal.h"
#include "platform/dos/dos.h"
#include "platform/dos/drive.h"
#include "platform/platform.h"
#include "platform/rtl/console.h"
#include "platform/rtl/system.h"
#include "program/parseparms.h"
#include "program/tornelix.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    namespace terminal = platform::display::terminal;
    auto cfg = platform::configFromEnvironment(argc, argv);
    cfg.options = TORNELIX::OPTIONFORMS();
    // on a terminal the terminal back end is the monitor; a colourless one is monochrome
    bool onTerminal = terminal::available();
    if (onTerminal && terminal::colors() == 0) cfg.machine.adapter = platform::bios::Adapter::Mono;
    platform::boot(cfg);
    platform::dos::takeWriteLeases(true);
    // Said before the screen comes up, so it is still there when the program ends.
    std::vector<std::string> notes = cfg.notes;
    const auto& images = platform::dos::defaultImageNotes();
    notes.insert(notes.end(), images.begin(), images.end());
    if (onTerminal) {
        auto said = terminal::notes();
        notes.insert(notes.end(), said.begin(), said.end());
    }
    if (!images.empty())
        notes.push_back("such a drive has no diskette: point XDG_STATE_HOME at a folder you "
                        "can write to, or TORNELIX_DRIVE_<letter> at an image file");
    for (const auto& n : notes) std::fprintf(stderr, "tornelix: %s\n", n.c_str());
    // the usage screen and the version need no terminal; everything else does
    if (!onTerminal && !TORNELIX::FINFOREQUESTED()) {
        std::fputs("tornelix: needs a terminal on standard input and output\n", stderr);
        return 2;
    }
    if (onTerminal && !TORNELIX::FINFOREQUESTED())
        if (auto why = terminal::unsuitable()) {
            std::fprintf(stderr, "tornelix: %s\n", why->c_str());
            return 2;
        }
    if (onTerminal) terminal::attach();
    int code = 0;
    try {
        TORNELIX::MAIN();
    } catch (const platform::rtl::Halt& h) {
        code = h.code;
    }
    terminal::restore();
    platform::rtl::console::flushStdout();
    return code;
}

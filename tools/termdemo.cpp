// tornelix-termdemo: the terminal back end on its own, for the end-to-end tests
// and the benchmark. It shows all 256 characters in several colours and the key
// words it reads, waiting for keys the way the program's key wait does (a busy
// poll with a clock).
//
//   keys: Alt+X quits (exit code 0); "~" changes one cell only; "!" beeps twice in
//   one sequence; F2 hands the terminal to a child (/bin/sh -c "$TERMDEMO_CHILD").
//   options: --blink-off (bit 7 is a bright background), --hide-cursor,
//   --block-cursor, --usage (a key read before the screen is set up, then exit 1)
#include "platform/display/backend.h"
#include "platform/display/terminal.h"
#include "platform/pc/bios.h"
#include "platform/pc/memory.h"
#include "platform/platform.h"
#include "platform/rtl/console.h"
#include "platform/rtl/system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace platform;

// The attributes the character table is drawn in, one per row and table.
constexpr std::uint8_t ATTRS[16] = {0x07, 0x0F, 0x1F, 0x2E, 0x4F, 0x70, 0x0A, 0x8C,
                                    0xF0, 0x5D, 0x3B, 0x6E, 0x19, 0xC7, 0x08, 0x71};

void put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
    std::uint32_t a = static_cast<std::uint32_t>(bios::videoSegment()) * 16 +
                      static_cast<std::uint32_t>((row - 1) * 160 + (col - 1) * 2);
    pc::mem().setByte(a, ch);
    pc::mem().setByte(a + 1, attr);
}

void text(int row, int col, const std::string& s, std::uint8_t attr = 0x07) {
    for (char c : s) put(row, col++, static_cast<std::uint8_t>(c), attr);
}

std::string hex(unsigned v, int digits) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*X", digits, v);
    return b;
}

void drawTable() {
    text(1, 1, "TERMDEMO: all 256 characters", 0x1F);
    for (int t = 0; t < 3; ++t)
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                put(3 + r, 3 + t * 20 + c, static_cast<std::uint8_t>(r * 16 + c),
                    ATTRS[(r + t * 5) % 16]);
}

void runChild() {
    const char* cmd = std::getenv("TERMDEMO_CHILD");
    display::current().handOver();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", cmd ? cmd : "true", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (pid > 0)
        while (::waitpid(pid, &status, 0) < 0) {
        }
    display::current().takeBack();
}

void run(int argc, char** argv) {
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--blink-off")) bios::setBlink(false);
        if (!std::strcmp(argv[i], "--hide-cursor")) bios::setCursorType(0x2000);
        if (!std::strcmp(argv[i], "--block-cursor"))
            bios::setCursorType(bios::videoMode() == 7 ? 0x000C : 0x0007);
        if (!std::strcmp(argv[i], "--usage")) usage = true;
    }
    if (usage) {
        rtl::console::write("Press any key...");
        std::uint16_t w = bios::kbdRead();
        rtl::console::writeLn(" KEY " + hex(w, 4));
        rtl::halt(1);
    }
    drawTable();
    std::string history;
    int lastSecond = -1;
    std::uint8_t counter = '0';
    for (;;) {
        auto t = display::current().now();
        if (t.second != lastSecond) {
            lastSecond = t.second;
            char clock[16];
            std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", t.hour, t.minute, t.second);
            text(25, 1, clock);
        }
        std::uint16_t w;
        if (!bios::kbdPeek(w)) continue;
        w = bios::kbdRead();
        if (w == 0x2D00) rtl::halt(0);
        if (w == 0x297E) { // one cell, nothing else
            put(25, 80, ++counter, 0x07);
            continue;
        }
        if (w == 0x0221) {
            for (unsigned hz : {800u, 400u}) {
                bios::tone(hz);
                bios::delay(40);
                bios::noTone();
            }
        }
        if (w == 0x3C00) runChild();
        text(21, 1, "KEY " + hex(w, 4) + " FLAGS " + hex(bios::kbdShiftFlags(), 2));
        history = hex(w, 4) + " " + history;
        history.resize(60, ' ');
        text(22, 1, history);
        bios::setCursorPos(0, 20, 18);
    }
}

} // namespace

int main(int argc, char** argv) {
    auto cfg = platform::configFromEnvironment(1, argv);
    bool term = platform::display::terminal::available();
    if (term && platform::display::terminal::colors() == 0)
        cfg.machine.adapter = platform::bios::Adapter::Mono;
    platform::boot(cfg);
    if (term) platform::display::terminal::attach();
    int code = 0;
    try {
        run(argc, argv);
    } catch (const platform::rtl::Halt& h) {
        code = h.code;
    }
    platform::display::terminal::restore();
    platform::rtl::console::flushStdout();
    return code;
}

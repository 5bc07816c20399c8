// What the parts of the terminal back end share: its life cycle
// (terminal.cpp), its signals (terminal_signals.cpp) and its frames and key
// waits (terminal_frames.cpp). The flags are what the signal handlers touch.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <termios.h>

namespace platform::display::terminal {

constexpr int IN = 0, OUT = 1;

extern volatile sig_atomic_t g_exitSignal; // an exit signal waits for the next key wait
extern volatile sig_atomic_t g_exiting;
extern volatile sig_atomic_t g_winch;
extern volatile sig_atomic_t g_resumed;
extern volatile sig_atomic_t g_raw;        // our termios is in force
extern volatile sig_atomic_t g_screen;     // alternate screen and keyboard modes are on
extern volatile sig_atomic_t g_handedOver; // a child program has the terminal
extern struct termios g_saved, g_rawTermios;
extern volatile sig_atomic_t g_haveSaved;
extern int g_wake[2]; // a signal wakes the key wait through this pipe
// The set-up and the reset of the screen, prebuilt for the signal handlers.
extern char g_reset[512];
extern std::size_t g_resetLen;
extern char g_setup[512];
extern std::size_t g_setupLen;

// Signal-safe: writes all of it, unless the terminal is gone.
void rawWrite(const char* p, std::size_t n);
void installSignals();

inline std::int64_t monoUs() {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

inline std::int64_t monoMs() {
    return monoUs() / 1000;
}

} // namespace platform::display::terminal

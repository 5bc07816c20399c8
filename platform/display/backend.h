// A display back end is the PC's monitor, keyboard, clock and speaker. It reads
// the displayed page, cursor and mode from the emulated memory and pushes key
// words into the BIOS keyboard buffer.
#pragma once

#include "platform/pc/bios.h"

#include <cstdint>
#include <optional>

namespace platform::display {

struct DateTime {
    int year = 1980, month = 1, day = 1, dayOfWeek = 2; // 0 = Sunday
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The keyboard waits, the timer and the speaker are the BIOS's devices.
class Backend : public bios::Devices {
  public:
    // The screen is set up on the first real wait (a second empty poll in a row,
    // a blocking read, a delay); until then console output is plain standard output.
    virtual bool started() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;

    // Show the current frame now (the terminal limits the rate).
    virtual void present() = 0;
    // Long work without polling: present when a frame is due.
    virtual void tick() {}

    virtual DateTime now() = 0;

    // Around a child program: give the terminal to it, then take it back and repaint.
    virtual void handOver() {}
    virtual void takeBack() {}
    // The program has ended: put the terminal back for good.
    virtual void finish() {}

    // Keys the back end types itself instead of reading the host's standard
    // input: none (no value) unless it says so; a scripted one tells whether
    // any are left.
    virtual std::optional<bool> scriptedKeys() const { return std::nullopt; }
};

Backend& current();
void install(Backend* b); // the platform does not own it
bool started();
void tick();

// How a back end ends the program (an exit signal, at a key wait or a delay):
// the run-time's halt, which runs the exit chain. The run-time lies above the
// back ends; the start-up hands it in. Without it the process exits.
void setEndProgram(void (*end)(int code));
[[noreturn]] void endProgram(int code);

} // namespace platform::display

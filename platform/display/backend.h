// A display back end is the PC's monitor, keyboard, clock and speaker. It reads
// the displayed page, cursor and mode from the emulated memory and pushes key
// words into the BIOS keyboard buffer.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::display {

struct DateTime {
    int year = 1980, month = 1, day = 1, dayOfWeek = 2; // 0 = Sunday
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Backend {
  public:
    virtual ~Backend() = default;

    // The screen is set up on the first real wait (a second empty poll in a row,
    // a blocking read, a delay); until then console output is plain standard output.
    virtual bool started() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;

    // A keyboard poll found nothing; emptyPolls counts such polls in a row.
    virtual void idle(int emptyPolls) = 0;
    // A blocking read found the buffer empty: push at least one key before returning.
    virtual void waitKey() = 0;
    // Show the current frame now (the terminal limits the rate).
    virtual void present() = 0;
    // Long work without polling: present when a frame is due.
    virtual void tick() {}

    virtual void delay(unsigned ms) = 0;
    virtual void tone(unsigned hz) = 0;
    virtual void noTone() = 0;
    virtual DateTime now() = 0;

    // Around a child program: give the terminal to it, then take it back and repaint.
    virtual void handOver() {}
    virtual void takeBack() {}

    // Keys the back end types itself instead of reading the host's standard
    // input: none (no value) unless it says so; a scripted one tells whether
    // any are left.
    virtual std::optional<bool> scriptedKeys() const { return std::nullopt; }
};

Backend& current();
void install(Backend* b); // the platform does not own it
bool started();
void tick();

} // namespace platform::display

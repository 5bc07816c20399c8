// Keys decoded from the terminal on their way into the BIOS keyboard buffer. The
// buffer has 15 places; whatever the terminal delivers beyond them waits here
// and follows as the program reads, so a burst of typing, a paste or a scanner
// arrives whole. Only a program that stops reading fills this queue too.
#pragma once

#include "platform/display/terminal_input.h"

#include <cstddef>
#include <deque>

namespace platform::display::term {

class KeyFeed {
  public:
    static constexpr std::size_t CAPACITY = 8192;

    // Queues a decoded key; false when the queue is full and the key is lost.
    bool add(const InputEvent& e);
    // Moves queued keys into the BIOS buffer while it has room, each setting the
    // shift and lock states it came with, as the keyboard interrupt does.
    void feed();
    // Once the program has read the key that brought held modifiers, they are let go.
    void releaseMods();
    std::size_t pending() const { return q_.size(); }
    void clear() { q_.clear(); }
    // Drops the queued keys except those keep() wants.
    void discard(bool (*keep)(std::uint16_t word));
    // The Linux console reports held modifiers itself, not with each key.
    void setLinuxConsole(bool on) { linuxConsole_ = on; }

  private:
    std::deque<InputEvent> q_;
    bool linuxConsole_ = false;
    bool modsFromKey_ = false;
};

} // namespace platform::display::term

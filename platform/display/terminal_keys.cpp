/*
 * Queues decoded key events and moves them into the BIOS keyboard buffer while it has room,
 * setting the shift flags just before each word is pushed. The events carry no key releases, so
 * releaseMods() clears the modifiers once the buffer has been read empty.
 */
#include "platform/display/terminal_keys.h"

#include "platform/pc/bios.h"

namespace platform::display::term {

bool KeyFeed::add(const InputEvent& e) {
    if (e.kind != InputEvent::KeyWord) return true;
    if (q_.size() >= CAPACITY) return false;
    q_.push_back(e);
    return true;
}

void KeyFeed::feed() {
    while (!q_.empty() && !bios::kbdFull()) {
        const InputEvent e = q_.front();
        q_.pop_front();
        std::uint8_t flags = bios::kbdShiftFlags();
        if (!linuxConsole_ && !e.pasted) {
            // The high four bits, the locks and Insert, must survive: 42h with Ctrl (04h) becomes
            // 44h.
            flags = static_cast<std::uint8_t>((flags & 0xF0) | e.mods);
            modsFromKey_ = true;
        }
        flags = static_cast<std::uint8_t>((flags & ~e.lockMask) | (e.locks & e.lockMask));
        // Insert toggles the Insert state as the keyboard interrupt does
        if (e.word == 0x5200 && !e.pasted) flags ^= BIOS_INSERT;
        bios::setShiftFlags(flags);
        bios::kbdPush(e.word);
    }
}

void KeyFeed::discard(bool (*keep)(std::uint16_t word)) {
    std::erase_if(q_, [keep](const InputEvent& e) { return !keep(e.word); });
}

void KeyFeed::releaseMods() {
    if (!modsFromKey_ || bios::kbdCount() != 0) return;
    bios::setShiftFlags(static_cast<std::uint8_t>(bios::kbdShiftFlags() & 0xF0));
    modsFromKey_ = false;
}

} // namespace platform::display::term

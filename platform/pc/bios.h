// The PC BIOS services with their contracts, working on the BIOS data area and
// video memory of the emulated PC. Rows, columns and pages are 0-based as the
// BIOS counts them.
#pragma once

#include "platform/pc/layout.h"
#include "platform/pc/memory.h"

#include <cstdint>

namespace platform::bios {

enum class Adapter { Color, Mono, Cga };

struct MachineSettings {
    Adapter adapter = Adapter::Color;
    std::uint16_t memoryKB = 640;
};

// Sets up the BIOS data area, the video mode and the keyboard buffer.
void reset(const MachineSettings& s);
const MachineSettings& settings();

// --- video, interrupt 10h ---
void setCursorType(std::uint16_t cx);                                  // 01h
void setCursorPos(int page, int row, int col);                         // 02h
void getCursorPos(int page, int& row, int& col, std::uint16_t& shape); // 03h
void setDisplayPage(int page);                                         // 05h
void setBorder(std::uint8_t color);                                    // 0Bh, BH = 0
struct VideoMode {
    std::uint8_t mode;
    std::uint8_t columns;
    std::uint8_t page;
};
VideoMode getVideoMode(); // 0Fh
void setBlink(bool on);   // 1003h, BL = 1 blink, 0 intensity
// 1200h with BL = 10h; returns BX and CX as the BIOS leaves them (CX unchanged without EGA)
void egaInfo(std::uint16_t& bx, std::uint16_t& cx);

// Inline: the screen code asks for every cell it reads or writes.
inline std::uint8_t videoMode() {
    return pc::mem().byte(pc::BDA_VIDEO_MODE);
}
inline std::uint16_t videoSegment() { // B000h in mode 7, B800h otherwise
    return videoMode() == 7 ? pc::MONO_VIDEO_SEG : pc::COLOR_VIDEO_SEG;
}
int displayPage();
std::uint8_t borderColor(); // last value set with 0Bh
bool blinkEnabled();        // attribute bit 7 is blink (else bright background)
bool cursorHidden();        // cursor type with start line bit 5 set
std::uint16_t cursorType();

// --- adapter ports ---
std::uint8_t inPort(std::uint16_t port);
void outPort(std::uint16_t port, std::uint8_t value);

// --- the devices behind the keyboard, timer and speaker services ---
// The display layer's back end is them and attaches itself; the BIOS does not
// know which one it is.
class Devices {
  public:
    virtual ~Devices() = default;
    // A keyboard poll found nothing; emptyPolls counts such polls in a row.
    virtual void idle(int emptyPolls) = 0;
    // A blocking read found the buffer empty: push at least one key before returning.
    virtual void waitKey() = 0;
    virtual void delay(unsigned ms) = 0;
    virtual void tone(unsigned hz) = 0;
    virtual void noTone() = 0;
    // The program has put a question on the screen: drop every key typed
    // before it that the device still holds (typed on the host and not yet
    // in the buffer), except those keep() wants, kept in order; then show it.
    virtual void discardTypeAhead(bool (*keep)(std::uint16_t word)) {}
    // Brings what was typed on the host so far into the buffer, as far as it
    // has room, without waiting: work that goes on looks at the keys.
    virtual void takeTyped() {}
};
void attachDevices(Devices* devices);

// --- keyboard, interrupt 16h ---
std::uint16_t kbdRead();           // 00h: waits for a key, removes it
bool kbdPeek(std::uint16_t& word); // 01h: true when a key waits (not removed)
std::uint8_t kbdShiftFlags();      // 02h
// what the keyboard interrupt does: false (and a beep) when the 15 places are full
bool kbdPush(std::uint16_t word);
bool kbdFull(); // all 15 places taken
// The keys typed so far, in the buffer; unlike a poll, never part of a key wait.
void kbdTakeTyped();
int kbdCount();
void kbdClear();
// Drops every key typed so far, in the buffer and in the devices behind it,
// except those keep() wants, which stay in their order.
void kbdDiscard(bool (*keep)(std::uint16_t word));
void setShiftFlags(std::uint8_t flags);
// Runs when the keyboard finds no key, after the back end has had its turn:
// poll is true for function 01h, false for a blocking read. DOS hooks in here
// to end the diskette drives' use of their media while the program waits.
using IdleHook = void (*)(bool poll);
void setIdleHook(IdleHook hook);

// --- equipment (11h), memory size (12h) ---
std::uint16_t equipment();
std::uint16_t memorySizeKB();

// --- speaker and timing ---
void tone(unsigned hz);
void noTone();
void delay(unsigned ms);

} // namespace platform::bios

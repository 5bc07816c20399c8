/*
 * Answers BIOS calls for video, keyboard, equipment and speaker, mostly from the BIOS data area in
 * emulated memory, so a program that reads or writes those bytes directly shares the same state.
 * reset fills that area and clears the screen, and has to run before the keyboard calls, which
 * depend on its buffer pointers. Waiting, idling and sound go to the attached Devices object, or
 * to a silent substitute when there is none. An optional idle hook gets a turn when the keyboard
 * buffer is found empty.
 */
#include "platform/pc/bios.h"

#include "platform/pc/layout.h"
#include "platform/pc/memory.h"

#include <stdexcept>

namespace platform::bios {

using pc::mem;

namespace {
// Before a back end is attached the machine has no keyboard to wait on.
class NoDevices : public Devices {
  public:
    void idle(int) override {}
    // Returning without a key would leave kbdRead looping forever, so this throws instead.
    void waitKey() override { throw std::logic_error("a key wait with no display back end"); }
    void delay(unsigned) override {}
    void tone(unsigned) override {}
    void noTone() override {}
};

Devices* g_devices = nullptr;

Devices& devices() {
    static NoDevices none;
    return g_devices ? *g_devices : none;
}

MachineSettings g_settings;
// Counts the peeks in a row that found no key. The back end gets the count in idle, and a key
// found or a read sets it back to 0.
int g_emptyPolls = 0;
IdleHook g_idleHook = nullptr;
std::uint8_t g_border = 0;
unsigned g_statusReads = 0;
} // namespace

void attachDevices(Devices* d) {
    g_devices = d;
}

const MachineSettings& settings() {
    return g_settings;
}

void reset(const MachineSettings& s) {
    g_settings = s;
    g_emptyPolls = 0;
    g_border = 0;
    g_statusReads = 0;
    auto& m = mem();
    // Clearing comes first, as the fields below are written into this area. It also puts all
    // cursor positions and the shift flags at 0.
    m.fill(pc::BDA, 0, 256);
    bool mono = s.adapter == Adapter::Mono;
    // equipment: diskette drives present (2), 80x25 colour (10b) or monochrome (11b)
    std::uint16_t equip = 0x0001 | (1u << 6) | (mono ? 0x30 : 0x20);
    m.setWord(pc::BDA_EQUIPMENT, equip);
    m.setWord(pc::BDA_MEMORY_KB, s.memoryKB);
    m.setByte(pc::BDA_VIDEO_MODE, mono ? 7 : 3);
    m.setWord(pc::BDA_COLUMNS, 80);
    // 80 x 25 cells of two bytes take 4000 bytes; the page is rounded up to 4096.
    m.setWord(pc::BDA_PAGE_SIZE, 4096);
    m.setWord(pc::BDA_PAGE_START, 0);
    // First and last scan line of the cursor: 11 to 12 in monochrome, 6 to 7 in colour.
    m.setWord(pc::BDA_CURSOR_TYPE, mono ? 0x0B0C : 0x0607);
    m.setByte(pc::BDA_ACTIVE_PAGE, 0);
    m.setWord(pc::BDA_CRTC_PORT, mono ? 0x3B4 : 0x3D4);
    // 80x25 text, video enabled, blink enabled
    m.setByte(pc::BDA_MODE_SELECT, mono ? 0x29 : 0x29);
    m.setByte(pc::BDA_PALETTE, mono ? 0x00 : 0x30);
    // This field holds the number of rows less one.
    m.setByte(pc::BDA_ROWS, 24);
    // Equal head and tail mean an empty buffer.
    m.setWord(pc::BDA_KBD_HEAD, pc::KBD_BUFFER_START);
    m.setWord(pc::BDA_KBD_TAIL, pc::KBD_BUFFER_START);
    m.setWord(pc::BDA_KBD_BUF_START, pc::KBD_BUFFER_START);
    m.setWord(pc::BDA_KBD_BUF_END, pc::KBD_BUFFER_END);
    std::uint32_t video =
        static_cast<std::uint32_t>(mono ? pc::MONO_VIDEO_SEG : pc::COLOR_VIDEO_SEG) * 16;
    for (std::uint32_t i = 0; i < 4 * pc::PAGE_STRIDE; i += 2) {
        m.setByte(video + i, ' ');
        m.setByte(video + i + 1, 0x07);
    }
}

// --- video ---

void setCursorType(std::uint16_t cx) {
    mem().setWord(pc::BDA_CURSOR_TYPE, cx);
}

void setCursorPos(int page, int row, int col) {
    // The data area has a two-byte cursor position for each of eight pages, column first; the mask
    // keeps the write inside that table.
    page &= 7;
    mem().setByte(pc::BDA_CURSOR_POS + page * 2, static_cast<std::uint8_t>(col));
    mem().setByte(pc::BDA_CURSOR_POS + page * 2 + 1, static_cast<std::uint8_t>(row));
}

void getCursorPos(int page, int& row, int& col, std::uint16_t& shape) {
    page &= 7;
    col = mem().byte(pc::BDA_CURSOR_POS + page * 2);
    row = mem().byte(pc::BDA_CURSOR_POS + page * 2 + 1);
    shape = mem().word(pc::BDA_CURSOR_TYPE);
}

void setDisplayPage(int page) {
    // Only four pages are used for display, the same four that reset blanks.
    page &= 3;
    mem().setByte(pc::BDA_ACTIVE_PAGE, static_cast<std::uint8_t>(page));
    mem().setWord(pc::BDA_PAGE_START, static_cast<std::uint16_t>(page * pc::PAGE_STRIDE));
}

void setBorder(std::uint8_t color) {
    g_border = color & 0x0F;
    auto pal = mem().byte(pc::BDA_PALETTE);
    // The border is the low four bits of the palette byte, and the rest is kept: 30h with border 4
    // becomes 34h.
    mem().setByte(pc::BDA_PALETTE, static_cast<std::uint8_t>((pal & 0xF0) | g_border));
}

VideoMode getVideoMode() {
    return VideoMode{mem().byte(pc::BDA_VIDEO_MODE),
                     static_cast<std::uint8_t>(mem().word(pc::BDA_COLUMNS)),
                     mem().byte(pc::BDA_ACTIVE_PAGE)};
}

void setBlink(bool on) {
    auto v = mem().byte(pc::BDA_MODE_SELECT);
    v = on ? (v | pc::MODE_SELECT_BLINK) : (v & ~pc::MODE_SELECT_BLINK);
    mem().setByte(pc::BDA_MODE_SELECT, v);
}

void egaInfo(std::uint16_t& bx, std::uint16_t& cx) {
    // A caller can detect this case by loading bx with a known value and finding it unchanged.
    if (g_settings.adapter == Adapter::Cga) return; // no EGA BIOS: registers come back as they were
    bool mono = g_settings.adapter == Adapter::Mono;
    bx = static_cast<std::uint16_t>((mono ? 0x0100 : 0x0000) | 0x03); // 256 KB on the card
    cx = 0x0009;                                                      // switch settings
}

int displayPage() {
    return mem().byte(pc::BDA_ACTIVE_PAGE) & 3;
}
std::uint8_t borderColor() {
    return g_border;
}
bool blinkEnabled() {
    return mem().byte(pc::BDA_MODE_SELECT) & pc::MODE_SELECT_BLINK;
}
std::uint16_t cursorType() {
    return mem().word(pc::BDA_CURSOR_TYPE);
}
bool cursorHidden() {
    // Bit 5 of the first scan line byte switches the cursor off; the shapes set by reset have it
    // clear.
    return (cursorType() & 0x2000) != 0;
}

// --- ports ---

std::uint8_t inPort(std::uint16_t port) {
    if (port == 0x3DA || port == 0x3BA) {
        // bit 0 toggles with every read (horizontal retrace), bit 3 is set now and
        // then (vertical retrace): any retrace wait ends within a few reads
        ++g_statusReads;
        // Reads 1, 2 and 3 give 1, 0 and 1. Read 64 is even, so it returns 08h alone.
        std::uint8_t v = (g_statusReads & 1) ? 0x01 : 0x00;
        if ((g_statusReads & 0x3F) == 0) v |= 0x08;
        return v;
    }
    if (port == 0x3D8 || port == 0x3B8) return mem().byte(pc::BDA_MODE_SELECT);
    return 0xFF;
}

void outPort(std::uint16_t port, std::uint8_t value) {
    // The same byte that setBlink changes, so blinkEnabled also follows a program that writes to
    // the port.
    if (port == 0x3D8 || port == 0x3B8) mem().setByte(pc::BDA_MODE_SELECT, value);
    if (port == 0x3D9) mem().setByte(pc::BDA_PALETTE, value);
}

// --- keyboard ---

namespace {
std::uint16_t head() {
    return mem().word(pc::BDA_KBD_HEAD);
}
std::uint16_t tail() {
    return mem().word(pc::BDA_KBD_TAIL);
}
std::uint16_t advance(std::uint16_t p) {
    p = static_cast<std::uint16_t>(p + 2);
    // The end lies just past the last slot, so reaching it already wraps to the start.
    return p >= pc::KBD_BUFFER_END ? pc::KBD_BUFFER_START : p;
}
bool empty() {
    return head() == tail();
}
std::uint16_t front() {
    // Head and tail are offsets from the start of the data area. The caller must know that the
    // buffer is not empty.
    return mem().word(pc::BDA + head());
}
} // namespace

bool kbdFull() {
    // One slot always stays free; were it filled, tail would meet head and the buffer would look
    // empty.
    return advance(tail()) == head();
}

bool kbdPush(std::uint16_t word) {
    if (kbdFull()) {
        tone(440);
        delay(30);
        noTone();
        return false;
    }
    mem().setWord(pc::BDA + tail(), word);
    mem().setWord(pc::BDA_KBD_TAIL, advance(tail()));
    return true;
}

void kbdTakeTyped() {
    devices().takeTyped();
}

int kbdCount() {
    // The difference is negative once tail has wrapped. In a ring of 16 slots, head at 14 and tail
    // at 2 give -12, and adding 16 makes 4.
    int n = (tail() - head()) / 2;
    if (n < 0) n += (pc::KBD_BUFFER_END - pc::KBD_BUFFER_START) / 2;
    return n;
}

void kbdClear() {
    mem().setWord(pc::BDA_KBD_TAIL, head());
}

void kbdDiscard(bool (*keep)(std::uint16_t word)) {
    // Type-ahead held by the back end is filtered by the same test as the buffer below.
    devices().discardTypeAhead(keep);
    // The ring between KBD_BUFFER_START and KBD_BUFFER_END must not hold more than 16 words, or
    // this array is too small.
    std::uint16_t kept[16];
    int n = 0;
    for (; !empty(); mem().setWord(pc::BDA_KBD_HEAD, advance(head())))
        if (keep(front())) kept[n++] = front();
    // The buffer is empty by now, so the kept words fit again and stay in order.
    for (int i = 0; i < n; ++i) kbdPush(kept[i]);
}

std::uint16_t kbdRead() {
    // The hook runs once before the wait and may itself push a key. It gets false here and true
    // from kbdPeek.
    if (empty() && g_idleHook) g_idleHook(false);
    // A loop, because waitKey may return with the buffer still empty.
    while (empty()) {
        g_emptyPolls = 0;
        devices().waitKey();
    }
    g_emptyPolls = 0;
    std::uint16_t w = front();
    mem().setWord(pc::BDA_KBD_HEAD, advance(head()));
    return w;
}

bool kbdPeek(std::uint16_t& word) {
    if (empty()) {
        ++g_emptyPolls;
        devices().idle(g_emptyPolls);
        // after the back end has shown the screen: the operator sees the result first
        if (g_idleHook) g_idleHook(true);
        // Tested again, since the back end or the hook may have pushed a key. On false, word is
        // left as it was; on true, the key stays in the buffer for kbdRead.
        if (empty()) return false;
    }
    g_emptyPolls = 0;
    word = front();
    return true;
}

void setIdleHook(IdleHook hook) {
    g_idleHook = hook;
}

std::uint8_t kbdShiftFlags() {
    return mem().byte(pc::BDA_SHIFT_FLAGS);
}
void setShiftFlags(std::uint8_t flags) {
    mem().setByte(pc::BDA_SHIFT_FLAGS, flags);
}

// --- equipment, memory ---

std::uint16_t equipment() {
    return mem().word(pc::BDA_EQUIPMENT);
}
std::uint16_t memorySizeKB() {
    return mem().word(pc::BDA_MEMORY_KB);
}

// --- speaker ---

void tone(unsigned hz) {
    devices().tone(hz);
}
void noTone() {
    devices().noTone();
}
void delay(unsigned ms) {
    devices().delay(ms);
}

} // namespace platform::bios

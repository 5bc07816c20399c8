// Terminal input to BIOS key words. The decoder is a pure function of the bytes
// it is fed and the time: no terminal, no clock of its own, so it is tested with
// tables of byte strings.
#pragma once

#include "platform/display/terminal_charset.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::display::term {

// Modifier bits as xterm and kitty count them (the parameter minus one).
constexpr unsigned MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4, MOD_META = 8;
constexpr unsigned MOD_CAPS = 64, MOD_NUM = 128;

// BIOS shift-flag bits
constexpr std::uint8_t BIOS_LSHIFT = 0x02, BIOS_CTRL = 0x04, BIOS_ALT = 0x08;
constexpr std::uint8_t BIOS_SCROLL = 0x10, BIOS_NUM = 0x20, BIOS_CAPS = 0x40, BIOS_INSERT = 0x80;

enum class Key : std::uint8_t {
    Char,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PgUp,
    PgDn,
    Ins,
    Del,
    Enter,
    Tab,
    Backspace,
    Esc,
};

// The word the PC BIOS delivers for a key with modifiers (Alt before Ctrl before
// Shift, as the keyboard interrupt decides); none when a PC keyboard has no such
// key. ch is the character for Key::Char: ASCII as typed, anything else by its
// code page 437 code in the Alt+numeric-pad form.
std::optional<std::uint16_t> biosWord(Key k, char32_t ch, unsigned mods);

struct InputEvent {
    // DeviceAttributes: the terminal's answer to CSI c, which comes after the
    // answers to every query sent before it
    enum Kind : std::uint8_t { KeyWord, DeviceAttributes };
    Kind kind = KeyWord;
    std::uint16_t word = 0;
    std::uint8_t mods = 0;     // BIOS bits 0-3 held with the key
    std::uint8_t lockMask = 0; // the BIOS lock bits (4-6) this key reports
    std::uint8_t locks = 0;
    bool pasted = false;
    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

class Decoder {
  public:
    // A lone Esc is an Esc key once this much quiet follows it (ESCDELAY): long
    // enough for a sequence split on a remote link, short enough for the key.
    static constexpr std::int64_t DEFAULT_ESC_DELAY_MS = 150;
    // With the kitty protocol a raw ESC only starts sequences; a cut one is given up after this.
    static constexpr std::int64_t GUARD_MS = 1000;

    // The byte the terminal's Backspace sends (termios VERASE); the other of 08h/7Fh
    // is Ctrl+Backspace.
    void setEraseByte(std::uint8_t b) { erase_ = b; }
    // Modifiers the kernel reports as held (Linux console), added to every key.
    void setHeldModifiers(unsigned mods) { held_ = mods; }
    void setEscDelay(std::int64_t ms) { escDelay_ = ms; }
    std::int64_t escDelay() const { return escDelay_; }
    // The character set typed text comes in; bytes 80h-FFh are characters of it
    // unless the terminal sends Alt as the eighth bit (meta8).
    void setCharset(const Charset& cs) { charset_ = cs; }
    void setMeta8(bool on) { meta8_ = on; }
    // Forgets a sequence in progress and the terminal's modes (the keyboard
    // protocol, a paste); the settings stay.
    void reset();

    std::vector<InputEvent> feed(std::string_view bytes, std::int64_t nowMs);
    // Gives up waiting for the rest of a sequence once its time is over.
    std::vector<InputEvent> timeout(std::int64_t nowMs);
    // When timeout() should be called next; none while nothing is pending.
    std::optional<std::int64_t> deadline() const;

    bool kittyActive() const { return kitty_; }
    bool inPaste() const { return paste_; }

  private:
    std::size_t step(std::string_view s, bool flush, std::vector<InputEvent>& out);
    std::size_t stepPaste(std::string_view s, bool flush, std::vector<InputEvent>& out);
    std::size_t csi(std::string_view s, bool flush, std::vector<InputEvent>& out);
    std::size_t ss3(std::string_view s, bool flush, std::vector<InputEvent>& out);
    std::size_t escPrefixed(std::string_view s, bool flush, std::vector<InputEvent>& out);
    void altKey(unsigned char c, std::vector<InputEvent>& out);
    bool text(std::string_view s, std::size_t& i, char32_t& u) const;
    void run(bool flush, std::vector<InputEvent>& out);
    void emit(std::vector<InputEvent>& out, Key k, char32_t ch, unsigned mods, bool fromCsi,
              bool pasted = false);
    void emitCode(std::vector<InputEvent>& out, std::uint32_t code, unsigned mods);

    std::string buf_;
    std::int64_t since_ = 0;
    std::int64_t escDelay_ = DEFAULT_ESC_DELAY_MS;
    std::uint8_t erase_ = 0x7F;
    unsigned held_ = 0;
    unsigned prefixMods_ = 0; // Alt from an ESC before a whole sequence
    Charset charset_;
    bool meta8_ = false;
    bool kitty_ = false;
    bool paste_ = false;
};

} // namespace platform::display::term

// BIOS key words (scan code x 256 + character) for the keys of a US keyboard.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::keys {

// The words of Esc (scan code 01h, character 1Bh) and Home (scan code 47h).
constexpr std::uint16_t ESC_WORD = 0x011B;
constexpr std::uint16_t HOME_WORD = 0x4700;
// Ctrl+C: scan code 2Eh, character 03h.
constexpr std::uint16_t CTRL_C_WORD = 0x2E03;

// Esc, Ctrl+C and Ctrl+Break as the BIOS delivers them: a typed character
// with its scan code, or the empty word.
constexpr bool isStopWord(std::uint16_t word) {
    const std::uint8_t ch = word & 0xFF;
    return word == 0 || ((word >> 8) != 0 && (ch == (ESC_WORD & 0xFF) || ch == 3));
}

// US-layout scan code of a typed ASCII character; 0 when it has none.
std::uint8_t scanOf(std::uint8_t ascii);
// The word the BIOS delivers for a typed ASCII character (Ctrl letters included).
std::uint16_t charWord(std::uint8_t ascii);
// A character typed as Alt + digits on the numeric pad: scan code 0.
constexpr std::uint16_t altNumWord(std::uint8_t c) {
    return c;
}

// Key names as tests and tools write them: "Enter", "Esc", "F1", "Shift+F1",
// "Ctrl+Left", "Alt+M", "Alt+1", "Shift+Tab", "Ctrl+Backspace", "Ins", "Ctrl+Break",
// or a single character ("a", "Y", " ").
std::optional<std::uint16_t> word(std::string_view name);

} // namespace platform::keys

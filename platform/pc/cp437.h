// Code page 437, the DOS character set, both ways. 0x00 is shown as a space;
// 0x01-0x1F and 0x7F are the PC's glyphs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::cp437 {

char32_t toUnicode(std::uint8_t c);
std::optional<std::uint8_t> fromUnicode(char32_t u);

void appendUtf8(std::string& out, char32_t u);
std::string toUtf8(std::string_view cp437);
// Characters without a code page 437 form become '?' ... or are dropped when drop is set.
std::string fromUtf8(std::string_view utf8, bool drop = false);

// Text that crosses to the host (names, environment, arguments): ASCII, control
// characters included, stays as it is; the upper half goes through the table.
std::string textToUtf8(std::string_view cp437);
// Nothing when a character has no code page 437 form (or the UTF-8 is broken).
std::optional<std::string> textFromUtf8(std::string_view utf8);

// Upper case as the DOS country table for code page 437 gives it.
constexpr std::uint8_t upcase(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 32);
    switch (c) {
    case 0x81: return 0x9A; // u umlaut
    case 0x82: return 0x90; // e acute
    case 0x84: return 0x8E; // a umlaut
    case 0x86: return 0x8F; // a ring
    case 0x87: return 0x80; // c cedilla
    case 0x91: return 0x92; // ae
    case 0x94: return 0x99; // o umlaut
    case 0xA4: return 0xA5; // n tilde
    default: return c;
    }
}

// Decodes one UTF-8 character from s at i; returns false for an incomplete sequence.
// An invalid byte is returned as U+FFFD and consumed.
bool decodeUtf8(std::string_view s, std::size_t& i, char32_t& out);

} // namespace platform::cp437

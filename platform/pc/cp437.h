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

// Decodes one UTF-8 character from s at i; returns false for an incomplete sequence.
// An invalid byte is returned as U+FFFD and consumed.
bool decodeUtf8(std::string_view s, std::size_t& i, char32_t& out);

} // namespace platform::cp437

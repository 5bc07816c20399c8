// The character set of the user's locale, which is the one the terminal shows
// and types in, and what code page 437 becomes on such a terminal: UTF-8, the
// characters a one-byte set has, the terminal's line-drawing set, and plain
// ASCII stand-ins for the rest.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::display::term {

struct Charset {
    std::string name = "UTF-8"; // as the locale calls it
    bool utf8 = true;
    // One-byte sets: bytes 80h-FFh as Unicode, 0 where the byte is no character.
    std::array<char32_t, 128> upper{};

    std::optional<std::uint8_t> encode(char32_t u) const;
};

// The set by its name (nl_langinfo's CODESET); a name iconv does not know is
// taken as ASCII.
Charset charsetNamed(std::string_view codeset);
// The codeset of LC_ALL, LC_CTYPE or LANG; where that locale is not installed,
// the codeset its name says ("en_US.UTF-8"), else ASCII.
std::string localeCodeset();

struct Glyphs {
    std::array<std::string, 256> text; // the bytes each code page 437 character is sent as
    std::bitset<256> acs;              // ... in the line-drawing set
    std::string acsOn, acsOff;         // smacs, rmacs
    bool usesAcs() const { return acs.any(); }
};

// acsc pairs a VT100 line-drawing character with what the terminal takes for it.
Glyphs glyphsFor(const Charset& cs, std::string_view acsc = {}, std::string_view smacs = {},
                 std::string_view rmacs = {});

} // namespace platform::display::term

// Long file names as the VFAT directories of diskettes hold them: the host's
// name in UTF-16 beside the 8.3 alias, 13 characters to a directory entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::dos::longnames {

constexpr std::size_t MAX_UNITS = 255;
constexpr std::size_t UNITS_PER_ENTRY = 13;

// The UTF-16 form of a host name (UTF-8) that can stand as a long name:
// valid UTF-8, no control characters, none of \ / : * ? " < > |, not "." or
// "..", not ending in a blank or a dot (other systems drop those), at most
// 255 units. Nothing for any other name.
std::optional<std::u16string> utf16(std::string_view utf8);
std::string utf8(std::u16string_view units);

// Letter case aside: two names with the same key name the same file.
std::u16string folded(std::u16string_view units);

// The case flags of an 8.3 entry (08h base, 10h extension in lower case)
// that show the canonical 8.3 name alias as name: false when name is not the
// alias with each part wholly in lower or wholly in upper case.
bool caseFlagsFor(std::string_view alias, std::u16string_view name, std::uint8_t& flags);

// The long-name entries a file named alias that carries longName takes
// besides its own entry: 0 when it has none or case flags show it.
std::size_t entriesFor(std::string_view alias, std::string_view longName);

} // namespace platform::dos::longnames

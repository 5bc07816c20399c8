// DOS file names: 8.3 names in code page 437, wildcard matching as DOS does it,
// and the short names host files are shown under.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dos::names {

// Upper case as the DOS country table for code page 437 gives it.
std::uint8_t upcase(std::uint8_t c);
std::string upcase(std::string_view s);

// Characters DOS accepts in a name or an extension (no blanks, no wildcards).
bool isNameChar(std::uint8_t c);

// One path component typed in a DOS call, made canonical: upper case, the name
// cut to 8 and the extension to 3 characters as DOS cuts them, "NAME.EXT" or
// "NAME". With allowWild, '*' and '?' are kept. False for an empty or illegal
// name; "." and ".." come back as themselves.
bool canonical(std::string_view component, std::string& out, bool allowWild = false);
bool hasWildcards(std::string_view s);

// The 11-character blank-padded form a search compares; '*' becomes '?' up to
// the end of its field.
using Fcb = std::array<char, 11>;
Fcb toFcb(std::string_view canonicalName);
// '?' matches any character, a blank included.
bool matches(const Fcb& pattern, const Fcb& name);

// A host name (UTF-8) that is already a legal 8.3 name, in canonical form;
// empty when it is not one (bad characters, a leading or trailing dot, two
// dots, parts too long).
std::string legalName(std::string_view hostName);
// True when the host name is the canonical name byte for byte (already upper case).
bool isUpperCaseForm(std::string_view hostName, std::string_view canon);

// DOS names for all entries of one directory, in the order given: legal 8.3
// names keep their name in capitals; the rest, and all but one of a case-only
// collision (the one already in upper case keeps the plain name, else the
// first in byte order), get NAME~N.EXT aliases numbered in the byte order of
// the host names. An alias given before (previous, in the same order) is kept,
// and the reserved aliases (of entries gone since) are not given again, so an
// alias never comes to name another entry while the program runs.
std::vector<std::string> assignNames(const std::vector<std::string>& hostNames,
                                     const std::vector<std::string>& previous = {},
                                     const std::vector<std::string>& reserved = {});

// Host name (UTF-8) that a new file created under a DOS name gets.
std::string hostNameFor(std::string_view canonicalName);

} // namespace platform::dos::names

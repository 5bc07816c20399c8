/*
 * Converts names between UTF-8 and UTF-16 and works out how a long name sits beside its 8.3 alias.
 * entriesFor ties the parts together: utf16 checks and converts the name, caseFlagsFor tries to
 * express it through the alias alone, and what remains is counted in directory entries. Nothing
 * here keeps state between calls.
 */
#include "platform/dos/fat/longnames.h"

#include "platform/pc/cp437.h"

namespace platform::dos::longnames {

namespace {

// One character of well-formed UTF-8 at i; false for anything else.
bool strictChar(std::string_view s, std::size_t& i, char32_t& u) {
    auto b = static_cast<unsigned char>(s[i]);
    // n is the number of continuation bytes the lead byte announces, -1 for a byte that cannot
    // lead.
    int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (n < 0 || i + static_cast<std::size_t>(n) >= s.size()) return false;
    u = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= n; ++k) {
        auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80) return false;
        u = (u << 6) | (c & 0x3F);
    }
    // The smallest value each length may encode; C0h 80h gives 0, below 80h, and is refused as an
    // overlong form.
    static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (u < least[n] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return false;
    // i moves on success alone, so a refused character leaves it at its lead byte.
    i += static_cast<std::size_t>(n) + 1;
    return true;
}

bool forbidden(char32_t u) {
    if (u < 0x20 || u == 0x7F) return true;
    switch (u) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|': return true;
    default: return false;
    }
}

char16_t foldUnit(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    // These ranges have their capitals 32 below. F7h is a division sign and 3C2h a final sigma, so
    // neither has a capital there.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F))
        return static_cast<char16_t>(c - 32);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
    if (c == 0xFF) return 0x178;
    return c;
}

} // namespace

std::optional<std::u16string> utf16(std::string_view s) {
    if (s.empty() || s == "." || s == ".." || s.back() == ' ' || s.back() == '.') return {};
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        char32_t u;
        if (!strictChar(s, i, u) || forbidden(u)) return {};
        // Beyond 16 bits a character becomes a surrogate pair and counts as two units: 1F600h
        // leaves F600h, giving D83Dh and DE00h.
        if (u >= 0x10000) {
            u -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (u >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (u & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(u));
        }
        if (out.size() > MAX_UNITS) return {};
    }
    return out;
}

std::string utf8(std::u16string_view units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        cp437::appendUtf8(out, u);
    }
    return out;
}

std::u16string folded(std::u16string_view units) {
    std::u16string out(units);
    for (auto& c : out) c = foldUnit(c);
    return out;
}

bool caseFlagsFor(std::string_view alias, std::u16string_view name, std::uint8_t& flags) {
    if (name.size() != alias.size()) return false;
    // Index 0 is the base, 1 the extension. A part without letters sets neither array, so it fits
    // either case.
    bool lower[2] = {false, false}, upper[2] = {false, false};
    int part = 0;
    for (std::size_t i = 0; i < alias.size(); ++i) {
        auto a = static_cast<std::uint8_t>(alias[i]);
        if (a == '.') part = 1;
        char16_t shown = static_cast<char16_t>(cp437::toUnicode(a));
        if (name[i] == shown) {
            if (a >= 'A' && a <= 'Z') upper[part] = true;
        } else if (a >= 'A' && a <= 'Z' && name[i] == shown + 32) {
            lower[part] = true;
        } else {
            return false;
        }
    }
    if ((lower[0] && upper[0]) || (lower[1] && upper[1])) return false;
    // README.txt for the alias README.TXT gives 10h; a name equal to its alias gives 0 and still
    // returns true.
    flags = static_cast<std::uint8_t>((lower[0] ? 0x08 : 0) | (lower[1] ? 0x10 : 0));
    return true;
}

std::size_t entriesFor(std::string_view alias, std::string_view longName) {
    auto units = utf16(longName);
    std::uint8_t flags = 0;
    if (!units || caseFlagsFor(alias, *units, flags)) return 0;
    // Rounded up: 14 units take two entries.
    return (units->size() + UNITS_PER_ENTRY - 1) / UNITS_PER_ENTRY;
}

} // namespace platform::dos::longnames

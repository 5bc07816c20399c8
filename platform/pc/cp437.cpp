/*
 * Converts between code page 437 bytes, Unicode code points and UTF-8 strings. Two tables give the
 * code point of a byte, and a map built from them on first use gives the way back. toUtf8 and
 * fromUtf8 work on screen text, where bytes 1 to 31 are glyphs; textToUtf8 and textFromUtf8 pass
 * ASCII through and use the tables for the upper half alone. Both UTF-8 readers advance through
 * decodeUtf8, which moves their index past what it has consumed.
 */
#include "platform/pc/cp437.h"

#include <unordered_map>

namespace platform::cp437 {

namespace {

constexpr char32_t low[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// Indexed by the byte minus 128: 0xE1 is entry 97, U+00DF.
constexpr char32_t high[128] = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

// Built on the first call and kept for the life of the process, so a lookup during exit still
// finds the map. Callers get it const and must not rely on an order of its entries.
const std::unordered_map<char32_t, std::uint8_t>& reverse() {
    static const auto* m = [] {
        auto* r = new std::unordered_map<char32_t, std::uint8_t>();
        // Byte 0 stays out because it shares U+0020 with byte 0x20. Counting down makes the lowest
        // byte win should two bytes ever share a code point.
        for (int c = 255; c >= 1; --c)
            (*r)[toUnicode(static_cast<std::uint8_t>(c))] = static_cast<std::uint8_t>(c);
        // a few look-alikes terminals send
        (*r)[U'\u2302'] = 0x7F;
        (*r)[U'\u03B2'] = 0xE1;
        (*r)[U'\u2211'] = 0xE4;
        (*r)[U'\u2126'] = 0xEA;
        (*r)[U'\u2205'] = 0xED;
        (*r)[U'\u2208'] = 0xEE;
        (*r)[U'\u03BC'] = 0xE6;
        return r;
    }();
    return *m;
}

} // namespace

char32_t toUnicode(std::uint8_t c) {
    if (c < 32) return low[c];
    // Must come before the ASCII test, which would return the control character U+007F instead of
    // the glyph.
    if (c == 0x7F) return U'\u2302';
    if (c < 128) return c;
    return high[c - 128];
}

// Printable ASCII skips the map. Control characters below 32 and U+007F have no entry and give
// nothing, so callers that want them kept must handle them; the glyph U+263A, by contrast, gives
// 0x01.
std::optional<std::uint8_t> fromUnicode(char32_t u) {
    if (u >= 32 && u < 127) return static_cast<std::uint8_t>(u);
    auto& m = reverse();
    auto it = m.find(u);
    if (it == m.end()) return std::nullopt;
    return it->second;
}

void appendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        // U+2502 shows the split: the top four bits give E2, the middle six 94, the low six 82.
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

std::string toUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // The loop variable is unsigned so that bytes from 0x80 up reach the upper table instead of
    // turning negative where char is signed.
    for (unsigned char c : s) appendUtf8(out, toUnicode(c));
    return out;
}

// Needs i below s.size(). On true, i has moved by at least one byte, so a caller's loop makes
// progress; on false, i and out are untouched.
bool decodeUtf8(std::string_view s, std::size_t& i, char32_t& out) {
    auto b = static_cast<unsigned char>(s[i]);
    // Counts the continuation bytes from the lead byte's top bits: 110 means one, 1110 two, 11110
    // three. A stray continuation byte, or F8 and above, gives -1.
    int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (n < 0) {
        out = U'\uFFFD';
        ++i;
        return true;
    }
    // The length is checked before the bytes are looked at, so the reads below stay inside s. A
    // lead byte too near the end counts as incomplete even if what follows it is no continuation
    // byte.
    if (n > 0 && i + n >= s.size()) return false;
    char32_t u = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= n; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            out = U'\uFFFD';
            // Skips the lead byte alone, so the byte that broke the sequence is decoded afresh: E2
            // 41 42 yields U+FFFD, then A, then B.
            ++i;
            return true;
        }
        u = (u << 6) | (c & 0x3F);
    }
    i += n + 1;
    out = u;
    return true;
}

std::string fromUtf8(std::string_view s, bool drop) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t u;
        // An incomplete sequence at the end is left out of the result, without a '?'.
        if (!decodeUtf8(s, i, u)) break;
        // The table goes first; control characters miss it and are copied unchanged, even with
        // drop set. U+FFFD from a broken byte misses it too and becomes '?' or nothing.
        if (auto c = fromUnicode(u))
            out += static_cast<char>(*c);
        else if (u < 32)
            out += static_cast<char>(u);
        else if (!drop)
            out += '?';
    }
    return out;
}

std::string textToUtf8(std::string_view s) {
    std::string r;
    for (char ch : s) {
        auto c = static_cast<std::uint8_t>(ch);
        if (c < 0x80)
            r += ch;
        else
            appendUtf8(r, toUnicode(c));
    }
    return r;
}

std::optional<std::string> textFromUtf8(std::string_view utf8) {
    std::string r;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t u;
        if (!decodeUtf8(utf8, i, u)) return std::nullopt;
        if (u < 0x80) {
            r += static_cast<char>(u);
            continue;
        }
        auto c = fromUnicode(u);
        // Refuses code points that map into the lower half: U+263A would become byte 0x01, a
        // control character that textToUtf8 would not turn back into the glyph. U+FFFD has no
        // entry, so broken UTF-8 ends here as well.
        if (!c || *c < 0x80) return std::nullopt;
        r += static_cast<char>(*c);
    }
    return r;
}

} // namespace platform::cp437

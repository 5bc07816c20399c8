/*
 * Turns typed characters and written key names into BIOS key words. scanOf finds the key for a
 * character, charWord puts that scan code above the character, and word resolves a name. word
 * tries the fixed table first, then a single character, then function keys, and last Alt and Ctrl
 * combinations, so an earlier form wins over a later one.
 */
#include "platform/pc/keys.h"

#include <cctype>
#include <string>

namespace platform::keys {

namespace {

// Indexed by letter, A first. Plain, Ctrl and Alt forms share it, since they differ in the
// character byte and not in the key.
constexpr std::uint8_t letterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                         0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                         0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

struct Named {
    const char* name;
    std::uint16_t word;
};

// Names match exactly, case included. Ctrl+Break has the word 0, so callers of word() must test
// whether the optional holds a value, not whether the value is nonzero.
constexpr Named named[] = {
    {"Enter", 0x1C0D},      {"Esc", ESC_WORD},      {"Tab", 0x0F09},
    {"Shift+Tab", 0x0F00},  {"Backspace", 0x0E08},  {"Ctrl+Backspace", 0x0E7F},
    {"Up", 0x4800},         {"Down", 0x5000},       {"Left", 0x4B00},
    {"Right", 0x4D00},      {"Home", HOME_WORD},    {"End", 0x4F00},
    {"PgUp", 0x4900},       {"PgDn", 0x5100},       {"Ins", 0x5200},
    {"Del", 0x5300},        {"Ctrl+PrtSc", 0x7200}, {"Ctrl+Left", 0x7300},
    {"Ctrl+Right", 0x7400}, {"Ctrl+End", 0x7500},   {"Ctrl+PgDn", 0x7600},
    {"Ctrl+Home", 0x7700},  {"Ctrl+PgUp", 0x8400},  {"Ctrl+Break", 0x0000},
    {"Alt+-", 0x8200},      {"Alt+=", 0x8300},      {"Space", 0x3920},
};

} // namespace

std::uint8_t scanOf(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return letterScan[c - 'a'];
    if (c >= 'A' && c <= 'Z') return letterScan[c - 'A'];
    // Control characters 1 to 26 belong to the letter keys, so 3 gets the scan code of C. 8, 9 and
    // 13 are held back for the Backspace, Tab and Enter cases below.
    if (c >= 1 && c <= 26 && c != 8 && c != 9 && c != 13) return letterScan[c - 1];
    // The row runs from 0x02 for '1' to 0x0A for '9'; '0' follows at 0x0B and needs its own case.
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x02 + (c - '1'));
    switch (c) {
    case '0':
    case ')': return 0x0B;
    case '!': return 0x02;
    case '@': return 0x03;
    case '#': return 0x04;
    case '$': return 0x05;
    case '%': return 0x06;
    case '^': return 0x07;
    case '&': return 0x08;
    case '*': return 0x09;
    case '(': return 0x0A;
    case '-':
    case '_': return 0x0C;
    case '=':
    case '+': return 0x0D;
    case 8:
    case 127: return 0x0E;
    case 9: return 0x0F;
    case '[':
    case '{': return 0x1A;
    case ']':
    case '}': return 0x1B;
    case 13: return 0x1C;
    case ';':
    case ':': return 0x27;
    case '\'':
    case '"': return 0x28;
    case '`':
    case '~': return 0x29;
    case '\\':
    case '|': return 0x2B;
    case ',':
    case '<': return 0x33;
    case '.':
    case '>': return 0x34;
    case '/':
    case '?': return 0x35;
    case ' ': return 0x39;
    case ESC_WORD & 0xFF: return ESC_WORD >> 8;
    default: return 0;
    }
}

// For 'a' this is 0x1E61. A character without a key gets scan code 0, the same form altNumWord
// gives.
std::uint16_t charWord(std::uint8_t c) {
    return static_cast<std::uint16_t>(scanOf(c) << 8 | c);
}

std::optional<std::uint16_t> word(std::string_view name) {
    for (const auto& n : named)
        if (name == n.name) return n.word;
    if (name.size() == 1) return charWord(static_cast<std::uint8_t>(name[0]));
    // Returns the number of F1 to F10, or 0 for anything else, an empty string included.
    auto fkey = [](std::string_view s) -> int {
        if (s.size() < 2 || s[0] != 'F') return 0;
        int n = 0;
        for (char c : s.substr(1)) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
            n = n * 10 + (c - '0');
        }
        return n >= 1 && n <= 10 ? n : 0;
    };
    std::string_view rest = name;
    // Scan code of F1 under the modifier found; the other nine follow it. Shift+F3 is 0x54 + 3 - 1
    // = 0x56, giving 0x5600. One prefix is stripped at most, so names with two modifiers find
    // nothing.
    int base = 0x3B;
    if (rest.starts_with("Shift+"))
        rest.remove_prefix(6), base = 0x54;
    else if (rest.starts_with("Ctrl+"))
        rest.remove_prefix(5), base = 0x5E;
    else if (rest.starts_with("Alt+"))
        rest.remove_prefix(4), base = 0x68;
    if (int f = fkey(rest)) return static_cast<std::uint16_t>((base + f - 1) << 8);
    // Alt combinations carry character 0: Alt+M is 0x3200. Digits have scan codes of their own
    // here, 0x78 for 1 up to 0x80 for 9 and 0x81 for 0.
    if (name.starts_with("Alt+") && rest.size() == 1) {
        char c = rest[0];
        if (std::isalpha(static_cast<unsigned char>(c)))
            return static_cast<std::uint16_t>(letterScan[std::toupper(c) - 'A'] << 8);
        if (c >= '1' && c <= '9') return static_cast<std::uint16_t>((0x78 + (c - '1')) << 8);
        if (c == '0') return static_cast<std::uint16_t>(0x81 << 8);
    }
    if (name.starts_with("Ctrl+") && rest.size() == 1 &&
        std::isalpha(static_cast<unsigned char>(rest[0]))) {
        // The letter's place in the alphabet is its control character: C gives 3, and with scan
        // code 0x2E the word is 0x2E03, equal to CTRL_C_WORD.
        std::uint8_t c = static_cast<std::uint8_t>(std::toupper(rest[0]) - 'A' + 1);
        return static_cast<std::uint16_t>(letterScan[c - 1] << 8 | c);
    }
    return std::nullopt;
}

} // namespace platform::keys

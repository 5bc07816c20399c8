#include "platform/display/terminal_charset.h"

#include "platform/pc/cp437.h"

#include <clocale>
#include <cstdlib>
#include <iconv.h>
#include <langinfo.h>

namespace platform::display::term {

namespace {

// What a code page 437 character looks like in ASCII, for a terminal that has
// nothing closer.
constexpr char asciiLow[] = " oo****o#o#o+dd*><|!PS-|^v><L-^v";
// Sixteen to a row, so B0h is the first character of the fourth row, index 30h.
constexpr char asciiHigh[] = "CueaaaaceeeiiiAA"
                             "EaAooouuyOUcLYPf"
                             "aiounNao?--%%!<>"
                             ".:#|++++++|+++++"
                             "++++-++++++++=++"
                             "+++++++++++#####"
                             "aBGpSsutFTOd8fen"
                             "=+><()/~o..vn2# ";
static_assert(sizeof asciiLow == 33 && sizeof asciiHigh == 129);

char asciiOf(std::uint8_t c) {
    if (c < 0x20) return asciiLow[c];
    if (c == 0x7F) return '^';
    if (c < 0x80) return static_cast<char>(c);
    return asciiHigh[c - 0x80];
}

// The VT100 line-drawing characters that stand for a code page 437 one, best first:
// double and mixed lines are drawn single.
std::string_view acsOf(std::uint8_t c) {
    switch (c) {
    case 0xB3:
    case 0xBA: return "x";
    case 0xC4:
    case 0xCD: return "q";
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6: return "l";
    case 0xBF:
    case 0xBB:
    case 0xB7:
    case 0xB8: return "k";
    case 0xC0:
    case 0xC8:
    case 0xD3:
    case 0xD4: return "m";
    case 0xD9:
    case 0xBC:
    case 0xBD:
    case 0xBE: return "j";
    case 0xC3:
    case 0xCC:
    case 0xC6:
    case 0xC7: return "t";
    case 0xB4:
    case 0xB9:
    case 0xB5:
    case 0xB6: return "u";
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2: return "w";
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0: return "v";
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8: return "n";
    // Two candidates: h is tried first, and a serves where the terminal's acsc has no h.
    case 0xB0: return "ha";
    case 0xB1:
    case 0xB2: return "a";
    case 0xDB: return "0";
    case 0x18:
    case 0x1E: return "-";
    case 0x19:
    case 0x1F: return ".";
    case 0x1A:
    case 0x10: return "+";
    case 0x1B:
    case 0x11: return ",";
    case 0xF8: return "f";
    case 0xF1: return "g";
    case 0xF3: return "y";
    case 0xF2: return "z";
    case 0xE3: return "{";
    case 0x9C: return "}";
    case 0x07:
    case 0xF9:
    case 0xFA: return "~";
    case 0x04: return "`";
    }
    return {};
}

bool isUtf8Name(std::string_view n) {
    std::string s;
    for (char c : n)
        if (c != '-' && c != '_') s += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s == "utf8";
}

} // namespace

// Zero is refused because it marks the holes in upper and would otherwise match the first of them.
// Index i stands for byte 80h + i, so in ISO-8859-1 U+00E9 is found at 69h and gives E9h.
std::optional<std::uint8_t> Charset::encode(char32_t u) const {
    if (utf8 || u == 0) return std::nullopt;
    for (std::size_t i = 0; i < upper.size(); ++i)
        if (upper[i] == u) return static_cast<std::uint8_t>(0x80 + i);
    return std::nullopt;
}

Charset charsetNamed(std::string_view codeset) {
    Charset cs;
    cs.name = std::string(codeset);
    if (isUtf8Name(codeset)) return cs;
    // From here on a failure leaves upper all zero, which amounts to plain ASCII.
    cs.utf8 = false;
    iconv_t cd = ::iconv_open("UTF-32LE", cs.name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return cs;
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[8];
        char* ip = &in;
        char* op = reinterpret_cast<char*>(out);
        std::size_t il = 1, ol = sizeof out;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // A byte counts only if it makes exactly one UTF-32 unit by itself; the lead byte of a
        // multibyte set fails here and stays 0.
        if (::iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0 ||
            sizeof out - ol != 4)
            continue;
        char32_t u = out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
        if (u >= 0xA0) cs.upper[b - 0x80] = u; // C1 controls are no text
    }
    ::iconv_close(cd);
    return cs;
}

std::string localeCodeset() {
    // the program itself stays in the C locale (newlocale leaks its LOCPATH copy)
    std::string old = ::setlocale(LC_CTYPE, nullptr);
    if (::setlocale(LC_CTYPE, "")) {
        std::string cs = ::nl_langinfo(CODESET);
        ::setlocale(LC_CTYPE, old.c_str());
        return cs;
    }
    const char* name = nullptr;
    // The first variable that is set and not empty decides, even if its value names no codeset.
    for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* s = std::getenv(v); s && *s) {
            name = s;
            break;
        }
    std::string_view n = name ? name : "";
    auto dot = n.find('.');
    if (dot == std::string_view::npos) return "ANSI_X3.4-1968";
    // "de_DE.ISO-8859-15@euro" gives "ISO-8859-15".
    n.remove_prefix(dot + 1);
    return std::string(n.substr(0, n.find('@')));
}

Glyphs glyphsFor(const Charset& cs, std::string_view acsc, std::string_view smacs,
                 std::string_view rmacs) {
    Glyphs g;
    if (cs.utf8) {
        for (unsigned c = 0; c < 256; ++c)
            cp437::appendUtf8(g.text[c], cp437::toUnicode(static_cast<std::uint8_t>(c)));
        return g;
    }
    std::array<char, 128> line{};
    // Without both switching strings the set could not be entered and left again, so line stays
    // empty and no character uses it.
    if (!smacs.empty() && !rmacs.empty())
        for (std::size_t i = 0; i + 1 < acsc.size(); i += 2)
            if (static_cast<unsigned char>(acsc[i]) < 0x80) line[acsc[i]] = acsc[i + 1];
    for (unsigned c = 0; c < 256; ++c) {
        auto code = static_cast<std::uint8_t>(c);
        std::string& t = g.text[c];
        // 7Fh is left out: code page 437 has a graphic there, but a terminal takes the byte as
        // DEL.
        if (c >= 0x20 && c < 0x7F) {
            t = static_cast<char>(c);
            continue;
        }
        if (c != 0)
            if (auto b = cs.encode(cp437::toUnicode(code))) {
                t = static_cast<char>(*b);
                continue;
            }
        for (char v : acsOf(code))
            if (line[v]) {
                t = line[v];
                g.acs.set(c);
                break;
            }
        if (t.empty()) t = asciiOf(code);
    }
    // Both stay empty when no character needs the set, so a caller can send acsOff
    // unconditionally.
    if (g.usesAcs()) g.acsOn = smacs, g.acsOff = rmacs;
    return g;
}

} // namespace platform::display::term

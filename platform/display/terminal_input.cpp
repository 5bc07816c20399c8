/*
 * Turns raw terminal bytes into BIOS key words with their shift flags. feed() appends to the
 * buffer and run() calls step() on its front, which picks the parser for a CSI, SS3 or
 * ESC-prefixed sequence, a paste or plain text; the keys they find go through emit(), which gets
 * the word from biosWord(). Each parser returns the number of bytes it used, and 0 means the rest
 * is still to come, so the bytes stay buffered. The flush flag, set once deadline() has passed,
 * makes the parsers settle for what is there.
 */
#include "platform/display/terminal_input.h"

#include "platform/pc/cp437.h"
#include "platform/pc/keys.h"

#include <array>

namespace platform::display::term {

namespace {

// The words of one key by modifier: the scan code in the high byte, the character in the low byte,
// 0 where there is none.
struct KeyWords {
    std::uint16_t plain, shift, ctrl, alt;
};

// Indexed by Key (Char excluded); what INT 16h function 00h gives on a PC.
// clang-format off
constexpr std::array<KeyWords, 26> named = {{
    {0x3B00, 0x5400, 0x5E00, 0x6800}, // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900}, {0x3D00, 0x5600, 0x6000, 0x6A00},
    {0x3E00, 0x5700, 0x6100, 0x6B00}, {0x3F00, 0x5800, 0x6200, 0x6C00},
    {0x4000, 0x5900, 0x6300, 0x6D00}, {0x4100, 0x5A00, 0x6400, 0x6E00},
    {0x4200, 0x5B00, 0x6500, 0x6F00}, {0x4300, 0x5C00, 0x6600, 0x7000},
    {0x4400, 0x5D00, 0x6700, 0x7100}, // F10
    {0x8500, 0x8700, 0x8900, 0x8B00}, // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00}, // F12
    {0x4800, 0x4800, 0x8D00, 0x9800}, // Up
    {0x5000, 0x5000, 0x9100, 0xA000}, // Down
    {0x4B00, 0x4B00, 0x7300, 0x9B00}, // Left
    {0x4D00, 0x4D00, 0x7400, 0x9D00}, // Right
    {keys::HOME_WORD, keys::HOME_WORD, 0x7700, 0x9700}, // Home
    {0x4F00, 0x4F00, 0x7500, 0x9F00}, // End
    {0x4900, 0x4900, 0x8400, 0x9900}, // PgUp
    {0x5100, 0x5100, 0x7600, 0xA100}, // PgDn
    {0x5200, 0x5200, 0x9200, 0xA200}, // Ins
    {0x5300, 0x5300, 0x9300, 0xA300}, // Del
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00}, // Enter
    {0x0F09, 0x0F00, 0x9400, 0xA500}, // Tab
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00}, // Backspace
    {keys::ESC_WORD, keys::ESC_WORD, keys::ESC_WORD, 0x0100}, // Esc
}};
// clang-format on

bool isAlt(unsigned m) {
    // The PC has no Meta key, so Meta counts as Alt.
    return m & (MOD_ALT | MOD_META);
}

// Alt is tried before Ctrl and Ctrl before Shift, so Ctrl+Alt+A gives the Alt word. No result
// means the PC has no such combination, and emit() then drops the key.
std::optional<std::uint16_t> charWord(char32_t c, unsigned mods) {
    if (c >= 0x80) {
        auto code = cp437::fromUnicode(c);
        if (!code) return std::nullopt;
        // A character whose code is printable ASCII is handled as that key, modifiers included.
        // The code is below 80h, so the call goes only one level deep.
        if (*code >= 0x20 && *code < 0x7F) return charWord(*code, mods);
        return keys::altNumWord(*code);
    }
    if (c < 0x20 || c == 0x7F) return std::nullopt;
    auto a = static_cast<std::uint8_t>(c);
    std::uint8_t lower = (a >= 'A' && a <= 'Z') ? static_cast<std::uint8_t>(a + 32) : a;
    if (isAlt(mods)) {
        if (lower >= 'a' && lower <= 'z') return static_cast<std::uint16_t>(keys::scanOf(a) << 8);
        // The digit words run on from 78h: '1' gives 7800h, '9' gives 78h + 8 = 80h and so 8000h,
        // and '0' follows at 8100h.
        if (a >= '1' && a <= '9') return static_cast<std::uint16_t>((0x78 + (a - '1')) << 8);
        switch (a) {
        case '0': return 0x8100;
        case '-': return 0x8200;
        case '=': return 0x8300;
        case ' ': return 0x3920;
        }
        // A scan code of 0 counts as no such key.
        if (auto s = keys::scanOf(a)) return static_cast<std::uint16_t>(s << 8);
        return std::nullopt;
    }
    if (mods & MOD_CTRL) {
        // Both cases give the same control code: 'C' becomes 'c', and 99 - 96 = 3.
        if (lower >= 'a' && lower <= 'z')
            return keys::charWord(static_cast<std::uint8_t>(lower - 96));
        // Both characters of a key share one Ctrl word, since the terminal may report either.
        switch (a) {
        case '[':
        case '{': return 0x1A1B;
        case '\\':
        case '|': return 0x2B1C;
        case ']':
        case '}': return 0x1B1D;
        case '6':
        case '^': return 0x071E;
        case '-':
        case '_': return 0x0C1F;
        case '2':
        case '@': return 0x0300;
        case ' ': return 0x3920;
        }
        return std::nullopt;
    }
    // The kitty protocol sends the unshifted code plus the modifier, so 97 with Shift becomes 65
    // here. Only letters can be shifted without knowing the keyboard layout.
    if ((mods & MOD_SHIFT) && lower >= 'a' && lower <= 'z')
        a = static_cast<std::uint8_t>(lower - 32);
    return keys::charWord(a);
}

// Either Shift is reported as the left one. The lock modifiers are left out, because emit() passes
// them on separately in locks and lockMask.
std::uint8_t biosMods(unsigned m) {
    std::uint8_t b = 0;
    if (m & MOD_SHIFT) b |= BIOS_LSHIFT;
    if (m & MOD_CTRL) b |= BIOS_CTRL;
    if (isAlt(m)) b |= BIOS_ALT;
    return b;
}

struct Params {
    char prefix = 0; // '?', '>', '<', '=' or none
    std::array<unsigned, 4> v{};
    int n = 0;
    // An omitted parameter and an explicit 0 both read as the default.
    unsigned get(int i, unsigned dflt) const { return i < n && v[i] ? v[i] : dflt; }
};

// "1;5" -> {1, 5}; a sub-parameter (":") keeps only its first value.
Params parseParams(std::string_view p) {
    Params r;
    if (!p.empty() && (p[0] == '?' || p[0] == '>' || p[0] == '<' || p[0] == '=')) {
        r.prefix = p[0];
        p.remove_prefix(1);
    }
    // Without any parameter n stays 0; csi() uses this to tell the bare form of a sequence from
    // one with numbers.
    if (p.empty()) return r;
    bool sub = false;
    r.n = 1;
    for (char c : p) {
        if (c == ';') {
            if (r.n < static_cast<int>(r.v.size())) ++r.n;
            sub = false;
        } else if (c == ':') {
            sub = true;
        } else if (c >= '0' && c <= '9' && !sub) {
            unsigned& x = r.v[r.n - 1];
            // Digits stop counting once the value reaches a million, so the largest result is
            // 9999999 and the unsigned cannot overflow.
            if (x < 1000000) x = x * 10 + static_cast<unsigned>(c - '0');
        }
    }
    return r;
}

// The CSI ~ numbers of VT220, xterm, rxvt and the Linux console
bool tildeKey(unsigned n, Key& k, unsigned& mods) {
    switch (n) {
    case 1:
    case 7: k = Key::Home; return true;
    case 2: k = Key::Ins; return true;
    case 3: k = Key::Del; return true;
    case 4:
    case 8: k = Key::End; return true;
    case 5: k = Key::PgUp; return true;
    case 6: k = Key::PgDn; return true;
    case 11: k = Key::F1; return true;
    case 12: k = Key::F2; return true;
    case 13: k = Key::F3; return true;
    case 14: k = Key::F4; return true;
    case 15: k = Key::F5; return true;
    case 17: k = Key::F6; return true;
    case 18: k = Key::F7; return true;
    case 19: k = Key::F8; return true;
    case 20: k = Key::F9; return true;
    case 21: k = Key::F10; return true;
    case 23: k = Key::F11; return true;
    case 24: k = Key::F12; return true;
    }
    // F13-F20 are Shift+F3 ... Shift+F10 on rxvt and the Linux console
    static constexpr unsigned shifted[] = {25, 26, 28, 29, 31, 32, 33, 34};
    for (unsigned i = 0; i < 8; ++i)
        if (n == shifted[i]) {
            // This needs F3 to F10 to be consecutive in Key: 25 is at index 0 and gives Shift+F3,
            // 34 at index 7 gives Shift+F10.
            k = static_cast<Key>(static_cast<unsigned>(Key::F3) + i);
            mods |= MOD_SHIFT;
            return true;
        }
    return false;
}

// Serves both CSI and SS3 sequences. On false k is left unset, so callers must test the result
// before using it.
bool letterKey(char f, Key& k) {
    switch (f) {
    case 'A': k = Key::Up; return true;
    case 'B': k = Key::Down; return true;
    case 'C': k = Key::Right; return true;
    case 'D': k = Key::Left; return true;
    case 'H': k = Key::Home; return true;
    case 'F': k = Key::End; return true;
    case 'P': k = Key::F1; return true;
    case 'Q': k = Key::F2; return true;
    case 'R': k = Key::F3; return true;
    case 'S': k = Key::F4; return true;
    }
    return false;
}

constexpr std::string_view PASTE_END = "\x1b[201~";

} // namespace

std::optional<std::uint16_t> biosWord(Key k, char32_t ch, unsigned mods) {
    if (k == Key::Char) return charWord(ch, mods);
    // Char is 0 and has no row, so F1 (1) reads row 0 and Esc (26) row 25. The rows must keep the
    // order of the enum.
    const auto& w = named[static_cast<unsigned>(k) - 1];
    if (isAlt(mods)) return w.alt;
    if (mods & MOD_CTRL) return w.ctrl;
    if (mods & MOD_SHIFT) return w.shift;
    return w.plain;
}

// since_ can stay as it is, because deadline() reads it only while bytes are buffered and feed()
// sets it anew. Held modifiers are dropped too and count again only after the next
// setHeldModifiers().
void Decoder::reset() {
    buf_.clear();
    kitty_ = false;
    paste_ = false;
    held_ = 0;
    prefixMods_ = 0;
}

// Adds the held modifiers and the Alt of an ESC prefix, then looks up the word; a key without a PC
// word vanishes here. Pasted text takes no modifiers at all, so a Ctrl held during a paste cannot
// turn its letters into control codes.
void Decoder::emit(std::vector<InputEvent>& out, Key k, char32_t ch, unsigned mods, bool fromCsi,
                   bool pasted) {
    if (!pasted) mods |= held_ | prefixMods_;
    auto w = biosWord(k, ch, pasted ? 0 : mods);
    if (!w) return;
    InputEvent e;
    e.word = *w;
    e.mods = biosMods(pasted ? 0 : mods);
    e.pasted = pasted;
    // kitty reports the lock modifiers with the keys it encodes; for keys that
    // type text it may leave them out, so only a set bit counts there
    if (fromCsi && kitty_) {
        // For a named key a clear lock bit means the lock is off, so both go into the mask: CSI 1
        // ; 65 A has modifiers 65 - 1 = 64, Caps, which gives lockMask 60h and locks 40h.
        e.lockMask = k == Key::Char ? 0 : (BIOS_CAPS | BIOS_NUM);
        if (mods & MOD_CAPS) e.lockMask |= BIOS_CAPS, e.locks |= BIOS_CAPS;
        if (mods & MOD_NUM) e.lockMask |= BIOS_NUM, e.locks |= BIOS_NUM;
    }
    out.push_back(e);
}

void Decoder::emitCode(std::vector<InputEvent>& out, std::uint32_t code, unsigned mods) {
    // These codes need their named keys, since charWord() refuses anything below 20h and 7Fh.
    switch (code) {
    case 27: return emit(out, Key::Esc, 0, mods, true);
    case 13: return emit(out, Key::Enter, 0, mods, true);
    case 9: return emit(out, Key::Tab, 0, mods, true);
    case 8:
    case 127: return emit(out, Key::Backspace, 0, mods, true);
    }
    // Code 57404, for example, is 57404 - 57399 = 5 and gives '5'.
    if (code >= 57399 && code <= 57408) // kitty keypad digits
        return emit(out, Key::Char, U'0' + (code - 57399), mods, true);
    if (code >= 57409 && code <= 57427) {
        static constexpr char kpChars[] = "./*-+";
        if (code <= 57413) return emit(out, Key::Char, kpChars[code - 57409], mods, true);
        if (code == 57415) return emit(out, Key::Char, U'=', mods, true);
        if (code == 57416) return emit(out, Key::Char, U',', mods, true);
        // Indexed from 57414, Enter. The two Char entries only hold the places of 57415 and 57416,
        // which have returned above. Del at 57426 is the last entry, so 57427 must stay out of the
        // lookup.
        static constexpr Key kpKeys[] = {Key::Enter, Key::Char, Key::Char, Key::Left, Key::Right,
                                         Key::Up,    Key::Down, Key::PgUp, Key::PgDn, Key::Home,
                                         Key::End,   Key::Ins,  Key::Del};
        if (code < 57427) emit(out, kpKeys[code - 57414], 0, mods, true);
        return; // KP_BEGIN has no PC key
    }
    if (code >= 57344 && code <= 63743) return; // other kitty functional keys, private use
    if (code >= 32) emit(out, Key::Char, static_cast<char32_t>(code), mods, true);
}

// Returns the length of the sequence, or 0 to wait for more, which happens only without flush. A
// complete sequence that means no key is still used up whole, so its tail does not turn up as
// typed text.
std::size_t Decoder::csi(std::string_view s, bool flush, std::vector<InputEvent>& out) {
    // s starts with ESC [
    if (s.size() >= 3 && s[2] == '[') { // Linux console F1-F5: ESC [ [ A..E
        if (s.size() < 4) return flush ? s.size() : 0;
        char f = s[3];
        if (f >= 'A' && f <= 'E')
            emit(out, static_cast<Key>(static_cast<int>(Key::F1) + (f - 'A')), 0, 0, false);
        return 4;
    }
    if (s.size() >= 3 && s[2] == 'M') { // an X10 mouse report: three bytes follow, any value
        if (s.size() < 6) return flush ? s.size() : 0;
        return 6;
    }
    // A control sequence has parameter bytes 30h-3Fh, then intermediate bytes 20h-2Fh, then one
    // final byte 40h-7Eh. In ESC [ 1 ; 5 C the parameters end at index 5, where the final byte
    // stands, and the length is 6.
    std::size_t i = 2;
    while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
    std::size_t paramEnd = i;
    // In a private reply such as CSI ? 7 ; 1 $ y the '$' is a true intermediate byte; taken for
    // the rxvt ending, it would leave the 'y' behind as typed text.
    bool priv = paramEnd > 2 && (s[2] == '?' || s[2] == '>' || s[2] == '<' || s[2] == '=');
    // rxvt's Shift variants end in '$', which is otherwise an intermediate byte
    bool rxvtDollar = i < s.size() && s[i] == '$' && !priv;
    if (!rxvtDollar)
        while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
    if (i >= s.size()) {
        if (!flush) return 0;
        if (s.size() == 2) emit(out, Key::Char, U'[', MOD_ALT, false); // Alt+[ typed alone
        return s.size();
    }
    char f = s[i];
    // The byte that broke the sequence is not counted: it may be an ESC that opens the next one,
    // so the next step() gets it.
    if (!rxvtDollar && (f < 0x40 || f > 0x7E)) return i; // malformed: drop what came so far
    std::size_t len = i + 1;
    auto p = parseParams(s.substr(2, paramEnd - 2));
    bool intermediates = i > paramEnd && !rxvtDollar;
    if (p.prefix == '?' && f == 'u' && !intermediates) {
        // Bit 0 of the reply decides, so CSI ? 1 u turns the mode on and CSI ? 0 u turns it off.
        // It affects the lock bits in emit() and the wait in deadline().
        kitty_ = (p.get(0, 0) & 1) != 0; // the answer to our flags query
        return len;
    }
    if (p.prefix == '?' && f == 'c' && !intermediates) {
        InputEvent e;
        e.kind = InputEvent::DeviceAttributes;
        out.push_back(e);
        return len;
    }
    if (p.prefix || intermediates) return len; // replies and reports we did not ask for
    // The parameter is the modifier bits plus one, so CSI 1 ; 5 C gives 4, Ctrl. get() turns a 0
    // into 1, which keeps the subtraction from wrapping.
    unsigned mods = p.n >= 2 ? p.get(1, 1) - 1 : 0;
    Key k;
    switch (f) {
    case '~':
    case '^':
    case '$':
    case '@': {
        unsigned n = p.get(0, 1);
        // CSI 27 ; 5 ; 9 ~ is Ctrl (5 - 1) with code 9, Tab.
        if (f == '~' && n == 27 && p.n >= 3) { // modifyOtherKeys
            emitCode(out, p.get(2, 0), mods);
            return len;
        }
        if (f == '~' && n == 200) {
            // From the next step() on the bytes go to stepPaste(), until it finds PASTE_END.
            paste_ = true;
            return len;
        }
        // rxvt tells the modifiers by the final byte: CSI 5 ^ is Ctrl+PgUp, CSI 5 $ is Shift+PgUp
        // and CSI 5 @ is both.
        if (f == '^') mods |= MOD_CTRL;
        if (f == '$') mods |= MOD_SHIFT;
        if (f == '@') mods |= MOD_CTRL | MOD_SHIFT;
        if (tildeKey(n, k, mods)) emit(out, k, 0, mods, true);
        return len;
    }
    case 'u': emitCode(out, p.get(0, 0), mods); return len;
    case 'Z': emit(out, Key::Tab, 0, mods | MOD_SHIFT, true); return len;
    case 'a':
    case 'b':
    case 'c':
    case 'd':
        if (p.n == 0) { // rxvt Shift+arrows
            static constexpr Key arrows[] = {Key::Up, Key::Down, Key::Right, Key::Left};
            emit(out, arrows[f - 'a'], 0, MOD_SHIFT, false);
        }
        return len;
    }
    if (p.n == 1) mods = p.get(0, 1) - 1; // the old xterm form: CSI 5 D is Ctrl+Left
    if (letterKey(f, k)) emit(out, k, 0, mods, true);
    return len; // focus, mouse and everything else is ignored
}

// Digits between the O and the letter are modifiers plus one, so ESC O 5 P is Ctrl+F1. If nothing
// follows ESC O before the flush, it was Alt+O typed by hand.
std::size_t Decoder::ss3(std::string_view s, bool flush, std::vector<InputEvent>& out) {
    std::size_t i = 2;
    unsigned mods = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        mods = mods * 10 + static_cast<unsigned>(s[i++] - '0');
    if (mods) --mods;
    if (i >= s.size()) {
        if (!flush) return 0;
        if (s.size() == 2) emit(out, Key::Char, U'O', MOD_ALT, false);
        return s.size();
    }
    char f = s[i];
    Key k;
    if (letterKey(f, k)) {
        emit(out, k, 0, mods, false);
    } else if (f >= 'a' && f <= 'd') { // rxvt Ctrl+arrows
        static constexpr Key arrows[] = {Key::Up, Key::Down, Key::Right, Key::Left};
        emit(out, arrows[f - 'a'], 0, mods | MOD_CTRL, false);
    } else if (f == 'M') {
        emit(out, Key::Enter, 0, mods, false);
    } else if (f >= 'j' && f <= 'y') { // application keypad
        // The characters follow the letters from 'j' on: 'p' is 6 places further and gives '0',
        // 'y' is the last and gives '9'.
        static constexpr char pad[] = "*+,-./0123456789";
        emit(out, Key::Char, static_cast<char32_t>(pad[f - 'j']), mods, false);
    } else if (f == 'X') {
        emit(out, Key::Char, U'=', mods, false);
    }
    return i + 1;
}

// Text goes out as it arrives, without waiting for the end marker. Only a piece that may belong to
// something longer, a cut marker or a cut character, is held back.
std::size_t Decoder::stepPaste(std::string_view s, bool flush, std::vector<InputEvent>& out) {
    std::size_t end = s.find(PASTE_END);
    std::size_t textEnd = end == std::string_view::npos ? s.size() : end;
    if (end == std::string_view::npos) {
        // keep a possible start of the end marker for the next bytes
        for (std::size_t k = std::min(s.size(), PASTE_END.size() - 1); k > 0; --k)
            if (PASTE_END.starts_with(s.substr(s.size() - k))) {
                // The longest match is tried first: if the bytes end in ESC [ 2, those three stay
                // in the buffer. Sent on as text, they would leave a marker that could no longer
                // be found.
                textEnd = s.size() - k;
                break;
            }
    }
    std::size_t i = 0;
    while (i < textEnd) {
        char32_t u;
        std::size_t at = i;
        if (!text(s.substr(0, textEnd), i, u)) {
            // The characters before this one have gone out already, so only its own bytes are
            // kept. Before the end marker or at a flush it can no longer be completed and is
            // dropped.
            if (!flush && end == std::string_view::npos) return at; // rest of a character to come
            i = textEnd;
            break;
        }
        // pasted text is text: control characters never act as keys
        if (u >= 0x20 && u != 0x7F) emit(out, Key::Char, u, 0, false, true);
    }
    if (end != std::string_view::npos) {
        paste_ = false;
        return end + PASTE_END.size();
    }
    return flush ? s.size() : i;
}

// Decodes one item at the front of s, which must not be empty, and returns its length. An item may
// yield no event, so callers go by the length alone.
std::size_t Decoder::step(std::string_view s, bool flush, std::vector<InputEvent>& out) {
    if (paste_) return stepPaste(s, flush, out);
    auto b = static_cast<unsigned char>(s[0]);
    if (b == 0x1B) {
        if (s.size() == 1) {
            if (!flush) return 0;
            emit(out, Key::Esc, 0, 0, false);
            return 1;
        }
        auto n = static_cast<unsigned char>(s[1]);
        if (n == '[') return csi(s, flush, out);
        if (n == 'O') return ss3(s, flush, out);
        if (n == 0x1B) return escPrefixed(s, flush, out);
        // Alt as an ESC prefix
        if (n >= 0x80) {
            // Only the ESC is used up; the byte comes round in the next step() as an Alt key.
            if (meta8_) { // the byte is a meta key of its own
                emit(out, Key::Esc, 0, 0, false);
                return 1;
            }
            std::size_t i = 1;
            char32_t u;
            if (!text(s, i, u)) return flush ? s.size() : 0;
            emit(out, Key::Char, u, MOD_ALT, false);
            return i;
        }
        altKey(n, out);
        return 2;
    }
    if (b >= 0x80 && meta8_) {
        // Clearing the eighth bit gives the key: E1h becomes 61h, Alt+a.
        altKey(b & 0x7F, out);
        return 1;
    }
    if (b < 0x20 || b == 0x7F) {
        switch (b) {
        case 0x0D: emit(out, Key::Enter, 0, 0, false); break;
        case 0x09: emit(out, Key::Tab, 0, 0, false); break;
        case 0x00: emit(out, Key::Char, U'2', MOD_CTRL, false); break;
        case 0x1C: emit(out, Key::Char, U'\\', MOD_CTRL, false); break;
        case 0x1D: emit(out, Key::Char, U']', MOD_CTRL, false); break;
        case 0x1E: emit(out, Key::Char, U'6', MOD_CTRL, false); break;
        case 0x1F: emit(out, Key::Char, U'-', MOD_CTRL, false); break;
        default:
            // The erase byte is tested before the letters, so a control letter set as erase acts
            // as Backspace. What remains is Ctrl with a letter: 03h + 96 = 99, 'c'.
            if (b == erase_)
                emit(out, Key::Backspace, 0, 0, false);
            else if (b == 0x08 || b == 0x7F)
                emit(out, Key::Backspace, 0, MOD_CTRL, false);
            else
                emit(out, Key::Char, static_cast<char32_t>(b + 96), MOD_CTRL, false);
        }
        return 1;
    }
    std::size_t i = 0;
    char32_t u;
    if (!text(s, i, u)) return flush ? s.size() : 0;
    emit(out, Key::Char, u, 0, false);
    return i;
}

// An ESC before a whole sequence makes its key with Alt (rxvt: Alt+Left is
// ESC ESC [ D); before anything else it is an Esc of its own.
std::size_t Decoder::escPrefixed(std::string_view s, bool flush, std::vector<InputEvent>& out) {
    // Two ESCs may still grow into an Alt key, so they wait like a single one.
    if (s.size() == 2 && !flush) return 0;
    if (s.size() >= 3 && (s[2] == '[' || s[2] == 'O')) {
        // The events are collected apart so that a typed Esc can still go out ahead of them.
        std::vector<InputEvent> inner;
        // emit() learns of the Alt through this field; it must be cleared right after the call, or
        // later keys would get Alt as well.
        prefixMods_ = MOD_ALT;
        // Neither call passes flush on, so a cut sequence returns 0 here instead of yielding Alt+[
        // or Alt+O. At a flush the first ESC then becomes an Esc key and the rest is decoded again
        // by itself.
        std::size_t used =
            s[2] == '[' ? csi(s.substr(1), false, inner) : ss3(s.substr(1), false, inner);
        prefixMods_ = 0;
        if (used > 0) {
            // A terminal's reply (CSI ?) has no Alt: the Esc before it was
            // typed, while a program run meanwhile had the terminal.
            if (s[2] == '[' && s.size() > 3 && s[3] == '?') emit(out, Key::Esc, 0, 0, false);
            out.insert(out.end(), inner.begin(), inner.end());
            return used + 1;
        }
        if (!flush) return 0;
    }
    emit(out, Key::Esc, 0, 0, false);
    return 1;
}

// Takes the key from an ESC prefix or from a byte with its eighth bit cleared; 1Bh comes only the
// second way, from 9Bh. Enter, Tab and Backspace lie within 1 to 26 and must be tested before the
// Ctrl letters. 00h and 1Ch to 1Fh give no key.
void Decoder::altKey(unsigned char n, std::vector<InputEvent>& out) {
    if (n >= 0x20 && n != 0x7F)
        emit(out, Key::Char, n, MOD_ALT, false);
    else if (n == 0x0D)
        emit(out, Key::Enter, 0, MOD_ALT, false);
    else if (n == 0x09)
        emit(out, Key::Tab, 0, MOD_ALT, false);
    else if (n == 0x08 || n == 0x7F)
        emit(out, Key::Backspace, 0, MOD_ALT, false);
    else if (n == 0x1B)
        emit(out, Key::Esc, 0, MOD_ALT, false);
    else if (n >= 1 && n <= 26)
        emit(out, Key::Char, n + 96, MOD_ALT | MOD_CTRL, false);
}

// One character of typed text from s at i, in the terminal's character set;
// false while the rest of it is still to come.
bool Decoder::text(std::string_view s, std::size_t& i, char32_t& u) const {
    auto b = static_cast<unsigned char>(s[i]);
    if (charset_.utf8 || b < 0x80) return cp437::decodeUtf8(s, i, u);
    ++i;
    // The table covers 80h-FFh, so byte E9h reads entry 69h. An entry of 0 becomes U+FFFD, and a
    // single-byte set thus never has to wait for more bytes.
    u = charset_.upper[b - 0x80] ? charset_.upper[b - 0x80] : U'\uFFFD';
    return true;
}

// step() works on views of buf_, so the buffer must not change before the loop ends; the used part
// is erased in one go and an unfinished tail moves to the front.
void Decoder::run(bool flush, std::vector<InputEvent>& out) {
    std::size_t pos = 0;
    while (pos < buf_.size()) {
        std::size_t used = step(std::string_view(buf_).substr(pos), flush, out);
        if (used == 0) break;
        pos += used;
    }
    buf_.erase(0, pos);
}

std::vector<InputEvent> Decoder::feed(std::string_view bytes, std::int64_t now) {
    std::vector<InputEvent> out;
    // This must come before the append: with a delay of 150, an ESC from time 0 is an Esc key when
    // '[' arrives at 200, and the two are not joined, even if timeout() was not called in between.
    if (!buf_.empty() && deadline() && now >= *deadline()) run(true, out);
    buf_.append(bytes);
    run(false, out);
    // Each call restarts the wait, so what counts is the quiet since the last bytes, not the age
    // of the sequence.
    since_ = now;
    // a runaway sequence is not kept forever
    if (buf_.size() > 256 && !paste_) buf_.clear();
    return out;
}

std::vector<InputEvent> Decoder::timeout(std::int64_t now) {
    std::vector<InputEvent> out;
    // Calling too early does no harm, because the deadline is checked again here.
    if (auto d = deadline(); d && now >= *d) run(true, out);
    return out;
}

std::optional<std::int64_t> Decoder::deadline() const {
    // a paste waits for its end marker however slowly it comes
    if (buf_.empty() || paste_) return std::nullopt;
    bool escOnly = buf_[0] == 0x1B && !paste_;
    // Under the kitty protocol the Esc key has a sequence of its own, so a buffered ESC can wait
    // longer: with since_ at 1000 until 2000, against 1150 by default. A cut character waits
    // escDelay_ in both modes.
    return since_ + (kitty_ && escOnly ? GUARD_MS : escDelay_);
}

} // namespace platform::display::term

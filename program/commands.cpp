#include "program/commands.h"

#include "alerts/alerts0.h"
#include "dirvideo/dirvideo.h"
#include "lineinp/lineinp.h"
#include "menumgr/menumgr.h"
#include "program/copyengine.h"
#include "program/helppages.h"
#include "program/parseparms.h"
#include "program/settings.h"
#include "shell/shell.h"
#include "sysio/sysio.h"
#include "util/fileio.h"
#include "util/numfmt.h"

#include <algorithm>

namespace TORNELIX {

using namespace platform;

namespace {

constexpr std::uint16_t BOXROW = 13;
constexpr std::uint16_t BOXCOL = 1;

// The one-line input box every setting uses; a path or parameters may be
// longer than the field, which then scrolls. False when the edit ended with
// Esc: the setting then stays exactly as it was, even when it did not fit the
// field.
bool editSetting(const char* prompt, String& text, std::uint16_t len, bool scrolls = false) {
    LINEINP::CALLLINEWITHBOX(BOXROW, BOXCOL, String(prompt), text, len, 0, false,
                             scrolls ? static_cast<std::uint16_t>(String::capacity) : 0);
    return !LINEINP::FESCAPEFLAG;
}

String trimmed(const String& s) {
    std::size_t a = 1, b = s.length();
    while (a <= b && s.ch(a) == ' ') ++a;
    while (b >= a && s.ch(b) == ' ') --b;
    return copy(s, a, b >= a ? b - a + 1 : 0);
}

// Decimal digits: false on any other character or an empty text. A number
// too large for a word is still a number, only out of range, so it is held at
// 65536.
bool digitsValue(const String& s, std::uint32_t& value) {
    if (s.empty()) return false;
    std::uint32_t v = 0;
    for (std::size_t k = 1; k <= s.length(); ++k) {
        std::uint8_t c = s.ch(k);
        if (c < '0' || c > '9') return false;
        v = std::min<std::uint32_t>(v * 10 + (c - '0'), 0x10000);
    }
    value = v;
    return true;
}

// Decimal digits into a 16-bit word; false on any other character, an empty
// text or a value above 65535.
bool toWord(const String& s, std::uint16_t& value) {
    std::uint32_t v = 0;
    if (!digitsValue(s, v) || v > 0xFFFF) return false;
    value = static_cast<std::uint16_t>(v);
    return true;
}

// Decimal digits, with a leading "-" when signed, into a signed 32-bit number;
// false on any other character, an empty text or a value out of its range.
bool toLong(const String& s, std::int32_t& value, bool signedValue) {
    std::size_t k = 1;
    const bool negative = signedValue && s.ch(1) == '-';
    if (negative) ++k;
    if (k > s.length()) return false;
    std::int64_t v = 0;
    for (; k <= s.length(); ++k) {
        std::uint8_t c = s.ch(k);
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > std::int64_t{2147483647} + (negative ? 1 : 0)) return false;
    }
    value = static_cast<std::int32_t>(negative ? -v : v);
    return true;
}

} // namespace

void ABOUTCOMPANION() {
    std::uint16_t kept = SYSIO::CURRENTHELPNUM;
    SYSIO::CURRENTHELPNUM = 20;
    SHOWHELP();
    SYSIO::CURRENTHELPNUM = kept;
}

void COPIESCOMPANION() {
    String text = NUMFMT::SSTRING(WNUMCOPIES);
    if (editSetting("Enter number of copies (1..9999): ", text, 4)) {
        std::uint32_t value = 0;
        if (!digitsValue(trimmed(text), value)) {
            ALERTS0::SHOWALERT(2, ALERTS0::ALERT12_CONVERSION);
        } else if (value < 1 || value > 9999) {
            ALERTS0::SAPPALERTSTR = "1..9999";
            ALERTS0::SHOWALERT(2, ALERTS0::ALERT13_OUTOFRANGE);
        } else {
            WNUMCOPIES = static_cast<std::uint16_t>(value);
        }
    }
    DIRVIDEO::DIRECTWRITENOATTR(NUMFMT::WZEROPAD(WNUMCOPIES, 4), 5, 74);
}

void SOURCECOMPANION() {
    String text = SSOURCEPATH;
    if (!editSetting("Enter new source directory: ", text, 45, true)) return;
    String path = FILEIO::FVALIDPATH(text);
    if (path.empty()) {
        ALERTS0::SHOWALERT(2, ALERTS0::ALERT14_NOSOURCE);
        return;
    }
    // a source image read from another directory is of no use any more
    if (!(path == SSOURCEPATH)) DISCARDSOURCE();
    SSOURCEPATH = path;
    DRAWSOURCELINE();
}

void DESTCOMPANION() {
    String text = copy(SDESTPATH, 1, 1);
    if (!editSetting("Enter new destination drive: ", text, 1)) return;
    std::uint8_t letter = upcase(text.ch(1));
    if (letter != 'A' && letter != 'B') {
        ALERTS0::SHOWALERT(2, ALERTS0::ALERT15_DRIVES);
        return;
    }
    SDESTPATH = "";
    SDESTPATH.push(letter).push(':');
    DRAWSOURCELINE();
    MATCHFORMATDRIVE();
}

void FORMATCOMPANION() {
    String text = SFORMATCOMPATH;
    if (!editSetting("Path/filename of Format: ", text, 45, true)) return;
    String found;
    if (!text.empty()) found = FILEIO::SFULLFILENAME(text);
    if (found.empty()) {
        ALERTS0::SHOWALERT(2, ALERTS0::ALERT16_NOFORMAT);
        return;
    }
    SFORMATCOMPATH = found;
}

void FORMATPARMSCOMPANION() {
    String text = SFORMATCOMPARMS;
    if (!editSetting("Format parms: ", text, 45, true)) return;
    // the destination may be a directory given on the command line: only its
    // drive goes into the parameters, and only another drive replaces it
    String destDrive = copy(SDESTPATH, 1, 2);
    std::size_t k = pos(':', text);
    if (k == 0) {
        text = destDrive + text;
    } else {
        std::size_t at = k > 1 ? k - 1 : k;
        String drive = copy(text, at, k - at + 1);
        if (!(upper(drive) == upper(destDrive))) {
            // another drive is taken only where the Destination command takes one
            std::uint8_t letter = upcase(drive.ch(1));
            if (k == 1 || (letter != 'A' && letter != 'B')) {
                ALERTS0::SHOWALERT(2, ALERTS0::ALERT15_DRIVES);
                return;
            }
            SDESTPATH = drive;
            DRAWSOURCELINE();
        }
    }
    SFORMATCOMPARMS = text;
}

void FORMATALWAYSCOMPANION() {
    FFORCEFORMAT = !FFORCEFORMAT;
}

void OVERWRITECOMPANION() {
    FOVERWRITEDEST = !FOVERWRITEDEST;
}

void ERASECOMPANION() {
    FERASEDEST = !FERASEDEST;
}

void SERNUMFILENAMECOMPANION() {
    String text = SSERIALNUMFILENAME;
    if (!editSetting("Serial number filename: ", text, 45, true)) return;
    // as the command line takes it: upper case, no blanks; empty numbers nothing
    text = upper(text);
    String name;
    for (std::size_t k = 1; k <= text.length(); ++k)
        if (text.ch(k) != ' ') name.push(text.ch(k));
    SSERIALNUMFILENAME = name;
}

void SERNUMSTARTNUMCOMPANION() {
    String text = NUMFMT::SSTRING(LSERIALNUMSTART);
    if (!editSetting("Enter starting serial number: ", text, 11)) return;
    std::int32_t value = 0;
    if (!toLong(trimmed(text), value, true))
        ALERTS0::SHOWALERT(2, ALERTS0::ALERT12_CONVERSION);
    else
        LSERIALNUMSTART = value;
}

void SERNUMINCCOMPANION() {
    String text = NUMFMT::SSTRING(WINCREMENT);
    if (!editSetting("Enter serial number increment: ", text, 5)) return;
    text = trimmed(text);
    std::uint16_t value = 1; // as /i without a number
    if (!text.empty() && !toWord(text, value))
        ALERTS0::SHOWALERT(2, ALERTS0::ALERT12_CONVERSION);
    else
        WINCREMENT = value;
}

void SERNUMPOSNCOMPANION() {
    String text = NUMFMT::SSTRING(LSERIALNUMPOSN);
    if (!editSetting("Enter position in file (decimal): ", text, 10)) return;
    std::int32_t value = 0;
    if (!toLong(trimmed(text), value, false))
        ALERTS0::SHOWALERT(2, ALERTS0::ALERT12_CONVERSION);
    else
        LSERIALNUMPOSN = value;
}

void SHELLCOMPANION() {
    ALERTS0::SHOWALERT(2, ALERTS0::ALERT17_SHELL);
    if (upcase(SYSIO::CHALERTKEYTYPED) == 'Y')
        SHELL::SHELLTODOS("Type \"EXIT\" to return to Tornelix$_$p$g", "TORNELIX");
}

void QUITCOMPANION() {
    MENUMGR::APPLICATIONDONE = true;
}

} // namespace TORNELIX

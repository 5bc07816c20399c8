#include "program/parseparms.h"

#include "alerts/alerts0.h"
#include "program/copylog.h"
#include "program/serialnum.h"

#include "platform/dos/dos.h"
#include "platform/rtl/console.h"
#include "platform/rtl/system.h"

#include <algorithm>
#include <cctype>

namespace TORNELIX {

using namespace platform;

namespace {

bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

std::string upperText(std::string s) {
    for (char& c : s) c = static_cast<char>(upcase(static_cast<std::uint8_t>(c)));
    return s;
}

// The long options: whole arguments outside the quoted parameters, in any
// case. A name that ends with "=" takes the rest of the argument, as written.
struct LongOption {
    std::string_view name;
    void (*take)(std::string_view value);
};
constexpr LongOption LONGOPTIONS[] = {
    {"--VERIFY", [](std::string_view) { FVERIFYCOPY = true; }},
    {"--SERIAL-BINARY", [](std::string_view) { FSERIALBINARY = true; }},
    {"--LABEL=", [](std::string_view v) { SLABELTEXT = v; }},
    {"--LOG=", [](std::string_view v) { SLOGPATH = v; }},
    {"--SHORT-NAMES", [](std::string_view) { FSHORTNAMES = true; }},
    {"--ALLOW-FIXED-DISKS", [](std::string_view) { dos::allowFixedDisks(true); }},
};

// Arguments that show something and end the program, before anything is parsed.
struct InfoOption {
    std::string_view name;
    void (*show)();
};
constexpr InfoOption INFOOPTIONS[] = {
    {"--HELP", SHOWLONGHELP},
    {"-H", SHOWLONGHELP},
    {"--VERSION", SHOWVERSION},
    {"--DRIVES", SHOWDRIVES},
};

const LongOption* longOption(std::string_view upperWord) {
    for (const auto& o : LONGOPTIONS) {
        bool takesValue = o.name.back() == '=';
        if (takesValue ? upperWord.substr(0, o.name.size()) == o.name : upperWord == o.name)
            return &o;
    }
    return nullptr;
}

// "--log" without its "=": the file is the next argument, read as a path. A
// label has no such form, since a label with a blank would read as a path.
const LongOption* valueOptionAlone(std::string_view upperWord) {
    for (const auto& o : LONGOPTIONS)
        if (o.name == "--LOG=" && upperWord == o.name.substr(0, o.name.size() - 1)) return &o;
    return nullptr;
}

// Each parameter with whether it stands outside the quoted format parameters
// as a word of its own that starts with "-".
template <class F> void eachParam(F f) {
    bool quoted = false;
    for (int k = 1; k <= rtl::paramCount(); ++k) {
        std::string p = rtl::paramText(k);
        std::size_t quotes = static_cast<std::size_t>(std::count(p.begin(), p.end(), '"'));
        f(p, !quoted && quotes == 0 && p.size() >= 2 && p[0] == '-');
        if (quotes % 2) quoted = !quoted;
    }
}

const InfoOption* infoOption() {
    const InfoOption* found = nullptr;
    eachParam([&](const std::string& p, bool dashWord) {
        if (!dashWord || found) return;
        for (const auto& o : INFOOPTIONS)
            if (upperText(p) == o.name) found = &o;
    });
    return found;
}

// The parameters joined by single blanks, upper-cased, the known long options
// taken into their settings; true in unknown when a word starting with "-" is
// left in the line.
std::string joinedLine(bool& unknown) {
    std::string line;
    unknown = false;
    bool firstParam = true;
    const LongOption* awaiting = nullptr;
    eachParam([&](const std::string& p, bool dashWord) {
        if (awaiting) {
            awaiting->take(p);
            awaiting = nullptr;
            return;
        }
        std::string upperP = upperText(p);
        if (dashWord) {
            if (const LongOption* o = longOption(upperP)) {
                o->take(std::string_view(p).substr(o->name.size()));
                return;
            }
            if ((awaiting = valueOptionAlone(upperP))) return;
            unknown = true;
        }
        if (!firstParam) line += ' ';
        firstParam = false;
        line += upperP;
    });
    // an option whose value never came stays in the line, to be named
    if (awaiting) {
        unknown = true;
        line += (firstParam ? "" : " ") +
                std::string(awaiting->name.substr(0, awaiting->name.size() - 1));
    }
    return line;
}

std::string joinedParams() {
    std::string s;
    for (int k = 1; k <= rtl::paramCount(); ++k) {
        if (k > 1) s += ' ';
        s += rtl::paramText(k);
    }
    return upperText(s);
}

bool usageWanted(const std::string& line) {
    return line.find("/H") != std::string::npos || line.find("/?") != std::string::npos;
}

// A text too long for the alert's line keeps its start and its end.
std::string shown(const std::string& s, std::size_t room) {
    if (s.size() <= room) return s;
    std::size_t head = (room - 3) / 2;
    return s.substr(0, head) + "..." + s.substr(s.size() - (room - 3 - head));
}

constexpr std::size_t ALERTLINE = CALERT9LINE;

// Message 7 names what is left; when that does not fit the alert's line, the
// words that hold the unrecognised options.
std::string unrecognized(const std::string& line) {
    const std::string lead = "Unrecognized parameter(s) = ";
    if (lead.size() + line.size() <= ALERTLINE) return lead + line;
    std::string words;
    for (std::size_t at = 0; at < line.size();) {
        std::size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        std::string w = line.substr(at, end - at);
        if (w.find('/') != std::string::npos || (w.size() >= 2 && w[0] == '-'))
            words += (words.empty() ? "" : " ") + w;
        at = end + 1;
    }
    return lead + shown(words, ALERTLINE - lead.size());
}

String SDETAIL; // the variable part of messages 9 to 11

// A value for a setting of 255 characters: a longer one is named in alert 9,
// never cut.
bool fits(const std::string& value, String& setting, const char* what) {
    if (value.size() > String::capacity) {
        SDETAIL = String(what) + " is over 255 characters: ";
        SDETAIL += shown(value, ALERTLINE - SDETAIL.length());
        SHOWBULKHELP(9);
        return false;
    }
    setting = value;
    return true;
}

std::string STRIPPED(const std::string& SINSTR) {
    std::string r;
    for (char c : SINSTR)
        if (c != ' ') r += c;
    return r;
}

// Decimal digits as a signed 32-bit number: false when empty or above 2147483647.
bool convert(const std::string& STEMP, std::int32_t& value) {
    if (STEMP.empty()) return false;
    std::int64_t v = 0;
    for (char c : STEMP) {
        if (!isDigit(static_cast<std::uint8_t>(c))) return false;
        v = v * 10 + (c - '0');
        if (v > 2147483647) return false;
    }
    value = static_cast<std::int32_t>(v);
    return true;
}

// What is left once the options are out: words with runs of blanks between
// them. The first word is the source, the rest the destination.
bool takePositional(const std::string& line) {
    std::string words;
    for (char c : line) {
        if (c == ' ' && (words.empty() || words.back() == ' ')) continue;
        words += c;
    }
    if (!words.empty() && words.back() == ' ') words.pop_back();
    std::size_t I = words.find(' ');
    if (words.empty()) {
        SSOURCEPATH = SCURRENTDIR();
        SDESTPATH = "A:";
        return true;
    }
    if (I == std::string::npos) {
        SDESTPATH = "A:";
        return fits(words, SSOURCEPATH, "The source");
    }
    // A destination that names more than a drive is a folder: its files go
    // inside it, never beside it under names that begin with its own.
    std::string destText = words.substr(I + 1);
    String source, dest;
    if (!fits(words.substr(0, I), source, "The source") || !fits(destText, dest, "The destination"))
        return false;
    const bool driveOnly = destText.size() == 2 && destText[1] == ':';
    if (!driveOnly && destText.back() != '\\' && !fits(destText + '\\', dest, "The destination"))
        return false;
    SSOURCEPATH = source;
    SDESTPATH = dest;
    return true;
}

// Takes the format parameters and the options out of the line into the
// settings and leaves the source and destination; false when it stopped on an
// error, whose message SHOWBULKHELP has recorded.
bool parse(std::string& line, bool unknownLongOption) {
    std::size_t I = line.find('"');
    if (I != std::string::npos) {
        line.erase(I, 1);
        std::size_t J = line.find('"', I);
        if (J == std::string::npos) {
            SHOWBULKHELP(2);
            return false;
        }
        if (!fits(line.substr(I, J - I), SFORMATCOMPARMS, "The format parameters")) return false;
        line.erase(I, J - I + 1);
    }

    line.erase(std::remove(line.begin(), line.end(), '='), line.end());

    auto at = [&](std::size_t k) { return k < line.size() ? line[k] : '\0'; };
    struct Numeric {
        const char* option;
        std::uint16_t message;
    };
    constexpr Numeric numerics[] = {{"/C", 3}, {"/#", 4}, {"/P", 5}, {"/I", 6}};
    for (const auto& n : numerics) {
        I = line.find(n.option);
        if (I == std::string::npos) continue;
        line.erase(I, 2);
        std::size_t J = I;
        while (J < line.size() && isDigit(static_cast<std::uint8_t>(line[J]))) ++J;
        if (at(J) == ' ') ++J;
        std::string STEMP = STRIPPED(line.substr(I, J - I));
        line.erase(I, J - I);
        std::int32_t value = 0;
        bool ok = convert(STEMP, value);
        if (n.message == 6 && STEMP.empty()) ok = true, value = 1;
        if (!ok) {
            SHOWBULKHELP(n.message);
            return false;
        }
        // the Copies box's range: a number the copy cycle cannot count to is refused
        if (n.message == 3 && (value < 1 || value > 9999)) {
            SHOWBULKHELP(8);
            return false;
        }
        switch (n.message) {
        case 3: WNUMCOPIES = static_cast<std::uint16_t>(value); break;
        case 4: LSERIALNUMSTART = value; break;
        case 5: LSERIALNUMPOSN = value; break;
        default: WINCREMENT = static_cast<std::uint16_t>(value); break;
        }
    }

    for (const char* flag : {"/O", "/E"}) {
        I = line.find(flag);
        if (I == std::string::npos) continue;
        line.erase(I, at(I + 2) == ' ' ? 3 : 2);
        (flag[1] == 'O' ? FOVERWRITEDEST : FERASEDEST) = true;
    }

    for (const char* text : {"/N", "/F"}) {
        I = line.find(text);
        if (I == std::string::npos) continue;
        line.erase(I, 2);
        std::size_t J = I;
        while (J < line.size() && line[J] != ' ' && line[J] != '/') ++J;
        if (at(J) == ' ') ++J;
        std::string STEMP = STRIPPED(line.substr(I, J - I));
        line.erase(I, J - I);
        if (text[1] == 'N') {
            if (!fits(STEMP, SSERIALNUMFILENAME, "The serial number file")) return false;
        } else {
            if (!STEMP.empty() && STEMP[0] == '+') {
                STEMP.erase(0, 1);
                FFORCEFORMAT = true;
                // "/F+" alone only forces: the program found at start-up stays
                if (STEMP.empty()) continue;
            }
            if (!fits(STEMP, SFORMATCOMPATH, "The format program")) return false;
        }
    }

    if (line.find('/') != std::string::npos || unknownLongOption) {
        SPARSESTR = line;
        SDETAIL = unrecognized(line);
        SHOWBULKHELP(7);
        return false;
    }

    while (!line.empty() && line.back() == ' ') line.pop_back();
    SPARSESTR = line;
    return takePositional(line);
}

// An argument the start-up could not take as it stands stops the parse.
bool argumentsTaken() {
    const auto& untaken = dos::untakenArguments();
    if (untaken.empty()) return true;
    const auto& u = untaken.front();
    if (u.why == dos::UntakenArgument::Why::PathOrOptions) {
        const std::string lead = "Path or options? ", tail = " (put -- before a path)";
        SDETAIL = lead + shown(u.text, ALERTLINE - lead.size() - tail.size()) + tail;
    } else {
        const std::string lead = "No drive shows the path ";
        SDETAIL = lead + shown(u.text, ALERTLINE - lead.size());
    }
    SHOWBULKHELP(10);
    return false;
}

// One option as one argument: /H /? /O /E, /C /# /P /I with [=]digits, /N and
// /F with a name (no further slash).
bool isOptionWord(std::string_view a) {
    if (a.size() < 2 || a[0] != '/' || a.find('/', 1) != std::string_view::npos) return false;
    char opt = static_cast<char>(std::toupper(static_cast<unsigned char>(a[1])));
    std::string_view rest = a.substr(2);
    switch (opt) {
    case 'H':
    case '?':
    case 'O':
    case 'E': return rest.empty();
    case 'C':
    case '#':
    case 'P':
    case 'I':
        if (!rest.empty() && rest[0] == '=') rest.remove_prefix(1);
        for (char c : rest)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        return true;
    case 'N':
    case 'F': return true;
    default: return false;
    }
}

// A long option, or options written together ("/E/O", "/C3/O").
bool isOptionArgument(std::string_view a) {
    if (a.substr(0, 2) == "--") return true;
    if (a.size() < 2 || a[0] != '/') return false;
    for (std::size_t at = 0; at < a.size();) {
        std::size_t next = a.find('/', at + 1);
        if (next == std::string_view::npos) next = a.size();
        if (!isOptionWord(a.substr(at, next - at))) return false;
        at = next;
    }
    return true;
}

// Where the name after /N or /F (and its + and =), or after --log=, begins.
std::size_t optionNameAt(std::string_view a) {
    constexpr std::string_view LOG = "--LOG=";
    if (upperText(std::string(a.substr(0, LOG.size()))) == LOG) return LOG.size();
    if (a.size() < 2 || a[0] != '/') return std::string_view::npos;
    char opt = static_cast<char>(std::toupper(static_cast<unsigned char>(a[1])));
    if (opt != 'N' && opt != 'F') return std::string_view::npos;
    return std::min(a.find_first_not_of("+=", 2), a.size());
}

} // namespace

dos::OptionForms OPTIONFORMS() {
    return {isOptionArgument, optionNameAt, [](std::string_view a) {
                return valueOptionAlone(upperText(std::string(a))) != nullptr;
            }};
}

void MATCHFORMATDRIVE() {
    std::size_t k = pos(':', SFORMATCOMPARMS);
    if (k == 0) return;
    // a colon in the first place has no letter in front of it to replace
    std::size_t at = k > 1 ? k - 1 : k;
    del(SFORMATCOMPARMS, at, k - at + 1);
    insert(copy(SDESTPATH, 1, 2).sv(), SFORMATCOMPARMS, at);
}

String SCURRENTDIR() {
    String dir;
    if (dos::getCurrentDir(0, dir) != 0) dir = "";
    return dir;
}

bool FINFOREQUESTED() {
    return infoOption() != nullptr || usageWanted(joinedParams());
}

void PARSEPARMS() {
    if (const InfoOption* o = infoOption()) o->show();
    bool unknownLongOption = false;
    std::string line = joinedLine(unknownLongOption);
    SPARSESTR = line;
    if (usageWanted(line)) SHOWBULKHELPPARM();
    // a label or log kept as given: every Go and copy names the problem again
    if (!argumentsTaken() || !parse(line, unknownLongOption)) {
        dos::forgetNamedImage();
    } else {
        String why = SLABELTEXT.empty() ? String() : SLABELPROBLEM(SLABELTEXT, 1);
        if (!why.empty()) {
            SDETAIL = "--label: " + why;
            SHOWBULKHELP(9);
        } else if (!SLOGPATH.empty() && !(why = SLOGNAMEPROBLEM(SLOGPATH)).empty()) {
            SDETAIL = "--log: " + why;
            SHOWBULKHELP(9);
        }
    }
    MATCHFORMATDRIVE();
}

void SHOWBULKHELP(std::uint16_t WALERT) {
    FDOFIRSTALERT = true;
    switch (WALERT) {
    case 2: ALERTS0::SAPPALERTSTR = "No right quote (\") entered for FORMAT!"; break;
    case 3: ALERTS0::SAPPALERTSTR = "Invalid number conversion for number of copies!"; break;
    case 4: ALERTS0::SAPPALERTSTR = "Invalid number conversion for serial number start!"; break;
    case 5: ALERTS0::SAPPALERTSTR = "Invalid number conversion for position in file!"; break;
    case 6: ALERTS0::SAPPALERTSTR = "Invalid number conversion for increment number!"; break;
    case 7:
        ALERTS0::SAPPALERTSTR =
            SDETAIL.empty() ? String("Unrecognized parameter(s) = ") + SPARSESTR : SDETAIL;
        break;
    case 8:
        ALERTS0::SAPPALERTSTR = "NUMBER OUT OF RANGE: copies must be in the range of [1..9999].";
        break;
    case 9:
    case 10: ALERTS0::SAPPALERTSTR = SDETAIL; break;
    default: break;
    }
    SDETAIL = "";
}

void SHOWVERSION() {
    rtl::console::writeLn((String("Tornelix ") + SVERSION).sv());
    rtl::halt(0);
}

void SHOWBULKHELPPARM() {
    using rtl::console::writeLn;
    writeLn();
    writeLn("USAGE: Tornelix [source path]         (default=current)");
    writeLn("                [dest path]           (default=A:)");
    writeLn("                [/h|/?]               (help)");
    writeLn("                [/c[=]###]            (###=number of copies; default=unlimited)");
    writeLn("                [/f[+][=]path \"parms\"](path/name for format.com, parms");
    writeLn("                                 \"+\" = force format of all dest disks)");
    writeLn("                [/p[=]########]       (position in file of serial number)");
    writeLn("                [/n[=]xxxxxxxx]       (name of file holding serial number)");
    writeLn("                [/i[=][#######]]      (increment number by #######)");
    writeLn("                   if /i not entered, default=0; if /i entered with no");
    writeLn("                   number, default=1");
    writeLn("                [/o]                  (overwrite destination files)");
    writeLn("                [/e]                  (erase all files on destination disk)");
    rtl::console::write("Press any key...");
    if (rtl::console::inputIsTerminal()) rtl::console::waitAnyKey();
    rtl::console::lineStart();
    rtl::halt(1);
}

} // namespace TORNELIX

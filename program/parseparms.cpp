#include "program/parseparms.h"

#include "alerts/alerts0.h"

#include "platform/dos/dos.h"
#include "platform/rtl/console.h"
#include "platform/rtl/system.h"

#include <algorithm>
#include <cctype>

namespace TORNELIX {

using namespace platform;

namespace {

String STRIPPED(const String& SINSTR) {
    String s;
    for (std::size_t k = 1; k <= SINSTR.length(); ++k)
        if (SINSTR.ch(k) != ' ') s.push(SINSTR.ch(k));
    return s;
}

bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// Decimal digits as a signed 32-bit number: false when empty or above 2147483647.
bool convert(const String& STEMP, std::int32_t& value) {
    if (STEMP.empty()) return false;
    std::int64_t v = 0;
    for (std::size_t k = 1; k <= STEMP.length(); ++k) {
        if (!isDigit(STEMP.ch(k))) return false;
        v = v * 10 + (STEMP.ch(k) - '0');
        if (v > 2147483647) return false;
    }
    value = static_cast<std::int32_t>(v);
    return true;
}

bool paramIs(std::string_view upperWord) {
    for (int k = 1; k <= rtl::paramCount(); ++k)
        if (upper(rtl::paramStr(k)) == upperWord) return true;
    return false;
}

String joinedParams() {
    String s;
    for (int k = 1; k <= rtl::paramCount(); ++k) {
        if (k > 1) s += ' ';
        s += rtl::paramStr(k);
    }
    return upper(s);
}

bool helpWanted(const String& line) {
    return pos("/H", line) || pos("/?", line) || paramIs("--HELP") || paramIs("-H");
}

// The long options the program knows, upper-cased; any other word that starts
// with "--" is an unrecognised option, never a path.
constexpr std::string_view LONGOPTIONS[] = {"--HELP", "--VERSION", "--VERIFY", "--SHORT-NAMES"};

bool isLongOption(std::string_view word) {
    for (auto o : LONGOPTIONS)
        if (word == o) return true;
    return false;
}

// Takes the known long options out of the line; true when an unknown one is left.
bool takeLongOptions(String& line) {
    bool unknown = false;
    std::size_t at = 1;
    while (at <= line.length()) {
        if (line.ch(at) == ' ') {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end <= line.length() && line.ch(end) != ' ') ++end;
        std::string_view word = line.sv().substr(at - 1, end - at);
        if (isLongOption(word)) {
            del(line, at, end - at);
        } else {
            unknown = unknown || word.substr(0, 2) == "--";
            at = end;
        }
    }
    return unknown;
}

// What is left once the options are out: words with runs of blanks between
// them. The first word is the source, the rest the destination.
void takePositional(const String& line) {
    String words;
    for (std::size_t k = 1; k <= line.length(); ++k) {
        if (line.ch(k) == ' ' && (words.empty() || words.ch(words.length()) == ' ')) continue;
        words.push(line.ch(k));
    }
    if (!words.empty() && words.ch(words.length()) == ' ') words.setLength(words.length() - 1);
    std::size_t I = pos(' ', words);
    if (words.empty()) {
        SSOURCEPATH = SCURRENTDIR();
        SDESTPATH = "A:";
    } else if (I) {
        SSOURCEPATH = copy(words, 1, I - 1);
        SDESTPATH = copy(words, I + 1, 255);
    } else {
        SSOURCEPATH = words;
        SDESTPATH = "A:";
    }
}

// Takes the format parameters and the options out of SPARSESTR into the
// settings and leaves the source and destination; false when it stopped on an
// error, whose message SHOWBULKHELP has recorded.
bool parse() {
    std::size_t I = pos('"', SPARSESTR);
    if (I) {
        del(SPARSESTR, I, 1);
        std::size_t J = pos('"', copy(SPARSESTR, I, 255));
        if (!J) {
            SHOWBULKHELP(2);
            return false;
        }
        J += I - 1;
        SFORMATCOMPARMS = copy(SPARSESTR, I, J - I);
        del(SPARSESTR, I, J - I + 1);
    }

    const bool unknownLongOption = takeLongOptions(SPARSESTR);

    while (std::size_t k = pos('=', SPARSESTR)) del(SPARSESTR, k, 1);

    struct Numeric {
        const char* option;
        std::uint16_t message;
    };
    constexpr Numeric numerics[] = {{"/C", 3}, {"/#", 4}, {"/P", 5}, {"/I", 6}};
    for (const auto& n : numerics) {
        I = pos(n.option, SPARSESTR);
        if (!I) continue;
        del(SPARSESTR, I, 2);
        std::size_t J = I;
        while (J <= SPARSESTR.length() && isDigit(SPARSESTR.ch(J))) ++J;
        if (SPARSESTR.ch(J) == ' ') ++J;
        String STEMP = copy(SPARSESTR, I, J - I);
        del(SPARSESTR, I, J - I);
        STEMP = STRIPPED(STEMP);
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
        I = pos(flag, SPARSESTR);
        if (!I) continue;
        del(SPARSESTR, I, SPARSESTR.ch(I + 2) == ' ' ? 3 : 2);
        (flag[1] == 'O' ? FOVERWRITEDEST : FERASEDEST) = true;
    }

    for (const char* text : {"/N", "/F"}) {
        I = pos(text, SPARSESTR);
        if (!I) continue;
        del(SPARSESTR, I, 2);
        std::size_t J = I;
        while (J <= SPARSESTR.length() && SPARSESTR.ch(J) != ' ' && SPARSESTR.ch(J) != '/') ++J;
        if (SPARSESTR.ch(J) == ' ') ++J;
        String STEMP = STRIPPED(copy(SPARSESTR, I, J - I));
        del(SPARSESTR, I, J - I);
        if (text[1] == 'N') {
            SSERIALNUMFILENAME = STEMP;
        } else {
            if (STEMP.ch(1) == '+') {
                del(STEMP, 1, 1);
                FFORCEFORMAT = true;
                // "/F+" alone only forces: the program found at start-up stays
                if (STEMP.empty()) continue;
            }
            SFORMATCOMPATH = STEMP;
        }
    }

    if (pos('/', SPARSESTR) || unknownLongOption) {
        SHOWBULKHELP(7);
        return false;
    }

    while (!SPARSESTR.empty() && SPARSESTR.ch(SPARSESTR.length()) == ' ')
        SPARSESTR.setLength(SPARSESTR.length() - 1);
    takePositional(SPARSESTR);
    return true;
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

// Where the name after /N or /F (and its + and =) begins.
std::size_t optionNameAt(std::string_view a) {
    if (a.size() < 2 || a[0] != '/') return std::string_view::npos;
    char opt = static_cast<char>(std::toupper(static_cast<unsigned char>(a[1])));
    if (opt != 'N' && opt != 'F') return std::string_view::npos;
    return std::min(a.find_first_not_of("+=", 2), a.size());
}

} // namespace

dos::OptionForms OPTIONFORMS() {
    return {isOptionArgument, optionNameAt};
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
    return helpWanted(joinedParams()) || paramIs("--VERSION");
}

void PARSEPARMS() {
    FVERIFYCOPY = paramIs("--VERIFY");
    FSHORTNAMES = paramIs("--SHORT-NAMES");
    SPARSESTR = joinedParams();
    if (helpWanted(SPARSESTR)) SHOWBULKHELPPARM();
    if (paramIs("--VERSION")) {
        rtl::console::writeLn((String("Tornelix ") + SVERSION).sv());
        rtl::halt(0);
    }
    parse();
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
    case 7: ALERTS0::SAPPALERTSTR = String("Unrecognized parameter(s) = ") + SPARSESTR; break;
    case 8:
        ALERTS0::SAPPALERTSTR = "NUMBER OUT OF RANGE: copies must be in the range of [1..9999].";
        break;
    default: break;
    }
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
    // what this build adds to the DOS program's lines
    writeLn("                [/#[=]########]       (serial number start)");
    writeLn("                [--help|-h]           (this screen)");
    writeLn("                [--version]           (name and version)");
    writeLn("                [--verify]            (read back and compare every copy)");
    writeLn("                [--short-names]       (8.3 names only, no long names)");
    writeLn("  Environment: TORNELIX_DRIVE_<letter> (drives), TORNELIX_VIDEO, NO_COLOR,");
    writeLn("               TORNELIX_MEMORY_KB, SHELL, COMSPEC, XDG_STATE_HOME; man tornelix");
    rtl::console::write("Press any key...");
    if (rtl::console::inputIsTerminal()) rtl::console::waitAnyKey();
    rtl::console::lineStart();
    rtl::halt(1);
}

} // namespace TORNELIX

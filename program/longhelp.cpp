// The whole help of --help and -h: every option, the environment and the exit
// codes, on standard output. Each section is one table; a new option or
// variable is one more row, and nothing depends on the order of the rows.
#include "program/parseparms.h"

#include "platform/rtl/console.h"
#include "platform/rtl/system.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace TORNELIX {

namespace {

// Writes the full help text to standard output and ends the program with exit code 0. PARSEPARMS
// reaches SHOWLONGHELP through its table of options that show something, before it parses the rest
// of the command line. The text is held in two kinds of constant array: plain lines, which lines()
// prints as they stand, and HelpRow tables, whose meanings table() wraps beside a column sized to
// that table's own forms. Both print through line(), and SHOWLONGHELP fixes the order of the
// sections. The parser reads nothing from these arrays, so text and parsing code have to be
// changed together.
struct HelpRow {
    std::string_view form;
    std::string_view meaning;
};

// lines() does no wrapping, so the entries here and in the other plain arrays are broken by hand
// and must fit the screen by themselves.
constexpr std::string_view HELPHEAD[] = {
    "Usage: tornelix [source path] [dest path] [options]",
    "       tornelix /? | /h | --help | -h | --version | --drives",
    "",
    "Copies the files of one folder onto a series of diskettes or diskette images,",
    "each file with its date and time, under menus in the terminal.",
};

// LONGOPTIONS, INFOOPTIONS and parse() decide what is accepted; a row here only describes it. The
// widest form, --allow-fixed-disks with 19 characters, places the column for the whole table:
// meanings start after 2 + 19 + 2 = 23 characters and have 79 - 23 = 56 on each line.
constexpr HelpRow HELPOPTIONS[] = {
    {"source path", "the folder to copy (default: the current folder)"},
    {"dest path", "the destination (default A:); any other than a bare drive is a folder, "
                  "which must be there; an image "
                  "file (one there, or a new name ending in .img, .ima, .vfd or .dsk, or "
                  "DSKA####.IMG for a series) is drive A: for the run (B: where "
                  "TORNELIX_DRIVE_A is set), a new one made when the copies start"},
    {"/cn", "number of copies, 1 to 9999 (default 9999: until Esc)"},
    {"/o", "overwrite same-named files without asking"},
    {"/e", "erase the diskette without asking (a folder: its plain files)"},
    {"/f[+]path", "the format program (default: the one found at start-up, normally "
                  "Z:\\FORMAT.COM); + formats every diskette, formatted or not, without "
                  "asking; /f+ alone keeps the program found, /f alone leaves none"},
    {"\"parms\"", "the format program's parameters, in double quotes (quote them for the "
                  "shell too: '\"A: /V:DISK1\"'); their drive follows the destination"},
    {"/nname", "the source file that carries each copy's serial number: the digits at "
               "its position are replaced by it as the copy is written"},
    {"/#n", "the first copy's serial number (default 0)"},
    {"/pn", "the serial number's byte position in that file, from 0 (default 0)"},
    {"/i[n]", "the serial number's increment from copy to copy (default 1, also without "
              "a number)"},
    {"--serial-binary", "the serial number goes in as 4 bytes, lowest first, instead of "
                        "replacing the digits"},
    {"--label=TEXT", "every copy's volume label: TEXT with its run of # replaced by the "
                     "copy's serial number (without /n its copy number), with leading zeros "
                     "to the run's width: REL# gives REL1, REL2, ...; DISK### DISK001"},
    {"--log FILE", "the copy log, one line a copy (default: COPIES.TSV in the state "
                   "folder); also --log=FILE"},
    {"--verify", "read every copy back from the diskette and compare it"},
    {"--short-names", "8.3 names only on the diskette, no long names beside them"},
    {"--allow-fixed-disks", "let a drive write a device that is not removable and larger than "
                            "a diskette (refused otherwise, as a fixed disk named by mistake)"},
    {"--", "every argument after it is a path, never an option"},
    {"/?, /h", "the usage screen; waits for a key, exit code 1"},
    {"--help, -h", "this help; exit code 0"},
    {"--version", "the name and version; exit code 0"},
    {"--drives", "the drive table: the host folder, image or device of each drive letter, "
                 "its size, whether it is removable, write-protected or locked; exit code 0"},
};

// This follows parse(): it drops the = signs, searches for an option anywhere in the line, and
// returns false on an unknown option or a bad count before takePositional() stores any path.
constexpr std::string_view HELPOPTIONSNOTE[] = {
    "Options may be in upper or lower case, with or without \"=\", before, between",
    "or after the paths, and need no blank before them (C:\\SRC/c3 is C:\\SRC /c3).",
    "An unknown option or a copies number outside 1 to 9999 is reported when the",
    "program starts, and the paths of that command line are then ignored.",
};

// /nas/files is doubtful because isOptionArgument() splits it at the slashes into /nas and /files,
// and isOptionWord() accepts any text after /n or /f.
constexpr std::string_view HELPPATHS[] = {
    "  C: is the host's root folder, so /home/ann/release is C:\\HOME\\ANN\\RELEASE\\;",
    "  a host path is turned into its DOS name, whether it exists yet or not. An",
    "  argument that names an existing file or folder is that path. One that names",
    "  nothing and would set /n or /f as options (/nas/files), or whose first",
    "  folder exists (release/c3), is reported: write such a path after --, or a",
    "  folder's with a / at its end. Flags alone are options (/e/o, or src/c3 where",
    "  there is no src).",
};

// The last figures depend on each other: a file of up to 1 KB takes 1,024 + 8 + 56 = 1,088 bytes,
// and 441,512 / 1,088 leaves 405 whole files. Change one and the others must be worked out again.
constexpr std::string_view HELPLIMITS[] = {
    "  A copy holds at most 354 KB (362,496 bytes) of files, whatever the diskette's",
    "  size, and only the source folder's own files, not its subfolders. The root",
    "  of a 1.44 MB diskette holds 224 entries (720K: 112); a long name takes one",
    "  more for every 13 characters. Names are 8.3: a longer host name goes under",
    "  its first six characters, ~ and a number, and the first three of its",
    "  extension (ReleaseNotes.txt is RELEAS~1.TXT), its long name beside it as",
    "  mcopy writes it. The emulated memory must hold the files too: each takes",
    "  its size in whole KB, plus 8 bytes a KB and 56 bytes; 441,512 bytes in all",
    "  with 640 KB, so at most 405 files of up to 1 KB.",
};

// TORNELIX_DRIVE_<letter> has 23 characters, one below MAXFORM, so meanings here start after 27
// characters and have 52 on a line.
constexpr HelpRow HELPENVIRONMENT[] = {
    {"TORNELIX_DRIVE_<letter>", "the host file, block device or folder of a drive; a name "
                                "with a run of # (DSKA####.IMG) is a series of images, a new "
                                "one for each copy; empty: no such drive"},
    {"XDG_STATE_HOME", "where the default images A.IMG and B.IMG and the copy log "
                       "COPIES.TSV live, in tornelix/ (default ~/.local/state)"},
    {"HOME", "for the default state folder"},
    {"TORNELIX_VIDEO", "color (the default), mono or cga (colour without an EGA BIOS)"},
    {"NO_COLOR", "when set and not empty, a monochrome screen"},
    {"TORNELIX_MEMORY_KB", "the emulated conventional memory, 256 to 640 KB (default 640)"},
    {"TERM", "the terminal, for its colours and its line-drawing set; one that cannot place "
             "the cursor (dumb) is refused"},
    {"LANG", "with LC_ALL and LC_CTYPE, which come before it, the character set the screen "
             "is drawn and keys are read in (UTF-8, Latin-1 and the like, or ASCII)"},
    {"ESCDELAY", "milliseconds to wait for the rest of a key sequence after an ESC, 0 to "
                 "10000 (default 150); raise it where keys arrive cut in two"},
    {"TORNELIX_META", "8bit: a byte with the eighth bit set is Alt with the key; escape: only "
                      "an ESC before a key is (default: 8bit in the C locale on a terminal "
                      "with a meta key)"},
    {"SHELL", "the shell the DOS menu starts (default /bin/sh)"},
    {"COMSPEC", "the DOS command interpreter the DOS menu runs (default Z:\\COMMAND.COM)"},
};

// Code 1 for the usage screen is the halt in SHOWBULKHELPPARM(); code 2 is returned by main(),
// which lets the requests that FINFOREQUESTED() recognises through without a terminal.
constexpr HelpRow HELPEXIT[] = {
    {"0", "after Quit, --help, --version and --drives"},
    {"1", "after the usage screen, and when the program's memory could not be read back "
          "after FORMAT.COM or the DOS shell ran"},
    {"2", "when standard input or output is not a terminal, or one that cannot place the "
          "cursor (the usage screen, --help, --version and --drives need neither)"},
    {"128+n", "after signal n: SIGTERM, SIGHUP, SIGINT or SIGQUIT"},
};

// One less than 80, so a full line does not wrap by itself on an 80-column terminal.
constexpr std::size_t WIDTH = 79;
constexpr std::size_t INDENT = 2;
// Caps the column at 2 + 24 + 2 = 28, which leaves at least 51 characters for the meaning. It must
// stay below 75: at 75 the room would be 0 and the wrapping loop would never advance, and beyond
// that the unsigned subtraction would wrap round.
constexpr std::size_t MAXFORM = 24;

void line(std::string_view text = {}) {
    platform::rtl::console::writeLn(text);
}

// N is deduced from the array, so a line can be added without a count to update.
template <std::size_t N> void lines(const std::string_view (&text)[N]) {
    for (auto t : text) line(t);
}

// Two columns: the form, and its meaning wrapped at the screen's width; a form
// too wide for the column has its meaning on the lines below it.
template <std::size_t N> void table(std::string_view title, const HelpRow (&rows)[N]) {
    line();
    line(title);
    // Forms wider than MAXFORM are left out of the measure, so a single long one cannot push every
    // meaning to the right.
    std::size_t col = 0;
    for (const auto& r : rows)
        if (r.form.size() <= MAXFORM) col = std::max(col, r.form.size());
    const std::size_t at = INDENT + col + 2;
    // A row needs a meaning: a form that fits the column is printed only together with the first
    // line of its meaning, so without one the row would vanish.
    for (const auto& r : rows) {
        std::string out(INDENT, ' ');
        out += r.form;
        // True only for a form wider than col. One exactly col wide gives out.size() + 2 == at and
        // keeps its meaning on the same line, two blanks away.
        if (out.size() + 2 > at) {
            line(out);
            out.clear();
        }
        std::string_view rest = r.meaning;
        while (!rest.empty()) {
            // Pads the form out to the column on the first line; on later lines out is empty and
            // this makes the whole indent.
            out.resize(at, ' ');
            std::size_t room = WIDTH - at;
            std::size_t cut = rest.size();
            if (cut > room) {
                // The search includes position room itself, so a word that ends exactly at the
                // width stays: with room 56, a blank at index 56 leaves 56 characters on the line.
                cut = rest.rfind(' ', room);
                // With no blank to break at, the word is split at the width, so the loop still
                // moves forward.
                if (cut == std::string_view::npos || cut == 0) cut = room;
            }
            out += rest.substr(0, cut);
            line(out);
            out.clear();
            // The blank broken at is still in front of the rest; the loop below removes it, or the
            // next line would start one character too far right.
            rest.remove_prefix(std::min(rest.size(), cut));
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        }
    }
}

} // namespace

void SHOWLONGHELP() {
    lines(HELPHEAD);
    table("Options:", HELPOPTIONS);
    // table() begins with its own blank line but lines() does not, so only the plain blocks need
    // one written here.
    line();
    lines(HELPOPTIONSNOTE);
    line();
    line("Paths:");
    lines(HELPPATHS);
    line();
    line("Limits:");
    lines(HELPLIMITS);
    table("Environment:", HELPENVIRONMENT);
    table("Exit status:", HELPEXIT);
    line();
    line("More in the manual: man tornelix");
    // Has to come last and has to end the run: PARSEPARMS carries on with parsing if the function
    // it called returns.
    platform::rtl::halt(0);
}

} // namespace TORNELIX

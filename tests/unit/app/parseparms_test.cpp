// The command-line grammar, one case per row.
#include "alerts/alerts0.h"
#include "program/parseparms.h"
#include "program/settings.h"
#include "tests/support/harness.h"
#include "tests/unit/app/temp_cwd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace TORNELIX;
namespace fs = std::filesystem;

// One command line and the settings it must lead to. A row gives only what differs from the
// defaults; parseAndCheck boots the program with args, runs INITSETTINGS and PARSEPARMS, and then
// compares the settings with the row, putting in the default where a field is unset. That makes a
// row check side effects too: one that names only copies also demands that no flag, path or alert
// changed.
struct Expect {
    std::vector<std::string> args = {};
    // unset fields keep their defaults
    std::optional<std::uint16_t> copies = {};
    // Expected for "/#": 2147483647 is the largest value taken, and one more raises the conversion
    // alert and leaves the start at 0.
    std::optional<std::int32_t> start = {};
    std::optional<std::int32_t> posn = {};
    // Both no "/I" at all and "/I" without a number give 1, so only a row with a number of its own
    // moves this away from the default.
    std::optional<std::uint16_t> inc = {};
    bool overwrite = false, erase = false, force = false;
    // Unlike the other fields, an unset path is not compared at all. An empty string is a real
    // expectation: "/F" alone must leave the path empty.
    std::optional<std::string> formatPath = {};
    bool formatKept = false; // the program found at start-up stays
    // Unset means "A:". A destination on another drive changes the parameters even when nothing is
    // quoted, so a row with the destination "B:" has to give "B:" here.
    std::optional<std::string> formatParms = {};
    std::optional<std::string> snFile = {};
    std::optional<std::string> source = {}; // unset: the current directory
    // A plain string, not an optional, because its default is the fixed "A:" and not something
    // read at run time like the source.
    std::string dest = "A:";
    // Set means that FDOFIRSTALERT must be raised with exactly this text; unset means that neither
    // the flag nor a text may be there.
    std::optional<std::string> alert = {}; // the message for alert 9
    bool verify = false;
    bool shortNames = false;
};

// The name becomes part of the test's name in GoogleTest, so it must be unique within its table
// and hold only letters, digits and underscores.
struct ParseCase {
    const char* name;
    Expect e;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Without it a failing row would be shown as raw bytes and not by its name.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

// Text outside quotes comes back in capitals. An option takes what it can and the rest is read on:
// "/C5X" gives 5 copies and the source "X". In the quoted FORMAT parameters the drive follows the
// destination, so "a: /s" with the destination b: becomes "B: /S". When an unknown option raises
// the alert, the paths are not taken: "src b: /x" leaves the source at the current directory and
// the destination at "A:", and for the same reason the quoted "b: /s" before "/z" ends as "A: /S".
// "/C12" and "/O" ahead of an unknown "/Q" do stay.
const ParseCase kCases[] = {
    {"CopiesLower", {.args = {"/c5"}, .copies = 5}},
    {"CopiesUpper", {.args = {"/C5"}, .copies = 5}},
    {"CopiesEqualsLower", {.args = {"/c=5"}, .copies = 5}},
    {"CopiesEqualsUpper", {.args = {"/C=5"}, .copies = 5}},
    {"CopiesBlankBeforeDigits",
     {.args = {"/C", "5"}, .alert = "Invalid number conversion for number of copies!"}},
    {"CopiesNoDigits",
     {.args = {"/Cabc"}, .alert = "Invalid number conversion for number of copies!"}},
    {"CopiesAboveLongint",
     {.args = {"/C2147483648"}, .alert = "Invalid number conversion for number of copies!"}},
    {"CopiesTrailingLetter", {.args = {"/C5X"}, .copies = 5, .source = "X"}},
    {"SerialStartWhole", {.args = {"/#70000"}, .start = 70000}},
    {"SerialStartLargest", {.args = {"/#2147483647"}, .start = 2147483647}},
    {"SerialStartTooLarge",
     {.args = {"/#2147483648"}, .alert = "Invalid number conversion for serial number start!"}},
    {"PositionEquals", {.args = {"/p=1234"}, .posn = 1234}},
    {"PositionEmpty", {.args = {"/P"}, .alert = "Invalid number conversion for position in file!"}},
    {"IncrementAlone", {.args = {"/I"}, .inc = 1}},
    {"IncrementThenBlank", {.args = {"/I", "/O"}, .inc = 1, .overwrite = true}},
    {"IncrementValue", {.args = {"/i=7"}, .inc = 7}},
    {"IncrementTooLarge",
     {.args = {"/I99999999999"}, .alert = "Invalid number conversion for increment number!"}},
    {"FlagsBoth", {.args = {"/o", "/e"}, .overwrite = true, .erase = true}},
    {"FlagsNoBlank", {.args = {"/E/O"}, .overwrite = true, .erase = true}},
    {"OverwriteTwice",
     {.args = {"/O", "/O"}, .overwrite = true, .alert = "Unrecognized parameter(s) = /O"}},
    {"EraseTwice", {.args = {"/E/E"}, .erase = true, .alert = "Unrecognized parameter(s) = /E"}},
    {"SerialFile", {.args = {"/n=serial.dat", "src"}, .snFile = "SERIAL.DAT", .source = "SRC"}},
    {"FormatForced",
     {.args = {"/F+C:\\DOS\\FORMAT.COM"}, .force = true, .formatPath = "C:\\DOS\\FORMAT.COM"}},
    {"FormatEqualsThenPlus",
     {.args = {"/F=+c:\\format.exe"}, .force = true, .formatPath = "C:\\FORMAT.EXE"}},
    {"FormatAlone", {.args = {"/F"}, .formatPath = ""}},
    {"FormatBlankBeforePath",
     {.args = {"/F", "C:\\DOS\\FORMAT.COM"}, .formatPath = "", .source = "C:\\DOS\\FORMAT.COM"}},
    {"QuotedParms",
     {.args = {"src", "b:", "\"/u", "/q\""},
      .formatParms = "/U /Q",
      .source = "SRC",
      .dest = "B:"}},
    {"QuotedParmsGetDestDrive",
     {.args = {"src", "b:", "\"a:", "/s\""},
      .formatParms = "B: /S",
      .source = "SRC",
      .dest = "B:"}},
    {"QuotedParmsKeepEquals", {.args = {"\"a:/f=720\""}, .formatParms = "A:/F=720"}},
    {"QuoteWithoutPartner",
     {.args = {"/C5", "\"/S"}, .alert = "No right quote (\") entered for FORMAT!"}},
    {"SourceAndDestination",
     {.args = {"C:\\SRC", "B:"}, .formatParms = "B:", .source = "C:\\SRC", .dest = "B:"}},
    {"DestinationKeepsFurtherBlanks",
     {.args = {"src", "b:\\x", "y"}, .formatParms = "B:", .source = "SRC", .dest = "B:\\X Y\\"}},
    {"SourceOnly", {.args = {"d:\\stuff"}, .source = "D:\\STUFF"}},
    {"OptionsOnly", {.args = {"/c3", "/o"}, .copies = 3, .overwrite = true}},
    {"UnknownOption",
     {.args = {"src", "b:", "/x"}, .alert = "Unrecognized parameter(s) = SRC B: /X"}},
    {"SettingsBeforeErrorStay",
     {.args = {"/C12", "/O", "/Q", "SRC"},
      .copies = 12,
      .overwrite = true,
      .alert = "Unrecognized parameter(s) = /Q SRC"}},
    {"VerifyAnywhere",
     {.args = {"src", "--Verify", "/c2"}, .copies = 2, .source = "SRC", .verify = true}},
    {"ShortNamesAnywhere",
     {.args = {"--short-names", "src", "/o"},
      .overwrite = true,
      .source = "SRC",
      .shortNames = true}},
    {"VerifyOldStyleIsUnknown", {.args = {"/V"}, .alert = "Unrecognized parameter(s) = /V"}},
    {"ErrorKeepsDestDriveRule",
     {.args = {"\"b:", "/s\"", "/z"},
      .formatParms = "A: /S",
      .alert = "Unrecognized parameter(s) =  /Z"}},
};

// The check shared by the grammar, operator and long-line tables. Each call boots anew, so no row
// depends on the one before it. The order matters: boot sets the arguments, the host paths among
// them are mapped, and only then are the settings initialised and the line parsed.
void parseAndCheck(const Expect& e) {
    tx::test::boot({.args = e.args});
    // the host paths among the arguments, told from the options as main has them told
    platform::dos::mapHostPathParams(TORNELIX::OPTIONFORMS());
    // The text is a global and the last check expects it empty for rows without an alert, so a
    // message from an earlier row must not be left in it.
    ALERTS0::SAPPALERTSTR = "";
    String cwd, found;
    // The key script is empty: none of these rows is meant to ask the operator for anything.
    auto r = tx::test::runScript({}, [&] {
        INITSETTINGS();
        // Both values are taken between the two calls because PARSEPARMS may overwrite them. At
        // this point the source is still the current directory and the FORMAT path is the one
        // found at start-up, which is what rows without a source and rows with formatKept compare
        // against.
        cwd = SSOURCEPATH;
        found = SFORMATCOMPATH;
        PARSEPARMS();
    });
    // Rows with an alert must pass this too: a bad line is reported through FDOFIRSTALERT and its
    // text, and PARSEPARMS still returns. Only help and version end the program. ASSERT needs a
    // function that returns void, and it leaves just this function.
    ASSERT_FALSE(r.halted);
    // 9999 stands when no valid "/c" was given, and also after a "/c" that was refused.
    EXPECT_EQ(WNUMCOPIES, e.copies.value_or(9999));
    EXPECT_EQ(LSERIALNUMSTART, e.start.value_or(0));
    EXPECT_EQ(LSERIALNUMPOSN, e.posn.value_or(0));
    EXPECT_EQ(WINCREMENT, e.inc.value_or(1));
    EXPECT_EQ(FOVERWRITEDEST, e.overwrite);
    EXPECT_EQ(FERASEDEST, e.erase);
    EXPECT_EQ(FFORCEFORMAT, e.force);
    EXPECT_EQ(FVERIFYCOPY, e.verify);
    EXPECT_EQ(FSHORTNAMES, e.shortNames);
    if (e.formatPath) {
        EXPECT_EQ(SFORMATCOMPATH.str(), *e.formatPath);
    }
    if (e.formatKept) {
        // Checked first, since two empty strings would otherwise count as a path that was kept.
        EXPECT_FALSE(found.empty());
        EXPECT_EQ(SFORMATCOMPATH.str(), found.str());
    }
    EXPECT_EQ(SFORMATCOMPARMS.str(), e.formatParms.value_or("A:"));
    EXPECT_EQ(SSERIALNUMFILENAME.str(), e.snFile.value_or(""));
    // The fallback is the directory this run started with, so rows without a source do not depend
    // on where the tests are started.
    EXPECT_EQ(SSOURCEPATH.str(), e.source.value_or(cwd.str()));
    EXPECT_EQ(SDESTPATH.str(), e.dest);
    // Flag and text are checked apart, so a text without the flag fails as well as a flag without
    // its text.
    EXPECT_EQ(FDOFIRSTALERT, e.alert.has_value());
    EXPECT_EQ(ALERTS0::SAPPALERTSTR.str(), e.alert.value_or(""));
}

class ParseParms : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseParms, Grammar) {
    parseAndCheck(GetParam().e);
}

// The last argument names each test after its row, as in Cases/ParseParms.Grammar/CopiesLower, so
// a single row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Cases, ParseParms, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the operator types is never read as something else: options in any
// order, unknown long options, the copies' range, /F+ alone, and host paths,
// existing or not. Run in a folder of its own: "@" in an argument is that
// folder's host path, "@" in an expected value its DOS name.
const char* const kReadme = "\"A: /V:RELEASE\"";
// Shared by the rows for 0, 10000, 65536 and 65537. The last two would become 0 and 1 if cut to 16
// bits, so the range has to be judged on the full number; otherwise "/C65537" would pass as one
// copy. After this alert the copies stay at 9999, and in the row with "/o" in front the overwrite
// flag stays off too.
const char* const kRangeAlert = "NUMBER OUT OF RANGE: copies must be in the range of [1..9999].";

// What SetUp creates decides many of these rows. "nas/files" exists and is a path; "nas/fmt" does
// not, but its folder does and "/f" is an option, so the operator is asked; "san/o/e" has no
// folder and becomes the source SAN with two flags. Existing folders end in a backslash, files and
// missing sources do not. An existing long name gets a short one, "release-2024" to "RELEAS~1",
// while a missing one keeps its blank as a plus: "MY+RELEASE". The "../" row expects "C:\TMP\", so
// the temporary folder must lie directly under /tmp.
const ParseCase kOperatorInput[] = {
    // the README's and the manual's examples, then the options moved about
    {"ReadmeExample",
     {.args = {"/c3", "/o", kReadme, "@/release"},
      .copies = 3,
      .overwrite = true,
      .formatParms = "A: /V:RELEASE",
      .source = "@\\RELEASE\\"}},
    {"ManualExampleCopiesOverwrite",
     {.args = {"/c3", "/o", "@/release"},
      .copies = 3,
      .overwrite = true,
      .source = "@\\RELEASE\\"}},
    {"ManualExampleLabel",
     {.args = {"/c2", "\"A: /V:DISK1\"", "@/release"},
      .copies = 2,
      .formatParms = "A: /V:DISK1",
      .source = "@\\RELEASE\\"}},
    {"OptionsBetweenThePaths",
     {.args = {"@/release", "/c3", kReadme, "b:", "/o"},
      .copies = 3,
      .overwrite = true,
      .formatParms = "B: /V:RELEASE",
      .source = "@\\RELEASE\\",
      .dest = "B:"}},
    {"OptionsAfterThePaths",
     {.args = {"@/release", "b:", "/o", "/c3", kReadme},
      .copies = 3,
      .overwrite = true,
      .formatParms = "B: /V:RELEASE",
      .source = "@\\RELEASE\\",
      .dest = "B:"}},
    {"QuotedParmsFirst",
     {.args = {"\"a:", "/s\"", "c:\\src"}, .formatParms = "A: /S", .source = "C:\\SRC"}},
    {"BlanksInsideOneArgument",
     {.args = {"  src  ", " b:\\my   dir "},
      .formatParms = "B:",
      .source = "SRC",
      .dest = "B:\\MY DIR\\"}},
    // long options
    {"UnknownLongOption",
     {.args = {"src", "/c1", "--verbose"},
      .copies = 1,
      .alert = "Unrecognized parameter(s) = SRC --VERBOSE"}},
    {"UnknownLongOptionWithAPath",
     {.args = {"--out=/tmp/x", "src"}, .alert = "Unrecognized parameter(s) = --OUT/TMP/X SRC"}},
    {"VerifyIsKnown",
     {.args = {"--verify", "src", "b:"},
      .formatParms = "B:",
      .source = "SRC",
      .dest = "B:",
      .verify = true}},
    {"LongOptionInsideTheQuotes",
     {.args = {"\"a: --x\"", "src"}, .formatParms = "A: --X", .source = "SRC"}},
    // the number of copies: 1 to 9999, as the Copies box takes it
    {"CopiesOne", {.args = {"/c1"}, .copies = 1}},
    {"CopiesLargest", {.args = {"/c9999"}, .copies = 9999}},
    {"CopiesZero", {.args = {"/c0", "src"}, .alert = kRangeAlert}},
    {"CopiesAbove9999", {.args = {"/C10000"}, .alert = kRangeAlert}},
    {"CopiesWouldWrapToZero", {.args = {"/C65536"}, .alert = kRangeAlert}},
    {"CopiesWouldWrapToOne", {.args = {"/o", "/C65537"}, .alert = kRangeAlert}},
    // "/F+" alone forces and keeps the program found at start-up
    {"FormatPlusAlone", {.args = {"/F+"}, .force = true, .formatKept = true}},
    {"FormatPlusEqualsAlone",
     {.args = {"/f=+", "src"}, .force = true, .formatKept = true, .source = "SRC"}},
    // host paths: existing or not, relative or absolute, blanks and long names
    {"RelativeNameOfAFolder", {.args = {"release-2024"}, .source = "@\\RELEAS~1\\"}},
    {"RelativeLegalName",
     {.args = {"release", "b:"}, .formatParms = "B:", .source = "@\\RELEASE\\", .dest = "B:"}},
    {"RelativeFile", {.args = {"notes.txt"}, .source = "@\\NOTES.TXT"}},
    {"RelativeWithSlashes",
     {.args = {"./release/", "../"},
      .formatParms = "C:",
      .source = "@\\RELEASE\\",
      .dest = "C:\\TMP\\"}},
    {"FolderWithABlank",
     {.args = {"@/my files", "b:"}, .formatParms = "B:", .source = "@\\MY_FIL~1\\", .dest = "B:"}},
    {"MissingSource", {.args = {"@/x/nonexist", "/c5"}, .copies = 5, .source = "@\\X\\NONEXIST"}},
    {"MissingPathWithH", {.args = {"@/x/help"}, .source = "@\\X\\HELP"}},
    {"MissingRelative", {.args = {"sub/dir"}, .source = "@\\SUB\\DIR"}},
    {"MissingNameWithABlank", {.args = {"My Release"}, .source = "@\\MY+RELEASE"}},
    {"MissingDestinationFolder",
     {.args = {"@/release", "@/new folder/"},
      .formatParms = "C:",
      .source = "@\\RELEASE\\",
      .dest = "@\\NEW+FOLDER\\"}},
    {"MissingUnderAnExistingLongName",
     {.args = {"@/release-2024/Disk One"}, .source = "@\\RELEAS~1\\DISK+ONE"}},
    {"FormatProgramHostPath", {.args = {"/f@/fmt/myformat"}, .formatPath = "@\\FMT\\MYFORMAT"}},
    {"FormatProgramForcedHostPath",
     {.args = {"/F+=@/fmt/myformat", "src"},
      .force = true,
      .formatPath = "@\\FMT\\MYFORMAT",
      .source = "SRC"}},
    {"SerialFileHostPath", {.args = {"/n@/serial.dat"}, .snFile = "@\\SERIAL.DAT"}},
    {"SerialFileRelativeHostPath", {.args = {"/NSN.DAT/X"}, .snFile = "@\\SN.DAT\\X"}},
    {"OptionsWrittenTogether",
     {.args = {"/E/O/c2"}, .copies = 2, .overwrite = true, .erase = true}},
    {"SlashInsideTheQuotes",
     {.args = {"\"a:", "/v:x/y\"", "src"}, .formatParms = "A: /V:X/Y", .source = "SRC"}},
    {"UnknownOptionStays", {.args = {"src", "/x"}, .alert = "Unrecognized parameter(s) = SRC /X"}},
    {"LogWithoutItsFile",
     {.args = {"src", "--log"}, .alert = "Unrecognized parameter(s) = SRC --LOG"}},
    // an option written straight after a DOS path is that path and that option
    {"OptionAfterADrive",
     {.args = {"@/release", "B:/o"},
      .overwrite = true,
      .formatParms = "B:",
      .source = "@\\RELEASE\\",
      .dest = "B:"}},
    {"OptionAfterADosFolder", {.args = {"C:\\TMP/c3"}, .copies = 3, .source = "C:\\TMP"}},
    {"OptionsAfterAMissingName",
     {.args = {"src/o/e"}, .overwrite = true, .erase = true, .source = "SRC"}},
    {"CopiesAfterAMissingName", {.args = {"src/c3"}, .copies = 3, .source = "SRC"}},
    {"AnotherDriveThenText",
     {.args = {"src", "b:/x"}, .alert = "Unrecognized parameter(s) = SRC B:/X"}},
    // a host path that reads as options too: an existing one is the path, a
    // missing one under an existing folder is named, "--" makes paths
    {"ExistingPathLikeOptions", {.args = {"nas/files"}, .source = "@\\NAS\\FILES\\"}},
    {"MissingPathLikeOptions",
     {.args = {"/c2", "nas/fmt"}, .alert = "Path or options? nas/fmt (put -- before a path)"}},
    {"MissingPathLikeOptionsEndsWithASlash", {.args = {"nas/fmt/"}, .source = "@\\NAS\\FMT\\"}},
    {"MissingRootPathLikeOptionsEndsWithASlash",
     {.args = {"/nqx7/files/"}, .source = "C:\\NQX7\\FILES\\"}},
    {"MissingPathLikeANamedOption",
     {.args = {"san/files"}, .alert = "Path or options? san/files (put -- before a path)"}},
    {"MissingRootPathLikeNamedOptions",
     {.args = {"/nas/files"}, .alert = "Path or options? /nas/files (put -- before a path)"}},
    {"NoFolderSoFlags", {.args = {"san/o/e"}, .overwrite = true, .erase = true, .source = "SAN"}},
    {"ExistingFolderThenAnOption",
     {.args = {"release/c3"}, .alert = "Path or options? release/c3 (put -- before a path)"}},
    {"ExistingFolderThenOptionsAbsolute",
     {.args = {"@/release/c3/o"},
      .alert = "Path or options? @/release/c3/o (put -- before a path)"}},
    {"ExistingFoldersThenAnOption",
     {.args = {"nas/files/e"}, .alert = "Path or options? nas/files/e (put -- before a path)"}},
    {"ANameToBeMadeUnderAFolder", {.args = {"@/nas/new.img"}, .source = "@\\NAS\\NEW.IMG"}},
    {"OptionsWithAName",
     {.args = {"/nserial.dat", "/o"}, .overwrite = true, .snFile = "SERIAL.DAT"}},
    {"OptionsWithANameWrittenTogether",
     {.args = {"/nserial.dat/o"},
      .alert = "Path or options? /nserial.dat/o (put -- before a path)"}},
    {"DotSlashIsAPath", {.args = {"./o"}, .source = "@\\O"}},
    {"DashDashThenPaths",
     {.args = {"/c3", "--", "/c2", "b:"},
      .copies = 3,
      .formatParms = "B:",
      .source = "C:\\C2",
      .dest = "B:"}},
    {"DashDashThenNamesLikeOptions",
     {.args = {"--", "--verify", "-x"},
      .formatParms = "C:",
      .source = "@\\--VERIFY",
      .dest = "@\\-X\\"}},
    {"DashDashInsideTheQuotes",
     {.args = {"\"a:", "--", "/s\"", "src"}, .formatParms = "A: -- /S", .source = "SRC"}},
    // single-dash options: -h is help, any other is unknown
    {"SingleDashOption", {.args = {"-c3", "src"}, .alert = "Unrecognized parameter(s) = -C3 SRC"}},
    {"DashHInsideTheQuotes",
     {.args = {"\"a: -h\"", "src"}, .formatParms = "A: -H", .source = "SRC"}},
};

// Runs each row in a temporary folder of its own. TempCwd supplies dir, the folder's host path,
// and dosDir, its DOS name, which the test puts in place of "@".
class OperatorInput : public ::testing::TestWithParam<ParseCase>, protected apptest::TempCwd {
  protected:
    void SetUp() override {
        // Has to come first: the names below are relative and would otherwise be made in the
        // folder the tests were started from.
        enterTemp();
        // The order counts, as create_directory makes one level only: "nas" must be there before
        // "nas/files". Adding or removing a folder here can turn a row from a path into options or
        // into the question between the two.
        for (const char* d : {"release", "release-2024", "my files", "fmt", "nas", "nas/files"})
            fs::create_directory(d);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before anything is parsed. Being a file, it must come back as "NOTES.TXT"
        // without a backslash at the end.
        std::ofstream("notes.txt") << "x";
        std::ofstream("fmt/myformat") << "#!/bin/sh\n";
    }
    // GoogleTest calls this after a failed assertion as well, so the next row does not start
    // inside this one's folder.
    void TearDown() override { leaveTemp(); }
    // Puts at in place of each "@" in a copy of s: with "/tmp/t" as at, "@/release" becomes
    // "/tmp/t/release". The search starts again from the front after each replacement, so at must
    // not contain an "@" itself, or the loop would never end.
    static std::string with(std::string s, const std::string& at) {
        for (std::size_t k; (k = s.find('@')) != std::string::npos;) s.replace(k, 1, at);
        return s;
    }
};

TEST_P(OperatorInput, ReadAsMeant) {
    // A copy, because the parameter is const and the folder's name is known only once SetUp has
    // run.
    Expect e = GetParam().e;
    for (auto& a : e.args) a = with(a, dir);
    // Settings hold DOS names, so these fields get dosDir where the arguments got dir. Unset
    // fields are passed over so that they go on meaning the default.
    for (auto* v : {&e.formatPath, &e.snFile, &e.source, &e.formatParms})
        if (*v) **v = with(**v, dosDir);
    e.dest = with(e.dest, dosDir);
    // An alert gets the host path, not the DOS name: the "Path or options?" message repeats the
    // argument as it was typed.
    if (e.alert) *e.alert = with(*e.alert, dir);
    parseAndCheck(e);
}

INSTANTIATE_TEST_SUITE_P(Cases, OperatorInput, ::testing::ValuesIn(kOperatorInput),
                         [](const auto& info) { return std::string(info.param.name); });

// A command line longer than 255 characters: everything is taken whole, and
// what a 255-character setting cannot hold is named, never cut.
const std::string kLong240 = "C:\\" + std::string(237, 'L');
// 3 + 248 = 251 characters. With one blank after it, "/c35" takes places 253 to 256, so a line cut
// at 255 would end in "/c3" and ask for 3 copies without any error. The row expects 35.
const std::string kLong251 = "C:\\" + std::string(248, 'L');
// 3 + 297 = 300 characters, more than a 255-character setting can hold, so it must raise an alert
// as a source and as a destination.
const std::string kLong300 = "C:\\" + std::string(297, 'L');

// The limit is for each setting, not for the line: 240 characters and a destination of 63 make
// over 300 together and are both taken. A path that is too long is shown with its middle left out,
// the source with 15 characters on either side of the dots, the destination with 12 and 13,
// because its message has the longer wording; both texts come to 68 characters. "/c2" before such
// a path still counts. After a long path the alert for an unknown option names only "/X", where a
// short line is repeated with its paths.
const ParseCase kLongLines[] = {
    {"CopiesAfter251Characters", {.args = {kLong251, "/c35"}, .copies = 35, .source = kLong251}},
    {"QuotesAfter240Characters",
     {.args = {"/c2", kLong240, "\"A: /V:DISK1\""},
      .copies = 2,
      .formatParms = "A: /V:DISK1",
      .source = kLong240}},
    {"SourceAndDestinationTogetherOver255",
     {.args = {kLong240, "b:\\" + std::string(60, 'D'), "/o"},
      .overwrite = true,
      .formatParms = "B:",
      .source = kLong240,
      .dest = "B:\\" + std::string(60, 'D') + "\\"}},
    {"SourceOver255",
     {.args = {"/c2", kLong300},
      .copies = 2,
      .alert = "The source is over 255 characters: C:\\LLLLLLLLLLLL...LLLLLLLLLLLLLLL"}},
    {"DestinationOver255",
     {.args = {"abc", kLong300},
      .alert = "The destination is over 255 characters: C:\\LLLLLLLLL...LLLLLLLLLLLLL"}},
    {"UnknownOptionAfterALongPath",
     {.args = {kLong240, "/x"}, .alert = "Unrecognized parameter(s) = /X"}},
};

// Needs no folder of its own, since the long paths are DOS paths with a drive and nothing has to
// exist on disk.
class LongLine : public ::testing::TestWithParam<ParseCase> {};

TEST_P(LongLine, TakenWholeOrNamed) {
    parseAndCheck(GetParam().e);
}

INSTANTIATE_TEST_SUITE_P(Cases, LongLine, ::testing::ValuesIn(kLongLines),
                         [](const auto& info) { return std::string(info.param.name); });

// Compared character by character with the output, the empty first line and the column spacing
// included, so a change to the usage screen has to be made here too.
const char* const kUsage[] = {
    "",
    "USAGE: Tornelix [source path]         (default=current)",
    "                [dest path]           (default=A:)",
    "                [/h|/?]               (help)",
    "                [/c[=]###]            (###=number of copies; default=unlimited)",
    "                [/f[+][=]path \"parms\"](path/name for format.com, parms",
    "                                 \"+\" = force format of all dest disks)",
    "                [/p[=]########]       (position in file of serial number)",
    "                [/n[=]xxxxxxxx]       (name of file holding serial number)",
    "                [/i[=][#######]]      (increment number by #######)",
    "                   if /i not entered, default=0; if /i entered with no",
    "                   number, default=1",
    "                [/o]                  (overwrite destination files)",
    "                [/e]                  (erase all files on destination disk)",
};

// Joins the lines with a newline after each. The key prompt comes last and has none, as the cursor
// waits behind it.
std::string usageText() {
    std::string s;
    for (const char* l : kUsage) s += std::string(l) + "\n";
    return s + "Press any key...";
}

// The parameter is the bare argument list; the expected result is the same for each row.
class Usage : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(Usage, ShownAndEndsWithCode1AfterOneKey) {
    tx::test::boot({.args = GetParam()});
    bool keyAsked = false;
    // The step runs when the program waits for a key. It notes that the wait took place and
    // presses one, which lets the program go on to its end.
    auto r = tx::test::runScript({[&] {
                                     keyAsked = true;
                                     platform::display::headless::press("x");
                                 }},
                                 [] {
                                     INITSETTINGS();
                                     // Not expected to return: with a request for help in the
                                     // line, the program ends in here with code 1.
                                     PARSEPARMS();
                                 });
    EXPECT_TRUE(keyAsked);
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.exitCode, 1);
    // the specified lines and nothing between them and the key prompt
    const std::string& out = tx::test::capturedStdout();
    // Comparing the front part as a string makes a failure show both texts; output that is too
    // short fails here as well.
    EXPECT_EQ(out.substr(0, usageText().size()), usageText());
    EXPECT_EQ(out.find_first_not_of("\r\n", usageText().size()), std::string::npos) << out;
    // nothing but the usage screen was shown: no settings were taken
    EXPECT_EQ(WNUMCOPIES, 9999);
}

// The request counts wherever it stands: after paths, with a letter behind it as in "/hy", and
// even inside the quoted FORMAT parameters. The last differs from "-h", which is plain text inside
// quotes.
INSTANTIATE_TEST_SUITE_P(Anywhere, Usage,
                         ::testing::Values(std::vector<std::string>{"/?"},
                                           std::vector<std::string>{"/h"},
                                           std::vector<std::string>{"/C5", "src", "b:", "/H"},
                                           std::vector<std::string>{"src", "/hy"},
                                           std::vector<std::string>{"\"a:", "/?\"", "/C5"}),
                         [](const auto& info) { return tx::test::caseName(info.param); });

// --help and -h: the whole help on standard output, code 0, no key.
class LongHelp : public ::testing::TestWithParam<std::vector<std::string>> {};

// The counterpart of the usage screen: it ends with code 0 and without a key, so that its output
// can be piped or redirected.
TEST_P(LongHelp, EveryOptionOnStandardOutputAndCode0) {
    tx::test::boot({.args = GetParam()});
    auto r = tx::test::run([] {
        INITSETTINGS();
        PARSEPARMS();
    });
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.exitCode, 0);
    // No key script is given, so a wait for a key would show up here.
    EXPECT_FALSE(r.scriptEnded) << "waited for a key";
    const std::string& out = tx::test::capturedStdout();
    // Each form is looked for with two blanks in front, which ties it to the start of an indented
    // entry and not to a mention in running text.
    for (const char* form : {"/cn",
                             "/o",
                             "/e",
                             "/f[+]path",
                             "\"parms\"",
                             "/nname",
                             "/#n",
                             "/pn",
                             "/i[n]",
                             "--verify",
                             "--help, -h",
                             "--version",
                             "/?, /h",
                             "--",
                             "TORNELIX_DRIVE_<letter>",
                             "XDG_STATE_HOME",
                             "COMSPEC",
                             "SHELL",
                             "NO_COLOR",
                             "TORNELIX_VIDEO",
                             "TORNELIX_MEMORY_KB",
                             "0 ",
                             "1 ",
                             "2 ",
                             "128+n"})
        EXPECT_NE(out.find(std::string("  ") + form), std::string::npos) << form;
    EXPECT_EQ(out.find("Press any key"), std::string::npos);
    // Walks the output line by line. A last line without a newline ends at the size of the text,
    // and the step to end + 1 then goes past it and stops the loop.
    for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
        end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        // 79 characters leave the last column of an 80-column screen free, so that no line wraps.
        EXPECT_LE(end - at, 79u) << out.substr(at, end - at);
    }
    // Holds for "/C3 --HELP" too: the copies in front of the request are not taken.
    EXPECT_EQ(WNUMCOPIES, 9999);
}

// Capitals work as well, and in "-H /?" the long help wins over the usage screen, which would have
// waited for a key and ended with code 1.
INSTANTIATE_TEST_SUITE_P(Forms, LongHelp,
                         ::testing::Values(std::vector<std::string>{"--help"},
                                           std::vector<std::string>{"-h"},
                                           std::vector<std::string>{"/C3", "--HELP"},
                                           std::vector<std::string>{"-H", "/?"}),
                         [](const auto& info) { return tx::test::caseName(info.param); });

TEST(ParseParms, VersionPrintsAndEndsWithCode0) {
    tx::test::boot({.args = {"--version"}});
    auto r = tx::test::run([] {
        INITSETTINGS();
        PARSEPARMS();
    });
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.exitCode, 0);
    // The whole output is compared, so nothing may be printed before or after this one line.
    EXPECT_EQ(tx::test::capturedStdout(), "Tornelix v1.0\n");
}

// FINFOREQUESTED answers from the arguments alone, with neither INITSETTINGS nor PARSEPARMS run
// before it. The rows that give false mark its limits: "-hx" is not "-h", a "-h" between quotes
// belongs to the FORMAT parameters, and after "--" even "--help" is a path.
TEST(ParseParms, InfoRequestedOnlyForHelpAndVersion) {
    for (auto [args, want] :
         std::vector<std::pair<std::vector<std::string>, bool>>{{{"/?"}, true},
                                                                {{"src", "/h"}, true},
                                                                {{"--version"}, true},
                                                                {{"-h"}, true},
                                                                {{"--Help"}, true},
                                                                {{"src", "b:"}, false},
                                                                {{}, false},
                                                                {{"-hx"}, false},
                                                                {{"\"a:", "-h", "x\""}, false},
                                                                {{"--", "--help"}, false}}) {
        tx::test::boot({.args = args});
        // As in parseAndCheck, this comes after boot and before the question, so the arguments are
        // in the state the parser would find them in.
        platform::dos::mapHostPathParams(TORNELIX::OPTIONFORMS());
        EXPECT_EQ(FINFOREQUESTED(), want) << tx::test::caseName(args);
    }
}

} // namespace

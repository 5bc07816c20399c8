// The command-line grammar, one case per row.
#include "alerts/alerts0.h"
#include "program/parseparms.h"
#include "program/settings.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace TORNELIX;

struct Expect {
    std::vector<std::string> args = {};
    // unset fields keep their defaults
    std::optional<std::uint16_t> copies = {};
    std::optional<std::int32_t> start = {};
    std::optional<std::int32_t> posn = {};
    std::optional<std::uint16_t> inc = {};
    bool overwrite = false, erase = false, force = false;
    std::optional<std::string> formatPath = {};
    std::optional<std::string> formatParms = {};
    std::optional<std::string> snFile = {};
    std::optional<std::string> source = {}; // unset: the current directory
    std::string dest = "A:";
    std::optional<std::string> alert = {}; // the message for alert 9
    bool verify = false;
};

struct ParseCase {
    const char* name;
    Expect e;
};

const ParseCase kCases[] = {
    {"CopiesLower", {.args = {"/c5"}, .copies = 5}},
    {"CopiesUpper", {.args = {"/C5"}, .copies = 5}},
    {"CopiesEqualsLower", {.args = {"/c=5"}, .copies = 5}},
    {"CopiesEqualsUpper", {.args = {"/C=5"}, .copies = 5}},
    {"CopiesBlankBeforeDigits",
     {.args = {"/C", "5"}, .alert = "Invalid number conversion for number of copies!"}},
    {"CopiesNoDigits",
     {.args = {"/Cabc"}, .alert = "Invalid number conversion for number of copies!"}},
    {"CopiesLow16Bits", {.args = {"/C70000"}, .copies = 70000 & 0xFFFF}},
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
    {"SerialFileStopsAtSlash",
     {.args = {"/NSN.DAT/X"}, .snFile = "SN.DAT", .alert = "Unrecognized parameter(s) = /X"}},
    {"FormatForced",
     {.args = {"/F+C:\\DOS\\FORMAT.COM"}, .force = true, .formatPath = "C:\\DOS\\FORMAT.COM"}},
    {"FormatEqualsThenPlus",
     {.args = {"/F=+c:\\format.exe"}, .force = true, .formatPath = "C:\\FORMAT.EXE"}},
    {"FormatPlusAlone", {.args = {"/F+"}, .force = true, .formatPath = ""}},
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
    {"RemainderStartsWithBlank",
     {.args = {"\"a:", "/s\"", "c:\\src"},
      .formatParms = "C: /S",
      .source = "",
      .dest = "C:\\SRC"}},
    {"SourceAndDestination",
     {.args = {"C:\\SRC", "B:"}, .formatParms = "B:", .source = "C:\\SRC", .dest = "B:"}},
    {"DestinationKeepsFurtherBlanks",
     {.args = {"src", "b:\\x", "y"}, .formatParms = "B:", .source = "SRC", .dest = "B:\\X Y"}},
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
    {"VerifyOldStyleIsUnknown", {.args = {"/V"}, .alert = "Unrecognized parameter(s) = /V"}},
    {"ErrorKeepsDestDriveRule",
     {.args = {"\"b:", "/s\"", "/z"},
      .formatParms = "A: /S",
      .alert = "Unrecognized parameter(s) =  /Z"}},
};

class ParseParms : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseParms, Grammar) {
    const Expect& e = GetParam().e;
    tx::test::boot({.args = e.args});
    ALERTS0::SAPPALERTSTR = "";
    String cwd;
    auto r = tx::test::run([&] {
        INITSETTINGS();
        cwd = SSOURCEPATH;
        PARSEPARMS();
    });
    ASSERT_FALSE(r.halted);
    ASSERT_FALSE(r.scriptEnded);
    EXPECT_EQ(WNUMCOPIES, e.copies.value_or(9999));
    EXPECT_EQ(LSERIALNUMSTART, e.start.value_or(0));
    EXPECT_EQ(LSERIALNUMPOSN, e.posn.value_or(0));
    EXPECT_EQ(WINCREMENT, e.inc.value_or(1));
    EXPECT_EQ(FOVERWRITEDEST, e.overwrite);
    EXPECT_EQ(FERASEDEST, e.erase);
    EXPECT_EQ(FFORCEFORMAT, e.force);
    EXPECT_EQ(FVERIFYCOPY, e.verify);
    if (e.formatPath) {
        EXPECT_EQ(SFORMATCOMPATH.str(), *e.formatPath);
    }
    EXPECT_EQ(SFORMATCOMPARMS.str(), e.formatParms.value_or("A:"));
    EXPECT_EQ(SSERIALNUMFILENAME.str(), e.snFile.value_or(""));
    EXPECT_EQ(SSOURCEPATH.str(), e.source.value_or(cwd.str()));
    EXPECT_EQ(SDESTPATH.str(), e.dest);
    EXPECT_EQ(FDOFIRSTALERT, e.alert.has_value());
    EXPECT_EQ(ALERTS0::SAPPALERTSTR.str(), e.alert.value_or(""));
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseParms, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseParms, JoinedLineIsCutAt255) {
    std::vector<std::string> args(100, "abc");
    tx::test::boot({.args = args});
    auto r = tx::test::run([] {
        INITSETTINGS();
        PARSEPARMS();
    });
    ASSERT_FALSE(r.halted);
    EXPECT_EQ(SPARSESTR.length(), 255u);
    EXPECT_EQ(SSOURCEPATH.str(), "ABC");
    EXPECT_EQ(SDESTPATH.length(), 251u);
}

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
    "                [--verify]            (read back and compare every copy)",
};

std::string usageText() {
    std::string s;
    for (const char* l : kUsage) s += std::string(l) + "\n";
    return s + "Press any key...";
}

class Usage : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(Usage, ShownAndEndsWithCode1AfterOneKey) {
    tx::test::boot({.args = GetParam()});
    platform::display::headless::instance().script(
        {[] { platform::display::headless::press("x"); }});
    auto r = tx::test::run([] {
        INITSETTINGS();
        PARSEPARMS();
    });
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(platform::display::headless::instance().stepsLeft(), 0u);
    EXPECT_EQ(tx::test::capturedStdout().substr(0, usageText().size()), usageText());
    // nothing but the usage screen was shown: no settings were taken
    EXPECT_EQ(WNUMCOPIES, 9999);
}

INSTANTIATE_TEST_SUITE_P(Anywhere, Usage,
                         ::testing::Values(std::vector<std::string>{"/?"},
                                           std::vector<std::string>{"/h"},
                                           std::vector<std::string>{"/C5", "src", "b:", "/H"},
                                           std::vector<std::string>{"x/hy"},
                                           std::vector<std::string>{"\"a:", "/?\"", "/C5"},
                                           std::vector<std::string>{"--help"},
                                           std::vector<std::string>{"-h"},
                                           std::vector<std::string>{"/C3", "--HELP"}));

TEST(ParseParms, VersionPrintsAndEndsWithCode0) {
    tx::test::boot({.args = {"--version"}});
    auto r = tx::test::run([] {
        INITSETTINGS();
        PARSEPARMS();
    });
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(tx::test::capturedStdout(), "Tornelix v1.0\n");
}

TEST(ParseParms, InfoRequestedOnlyForHelpAndVersion) {
    for (auto [args, want] :
         std::vector<std::pair<std::vector<std::string>, bool>>{{{"/?"}, true},
                                                                {{"src", "/h"}, true},
                                                                {{"--version"}, true},
                                                                {{"-h"}, true},
                                                                {{"src", "b:"}, false},
                                                                {{}, false},
                                                                {{"-hx"}, false}}) {
        tx::test::boot({.args = args});
        EXPECT_EQ(FINFOREQUESTED(), want) << (args.empty() ? "" : args[0]);
    }
}

} // namespace

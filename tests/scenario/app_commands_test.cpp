// The setting commands of the menus, run through the whole program.
#include "program/settings.h"
#include "sysio/sysio.h"
#include "tests/scenario/app_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace appscenario {
namespace {

namespace fs = std::filesystem;

// The subclass adds nothing. It gives the TEST_F cases a suite of their own, apart from the
// parameterized suites below, since gtest wants one fixture class per suite name.
class Commands : public AppScenario {};

// Reads the four cells from row 5, column 74, where the frame shows the number of copies padded
// with zeros: 12 reads as "0012". It reads the screen, not the setting, so the tests compare both.
std::string targetNumber() {
    return hl::text(5, 74, 4);
}

// One entry typed in the copies box and what has to follow. A refused entry expects 9999 in both
// results, because the run has no arguments and the number in force before the box stays.
struct CopiesCase {
    const char* typed;
    const char* alertLine; // nullptr: accepted
    std::uint16_t copies;
    const char* shown;
};
// gtest finds this overload by the type of the argument and prints the typed text in its messages
// in place of the bytes of the struct.
void PrintTo(const CopiesCase& c, std::ostream* os) {
    *os << '"' << c.typed << '"';
}

class CopiesCommand : public AppScenario, public ::testing::WithParamInterface<CopiesCase> {};

TEST_P(CopiesCommand, ChecksTheEntryAndShowsTheTarget) {
    // The steps below may capture this copy by reference, as runMain plays them all before the
    // test body returns.
    const CopiesCase c = GetParam();
    // Each step belongs to one wait of the program for a key. A key pressed in one step therefore
    // shows its effect in the next step at the earliest, which is why pressing and checking are
    // split.
    std::vector<hl::Step> steps{
        [] { hl::press("c"); },
        [] { EXPECT_TRUE(shows("Enter number of copies (1..9999): ")) << screen(); }};
    append(steps, entry(c.typed));
    // A refused entry puts an alert up, and closing it takes one more wait. The extra step is
    // added for those cases alone, otherwise its Enter would go to the menu.
    if (c.alertLine)
        steps.push_back([&] {
            EXPECT_TRUE(shows(c.alertLine)) << screen();
            hl::press("Enter");
        });
    steps.push_back([&] {
        EXPECT_EQ(TORNELIX::WNUMCOPIES, c.copies);
        EXPECT_EQ(targetNumber(), c.shown);
        hl::press("q");
    });
    auto r = runMain({}, steps);
    EXPECT_EQ(r.exitCode, 0);
}

// There are two kinds of refusal. "0" converts but lies below 1, so the alert names the range,
// while "12x" and the empty text do not convert at all. The names of the cases are built from the
// typed text, so each text may occur once.
INSTANTIATE_TEST_SUITE_P(
    Entries, CopiesCommand,
    ::testing::Values(CopiesCase{"12", nullptr, 12, "0012"},
                      CopiesCase{"0", "the range of [1..9999].", 9999, "9999"},
                      CopiesCase{"12x", "Value conversion error.", 9999, "9999"},
                      CopiesCase{"", "Value conversion error.", 9999, "9999"},
                      // the four cells never scroll: the last is typed over
                      CopiesCase{"12345", nullptr, 1235, "1235"}),
    [](const auto& info) { return "Typed" + tx::test::caseName(info.param.typed); });

// The 9 typed before Esc has to be dropped. The start value 1234 differs from the default 9999, so
// a number that was kept can be told from one that was reset.
TEST_F(Commands, EscInTheCopiesBoxKeepsTheNumber) {
    auto r = runMain({"/c1234"},
                     {[] { hl::press("c"); }, [] { hl::press("9"); }, [] { hl::press("Esc"); },
                      [] {
                          EXPECT_EQ(TORNELIX::WNUMCOPIES, 1234);
                          EXPECT_EQ(hl::text(5, 74, 4), "1234");
                          hl::press("q");
                      }});
    EXPECT_EQ(r.exitCode, 0);
}

TEST_F(Commands, SettingsLongerThanTheirFieldSurviveEnter) {
    // the first 45 characters of the source name its parent, a folder too
    const std::string deep = "release/drivers/network/disks";
    fs::create_directories(deep + "/disk1");
    std::ofstream(deep + "/disk1/format.com") << "#!/bin/sh\n";
    const std::string parent = dosDir + "\\RELEASE\\DRIVERS\\NETWORK\\DISKS";
    // The 15 characters of dosDir plus 8, 8, 8 and 6 for the four folders make 45. A source cut to
    // that length would still name a real folder, so the comparison of the whole string is what
    // shows the loss.
    ASSERT_EQ(parent.size(), 45u);
    const std::string source = parent + "\\DISK1\\";
    const std::string format = parent + "\\DISK1\\FORMAT.COM";
    // These are 47 characters, two more than the 45 checked below, so a cut at that length would
    // lose the end of the last option.
    const std::string parms = "A: /V:RELEASE /F:720 /S /U /Q /C /B /AUTOTEST:1";
    ASSERT_GT(parms.size(), 45u);
    // Builds a step that checks the three settings and then presses the given key. The key is
    // captured by value because the step runs long after this call has returned; the strings are
    // locals of the test and outlive the run.
    auto unchanged = [&](const char* next) {
        return [&, next] {
            EXPECT_FALSE(shows("APPLICATION #")) << screen();
            EXPECT_EQ(TORNELIX::SSOURCEPATH.str(), source);
            EXPECT_EQ(TORNELIX::SFORMATCOMPATH.str(), format);
            EXPECT_EQ(TORNELIX::SFORMATCOMPARMS.str(), parms);
            hl::press(next);
        };
    };
    // Paths > Source, Format and Parms for Format, each with Enter and no edit
    auto r =
        runMain({deep + "/disk1", "/f" + deep + "/disk1/format.com", "\"" + parms + "\""},
                {unchanged("p"), [] { hl::press("s"); }, [] { hl::press("Enter"); }, unchanged("p"),
                 [] { hl::press("f"); }, [] { hl::press("Enter"); }, unchanged("p"),
                 [] { hl::press("p"); }, [] { hl::press("Enter"); }, unchanged("q")});
    EXPECT_EQ(r.exitCode, 0);
}

// Ctrl+C and Ctrl+Break leave an input box as Esc does: the old value stays.
TEST_F(Commands, CtrlCInAnInputBoxKeepsTheOldValue) {
    // Both keys go through a complete run of their own, as runMain boots the program anew each
    // time. The trace puts the key's name into any failure message.
    for (const char* stop : {"Ctrl+C", "Ctrl+Break"}) {
        SCOPED_TRACE(stop);
        auto r = runMain({"/c12"}, {[] { hl::press("c"); }, [] { hl::type("7"); },
                                    [stop] { hl::press(stop); },
                                    [] {
                                        // The 7 typed before the stop key must show up neither in
                                        // the setting nor in the frame.
                                        EXPECT_EQ(TORNELIX::WNUMCOPIES, 12);
                                        EXPECT_EQ(hl::text(5, 74, 4), "0012");
                                        hl::press("q");
                                    }});
        EXPECT_EQ(r.exitCode, 0);
    }
}

// Starts with the format parameters "A: /S". Taking B: as destination has to rewrite the drive in
// them as well, giving "B: /S", while the refused C: leaves the destination as it was.
TEST_F(Commands, DestinationBSetsTheFormatDriveAndCIsRefused) {
    std::vector<hl::Step> steps{
        [] { hl::press("p"); }, [] { hl::press("d"); },
        [] { EXPECT_TRUE(shows("Enter new destination drive: ")) << screen(); }};
    append(steps, entry("b"));
    append(steps, {[] {
                       EXPECT_EQ(TORNELIX::SDESTPATH.str(), "B:");
                       EXPECT_EQ(TORNELIX::SFORMATCOMPARMS.str(), "B: /S");
                       // The ten cells include a blank on either side. The one at the end makes
                       // sure that nothing follows the drive, as a folder would.
                       EXPECT_EQ(hl::text(5, 42, 10), " DEST: B: ");
                       hl::press("p");
                   },
                   [] { hl::press("d"); }});
    append(steps, entry("c"));
    append(steps, {[] {
                       EXPECT_TRUE(shows("Only drives A: or B: are supported.")) << screen();
                       hl::press("Enter");
                   },
                   [] {
                       EXPECT_EQ(TORNELIX::SDESTPATH.str(), "B:");
                       hl::press("q");
                   }});
    // The quoted text is spread over two arguments, as if split at the blank. The program has to
    // join them again and raise the case, which gives "A: /S".
    auto r = runMain({"\"a:", "/s\""}, steps);
    EXPECT_EQ(r.exitCode, 0);
}

TEST_F(Commands, EscInTheDestinationBoxKeepsADirectoryDestination) {
    auto r = runMain({"src", "b:\\out\\"},
                     {[] { hl::press("p"); }, [] { hl::press("d"); }, [] { hl::press("Esc"); },
                      [] {
                          EXPECT_FALSE(shows("Only drives")) << screen();
                          EXPECT_EQ(TORNELIX::SDESTPATH.str(), "B:\\OUT\\");
                          hl::press("q");
                      }});
    EXPECT_EQ(r.exitCode, 0);
}

// The drive is kept the same on both sides. Parameters without a drive get that of the
// destination, so "/V" becomes "A:/V" with no blank put in. Parameters with a drive move the
// destination, so "B:/V" sets it to B:.
TEST_F(Commands, FormatParmsGetTheDriveOrSetTheDestination) {
    // The first key opens Paths and the second picks the format parameters. It is a capital here
    // and a small letter further down, so both cases of the key are covered.
    std::vector<hl::Step> steps{[] { hl::press("p"); }, [] { hl::press("P"); },
                                [] { EXPECT_TRUE(shows("Format parms: ")) << screen(); }};
    append(steps, entry("/V"));
    append(steps, {[] {
                       EXPECT_EQ(TORNELIX::SFORMATCOMPARMS.str(), "A:/V");
                       EXPECT_EQ(TORNELIX::SDESTPATH.str(), "A:");
                       hl::press("p");
                   },
                   [] { hl::press("p"); }});
    append(steps, entry("B:/V"));
    append(steps, {[] {
               EXPECT_EQ(TORNELIX::SFORMATCOMPARMS.str(), "B:/V");
               EXPECT_EQ(TORNELIX::SDESTPATH.str(), "B:");
               EXPECT_EQ(hl::text(5, 42, 10), " DEST: B: ");
               hl::press("q");
           }});
    auto r = runMain({}, steps);
    EXPECT_EQ(r.exitCode, 0);
}

TEST_F(Commands, FormatParmsNameOnlyTheDrivesTheDestinationTakes) {
    std::vector<hl::Step> steps;
    // The entries are a drive other than A or B with an option, a colon with no letter before it,
    // and a bare drive. Each round ends by closing the alert, which leaves the menu ready for the
    // next one.
    for (const char* typed : {"C: /V:X", ":/V", "z:"}) {
        append(steps, {[] { hl::press("p"); }, [] { hl::press("p"); }});
        append(steps, entry(typed));
        // The pointer is captured by value, since the step runs after the loop is over.
        append(steps, {[typed] {
                   EXPECT_TRUE(shows("Only drives A: or B: are supported.")) << typed << screen();
                   hl::press("Enter");
               }});
    }
    // After three refusals the destination, the parameters and the frame still have to show what
    // the command line set.
    append(steps, {[] {
               EXPECT_EQ(TORNELIX::SDESTPATH.str(), "A:");
               EXPECT_EQ(TORNELIX::SFORMATCOMPARMS.str(), "A: /S");
               EXPECT_EQ(hl::text(5, 42, 10), " DEST: A: ");
               hl::press("q");
           }});
    auto r = runMain({"\"a: /s\""}, steps);
    EXPECT_EQ(r.exitCode, 0);
}

TEST_F(Commands, FormatParmsKeepADirectoryDestinationOnItsDrive) {
    std::vector<hl::Step> steps{[] { hl::press("p"); }, [] { hl::press("P"); }};
    append(steps, entry("/V"));
    append(steps, {[] {
                       EXPECT_EQ(TORNELIX::SFORMATCOMPARMS.str(), "B:/V");
                       hl::press("p");
                   },
                   [] { hl::press("P"); }});
    append(steps, entry("b: /S"));
    append(steps, {[] {
               EXPECT_EQ(TORNELIX::SFORMATCOMPARMS.str(), "b: /S");
               EXPECT_EQ(TORNELIX::SDESTPATH.str(), "B:\\OUT\\");
               hl::press("q");
           }});
    auto r = runMain({"src", "b:\\out\\"}, steps);
    EXPECT_EQ(r.exitCode, 0);
}

TEST_F(Commands, SourceMustBeAnExistingDirectory) {
    std::filesystem::create_directory(hostDir + "/sub");
    std::ofstream(hostDir + "/file.txt") << "x";
    const std::string sub = dosDir + "\\SUB\\";
    // The accepted entry is typed in small letters and without the closing backslash. The setting
    // must come out in capitals and with the backslash, equal to sub.
    std::string lowerSub = sub;
    for (char& ch : lowerSub) ch = static_cast<char>(std::tolower(ch));
    std::vector<hl::Step> steps;
    // One path names a file and the other names nothing; both have to be refused with the same
    // alert.
    for (const std::string& path : {dosDir + "\\FILE.TXT", dosDir + "\\MISSING"}) {
        append(steps, {[] { hl::press("p"); }, [] { hl::press("s"); }});
        append(steps, entry(path));
        // The second of these steps presses no key. It looks at the setting once the alert is
        // gone, and the next step, at the following wait, opens Paths again.
        append(steps, {[] {
                           EXPECT_TRUE(shows("Source not specified or")) << screen();
                           hl::press("Enter");
                       },
                       [&] { EXPECT_EQ(TORNELIX::SSOURCEPATH.str(), dosDir + "\\"); }});
    }
    append(steps, {[] { hl::press("p"); }, [] { hl::press("s"); },
                   [] { EXPECT_TRUE(shows("Enter new source directory: ")) << screen(); }});
    append(steps, entry(lowerSub.substr(0, lowerSub.size() - 1)));
    steps.push_back([&] {
        EXPECT_EQ(TORNELIX::SSOURCEPATH.str(), sub);
        // The label " SOURCE: " takes 9 cells, so the length read is that of the path plus 9.
        EXPECT_EQ(hl::text(5, 3, static_cast<int>(sub.size()) + 9), " SOURCE: " + sub);
        hl::press("q");
    });
    auto r = runMain({}, steps);
    EXPECT_EQ(r.exitCode, 0);
}

TEST_F(Commands, FormatProgramIsSearchedAndStoredInFull) {
    std::vector<hl::Step> steps{
        [] { hl::press("p"); }, [] { hl::press("f"); },
        [] { EXPECT_TRUE(shows("Path/filename of Format: ")) << screen(); }};
    // The name is typed without folder or extension. The search has to supply both, and the
    // setting holds the full Z:\FORMAT.COM. A name that is not found then leaves that value in
    // place.
    append(steps, entry("format"));
    append(steps, {[] {
                       EXPECT_EQ(TORNELIX::SFORMATCOMPATH.str(), "Z:\\FORMAT.COM");
                       hl::press("p");
                   },
                   [] { hl::press("f"); }});
    append(steps, entry("nosuchprogram"));
    append(steps, {[] {
                       EXPECT_TRUE(shows("Format not specified or")) << screen();
                       hl::press("Enter");
                   },
                   [] {
                       EXPECT_EQ(TORNELIX::SFORMATCOMPATH.str(), "Z:\\FORMAT.COM");
                       hl::press("q");
                   }});
    auto r = runMain({}, steps);
    EXPECT_EQ(r.exitCode, 0);
}

// The mark column of the Flags pull-down: the row holding the item text shows 251.
bool marked(const char* item) {
    // rowOf counts rows from 1 and returns 0 for a text that is not on the screen, so an item that
    // is not shown counts as unmarked.
    int row = rowOf(item);
    return row && hl::rowText(row).find("\u221A") != std::string::npos;
}

// Each choice of the item flips the flag and closes the pull-down. It has to be opened again to
// look at the mark, and the flag itself is read in between: on from /o, then off, then on.
TEST_F(Commands, OverwriteFromTheCommandLineIsMarkedAndTogglesBack) {
    auto r = runMain({"/o"}, {[] { hl::press("f"); },
                              [] {
                                  EXPECT_TRUE(marked("Overwrite")) << screen();
                                  EXPECT_FALSE(marked("Erase"));
                                  hl::press("o");
                              },
                              [] {
                                  EXPECT_FALSE(TORNELIX::FOVERWRITEDEST);
                                  hl::press("f");
                              },
                              [] {
                                  EXPECT_FALSE(marked("Overwrite")) << screen();
                                  hl::press("o");
                              },
                              [] {
                                  EXPECT_TRUE(TORNELIX::FOVERWRITEDEST);
                                  hl::press("f");
                              },
                              [] {
                                  EXPECT_TRUE(marked("Overwrite")) << screen();
                                  hl::press("Esc");
                              },
                              [] { hl::press("q"); }});
    EXPECT_EQ(r.exitCode, 0);
}

// One edit of a serial number setting. The result is read from the About page, so a refused entry
// is checked in the same way as an accepted one.
struct SerNumCase {
    const char* item; // the item's key in the SerNum pull-down
    const char* prompt;
    const char* prefilled; // the current value, in the box to edit
    const char* typed;
    const char* alertLine; // nullptr: accepted
    const char* overview;  // the About page's line 9 or 10 afterwards
};
// The key of the item is printed too, because the empty text is typed for more than one item.
void PrintTo(const SerNumCase& c, std::ostream* os) {
    *os << c.item << " \"" << c.typed << '"';
}

class SerNumCommand : public AppScenario, public ::testing::WithParamInterface<SerNumCase> {};

// Each item edits its setting in an input box with the command line's checks;
// the About page shows the result.
TEST_P(SerNumCommand, EditsTheSettingAndTheOverviewShowsIt) {
    const SerNumCase c = GetParam();
    std::vector<hl::Step> steps{[] { hl::press("s"); }, [c] { hl::press(c.item); },
                                [c] {
                                    // The box opens with a bracket directly after the prompt and
                                    // holds the current value, for example "Enter starting serial
                                    // number: [500".
                                    EXPECT_TRUE(shows(std::string(c.prompt) + "[" + c.prefilled))
                                        << screen();
                                    hl::press("Ctrl+End");
                                }};
    append(steps, entry(c.typed));
    if (c.alertLine)
        steps.push_back([c] {
            EXPECT_TRUE(shows(c.alertLine)) << screen();
            hl::press("Enter");
        });
    steps.push_back([] { hl::press("a"); });
    steps.push_back([c] {
        EXPECT_TRUE(shows(c.overview)) << screen();
        hl::press("x");
    });
    steps.push_back([] { hl::press("q"); });
    // Gives all four settings values that differ from their defaults, so a setting that was kept
    // cannot pass for one that was reset. Position 16 appears in the overview in hexadecimal, as
    // 00000010.
    auto r = runMain({"/N=OLD.DAT", "/#=500", "/I=3", "/P=16"}, steps);
    EXPECT_EQ(r.exitCode, 0);
}

// The edges differ by setting. The start may be negative, but 2147483648 is one above the largest
// signed 32-bit number. An empty increment means 1, and 70000 is more than 16 bits hold. A
// position of -1 is refused, and 255 shows as 000000FF. An empty filename clears the setting.
INSTANTIATE_TEST_SUITE_P(
    Entries, SerNumCommand,
    ::testing::Values(
        SerNumCase{"f", "Serial number filename: ", "OLD.DAT", "serial.dat", nullptr,
                   "Serial Number filename: SERIAL.DAT"},
        SerNumCase{"f", "Serial number filename: ", "OLD.DAT", "", nullptr,
                   "Serial Number filename:   "},
        SerNumCase{"s", "Enter starting serial number: ", "500", "-25", nullptr,
                   "  Posn: 00000010  Start #: -25  Inc by: 3"},
        SerNumCase{"s", "Enter starting serial number: ", "500", "12x", "Value conversion error.",
                   "  Posn: 00000010  Start #: 500  Inc by: 3"},
        SerNumCase{"s", "Enter starting serial number: ", "500", "2147483648",
                   "Value conversion error.", "  Posn: 00000010  Start #: 500  Inc by: 3"},
        SerNumCase{"i", "Enter serial number increment: ", "3", "", nullptr,
                   "  Posn: 00000010  Start #: 500  Inc by: 1"},
        SerNumCase{"i", "Enter serial number increment: ", "3", "70000", "Value conversion error.",
                   "  Posn: 00000010  Start #: 500  Inc by: 3"},
        SerNumCase{"p", "Enter position in file (decimal): ", "16", "255", nullptr,
                   "  Posn: 000000FF  Start #: 500  Inc by: 3"},
        SerNumCase{"p", "Enter position in file (decimal): ", "16", "-1", "Value conversion error.",
                   "  Posn: 00000010  Start #: 500  Inc by: 3"}),
    [](const auto& info) {
        // The item key goes in front because the empty text occurs for both "f" and "i", and gtest
        // needs distinct names.
        return std::string(info.param.item) + "Typed" + tx::test::caseName(info.param.typed);
    });

// Esc keeps the setting as it was.
TEST_F(Commands, EscInASerNumBoxKeepsTheSetting) {
    // The first "s" opens the SerNum pull-down and the second picks the starting number.
    auto r = runMain({"/#=77"}, {[] { hl::press("s"); }, [] { hl::press("s"); },
                                 [] { hl::press("9"); }, [] { hl::press("Esc"); },
                                 [] {
                                     EXPECT_EQ(TORNELIX::LSERIALNUMSTART, 77);
                                     hl::press("q");
                                 }});
    EXPECT_EQ(r.exitCode, 0);
}

// The parameter is the key that answers the question. Enter belongs to the refusals because the
// answer already filled in is N.
class DeclinedShell : public AppScenario, public ::testing::WithParamInterface<const char*> {};

TEST_P(DeclinedShell, ReturnsToTheMenuWithoutRunningAnything) {
    auto r = runMain(
        {}, {[] { hl::press("d"); },
             [] {
                 EXPECT_TRUE(shows("SHELL TO DOS:")) << screen();
                 EXPECT_TRUE(shows("Are you sure [Y/N]? N"));
                 hl::press(GetParam());
             },
             [&] {
                 EXPECT_FALSE(shows("SHELL TO DOS:")) << screen();
                 // SetUp places the state folder inside hostDir, so a file written by the command
                 // would turn up here.
                 EXPECT_FALSE(std::filesystem::exists(hostDir + "/state/tornelix/TORNELIX.H$$"));
                 hl::press("q");
             }});
    EXPECT_EQ(r.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, DeclinedShell, ::testing::Values("n", "Esc", "Enter"),
                         [](const auto& info) { return std::string(info.param); });

// The frame's time once a pull-down, an input box or an alert is gone is the
// time it is, not the time it was when they opened.
class Clock : public AppScenario, public ::testing::WithParamInterface<platform::bios::Adapter> {};

TEST_P(Clock, IsCurrentOnceAPullDownABoxOrAnAlertIsGone) {
    // Moves the clock of the headless back end to the given minute after ten. Nothing advances it
    // otherwise in this script, so the expected times are exact.
    auto at = [](int minute) { hl::instance().setClock(hl::makeDate(2026, 12, 25, 10, minute)); };
    auto time = [] { return hl::text(1, 3, 10); };
    // The minute changes while something covers the frame: 56 under the pull-down, 57 under the
    // input box, 58 under the alert. After each one closes, the frame has to show the new minute
    // and not the one saved when it opened.
    std::vector<hl::Step> steps{
        [&] {
            at(55);
            hl::press("p");
        },
        [&] { at(56); }, // no key: the wait redraws the clock under the pull-down
        [&] {
            EXPECT_EQ(time(), " 10:56 AM ") << screen();
            hl::press("Esc");
        },
        [&] {
            EXPECT_EQ(time(), " 10:56 AM ") << screen();
            hl::press("c");
        },
        [&] {
            EXPECT_TRUE(shows("Enter number of copies")) << screen();
            // No key is pressed here. Esc comes in a step of its own, so the program waits once
            // more with the box open after the time has changed.
            at(57);
        },
        [&] { hl::press("Esc"); },
        [&] {
            EXPECT_EQ(time(), " 10:57 AM ") << screen();
            hl::press("c");
        }};
    append(steps, entry("x"));
    steps.push_back([&] {
        EXPECT_TRUE(shows("Value conversion error.")) << screen();
        at(58);
    });
    steps.push_back([&] { hl::press("Enter"); });
    steps.push_back([&] {
        EXPECT_FALSE(shows("Value conversion error.")) << screen();
        EXPECT_EQ(time(), " 10:58 AM ") << screen();
        hl::press("q");
    });
    auto r = runMain({}, steps, GetParam());
    EXPECT_EQ(r.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Adapters, Clock,
                         ::testing::Values(platform::bios::Adapter::Color,
                                           platform::bios::Adapter::Mono),
                         [](const auto& info) {
                             return info.param == platform::bios::Adapter::Color ? "Color" : "Mono";
                         });

} // namespace
} // namespace appscenario

// Start-up, the command line as the program sees it, the start-up screen and Quit.
#include "menumgr/menumgr.h"
#include "program/settings.h"
#include "tests/scenario/app_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace appscenario {
namespace {

using platform::bios::Adapter;

// Each test hands runMain the arguments and a list of steps. A step looks at the screen while the
// program waits for a key, then presses the key that moves it on, so the checks after runMain see
// the state the program left behind.
class Startup : public AppScenario {};

// The copy part of the status line starts at column 60.
std::string copyPart() {
    // Columns 60 to 78 of row 5: 19 is the length of " Copy 0000 of 9999 " with the blank at each
    // end.
    return hl::text(5, 60, 19);
}

TEST_F(Startup, NoParametersGiveTheDefaultsAndNoAlert) {
    auto r =
        runMain({}, {[&] {
                    EXPECT_FALSE(shows("Not all parameters processed.")) << screen();
                    // The width follows the path: 9 for " SOURCE: ", then the folder, then 2 for
                    // the backslash and the closing blank.
                    EXPECT_EQ(hl::text(5, 3, 9 + dosDir.size() + 2), " SOURCE: " + dosDir + "\\ ");
                    EXPECT_EQ(hl::text(5, 42, 10), " DEST: A: ");
                    EXPECT_EQ(copyPart(), " Copy 0000 of 9999 ");
                    EXPECT_EQ(TORNELIX::WNUMCOPIES, 9999);
                    EXPECT_FALSE(TORNELIX::FOVERWRITEDEST || TORNELIX::FERASEDEST ||
                                 TORNELIX::FFORCEFORMAT);
                    EXPECT_EQ(TORNELIX::SFORMATCOMPARMS.str(), "A:");
                    hl::press("q");
                }});
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.exitCode, 0);
}

TEST_F(Startup, QuitClearsTheWholeScreenAndExitsWithCode0) {
    auto r = runMain({}, {[] { hl::press("Q"); }});
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.exitCode, 0);
    // The screen is read after the program has ended. Rows count from 1, and all 25 must hold 80
    // blanks.
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(hl::rowText(row), std::string(80, ' ')) << "row " << row;
}

TEST_F(Startup, TheFormatProgramIsNeverTakenFromTheCurrentFolder) {
    // the source folder came from someone else: its format programs are not run
    std::ofstream("format.bat") << "#!/bin/sh\ntouch ran\n";
    // A folder with the program's name catches a lookup that asks only whether the name exists.
    std::filesystem::create_directory("FORMAT.COM");
    auto r = runMain({}, {[] {
                         EXPECT_EQ(TORNELIX::SFORMATCOMPATH.str(), "Z:\\FORMAT.COM");
                         hl::press("q");
                     }});
    EXPECT_EQ(r.exitCode, 0);
}

TEST_F(Startup, ALongHostPathStillFindsTheBuiltInFormat) {
    std::string path;
    // Real folders are joined with colons until the text reaches 1000 characters, so the length is
    // what start-up has to cope with, not entries that lead nowhere.
    for (int k = 0; path.size() < 1000; ++k) {
        std::string d = hostDir + "/bin" + std::to_string(k);
        std::filesystem::create_directory(d);
        path += (path.empty() ? "" : ":") + d;
    }
    const char* old = std::getenv("PATH");
    // The value is copied, because the pointer from getenv may no longer hold once setenv has
    // changed the variable.
    std::string saved = old ? old : "";
    setenv("PATH", path.c_str(), 1);
    auto r = runMain({}, {[] {
                         EXPECT_EQ(TORNELIX::SFORMATCOMPATH.str(), "Z:\\FORMAT.COM");
                         hl::press("q");
                     }});
    // Later tests in the same process share the environment, so the path is put back as soon as
    // the run is over.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(r.exitCode, 0);
}

// One unknown option rejects the whole line: "src", "b:" and "/x" all come back in the alert, in
// upper case, and source and destination keep their defaults.
TEST_F(Startup, UnrecognisedOptionShowsAlert9AndTakesNoPaths) {
    auto r = runMain({"src", "b:", "/x"},
                     {[] {
                          EXPECT_TRUE(shows("Not all parameters processed.")) << screen();
                          EXPECT_TRUE(shows("Unrecognized parameter(s) = SRC B: /X")) << screen();
                          hl::press("Enter");
                      },
                      [&] {
                          EXPECT_FALSE(shows("Not all parameters processed."));
                          EXPECT_EQ(hl::text(5, 42, 10), " DEST: A: ");
                          EXPECT_EQ(TORNELIX::SSOURCEPATH.str(), dosDir + "\\");
                          hl::press("q");
                      }});
    EXPECT_EQ(r.exitCode, 0);
}

TEST_F(Startup, LongLeftoverStillShowsItsAlert) {
    // the leftover is longer than an alert line can be; the complaint must still
    // show, and name the option it did not know
    std::vector<std::string> args;
    // Twelve words of 8 letters, each with a blank after it, and the option make 12 * 9 + 2 = 110
    // characters, more than the 80 of a screen row.
    for (int k = 0; k < 12; ++k) args.push_back("abcdefgh");
    args.push_back("/x");
    auto r = runMain(args, {[&] {
                                EXPECT_TRUE(shows("Not all parameters processed.")) << screen();
                                EXPECT_TRUE(shows("Unrecognized parameter(s) = /X ")) << screen();
                                EXPECT_FALSE(shows("ABCDEFGH")) << screen();
                                hl::press("Enter");
                            },
                            [] { hl::press("q"); }});
    EXPECT_EQ(r.exitCode, 0);
}

// The parameter is a whole argument list, so one test body covers help asked for at different
// places in the line.
class UsageScreen : public AppScenario,
                    public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(UsageScreen, EndsWithCode1AndNeverDrawsTheMenus) {
    auto r = runMain(GetParam(), {[] {
                         EXPECT_FALSE(shows("Go  About")) << screen();
                         hl::press("Space");
                     }});
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(tx::test::capturedStdout().find("USAGE: Tornelix [source path]"), std::string::npos);
    EXPECT_NE(tx::test::capturedStdout().find("Press any key..."), std::string::npos);
    // Zero here shows that no menu was set up at all, which the look at the screen could not prove
    // alone.
    EXPECT_EQ(MENUMGR::MAINLASTITEM, 0);
}

// The second row has paths before the help option, and the third an unknown option after it: help
// wins over both, and no alert about leftovers comes first.
INSTANTIATE_TEST_SUITE_P(Anywhere, UsageScreen,
                         ::testing::Values(std::vector<std::string>{"/?"},
                                           std::vector<std::string>{"src", "b:", "/h"},
                                           std::vector<std::string>{"/C5", "/H", "/x"}),
                         [](const auto& info) { return tx::test::caseName(info.param); });

// The three bytes are text attributes, background in the high digit and foreground in the low one:
// 0x1E is yellow on blue.
struct Look {
    Adapter adapter;
    std::uint8_t bar, frame, title;
};
// GoogleTest finds this by the type of its argument. The suite below also builds its test names
// from this text, so it may hold only letters, digits and underscores.
void PrintTo(const Look& l, std::ostream* os) {
    platform::bios::PrintTo(l.adapter, os);
}

class StartScreen : public AppScenario, public ::testing::WithParamInterface<Look> {};

TEST_P(StartScreen, BarColumnsFrameAndColours) {
    const Look look = GetParam();
    auto r = runMain(
        {}, {[&] {
            // Two blanks part the titles, so each column is the one before plus that title's
            // length plus 2: "About" at 9 has 5 letters, which puts "Copies" at 16.
            const std::pair<int, const char*> titles[] = {
                {5, "Go"},     {9, "About"},   {16, "Copies"}, {24, "Paths"},
                {31, "Flags"}, {38, "SerNum"}, {46, "DOS"},    {51, "Quit"}};
            for (auto [col, title] : titles)
                EXPECT_EQ(hl::text(4, col, static_cast<int>(std::string(title).size())), title)
                    << "column " << col;
            EXPECT_EQ(hl::attrAt(4, 9), look.bar);
            // Column 70 lies beyond "Quit", which ends at 54: the bar's colour must run on past
            // the last title.
            EXPECT_EQ(hl::attrAt(4, 70), look.bar);
            EXPECT_EQ(hl::attrAt(1, 1), look.frame);
            EXPECT_EQ(hl::charAt(1, 1), 0xC9);
            EXPECT_EQ(hl::text(1, 35, 10), " Tornelix ");
            EXPECT_EQ(hl::attrAt(1, 36), look.title);
            EXPECT_EQ(hl::text(1, 64, 14), " version v1.0 ");
            EXPECT_EQ(hl::attrAt(1, 64), look.frame);
            EXPECT_EQ(hl::text(3, 66, 13), " <F1> = Help ");
            EXPECT_EQ(hl::attrAt(3, 66), 0x71);
            EXPECT_EQ(hl::charAt(3, 2), 196);
            EXPECT_EQ(hl::attrAt(3, 2), 0x71);
            // In code page 437 these three are the joints of a single line with the double side
            // walls and with the wall that goes down from column 40.
            EXPECT_EQ(hl::charAt(5, 1), 199);
            EXPECT_EQ(hl::charAt(5, 80), 182);
            EXPECT_EQ(hl::charAt(5, 40), 194);
            for (int row = 6; row <= 24; ++row) EXPECT_EQ(hl::charAt(row, 40), 179) << row;
            // The inner wall ends in a joint with the double bottom line, so its last character
            // differs from the 179 of rows 6 to 24.
            EXPECT_EQ(hl::charAt(25, 40), 207);
            EXPECT_EQ(hl::attrAt(12, 20), 0x0F);
            EXPECT_EQ(platform::bios::displayPage(), 0);
            hl::press("q");
        }},
        look.adapter);
    EXPECT_EQ(r.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Adapters, StartScreen,
                         ::testing::Values(Look{Adapter::Color, 0x71, 0x1E, 0x4E},
                                           Look{Adapter::Mono, 0x07, 0x70, 0x0F}),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

// The step list is empty because the program must end by itself, without waiting for a key. The
// exit code is 0 here too, so only the printed text tells this end from Quit.
TEST_F(Startup, NoRoomForTheMenuTableEndsBeforeAnyMenu) {
    auto r = runMain({}, {}, Adapter::Color, 128);
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(tx::test::capturedStdout().find("There is not enough memory for the menu\nMem="),
              std::string::npos)
        << tx::test::capturedStdout();
    EXPECT_NE(tx::test::capturedStdout().find(", needed=25140\n"), std::string::npos);
}

} // namespace
} // namespace appscenario

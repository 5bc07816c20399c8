// F1 help pages and the About overview, through the whole program.
#include "tests/scenario/app_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace appscenario {
namespace {

using platform::bios::Adapter;

class Help : public AppScenario {};

// The run has no arguments, so the page has to show the built-in values: 9999 copies, all three
// flags off, and a serial number that starts at 0 and goes up by 1.
TEST_F(Help, AboutRightAfterStartUpShowsTheDefaults) {
    auto r = runMain({}, {[] { hl::press("a"); },
                          [] {
                              EXPECT_TRUE(shows("Num Copies: 9999  Current Copy: 0000"))
                                  << screen();
                              EXPECT_TRUE(shows("Format all: N  Overwrite: N  Erase: N"));
                              EXPECT_TRUE(shows("  Posn: 00000000  Start #: 0  Inc by: 1"));
                              hl::press("x");
                          },
                          [] { hl::press("q"); }});
    EXPECT_EQ(r.exitCode, 0);
}

TEST_F(Help, AboutShowsTheOverview) {
    std::string before;
    // The numbers follow their letters directly here, without an equals sign. The position is
    // given in decimal and shown in hexadecimal, so 255 has to appear as 000000FF.
    auto r = runMain({"/O", "/N=SN.DAT", "/P255", "/#42", "/I3"},
                     {[&] {
                          before = screen();
                          hl::press("a");
                      },
                      [&] {
                          EXPECT_TRUE(shows(" ABOUT ")) << screen();
                          EXPECT_TRUE(shows("Source: " + dosDir + "\\"));
                          EXPECT_TRUE(shows("Dest  : A:"));
                          EXPECT_TRUE(shows("  Parm: A:"));
                          EXPECT_TRUE(shows("Format all: N  Overwrite: Y  Erase: N"));
                          EXPECT_TRUE(shows("Num Copies: 9999  Current Copy: 0000"));
                          EXPECT_TRUE(shows("Serial Number filename: SN.DAT"));
                          EXPECT_TRUE(shows("  Posn: 000000FF  Start #: 42  Inc by: 3"));
                          EXPECT_TRUE(shows("Press any key..."));
                          hl::press("F1"); // closes it like any other key
                      },
                      [&] {
                          // The picture taken before the page opened must come back whole, so the
                          // page has to restore all it covered. It also shows that F1 closed the
                          // page and did not open a help page in its place.
                          EXPECT_EQ(screen(), before);
                          hl::press("q");
                      }});
    EXPECT_EQ(r.exitCode, 0);
}

TEST_F(Help, OverviewCutsALongSourceAt60Characters) {
    std::string host = hostDir, dos = dosDir;
    // Names of eight letters fit the DOS 8.3 form, so the host path and the DOS path can be built
    // side by side from the same parts.
    for (const char* part : {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD", "EEEEEEEE"}) {
        host += "/";
        host += part;
        dos += "\\";
        dos += part;
    }
    std::filesystem::create_directories(host);
    // The path has 15 + 5 * 9 = 60 characters and its closing backslash makes 61. With the 8 of
    // "Source: " the line would be 69 long. The cut at 60 leaves 52 characters of the path, which
    // end with the backslash after DDDDDDDD.
    const std::string line = ("Source: " + dos + "\\").substr(0, 60);
    auto r = runMain({dos}, {[] { hl::press("a"); },
                             [&] {
                                 int row = rowOf(line);
                                 // A fatal assertion leaves this step alone, not the whole test,
                                 // and keeps rowText from being asked for row 0.
                                 ASSERT_NE(row, 0) << screen();
                                 EXPECT_EQ(hl::rowText(row).find(dos + "\\"), std::string::npos);
                                 hl::press("x");
                             },
                             [] { hl::press("q"); }});
    EXPECT_EQ(r.exitCode, 0);
}

// One entry of the menu bar with the title of its help page and a piece of its text. The text may
// stand anywhere on the page: the one for Flags is its third point.
struct BarHelp {
    int rights; // Right presses from Go
    const char* title;
    const char* firstLine;
};
void PrintTo(const BarHelp& h, std::ostream* os) {
    *os << '"' << h.title << '"';
}

class HelpOnTheBar : public AppScenario, public ::testing::WithParamInterface<BarHelp> {};

TEST_P(HelpOnTheBar, F1OnAClosedEntryShowsItsPage) {
    const BarHelp h = GetParam();
    std::vector<hl::Step> steps;
    // One press per wait moves the highlight along the bar without opening a pull-down, so F1 then
    // finds a closed entry.
    for (int k = 0; k < h.rights; ++k) steps.push_back([] { hl::press("Right"); });
    std::string before;
    steps.push_back([&] {
        // Taken after the moves, so that the comparison at the end includes the highlight on the
        // chosen entry.
        before = screen();
        hl::press("F1");
    });
    steps.push_back([&] {
        EXPECT_TRUE(shows(h.title)) << screen();
        EXPECT_TRUE(shows(h.firstLine)) << screen();
        EXPECT_TRUE(shows("Press any key..."));
        EXPECT_TRUE(hl::cursorVisible());
        hl::press("Space");
    });
    steps.push_back([&] {
        EXPECT_EQ(screen(), before);
        hl::press("q");
    });
    auto r = runMain({}, steps);
    EXPECT_EQ(r.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HelpOnTheBar,
    ::testing::Values(
        BarHelp{0, " HELP: GO ", "GO will start the copying process.  If the source"},
        BarHelp{1, " HELP: ABOUT ", "ABOUT will display all of the current settings"},
        BarHelp{2, " HELP: COPIES ", "COPIES is used to set the total number of"},
        BarHelp{3, " HELP: PATHS ", "PATHS is used to set the paths and filenames"},
        BarHelp{4, " HELP: FLAGS ", "   3)  Always erase all destination drive files"},
        BarHelp{5, " HELP: SERIAL NUMBERS ", "\"on the fly\": every copy gets a number of its"},
        BarHelp{6, " HELP: DOS ", "DOS will write the current heap to disk,"},
        BarHelp{7, " HELP: QUIT ", "QUIT will exit this application."}),
    [](const auto& info) {
        std::string t = info.param.title; // " HELP: SERIAL NUMBERS "
        // Cuts the 7 characters of " HELP: " in front and the one blank behind, so " HELP: SERIAL
        // NUMBERS " with its 22 characters leaves the 14 of "SERIAL NUMBERS".
        return tx::test::caseName(t.substr(7, t.size() - 8));
    });

// The pages of the SerNum items say what each setting does.
TEST_F(Help, EachSerNumItemHasItsPage) {
    // The order is that of the items in the pull-down, because the loop goes from one to the next
    // with Down.
    const std::pair<const char*, const char*> pages[] = {
        {" HELP: SN FILENAME", "modify.  It is one of the source files; an"},
        {" HELP: START SN ", "drop into the SN Filename.  The first copy"},
        {" HELP: SN INCREMENT ", "Copy 2 gets the starting number plus the"},
        {" HELP: SN POSITION ", "with --serial-binary it is written there as"}};
    std::vector<hl::Step> steps{[] { hl::press("s"); }};
    for (const auto& [title, line] : pages) {
        steps.push_back([] { hl::press("F1"); });
        steps.push_back([title, line] {
            EXPECT_TRUE(shows(title)) << screen();
            EXPECT_TRUE(shows(line)) << screen();
            hl::press("x");
        });
        steps.push_back([] { hl::press("Down"); });
    }
    // The last round has added a Down with no item left to look at. It is replaced by the Esc that
    // closes the pull-down, so that q reaches the bar.
    steps.back() = [] { hl::press("Esc"); };
    steps.push_back([] { hl::press("q"); });
    auto r = runMain({}, steps);
    EXPECT_EQ(r.exitCode, 0);
}

// Down moves from Source to Destination. The first Esc may close the help page alone: the
// pull-down has to be there unchanged afterwards, and a second Esc closes it.
TEST_F(Help, F1OnAnItemShowsTheItemsPageAndTheMenuStaysIntact) {
    std::string before;
    auto r =
        runMain({}, {[] { hl::press("p"); }, [] { hl::press("Down"); },
                     [&] {
                         before = screen();
                         hl::press("F1");
                     },
                     [] {
                         EXPECT_TRUE(shows(" HELP: DESTINATION ")) << screen();
                         EXPECT_TRUE(shows("With this version, only drives A and B are allowed."));
                         hl::press("Esc");
                     },
                     [&] {
                         EXPECT_EQ(screen(), before);
                         hl::press("Esc");
                     },
                     [] { hl::press("q"); }});
    EXPECT_EQ(r.exitCode, 0);
}

TEST_F(Help, F1InsideAnInputBoxLeavesTheBoxAndItsCursor) {
    std::string before;
    // Filled in by one step and compared in a later one, so they live in the test body and are
    // captured by reference.
    int row = 0, col = 0;
    // reached with the cursor keys, so that the menu loop has made Copies current
    auto r = runMain({}, {[] { hl::press("Right"); }, [] { hl::press("Right"); },
                          [] { hl::press("Enter"); },
                          [&] {
                              before = screen();
                              row = hl::cursorRow();
                              col = hl::cursorCol();
                              hl::press("F1");
                          },
                          [] {
                              EXPECT_TRUE(shows(" HELP: COPIES ")) << screen();
                              hl::press("x");
                          },
                          [&] {
                              // The x that closed the page must not land in the box as typed text,
                              // and the cursor has to be back where editing stopped.
                              EXPECT_EQ(screen(), before);
                              EXPECT_EQ(hl::cursorRow(), row);
                              EXPECT_EQ(hl::cursorCol(), col);
                              EXPECT_TRUE(hl::cursorVisible());
                              hl::press("Esc");
                          },
                          [] { hl::press("q"); }});
    EXPECT_EQ(r.exitCode, 0);
}

class HelpBeforeTheMenuLoop : public AppScenario, public ::testing::WithParamInterface<Adapter> {};

TEST_P(HelpBeforeTheMenuLoop, ShowsAnEmptyPageOverTheStartUpAlert) {
    // The unknown option /x brings up an alert before the menu loop has made any entry current.
    // runMain has set the help number to 0, and F1 then shows a page without title or text.
    auto r = runMain({"/x"},
                     {[&] {
                          EXPECT_TRUE(shows("Not all parameters processed.")) << screen();
                          hl::press("F1");
                      },
                      [] {
                          // a box of two lines: an empty one and "Press any key..."
                          EXPECT_EQ(hl::charAt(6, 30), 0xC9) << screen();
                          EXPECT_EQ(hl::text(7, 31, 18), std::string(18, ' '));
                          EXPECT_EQ(hl::text(8, 32, 16), "Press any key...");
                          EXPECT_EQ(hl::charAt(9, 30), 0xC8);
                          hl::press("x");
                      },
                      [&] {
                          // With the corner gone from this cell, the help page has closed.
                          EXPECT_NE(hl::charAt(6, 30), 0xC9) << screen();
                          // Esc closes the alert if the help key has not; the bar ignores it
                          hl::press("Esc");
                      },
                      [] { hl::press("q"); }},
                     GetParam());
    EXPECT_EQ(r.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Adapters, HelpBeforeTheMenuLoop,
                         ::testing::Values(Adapter::Color, Adapter::Mono),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

TEST_F(Help, F1OverAQuestionLeavesTheAlertAndItsCursor) {
    std::string before;
    int row = 0, col = 0;
    // End goes to Quit, the last entry, and Left steps back to DOS. Going there with the cursor
    // keys makes DOS the current entry, whose page F1 must show over the question.
    auto r = runMain({}, {[] { hl::press("End"); }, [] { hl::press("Left"); },
                          [] { hl::press("Enter"); },
                          [&] {
                              EXPECT_TRUE(shows("Are you sure [Y/N]? N")) << screen();
                              before = screen();
                              row = hl::cursorRow();
                              col = hl::cursorCol();
                              hl::press("F1");
                          },
                          [] {
                              EXPECT_TRUE(shows(" HELP: DOS ")) << screen();
                              // F1 is pressed again to close the page. It must count as any key
                              // and not open a second page, and the question must still be waiting
                              // for its answer.
                              hl::press("F1");
                          },
                          [&] {
                              EXPECT_EQ(screen(), before);
                              // The cursor has to return to the answer, where the n of the next
                              // key press declines the shell.
                              EXPECT_EQ(hl::cursorRow(), row);
                              EXPECT_EQ(hl::cursorCol(), col);
                              hl::press("n");
                          },
                          [] { hl::press("q"); }});
    EXPECT_EQ(r.exitCode, 0);
}

} // namespace
} // namespace appscenario

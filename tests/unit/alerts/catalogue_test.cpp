/*
 * Drives SHOWALERT on a headless screen and checks what an alert draws, which keys close it and
 * what it leaves in the SYSIO and NRECALERT globals. The alerts work on that global state, so
 * startAlerts has to run before one is shown. A script step runs when the program waits for a key:
 * it looks at the screen, often with find to locate the box by its title, and types the next key.
 * The answer is read once runScript has returned, from CHALERTKEYTYPED and, for a stop, from
 * FALERTSTOPPED.
 */
#include "alerts/alerts0.h"

#include "platform/rtl/heap.h"
#include "tests/unit/sysio/fixture.h"

#include <string>
#include <vector>

using namespace ALERTS0;
using namespace sysiotest;

namespace {

// The width counts the text area only, without margin and frame. In each row of the table it
// equals the longest of the title and the lines: alert 1 gets 34 from its first line, alert 3 gets
// 23 from its title.
struct Entry {
    std::uint16_t cls, num;
    const char* sapp; // SAPPALERTSTR, or nullptr
    std::string title;
    std::vector<std::string> lines;
    std::uint16_t width;
    char yesNoDefault; // 0 for an any-key alert
};

// Where the title starts on the displayed page; {0, 0} when it is not there.
std::pair<int, int> find(const std::string& title) {
    // Rows and columns count from 1. The column limit keeps the whole title on the row: one of 22
    // characters can start at column 59 at the latest, as 59 + 22 - 1 = 80.
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c + static_cast<int>(title.size()) - 1 <= 80; ++c)
            if (hl::text(r, c, static_cast<int>(title.size())) == title) return {r, c};
    return {0, 0};
}

// The same adapter goes to both calls, so that the alert settings fit the screen they are drawn
// on. The key tests call this again for each case to start afresh.
void startAlerts(platform::bios::Adapter adapter = platform::bios::Adapter::Color) {
    startScreen(adapter);
    INITALERTS(adapter == platform::bios::Adapter::Mono);
}

TEST(Catalogue, EveryEntryShowsItsTitleLinesAndWidth) {
    startAlerts();
    // a heap, so alert 2 has a figure to show
    platform::rtl::FreePtr = platform::pc::FarPtr(0x9000, 0);
    std::string mem = std::to_string(platform::rtl::maxAvail());
    // The alert shows at least six digits with leading zeros, 52340 as 052340. The min keeps the
    // unsigned subtraction from wrapping when the figure is longer than that.
    mem.insert(0, 6 - std::min<std::size_t>(6, mem.size()), '0');
    const std::string any = "Press any key...";
    // Rows without lines are numbers that have no text; they show a NOTE title with #0. In the DOS
    // rows that have text, the number comes from sapp: 152 gives #152, while I/O, which is no
    // number, gives #0.
    const std::vector<Entry> table = {
        {2,
         1,
         nullptr,
         "ERROR: APPLICATION #1",
         {"The source path contains more than", "354k of files.  Choose another", "source path."},
         34,
         0},
        {2,
         2,
         nullptr,
         "ERROR: APPLICATION #2",
         {"There is not enough memory for", "the source files.  Mem=" + mem, "", any},
         30,
         0},
        {2,
         3,
         nullptr,
         "CAUTION: APPLICATION #3",
         {"Disk is not empty...", "Erase [Y/N]? Y"},
         23,
         'Y'},
        {2,
         4,
         nullptr,
         "CAUTION: APPLICATION #4",
         {"Source files found on destination...", "Overwrite [Y/N]? Y"},
         36,
         'Y'},
        {2,
         5,
         nullptr,
         "ERROR: APPLICATION #5",
         {"Not enough space on destination", "diskette for source files.", "", any},
         31,
         0},
        {2,
         6,
         nullptr,
         "CAUTION: APPLICATION #6",
         {"Disk not formatted or", "unknown media.", "", "Proceed with Format [Y/N]? Y"},
         28,
         'Y'},
        {2,
         8,
         nullptr,
         "NOTE: APPLICATION #8",
         {"All of source bytes not written - ", "may be bad diskette.", "", "Press any key,"},
         34,
         0},
        {2,
         9,
         "/Q /Z",
         "ERROR: APPLICATION #9",
         {"Not all parameters processed.", "/Q /Z", "", any},
         29,
         0},
        {2,
         10,
         nullptr,
         "ERROR: APPLICATION #10",
         {"Drive not ready... please close", "the drive door.", "",
          "Press any key... <Esc>=abort..."},
         31,
         0},
        {2,
         11,
         nullptr,
         "NOTE: APPLICATION #11",
         {"Insert diskette in destination drive...", "", "Press any key... <Esc>=abort..."},
         39,
         0},
        {2, 12, nullptr, "NOTE: APPLICATION #12", {"Value conversion error.", "", any}, 23, 0},
        {2,
         13,
         "1..9999",
         "ERROR: APPLICATION #13",
         {"NUMBER OUT OF RANGE:", "The number entered must be in", "the range of [1..9999].", "",
          any},
         29,
         0},
        {2,
         14,
         nullptr,
         "ERROR: APPLICATION #14",
         {"Source not specified or", "doesn't exist.", "", any},
         23,
         0},
        {2,
         15,
         nullptr,
         "ERROR: APPLICATION #15",
         {"Only drives A: or B: are supported.", "", any},
         35,
         0},
        {2,
         16,
         nullptr,
         "ERROR: APPLICATION #16",
         {"Format not specified or", "doesn't exist.", "", any},
         23,
         0},
        {2,
         17,
         nullptr,
         "CAUTION: APPLICATION #17",
         {"SHELL TO DOS:", "Are you sure [Y/N]? N"},
         24,
         'N'},
        {2, 18, nullptr, "ERROR: APPLICATION #18", {"Disk is write-protected.", "", any}, 24, 0},
        {2, 19, nullptr, "ERROR: APPLICATION #19", {"Format failed!", "", any}, 22, 0},
        {1, 0, "152", "ERROR: DOS #152", {"Unknown I/O error found.", "", any}, 24, 0},
        {1, 0, "I/O", "ERROR: DOS #0", {"Unknown I/O error found.", "", any}, 24, 0},
        {2,
         20,
         "0007",
         "CAUTION: APPLICATION #20",
         {"This diskette already holds copy 0007.", "Write it again [Y/N]? N"},
         38,
         'N'},
        {2, 7, nullptr, "NOTE: APPLICATION #0", {}, 20, 0},
        {2,
         21,
         "/dev/loop3, 64 MB",
         "ERROR: APPLICATION #21",
         {"Not a removable drive: /dev/loop3, 64 MB", "A fixed disk is not written as a",
          "diskette (--allow-fixed-disks).", "", any},
         40,
         0},
        {2,
         22,
         "A:\\",
         "ERROR: APPLICATION #22",
         {"The source A:\\ is damaged:", "files share clusters, chains break off",
          "or two have one name.  Repair it first.", "", any},
         39,
         0},
        {2,
         5,
         "300 root entries needed, 224 free.",
         "ERROR: APPLICATION #5",
         {"Not enough space on destination", "diskette for source files.",
          "300 root entries needed, 224 free.", "", any},
         34,
         0},
        {2,
         23,
         "No source file SERIAL.DAT.",
         "ERROR: APPLICATION #23",
         {"This copy cannot be numbered:", "No source file SERIAL.DAT.", "", any},
         29,
         0},
        {2,
         24,
         "DOS error 5 on C:\\LOG.TSV",
         "NOTE: APPLICATION #24",
         {"The copy log cannot be written:", "DOS error 5 on C:\\LOG.TSV",
          "The copies go on without it.", "", any},
         31,
         0},
        {2,
         25,
         "DSKA####.IMG",
         "ERROR: APPLICATION #25",
         {"No number is left for a new image:", "every DSKA####.IMG", "of the series is there.", "",
          any},
         34,
         0},
        {2,
         26,
         "C:\\OUT\\",
         "ERROR: APPLICATION #26",
         {"The destination folder is not there:", "C:\\OUT\\", "", any},
         36,
         0},
        {2, 27, nullptr, "NOTE: APPLICATION #0", {}, 20, 0},
        {0, 3, nullptr, "NOTE: SYSTEM #0", {}, 15, 0},
        {1, 4, nullptr, "NOTE: DOS #0", {}, 12, 0},
    };
    for (const auto& e : table) {
        SCOPED_TRACE(e.title + " / " + std::to_string(e.num));
        // A row with a null sapp leaves SAPPALERTSTR as it was. Alert 5 shows an extra line when
        // it is given such a string, so its plain row stands before the first row that sets one.
        // Keep that order.
        if (e.sapp) SAPPALERTSTR = e.sapp;
        // An ASSERT inside a step leaves only that step, so this flag carries a missing title out
        // to the test itself.
        bool shown = false;
        std::vector<hl::Step> steps = {[&] {
            auto [row, col] = find(e.title);
            ASSERT_NE(row, 0) << hl::screenDump();
            shown = true;
            // the text area is exactly the width: blank to its end, then the frame
            EXPECT_EQ(hl::charAt(row, col + e.width), ' ');
            EXPECT_EQ(hl::charAt(row, col + e.width + 1), 186);
            for (std::size_t i = 0; i < e.lines.size(); ++i) {
                // Padding each line to the width catches leftovers behind a short one. No line in
                // the table may be longer than its width, or the unsigned subtraction would wrap.
                std::string padded = e.lines[i] + std::string(e.width - e.lines[i].size(), ' ');
                EXPECT_EQ(hl::text(row + 1 + static_cast<int>(i), col, e.width), padded);
            }
            // Line i stands at row + 1 + i, so this is the row of the last line, or of the title
            // when there are no lines. One blank row and the bottom edge of the frame follow.
            const int last = row + static_cast<int>(e.lines.size());
            EXPECT_EQ(hl::text(last + 1, col, e.width), std::string(e.width, ' '));
            EXPECT_EQ(hl::charAt(last + 2, col), 205);
            // the cursor sits right after the last line
            const int lastLen = e.lines.empty() ? static_cast<int>(e.title.size())
                                                : static_cast<int>(e.lines.back().size());
            EXPECT_EQ(hl::cursorRow(), last);
            EXPECT_EQ(hl::cursorCol(), col + lastLen);
            // An x closes an any-key alert, but a question ignores it and goes on waiting. The
            // Enter of the second step then picks the default, so the answer is Y or N.
            hl::type("x");
        }};
        if (e.yesNoDefault) steps.push_back([] { hl::press("Enter"); });
        runScript(steps, [&] { SHOWALERT(e.cls, e.num); });
        EXPECT_TRUE(shown);
        EXPECT_EQ(SYSIO::WALERTERROR, 0);
        EXPECT_EQ(SYSIO::CHALERTKEYTYPED, e.yesNoDefault ? e.yesNoDefault : 'x');
        // a request without text gets its width from the engine, on the screen only
        EXPECT_EQ(NRECALERT.WALERTBOXWIDTH, e.lines.empty() ? 0 : e.width);
        EXPECT_EQ(NRECALERT.WMESSAGETYPE, e.cls);
    }
}

// A folder destination keeps its files on Enter, and its question says so.
TEST(Catalogue, EraseQuestionOfAFolderDefaultsToNo) {
    startAlerts();
    // Set after startAlerts and still in force: the default is taken when the alert is shown, for
    // its text as well as for Enter.
    CHERASEDEFAULT = 'N';
    runScript({[] {
                  EXPECT_TRUE(hl::screenContains("Erase [Y/N]? N")) << hl::screenDump();
                  hl::press("Enter");
              }},
              [] { SHOWALERT(2, 3); });
    EXPECT_EQ(SYSIO::CHALERTKEYTYPED, 'N');
    // This also puts back the value the next test relies on, where Enter answers alert 3 with Y.
    CHERASEDEFAULT = 'Y';
    runScript({[] {
                  EXPECT_TRUE(hl::screenContains("Erase [Y/N]? Y")) << hl::screenDump();
                  hl::press("Enter");
              }},
              [] { SHOWALERT(2, 3); });
    EXPECT_EQ(SYSIO::CHALERTKEYTYPED, 'Y');
}

// Every kind of key against the questions (3, 4, 6, 17) and the diskette
// prompt (11). A question takes only the plain keys it names; the prompt takes
// any key. Ctrl+C and Ctrl+Break are Esc wherever Esc is taken, and close the
// questions of the copy cycle (all but 17) as a stop.
TEST(Catalogue, KeysAgainstTheQuestionsAndTheDiskettePrompt) {
    constexpr int NO = -1; // the key is ignored and the alert stays up
    constexpr int ESC = 27;
    // The columns a3 to a11 hold the answer expected in CHALERTKEYTYPED at the alert of that
    // number. A key without a character reaches the prompt as its scan code: Alt+2 becomes 79h,
    // the same value as y. At the questions such a key must count for nothing, or Alt+2 would
    // agree to erasing the diskette.
    struct Case {
        const char* key; // a key name, or nullptr for the raw word
        std::uint16_t word;
        int a3, a4, a6, a17, a11;
    } cases[] = {
        {"y", 0, 'y', 'y', 'y', 'y', 'y'},
        {"Y", 0, 'Y', 'Y', 'Y', 'Y', 'Y'},
        {"n", 0, 'n', 'n', 'n', 'n', 'n'},
        {"N", 0, 'N', 'N', 'N', 'N', 'N'},
        {"Enter", 0, 'Y', 'Y', 'Y', 'N', 0},
        {"Esc", 0, ESC, NO, NO, ESC, ESC},
        {"Ctrl+C", 0, ESC, ESC, ESC, ESC, ESC},
        {"Ctrl+Break", 0, ESC, ESC, ESC, ESC, ESC},
        {"x", 0, NO, NO, NO, NO, 'x'},
        {"1", 0, NO, NO, NO, NO, '1'},
        {"Space", 0, NO, NO, NO, NO, ' '},
        {"Ctrl+Y", 0, NO, NO, NO, NO, 25},
        {"Ctrl+N", 0, NO, NO, NO, NO, 14},
        {"Alt+Y", 0, NO, NO, NO, NO, 0x15},
        {"Alt+N", 0, NO, NO, NO, NO, 0x31},
        {"Alt+2", 0, NO, NO, NO, NO, 'y'},    // scan code 79h
        {"Shift+F6", 0, NO, NO, NO, NO, 'Y'}, // scan code 59h
        {"Alt+F7", 0, NO, NO, NO, NO, 'n'},   // scan code 6Eh
        {"F2", 0, NO, NO, NO, NO, 60},
        {"Ctrl+F10", 0, NO, NO, NO, NO, 0x67},
        {"!", 0, NO, NO, NO, NO, '!'},
        {nullptr, 0x0300, NO, NO, NO, NO, 3},   // Ctrl+2: NUL, scan code 3, no Ctrl+C
        {nullptr, 0x0059, NO, NO, NO, NO, 'Y'}, // "Y" typed as Alt + 8, 9 on the pad
    };
    for (const auto& c : cases) {
        const std::uint16_t nums[] = {3, 4, 6, 17, 11};
        const int want[] = {c.a3, c.a4, c.a6, c.a17, c.a11};
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE((c.key ? std::string(c.key) : "key word " + std::to_string(c.word)) +
                         " at alert " + std::to_string(nums[i]));
            startAlerts();
            const std::string title = "APPLICATION #" + std::to_string(nums[i]);
            bool stayed = false;
            // a key that answers leaves the second step unused
            runScript(
                {[&] {
                     if (c.key)
                         hl::press(c.key);
                     else
                         hl::key(c.word);
                 },
                 [&] {
                     // Reached only while the alert still waits, so it shows that the first key
                     // was ignored; the n then closes whichever of the five alerts it is. When the
                     // first key answers, this step stays over, and runScript is told to expect
                     // one left.
                     stayed = hl::screenContains(title);
                     hl::type("n");
                 }},
                [&] { SHOWALERT(2, nums[i]); }, want[i] == NO ? 0 : 1);
            if (want[i] == NO) {
                EXPECT_TRUE(stayed);
                EXPECT_EQ(SYSIO::CHALERTKEYTYPED, 'n');
            } else {
                EXPECT_EQ(SYSIO::CHALERTKEYTYPED, want[i]);
            }
            // The character after the plus sign separates Ctrl+C and Ctrl+Break from Ctrl+Y,
            // Ctrl+N and Ctrl+F10. A plain Esc closes some of these alerts too, but is not flagged
            // as a stop here.
            const bool stop = c.key && std::string(c.key).starts_with("Ctrl+") &&
                              (c.key[5] == 'C' || c.key[5] == 'B');
            EXPECT_EQ(SYSIO::FALERTSTOPPED, stop && nums[i] != 17);
        }
    }
}

// Keys typed before a question that leads to a write was on the screen answer
// nothing, whether they wait in the keyboard buffer or still in the back end;
// a stop typed ahead stops. Other alerts take them as before, and a key typed
// once the question shows answers it.
TEST(Catalogue, KeysTypedAheadAnswerNoQuestionThatLeadsToAWrite) {
    constexpr int ESC = 27;
    // The keys go in before the alert is shown. The expected answer is n when they had to be
    // dropped and the alert waited for the script's step; otherwise it is the key that closed the
    // alert without a wait. In the row y, Esc, y the stop counts although other keys stand around
    // it.
    struct Case {
        std::uint16_t alert;
        std::vector<const char*> ahead;
        bool inBackEnd; // still held by the back end, not yet in the buffer
        int want;       // 'n' the step's key: the alert waited
        // Esc pressed at a visible question closes it without this flag, as the test above
        // expects; Esc typed ahead of the question does set it.
        bool stopped;
    } cases[] = {
        {3, {"y"}, false, 'n', false},
        {3, {"y", "Enter"}, true, 'n', false},
        {4, {"Enter"}, false, 'n', false},
        {6, {"y"}, true, 'n', false},
        {11, {"Enter"}, false, 'n', false},
        {11, {"x"}, true, 'n', false},
        {20, {"y"}, false, 'n', false},
        {3, {"Esc"}, false, ESC, true},
        {3, {"y", "Esc", "y"}, true, ESC, true},
        {4, {"Ctrl+C"}, true, ESC, true},
        {6, {"F1", "Ctrl+Break"}, false, ESC, true},
        {11, {"Esc"}, true, ESC, true},
        {17, {"y"}, false, 'y', false},
        {10, {"x"}, true, 'x', false},
    };
    for (const auto& c : cases) {
        std::string trace = "alert " + std::to_string(c.alert) + (c.inBackEnd ? ", held:" : ":");
        for (const char* k : c.ahead) trace += std::string(" ") + k;
        SCOPED_TRACE(trace);
        startAlerts();
        const std::string title = "APPLICATION #" + std::to_string(c.alert);
        bool shown = false;
        runScript(
            {[&] {
                shown = hl::screenContains(title);
                hl::type("n");
            }},
            [&] {
                // A pressed key waits in the keyboard buffer, one typed ahead stays with the back
                // end until it is fetched. SHOWALERT has to deal with both places before it may
                // take an answer.
                for (const char* k : c.ahead) c.inBackEnd ? hl::typeAhead(k) : hl::press(k);
                SHOWALERT(2, c.alert);
            },
            c.want == 'n' ? 0 : 1);
        EXPECT_EQ(SYSIO::CHALERTKEYTYPED, c.want);
        EXPECT_EQ(SYSIO::FALERTSTOPPED, c.stopped);
        if (c.want == 'n') {
            EXPECT_TRUE(shown);
        }
        // Keys behind the one that decided must be gone as well: the last y of y, Esc, y could
        // otherwise answer the next question.
        EXPECT_EQ(hl::instance().keysHeld(), 0u);
    }
}

int g_helpShown;
// As the application's help page does: it shows, and takes the key that closes it.
void helpPage() {
    ++g_helpShown;
    while (!SYSIO::FKEYREADY()) SYSIO::UPDATESCREEN();
    // Takes the key that ended the wait. Left unread, the Esc would go on to the prompt beneath
    // and answer it.
    SYSIO::READKBD();
}

// Alt+M and F1 at the diskette prompt, each closed with Esc: the prompt is
// still waiting afterwards, on colour (alert on page 3) and mono screens, and
// the memory box shows on the page the operator sees.
TEST(Catalogue, MemoryBoxAndHelpAtAnAlertAnswerNothing) {
    for (auto adapter : {platform::bios::Adapter::Color, platform::bios::Adapter::Mono}) {
        SCOPED_TRACE(adapter == platform::bios::Adapter::Mono ? "mono" : "colour");
        startAlerts(adapter);
        SYSIO::PMAINHELP = helpPage;
        g_helpShown = 0;
        const std::string prompt = "Insert diskette in destination drive...";
        runScript({[] { hl::press("Alt+M"); },
                   [&] {
                       EXPECT_TRUE(hl::screenContains(" MEMORY ")) << hl::screenDump();
                       EXPECT_TRUE(hl::screenContains("Total available memory"));
                       hl::press("Esc");
                   },
                   [&] {
                       // The Esc closed the memory box alone. The prompt accepts Esc as an answer
                       // too, so its text must still be there.
                       EXPECT_FALSE(hl::screenContains(" MEMORY ")) << hl::screenDump();
                       EXPECT_TRUE(hl::screenContains(prompt)) << hl::screenDump();
                       hl::press("F1");
                   },
                   [] { hl::press("Esc"); },
                   [&] {
                       EXPECT_EQ(g_helpShown, 1);
                       EXPECT_TRUE(hl::screenContains(prompt)) << hl::screenDump();
                       hl::type("k");
                   }},
                  [] { SHOWALERT(2, 11); });
        EXPECT_EQ(SYSIO::CHALERTKEYTYPED, 'k');
        EXPECT_FALSE(hl::screenContains(prompt));
    }
}

TEST(Catalogue, MonochromeAlertsUseThePageAndTheirColours) {
    startAlerts(platform::bios::Adapter::Mono);
    EXPECT_EQ(SYSIO::WALERTPAGE, 0);
    fillPattern(0);
    SYSIO::UPDATESCREEN();
    // On a mono screen the alert is drawn over page 0 itself, so the bytes under it have to be put
    // back. The snapshot is taken after the pattern is filled in and the screen updated, and the
    // comparison after the alert wants -1, no difference.
    const auto before = pageBytes(0);
    runScript({[] {
                  EXPECT_EQ(platform::bios::displayPage(), 0);
                  auto [row, col] = find("ERROR: APPLICATION #18");
                  ASSERT_NE(row, 0);
                  // The title is bright white (0Fh), the text normal (07h) and the frame in
                  // reverse (70h). The top edge of the frame lies two rows above the title.
                  EXPECT_EQ(hl::attrAt(row, col), 0x0F);
                  EXPECT_EQ(hl::attrAt(row + 1, col), 0x07);
                  EXPECT_EQ(hl::attrAt(row - 2, col), 0x70); // frame
                  hl::type(" ");
              }},
              [] { SHOWALERT(2, 18); });
    EXPECT_EQ(firstDiff(pageBytes(0), before), -1);

    startAlerts(platform::bios::Adapter::Color);
    EXPECT_EQ(SYSIO::WALERTPAGE, 3);
    EXPECT_EQ(SYSIO::ARECALERTSETTING[2][0].BBOXBORDERCOLOR, 0x4E);
}

TEST(Catalogue, TextBeyondTheBlockIsCutToWholeLines) {
    startAlerts();
    const auto block = ACHTEXT;
    // The 64 bytes directly behind the text block are recorded before and after the call; a
    // difference means a write past its end.
    std::vector<std::uint8_t> beyond(64), after(64);
    platform::pc::mem().read(block.plus(CONALERTTEXTSIZE), beyond.data(), beyond.size());
    for (std::uint16_t i = 1; i <= CONMAXALERTLINES; ++i)
        ALERTSTRING[i] = std::string(75, static_cast<char>('A' + i));
    NRECALERT = ORGRECALERT;
    SETGENERALALERT(CONMAXALERTLINES, SYSIO::CONNOTEALERT, 1);
    // 13 lines of 76 bytes fit in 1000, a 14th would not
    EXPECT_EQ(NRECALERT.WALERTNUMLINES, 13);
    EXPECT_EQ(NRECALERT.WTEXTSIZE, 13 * 76);
    EXPECT_EQ(NRECALERT.WALERTBOXWIDTH, 75);
    EXPECT_EQ(platform::pc::mem().byte(block.plus(13 * 76 - 1)), 10);
    EXPECT_EQ(platform::pc::mem().byte(block.plus(13 * 76 - 2)), 'A' + 13);
    EXPECT_EQ(platform::pc::mem().byte(block.plus(13 * 76)), 0);
    platform::pc::mem().read(block.plus(CONALERTTEXTSIZE), after.data(), after.size());
    EXPECT_EQ(beyond, after);
    // a long variable part is cut to 75 when stored
    SAPPALERTSTR = std::string(200, 'v');
    SETAPPALERT9();
    EXPECT_EQ(ALERTSTRING[2].length(), 75u);
    EXPECT_EQ(NRECALERT.WALERTBOXWIDTH, 75);
}

} // namespace

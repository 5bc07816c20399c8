// Preparing the destination: not-ready drives, formatting, used diskettes and
// their erase, files to overwrite and the room check.
#include "platform/dos/dos.h"
#include "program/copyengine.h"
#include "program/settings.h"
#include "tests/scenario/copy_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace copyscenario {
namespace {

namespace fs = std::filesystem;

// Puts the diskette image into a given state, such as missing, blank, write-protected, used or
// nearly full, then runs GO and answers the alerts with scripted keys. The steps must follow the
// order in which the program asks, and an expectThen step names the text due on the screen before
// its key is pressed. A refused diskette leads back to the insert prompt, which Esc has to leave
// before "q" can end the program. WCOPY tells whether the diskette was counted, and the image is
// read back to see what was written or left alone.
class Dest : public CopyScenario {
  protected:
    void SetUp() override {
        CopyScenario::SetUp();
        writeSource("NEW1.TXT", 2000, 0, 11);
        writeSource("NEW2.TXT", 10, 0, 12);
    }
    // Checks only the two source files and the file system, so files left over from before go
    // unnoticed. Tests that care about those compare mdirNames as well. It can also be called from
    // a step, before the next diskette replaces the image.
    void expectCopied() {
        EXPECT_EQ(mtype(imageA(), "NEW1.TXT"), contents(2000, 11));
        EXPECT_EQ(mtype(imageA(), "NEW2.TXT"), contents(10, 12));
        std::string report;
        EXPECT_TRUE(fsckClean(imageA(), &report)) << report;
    }
    // A FORMAT.BAT in the current folder (D:\) running the given shell lines.
    void formatScript(const std::string& body) {
        std::string path = host("FORMAT.BAT");
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before the program starts it.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        // The execute bit is needed for the script to be started as a program.
        fs::permissions(path, fs::perms::owner_all);
    }
};

// The destination window's lines below alert 10, joined with sep.
std::string belowAlert(const std::string& sep) {
    std::string all;
    for (int row = 17; row <= 24; ++row) {
        std::string l = destLine(row);
        // On a blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line
        // is erased and skipped below.
        l.erase(l.find_last_not_of(' ') + 1);
        if (!l.empty()) all += (all.empty() ? "" : sep) + l;
    }
    return all;
}

std::string withoutBlanks(std::string s) {
    std::erase(s, ' ');
    return s;
}

hl::Step setFormat(const char* path) {
    // Only the pointer is captured, so the text must outlive the run. The callers pass string
    // literals, which do.
    return [path] {
        TORNELIX::SFORMATCOMPATH = path;
        hl::press("g");
    };
}

TEST_F(Dest, NotReadyWaitsUntilADisketteAppearsAndAnEmptyOneIsWrittenAtOnce) {
    runMain({"D:\\SRC", "/C1"},
            {key("g"), key("Enter"), expectThen("Drive not ready... please close", "Enter"),
             [this] {
                 EXPECT_TRUE(shows("Drive not ready... please close")) << screen();
                 // the cause, in the destination window below the alert
                 EXPECT_EQ(belowAlert(" "), imageA() + " does not exist") << screen();
                 // The image appears while the alert is waiting, and Enter makes the program try
                 // the drive again. A formatted, empty diskette then raises no further question.
                 formattedImage(imageA());
                 hl::press("Enter");
             },
             [] {
                 EXPECT_EQ(TORNELIX::WCOPY, 1);
                 EXPECT_TRUE(destWindow().empty());
                 hl::press("q");
             }});
    expectCopied();
}

TEST_F(Dest, ACauseWiderThanTheWindowKeepsAllOfALongPath) {
    // The folder name of 45 characters is by itself wider than the 39 columns of the window, so
    // the path has to be broken whatever the length of hostDir.
    const std::string path = hostDir + "/" + std::string(45, 'd') + "/A.IMG";
    setenv("TORNELIX_DRIVE_A", path.c_str(), 1);
    runMain({"D:\\SRC", "/C1"},
            {key("g"), key("Enter"),
             [&] {
                 ASSERT_TRUE(shows("Drive not ready... please close")) << screen();
                 EXPECT_EQ(destLine(17), path.substr(0, 39)) << screen();
                 // Where the text wraps depends on the length of hostDir, so blanks are taken out
                 // of both sides and only the characters and their order are compared.
                 EXPECT_EQ(withoutBlanks(belowAlert("")), withoutBlanks(path + " does not exist"))
                     << screen();
                 hl::press("Esc");
             },
             expectThen("Insert diskette in destination drive...", "Esc"), key("q")});
}

TEST_F(Dest, EscWhileNotReadyRefusesTheDiskette) {
    runMain({"D:\\SRC", "/C1"},
            {key("g"), key("Enter"), expectThen("Drive not ready... please close", "Esc"),
             expectThen("Insert diskette in destination drive...", "Esc"), [] {
                 EXPECT_EQ(TORNELIX::WCOPY, 0);
                 hl::press("q");
             }});
    // The refusal must not create the missing image.
    EXPECT_FALSE(fs::exists(imageA()));
}

TEST_F(Dest, AnUnformattedDisketteIsFormattedAfterYes) {
    blankImage(imageA());
    runMain({"D:\\SRC", "/C1"}, {setFormat("Z:\\FORMAT.COM"), key("Enter"),
                                 expectThen("Disk not formatted or", "Enter"), [] {
                                     EXPECT_EQ(TORNELIX::WCOPY, 1);
                                     hl::press("q");
                                 }});
    expectCopied();
    // The exact list shows that the freshly formatted diskette holds nothing but the source files.
    EXPECT_EQ(mdirNames(imageA()), (std::vector<std::string>{"NEW1.TXT", "NEW2.TXT"}));
}

TEST_F(Dest, NoToTheFormatQuestionLeavesTheDisketteAlone) {
    blankImage(imageA());
    runMain({"D:\\SRC", "/C1"},
            {setFormat("Z:\\FORMAT.COM"), key("Enter"), expectThen("Disk not formatted or", "n"),
             expectThen("Insert diskette in destination drive...", "Esc"), [] {
                 EXPECT_EQ(TORNELIX::WCOPY, 0);
                 hl::press("q");
             }});
    std::ifstream f(imageA(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // 1474560 is 1440 * 1024, the size of the whole image. Comparing every byte shows that neither
    // the question nor the refusal wrote to it.
    EXPECT_EQ(bytes, std::string(1474560, '\0'));
}

TEST_F(Dest, NoFormatProgramGivesAlertSixteen) {
    blankImage(imageA());
    // An empty format path skips the yes or no question: the alert comes directly and its Enter
    // leads back to the insert prompt.
    runMain({"D:\\SRC", "/C1"},
            {setFormat(""), key("Enter"), expectThen("Format not specified or", "Enter"),
             expectThen("Insert diskette in destination drive...", "Esc"), key("q")});
    EXPECT_EQ(TORNELIX::WCOPY, 0);
}

TEST_F(Dest, AFormatProgramThatCannotStartGivesFormatFailed) {
    blankImage(imageA());
    // The question is still asked, because a path is set. That D:\GONE.COM does not exist shows
    // only when it is started after "y".
    runMain({"D:\\SRC", "/C1"},
            {setFormat("D:\\GONE.COM"), key("Enter"), key("y"),
             expectThen("Format failed!", "Enter"),
             expectThen("Insert diskette in destination drive...", "Esc"), key("q")});
    EXPECT_EQ(TORNELIX::WCOPY, 0);
}

TEST_F(Dest, WriteProtectedAfterTheFormatGivesAlertEighteenThenNineteen) {
    blankImage(imageA());
    // The script formats the image and then takes away its write permission, so the program finds
    // a valid diskette that it cannot write to. The && keeps a failed mformat from being followed
    // by the chmod.
    formatScript("mformat -i \"$TORNELIX_DRIVE_A\" -f 1440 :: && chmod a-w \"$TORNELIX_DRIVE_A\"");
    // The first Enter confirms the diskette, the second answers the format question with yes.
    runMain({"D:\\SRC", "/C1"},
            {setFormat("D:\\FORMAT.BAT"), key("Enter"), key("Enter"),
             expectThen("Disk is write-protected.", "Enter"), expectThen("Format failed!", "Enter"),
             expectThen("Insert diskette in destination drive...", "Esc"), key("q")});
    EXPECT_EQ(TORNELIX::WCOPY, 0);
    EXPECT_TRUE(fsckClean(imageA()));
    EXPECT_TRUE(mdirNames(imageA()).empty());
}

// The force flag formats every diskette without a question: unformatted,
// empty or holding files.
TEST_F(Dest, ForceFormatFormatsEveryDisketteWithoutAsking) {
    usedImage({{"OLD.TXT", 500}});
    runMain({"D:\\SRC", "/C2", "/F+Z:\\FORMAT.COM"},
            {key("g"), key("Enter"),
             [this] {
                 EXPECT_EQ(TORNELIX::WCOPY, 1);
                 // The first copy must be checked inside the step, since the blank image for the
                 // second copy overwrites it.
                 expectCopied();
                 EXPECT_EQ(mdirNames(imageA()), (std::vector<std::string>{"NEW1.TXT", "NEW2.TXT"}));
                 blankImage(imageA());
                 hl::press("Enter");
             },
             [] {
                 EXPECT_EQ(TORNELIX::WCOPY, 2);
                 hl::press("q");
             }});
    expectCopied();
}

struct EraseCase {
    const char* key;
    bool erased;
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// EraseCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const EraseCase& c, std::ostream* os) {
    *os << c.key;
}

class EraseQuestion : public Dest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(EraseQuestion, ListsTheFilesAndErasesOnlyAfterYes) {
    usedImage({{"OLD1.TXT", 700}, {"OLD2.TXT", 0}});
    const EraseCase c = GetParam();
    runMain({"D:\\SRC", "/C1"},
            {key("g"), key("Enter"),
             [c] {
                 EXPECT_TRUE(shows("Disk is not empty...")) << screen();
                 EXPECT_EQ(destWindow(), (std::vector<std::string>{"OLD1.TXT", "OLD2.TXT"}));
                 hl::press(c.key);
             },
             [] {
                 // Both answers end in a counted copy: "n" keeps the old files but does not refuse
                 // the diskette.
                 EXPECT_EQ(TORNELIX::WCOPY, 1);
                 hl::press("q");
             }});
    expectCopied();
    if (c.erased) {
        EXPECT_EQ(mdirNames(imageA()), (std::vector<std::string>{"NEW1.TXT", "NEW2.TXT"}));
    } else {
        EXPECT_EQ(mtype(imageA(), "OLD1.TXT"), contents(700, 100));
        EXPECT_EQ(mtype(imageA(), "OLD2.TXT"), "");
    }
}

// Enter counts as yes and Esc as no. The key also forms the test name, as in "yErases" or
// "EscKeeps", so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Answers, EraseQuestion,
                         ::testing::Values(EraseCase{"y", true}, EraseCase{"Enter", true},
                                           EraseCase{"n", false}, EraseCase{"Esc", false}),
                         [](const auto& info) {
                             return std::string(info.param.key) +
                                    (info.param.erased ? "Erases" : "Keeps");
                         });

TEST_F(Dest, EraseFlagErasesWithoutAsking) {
    usedImage({{"OLD1.TXT", 700}});
    // No step waits for the erase question, so the step after Enter already expects the finished
    // copy.
    runMain({"D:\\SRC", "/C1", "/E"}, {key("g"), key("Enter"), [] {
                                           EXPECT_EQ(TORNELIX::WCOPY, 1);
                                           hl::press("q");
                                       }});
    EXPECT_EQ(mdirNames(imageA()), (std::vector<std::string>{"NEW1.TXT", "NEW2.TXT"}));
}

// The label is no file: an erase leaves it and the copy goes ahead.
TEST_F(Dest, EraseKeepsTheVolumeLabel) {
    usedImage({{"OLD1.TXT", 700}}, "MYDISK");
    runMain({"D:\\SRC", "/C1"},
            {key("g"), key("Enter"), expectThen("Disk is not empty...", "y"), [] {
                 EXPECT_EQ(TORNELIX::WCOPY, 1);
                 hl::press("q");
             }});
    expectCopied();
    auto entries = rootEntries(imageA());
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].name, "MYDISK");
    // 0x08 is the volume label attribute of a FAT directory entry. mdirNames leaves such an entry
    // out, which is why the label is looked up in the raw root entries.
    EXPECT_EQ(entries[0].attr, 0x08);
    EXPECT_EQ(mdirNames(imageA()), (std::vector<std::string>{"NEW1.TXT", "NEW2.TXT"}));
}

// 1.44 MB FAT12: 2847 clusters of 512 bytes. A filler leaves `freeClusters`.
constexpr std::size_t CLUSTERS = 2847;

struct RoomCase {
    const char* title;
    std::size_t sourceSize;
    bool fits;
};
void PrintTo(const RoomCase& c, std::ostream* os) {
    *os << c.title;
}

class RoomCheck : public CopyScenario, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(RoomCheck, ComparesTheFreeBytesWithTheSourceSizes) {
    const RoomCase c = GetParam();
    writeSource("DATA.BIN", c.sourceSize, 0, 4);
    formattedImage(imageA());
    std::string filler = host("filler.bin");
    // The filler takes 2547 of the 2847 clusters and leaves 300, which is 153600 bytes. A source
    // of 153600 bytes just fits, one of 153601 is refused.
    std::ofstream(filler, std::ios::binary) << std::string((CLUSTERS - 300) * 512, 'x');
    mcopyTo(imageA(), filler, "FILLER.BIN");
    std::vector<hl::Step> steps{key("g"),
                                [] {
                                    // Checks the cluster arithmetic against the program's own
                                    // figure. A failed ASSERT leaves this step before Enter is
                                    // pressed.
                                    ASSERT_EQ(platform::dos::diskFree(1), 300 * 512);
                                    hl::press("Enter");
                                },
                                expectThen("Disk is not empty...", "n")};
    // A refusal shows two more screens, the alert and then the insert prompt, and each needs its
    // own key before the last step can press "q".
    if (!c.fits) {
        steps.push_back(expectThen("Not enough space on destination", "Enter"));
        steps.push_back(key("Esc"));
    }
    steps.push_back([c] {
        EXPECT_EQ(TORNELIX::WCOPY, c.fits ? 1 : 0);
        hl::press("q");
    });
    runMain({"D:\\SRC", "/C1"}, steps);
    EXPECT_TRUE(fsckClean(imageA()));
    if (c.fits) {
        EXPECT_EQ(mtype(imageA(), "DATA.BIN"), contents(c.sourceSize, 4));
    } else {
        EXPECT_EQ(mdirNames(imageA()), std::vector<std::string>{"FILLER.BIN"});
    }
}

INSTANTIATE_TEST_SUITE_P(Room, RoomCheck,
                         ::testing::Values(RoomCase{"ExactlyEqual", 300 * 512, true},
                                           RoomCase{"OneByteShort", 300 * 512 + 1, false}),
                         [](const auto& info) { return std::string(info.param.title); });

// SAME.BIN on the diskette is as large as the source's; the free space alone
// is too small, with SAME.BIN's size credited it fits.
struct OverwriteCase {
    const char* title;
    std::vector<std::string> args;
    const char* answer; // nullptr: no question
    bool copied;
};
void PrintTo(const OverwriteCase& c, std::ostream* os) {
    *os << c.title;
}

class Overwrite : public CopyScenario, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(Overwrite, CreditsSameNamedFilesOnlyWhenTheyWillBeReplaced) {
    const OverwriteCase c = GetParam();
    writeSource("SAME.BIN", 100000, 0, 5);
    formattedImage(imageA());
    std::string old = host("old.bin");
    // The old file has the same size but another seed than the source's (9 against 5), so the
    // contents at the end tell which of the two is on the diskette.
    std::ofstream(old, std::ios::binary) << contents(100000, 9);
    mcopyTo(imageA(), old, "SAME.BIN");
    std::string filler = host("filler.bin");
    // 100000 bytes take 196 clusters, and the filler leaves 100 more free. Those 51200 bytes are
    // too few for the source, but with the 100000 of the old file credited there are 151200.
    std::ofstream(filler, std::ios::binary) << std::string((CLUSTERS - 196 - 100) * 512, 'x');
    mcopyTo(imageA(), filler, "FILLER.BIN");

    std::vector<std::string> args{"D:\\SRC", "/C1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<hl::Step> steps{key("g"), key("Enter"), expectThen("Disk is not empty...", "n")};
    // Without an answer no step is added, as /O replaces the file without asking.
    if (c.answer) steps.push_back(expectThen("Source files found on destination...", c.answer));
    // Refusing the overwrite refuses the whole diskette: the insert prompt follows and WCOPY stays
    // 0.
    if (!c.copied) steps.push_back(expectThen("Insert diskette in destination drive...", "Esc"));
    steps.push_back([c] {
        EXPECT_EQ(TORNELIX::WCOPY, c.copied ? 1 : 0);
        hl::press("q");
    });
    runMain(args, steps);
    EXPECT_EQ(mtype(imageA(), "SAME.BIN"), contents(100000, c.copied ? 5 : 9));
    EXPECT_TRUE(fsckClean(imageA()));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Overwrite,
    ::testing::Values(OverwriteCase{"YesReplaces", {}, "y", true},
                      OverwriteCase{"NoRefusesAndKeepsTheFile", {}, "n", false},
                      OverwriteCase{"FlagReplacesWithoutAsking", {"/O"}, nullptr, true}),
    [](const auto& info) { return std::string(info.param.title); });

// The root folder of a diskette holds a fixed number of entries (224 on a
// 1.44 MB diskette, 112 on a 720 KB one): a source of more files than it has
// room for is refused with the count before anything is written, where the
// copy would have stopped at the first file without an entry. A file already
// on a used diskette keeps its own entry.
TEST_F(Dest, TheRootFolderMustHaveAnEntryForEveryFile) {
    // In the last case three files are on the diskette, so 224 - 3 = 221 entries are free. Of the
    // 223 source files NEW1.TXT reuses its own entry, so 222 are needed and one is lacking.
    struct Case {
        const char* what;
        int kb;
        std::vector<std::pair<std::string, std::size_t>> onDisk;
        int sourceFiles;     // NEW1.TXT and NEW2.TXT among them
        const char* refusal; // nullptr: written
    } cases[] = {
        {"one more than a 1.44 MB root holds",
         1440,
         {},
         225,
         "Root folder: 225 entries needed, 224 free."},
        {"a 720 KB root filled exactly", 720, {}, 112, nullptr},
        {"a used diskette, one file replaced",
         1440,
         {{"NEW1.TXT", 100}, {"OLD1.TXT", 100}, {"OLD2.TXT", 100}},
         223,
         "Root folder: 222 entries needed, 221 free."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Counting starts at 2 because SetUp already wrote NEW1.TXT and NEW2.TXT. For 225 files
        // this adds F2.TXT to F224.TXT, which are 223.
        for (int i = 2; i < c.sourceFiles; ++i) writeSource("F" + std::to_string(i) + ".TXT", 10);
        if (c.onDisk.empty()) {
            // mkfs.fat -C creates the image file itself and fails if it exists, so the image of
            // the case before has to go first.
            fs::remove(imageA());
            ASSERT_EQ(sh("mkfs.fat -C -F 12 '" + imageA() + "' " + std::to_string(c.kb)), 0);
        } else {
            usedImage(c.onDisk);
        }
        const std::string before = bytesOf(imageA());
        std::vector<hl::Step> steps = {key("g"), key("Enter")};
        // A used diskette brings two questions: "n" keeps the old files and their entries, then
        // "y" lets NEW1.TXT be replaced.
        if (!c.onDisk.empty()) {
            steps.push_back(expectThen("Erase [Y/N]?", "n"));
            steps.push_back(expectThen("Overwrite [Y/N]?", "y"));
        }
        if (c.refusal) {
            const std::string refusal = c.refusal;
            steps.push_back([refusal] {
                EXPECT_TRUE(shows("Not enough space on destination")) << screen();
                EXPECT_TRUE(shows(refusal)) << screen();
                hl::press("Enter");
            });
            steps.push_back(expectThen("Insert diskette in destination drive...", "Esc"));
        }
        steps.push_back([] { hl::press("q"); });
        runMain({"D:\\SRC", "/C1"}, steps);
        if (c.refusal) {
            // Comparing inside EXPECT_TRUE keeps a failure from printing both images in full, as
            // EXPECT_EQ would try to do.
            EXPECT_TRUE(bytesOf(imageA()) == before) << "written although refused";
        } else {
            EXPECT_EQ(mdirNames(imageA()).size(), static_cast<std::size_t>(c.sourceFiles));
            expectCopied();
        }
        // Takes the added files away again, so the next case starts from the two files of SetUp
        // and its count is right.
        for (int i = 2; i < c.sourceFiles; ++i) fs::remove(src("F" + std::to_string(i) + ".TXT"));
    }
}

} // namespace
} // namespace copyscenario

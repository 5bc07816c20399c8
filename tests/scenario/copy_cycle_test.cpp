// The copy cycle of GO and the status line on row 5.
#include "dirvideo/dirvideo.h"
#include "program/copyengine.h"
#include "program/settings.h"
#include "tests/scenario/copy_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace copyscenario {
namespace {

namespace fs = std::filesystem;

// Runs the program through runMain with scripted steps and checks how the copy count, the prompts
// and the status line on row 5 follow one another. A step first checks the screen or the TORNELIX
// globals and then presses the key that brings up the next state, so the order of the steps must
// match the order of the prompts. Diskettes are image files, swapped by a step while the program
// waits at its prompt. Once runMain has returned, the images put aside and the one still in the
// drive are read back and compared with the source.
class Cycle : public CopyScenario {
  protected:
    void SetUp() override {
        CopyScenario::SetUp();
        // The last argument is the seed of the file's bytes. expectCopy passes the same sizes and
        // seeds to contents(), so both places have to change together.
        writeSource("PROG.EXE", 40000, 0, 1);
        writeSource("README.TXT", 900, 0, 2);
    }
    // The diskette taken out is kept under its number; a fresh one goes in.
    void nextDiskette(int takenOut, bool writeProtected = false) {
        // The rename comes first, because the fresh image takes the same path and would otherwise
        // replace the finished copy.
        fs::rename(imageA(), host("DISK" + std::to_string(takenOut) + ".IMG"));
        formattedImage(imageA());
        // This replaces all permission bits, so no write permission is left. It has to follow the
        // formatting, which writes to the file.
        if (writeProtected) fs::permissions(imageA(), fs::perms::owner_read);
    }
    void expectCopy(const std::string& image) {
        EXPECT_TRUE(fsckClean(image)) << image;
        EXPECT_EQ(mtype(image, "PROG.EXE"), contents(40000, 1)) << image;
        EXPECT_EQ(mtype(image, "README.TXT"), contents(900, 2)) << image;
    }
};

// The line character takes several bytes in UTF-8, so std::string(n, c) cannot build the run and
// it is appended piece by piece.
std::string hlines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "─";
    return s;
}

// The path is set when the step runs, just before GO. With an empty path an unformatted diskette
// brings the alert about a missing format program instead of the format question.
hl::Step setFormatPathThenGo() {
    return [] {
        TORNELIX::SFORMATCOMPATH = "Z:\\FORMAT.COM";
        hl::press("g");
    };
}

std::string copyCounter() {
    // The copy part starts at column 60 with " Copy ", six cells, so the number begins at 66. Four
    // cells are read, which fits counts up to 9999.
    return hl::text(5, 66, 4, 0);
}

// The shown number and WCOPY part ways here: the write-protected third diskette fails while 0003
// is shown, WCOPY drops back to 2, and the next good diskette brings it to 3.
TEST_F(Cycle, ThreeCopiesWithAFailedThirdTakenBack) {
    formattedImage(imageA());
    auto r = runMain({"D:\\SRC", "/C3"},
                     {key("g"),
                      [] {
                          EXPECT_EQ(copyCounter(), "0000");
                          hl::press("Enter");
                      },
                      [this] {
                          EXPECT_EQ(copyCounter(), "0001");
                          nextDiskette(1);
                          hl::press("Enter");
                      },
                      [this] {
                          EXPECT_EQ(copyCounter(), "0002");
                          nextDiskette(2, true);
                          hl::press("Enter");
                      },
                      [] {
                          EXPECT_TRUE(shows("Disk is write-protected.")) << screen();
                          // the copy in progress is the third
                          EXPECT_EQ(copyCounter(), "0003");
                          hl::press("Enter");
                      },
                      [this] {
                          EXPECT_TRUE(shows("Insert diskette in destination drive...")) << screen();
                          EXPECT_EQ(TORNELIX::WCOPY, 2);
                          // not redrawn: it names the copy tried again
                          EXPECT_EQ(copyCounter(), "0003");
                          // Puts the protected diskette aside as DISK99, clear of DISK1 and DISK2,
                          // so that the end of the test can show that nothing was written to it.
                          nextDiskette(99);
                          hl::press("Enter");
                      },
                      [] {
                          EXPECT_EQ(TORNELIX::WCOPY, 3);
                          EXPECT_EQ(hl::text(5, 60, 19, 0), " Copy 0003 of 0003 ");
                          EXPECT_FALSE(hl::cursorVisible());
                          EXPECT_TRUE(destWindow().empty());
                          hl::press("q");
                      }});
    EXPECT_EQ(r.exitCode, 0);
    expectCopy(host("DISK1.IMG"));
    expectCopy(host("DISK2.IMG"));
    expectCopy(imageA());
    EXPECT_TRUE(mdirNames(host("DISK99.IMG")).empty());
}

TEST_F(Cycle, EscAtTheFirstPromptCopiesNothing) {
    formattedImage(imageA());
    runMain({"D:\\SRC"},
            {key("g"), expectThen("Press any key... <Esc>=abort...", "Esc"), [] {
                 EXPECT_EQ(TORNELIX::WCOPY, 0);
                 EXPECT_EQ(copyCounter(), "0000");
                 EXPECT_TRUE(destWindow().empty());
                 EXPECT_FALSE(hl::cursorVisible());
                 EXPECT_FALSE(TORNELIX::PFIRST.isNil()); // the image stays for the next GO
                 hl::press("q");
             }});
    EXPECT_TRUE(mdirNames(imageA()).empty());
}

TEST_F(Cycle, AGoAfterEscCountsOnAndReusesTheImage) {
    formattedImage(imageA());
    // The steps are separate lambdas, so a value noted in one and read in a later one needs shared
    // storage. A plain copy would be taken when the list is built, before the image is loaded.
    auto first = std::make_shared<platform::pc::FarPtr>();
    runMain({"D:\\SRC", "/C2"}, {key("g"),
                                 [first] {
                                     *first = TORNELIX::PFIRST;
                                     hl::press("Enter");
                                 },
                                 key("Esc"),
                                 [this] {
                                     EXPECT_EQ(TORNELIX::WCOPY, 1);
                                     nextDiskette(1);
                                     // a second load would list the files again
                                     fs::remove(src("README.TXT"));
                                     hl::press("g");
                                 },
                                 [first] {
                                     // An unchanged pointer shows that the second GO did not load
                                     // the source again.
                                     EXPECT_EQ(TORNELIX::PFIRST, *first);
                                     EXPECT_EQ(copyCounter(), "0001");
                                     hl::press("Enter");
                                 },
                                 [] {
                                     EXPECT_EQ(TORNELIX::WCOPY, 2);
                                     hl::press("q");
                                 }});
    expectCopy(host("DISK1.IMG"));
    // README.TXT was deleted from the source before this second copy, so finding it here shows
    // that it came from the image in memory.
    expectCopy(imageA());
}

TEST_F(Cycle, AGoAfterACompletedRunStartsANewCount) {
    formattedImage(imageA());
    runMain({"D:\\SRC", "/C1"}, {key("g"), key("Enter"),
                                 [this] {
                                     EXPECT_EQ(TORNELIX::WCOPY, 1);
                                     // The finished diskette must leave the drive, as its files
                                     // would bring up the question about a diskette that is not
                                     // empty.
                                     nextDiskette(1);
                                     hl::press("g");
                                 },
                                 [] {
                                     // With the target of one copy reached, GO sets the count back
                                     // at once, before the diskette prompt is answered. After an
                                     // Esc with copies still to do it counts on instead.
                                     EXPECT_EQ(TORNELIX::WCOPY, 0);
                                     EXPECT_EQ(copyCounter(), "0000");
                                     hl::press("Enter");
                                 },
                                 [] {
                                     EXPECT_EQ(TORNELIX::WCOPY, 1);
                                     EXPECT_EQ(copyCounter(), "0001");
                                     hl::press("q");
                                 }});
    expectCopy(host("DISK1.IMG"));
    expectCopy(imageA());
}

TEST_F(Cycle, ARefusedDisketteIsNotCountedAndTheCycleGoesOn) {
    blankImage(imageA());
    runMain({"D:\\SRC", "/C1"},
            {setFormatPathThenGo(), key("Enter"), expectThen("Disk not formatted or", "n"),
             [this] {
                 // The answer "n" leads back to the diskette prompt within the same GO, so a
                 // formatted image and Enter are enough to go on.
                 EXPECT_EQ(TORNELIX::WCOPY, 0);
                 formattedImage(imageA());
                 hl::press("Enter");
             },
             [] {
                 EXPECT_EQ(TORNELIX::WCOPY, 1);
                 hl::press("q");
             }});
    expectCopy(imageA());
}

// --- the status line ---

class StatusLine : public CopyScenario {};

std::string row5(int col, int len) {
    return hl::text(5, col, len, 0);
}

TEST_F(StatusLine, ShowsTheDefaultsAfterStartUp) {
    runMain({"D:\\SRC"}, {[] {
                // The source part fills columns 3 to 39: 9 cells of " SOURCE: ", 7 of path, a
                // blank and 20 line characters make 37.
                EXPECT_EQ(row5(3, 37), " SOURCE: D:\\SRC\\ " + hlines(20));
                EXPECT_EQ(row5(40, 2), "┬─");
                EXPECT_EQ(row5(42, 10), " DEST: A: ");
                EXPECT_EQ(row5(60, 19), " Copy 0000 of 9999 ");
                hl::press("q");
            }});
}

TEST_F(StatusLine, ASourcePathOfTwentySevenCharactersShowsWholeAndALongerOneIsCut) {
    fs::create_directories(src("ABCDEFGH/IJKLMNO/PQ"));
    // D:\SRC\ABCDEFGH\IJKLMNO\ is 24 characters, ...\PQ\ 27
    runMain({"D:\\SRC\\ABCDEFGH\\IJKLMNO\\PQ"}, {[this] {
                // 9 cells of label, 27 of path and the closing blank fill the 37 cells exactly.
                EXPECT_EQ(row5(3, 37), " SOURCE: D:\\SRC\\ABCDEFGH\\IJKLMNO\\PQ\\ ");
                EXPECT_EQ(row5(40, 1), "┬");
                // The folder must exist before the line is drawn, since a source that is no
                // directory is shown as empty.
                fs::create_directories(src("ABCDEFGH/IJKLMNO/PQR"));
                TORNELIX::SSOURCEPATH = "D:\\SRC\\ABCDEFGH\\IJKLMNO\\PQR";
                TORNELIX::DRAWSOURCELINE();
                // With 28 characters, the backslash added by the drawing included, label and path
                // take all 37 cells. The closing blank is dropped and the divider at column 40
                // stays.
                EXPECT_EQ(row5(3, 37), " SOURCE: D:\\SRC\\ABCDEFGH\\IJKLMNO\\PQR\\");
                EXPECT_EQ(row5(40, 1), "┬");
                hl::press("q");
            }});
}

TEST_F(StatusLine, ASourceThatIsNoDirectoryShowsEmpty) {
    runMain({"D:\\NOWHERE"}, {[] {
                EXPECT_TRUE(TORNELIX::SSOURCEPATH.empty());
                EXPECT_EQ(row5(3, 37), " SOURCE:  " + hlines(27));
                hl::press("q");
            }});
}

TEST_F(StatusLine, FiveDigitTargetsAndCountsShiftTheEndOneColumn) {
    writeSource("ONE.TXT", 10);
    formattedImage(imageA());
    // neither the command line nor the Copies box takes a target above 9999
    runMain({"D:\\SRC"}, {[] {
                              TORNELIX::WNUMCOPIES = 12345;
                              TORNELIX::DRAWSOURCELINE();
                              EXPECT_EQ(row5(60, 20), " Copy 0000 of 12345 ");
                              // One below 10000, so that a single copy takes the count to five
                              // digits. It is still under the target of 12345, so GO counts on
                              // from it.
                              TORNELIX::WCOPY = 9999;
                              hl::press("g");
                          },
                          key("Enter"),
                          [] {
                              EXPECT_EQ(row5(60, 21), " Copy 10000 of 12345 ");
                              hl::press("Esc");
                          },
                          key("q")});
}

// A long destination from the command line stops where the copy part begins
// and never runs into the row below.
TEST_F(StatusLine, ALongDestinationIsCutBeforeTheCopyPart) {
    fs::create_directories(host("OUT/LONGNAME/DEEPER/DEEPEST"));
    runMain({"D:\\SRC", "D:\\OUT\\LONGNAME\\DEEPER\\DEEPEST\\"}, {[] {
                // Columns 42 to 59 give 18 cells: 7 for " DEST: " and 11 for the path, which ends
                // after "D:\OUT\LONG".
                EXPECT_EQ(row5(42, 18), " DEST: D:\\OUT\\LONG");
                EXPECT_EQ(row5(60, 19), " Copy 0000 of 9999 ");
                // Row 6 must hold only blanks around the divider at column 40: 38 cells before it
                // and 39 after.
                EXPECT_EQ(hl::text(6, 2, 78, 0), std::string(38, ' ') + "│" + std::string(39, ' '));
                hl::press("q");
            }});
}

} // namespace
} // namespace copyscenario

// Writing copies: the files, their contents and dates on the diskette, the
// gauge, and the failures of a write.
#include "platform/dos/fat/volume.h"
#include "program/copyengine.h"
#include "program/settings.h"
#include "tests/scenario/copy_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace copyscenario {
namespace {

namespace fs = std::filesystem;

class Write : public CopyScenario {};

TEST_F(Write, EmptyDisketteGetsEveryFileWithItsContentsAndDate) {
    // FAT keeps seconds in steps of two, so the stamps here use even seconds, 58 and 2, and can
    // come back unchanged. They also cover the last minute of a year and a leap day.
    writeSource("ZERO.BIN", 0, dosStamp(1999, 12, 31, 23, 59, 58));
    writeSource("ONE.TXT", 1, dosStamp(2004, 2, 29, 0, 0, 2), 2);
    // A stamp of 0 gives the source file defaultStamp, which the check of entries[0] relies on.
    writeSource("MID.DAT", 5000, 0, 3);
    formattedImage(imageA());
    auto r = runMain({"D:\\SRC", "/C1"},
                     {key("g"), expectThen("Insert diskette in destination drive...", "Enter"), [] {
                          EXPECT_EQ(TORNELIX::WCOPY, 1);
                          EXPECT_EQ(hl::text(5, 60, 19), " Copy 0001 of 0001 ");
                          hl::press("q");
                      }});
    EXPECT_EQ(r.exitCode, 0);
    std::string report;
    EXPECT_TRUE(fsckClean(imageA(), &report)) << report;
    EXPECT_EQ(mdirNames(imageA()), (std::vector<std::string>{"MID.DAT", "ONE.TXT", "ZERO.BIN"}));
    EXPECT_EQ(mtype(imageA(), "ZERO.BIN"), "");
    EXPECT_EQ(mtype(imageA(), "ONE.TXT"), contents(1, 2));
    EXPECT_EQ(mtype(imageA(), "MID.DAT"), contents(5000, 3));
    auto entries = rootEntries(imageA());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "MID.DAT");
    EXPECT_EQ(entries[0].stamp, defaultStamp);
    EXPECT_EQ(entries[1].stamp, dosStamp(2004, 2, 29, 0, 0, 2));
    EXPECT_EQ(entries[2].stamp, dosStamp(1999, 12, 31, 23, 59, 58));
}

TEST_F(Write, AReadOnlyFileOfTheSameNameFailsTheCopyWithDosFive) {
    // The two versions differ in length and in content, 100 bytes here against 50 on the diskette,
    // so the last check can tell which one survived.
    writeSource("KEEP.TXT", 100, 0, 1);
    formattedImage(imageA());
    std::string old = host("old.txt");
    std::ofstream(old, std::ios::binary) << contents(50, 9);
    mcopyTo(imageA(), old, "KEEP.TXT");
    // The attribute sits on the diskette's own directory entry, so the refusal comes when the file
    // is to be replaced, after both questions have been answered.
    ASSERT_EQ(sh("mattrib -i '" + imageA() + "' +r ::KEEP.TXT"), 0);
    runMain({"D:\\SRC", "/C1"},
            {key("g"), key("Enter"), expectThen("Disk is not empty...", "n"),
             expectThen("Source files found on destination...", "y"),
             [] {
                 EXPECT_TRUE(shows("ERROR: DOS #5")) << screen();
                 hl::press("Enter");
             },
             expectThen("Insert diskette in destination drive...", "Esc"), key("q")});
    EXPECT_EQ(TORNELIX::WCOPY, 0);
    EXPECT_EQ(mtype(imageA(), "KEEP.TXT"), contents(50, 9));
}

// Looks for the light shade (176) or full block (219) of code page 437 in rows 10 to 15, columns
// 30 to 54. It asks for page 0 by number, so it sees the program's page even while an alert is
// displayed on another one.
bool gaugeOnPageZero() {
    for (int r = 10; r <= 15; ++r)
        for (int c = 30; c <= 54; ++c) {
            std::uint8_t ch = hl::charAt(r, c, 0);
            if (ch == 176 || ch == 219) return true;
        }
    return false;
}

// Nine 1-byte files take a cluster each; the tenth file finds one left.
TEST_F(Write, ADisketteFillingUpMidFileGivesAlertEightAndKeepsThePartClosed) {
    for (int i = 1; i <= 9; ++i) writeSource("A" + std::to_string(i) + ".TXT", 1, 0, i);
    writeSource("Z.BIN", 2000, 0, 20);
    formattedImage(imageA());
    std::string filler = host("filler.bin");
    // Sized to leave ten of the 2847 clusters of 512 bytes: nine go to the A files, and Z.BIN,
    // which needs four for its 2000 bytes, gets the last one.
    std::ofstream(filler, std::ios::binary) << std::string((2847 - 10) * 512, 'x');
    mcopyTo(imageA(), filler, "FILLER.BIN");
    runMain({"D:\\SRC", "/C1"},
            {key("g"), key("Enter"), expectThen("Disk is not empty...", "n"),
             [] {
                 EXPECT_TRUE(shows("All of source bytes not written - ")) << screen();
                 EXPECT_TRUE(shows("may be bad diskette.")) << screen();
                 EXPECT_FALSE(gaugeOnPageZero());
                 hl::press("Enter");
             },
             expectThen("Insert diskette in destination drive...", "Esc"), key("q")});
    EXPECT_EQ(TORNELIX::WCOPY, 0);
    std::string report;
    EXPECT_TRUE(fsckClean(imageA(), &report)) << report;
    EXPECT_EQ(mtype(imageA(), "A9.TXT"), contents(1, 9));
    // One cluster held 512 of the 2000 bytes. They stay under the file's name, and fsck above
    // finds nothing wrong with the shortened file.
    EXPECT_EQ(mtype(imageA(), "Z.BIN"), contents(2000, 20).substr(0, 512));
}

// A key typed while the copy ran does not close the report of its failure
// unread; a stop typed then ends the copies once the report is read.
TEST_F(Write, KeysTypedWhileACopyFailsLeaveItsReportOnTheScreen) {
    for (int i = 1; i <= 9; ++i) writeSource("A" + std::to_string(i) + ".TXT", 1, 0, i);
    writeSource("Z.BIN", 2000, 0, 20);
    std::string filler = host("filler.bin");
    std::ofstream(filler, std::ios::binary) << std::string((2847 - 10) * 512, 'x');
    for (const char* typed : {"Enter", "Ctrl+C"}) {
        SCOPED_TRACE(typed);
        formattedImage(imageA());
        mcopyTo(imageA(), filler, "FILLER.BIN");
        const bool stop = std::string(typed) == "Ctrl+C";
        std::vector<hl::Step> steps = {
            key("g"), key("Enter"),
            [typed] {
                ASSERT_TRUE(shows("Disk is not empty...")) << screen();
                hl::press("n");
                // The key is queued right behind the n, so it is already waiting while the copy
                // runs and when the failure is reported.
                hl::typeAhead(typed);
            },
            expectThen("All of source bytes not written - ", "Enter"),
            [stop] {
                // After Ctrl+C neither the prompt nor another alert may show, and q ends the
                // program at once. After Enter the prompt returns, and Esc has to leave it before
                // the extra last step can press q.
                EXPECT_EQ(shows("Insert diskette in destination drive..."), !stop) << screen();
                EXPECT_EQ(shows("APPLICATION #"), !stop) << screen();
                hl::press(stop ? "q" : "Esc");
            }};
        if (!stop) steps.push_back(key("q"));
        runMain({"D:\\SRC", "/C2"}, steps);
        EXPECT_EQ(TORNELIX::WCOPY, 0);
    }
}

TEST_F(Write, AWriteProtectedDisketteGivesAlertEighteenAndNoFile) {
    writeSource("ONE.TXT", 100);
    formattedImage(imageA());
    // Taking the write bits off the host's image file stands in for the write-protect tab.
    fs::permissions(imageA(), fs::perms::owner_read | fs::perms::group_read);
    runMain({"D:\\SRC", "/C1"},
            {key("g"), key("Enter"), expectThen("Disk is write-protected.", "Enter"),
             expectThen("Insert diskette in destination drive...", "Esc"), key("q")});
    EXPECT_EQ(TORNELIX::WCOPY, 0);
    EXPECT_TRUE(mdirNames(imageA()).empty());
}

// A source entry dated 13/1/2021 cannot be stamped on the copy.
TEST_F(Write, ARefusedDateClosesTheFileAndFailsTheCopy) {
    std::string b = host("B.IMG");
    formattedImage(b);
    mcopyTo(b, writeSource("ODD.TXT", 700, 0, 3), "ODD.TXT");
    {
        // The stream has a block of its own so that it is closed, and its bytes are written out,
        // before the program reads the image.
        std::fstream f(b, std::ios::in | std::ios::out | std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // A FAT entry starts with the name, padded to 8 and 3 characters without a dot, so the
        // place of this text is also the start of the entry.
        std::size_t at = bytes.find("ODD     TXT");
        ASSERT_NE(at, std::string::npos);
        // A FAT date holds the years since 1980 from bit 9, the month from bit 5 and the day
        // below. Year 41 (2021), month 13 and day 1 give 53A1h, stored low byte first as A1 53.
        std::uint16_t date = (41 << 9) | (13 << 5) | 1;
        f.seekp(static_cast<std::streamoff>(at + offsetof(platform::dos::fat::RawEntry, date)));
        f.put(static_cast<char>(date & 0xFF)).put(static_cast<char>(date >> 8));
    }
    formattedImage(imageA());
    runMain({"B:\\", "/C1"},
            {key("g"), key("Enter"),
             [] {
                 EXPECT_TRUE(shows("Unknown I/O error found.")) << screen();
                 EXPECT_TRUE(shows("ERROR: DOS #13")) << screen();
                 hl::press("Enter");
             },
             expectThen("Insert diskette in destination drive...", "Esc"), key("q")});
    EXPECT_EQ(TORNELIX::WCOPY, 0);
    std::string report;
    EXPECT_TRUE(fsckClean(imageA(), &report)) << report;
    // The file keeps all its 700 bytes: only the stamp was refused, yet the copy counts as failed.
    EXPECT_EQ(mtype(imageA(), "ODD.TXT"), contents(700, 3));
}

// On a fixed disk the free space is capped at 2 GB; the credit for a file to
// be replaced comes on top without wrapping.
TEST_F(Write, ADirectoryDestinationTakesTheCopyAndItsCredit) {
    writeSource("SAME.BIN", 3000, 0, 5);
    fs::create_directory(host("OUT"));
    // The old file is far longer than the new one, so the comparison at the end also fails if a
    // tail of it is left behind. With /O the script needs no step for the overwrite question.
    std::ofstream(host("OUT/SAME.BIN"), std::ios::binary) << contents(100000, 9);
    runMain({"D:\\SRC", "D:\\OUT\\", "/C1", "/O"},
            {key("g"), key("Enter"), expectThen("Disk is not empty...", "n"), [] {
                 EXPECT_EQ(TORNELIX::WCOPY, 1);
                 hl::press("q");
             }});
    std::ifstream f(host("OUT/SAME.BIN"), std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, contents(3000, 5));
}

} // namespace
} // namespace copyscenario

// Nothing happens to a destination that the operator did not agree to: what
// an erase takes (a whole diskette, or a folder's plain files), a format that
// failed, the diskette just written put back in, a damaged diskette, links in a
// folder, and Ctrl+C.
#include "platform/dos/dos.h"
#include "platform/dos/fat/blockdev.h"
#include "platform/dos/fat/fat.h"
#include "platform/dos/fat/volume.h"
#include "program/copyengine.h"
#include "program/settings.h"
#include "tests/scenario/copy_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace copyscenario {
namespace {

namespace fs = std::filesystem;
namespace fat = platform::dos::fat;

// Used holds files, Blank has no file system yet, and Empty is formatted but holds no file. The
// copy asks a different first question for Used and Blank, and none for Empty.
enum class Disk { Used, Blank, Empty };

// Each test prepares a destination, runs the program through its steps and then compares the
// diskette image or host folder with what it was or should have become. The source is the same two
// files throughout.
class Consent : public CopyScenario {
  protected:
    void SetUp() override {
        CopyScenario::SetUp();
        // The sizes and the last arguments, 11 and 12, are repeated in expectCopied and in the
        // folder tests, so a change here has to be made there too.
        writeSource("NEW1.TXT", 2000, 0, 11);
        writeSource("NEW2.TXT", 10, 0, 12);
    }
    // A copy counts as good only if both files read back byte for byte and the file system check
    // passes as well: right contents could still sit on a damaged allocation table. At 512 bytes a
    // cluster, NEW1.TXT needs a chain of four and NEW2.TXT a single one.
    void expectCopied(const std::string& image) {
        EXPECT_EQ(mtype(image, "NEW1.TXT"), contents(2000, 11));
        EXPECT_EQ(mtype(image, "NEW2.TXT"), contents(10, 12));
        std::string report;
        EXPECT_TRUE(fsckClean(image, &report)) << report;
    }
    // A diskette as people make them with mcopy -s: a subfolder tree, a
    // long name, read-only, hidden and system files, and a label.
    void awkwardImage(const std::string& image) {
        // Together with the tree below this makes 8 entries: four files here, then SUB, A.TXT,
        // INNER and the long name. Five of them get an attribute. The test that closes the tab
        // step by step counts on 8 + 5 = 13, so an entry added here changes its loop.
        usedImage({{"PLAIN.TXT", 300}, {"RO.TXT", 300}, {"HID.TXT", 300}, {"SYS.TXT", 700}},
                  "MYDISK", image);
        const std::string i = " -i '" + image + "' ";
        ASSERT_EQ(sh("mattrib" + i + "+r ::RO.TXT"), 0);
        ASSERT_EQ(sh("mattrib" + i + "+h ::HID.TXT"), 0);
        ASSERT_EQ(sh("mattrib" + i + "+s ::SYS.TXT"), 0);
        fs::create_directories(host("tree/SUB/INNER"));
        // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
        // before mcopy reads them.
        std::ofstream(host("tree/SUB/A.TXT")) << contents(1500, 7);
        std::ofstream(host("tree/SUB/INNER/Deep file name.txt")) << contents(600, 8);
        ASSERT_EQ(sh("mcopy -s" + i + "'" + host("tree/SUB") + "' ::"), 0);
        // Attributes inside the tree are set on the image after the copy. A read-only file and a
        // read-only folder below the root make the erase clear attributes at every depth, not only
        // in the root.
        ASSERT_EQ(sh("mattrib" + i + "+r ::SUB/A.TXT"), 0);
        ASSERT_EQ(sh("mattrib" + i + "+r ::SUB/INNER"), 0);
        // The image must be sound to begin with, or a later failure of the same check would say
        // nothing about the erase.
        ASSERT_TRUE(fsckClean(image));
    }
    // Every name on the image, folders included, as mdir -/ lists them.
    std::string allNames(const std::string& image) {
        std::string out;
        sh("mdir -/ -b -i '" + image + "' ::", &out);
        return out;
    }
    // The host side of D:\OUT\. With no argument it gives the folder itself, with a closing slash.
    std::string folder(const std::string& rel = "") const { return host("OUT/" + rel); }
    // A diskette image of the kind; a used one holds one file of that name.
    void diskette(Disk kind, const std::string& image, const std::string& file = "OLD.TXT",
                  std::size_t size = 500) {
        // The file name and size matter for a used diskette only; the other two kinds ignore them.
        switch (kind) {
        case Disk::Used: usedImage({{file, size}}, "", image); break;
        case Disk::Blank: blankImage(image); break;
        case Disk::Empty: formattedImage(image); break;
        }
    }
};

// --- what an erase takes ---

class EraseDiskette : public Consent, public ::testing::WithParamInterface<bool> {};

// Runs twice, once with /E and once with the question answered "y", and expects the same result:
// hidden, system and read-only entries go as well as the subfolder tree, and the label stays.
TEST_P(EraseDiskette, TakesEveryEntryButTheLabel) {
    const bool flag = GetParam();
    awkwardImage(imageA());
    std::vector<std::string> args{"D:\\SRC", "/C1"};
    if (flag) args.push_back("/E");
    std::vector<hl::Step> steps{key("g"), key("Enter")};
    // With /E this step must be left out: the steps are taken in order, and no question would be
    // there to match it.
    if (!flag) steps.push_back(expectThen("Disk is not empty...", "y"));
    steps.push_back([] {
        EXPECT_EQ(TORNELIX::WCOPY, 1) << screen();
        hl::press("q");
    });
    runMain(args, steps);
    expectCopied(imageA());
    // The whole list is compared, so a file that survived the erase would show as well as one that
    // was not copied.
    EXPECT_EQ(mdirNames(imageA()), (std::vector<std::string>{"NEW1.TXT", "NEW2.TXT"}));
    // Looks through subfolders too, for the tree that the list of root names would show only by
    // its top folder.
    EXPECT_EQ(allNames(imageA()).find("SUB"), std::string::npos) << allNames(imageA());
    auto entries = rootEntries(imageA());
    // Guards the two reads of entries[0] below, which would be undefined on an empty list.
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].name, "MYDISK");
    // 0x08 is the volume label attribute of a FAT entry. The label is still the first entry, so it
    // was neither erased and rewritten elsewhere nor overwritten by a copied file.
    EXPECT_EQ(entries[0].attr, 0x08);
}

INSTANTIATE_TEST_SUITE_P(AskedOrFlagged, EraseDiskette, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Flag" : "Yes"; });

// Turns write-protected after its k-th whole step: each step of an erase ends
// with one, so the tab closes between two steps.
class TabClosing : public fat::MemoryDevice {
  public:
    // The image is taken by value, so each device works on bytes of its own, and "after" is the
    // number of steps that may still complete.
    TabClosing(std::vector<std::uint8_t> bytes, unsigned after)
        : MemoryDevice(std::move(bytes)), after_(after) {}
    // The base class runs first so that the step just finished is counted. With after_ at 1 the
    // tab closes once the first step is done, and the second step is the first to be refused. The
    // base status is passed on, so the finished step itself still succeeds.
    platform::dos::Status stepDone() override {
        std::uint16_t r = MemoryDevice::stepDone();
        if (steps() >= after_) setWriteProtected(true);
        return r;
    }

  private:
    unsigned after_;
};

// Takes the place of the "g" step: the drive is swapped while the program waits at its menu, just
// before the copy starts. The step holds the device by shared pointer, so the test can read the
// bytes after the run.
hl::Step useDevice(std::shared_ptr<fat::BlockDevice> dev) {
    return [dev] {
        platform::dos::setDrive('A', fat::makeFatDrive(std::make_unique<fat::FixedMedium>(dev)));
        hl::press("g");
    };
}

std::vector<std::uint8_t> vec(const std::string& s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// Only a medium error stops the erase, with its alert; whenever it comes, the
// file system left is whole and the copy is not counted.
TEST_F(Consent, AnEraseStoppedByTheMediumLeavesASoundDiskette) {
    awkwardImage(host("start.img"));
    // Kept const and copied into each round's device, so every round starts from the same diskette
    // and not from the remains of the round before.
    const auto start = vec(bytesOf(host("start.img")));
    // 8 entries, 5 of them with attributes to clear first: 13 steps, and
    // after the last one the copy meets the closed tab
    for (unsigned k = 1; k <= 13; ++k) {
        SCOPED_TRACE("tab closed after step " + std::to_string(k));
        auto dev = std::make_shared<TabClosing>(start, k);
        // Every round meets the same two screens. For k from 1 to 12 the erase runs into the tab;
        // for 13 the erase is complete and the copy runs into it. Esc at the prompt then gives up
        // the copy.
        runMain({"D:\\SRC", "/C1", "/E"},
                {useDevice(dev), key("Enter"), expectThen("Disk is write-protected.", "Enter"),
                 expectThen("Insert diskette in destination drive...", "Esc"), [] {
                     EXPECT_EQ(TORNELIX::WCOPY, 0);
                     hl::press("q");
                 }});
        // The device lives in memory only, so its bytes go to a file where the file system check
        // can read them.
        std::ofstream(host("after.img"), std::ios::binary)
            .write(reinterpret_cast<const char*>(dev->bytes().data()),
                   static_cast<std::streamsize>(dev->bytes().size()));
        std::string report;
        EXPECT_TRUE(fsckClean(host("after.img"), &report)) << report;
    }
}

// A bad sector under the subfolder: the entries before it are gone, the
// erase stops there with the drive's error, and the rest is sound.
TEST_F(Consent, ABadSectorStopsTheEraseWithItsAlert) {
    awkwardImage(host("start.img"));
    auto dev = std::make_shared<fat::MemoryDevice>(vec(bytesOf(host("start.img"))));
    // Sector 33 follows from 1 boot sector, 2 * 9 for the tables and 14 for the root directory.
    // Writes below it still work, so the files in the root can go, while the entries inside SUB
    // lie in the data area and fail with error 162.
    dev->limitWrites(512 * 33, 162); // 1.44 MB: the data area starts at sector 33
    runMain({"D:\\SRC", "/C1"},
            {useDevice(dev), key("Enter"), expectThen("Disk is not empty...", "y"),
             [] {
                 EXPECT_TRUE(shows("ERROR: DOS #162")) << screen();
                 auto w = destWindow();
                 // Keeps w.size() - 2 from wrapping round when the window has fewer than two
                 // lines.
                 ASSERT_GE(w.size(), 2u);
                 // The last root file before the folder was finished, and the line for the folder
                 // stops at its dots without "done.": the operator can see where the erase ended.
                 EXPECT_EQ(w[w.size() - 2], "Erasing A:SYS.TXT...done.");
                 EXPECT_EQ(w.back().rfind("Erasing A:SUB\\", 0), 0u) << w.back();
                 EXPECT_EQ(w.back().substr(w.back().size() - 3), "...") << w.back();
                 hl::press("Enter");
             },
             expectThen("Insert diskette in destination drive...", "Esc"), key("q")});
    EXPECT_EQ(TORNELIX::WCOPY, 0);
    std::ofstream(host("after.img"), std::ios::binary)
        .write(reinterpret_cast<const char*>(dev->bytes().data()),
               static_cast<std::streamsize>(dev->bytes().size()));
    std::string report;
    EXPECT_TRUE(fsckClean(host("after.img"), &report)) << report;
    // The folder stays because something in it could not be erased, while the four root files are
    // gone. The copy wrote nothing after the error.
    EXPECT_EQ(mdirNames(host("after.img")), std::vector<std::string>{"SUB/"});
}

// A folder destination is the operator's own host folder.
struct FolderCase {
    // The title also serves as the test name, so it may hold only letters and digits. With the
    // flag set no question comes up, and the answer is left empty. The last field says whether
    // OLD.TXT goes.
    const char* title;
    bool flag;          // /E instead of the question
    const char* answer; // at "Erase [Y/N]? N"
    bool readOnly;      // the folder holds a read-only file
    bool erased;
};
// Gives failure messages the title in place of the raw bytes of the struct. The other case types
// below do the same.
void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.title;
}

class EraseFolder : public Consent, public ::testing::WithParamInterface<FolderCase> {};

// One read-only file makes the whole erase fail before the first file is touched, so a folder is
// never left half erased. The subfolder and the dot file stay whatever the answer is.
TEST_P(EraseFolder, TakesOnlyPlainFilesAndOnlyWhenNoneIsReadOnly) {
    const FolderCase c = GetParam();
    fs::create_directories(folder("KEEP"));
    std::ofstream(folder("OLD.TXT")) << "old";
    std::ofstream(folder("KEEP/K.TXT")) << "kept";
    std::ofstream(folder(".hidden")) << "mine";
    if (c.readOnly) {
        std::ofstream(folder("RO.TXT")) << "ro";
        fs::permissions(folder("RO.TXT"), fs::perms::owner_read);
    }
    std::vector<std::string> args{"D:\\SRC", "D:\\OUT\\", "/C1"};
    if (c.flag) args.push_back("/E");
    std::vector<hl::Step> steps{key("g"), key("Enter")};
    // The case is captured by value, and the step checks the preset answer as well: N for a
    // folder, where a diskette is offered Y.
    if (!c.flag)
        steps.push_back([c] {
            EXPECT_TRUE(shows("Erase [Y/N]? N")) << screen();
            hl::press(c.answer);
        });
    // A read-only file matters only if an erase is really asked for, by the flag or by "y". Only
    // then do the error and the Esc at the next prompt join the steps.
    const bool refused = c.readOnly && (c.flag || std::string(c.answer) == "y");
    if (refused) {
        // Error 5 is the DOS code for access denied. No line may say "Erasing", since the check
        // for read-only files has to come before the first erase.
        steps.push_back([] {
            EXPECT_TRUE(shows("ERROR: DOS #5")) << screen();
            for (const auto& line : destWindow())
                EXPECT_EQ(line.find("Erasing"), std::string::npos);
            hl::press("Enter");
        });
        steps.push_back(key("Esc"));
    }
    steps.push_back([refused] {
        EXPECT_EQ(TORNELIX::WCOPY, refused ? 0 : 1);
        hl::press("q");
    });
    runMain(args, steps);
    // Erased and refused are separate results: after Enter nothing is erased, yet the copy goes in
    // beside the old files.
    EXPECT_EQ(fs::exists(folder("OLD.TXT")), !c.erased);
    EXPECT_TRUE(fs::exists(folder("KEEP/K.TXT")));
    EXPECT_TRUE(fs::exists(folder(".hidden")));
    if (c.readOnly) {
        EXPECT_TRUE(fs::exists(folder("RO.TXT")));
    }
    // The new file is there after each case but a refused one, where the copy must not start
    // either.
    EXPECT_EQ(fs::exists(folder("NEW1.TXT")), !refused);
}

// The first row takes the preset N with Enter. The two read-only rows reach the refusal by
// different ways, one through the question and one through /E.
INSTANTIATE_TEST_SUITE_P(
    Answers, EraseFolder,
    ::testing::Values(FolderCase{"EnterKeepsEverything", false, "Enter", false, false},
                      FolderCase{"YesTakesPlainFiles", false, "y", false, true},
                      FolderCase{"FlagTakesPlainFiles", true, "", false, true},
                      FolderCase{"AReadOnlyFileRefusesTheFolder", false, "y", true, false},
                      FolderCase{"AReadOnlyFileRefusesTheFlag", true, "", true, false}),
    [](const auto& info) { return std::string(info.param.title); });

// A folder's "." and ".." are not its files: an empty folder takes the copy at
// once, and a used one lists only what is in it.
TEST_F(Consent, AFoldersDotEntriesAreNoFilesOfIt) {
    // The folder exists but is empty. On the host it still has "." and "..", and counting these
    // would bring up the erase question before the first copy.
    fs::create_directories(folder());
    // Two copies go to the same folder: the first finds it empty, the second finds the two files
    // of the first and has to ask. The later steps turn down both questions and leave.
    runMain({"D:\\SRC", "D:\\OUT\\", "/C2"},
            {key("g"), key("Enter"),
             [] {
                 EXPECT_FALSE(shows("Erase [Y/N]?")) << screen();
                 EXPECT_EQ(TORNELIX::WCOPY, 1);
                 hl::press("Enter");
             },
             [] {
                 EXPECT_TRUE(shows("Erase [Y/N]? N")) << screen();
                 EXPECT_EQ(destWindow(), (std::vector<std::string>{"NEW1.TXT", "NEW2.TXT"}));
                 hl::press("Esc");
             },
             expectThen("Overwrite [Y/N]?", "n"), key("Esc"), key("q")});
    EXPECT_TRUE(fs::exists(folder("NEW1.TXT")));
}

// A destination named without its drive is a folder of the current one, and
// is asked about as a folder: Enter keeps its files.
TEST_F(Consent, AFolderNamedWithoutItsDriveIsAFolder) {
    fs::create_directories(folder());
    std::ofstream(folder("OLD.TXT")) << "old";
    // The preset N is what shows that the name was taken for a folder: for a diskette the same
    // question comes with Y.
    runMain({"D:\\SRC", "OUT\\", "/C1"},
            {key("g"), key("Enter"), expectThen("Erase [Y/N]? N", "Enter"), [] {
                 EXPECT_EQ(TORNELIX::WCOPY, 1);
                 hl::press("q");
             }});
    EXPECT_TRUE(fs::exists(folder("OLD.TXT")));
    EXPECT_EQ(bytesOf(folder("NEW1.TXT")), contents(2000, 11));
}

// A folder named without its closing backslash takes the files inside it,
// not beside it under names that begin with its own; one that is not there
// takes nothing until it is made.
TEST_F(Consent, AFolderWithoutItsBackslashOrNotThereYet) {
    // The folder is empty, so no question comes between Enter and the finished copy.
    fs::create_directories(folder());
    runMain({"D:\\SRC", "D:\\OUT", "/C1"}, {key("g"), key("Enter"), [] {
                                                EXPECT_EQ(TORNELIX::WCOPY, 1);
                                                hl::press("q");
                                            }});
    EXPECT_EQ(bytesOf(folder("NEW1.TXT")), contents(2000, 11));
    // This name would appear if the folder name and the file name were joined without a backslash.
    EXPECT_FALSE(fs::exists(host("OUTNEW1.TXT")));

    // A missing folder is reported with its full name, and then the usual prompt returns. The copy
    // is neither counted nor given up, so the operator can make the folder and go on.
    runMain({"D:\\SRC", "D:\\LATER", "/C1"},
            {key("g"), key("Enter"),
             [] {
                 EXPECT_TRUE(shows("The destination folder is not there:")) << screen();
                 EXPECT_TRUE(shows("D:\\LATER\\")) << screen();
                 hl::press("Enter");
             },
             [this] {
                 EXPECT_TRUE(shows("Insert diskette in destination drive...")) << screen();
                 EXPECT_EQ(TORNELIX::WCOPY, 0);
                 // Looks for names that merely begin with LATER, which covers both the folder
                 // itself and files such as LATERNEW1.TXT beside it.
                 for (const auto& e : fs::directory_iterator(hostDir))
                     EXPECT_EQ(e.path().filename().string().rfind("LATER", 0), std::string::npos);
                 // The folder is made while the prompt waits, and Enter then tries the same copy
                 // again, which now succeeds.
                 fs::create_directories(host("LATER"));
                 hl::press("Enter");
             },
             [] {
                 EXPECT_EQ(TORNELIX::WCOPY, 1);
                 hl::press("q");
             }});
    EXPECT_EQ(bytesOf(host("LATER/NEW1.TXT")), contents(2000, 11));
}

// --- a format that failed ---

TEST_F(Consent, AFailedForcedFormatRefusesTheDisketteUntouched) {
    usedImage({{"OLD.TXT", 500}});
    const std::string before = bytesOf(imageA());
    // The last two arguments are one quoted parameter for the format program, split at its blank
    // as a command line would split it. Without the quotes "A:" and "/F:999" would be parameters
    // of the copy itself.
    runMain({"D:\\SRC", "/C1", "/F+Z:\\FORMAT.COM", "\"A:", "/F:999\""},
            {key("g"), key("Enter"), expectThen("Format failed!", "Enter"),
             expectThen("Insert diskette in destination drive...", "Esc"), key("q")});
    EXPECT_EQ(TORNELIX::WCOPY, 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole images. The other image
    // comparisons do the same.
    EXPECT_TRUE(bytesOf(imageA()) == before);
}

// Here the program does start, and only its exit code tells of the failure. The image must not be
// taken as formatted merely because the program was run.
TEST_F(Consent, AFormatProgramThatFailsIsAFailedFormat) {
    blankImage(imageA());
    std::ofstream(host("FORMAT.BAT")) << "#!/bin/sh\nexit 3\n";
    // The script needs the execute right, or the run would fail for another reason than exit code
    // 3.
    fs::permissions(host("FORMAT.BAT"), fs::perms::owner_all);
    runMain({"D:\\SRC", "/C1"},
            {[] {
                 // Set in the first step and not before runMain, because start-up chooses a format
                 // program of its own.
                 TORNELIX::SFORMATCOMPATH = "D:\\FORMAT.BAT";
                 hl::press("g");
             },
             key("Enter"), expectThen("Disk not formatted or", "y"),
             expectThen("Format failed!", "Enter"),
             expectThen("Insert diskette in destination drive...", "Esc"), key("q")});
    EXPECT_EQ(TORNELIX::WCOPY, 0);
    // The size is 2880 sectors of 512 bytes, each byte zero as in the blank image: nothing was
    // written after the failure.
    EXPECT_EQ(bytesOf(imageA()), std::string(1474560, '\0'));
}

// A folder is no diskette: with the flag the copy goes on as without it.
TEST_F(Consent, FormatAlwaysNeverFormatsAFolder) {
    // The folder holds a file, so the erase question has to come up as without /F+. Enter keeps
    // OLD.TXT, and its contents at the end show that no format took it.
    fs::create_directories(folder());
    std::ofstream(folder("OLD.TXT")) << "old";
    runMain({"D:\\SRC", "D:\\OUT\\", "/C1", "/F+Z:\\FORMAT.COM"},
            {key("g"), key("Enter"), expectThen("Erase [Y/N]? N", "Enter"), [] {
                 EXPECT_FALSE(shows("Format failed!")) << screen();
                 EXPECT_EQ(TORNELIX::WCOPY, 1);
                 hl::press("q");
             }});
    EXPECT_EQ(bytesOf(folder("OLD.TXT")), "old");
    EXPECT_EQ(bytesOf(folder("NEW1.TXT")), contents(2000, 11));
}

// --- the diskette the last copy went onto ---

TEST_F(Consent, TheDisketteJustWrittenIsAskedAboutBeforeItIsWrittenAgain) {
    // Three copies are asked for, so the cycle goes on after the first. The same diskette is then
    // offered again and again: Enter and Esc both lead back to the prompt without a write, and "y"
    // leads on to the erase question, which is still asked.
    formattedImage(imageA());
    // Shared, because the steps are copied into a list: the step that fills the string and the one
    // that compares it must see the same object.
    auto afterFirst = std::make_shared<std::string>();
    runMain({"D:\\SRC", "/C3"},
            {key("g"), key("Enter"),
             [this, afterFirst] {
                 EXPECT_EQ(TORNELIX::WCOPY, 1);
                 *afterFirst = bytesOf(imageA());
                 hl::press("Enter"); // not swapped
             },
             [] {
                 EXPECT_TRUE(shows("This diskette already holds copy 0001.")) << screen();
                 EXPECT_TRUE(shows("Write it again [Y/N]? N"));
                 hl::press("F1");
             },
             [] {
                 EXPECT_TRUE(shows(" HELP: WRITE AGAIN ")) << screen();
                 hl::press("Esc"); // closes the help page only
             },
             expectThen("This diskette already holds copy 0001.", "Enter"),
             [this, afterFirst] {
                 EXPECT_TRUE(shows("Insert diskette in destination drive...")) << screen();
                 EXPECT_EQ(TORNELIX::WCOPY, 1);
                 // Neither the question, its help page nor the preset N may have changed a byte
                 // since the first copy.
                 EXPECT_TRUE(bytesOf(imageA()) == *afterFirst);
                 hl::press("Enter");
             },
             expectThen("This diskette already holds copy 0001.", "Esc"),
             expectThen("Insert diskette in destination drive...", "Enter"),
             expectThen("This diskette already holds copy 0001.", "y"),
             expectThen("Disk is not empty...", "y"),
             [] {
                 // Only now is the second copy counted. Esc then gives up the third.
                 EXPECT_EQ(TORNELIX::WCOPY, 2);
                 hl::press("Esc");
             },
             key("q")});
    expectCopied(imageA());
}

// The change is made to the image while the program waits for the next diskette. The question is
// null if the changed diskette has nothing to ask about.
struct ChangeCase {
    const char* title;
    void (*change)(const std::string& image);
    const char* firstQuestion;
};
void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.title;
}

class ChangedDiskette : public Consent, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedDiskette, IsANewDiskette) {
    const ChangeCase c = GetParam();
    formattedImage(imageA());
    // The first copy goes onto the diskette before the change, so the program has something to
    // compare with when Enter offers it again.
    std::vector<hl::Step> steps{key("g"), key("Enter"), [this, c] {
                                    EXPECT_EQ(TORNELIX::WCOPY, 1);
                                    c.change(imageA());
                                    hl::press("Enter");
                                }};
    // The diskettes that still hold files go through the normal erase question; a freshly
    // formatted one is written at once.
    if (c.firstQuestion) steps.push_back(expectThen(c.firstQuestion, "y"));
    steps.push_back([] {
        // A changed diskette must not be taken for the one just written, so the question about
        // writing again may not appear on the way to the second copy.
        EXPECT_FALSE(shows("already holds copy")) << screen();
        EXPECT_EQ(TORNELIX::WCOPY, 2);
        hl::press("q");
    });
    runMain({"D:\\SRC", "/C2"}, steps);
}

// A plain function, because the case table holds a function pointer, which cannot carry a fixture
// object. The small host file is only the source for mcopy.
void addFile(const std::string& image) {
    std::ofstream(image + ".x") << "x";
    ASSERT_EQ(std::system(("mcopy -i '" + image + "' '" + image + ".x' ::X.TXT").c_str()), 0);
}
// The renamed copy has the same bytes but is another file on the host. Comparing contents alone
// would call it the same diskette.
void sameBytesInAnotherFile(const std::string& image) {
    fs::copy_file(image, image + ".copy");
    fs::rename(image + ".copy", image);
}
// As dd conv=notrunc does it, a while later: a file's bytes (those of the
// first cluster of a fresh 1.44 MB diskette) overwritten, nothing else.
void bytesChangedInPlace(const std::string& image) {
    // The old times are read first, so that the new one can be set relative to them.
    struct stat st {};
    ASSERT_EQ(::stat(image.c_str(), &st), 0);
    {
        // The inner block closes the file before its times are set; otherwise the write made on
        // closing would move them again.
        std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
        // Byte 16896 is the start of the data area, past the tables and the root directory. Names,
        // sizes and chains stay as they were, so a look at the directory alone would miss the
        // change.
        f.seekp(33 * 512);
        f.write("CHANGED", 7);
    }
    // Two seconds are added so that the new time differs even where times are kept coarsely, and
    // however fast the test runs.
    const struct timespec later[2] = {{st.st_atim.tv_sec, 0}, {st.st_mtim.tv_sec + 2, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, image.c_str(), later, 0), 0);
}
// Formatting leaves the root empty, which is why the case for this change has no question.
void formatAnew(const std::string& image) {
    ASSERT_EQ(std::system(("mformat -i '" + image + "' -f 1440 ::").c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedDiskette,
    ::testing::Values(ChangeCase{"AFileAddedElsewhere", addFile, "Disk is not empty..."},
                      ChangeCase{"TheSameBytesInAnotherImageFile", sameBytesInAnotherFile,
                                 "Disk is not empty..."},
                      ChangeCase{"AFilesBytesChangedInPlace", bytesChangedInPlace,
                                 "Disk is not empty..."},
                      ChangeCase{"FormattedAnew", formatAnew, nullptr}),
    [](const auto& info) { return std::string(info.param.title); });

// --- a damaged diskette ---

// OLD1.TXT's entry takes OLD2.TXT's first cluster, or a file takes the first
// cluster of a subfolder: a write or an erase would damage the other one.
struct DamageCase {
    // Both names are in directory form, 8 + 3 characters filled with blanks and without the dot,
    // since they are searched for as raw bytes: "OLD2", four blanks, "TXT".
    const char* title;
    const char* victim; // the 11-byte name whose first cluster is shared
    const char* thief;
    bool subfolder;
};
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.title;
}

class DamagedDiskette : public Consent, public ::testing::WithParamInterface<DamageCase> {
  protected:
    // Builds a sound image first and then changes two bytes of it, so the shared cluster is the
    // only damage.
    void damagedImage(const DamageCase& c) {
        usedImage({{"OLD1.TXT", 1500}, {"OLD2.TXT", 1500}});
        if (c.subfolder) {
            ASSERT_EQ(sh("mmd -i '" + imageA() + "' ::FOLDER"), 0);
        }
        std::fstream f(imageA(), std::ios::in | std::ios::out | std::ios::binary);
        std::string b = bytesOf(imageA());
        // The root directory starts at sector 19, after the boot sector and 2 * 9 table sectors.
        // An entry begins with its name, so the position found is also the start of the entry.
        std::size_t victim = b.find(c.victim, 512 * 19), thief = b.find(c.thief, 512 * 19);
        ASSERT_NE(victim, std::string::npos);
        ASSERT_NE(thief, std::string::npos);
        constexpr std::size_t cluster = offsetof(fat::RawEntry, cluster);
        // Writes the victim's first cluster number over the thief's. Both entries now start the
        // same chain, and the chain that the thief had belongs to no entry.
        f.seekp(static_cast<std::streamoff>(thief + cluster));
        f.write(&b[victim + cluster], 2);
    }
};

TEST_P(DamagedDiskette, IsOfferedForFormattingAndLeftAloneOnNo) {
    const DamageCase c = GetParam();
    damagedImage(c);
    const std::string before = bytesOf(imageA());
    // Makes sure the image really is damaged, or the test would pass without testing anything.
    ASSERT_FALSE(fsckClean(imageA()));
    // Even with /E a damaged diskette is not erased: freeing one file's chain would free the
    // clusters of the other. The question about formatting comes in its place, and "n" leads back
    // to the prompt.
    runMain({"D:\\SRC", "/C1", "/E"},
            {[] {
                 TORNELIX::SFORMATCOMPATH = "Z:\\FORMAT.COM";
                 hl::press("g");
             },
             key("Enter"), expectThen("unknown media.", "n"),
             expectThen("Insert diskette in destination drive...", "Esc"), key("q")});
    EXPECT_EQ(TORNELIX::WCOPY, 0);
    EXPECT_TRUE(bytesOf(imageA()) == before);
}

// Formatting replaces the damaged tables, so the copy that follows starts from an empty diskette.
// The exact list of names shows that neither the old files nor the folder came through.
TEST_P(DamagedDiskette, IsFormattedOnYesAndTakesTheCopy) {
    damagedImage(GetParam());
    runMain({"D:\\SRC", "/C1"}, {[] {
                                     TORNELIX::SFORMATCOMPATH = "Z:\\FORMAT.COM";
                                     hl::press("g");
                                 },
                                 key("Enter"), expectThen("unknown media.", "y"),
                                 [] {
                                     EXPECT_EQ(TORNELIX::WCOPY, 1);
                                     hl::press("q");
                                 }});
    expectCopied(imageA());
    EXPECT_EQ(mdirNames(imageA()), (std::vector<std::string>{"NEW1.TXT", "NEW2.TXT"}));
}

// In the first row OLD1.TXT starts at the cluster of OLD2.TXT. In the second OLD2.TXT starts at
// the cluster of the folder, so erasing the file would free the folder's own entries.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedDiskette,
    ::testing::Values(DamageCase{"CrossLinkedFiles", "OLD2    TXT", "OLD1    TXT", false},
                      DamageCase{"AFileInASubfolder", "FOLDER     ", "OLD2    TXT", true}),
    [](const auto& info) { return std::string(info.param.title); });

// --- links in a folder destination ---

TEST_F(Consent, ReplacingAFileInAFolderReplacesTheNameNotWhatItLinksTo) {
    // Both names of the source are already taken in the folder, one by a symbolic link and one by
    // a hard link to files outside it.
    fs::create_directories(folder());
    std::ofstream(host("victim.txt")) << "victim";
    std::ofstream(host("shared.txt")) << "shared";
    // The target is relative to the link's own folder, so it leads from OUT back up to victim.txt.
    fs::create_symlink("../victim.txt", folder("NEW1.TXT"));
    fs::create_hard_link(host("shared.txt"), folder("NEW2.TXT"));
    // /O allows both names to be replaced without asking, and Enter keeps the folder from being
    // erased first. So the links are still there when the files are written.
    runMain({"D:\\SRC", "D:\\OUT\\", "/C1", "/O"},
            {key("g"), key("Enter"), expectThen("Erase [Y/N]? N", "Enter"), [] {
                 EXPECT_EQ(TORNELIX::WCOPY, 1);
                 hl::press("q");
             }});
    // Opening the old names for writing would have gone through the links and changed both of
    // these files.
    EXPECT_EQ(bytesOf(host("victim.txt")), "victim");
    EXPECT_EQ(bytesOf(host("shared.txt")), "shared");
    EXPECT_FALSE(fs::is_symlink(folder("NEW1.TXT")));
    EXPECT_EQ(bytesOf(folder("NEW1.TXT")), contents(2000, 11));
    EXPECT_EQ(bytesOf(folder("NEW2.TXT")), contents(10, 12));
    // A count of 1 shows that NEW2.TXT is a file of its own now and no longer shares its data with
    // shared.txt.
    EXPECT_EQ(fs::hard_link_count(folder("NEW2.TXT")), 1u);
}

// --- keys typed ahead ---

struct AheadCase {
    // The first key answers the screen it is typed at, and the ones after it come too early. The
    // counted field tells whether a copy was finished before the program stopped to wait.
    Disk disk;
    bool atMenu;                   // typed with the g of the menu, else at the prompt
    std::vector<const char*> keys; // the first is read where it is typed; the rest ahead
    bool heldByBackEnd;            // not yet in the keyboard buffer
    const char* shown;             // the screen the program waits on next
    std::uint16_t counted;
    const char* name;
};

void PrintTo(const AheadCase& c, std::ostream* os) {
    *os << c.name;
}

class TypedAhead : public Consent, public ::testing::WithParamInterface<AheadCase> {};

// A key typed before a question that leads to a write was on the screen
// answers nothing: the program waits on that question with the diskette as
// it was. A stop typed ahead ends the copies at the next question, and a copy
// written before it still counts.
TEST_P(TypedAhead, AnswersNoQuestionThatWasNotOnTheScreen) {
    const AheadCase& c = GetParam();
    diskette(c.disk, imageA());
    const std::string before = bytesOf(imageA());
    // Keys held by the back end reach the program only later, so emptying the keyboard buffer once
    // would not catch them; the others are in the buffer at once. Both ways must give the same
    // result.
    auto typed = [&c] {
        hl::press(c.keys[0]);
        for (std::size_t i = 1; i < c.keys.size(); ++i)
            c.heldByBackEnd ? hl::typeAhead(c.keys[i]) : hl::press(c.keys[i]);
    };
    std::vector<hl::Step> steps;
    // If the keys are typed at the menu, their first one is the "g" itself, so it must not be
    // pressed twice.
    if (!c.atMenu) steps.push_back(key("g"));
    steps.push_back(typed);
    // Tells where the program ends up, unlike the field of the same name in the case, which tells
    // where the keys are typed.
    const bool atMenu = std::string(c.shown) == "Go  About  Copies";
    steps.push_back([&c, &before, atMenu, this] {
        ASSERT_TRUE(shows(c.shown)) << screen();
        EXPECT_EQ(TORNELIX::WCOPY, c.counted);
        // Once a copy is counted, the image has rightly changed, so the comparison holds only for
        // a count of zero.
        if (c.counted == 0) {
            EXPECT_TRUE(bytesOf(imageA()) == before) << "the diskette was changed";
        }
        // At the menu "q" quits at once. At a question Ctrl+C ends the copies first, and the extra
        // step below then quits.
        hl::press(atMenu ? "q" : "Ctrl+C");
    });
    if (!atMenu) steps.push_back(key("q"));
    runMain({"D:\\SRC"}, steps);
}

// A second Enter would accept the preset Y of the erase or format question, so it must be dropped.
// Stop keys are kept: Esc typed ahead ends the copies, though on the visible erase question it
// only keeps the files. After a finished copy on an empty diskette the count is 1.
INSTANTIATE_TEST_SUITE_P(
    Keys, TypedAhead,
    ::testing::Values(AheadCase{Disk::Used,
                                false,
                                {"Enter", "Enter"},
                                false,
                                "Erase [Y/N]? Y",
                                0,
                                "EnterTwiceAtAUsedDiskette"},
                      AheadCase{Disk::Used,
                                false,
                                {"Enter", "y", "Enter"},
                                true,
                                "Erase [Y/N]? Y",
                                0,
                                "EnterYEnterHeldAtAUsedDiskette"},
                      AheadCase{Disk::Blank,
                                false,
                                {"Enter", "Enter"},
                                true,
                                "Proceed with Format",
                                0,
                                "EnterTwiceAtABlankDiskette"},
                      AheadCase{Disk::Used,
                                true,
                                {"g", "Enter", "y"},
                                true,
                                "Insert diskette in destination drive...",
                                0,
                                "WhileTheSourceIsRead"},
                      AheadCase{Disk::Empty,
                                false,
                                {"Enter", "Enter", "y"},
                                true,
                                "Insert diskette in destination drive...",
                                1,
                                "WhileACopyIsWritten"},
                      AheadCase{Disk::Empty,
                                false,
                                {"Enter", "Ctrl+C"},
                                true,
                                "Go  About  Copies",
                                1,
                                "CtrlCWhileACopyIsWrittenStopsAtTheNextQuestion"},
                      AheadCase{Disk::Used,
                                false,
                                {"Enter", "Esc"},
                                false,
                                "Go  About  Copies",
                                0,
                                "EscTypedAheadStopsRatherThanKeepingTheFiles"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- a diskette put in while a question waits ---

enum class Swap { ImageReplaced, FilesChangedInPlace };

// The keys in "before" lead from the prompt to the question, and the answer key is pressed only
// after the swap. For a change in place no image is swapped, and the second kind only says what to
// expect next.
struct SwapCase {
    Disk first;                      // Used holds OLD.TXT, or NEW1.TXT for the overwrite question
    std::vector<const char*> before; // keys that bring the cycle to the question
    const char* question;
    const char* answerKey;
    Swap swap;
    Disk second; // Used holds OTHER.TXT
    std::uint16_t counted;
    const char* name;
};
void PrintTo(const SwapCase& c, std::ostream* os) {
    *os << c.name;
}

class SwappedAtAQuestion : public Consent, public ::testing::WithParamInterface<SwapCase> {};

// The answer was about the diskette the question was put for: another one in
// the drive by then is untouched, listed and asked about from the start.
TEST_P(SwappedAtAQuestion, TheAnswerIsNotAppliedToIt) {
    const SwapCase& c = GetParam();
    // The overwrite question comes up only if the diskette holds a name that the source has too,
    // so that case starts with NEW1.TXT in place of OLD.TXT.
    const bool overwrite = std::string(c.question) == "Overwrite [Y/N]? Y";
    diskette(c.first, imageA(), overwrite ? "NEW1.TXT" : "OLD.TXT");
    const std::string second = host("SECOND.IMG");
    diskette(c.second, second, "OTHER.TXT", 700);
    std::string secondBytes;
    std::vector<hl::Step> steps{key("g")};
    for (const char* k : c.before) steps.push_back(key(k));
    // The steps refer to locals of the test, which is sound as runMain takes all of them before it
    // returns.
    steps.push_back([&] {
        ASSERT_TRUE(shows(c.question)) << screen();
        if (c.swap == Swap::ImageReplaced) {
            // A rename over the old image puts the other diskette in at one stroke; the program
            // can never find a half-written file.
            fs::rename(second, imageA());
        } else {
            // Here the image file stays the same and gains a file, so a check of the file's
            // identity alone would not notice the change.
            std::ofstream(host("tmp.bin"), std::ios::binary) << contents(700, 100);
            mcopyTo(imageA(), host("tmp.bin"), "OTHER.TXT");
        }
        // Read after the swap and before the answer, so any write that the answer sets off shows
        // as a difference.
        secondBytes = bytesOf(imageA());
        hl::press(c.answerKey);
    });
    steps.push_back([&] {
        // The program must start over with what is in the drive now: a blank diskette leads to the
        // format question, and one with files to a new listing. The list is searched for OTHER.TXT
        // and not compared whole, since a change in place leaves OLD.TXT in it too.
        if (c.second == Disk::Blank) {
            EXPECT_TRUE(shows("Proceed with Format [Y/N]? Y")) << screen();
        } else {
            EXPECT_TRUE(shows("Disk is not empty...")) << screen();
            const auto listed = destWindow();
            EXPECT_NE(std::find(listed.begin(), listed.end(), "OTHER.TXT"), listed.end())
                << screen();
        }
        EXPECT_EQ(TORNELIX::WCOPY, c.counted);
        EXPECT_TRUE(bytesOf(imageA()) == secondBytes) << "the diskette put in was changed";
        hl::press("Ctrl+C");
    });
    steps.push_back(key("q"));
    runMain({"D:\\SRC"}, steps);
    // Checked once more after the run, because Ctrl+C and Quit come after the first comparison.
    EXPECT_TRUE(bytesOf(imageA()) == secondBytes) << "the diskette put in was changed";
}

// "No" is tried as well as "yes", since keeping the files also leads to a write. The two
// write-again rows press Enter twice: the first writes copy 1, the second offers the same diskette
// again, so their count is 1.
INSTANTIATE_TEST_SUITE_P(Questions, SwappedAtAQuestion,
                         ::testing::Values(SwapCase{Disk::Used,
                                                    {"Enter"},
                                                    "Erase [Y/N]? Y",
                                                    "y",
                                                    Swap::ImageReplaced,
                                                    Disk::Used,
                                                    0,
                                                    "EraseYes"},
                                           SwapCase{Disk::Used,
                                                    {"Enter"},
                                                    "Erase [Y/N]? Y",
                                                    "n",
                                                    Swap::ImageReplaced,
                                                    Disk::Used,
                                                    0,
                                                    "EraseNo"},
                                           SwapCase{Disk::Used,
                                                    {"Enter"},
                                                    "Erase [Y/N]? Y",
                                                    "y",
                                                    Swap::FilesChangedInPlace,
                                                    Disk::Used,
                                                    0,
                                                    "EraseYesWithAFileAddedMeanwhile"},
                                           SwapCase{Disk::Blank,
                                                    {"Enter"},
                                                    "Proceed with Format [Y/N]? Y",
                                                    "y",
                                                    Swap::ImageReplaced,
                                                    Disk::Used,
                                                    0,
                                                    "FormatYes"},
                                           SwapCase{Disk::Used,
                                                    {"Enter"},
                                                    "Erase [Y/N]? Y",
                                                    "y",
                                                    Swap::ImageReplaced,
                                                    Disk::Blank,
                                                    0,
                                                    "EraseYesForABlankOne"},
                                           SwapCase{Disk::Used,
                                                    {"Enter", "n"},
                                                    "Overwrite [Y/N]? Y",
                                                    "y",
                                                    Swap::ImageReplaced,
                                                    Disk::Used,
                                                    0,
                                                    "OverwriteYes"},
                                           SwapCase{Disk::Empty,
                                                    {"Enter", "Enter"},
                                                    "Write it again [Y/N]? N",
                                                    "y",
                                                    Swap::ImageReplaced,
                                                    Disk::Used,
                                                    1,
                                                    "WriteAgainYes"},
                                           SwapCase{Disk::Empty,
                                                    {"Enter", "Enter"},
                                                    "Write it again [Y/N]? N",
                                                    "y",
                                                    Swap::ImageReplaced,
                                                    Disk::Blank,
                                                    1,
                                                    "WriteAgainYesForABlankOne"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Ctrl+C stops the copies ---

// Each question of the copy cycle, and what brings the cycle to it.
enum class Question { InsertDiskette, DriveNotReady, Erase, Overwrite, Format, WriteAgain };

// The text includes the preset answer where the question has one, so the test also fixes which
// answer Enter would give when the stop key is pressed instead.
struct StopCase {
    Question question;
    const char* text; // on the screen at the question
    const char* stopKey;
    const char* name;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class CtrlCStops : public Consent, public ::testing::WithParamInterface<StopCase> {};

// Ctrl+C and Ctrl+Break end the cycle at once: the diskette as it was,
// nothing counted, the menu back.
TEST_P(CtrlCStops, AtEachQuestionOfTheCycleWithTheDisketteUntouched) {
    const StopCase& c = GetParam();
    // "g" alone already leads to the first prompt. Each branch below prepares the drive and adds
    // just the keys that bring the cycle from there to its question.
    std::vector<hl::Step> steps{key("g")};
    std::uint16_t counted = 0;
    switch (c.question) {
    case Question::InsertDiskette: usedImage({{"OLD.TXT", 500}}); break;
    case Question::DriveNotReady: steps.push_back(key("Enter")); break; // no image at all
    case Question::Erase:
        usedImage({{"OLD.TXT", 500}});
        steps.push_back(key("Enter"));
        break;
    case Question::Overwrite:
        // The old file has a name from the source, and the erase question is answered "n": only
        // then does the cycle reach the overwrite question.
        usedImage({{"NEW1.TXT", 500}});
        steps.push_back(key("Enter"));
        steps.push_back(expectThen("Disk is not empty...", "n"));
        break;
    case Question::Format:
        blankImage(imageA());
        steps.push_back(key("Enter"));
        break;
    case Question::WriteAgain:
        // An empty diskette takes the first copy without a question, and offering it again brings
        // up this one. The copy already written keeps its count after the stop.
        formattedImage(imageA());
        steps.push_back(key("Enter"));
        steps.push_back(expectThen("Insert diskette in destination drive...", "Enter"));
        counted = 1;
        break;
    }
    std::string before;
    // The image is read at the question and not before the run, because in the write-again case
    // the first copy has changed it by then.
    steps.push_back([&] {
        ASSERT_TRUE(shows(c.text)) << screen();
        before = bytesOf(imageA());
        hl::press(c.stopKey);
    });
    steps.push_back([&] {
        EXPECT_FALSE(shows("APPLICATION #")) << screen();
        // The menu must be back at once, with no other question in between; if one came, this step
        // would see it in place of the menu.
        EXPECT_TRUE(shows("Go  About  Copies")) << screen();
        EXPECT_EQ(TORNELIX::WCOPY, counted);
        EXPECT_TRUE(bytesOf(imageA()) == before) << "the diskette was changed";
        hl::press("q");
    });
    runMain({"D:\\SRC"}, steps);
}

// Erase, overwrite and format are stopped with both keys. Their preset is Y, so a stop key taken
// for Enter would change the diskette.
INSTANTIATE_TEST_SUITE_P(
    Questions, CtrlCStops,
    ::testing::Values(
        StopCase{Question::InsertDiskette, "Insert diskette in destination drive...", "Ctrl+C",
                 "InsertDisketteCtrlC"},
        StopCase{Question::DriveNotReady, "Drive not ready... please close", "Ctrl+C",
                 "DriveNotReadyCtrlC"},
        StopCase{Question::Erase, "Erase [Y/N]? Y", "Ctrl+C", "EraseCtrlC"},
        StopCase{Question::Overwrite, "Overwrite [Y/N]? Y", "Ctrl+C", "OverwriteCtrlC"},
        StopCase{Question::Format, "Proceed with Format [Y/N]? Y", "Ctrl+C", "FormatCtrlC"},
        StopCase{Question::WriteAgain, "Write it again [Y/N]? N", "Ctrl+C", "WriteAgainCtrlC"},
        StopCase{Question::Erase, "Erase [Y/N]? Y", "Ctrl+Break", "EraseCtrlBreak"},
        StopCase{Question::Overwrite, "Overwrite [Y/N]? Y", "Ctrl+Break", "OverwriteCtrlBreak"},
        StopCase{Question::Format, "Proceed with Format [Y/N]? Y", "Ctrl+Break",
                 "FormatCtrlBreak"}),
    [](const auto& info) { return std::string(info.param.name); });

// Esc keeps its meaning at the erase question: the files stay and the copy
// is written beside them.
TEST_F(Consent, EscAtTheEraseQuestionKeepsTheFiles) {
    // Contrast with Esc typed ahead, which ends the copies: here the question is on the screen, so
    // Esc answers it with no, and the copy is written and counted.
    usedImage({{"OLD.TXT", 500}});
    runMain({"D:\\SRC", "/C1"},
            {key("g"), key("Enter"), expectThen("Disk is not empty...", "Esc"), [] {
                 EXPECT_EQ(TORNELIX::WCOPY, 1);
                 hl::press("q");
             }});
    EXPECT_EQ(mtype(imageA(), "OLD.TXT"), contents(500, 100));
    expectCopied(imageA());
}

} // namespace
} // namespace copyscenario

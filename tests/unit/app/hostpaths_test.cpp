// A host path under a drive mapped to a folder gets that drive's letter.
#include "program/copylog.h"
#include "program/parseparms.h"
#include "program/settings.h"
#include "tests/unit/app/temp_cwd.h"
#include "tests/support/harness.h"
#include "platform/dos/drive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace TORNELIX;

class HostPaths : public ::testing::Test, protected apptest::TempCwd {
  protected:
    void SetUp() override {
        enterTemp();
        fs::create_directory(dir + "/release");
    }
    void TearDown() override {
        leaveTemp();
        unsetenv("TORNELIX_DRIVE_D");
    }
    void parse(std::vector<std::string> args) {
        // the options told from the paths as main has them told
        tx::test::boot({.args = std::move(args), .options = OPTIONFORMS()});
        auto r = tx::test::run([] {
            INITSETTINGS();
            PARSEPARMS();
        });
        ASSERT_FALSE(r.halted);
    }
};

TEST_F(HostPaths, AMountedDriveGivesItsLetter) {
    fs::create_directory(dir + "/stick");
    setenv("TORNELIX_DRIVE_D", (dir + "/stick").c_str(), 1);
    parse({dir + "/release", dir + "/stick"});
    EXPECT_EQ(SDESTPATH.str(), "D:\\");
    EXPECT_EQ(SFORMATCOMPARMS.str(), "D:");
}

// An image named as the destination maps a diskette drive to it for the run:
// A:, or B: where the environment maps A:; the first word, the source, is
// never one.
TEST_F(HostPaths, AnImageAsTheDestinationIsADrive) {
    std::ofstream(dir + "/raw.bin") << "x";
    struct Case {
        std::string dest;
        const char* envA; // TORNELIX_DRIVE_A, or null for none
        std::string want; // SDESTPATH
        char letter;      // the drive mapped to the image, or 0
        bool series;
    };
    const std::string a = dir + "/a.img";
    const std::vector<Case> cases = {
        {dir + "/disks/NEW.IMG", nullptr, "A:", 'A', false},
        {dir + "/new.vfd", nullptr, "A:", 'A', false},
        {dir + "/x.Dsk", nullptr, "A:", 'A', false},
        {dir + "/raw.bin", nullptr, "A:", 'A', false}, // a file there, whatever its name
        {dir + "/gotek/DSKA####.IMG", nullptr, "A:", 'A', true},
        {dir + "/new.img", a.c_str(), "B:", 'B', false},
        {dir + "/notes.txt", nullptr, dosDir + "\\NOTES.TXT\\", 0, false}, // a missing folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dest);
        if (c.envA)
            setenv("TORNELIX_DRIVE_A", c.envA, 1);
        else
            unsetenv("TORNELIX_DRIVE_A");
        setenv("TORNELIX_DRIVE_B", (dir + "/b.img").c_str(), 1);
        parse({dir + "/release", c.dest, "/c3"});
        EXPECT_EQ(SDESTPATH.str(), c.want);
        EXPECT_EQ(WNUMCOPIES, 3);
        if (!c.letter) continue;
        EXPECT_EQ(SFORMATCOMPARMS.str(), std::string(1, c.letter) + ":");
        platform::dos::Drive* d = platform::dos::drive(c.letter);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->kind(), platform::dos::DriveKind::Diskette);
        EXPECT_EQ(d->series(), c.series);
        if (!c.series) {
            EXPECT_EQ(d->hostLocation(), c.dest);
        }
    }
    unsetenv("TORNELIX_DRIVE_A");
    unsetenv("TORNELIX_DRIVE_B");
    // the first word is the source: an image there is no destination
    parse({dir + "/new.img"});
    EXPECT_EQ(SDESTPATH.str(), "A:");
    EXPECT_NE(SSOURCEPATH.str().find("NEW.IMG"), std::string::npos) << SSOURCEPATH.str();
}

// The file "--log FILE" names is the log only, never also a destination:
// a log that is there already would be formatted as a diskette image.
TEST_F(HostPaths, TheFileOfTheLogIsNoDestination) {
    unsetenv("TORNELIX_DRIVE_A");
    std::ofstream(dir + "/old.tsv") << "date\ttime\n";
    const std::vector<std::vector<std::string>> lines = {
        {dir + "/release", "--log", dir + "/old.tsv"},
        {"--log", dir + "/old.tsv", dir + "/release"},
        {dir + "/release", "--LOG", dir + "/new.img"},
    };
    for (const auto& args : lines) {
        const std::string log = args[args[0].rfind("--", 0) == 0 ? 1 : 2];
        SCOPED_TRACE(log);
        parse(args);
        EXPECT_EQ(SDESTPATH.str(), "A:");
        EXPECT_NE(SSOURCEPATH.str().find("RELEASE"), std::string::npos) << SSOURCEPATH.str();
        EXPECT_EQ(SLOGPATH.str().find(dosDir), 0u) << SLOGPATH.str();
        platform::dos::Drive* d = platform::dos::drive('A');
        ASSERT_NE(d, nullptr);
        EXPECT_NE(d->hostLocation(), log);
    }
}

// A line that is not taken maps no drive, and a mistyped option is no image
// in the root folder: A: stays the drive it was.
TEST_F(HostPaths, ALineNotTakenOrAMistypedOptionMapsNoImage) {
    unsetenv("TORNELIX_DRIVE_A");
    const std::vector<std::vector<std::string>> lines = {
        {dir + "/release", "/#-5"},
        {dir + "/release", "/c1#"},
        {dir + "/release", "--label", "REL####", "/c2"},
        {dir + "/release", dir + "/new.img", "/x"},
    };
    for (const auto& args : lines) {
        SCOPED_TRACE(args[1]);
        parse(args);
        platform::dos::Drive* d = platform::dos::drive('A');
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->series());
        EXPECT_EQ(d->hostLocation().find(dir), std::string::npos) << d->hostLocation();
        EXPECT_EQ(platform::dos::drive('B')->hostLocation().find(dir), std::string::npos);
    }
}

} // namespace

// A host path under a drive mapped to a folder gets that drive's letter.
#include "program/parseparms.h"
#include "program/settings.h"
#include "tests/unit/app/temp_cwd.h"
#include "tests/support/harness.h"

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
        tx::test::boot({.args = std::move(args)});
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

} // namespace

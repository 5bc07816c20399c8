// A host path under a drive mapped to a folder gets that drive's letter.
#include "program/parseparms.h"
#include "program/settings.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace TORNELIX;

class HostPaths : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/txXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        dosDir = "C:\\TMP\\";
        for (char c : dir.substr(5)) dosDir += static_cast<char>(std::toupper(c));
        old = fs::current_path();
        fs::current_path(dir);
        fs::create_directory(dir + "/release");
    }
    void TearDown() override {
        fs::current_path(old);
        fs::remove_all(dir);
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
    std::string dir, dosDir;
    fs::path old;
};

TEST_F(HostPaths, AMountedDriveGivesItsLetter) {
    fs::create_directory(dir + "/stick");
    setenv("TORNELIX_DRIVE_D", (dir + "/stick").c_str(), 1);
    parse({dir + "/release", dir + "/stick"});
    EXPECT_EQ(SDESTPATH.str(), "D:\\");
    EXPECT_EQ(SFORMATCOMPARMS.str(), "D:");
}

} // namespace

// Host paths on the command line reach the parser as DOS names.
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
        fs::create_directory(dir + "/my files");
        std::ofstream(dir + "/release/readme.txt") << "x";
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

TEST_F(HostPaths, AbsoluteAndRelativeDirectoriesGetATrailingBackslash) {
    parse({dir + "/release", "./release/"});
    EXPECT_FALSE(FDOFIRSTALERT);
    EXPECT_EQ(SSOURCEPATH.str(), dosDir + "\\RELEASE\\");
    EXPECT_EQ(SDESTPATH.str(), dosDir + "\\RELEASE\\");
}

TEST_F(HostPaths, AFileKeepsItsName) {
    parse({"release/readme.txt"});
    EXPECT_EQ(SSOURCEPATH.str(), dosDir + "\\RELEASE\\README.TXT");
}

TEST_F(HostPaths, ANameWithABlankStaysOneParameter) {
    parse({dir + "/my files", "b:"});
    EXPECT_FALSE(FDOFIRSTALERT);
    EXPECT_EQ(SDESTPATH.str(), "B:");
    EXPECT_EQ(SSOURCEPATH.str().rfind(dosDir + "\\", 0), 0u) << SSOURCEPATH.str();
    EXPECT_EQ(SSOURCEPATH.str().find(' '), std::string::npos);
    EXPECT_EQ(SSOURCEPATH.str().back(), '\\');
}

TEST_F(HostPaths, AMountedDriveGivesItsLetter) {
    fs::create_directory(dir + "/stick");
    setenv("TORNELIX_DRIVE_D", (dir + "/stick").c_str(), 1);
    parse({dir + "/release", dir + "/stick"});
    EXPECT_EQ(SDESTPATH.str(), "D:\\");
    EXPECT_EQ(SFORMATCOMPARMS.str(), "D:");
}

TEST_F(HostPaths, AnythingElseReachesTheGrammarUnchanged) {
    parse({"/nonexistent/dir", "/c5"});
    EXPECT_EQ(WNUMCOPIES, 5);
    EXPECT_TRUE(FDOFIRSTALERT);
    // the grammar finds /N in it and stops at the slash that is left
    EXPECT_EQ(SSERIALNUMFILENAME.str(), "ONEXISTENT");
    EXPECT_EQ(SPARSESTR.str(), "/DIR ");
}

} // namespace

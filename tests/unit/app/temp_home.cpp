// The machine these tests boot keeps its diskette images and state in a
// temporary folder, never in the user's home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class TempHome : public ::testing::Environment {
  public:
    void SetUp() override {
        char tmpl[] = "/tmp/txappXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home_ = tmpl;
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_STATE_HOME", home_.c_str(), 1);
        setenv("TORNELIX_DRIVE_A", (home_ + "/A.IMG").c_str(), 1);
        setenv("TORNELIX_DRIVE_B", (home_ + "/B.IMG").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(home_); }

  private:
    std::string home_;
};

[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new TempHome);

} // namespace

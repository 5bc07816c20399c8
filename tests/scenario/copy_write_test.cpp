// Writing copies: the files, their contents and dates on the diskette, the
// gauge, and the failures of a write.
#include "program/copyengine.h"
#include "program/settings.h"
#include "tests/scenario/copy_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace copyscenario {
namespace {

namespace fs = std::filesystem;

class Write : public CopyScenario {};

TEST_F(Write, EmptyDisketteGetsEveryFileWithItsContentsAndDate) {
    writeSource("ZERO.BIN", 0, dosStamp(1999, 12, 31, 23, 59, 58));
    writeSource("ONE.TXT", 1, dosStamp(2004, 2, 29, 0, 0, 2), 2);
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

} // namespace
} // namespace copyscenario

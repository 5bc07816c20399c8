// A numbered series of images as one drive: which image each new medium is,
// what is never touched, and what the series says when it cannot go on.
#include "fat_support.h"

#include <sys/stat.h>
#include <unistd.h>

namespace fattest {
namespace {

bool exists(const std::string& p) {
    return ::access(p.c_str(), F_OK) == 0;
}

TEST(Series, TheNumberInTheFileName) {
    struct Case {
        const char* path;
        bool series;
        const char *dir, *prefix, *suffix;
        unsigned digits;
        const char* seventh; // image(7)
    };
    const Case cases[] = {
        {"/g/DSKA####.IMG", true, "/g/", "DSKA", ".IMG", 4, "/g/DSKA0007.IMG"},
        {"/g/DSKA####_release.img", true, "/g/", "DSKA", "_release.img", 4,
         "/g/DSKA0007_release.img"},
        {"/g/#", true, "/g/", "", "", 1, "/g/7"},
        {"/g/a#b#c", true, "/g/", "a", "b#c", 1, "/g/a7b#c"},
        {"/d#r/DISK.IMG", false, "", "", "", 0, ""}, // a # in the folder is the folder's
        {"/g/DISK.IMG", false, "", "", "", 0, ""},
        {"/g/####################.IMG", true, "/g/", "", "##.IMG", 18,
         "/g/000000000000000007##.IMG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        fat::SeriesName n;
        ASSERT_EQ(fat::seriesName(c.path, n), c.series);
        if (!c.series) continue;
        EXPECT_EQ(n.dir, c.dir);
        EXPECT_EQ(n.prefix, c.prefix);
        EXPECT_EQ(n.suffix, c.suffix);
        EXPECT_EQ(n.digits, c.digits);
        EXPECT_EQ(n.image(7), c.seventh);
    }
    fat::SeriesName one;
    ASSERT_TRUE(fat::seriesName("/g/D#.IMG", one));
    EXPECT_EQ(one.last(), 9u);
}

// Gaps first, then on after the last; the images there already are never
// opened. The medium is not ready until an image is made, and the formatter
// is told the image in the drive.
TEST(Series, EachNewMediumIsTheLowestNumberNotThereAndOthersStayUntouched) {
    TempDir t;
    const std::string series = t / "gotek/DSKA####.IMG";
    ASSERT_EQ(sh("mkdir -p " + q(t / "gotek")).code, 0);
    for (const char* n : {"DSKA0000.IMG", "DSKA0002.IMG"})
        writeHost(t / "gotek" + "/" + n, pattern(1000, 5));
    const auto before = readHost(t / "gotek/DSKA0002.IMG");

    auto d = makeDisketteDrive(series, false);
    ASSERT_TRUE(d->series());
    EXPECT_EQ(d->mediumState(), ERR_NOT_READY);
    std::string name;
    ASSERT_EQ(d->newMedium(737280, name), 0);
    EXPECT_EQ(name, "DSKA0001.IMG");
    EXPECT_EQ(fat::mediumPath(d.get()), t / "gotek/DSKA0001.IMG");
    // blank at the size asked for: unformatted until the formatter has run
    EXPECT_EQ(readHost(t / "gotek/DSKA0001.IMG"), std::vector<std::uint8_t>(737280, 0));
    EXPECT_EQ(d->mediumState(), ERR_GENERAL_FAILURE);
    formatFile(t / "gotek/DSKA0001.IMG", 720);
    EXPECT_EQ(d->mediumState(), 0);
    ASSERT_EQ(put(*d, {"ONE.TXT"}, pattern(3000, 1)), 0);

    ASSERT_EQ(d->newMedium(1474560, name), 0);
    EXPECT_EQ(name, "DSKA0003.IMG");
    formatFile(t / "gotek/DSKA0003.IMG", 1440);
    std::uint16_t err = 0;
    EXPECT_EQ(names(*d, {}, err), std::vector<std::string>{}); // the new one, empty
    releaseMedia();
    std::string why;
    EXPECT_TRUE(fsckClean(t / "gotek/DSKA0001.IMG", why)) << why;
    EXPECT_EQ(readHost(t / "gotek/DSKA0002.IMG"), before);
    EXPECT_EQ(readHost(t / "gotek/DSKA0000.IMG").size(), 1000u);
}

// A copy that does not finish takes its image away; one that took the
// image's place meanwhile is not the series' to remove.
TEST(Series, OnlyTheImageItMadeIsRemoved) {
    TempDir t;
    auto d = makeDisketteDrive(t / "S##.IMG", false);
    std::string name;
    ASSERT_EQ(d->newMedium(368640, name), 0);
    ASSERT_TRUE(exists(t / "S00.IMG"));
    EXPECT_EQ(d->removeMedium(), 0);
    EXPECT_FALSE(exists(t / "S00.IMG"));
    EXPECT_EQ(d->mediumState(), ERR_NOT_READY);
    EXPECT_NE(d->removeMedium(), 0); // nothing in the drive

    ASSERT_EQ(d->newMedium(368640, name), 0);
    EXPECT_EQ(name, "S00.IMG");
    ASSERT_EQ(::unlink((t / "S00.IMG").c_str()), 0);
    writeHost(t / "S00.IMG", pattern(10, 1)); // someone else's file now
    EXPECT_EQ(d->removeMedium(), 0);
    EXPECT_TRUE(exists(t / "S00.IMG"));
}

TEST(Series, EveryNumberTakenAndAFolderThatCannotBeWritten) {
    TempDir t;
    for (int i = 0; i < 10; ++i) writeHost(t / ("D" + std::to_string(i) + ".IMG"), {1});
    auto d = makeDisketteDrive(t / "D#.IMG", false);
    std::string name;
    EXPECT_EQ(d->newMedium(368640, name), ERR_NO_MORE_FILES);
    EXPECT_EQ(name, "D#.IMG");
    // a folder on the way that is a file
    writeHost(t / "file", {1});
    auto blocked = makeDisketteDrive(t / "file/D#.IMG", false);
    EXPECT_NE(blocked->newMedium(368640, name), 0);
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
    ASSERT_EQ(::mkdir((t / "ro").c_str(), 0555), 0);
    auto ro = makeDisketteDrive(t / "ro/D#.IMG", false);
    EXPECT_EQ(ro->newMedium(368640, name), ERR_WRITE_PROTECTED);
}

} // namespace
} // namespace fattest

// A numbered series of images as drive A:: one prompt, then a new image for
// each copy, formatted without the question; the images there already stay
// as they are, and a copy that fails takes its image away and ends the run.
#include "program/copyengine.h"
#include "program/settings.h"
#include "tests/scenario/copy_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace copyscenario {
namespace {

namespace fs = std::filesystem;

class Series : public CopyScenario {
  protected:
    void SetUp() override {
        CopyScenario::SetUp();
        fs::create_directories(host("gotek"));
        setenv("TORNELIX_DRIVE_A", host("gotek/DSKA####.IMG").c_str(), 1);
        writeSource("ONE.TXT", 3000, 0, 1);
        writeSource("TWO.BIN", 20000, 0, 2);
    }
    std::string image(int n) const {
        char name[32];
        std::snprintf(name, sizeof name, "gotek/DSKA%04d.IMG", n);
        return host(name);
    }
    std::vector<std::string> images() const {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(host("gotek")))
            v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    void expectCopy(const std::string& img) {
        SCOPED_TRACE(img);
        std::string report;
        EXPECT_TRUE(fsckClean(img, &report)) << report;
        EXPECT_EQ(mdirNames(img), (std::vector<std::string>{"ONE.TXT", "TWO.BIN"}));
        EXPECT_EQ(mtype(img, "ONE.TXT"), contents(3000, 1));
        EXPECT_EQ(mtype(img, "TWO.BIN"), contents(20000, 2));
    }
};

hl::Step formatWith(const char* program) {
    return [program] {
        TORNELIX::SFORMATCOMPATH = program;
        hl::press("g");
    };
}

// The script has one key for the prompt: a second prompt or a format
// question would wait past it and fail the run.
TEST_F(Series, ThreeCopiesAfterOnePromptFillTheNumbersAfterThoseThere) {
    usedImage({{"OLD.TXT", 100}}, "", image(0));
    const std::string before = bytesOf(image(0));
    std::string shownName;
    runMain({"D:\\SRC", "/C3"},
            {formatWith("Z:\\FORMAT.COM"),
             expectThen("Insert diskette in destination drive...", "Enter"), [] {
                 EXPECT_EQ(TORNELIX::WCOPY, 3);
                 EXPECT_EQ(hl::text(5, 60, 19), " Copy 0003 of 0003 ");
                 hl::press("q");
             }});
    EXPECT_EQ(images(), (std::vector<std::string>{"DSKA0000.IMG", "DSKA0001.IMG", "DSKA0002.IMG",
                                                  "DSKA0003.IMG"}));
    for (int n = 1; n <= 3; ++n) {
        expectCopy(image(n));
        EXPECT_EQ(fs::file_size(image(n)), 1474560u);
    }
    EXPECT_TRUE(bytesOf(image(0)) == before);

    // a second run goes on after the first, and a gap is filled first
    fs::remove(image(2));
    runMain({"D:\\SRC", "/C2"}, {formatWith("Z:\\FORMAT.COM"), key("Enter"), [] {
                                     EXPECT_EQ(TORNELIX::WCOPY, 2);
                                     hl::press("q");
                                 }});
    EXPECT_EQ(images().size(), 5u);
    expectCopy(image(2));
    expectCopy(image(4));
}

TEST_F(Series, TheImagesHaveTheSizeTheFormatParametersGive) {
    runMain({"D:\\SRC", "/C1", "\"A: /F:720 /V:SERIES\""},
            {formatWith("Z:\\FORMAT.COM"), key("Enter"), [] {
                 EXPECT_EQ(TORNELIX::WCOPY, 1);
                 hl::press("q");
             }});
    ASSERT_EQ(images(), std::vector<std::string>{"DSKA0000.IMG"});
    EXPECT_EQ(fs::file_size(image(0)), 737280u);
    expectCopy(image(0));
    std::string out;
    sh("mlabel -s -i '" + image(0) + "' ::", &out);
    EXPECT_NE(out.find("SERIES"), std::string::npos) << out;
}

// Esc typed while the images are written is looked at between two of them.
TEST_F(Series, EscTypedAheadEndsTheCopiesBetweenImages) {
    runMain({"D:\\SRC", "/C5"}, {formatWith("Z:\\FORMAT.COM"),
                                 [] {
                                     hl::press("Enter");
                                     hl::press("Esc");
                                 },
                                 [] {
                                     EXPECT_EQ(TORNELIX::WCOPY, 1);
                                     hl::press("q");
                                 }});
    EXPECT_EQ(images(), std::vector<std::string>{"DSKA0000.IMG"});
}

// No format program, or a copy that does not fit its image: the alert, the
// image gone, and no prompt for another one.
TEST_F(Series, AFailedCopyLeavesNoImageAndEndsTheCopies) {
    runMain({"D:\\SRC", "/C3"},
            {formatWith(""), key("Enter"), expectThen("Format not specified or", "Enter"), [] {
                 EXPECT_EQ(TORNELIX::WCOPY, 0);
                 hl::press("q");
             }});
    EXPECT_TRUE(images().empty());

    // 120 files do not fit the 112 entries of a 360 KB root
    for (int i = 0; i < 120; ++i) writeSource("F" + std::to_string(i) + ".TXT", 1, 0, i);
    runMain({"D:\\SRC", "/C3", "\"A: /F:360\""},
            {formatWith("Z:\\FORMAT.COM"), key("Enter"),
             expectThen("Not enough space on destination", "Enter"), [] {
                 EXPECT_EQ(TORNELIX::WCOPY, 0);
                 EXPECT_FALSE(shows("Insert diskette")) << screen();
                 hl::press("q");
             }});
    EXPECT_TRUE(images().empty());
}

// A missing image named as the destination: made blank at the size the
// format parameters give when the copies start, and formatted after the
// usual question; an image that is there is a used diskette as any other.
TEST_F(Series, AnImageNamedAsTheDestinationIsMadeAndFilled) {
    unsetenv("TORNELIX_DRIVE_A");
    const std::string img = host("disks/new.img");
    runMain(
        {"D:\\SRC", img, "/C1", "\"A: /F:720\""},
        {formatWith("Z:\\FORMAT.COM"), key("Enter"), expectThen("Disk not formatted or", "y"), [] {
             EXPECT_EQ(TORNELIX::WCOPY, 1);
             EXPECT_EQ(TORNELIX::SDESTPATH.str(), "A:");
             hl::press("q");
         }});
    EXPECT_EQ(fs::file_size(img), 737280u);
    expectCopy(img);
    runMain({"D:\\SRC", img, "/C1"},
            {key("g"), key("Enter"), expectThen("Disk is not empty...", "y"), [] {
                 EXPECT_EQ(TORNELIX::WCOPY, 1);
                 hl::press("q");
             }});
    expectCopy(img);
}

} // namespace
} // namespace copyscenario

// Long names in the copies: the host's names beside the 8.3 names the source
// window shows, over a used diskette mcopy wrote with long names, with only
// 8.3 names on request, and the root's entries in the room check.
#include "program/copyengine.h"
#include "program/settings.h"
#include "tests/scenario/copy_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace copyscenario {
namespace {

namespace fs = std::filesystem;

class LongNames : public CopyScenario {
  protected:
    // mdir's bare listing: the names other systems show, letter case kept.
    std::vector<std::string> shown(const std::string& image) {
        std::string out;
        sh("mdir -b -i '" + image + "' ::", &out);
        std::vector<std::string> names;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("::/", 0) == 0) names.push_back(line.substr(3));
        std::sort(names.begin(), names.end());
        return names;
    }
    void expectClean(const std::string& image) {
        std::string report;
        EXPECT_TRUE(fsckClean(image, &report)) << report;
    }
    std::vector<std::string> aliases(const std::string& image) {
        std::vector<std::string> v;
        for (const auto& e : rootEntries(image)) v.push_back(e.name);
        std::sort(v.begin(), v.end());
        return v;
    }
};

hl::Step oneCopyThenQuit() {
    return [] {
        EXPECT_EQ(TORNELIX::WCOPY, 1) << screen();
        hl::press("q");
    };
}

// Names that only letter case tells apart keep one long name between them,
// the one holding the plain 8.3 name; a name no diskette can hold as a long
// name ("a:b") stays its 8.3 name.
TEST_F(LongNames, TheHostNamesGoBesideThe83NamesTheSourceWindowShows) {
    writeSource("ReleaseNotes.txt", 3000, 0, 1);
    writeSource("setup-2024.exe", 700, 0, 2);
    writeSource("readme.txt", 10, 0, 3);
    writeSource("README.TXT", 11, 0, 4);
    writeSource("Makefile", 12, 0, 5);
    writeSource("makefile", 13, 0, 6);
    writeSource("a:b", 14, 0, 7);
    formattedImage(imageA());
    std::vector<std::string> window;
    runMain({"D:\\SRC", "/C1"}, {key("g"),
                                 [&] {
                                     window = sourceWindow();
                                     hl::press("Enter");
                                 },
                                 oneCopyThenQuit()});
    std::string all;
    for (const auto& l : window) all += l + "\n";
    for (const char* alias : {"RELEAS~1.TXT", "SETUP-~1.EXE", "README.TXT", "README~1.TXT",
                              "MAKEFILE", "MAKEFI~1", "A_B~1"})
        EXPECT_NE(all.find(alias), std::string::npos) << alias << " in\n" << all;
    expectClean(imageA());
    EXPECT_EQ(aliases(imageA()),
              (std::vector<std::string>{"A_B~1", "MAKEFILE", "MAKEFI~1", "README.TXT",
                                        "README~1.TXT", "RELEAS~1.TXT", "SETUP-~1.EXE"}));
    EXPECT_EQ(shown(imageA()),
              (std::vector<std::string>{"A_B~1", "MAKEFI~1", "Makefile", "README.TXT",
                                        "README~1.TXT", "ReleaseNotes.txt", "setup-2024.exe"}));
    EXPECT_EQ(mtype(imageA(), "ReleaseNotes.txt"), contents(3000, 1));
    EXPECT_EQ(mtype(imageA(), "setup-2024.exe"), contents(700, 2));
    EXPECT_EQ(mtype(imageA(), "Makefile"), contents(12, 5));
    EXPECT_EQ(mtype(imageA(), "MAKEFI~1"), contents(13, 6));
}

TEST_F(LongNames, ShortNamesWritesThe83NamesOnly) {
    writeSource("ReleaseNotes.txt", 300, 0, 1);
    writeSource("readme.txt", 10, 0, 3);
    formattedImage(imageA());
    runMain({"D:\\SRC", "/C1", "--short-names"}, {key("g"), key("Enter"), oneCopyThenQuit()});
    expectClean(imageA());
    EXPECT_EQ(shown(imageA()), (std::vector<std::string>{"README.TXT", "RELEAS~1.TXT"}));
    EXPECT_EQ(mtype(imageA(), "RELEAS~1.TXT"), contents(300, 1));
}

// mcopy wrote the used diskette with long names and 8.3 names of its own.
// Erased, it keeps nothing; not erased, each source file replaces the one its
// long name names and the one its 8.3 name names (both asked about as source
// files found), and the rest stay. "Release Dates.txt" takes RELEAS~1, which
// mcopy gave "Release Notes.txt".
TEST_F(LongNames, AUsedMcopyDisketteIsErasedOrOverwrittenAsOneFilePerName) {
    writeSource("Release Dates.txt", 2000, 0, 1);
    writeSource("Release Notes.txt", 3000, 0, 2);
    writeSource("Makefile", 12, 0, 5);
    for (bool erase : {true, false}) {
        SCOPED_TRACE(erase ? "erased" : "overwritten");
        formattedImage(imageA());
        std::string d = host("mc");
        fs::remove_all(d);
        fs::create_directories(d + "/Some Folder");
        for (std::string n : {"Release Notes.txt", "makefile", "Keep This One.doc",
                              "Some Folder/inside with a long name.txt"})
            std::ofstream(d + "/" + n) << "old " << n;
        ASSERT_EQ(sh("mcopy -s -i '" + imageA() + "' '" + d + "'/* ::/"), 0);
        ASSERT_EQ(aliases(imageA()), (std::vector<std::string>{"KEEPTH~1.DOC", "MAKEFILE",
                                                               "RELEAS~1.TXT", "SOMEFO~1"}));
        std::vector<hl::Step> steps = {key("g"), key("Enter")};
        if (erase) {
            steps.push_back(expectThen("Disk is not empty...", "y"));
        } else {
            steps.push_back(expectThen("Disk is not empty...", "n"));
            steps.push_back(expectThen("Source files found on destination...", "y"));
        }
        steps.push_back(oneCopyThenQuit());
        runMain({"D:\\SRC", "/C1"}, steps);
        expectClean(imageA());
        std::vector<std::string> want = {"Makefile", "Release Dates.txt", "Release Notes.txt"};
        if (!erase)
            want = {"Keep This One.doc", "Makefile", "Release Dates.txt", "Release Notes.txt",
                    "Some Folder/"};
        EXPECT_EQ(shown(imageA()), want);
        EXPECT_EQ(aliases(imageA()).size(), want.size());
        EXPECT_EQ(mtype(imageA(), "Release Dates.txt"), contents(2000, 1));
        EXPECT_EQ(mtype(imageA(), "Release Notes.txt"), contents(3000, 2));
        EXPECT_EQ(mtype(imageA(), "Makefile"), contents(12, 5));
        if (!erase) {
            EXPECT_EQ(mtype(imageA(), "Keep This One.doc"), "old Keep This One.doc");
        }
    }
}

// A 1.44 MB root holds 224 entries: the user's 200 files leave room for ten
// files by bytes and by 8.3 names, not for their long names (four entries
// each); the files replaced give theirs back.
TEST_F(LongNames, TheRoomCheckCountsTheRootEntriesOfTheLongNames) {
    for (int i = 0; i < 10; ++i)
        writeSource("a name that takes three entries " + std::to_string(i), 10, 0, i);
    std::vector<std::pair<std::string, std::size_t>> theirs;
    for (int i = 0; i < 200; ++i) theirs.push_back({"F" + std::to_string(i) + ".DAT", 1});
    usedImage(theirs);
    auto keepTheirs = [] {
        return std::vector<hl::Step>{key("g"), key("Enter"),
                                     expectThen("Disk is not empty...", "n")};
    };
    auto refused = keepTheirs();
    refused.push_back(expectThen("Not enough space on destination", "Enter"));
    refused.push_back(expectThen("Insert diskette in destination drive...", "Esc"));
    refused.push_back(key("q"));
    runMain({"D:\\SRC", "/C1"}, refused);
    EXPECT_EQ(rootEntries(imageA()).size(), 200u);

    auto fits = keepTheirs();
    fits.push_back(oneCopyThenQuit());
    runMain({"D:\\SRC", "/C1", "--short-names"}, fits);
    EXPECT_EQ(rootEntries(imageA()).size(), 210u);
    expectClean(imageA());

    // the ten copies there now give back their 8.3 entries: 14 free + 10 = 24 < 40
    auto again = keepTheirs();
    again.push_back(expectThen("Source files found on destination...", "y"));
    again.push_back(expectThen("Not enough space on destination", "Enter"));
    again.push_back(expectThen("Insert diskette in destination drive...", "Esc"));
    again.push_back(key("q"));
    runMain({"D:\\SRC", "/C1"}, again);
    EXPECT_EQ(rootEntries(imageA()).size(), 210u);
}

} // namespace
} // namespace copyscenario

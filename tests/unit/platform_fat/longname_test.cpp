// Long names on a diskette drive, checked by the outside tools: what the drive
// writes mtools and fsck.fat read as mcopy's own, and what mcopy wrote the
// drive replaces and erases as one file with its long name.
#include "fat_support.h"

#include "platform/dos/fat/longnames.h"

#include <algorithm>
#include <sstream>

namespace fattest {
namespace {

// mdir's bare listing of a folder: the names other systems show.
std::vector<std::string> shown(const std::string& img, const std::string& dir = "::/") {
    Shell r = sh("mdir -b -i " + q(img) + " " + q(dir));
    std::vector<std::string> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(dir, 0) == 0) out.push_back(line.substr(dir.size()));
    std::sort(out.begin(), out.end());
    return out;
}

std::string mtype(const std::string& img, const std::string& name) {
    return sh("mtype -i " + q(img) + " " + q("::" + name)).out;
}

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

std::uint16_t putLong(Drive& d, const DosPath& p, const std::string& longName,
                      const std::string& text) {
    std::unique_ptr<File> f;
    if (std::uint16_t e = d.createLong(p, longName, 0, f)) return e;
    std::uint32_t done = 0;
    std::uint16_t e = text.empty() ? Status(0)
                                   : f->write(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              static_cast<std::uint32_t>(text.size()), done);
    if (std::uint16_t c = f->close(); e == 0) e = c;
    return e;
}

// The raw root slots that are in use (not free, not deleted).
std::size_t usedRootSlots(const std::string& img) {
    auto b = readHost(img);
    std::size_t used = 0;
    for (std::size_t i = 0; i < 224; ++i) {
        std::uint8_t first = b[512 * 19 + 32 * i];
        if (first == 0) break;
        if (first != 0xE5) ++used;
    }
    return used;
}

struct Named {
    std::string alias, longName;
};

// Every kind of name: case flags alone, one entry, the 13-character
// boundary, several entries, characters outside code page 437, the longest
// name there is. (mtools cannot read a character outside the basic plane:
// that one is checked on the drive's own reading below.)
const std::vector<Named> NAMES = {
    {"README.TXT", "readme.txt"},
    {"X.JPG", "x.JPG"},
    {"MAKEFILE", "Makefile"},
    {"RELEAS~1.TXT", "ReleaseNotes.txt"},
    {"SETUP-~1.EXE", "setup-2024.exe"},
    {"THIRTE~1", "thirteen-char"},
    {"TWENTY~1", "twenty-six-characters-long"},
    {"GRSSE~1.TXT", "Größe – 大きさ.txt"},
    {"AAAAAA~1", std::string(255, 'a')},
};

TEST(LongNames, WrittenAsMcopyReadsThemBackUnderTheirNames) {
    TempDir t;
    std::string img = t / "long.img";
    formatFile(img, 1440);
    {
        auto d = hostDrive(img);
        for (const auto& n : NAMES)
            ASSERT_EQ(putLong(*d, {n.alias}, n.longName, "of " + n.longName), 0) << n.longName;
        // DOS still sees the 8.3 names only
        std::uint16_t err = 0;
        auto dosNames = names(*d, {}, err);
        ASSERT_EQ(err, 0);
        EXPECT_EQ(dosNames.size(), NAMES.size());
        // and the drive finds each file by its long name, letter case aside
        for (const auto& n : NAMES) {
            std::string back;
            ASSERT_EQ(d->longName({n.alias}, back), 0);
            EXPECT_EQ(back, n.longName);
            DirEntry e;
            std::string upper = n.longName;
            for (char& c : upper)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            ASSERT_EQ(d->findLong({}, upper, e), 0) << n.longName;
            EXPECT_EQ(e.name, n.alias);
        }
        releaseMedia();
    }
    std::string why;
    EXPECT_TRUE(fsckClean(img, why)) << why;
    std::vector<std::string> want;
    for (const auto& n : NAMES) want.push_back(n.longName);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(shown(img), want);
    for (const auto& n : NAMES) EXPECT_EQ(mtype(img, n.longName), "of " + n.longName);
    // one entry each, and one more per 13 characters where case flags cannot show it
    EXPECT_EQ(usedRootSlots(img), NAMES.size() + 1 + 2 + 2 + 1 + 2 + 2 + 20);
}

TEST(LongNames, ACharacterOutsideTheBasicPlaneIsOneSurrogatePair) {
    TempDir t;
    std::string img = t / "smile.img";
    formatFile(img, 1440);
    auto d = hostDrive(img);
    ASSERT_EQ(putLong(*d, {"SMILE~1.TXT"}, "smile 😀.txt", "x"), 0);
    std::string back;
    ASSERT_EQ(d->longName({"SMILE~1.TXT"}, back), 0);
    EXPECT_EQ(back, "smile 😀.txt");
    releaseMedia();
    auto b = readHost(img);
    const std::size_t at = 512 * 19 + 16; // the seventh character of the first entry
    EXPECT_EQ(b[at + 1] << 8 | b[at], 0xD83D);
    EXPECT_EQ(b[at + 3] << 8 | b[at + 2], 0xDE00);
    std::string why;
    EXPECT_TRUE(fsckClean(img, why)) << why;
}

// A used diskette mcopy wrote with long names: the drive's erase leaves no
// long-name entry behind, a new file replaces the one its long name names
// (another 8.3 name or not), and a plain create drops the old long name.
TEST(LongNames, McopyDisketteErasedAndOverwrittenAsOneFileEach) {
    TempDir t;
    std::string img = t / "used.img";
    ASSERT_EQ(sh("mkfs.fat -C " + q(img) + " 1440 >/dev/null").code, 0);
    std::string srcDir = t / "src";
    ASSERT_EQ(sh("mkdir -p " + q(srcDir + "/Sub Folder")).code, 0);
    for (std::string n : {"ReleaseNotes.txt", "Makefile", "readme.txt", "keep me.doc",
                          "Sub Folder/inner long name.txt"})
        writeHost(srcDir + "/" + n, bytes("old " + n));
    ASSERT_EQ(sh("mcopy -s -i " + q(img) + " " + q(srcDir) + "/* ::/").code, 0);
    ASSERT_EQ(shown(img), (std::vector<std::string>{"Makefile", "ReleaseNotes.txt", "Sub Folder/",
                                                    "keep me.doc", "readme.txt"}));
    {
        auto d = hostDrive(img);
        // by its long name, under another alias than mcopy gave it
        DirEntry e;
        ASSERT_EQ(d->findLong({}, "releasenotes.TXT", e), 0);
        ASSERT_EQ(e.name, "RELEAS~1.TXT");
        EXPECT_EQ(putLong(*d, {"RELEAS~7.TXT"}, "ReleaseNotes.TXT", "new notes"), 0);
        // by its 8.3 name, without a long name
        EXPECT_EQ(putLong(*d, {"MAKEFILE"}, "", "new makefile"), 0);
        // mcopy's case-flag entry replaced by one with the other letter case
        EXPECT_EQ(putLong(*d, {"README.TXT"}, "README.txt", "new readme"), 0);
        // the folder's long-named file erased, then the folder
        EXPECT_EQ(d->erase({"SUBFOL~1", "INNERL~1.TXT"}), 0);
        EXPECT_EQ(d->removeDir({"SUBFOL~1"}), 0);
        releaseMedia();
    }
    std::string why;
    EXPECT_TRUE(fsckClean(img, why)) << why;
    EXPECT_EQ(shown(img), (std::vector<std::string>{"MAKEFILE", "README.txt", "ReleaseNotes.TXT",
                                                    "keep me.doc"}));
    EXPECT_EQ(mtype(img, "ReleaseNotes.TXT"), "new notes");
    EXPECT_EQ(mtype(img, "MAKEFILE"), "new makefile");
    EXPECT_EQ(mtype(img, "README.txt"), "new readme");
    EXPECT_EQ(mtype(img, "keep me.doc"), "old keep me.doc");
    {
        auto d = hostDrive(img);
        for (std::string n : {"RELEAS~7.TXT", "MAKEFILE", "README.TXT", "KEEPME~1.DOC"})
            EXPECT_EQ(d->erase({n}), 0) << n;
        releaseMedia();
    }
    EXPECT_TRUE(fsckClean(img, why)) << why;
    EXPECT_EQ(usedRootSlots(img), 0u);
}

// A subdirectory grows by clusters to take long names whose entries do not
// fit the slots left; the root's free entries are counted for the room check.
TEST(LongNames, SubfolderGrowsAndRootEntriesAreCounted) {
    TempDir t;
    std::string img = t / "grow.img";
    formatFile(img, 1440);
    {
        auto d = hostDrive(img);
        std::uint32_t free = 0;
        bool bounded = false;
        ASSERT_EQ(d->freeEntries({}, free, bounded), 0);
        EXPECT_TRUE(bounded);
        EXPECT_EQ(free, 224u);
        ASSERT_EQ(sh("mmd -i " + q(img) + " ::/SUB").code, 0);
        for (int i = 0; i < 12; ++i) {
            std::string n = "a long name in a folder number " + std::to_string(i) + ".txt";
            ASSERT_EQ(putLong(*d, {"SUB", "ALONG~" + std::to_string(i)}, n, n), 0) << i;
        }
        ASSERT_EQ(d->freeEntries({"SUB"}, free, bounded), 0);
        EXPECT_FALSE(bounded);
        ASSERT_EQ(d->freeEntries({}, free, bounded), 0);
        EXPECT_EQ(free, 223u);
        ASSERT_EQ(putLong(*d, {"RELEAS~1.TXT"}, "ReleaseNotes.txt", "x"), 0);
        ASSERT_EQ(d->freeEntries({}, free, bounded), 0);
        EXPECT_EQ(free, 220u);
        releaseMedia();
    }
    std::string why;
    EXPECT_TRUE(fsckClean(img, why)) << why;
    auto inSub = shown(img, "::/SUB/");
    ASSERT_EQ(inSub.size(), 12u);
    EXPECT_EQ(mtype(img, "SUB/a long name in a folder number 11.txt"),
              "a long name in a folder number 11.txt");
}

TEST(LongNames, WhichHostNamesCanBeLongNames) {
    namespace ln = platform::dos::longnames;
    for (std::string ok : {"a b.txt", ".profile", "x+y,z;w=[1].txt", "Größe.txt", "😀"})
        EXPECT_TRUE(ln::utf16(ok)) << ok;
    for (std::string bad : std::vector<std::string>{
             "", ".", "..", "trailing.", "trailing ", "a:b", "a\\b", "a*b", "a?b", "a\"b", "a<b",
             "a>b", "a|b", "tab\there", "bad\xff", "\xc0\xaf", std::string(256, 'x')})
        EXPECT_FALSE(ln::utf16(bad)) << bad;
    EXPECT_TRUE(ln::utf16(std::string(255, 'x')));
    // case flags where each part is wholly one case, long-name entries else
    EXPECT_EQ(ln::entriesFor("README.TXT", "readme.txt"), 0u);
    EXPECT_EQ(ln::entriesFor("README.TXT", "README.txt"), 0u);
    EXPECT_EQ(ln::entriesFor("README.TXT", "ReadMe.txt"), 1u);
    EXPECT_EQ(ln::entriesFor("RELEAS~1.TXT", "ReleaseNotes.txt"), 2u);
    EXPECT_EQ(ln::entriesFor("THIRTE~1", "thirteen-char"), 1u);
    EXPECT_EQ(ln::entriesFor("A", "a:b"), 0u); // no long name at all
}

} // namespace
} // namespace fattest

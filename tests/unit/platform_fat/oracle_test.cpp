// The independent checks: images that FORMAT.COM writes and that the drive
// layer writes files onto pass fsck.fat and read back the same with mtools;
// images made by mkfs.fat are read and written correctly by the drive layer.
#include "fat_support.h"

#include <map>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace fattest {
namespace {

// One parsed line of mdir output. The date and time stay as text, so a check compares exactly what
// mdir printed, to the minute.
struct Listed {
    std::uint64_t size = 0;
    std::string when; // "2024-05-17 10:20"
};

// mdir's listing of a folder: "NAME.EXT" -> size and date.
std::map<std::string, Listed> mdirOf(const std::string& img, const std::string& dir = "::") {
    std::map<std::string, Listed> out;
    Shell r = sh("mdir -i " + q(img) + " " + q(dir));
    // Groups are name, extension, size, date and time. The extension may be empty, so ONE is keyed
    // without a dot and ODD DAT becomes ODD.DAT. The size must be digits, so folders, which mdir
    // shows as <DIR>, are left out along with the header and totals lines.
    std::regex line(R"(^(\S+) +(\S*) +(\d+) (\d{4}-\d\d-\d\d) +(\d\d?:\d\d))");
    std::istringstream in(r.out);
    std::string s;
    std::smatch m;
    while (std::getline(in, s))
        if (std::regex_search(s, m, line))
            out[m[2].str().empty() ? m[1].str() : m[1].str() + "." + m[2].str()] = {
                std::stoull(m[3]), m[4].str() + " " + m[5].str()};
    return out;
}

// Goes through a host file to keep the bytes exact. The shell empties mtype.out before each run,
// so an earlier file's content cannot pass for this one's.
std::vector<std::uint8_t> mtype(const std::string& img, const std::string& name, const TempDir& t) {
    std::string out = t / "mtype.out";
    sh("mtype -i " + q(img) + " " + q("::" + name) + " > " + q(out));
    return readHost(out);
}

std::string formatCom() {
    return fat::toolDirectory() + "/tornelix-format";
}

// What the drive layer writes, checked by the outside tools.
void writeAndCheck(const std::string& img, const TempDir& t, const std::string& what) {
    // An ASSERT that fails leaves only this function, which must return void for that; the caller
    // carries on with its next image.
    SCOPED_TRACE(what);
    releaseMedia(); // any other drive on the image ends its use, as at a wait
    auto d = hostDrive(img);
    ASSERT_EQ(d->mediumState(), 0);
    // Sizes sit around the boundaries: nothing at all, one byte, exactly one sector, one byte past
    // three sectors (3 * 512 + 1), and 70000, which needs more than 16 bits and a long cluster
    // chain.
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"EMPTY.TXT", 0}, {"ONE", 1}, {"SECTOR.BIN", 512}, {"ODD.DAT", 1537}, {"BIG.BIN", 70000}};
    unsigned seed = 20;
    for (const auto& [name, size] : files)
        ASSERT_EQ(put(*d, {name}, pattern(size, seed++)), 0) << name;
    // Written and erased again so that fsck would report clusters left allocated without an owner,
    // and the listing would show a sixth file.
    ASSERT_EQ(put(*d, {"GONE.TMP"}, pattern(3000, 99)), 0);
    ASSERT_EQ(d->erase({"GONE.TMP"}), 0);

    std::string why;
    EXPECT_TRUE(fsckClean(img, why)) << why;
    auto listed = mdirOf(img);
    // Exact count, so the root folder must hold no files when this function is called; subfolders
    // do not matter, since mdirOf skips them.
    EXPECT_EQ(listed.size(), files.size());
    // Back to the first seed: the patterns are made again in the same order, 20 to 24, instead of
    // being kept.
    seed = 20;
    for (const auto& [name, size] : files) {
        // Has to stop here when the name is missing, because listed[name] would insert an empty
        // entry.
        ASSERT_TRUE(listed.count(name)) << name;
        EXPECT_EQ(listed[name].size, size) << name;
        EXPECT_EQ(listed[name].when, "2024-05-17 10:20") << name;
        EXPECT_EQ(mtype(img, name, t), pattern(size, seed++)) << name;
    }
    // The free space agrees with what mtools counts.
    std::uint64_t free = 0;
    ASSERT_EQ(d->freeSpace(free), 0);
    // mdir groups digits with spaces; tr keeps the digits alone and drops the newline too, so "1
    // 457 664 bytes free" becomes 1457664.
    Shell r = sh("mdir -i " + q(img) + " :: | grep 'bytes free' | tr -dc 0-9");
    EXPECT_EQ(r.out, std::to_string(free));
}

TEST(Oracle, EveryGeometryFormattedByFormatCom) {
    TempDir t;
    for (const auto& g : fat::GEOMETRIES) {
        std::string img = t / ("g" + std::to_string(g.kb) + ".img");
        writeHost(img, std::vector<std::uint8_t>(g.bytes(), 0)); // a blank diskette of that size
        std::string label = "DISK" + std::to_string(g.kb);
        // The variable is set for this one command. No size switch is given, so the geometry has
        // to come from the size of the image.
        Shell r = sh("TORNELIX_DRIVE_A=" + q(img) + " " + q(formatCom()) + " A: /V:" + label);
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find(std::string("Formatting ") + g.name), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Format complete."), std::string::npos) << r.out;
        std::uint64_t total = static_cast<std::uint64_t>(g.clusters()) * g.sectorsPerCluster * 512;
        std::string grouped = std::to_string(total);
        // Commas go in from the right, which keeps the positions still to come valid: 1457664
        // becomes 1457,664 and then 1,457,664. Stopping at 0 avoids a leading comma on 362,496.
        for (int i = static_cast<int>(grouped.size()) - 3; i > 0; i -= 3) grouped.insert(i, ",");
        EXPECT_NE(r.out.find(grouped + " bytes available on disk"), std::string::npos) << r.out;
        EXPECT_EQ(readHost(img).size(), g.bytes());

        std::string why;
        EXPECT_TRUE(fsckClean(img, why)) << g.name << why;
        Shell info = sh("minfo -i " + q(img) + " ::");
        EXPECT_NE(info.out.find("sectors per track: " + std::to_string(g.sectorsPerTrack)),
                  std::string::npos)
            << info.out;
        Shell dir = sh("mdir -i " + q(img) + " ::");
        EXPECT_NE(dir.out.find("Volume in drive : is " + label), std::string::npos) << dir.out;
        auto d = hostDrive(img);
        DirEntry e;
        ASSERT_EQ(d->volumeLabel(e), 0);
        // The directory entry gives a label in 8.3 form: DISK1440 just fits in eight characters,
        // and a longer one would get a dot after the eighth.
        EXPECT_EQ(e.name, label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label);
        writeAndCheck(img, t, g.name);
    }
}

TEST(Oracle, FormatComSizeSwitchAndQuickFormat) {
    TempDir t;
    std::string img = t / "a.img";
    // A 360K image full of non-zero bytes: /f:720 has to win over the file's size, and the quick
    // format cannot rely on finding zeros.
    writeHost(img, std::vector<std::uint8_t>(368640, 0x41));
    Shell r = sh("TORNELIX_DRIVE_A=" + q(img) + " " + q(formatCom()) + " a: /f:720 /q");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Formatting 720K"), std::string::npos) << r.out;
    EXPECT_EQ(readHost(img).size(), 737280u); // the image is the new diskette's size
    std::string why;
    EXPECT_TRUE(fsckClean(img, why)) << why;
    EXPECT_NE(sh("mdir -i " + q(img) + " ::").out.find("has no label"), std::string::npos);
    // An empty image gets the default 1.44M.
    writeHost(img, {});
    r = sh("TORNELIX_DRIVE_A=" + q(img) + " " + q(formatCom()) + " A:");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Formatting 1.44M"), std::string::npos) << r.out;
    EXPECT_TRUE(fsckClean(img, why)) << why;
}

TEST(Oracle, MkfsImagesAreReadAndWritten) {
    TempDir t;
    struct Made {
        std::string what;
        std::uint32_t kb;
        std::string options;
    };
    std::vector<Made> made;
    for (const auto& g : fat::GEOMETRIES) made.push_back({g.name, g.kb, ""});
    made.push_back({"FAT16 16M", 16384, "-F 16"});
    // With a single FAT the root folder starts where the second copy would be, so the drive has to
    // take the count from the boot sector.
    made.push_back({"FAT12 one FAT", 1440, "-f 1"});
    for (const auto& m : made) {
        SCOPED_TRACE(m.what);
        // mkfs.fat -C refuses to overwrite an existing file, and each round uses the same name.
        std::string img = t / "mk.img";
        ::unlink(img.c_str());
        ASSERT_EQ(
            sh("mkfs.fat -C -n MKFSDISK " + m.options + " " + q(img) + " " + std::to_string(m.kb))
                .code,
            0);
        std::string src = t / "src.bin";
        writeHost(src, pattern(5000, 7));
        ASSERT_EQ(sh("touch -d '2023-01-02 03:04:06' " + q(src) + " && mcopy -m -i " + q(img) +
                     " " + q(src) + " ::FROMMT.BIN && mmd -i " + q(img) + " ::SUBDIR")
                      .code,
                  0);
        auto d = hostDrive(img);
        ASSERT_EQ(d->mediumState(), 0);
        DirEntry e;
        ASSERT_EQ(d->lookup({"FROMMT.BIN"}, e), 0);
        EXPECT_EQ(e.size, 5000u);
        // Date in the high word, time in the low: 2023 - 1980 = 43, month 1, day 2, then 3 hours,
        // 4 minutes and 6 / 2 = 3, as FAT counts seconds in twos. mcopy -m above keeps the
        // source's time.
        EXPECT_EQ(e.stamp, (43u << 25 | 1u << 21 | 2u << 16) | (3u << 11 | 4u << 5 | 3u));
        std::uint16_t err = 0;
        EXPECT_EQ(get(*d, {"FROMMT.BIN"}, err), pattern(5000, 7));
        EXPECT_EQ(err, 0);
        ASSERT_EQ(d->volumeLabel(e), 0);
        EXPECT_EQ(e.name, "MKFSDISK");
        ASSERT_EQ(d->lookup({"SUBDIR"}, e), 0);
        EXPECT_EQ(e.attr & ATTR_DIRECTORY, ATTR_DIRECTORY);

        ASSERT_EQ(put(*d, {"SUBDIR", "INSIDE.TXT"}, pattern(2222, 8)), 0);
        // Also clears the root of files, which the count in writeAndCheck depends on.
        ASSERT_EQ(d->erase({"FROMMT.BIN"}), 0);
        std::string why;
        EXPECT_TRUE(fsckClean(img, why)) << why;
        EXPECT_EQ(mtype(img, "SUBDIR/INSIDE.TXT", t), pattern(2222, 8));
        EXPECT_EQ(mdirOf(img, "::SUBDIR")["INSIDE.TXT"].when, "2024-05-17 10:20");
        EXPECT_FALSE(mdirOf(img).count("FROMMT.BIN"));
        writeAndCheck(img, t, m.what);
    }
}

} // namespace
} // namespace fattest

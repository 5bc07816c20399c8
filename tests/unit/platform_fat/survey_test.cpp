// Looking a diskette over: the chain check that every write and erase waits
// for, and the identity that tells one diskette from another; and the two
// calls the erase of a whole diskette needs, removing a subfolder and changing
// attributes.
#include "fat_support.h"

#include "platform/dos/fat/layout.h"

#include <cstring>
#include <filesystem>
#include <functional>

namespace fattest {
namespace {

namespace fs = std::filesystem;

// The low byte comes first, as FAT stores its words. The shift binds tighter than the or, so the
// bytes 34 12 read as 0x1234. There is no range check: at + 1 must lie inside b.
std::uint16_t get16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
// Bits of v above the lowest 16 are dropped, which setLink counts on when it shifts a link into
// the upper part of a word.
void set16(std::vector<std::uint8_t>& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A 1.44 MB image made by mtools: A.TXT (3 clusters), B.TXT (1), an empty
// file, a long name, and SUB\C.TXT.
struct Sample {
    TempDir tmp;
    // tmp has to stay declared above this member: members are initialised in order of declaration,
    // and the path is built from the folder's name.
    std::string path = tmp / "s.img";
    // A copy of the finished image. The setters change only this copy, so a test hands it to a
    // MemoryDevice, or writes it back to path, for a drive to see the change.
    std::vector<std::uint8_t> bytes;
    fat::Layout l;

    Sample() {
        formatFile(path, 1440);
        writeHost(tmp / "a", pattern(1500, 1));
        writeHost(tmp / "b", pattern(100, 2));
        writeHost(tmp / "e", {});
        std::string i = " -i " + q(path) + " ";
        EXPECT_EQ(sh("mcopy" + i + q(tmp / "a") + " ::A.TXT").code, 0);
        EXPECT_EQ(sh("mcopy" + i + q(tmp / "b") + " ::B.TXT").code, 0);
        EXPECT_EQ(sh("mcopy" + i + q(tmp / "e") + " ::EMPTY.TXT").code, 0);
        EXPECT_EQ(sh("mcopy" + i + q(tmp / "b") + " '::A long name.txt'").code, 0);
        EXPECT_EQ(sh("mmd" + i + "::SUB").code, 0);
        EXPECT_EQ(sh("mcopy" + i + q(tmp / "a") + " ::SUB/C.TXT").code, 0);
        bytes = readHost(path);
        // The offsets used by the helpers below come from here: the boot sector and the first
        // three bytes of the sector after it are enough, with the image's size, to fill l.
        EXPECT_EQ(
            fat::classifyMedium({bytes.data(), 512}, {bytes.data() + 512, 3}, bytes.size(), l), 0);
    }
    // Where a root entry starts, by its 11 name bytes.
    std::size_t entry(const char* name11) const {
        // Names are matched as stored: 8 + 3 bytes padded with spaces, no dot, case counting. Only
        // the root is walked, so SUB\C.TXT cannot be found this way.
        for (std::size_t at = l.rootOffset; at < l.dataOffset; at += 32)
            if (std::memcmp(&bytes[at], name11, 11) == 0) return at;
        ADD_FAILURE() << name11;
        // The failure is already recorded. A valid offset lets the caller go on without reading
        // outside the image.
        return l.rootOffset;
    }
    unsigned first(const char* name11) const { return entryAt(bytes, entry(name11)).cluster; }
    // Only the entry is redirected. The links of the chain it pointed to stay in the table, where
    // they may end up belonging to no file.
    void setFirst(const char* name11, unsigned c) {
        editEntry(bytes, entry(name11),
                  [c](fat::RawEntry& e) { e.cluster = static_cast<std::uint16_t>(c); });
    }
    // Two 12-bit links share three bytes. Cluster 4 starts at byte 6 and takes the low 12 bits of
    // the word there; cluster 5 starts at byte 7 and takes the high 12 bits of its word.
    unsigned link(unsigned c) const {
        unsigned w = get16(bytes, l.fatOffset + c + c / 2);
        return (c & 1) ? w >> 4 : w & 0xFFF;
    }
    void setLink(unsigned c, unsigned v) {
        std::size_t at = l.fatOffset + c + c / 2;
        unsigned w = get16(bytes, at);
        // The word also holds four bits of a neighbour's link, and these must be kept or a second
        // chain would be damaged too. Only the table at fatOffset is changed.
        w = (c & 1) ? (w & 0x000F) | (v << 4) : (w & 0xF000) | (v & 0xFFF);
        set16(bytes, at, w);
    }
};

TEST(ChainCheck, TableOfDamage) {
    struct Case {
        const char* what;
        std::function<void(Sample&)> change;
        std::uint16_t expected;
    };
    // The expected code holds for the check and for a write alike. A 1.44 MB diskette has 2847
    // clusters, numbered 2 to 2848, so 0xF00 (3840) lies past the end, while 2000 is a valid
    // number well beyond the nine clusters the sample needs. Clusters without an owner are
    // tolerated. Names clash without regard to case, but only within one folder.
    const std::vector<Case> cases = {
        {"as mtools made it", [](Sample&) {}, 0},
        {"a cluster that no chain holds", [](Sample& s) { s.setLink(2000, 0xFFF); }, 0},
        {"two files share a cluster",
         [](Sample& s) { s.setFirst("B       TXT", s.link(s.first("A       TXT"))); }, 157},
        {"a file takes a subfolder's cluster",
         [](Sample& s) { s.setFirst("B       TXT", s.first("SUB        ")); }, 157},
        {"a chain runs into a free cluster",
         [](Sample& s) { s.setLink(s.first("A       TXT"), 2000); }, 157},
        {"a chain loops",
         [](Sample& s) {
             // A.TXT has three clusters, so two steps along the links reach its last one. Pointing
             // that back at the first leaves the chain without an end mark.
             unsigned a = s.first("A       TXT");
             s.setLink(s.link(s.link(a)), a);
         },
         157},
        {"a chain runs past the last cluster",
         [](Sample& s) { s.setLink(s.first("A       TXT"), 0xF00); }, 157},
        {"a bad cluster inside a chain",
         [](Sample& s) { s.setLink(s.first("A       TXT"), 0xFF7); }, 157},
        {"a file starts before the data area", [](Sample& s) { s.setFirst("B       TXT", 1); },
         157},
        {"a subfolder without a cluster", [](Sample& s) { s.setFirst("SUB        ", 0); }, 157},
        {"two entries of one name",
         [](Sample& s) { std::memcpy(&s.bytes[s.entry("B       TXT")], "A       TXT", 11); }, 157},
        {"the same name in lower case",
         [](Sample& s) { std::memcpy(&s.bytes[s.entry("B       TXT")], "a       txt", 11); }, 157},
        {"a name of the root again in a subfolder",
         [](Sample& s) { std::memcpy(&s.bytes[s.entry("B       TXT")], "C       TXT", 11); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that one case's damage cannot add to the next.
        Sample s;
        c.change(s);
        auto dev = std::make_shared<fat::MemoryDevice>(s.bytes);
        auto d = memoryDrive(dev);
        EXPECT_EQ(d->mediumState(), 0); // reading goes on
        EXPECT_EQ(d->checkMedium(), c.expected);
        EXPECT_EQ(put(*d, {"NEW.TXT"}, pattern(700, 3)), c.expected);
        if (c.expected) {
            // A refused write must not have touched a single byte, neither table, folder nor data.
            EXPECT_TRUE(dev->bytes() == s.bytes);
        }
    }
}

// A table another program changes under the drive is looked over again
// before the next write.
TEST(ChainCheck, ATableChangedUnderTheDriveIsCheckedAgain) {
    Sample s;
    auto dev = std::make_shared<fat::MemoryDevice>(s.bytes);
    auto d = memoryDrive(dev);
    ASSERT_EQ(d->checkMedium(), 0);
    ASSERT_EQ(put(*d, {"OURS.TXT"}, pattern(700, 3)), 0);
    // The drive's own write changed the table as well, and that must not be taken for damage.
    EXPECT_EQ(d->checkMedium(), 0);
    releaseMedia(); // the program waits; another program writes meanwhile
    // A second sample supplies the foreign table. It sends A.TXT into a free cluster, and it knows
    // nothing of the chain of OURS.TXT, which was written only to the first.
    Sample damaged;
    damaged.setLink(damaged.first("A       TXT"), 2000);
    std::memcpy(dev->bytes().data() + s.l.fatOffset, damaged.bytes.data() + s.l.fatOffset,
                s.l.fatBytes);
    EXPECT_EQ(d->checkMedium(), 157);
    // B.TXT's own chain is whole; the erase is refused because the check covers the entire
    // diskette.
    EXPECT_EQ(d->erase({"B.TXT"}), 157);
}

TEST(Identity, TellsDiskettesApartAndTheSameOneAgain) {
    TempDir tmp;
    const std::string path = tmp / "i.img";
    writeHost(path, formatted(1440, "MYLABEL"));
    auto d = hostDrive(path);
    MediumIdentity first, again;
    ASSERT_EQ(d->identify(first), 0);
    EXPECT_EQ(first.serial, 0x12345678u);
    EXPECT_EQ(first.label, "MYLABEL");
    ASSERT_EQ(put(*d, {"X.TXT"}, pattern(3000, 1)), 0);
    ASSERT_EQ(d->identify(again), 0);
    // Serial and label are as before, so the identity must also depend on what the diskette holds.
    EXPECT_FALSE(again == first);
    MediumIdentity now;
    ASSERT_EQ(d->identify(now), 0);
    // Identifying twice with no write between gives equal results: looking does not change the
    // identity.
    EXPECT_TRUE(now == again);

    // A file in a subfolder changes it too. Other programs write while the
    // program waits at a prompt.
    releaseMedia();
    ASSERT_EQ(sh("mmd -i " + q(path) + " ::SUB").code, 0);
    MediumIdentity withSub, withSubFile;
    ASSERT_EQ(d->identify(withSub), 0);
    // identify took the image into use again, so it has to be released once more before mcopy
    // writes to it.
    releaseMedia();
    writeHost(tmp / "c", pattern(10, 2));
    ASSERT_EQ(sh("mcopy -i " + q(path) + " " + q(tmp / "c") + " ::SUB/C.TXT").code, 0);
    ASSERT_EQ(d->identify(withSubFile), 0);
    EXPECT_FALSE(withSub == withSubFile);

    // The same bytes in another image file are another diskette.
    releaseMedia();
    fs::copy_file(path, path + ".copy");
    // The rename puts a different host file under the same path. Bytes and serial agree, yet the
    // identity must differ.
    fs::rename(path + ".copy", path);
    ASSERT_EQ(d->identify(now), 0);
    EXPECT_FALSE(now == withSubFile);
    EXPECT_EQ(now.serial, withSubFile.serial);
}

TEST(RemoveDir, OnlyAnEmptySubfolderAndItsChainGoes) {
    Sample s;
    writeHost(s.path, s.bytes);
    auto d = hostDrive(s.path);
    EXPECT_EQ(d->removeDir({"SUB"}), ERR_ACCESS_DENIED); // holds C.TXT
    // A file is reported like a missing folder, not as access denied, which is the answer for a
    // folder still in use by its contents.
    EXPECT_EQ(d->removeDir({"A.TXT"}), ERR_PATH_NOT_FOUND);
    EXPECT_EQ(d->removeDir({"NONE"}), ERR_PATH_NOT_FOUND);
    std::uint64_t before = 0, after = 0;
    ASSERT_EQ(d->freeSpace(before), 0);
    ASSERT_EQ(d->erase({"SUB", "C.TXT"}), 0);
    ASSERT_EQ(d->removeDir({"SUB"}), 0);
    ASSERT_EQ(d->freeSpace(after), 0);
    EXPECT_EQ(after - before, 4u * 512); // C.TXT's three clusters and the folder's one
    std::uint16_t err = 0;
    // The names come in folder order, and the long name appears under its short alias.
    EXPECT_EQ(names(*d, {}, err),
              (std::vector<std::string>{"A.TXT", "B.TXT", "EMPTY.TXT", "ALONGN~1.TXT"}));
    std::string why;
    EXPECT_TRUE(fsckClean(s.path, why)) << why;
}

TEST(SetAttributes, ChangesTheFourBitsAndNothingElse) {
    Sample s;
    writeHost(s.path, s.bytes);
    auto d = hostDrive(s.path);
    DirEntry e;
    ASSERT_EQ(d->setAttributes({"A.TXT"}, ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM), 0);
    ASSERT_EQ(d->lookup({"A.TXT"}, e), 0);
    // The comparison is exact: the call replaces the earlier bits rather than adding to them,
    // which is also why 0 clears them below.
    EXPECT_EQ(e.attr, ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM);
    EXPECT_EQ(d->erase({"A.TXT"}), ERR_ACCESS_DENIED);
    ASSERT_EQ(d->setAttributes({"A.TXT"}, 0), 0);
    EXPECT_EQ(d->erase({"A.TXT"}), 0);
    // a folder stays a folder
    ASSERT_EQ(d->setAttributes({"SUB"}, ATTR_HIDDEN), 0);
    ASSERT_EQ(d->lookup({"SUB"}, e), 0);
    // The directory bit was not passed in, yet it survives. Losing it would turn the subfolder
    // into a file.
    EXPECT_EQ(e.attr, ATTR_DIRECTORY | ATTR_HIDDEN);
    EXPECT_EQ(d->setAttributes({"B.TXT"}, ATTR_DIRECTORY), ERR_ACCESS_DENIED);
    std::unique_ptr<File> f;
    ASSERT_EQ(d->open({"B.TXT"}, OpenMode::Read, f), 0);
    // An open file is refused even though it is open for reading only.
    EXPECT_EQ(d->setAttributes({"B.TXT"}, ATTR_READ_ONLY), ERR_ACCESS_DENIED);
    EXPECT_EQ(f->close(), 0);
    std::string why;
    EXPECT_TRUE(fsckClean(s.path, why)) << why;
}

} // namespace
} // namespace fattest

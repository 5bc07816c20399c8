// Files on a diskette drive: what is written where and in which order, full
// media, truncation, erasing, growing directories, and images that lie.
#include "fat_support.h"

#include "platform/dos/fat/layout.h"
#include "platform/dos/fat/volume.h"

#include <cstring>

namespace fattest {
namespace {

fat::Layout layoutOf(const std::vector<std::uint8_t>& img) {
    fat::Layout l;
    EXPECT_EQ(fat::classifyMedium({img.data(), 512}, {img.data() + 512, 3}, img.size(), l), 0);
    return l;
}

// What reached the medium since the log was cleared: the regions each write
// covers (runs of one region as one), a write-back, a sync.
std::vector<std::string> regions(const fat::MemoryDevice& dev, const fat::Layout& l) {
    using Op = fat::MemoryDevice::Op;
    auto region = [&](std::uint64_t at) {
        return at < l.fatOffset                ? "boot"
               : at < l.fatOffset + l.fatBytes ? "fat1"
               : at < l.rootOffset             ? "fat2"
               : at < l.dataOffset             ? "dir"
                                               : "data";
    };
    std::vector<std::string> out;
    auto add = [&](const std::string& r) {
        if (out.empty() || out.back() != r || r == "back") out.push_back(r);
    };
    for (const auto& ev : dev.log()) {
        if (ev.op == Op::WriteBack) add("back");
        if (ev.op == Op::Sync) add("sync");
        if (ev.op != Op::Write || ev.n == 0) continue;
        for (std::uint64_t at : {ev.offset, l.fatOffset + l.fatBytes, l.rootOffset, l.dataOffset})
            if (at >= ev.offset && at < ev.offset + ev.n) add(region(at));
    }
    return out;
}

// A growing file's data waits in the drive and goes in one piece; its table
// and entry go once, at the close, after the data: an interrupted copy leaves
// at worst lost clusters. A device is also told to put the data on its disk
// before it syncs the table and entry. Image file or device, nothing syncs
// before the drive is asked to.
TEST(Writing, DataThenEveryFatThenEntryAtTheCloseAndOneSync) {
    for (bool image : {false, true}) {
        SCOPED_TRACE(image ? "image file" : "device");
        auto img = formatted(1440);
        fat::Layout l = layoutOf(img);
        auto dev = std::make_shared<fat::MemoryDevice>(img);
        dev->setImageFile(image);
        auto d = memoryDrive(dev);
        std::unique_ptr<File> f;
        ASSERT_EQ(d->create({"ORDER.TXT"}, 0, f), 0);
        EXPECT_EQ(regions(*dev, l), std::vector<std::string>{"dir"});
        dev->clearLog();
        unsigned before = dev->writes();
        auto data = pattern(3000, 3);
        std::uint32_t done = 0;
        for (int i = 0; i < 3; ++i) ASSERT_EQ(f->write(data.data() + i * 1000, 1000, done), 0);
        EXPECT_EQ(dev->writes(), before); // kept back while it comes back to back
        std::uint64_t free = 0, after = 0;
        ASSERT_EQ(d->freeSpace(free), 0); // what the drive holds counts already
        ASSERT_EQ(f->setStamp(STAMP), 0);
        ASSERT_EQ(f->close(), 0);
        EXPECT_EQ(regions(*dev, l), (std::vector<std::string>{"data", "fat1", "fat2", "dir"}));
        EXPECT_EQ(dev->writes(), before + 3); // the data in one piece, both tables in one
        dev->clearLog();
        ASSERT_EQ(d->syncMedium(false), 0);
        std::vector<std::string> synced = {"back", "sync"};
        if (image) synced = {"sync"};
        EXPECT_EQ(regions(*dev, l), synced);
        std::uint16_t err = 0;
        EXPECT_EQ(get(*d, {"ORDER.TXT"}, err), data);
        // Erasing: the entry goes first, then the clusters are given back.
        dev->clearLog();
        ASSERT_EQ(d->erase({"ORDER.TXT"}), 0);
        EXPECT_EQ(regions(*dev, l), (std::vector<std::string>{"dir", "fat1", "fat2"}));
        ASSERT_EQ(d->freeSpace(after), 0);
        EXPECT_EQ(after - free, 3072u);
    }
}

// The host caches the medium in blocks (4096 bytes here): a file's data goes
// out to the end of its last block, filled with zeros, but only over what
// holds nothing: the rest of its own last cluster and free clusters after it,
// never another file's cluster.
TEST(Writing, AFileEndsOnWholeBlocksWithoutTouchingAnotherFile) {
    using Op = fat::MemoryDevice::Op;
    auto img = formatted(1440);
    fat::Layout l = layoutOf(img);
    auto dev = std::make_shared<fat::MemoryDevice>(img);
    dev->setBlockSize(4096);
    auto d = memoryDrive(dev);
    // clusters 2 and 3 (A), 4 and 5 (B); A erased, so 2 and 3 are free
    ASSERT_EQ(put(*d, {"A.BIN"}, pattern(600, 1)), 0);
    ASSERT_EQ(put(*d, {"B.BIN"}, pattern(1000, 2)), 0);
    ASSERT_EQ(d->erase({"A.BIN"}), 0);
    const std::uint64_t block4 = 4 * 4096;
    ASSERT_EQ(l.clusterOffset(2), block4 + 512); // in the fifth block, after the root's end
    dev->clearLog();
    ASSERT_EQ(put(*d, {"C.BIN"}, pattern(100, 3)), 0);
    std::vector<fat::MemoryDevice::Event> data;
    for (const auto& e : dev->log())
        if (e.op == Op::Write && e.offset >= l.dataOffset) data.push_back(e);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].offset, l.clusterOffset(2));
    EXPECT_EQ(data[0].n, 1024u); // up to B's first cluster, not into it
    std::uint16_t err = 0;
    EXPECT_EQ(get(*d, {"B.BIN"}, err), pattern(1000, 2));
    EXPECT_EQ(get(*d, {"C.BIN"}, err), pattern(100, 3));
    // With B gone too, C's block is filled to its end.
    ASSERT_EQ(d->erase({"B.BIN"}), 0);
    dev->clearLog();
    ASSERT_EQ(put(*d, {"D.BIN"}, pattern(700, 4)), 0);
    data.clear();
    for (const auto& e : dev->log())
        if (e.op == Op::Write && e.offset >= l.dataOffset) data.push_back(e);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].offset, l.clusterOffset(3));
    EXPECT_EQ(data[0].offset + data[0].n, block4 + 4096);
    EXPECT_EQ(get(*d, {"C.BIN"}, err), pattern(100, 3));
    EXPECT_EQ(get(*d, {"D.BIN"}, err), pattern(700, 4));
    ASSERT_EQ(d->syncMedium(false), 0);
    TempDir t;
    writeHost(t / "blocks.img", dev->bytes());
    std::string why;
    EXPECT_TRUE(fsckClean(t / "blocks.img", why)) << why;
}

// Data kept back that the medium then refuses: the close reports it, and
// neither the table nor the entry claims what never arrived.
TEST(Writing, KeptBackDataThatCannotBeWrittenFailsTheClose) {
    auto dev = std::make_shared<fat::MemoryDevice>(formatted(720));
    dev->setImageFile(true);
    auto d = memoryDrive(dev);
    std::uint64_t free = 0, after = 0;
    ASSERT_EQ(d->freeSpace(free), 0);
    std::unique_ptr<File> f;
    ASSERT_EQ(d->create({"GONE.BIN"}, 0, f), 0);
    auto data = pattern(5000, 4);
    std::uint32_t done = 0;
    ASSERT_EQ(f->write(data.data(), 5000, done), 0);
    EXPECT_EQ(done, 5000u);
    dev->limitWrites(0, ERR_GENERAL_FAILURE);
    EXPECT_EQ(f->close(), ERR_GENERAL_FAILURE);
    dev->limitWrites(UINT64_MAX, 0);
    DirEntry e;
    ASSERT_EQ(d->lookup({"GONE.BIN"}, e), 0);
    EXPECT_EQ(e.size, 0u);
    ASSERT_EQ(d->freeSpace(after), 0);
    EXPECT_EQ(after, free);
    ASSERT_EQ(put(*d, {"NEXT.BIN"}, data), 0); // the drive goes on
    std::uint16_t err = 0;
    EXPECT_EQ(get(*d, {"NEXT.BIN"}, err), data);
}

// Another program writes the image while a file is open and holds changes:
// the file fails rather than write its table over that work, and a tab
// moved in between loses nothing.
TEST(Writing, AnImageChangedUnderAnOpenFile) {
    TempDir t;
    std::string img = t / "a.img";
    formatFile(img, 1440);
    auto d = hostDrive(img);
    auto data = pattern(6000, 8);
    std::uint32_t done = 0;
    std::unique_ptr<File> f;
    ASSERT_EQ(d->create({"KEPT.BIN"}, 0, f), 0);
    ASSERT_EQ(f->write(data.data(), 3000, done), 0);
    ASSERT_EQ(::chmod(img.c_str(), 0444), 0);
    EXPECT_EQ(f->write(data.data() + 3000, 3000, done), ERR_WRITE_PROTECTED);
    ASSERT_EQ(::chmod(img.c_str(), 0644), 0);
    ASSERT_EQ(f->write(data.data() + 3000, 3000, done), 0);
    ASSERT_EQ(f->close(), 0);
    std::uint16_t err = 0;
    EXPECT_EQ(get(*d, {"KEPT.BIN"}, err), data);

    ASSERT_EQ(d->create({"LOST.BIN"}, 0, f), 0);
    ASSERT_EQ(f->write(data.data(), 6000, done), 0);
    ASSERT_EQ(sh("printf abc > " + q(t / "in.txt") + " && mcopy -i " + q(img) + " " +
                 q(t / "in.txt") + " ::OTHER.TXT")
                  .code,
              0);
    EXPECT_EQ(f->write(data.data(), 10, done), ERR_GENERAL_FAILURE);
    EXPECT_EQ(f->close(), ERR_GENERAL_FAILURE);
    std::string why;
    EXPECT_TRUE(fsckClean(img, why)) << why;
    Shell r = sh("mtype -i " + q(img) + " ::OTHER.TXT");
    EXPECT_EQ(r.out, "abc");
    DirEntry e;
    ASSERT_EQ(d->lookup({"LOST.BIN"}, e), 0);
    EXPECT_EQ(e.size, 0u);
    EXPECT_EQ(get(*d, {"KEPT.BIN"}, err), data);
}

// Block writes look at the image held open; the path is looked at by the
// calls around them. An image replaced under a file being written never gets
// that file's writes, and the close says the copy failed.
// The image swapped under a file being written: the new image gets nothing,
// and the file's close (going by the image's identity) or at the latest the
// sync that ends the copy (under the program's lease, which a rename does
// not break) fails.
TEST(Writing, AnImageReplacedUnderAFileBeingWrittenGetsNothing) {
    for (bool leased : {false, true}) {
        SCOPED_TRACE(leased ? "leased" : "by identity");
        TempDir t;
        std::string img = t / "a.img", other = t / "b.img";
        formatFile(img, 1440);
        formatFile(other, 1440, "OTHER");
        auto before = readHost(other);
        fat::takeWriteLeases(leased);
        auto d = hostDrive(img);
        auto data = pattern(6000, 3);
        std::uint32_t done = 0;
        std::unique_ptr<File> f;
        ASSERT_EQ(d->create({"HALF.BIN"}, 0, f), 0);
        ASSERT_EQ(f->write(data.data(), 3000, done), 0);
        ASSERT_EQ(::rename(other.c_str(), img.c_str()), 0); // the operator swaps the image
        (void)f->write(data.data() + 3000, 3000, done);     // kept back or refused
        std::uint16_t closed = f->close();
        if (!leased) {
            EXPECT_EQ(closed, ERR_GENERAL_FAILURE);
        }
        EXPECT_EQ(d->syncMedium(false), ERR_GENERAL_FAILURE);
        f.reset();
        releaseMedia();
        fat::takeWriteLeases(false);
        EXPECT_EQ(readHost(img), before);
        std::uint16_t err = 0;
        EXPECT_TRUE(names(*d, {}, err).empty());
    }
}

TEST(Writing, FullMediumEndsInAShortWriteAndStaysConsistent) {
    TempDir t;
    std::string img = t / "full.img";
    formatFile(img, 360);
    auto d = hostDrive(img);
    ASSERT_EQ(put(*d, {"FIRST.BIN"}, pattern(10000, 4)), 0);
    std::uint64_t free = 0;
    ASSERT_EQ(d->freeSpace(free), 0);
    std::unique_ptr<File> f;
    ASSERT_EQ(d->create({"BIG.BIN"}, 0, f), 0);
    auto chunk = pattern(1000, 5);
    std::uint64_t total = 0;
    std::uint32_t done = 0;
    std::uint16_t e = 0;
    do {
        e = f->write(chunk.data(), 1000, done);
        total += done;
    } while (e == 0 && done == 1000);
    EXPECT_EQ(e, 0); // a full disk is a short count, not an error
    EXPECT_EQ(total, free);
    EXPECT_EQ(f->write(chunk.data(), 1000, done), 0);
    EXPECT_EQ(done, 0u);
    ASSERT_EQ(f->close(), 0);
    ASSERT_EQ(d->freeSpace(free), 0);
    EXPECT_EQ(free, 0u);
    std::string why;
    EXPECT_TRUE(fsckClean(img, why)) << why;
    Shell r = sh("mdir -i " + q(img) + " ::BIG.BIN");
    EXPECT_NE(r.out.find(std::to_string(total)), std::string::npos) << r.out;
    // Erasing gives it all back.
    ASSERT_EQ(d->erase({"BIG.BIN"}), 0);
    ASSERT_EQ(d->freeSpace(free), 0);
    EXPECT_EQ(free, (354u - 10u) * 1024u);
    EXPECT_TRUE(fsckClean(img, why)) << why;
}

TEST(Writing, TruncateFreesTheChainAndEmptyFilesHaveNoCluster) {
    auto dev = std::make_shared<fat::MemoryDevice>(formatted(720));
    auto d = memoryDrive(dev);
    std::uint64_t empty = 0, now = 0;
    ASSERT_EQ(d->freeSpace(empty), 0);
    ASSERT_EQ(put(*d, {"T.BIN"}, pattern(9000, 6)), 0);
    ASSERT_EQ(d->freeSpace(now), 0);
    EXPECT_EQ(now, empty - 9 * 1024);
    ASSERT_EQ(put(*d, {"T.BIN"}, {}), 0); // create over it
    ASSERT_EQ(d->freeSpace(now), 0);
    EXPECT_EQ(now, empty);
    fat::Layout l = layoutOf(dev->bytes());
    fat::RawEntry e = entryAt(dev->bytes(), l.rootOffset);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(e.name), 11), "T       BIN");
    EXPECT_EQ(e.cluster, 0);
    EXPECT_EQ(e.size, 0u);

    // A write of nothing sets the size to the position.
    ASSERT_EQ(put(*d, {"CUT.BIN"}, pattern(5000, 7)), 0);
    std::unique_ptr<File> f;
    ASSERT_EQ(d->open({"CUT.BIN"}, OpenMode::ReadWrite, f), 0);
    std::uint32_t done = 0;
    ASSERT_EQ(f->seek(1500), 0);
    ASSERT_EQ(f->write(nullptr, 0, done), 0);
    EXPECT_EQ(f->size(), 1500u);
    // Writing past the end leaves zeros in the gap, not old sector contents.
    ASSERT_EQ(f->seek(4000), 0);
    std::uint8_t b = 0xAA;
    ASSERT_EQ(f->write(&b, 1, done), 0);
    ASSERT_EQ(f->close(), 0);
    std::uint16_t err = 0;
    auto back = get(*d, {"CUT.BIN"}, err);
    ASSERT_EQ(back.size(), 4001u);
    auto orig = pattern(5000, 7);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 1500, orig.begin()));
    EXPECT_TRUE(std::all_of(back.begin() + 1500, back.begin() + 4000,
                            [](std::uint8_t c) { return c == 0; }));
    EXPECT_EQ(back[4000], 0xAA);
    ASSERT_EQ(d->freeSpace(now), 0);
    EXPECT_EQ(now, empty - 4 * 1024);
}

TEST(Writing, FatCopiesAreMadeEqual) {
    auto img = formatted(1440);
    fat::Layout l = layoutOf(img);
    img[l.fatOffset + l.fatBytes + 700] = 0x55; // the second copy drifted
    auto dev = std::make_shared<fat::MemoryDevice>(img);
    auto d = memoryDrive(dev);
    ASSERT_EQ(put(*d, {"A.BIN"}, pattern(2000, 8)), 0);
    const auto& b = dev->bytes();
    EXPECT_TRUE(std::equal(b.begin() + static_cast<long>(l.fatOffset),
                           b.begin() + static_cast<long>(l.fatOffset + l.fatBytes),
                           b.begin() + static_cast<long>(l.fatOffset + l.fatBytes)));
}

TEST(Writing, HandlesOfOneFileShareIt) {
    auto d = memoryDrive(std::make_shared<fat::MemoryDevice>(formatted(360)));
    std::unique_ptr<File> a, b;
    ASSERT_EQ(d->create({"S.TXT"}, 0, a), 0);
    ASSERT_EQ(d->open({"S.TXT"}, OpenMode::Read, b), 0);
    auto data = pattern(3000, 9);
    std::uint32_t done = 0;
    ASSERT_EQ(a->write(data.data(), 3000, done), 0);
    EXPECT_EQ(b->size(), 3000u);
    std::vector<std::uint8_t> buf(3000);
    ASSERT_EQ(b->read(buf.data(), 3000, done), 0);
    EXPECT_EQ(buf, data);
    EXPECT_EQ(d->erase({"S.TXT"}), ERR_ACCESS_DENIED); // open
    std::unique_ptr<File> c;
    EXPECT_EQ(d->create({"S.TXT"}, 0, c), ERR_ACCESS_DENIED);
    EXPECT_EQ(a->close(), 0);
    EXPECT_EQ(b->close(), 0);
    EXPECT_EQ(d->erase({"S.TXT"}), 0);
}

TEST(Writing, AttributesAndNames) {
    auto d = memoryDrive(std::make_shared<fat::MemoryDevice>(formatted(360, "MYLABEL")));
    std::unique_ptr<File> f;
    ASSERT_EQ(d->create({"RO.TXT"}, ATTR_READ_ONLY, f), 0);
    ASSERT_EQ(f->close(), 0);
    DirEntry e;
    ASSERT_EQ(d->lookup({"RO.TXT"}, e), 0);
    EXPECT_EQ(e.attr, ATTR_READ_ONLY | ATTR_ARCHIVE);
    EXPECT_EQ(d->erase({"RO.TXT"}), ERR_ACCESS_DENIED);
    EXPECT_EQ(d->create({"RO.TXT"}, 0, f), ERR_ACCESS_DENIED);
    EXPECT_EQ(d->open({"RO.TXT"}, OpenMode::Write, f), ERR_ACCESS_DENIED);
    EXPECT_EQ(d->open({"MISSING.TXT"}, OpenMode::Read, f), ERR_FILE_NOT_FOUND);
    EXPECT_EQ(d->open({"NODIR", "X.TXT"}, OpenMode::Read, f), ERR_PATH_NOT_FOUND);
    EXPECT_EQ(d->create({"RO.TXT", "X.TXT"}, 0, f), ERR_PATH_NOT_FOUND); // a file on the way
    // An E5h first character is stored as 05h and read back as itself.
    ASSERT_EQ(put(*d, {"\xE5SC.TXT"}, {1, 2}), 0);
    ASSERT_EQ(d->lookup({"\xE5SC.TXT"}, e), 0);
    std::uint16_t err = 0;
    EXPECT_EQ(names(*d, {}, err), (std::vector<std::string>{"RO.TXT", "\xE5SC.TXT"}));
    ASSERT_EQ(d->volumeLabel(e), 0); // the label is not in the listing, only here
    EXPECT_EQ(e.name, "MYLABEL");
    EXPECT_EQ(e.attr, ATTR_VOLUME);
    auto bare = memoryDrive(std::make_shared<fat::MemoryDevice>(formatted(360)));
    EXPECT_EQ(bare->volumeLabel(e), ERR_NO_MORE_FILES);
}

// A name is looked up by its 11 bytes: an entry matches exactly when it
// shows that name, its lower case, 05h first byte and odd bytes as they show.
TEST(Directories, AnEntryMatchesTheNameItShows) {
    const char* raws[] = {"README  TXT",
                          "readme  txt",
                          "\x05"
                          "BC     DAT",
                          "A B     TXT",
                          "AB*     TXT",
                          "NOEXT      ",
                          "X       Y  ",
                          "\x81"
                          "LT     EXE",
                          "        TXT",
                          "A       \x01"
                          "  "};
    const char* names[] = {"README.TXT",
                           "readme.txt",
                           "\xE5"
                           "BC.DAT",
                           "A B.TXT",
                           "AB*.TXT",
                           "NOEXT",
                           "NOEXT.",
                           "X.Y",
                           "\x81"
                           "LT.EXE",
                           ".TXT",
                           "README.TX"};
    for (const char* r : raws) {
        fat::RawEntry e{};
        std::memcpy(e.name, r, 11);
        for (const char* name : names) {
            std::uint8_t packed[11];
            bool found = fat::packName(name, packed) && fat::sameName(e, packed);
            EXPECT_EQ(found, fat::entryName(e) == name) << '"' << r << "\" against " << name;
        }
    }
}

TEST(Directories, RootFillsUpAndSubdirectoriesGrow) {
    TempDir t;
    std::string img = t / "dirs.img";
    formatFile(img, 360); // 112 root entries, 1024-byte clusters
    ASSERT_EQ(sh("mmd -i " + q(img) + " ::SUB").code, 0);
    auto d = hostDrive(img);
    for (int i = 0; i < 111; ++i) ASSERT_EQ(put(*d, {"R" + std::to_string(i)}, {}), 0) << i;
    std::unique_ptr<File> f;
    EXPECT_EQ(d->create({"ONEMORE"}, 0, f), ERR_ACCESS_DENIED);
    for (int i = 0; i < 70; ++i)
        ASSERT_EQ(put(*d, {"SUB", "F" + std::to_string(i) + ".TXT"}, {'x'}), 0) << i;
    std::uint16_t err = 0;
    auto list = names(*d, {"SUB"}, err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(list.size(), 72u);
    EXPECT_EQ(list[0], ".");
    EXPECT_EQ(list[1], "..");
    EXPECT_EQ(list[71], "F69.TXT");
    std::string why;
    EXPECT_TRUE(fsckClean(img, why)) << why;
    Shell r = sh("mdir -b -i " + q(img) + " ::SUB | wc -l");
    EXPECT_EQ(std::stoi(r.out), 70);
}

TEST(Directories, EraseRemovesLongNameEntries) {
    TempDir t;
    std::string img = t / "lfn.img";
    formatFile(img, 1440);
    writeHost(t / "Long File Name.txt", pattern(700, 10));
    ASSERT_EQ(sh("mcopy -i " + q(img) + " " + q(t / "Long File Name.txt") + " ::").code, 0);
    auto d = hostDrive(img);
    std::uint16_t err = 0;
    auto list = names(*d, {}, err);
    ASSERT_EQ(list.size(), 1u); // the long-name entries are not listed
    EXPECT_EQ(list[0], "LONGFI~1.TXT");
    EXPECT_EQ(get(*d, {"LONGFI~1.TXT"}, err), pattern(700, 10));
    ASSERT_EQ(d->erase({"LONGFI~1.TXT"}), 0);
    auto bytes = readHost(img);
    fat::Layout l = layoutOf(bytes);
    int used = 0;
    for (std::uint64_t o = l.rootOffset; o < l.dataOffset; o += 32)
        if (bytes[o] != 0 && bytes[o] != 0xE5) ++used;
    EXPECT_EQ(used, 0);
    std::string why;
    EXPECT_TRUE(fsckClean(img, why)) << why;
    EXPECT_EQ(sh("mdir -b -i " + q(img) + " ::").out, "");
}

TEST(Hostile, LoopsAndLiesEndCleanly) {
    auto img = formatted(360);
    fat::Layout l = layoutOf(img);
    auto dev = std::make_shared<fat::MemoryDevice>(img);
    {
        auto d = memoryDrive(dev);
        ASSERT_EQ(put(*d, {"LOOP.BIN"}, pattern(3000, 11)), 0);  // clusters 2, 3, 4
        ASSERT_EQ(put(*d, {"SHORT.BIN"}, pattern(1000, 12)), 0); // cluster 5
    }
    auto& b = dev->bytes();
    // LOOP.BIN: cluster 4 points back to 2. SHORT.BIN claims 50000 bytes.
    // A directory entry whose cluster is the root's own area.
    std::uint8_t* fat1 = b.data() + l.fatOffset;
    fat1[6] = 0x02, fat1[7] = (fat1[7] & 0xF0);
    editEntry(b, l.rootOffset + 32, [](fat::RawEntry& e) { e.size = 50000; });
    editEntry(b, l.rootOffset + 64, [](fat::RawEntry& e) {
        e = {};
        std::memcpy(e.name, "SELF       ", 11);
        e.attr = ATTR_DIRECTORY;
        e.cluster = 0xFF0; // reserved
    });
    auto d = memoryDrive(dev);

    std::uint16_t err = 0;
    auto loop = get(*d, {"LOOP.BIN"}, err);
    EXPECT_EQ(err, 0); // the size ends the read before the loop matters
    // Reading goes on; nothing is written onto a diskette whose chains lie.
    const std::vector<std::uint8_t> damaged = b;
    EXPECT_EQ(d->checkMedium(), ERR_UNKNOWN_MEDIA);
    std::unique_ptr<File> f;
    ASSERT_EQ(d->open({"LOOP.BIN"}, OpenMode::ReadWrite, f), 0);
    ASSERT_EQ(f->seek(3000), 0);
    std::uint32_t done = 0;
    std::vector<std::uint8_t> more(5000, 1);
    EXPECT_EQ(f->write(more.data(), 5000, done), ERR_UNKNOWN_MEDIA);
    ASSERT_EQ(f->seek(1000), 0);
    EXPECT_EQ(f->write(more.data(), 0, done), ERR_UNKNOWN_MEDIA);
    EXPECT_EQ(f->close(), 0); // it wrote nothing
    EXPECT_EQ(d->erase({"SHORT.BIN"}), ERR_UNKNOWN_MEDIA);
    EXPECT_EQ(d->create({"NEW.BIN"}, 0, f), ERR_UNKNOWN_MEDIA);
    EXPECT_EQ(d->setAttributes({"SHORT.BIN"}, ATTR_READ_ONLY), ERR_UNKNOWN_MEDIA);
    EXPECT_TRUE(dev->bytes() == damaged);
    auto shortFile = get(*d, {"SHORT.BIN"}, err);
    EXPECT_EQ(err, ERR_GENERAL_FAILURE);
    EXPECT_EQ(shortFile.size(), 1024u);
    EXPECT_EQ(names(*d, {"SELF"}, err), std::vector<std::string>{}); // "SELF" leads nowhere
    EXPECT_EQ(err, ERR_PATH_NOT_FOUND);
}

} // namespace
} // namespace fattest

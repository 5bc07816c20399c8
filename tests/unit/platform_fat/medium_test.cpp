// Medium states: the pure classification of sector 0, and the states a drive
// reports for missing, blank, foreign, unreadable and write-protected media,
// and for a diskette swapped between two calls.
#include "fat_support.h"

#include "platform/dos/fat/layout.h"

#include <cstring>
#include <functional>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fattest {
namespace {

struct Case {
    const char* what;
    std::function<void(fat::BootSector& b, std::vector<std::uint8_t>& fat, std::uint64_t& size)>
        change;
    std::uint16_t expected;
};

TEST(ClassifyMedium, TableOfCases) {
    const std::vector<Case> cases = {
        {"a 1.44M diskette as formatted", [](auto&, auto&, auto&) {}, 0},
        {"no 55AAh signature", [](auto& b, auto&, auto&) { b.signature[0] = b.signature[1] = 0; },
         0},
        {"no type string", [](auto& b, auto&, auto&) { std::memset(b.fsType, 0, 8); }, 0},
        {"all zero (unformatted)", [](auto& b, auto& f, auto&) { b = {}, f.assign(3, 0); }, 162},
        {"bytes per sector 0", [](auto& b, auto&, auto&) { b.bytesPerSector = 0; }, 162},
        {"no FATs", [](auto& b, auto&, auto&) { b.fatCount = 0; }, 162},
        {"media byte below F0h", [](auto& b, auto&, auto&) { b.media = 0xE5; }, 162},
        {"1024-byte sectors", [](auto& b, auto&, auto&) { b.bytesPerSector = 1024; }, 157},
        {"3 sectors per cluster", [](auto& b, auto&, auto&) { b.sectorsPerCluster = 3; }, 157},
        {"0 sectors per cluster", [](auto& b, auto&, auto&) { b.sectorsPerCluster = 0; }, 157},
        {"3 FATs", [](auto& b, auto&, auto&) { b.fatCount = 3; }, 157},
        {"no root entries", [](auto& b, auto&, auto&) { b.rootEntries = 0; }, 157},
        {"root entries not a multiple of 16", [](auto& b, auto&, auto&) { b.rootEntries = 100; },
         157},
        {"FAT32 (no 16-bit FAT size)", [](auto& b, auto&, auto&) { b.sectorsPerFat = 0; }, 157},
        {"no reserved sector", [](auto& b, auto&, auto&) { b.reservedSectors = 0; }, 157},
        {"no sector count", [](auto& b, auto&, auto&) { b.totalSectors16 = 0; }, 157},
        {"system area past the end", [](auto& b, auto&, auto&) { b.totalSectors16 = 20; }, 157},
        {"FAT too small for its clusters", [](auto& b, auto&, auto&) { b.sectorsPerFat = 2; }, 157},
        {"larger than the medium", [](auto&, auto&, auto& size) { size = 1474560 - 512; }, 157},
        {"first FAT byte differs from the media byte", [](auto&, auto& f, auto&) { f[0] = 0xF9; },
         157},
    };
    std::vector<std::uint8_t> base = formatted(1440);
    for (const auto& c : cases) {
        fat::BootSector b = fat::bootSector(base);
        std::vector<std::uint8_t> head(base.begin() + 512, base.begin() + 515);
        std::uint64_t size = base.size();
        c.change(b, head, size);
        std::vector<std::uint8_t> s0(512);
        std::memcpy(s0.data(), &b, sizeof b);
        fat::Layout l;
        EXPECT_EQ(fat::classifyMedium(s0, head, size, l), c.expected) << c.what;
    }
}

TEST(ClassifyMedium, LayoutOfEveryGeometry) {
    for (const auto& g : fat::GEOMETRIES) {
        auto img = formatted(g.kb);
        fat::Layout l;
        ASSERT_EQ(fat::classifyMedium({img.data(), 512}, {img.data() + 512, 3}, img.size(), l), 0)
            << g.name;
        EXPECT_EQ(l.type, fat::FatType::Fat12);
        EXPECT_EQ(l.clusterCount, g.clusters());
        EXPECT_EQ(l.dataOffset, (1 + 2 * g.sectorsPerFat + g.rootEntries / 16) * 512ull);
        EXPECT_EQ(l.serial, 0x12345678u);
    }
}

// The cluster count alone decides between FAT12 and FAT16, and past FAT16.
TEST(ClassifyMedium, FatTypeByClusterCount) {
    const struct {
        std::uint32_t clusters, sectorsPerCluster;
        std::optional<fat::FatType> type; // none: refused as unknown media
    } cases[] = {
        {4084, 1, fat::FatType::Fat12}, {4085, 1, fat::FatType::Fat16},
        {8168, 4, fat::FatType::Fat16}, {65524, 1, fat::FatType::Fat16},
        {65525, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clusters);
        fat::BootSector b = fat::bootSector(formatted(1440));
        constexpr std::uint32_t rootEntries = 512;
        // room for 16-bit entries, whatever the type comes out as
        std::uint32_t spf = ((c.clusters + 2) * 2 + 511) / 512;
        std::uint32_t total = 1 + 2 * spf + rootEntries / 16 + c.clusters * c.sectorsPerCluster;
        b.sectorsPerCluster = static_cast<std::uint8_t>(c.sectorsPerCluster);
        b.rootEntries = rootEntries;
        b.sectorsPerFat = static_cast<std::uint16_t>(spf);
        b.media = 0xF8;
        b.totalSectors16 = total < 0x10000 ? static_cast<std::uint16_t>(total) : 0;
        b.totalSectors32 = total < 0x10000 ? 0 : total;
        std::vector<std::uint8_t> s0(512);
        std::memcpy(s0.data(), &b, sizeof b);
        std::vector<std::uint8_t> head = {0xF8, 0xFF, 0xFF};
        fat::Layout l;
        std::uint16_t st = fat::classifyMedium(s0, head, total * 512ull, l);
        if (!c.type) {
            EXPECT_EQ(st, ERR_UNKNOWN_MEDIA);
            continue;
        }
        ASSERT_EQ(st, 0);
        EXPECT_EQ(l.type, *c.type);
        EXPECT_EQ(l.clusterCount, c.clusters);
        EXPECT_EQ(l.totalSectors, total);
    }
}

// Every call of a drive that cannot use its medium fails with the state.
void expectEveryCallFails(Drive& d, std::uint16_t st) {
    DirEntry e;
    std::uint32_t token = 0;
    std::unique_ptr<File> f;
    std::uint64_t free = 0;
    EXPECT_EQ(d.mediumState(), st);
    EXPECT_EQ(d.openDir({}, token), st);
    EXPECT_EQ(d.lookup({"X.TXT"}, e), st);
    EXPECT_EQ(d.volumeLabel(e), st);
    EXPECT_EQ(d.open({"X.TXT"}, OpenMode::Read, f), st);
    EXPECT_EQ(d.create({"X.TXT"}, 0, f), st);
    EXPECT_EQ(d.erase({"X.TXT"}), st);
    EXPECT_EQ(d.freeSpace(free), st);
}

TEST(MediumState, HostImages) {
    TempDir t;
    struct {
        const char* what;
        std::function<void(const std::string&)> make;
        std::uint16_t state;
        MediumCause cause = MediumCause::None; // what the drive can tell of it
    } cases[] = {
        {"no image at the path", [](const std::string&) {}, ERR_NOT_READY, MediumCause::NoImage},
        {"a folder at the path", [](const std::string& p) { ::mkdir(p.c_str(), 0700); },
         ERR_NOT_READY, MediumCause::NotMedium},
        {"a pipe at the path", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); },
         ERR_NOT_READY, MediumCause::NotMedium},
        {"a blank image",
         [](const std::string& p) { writeHost(p, std::vector<std::uint8_t>(1474560, 0)); },
         ERR_GENERAL_FAILURE},
        {"an image shorter than a sector",
         [](const std::string& p) {
             writeHost(p, {0xEB, 0x3C});
         },
         ERR_GENERAL_FAILURE},
        {"an image with 2048-byte sectors",
         [](const std::string& p) {
             auto img = formatted(1440);
             editBootSector(img, [](fat::BootSector& b) { b.bytesPerSector = 2048; });
             writeHost(p, img);
         },
         ERR_UNKNOWN_MEDIA},
        {"a truncated image",
         [](const std::string& p) {
             auto img = formatted(1440);
             img.resize(img.size() / 2);
             writeHost(p, img);
         },
         ERR_UNKNOWN_MEDIA},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string path = t / ("m" + std::to_string(n++) + ".img");
        c.make(path);
        auto d = hostDrive(path);
        SCOPED_TRACE(c.what);
        expectEveryCallFails(*d, c.state);
        EXPECT_EQ(d->mediumFault().cause, c.cause);
    }
}

TEST(MediumState, UnreadableSectorZeroAndIoErrors) {
    auto dev = std::make_shared<fat::MemoryDevice>(formatted(360));
    auto d = memoryDrive(dev);
    ASSERT_EQ(put(*d, {"DATA.BIN"}, pattern(5000, 1)), 0);
    releaseMedia(); // the program waits; meanwhile the diskette goes bad
    dev->failReads(0, 512);
    expectEveryCallFails(*d, ERR_GENERAL_FAILURE);
    // A bad sector inside a file: the read stops there with 162.
    dev->failReads(0, 0);
    DirEntry e;
    ASSERT_EQ(d->lookup({"DATA.BIN"}, e), 0);
    std::unique_ptr<File> f;
    ASSERT_EQ(d->open({"DATA.BIN"}, OpenMode::Read, f), 0);
    fat::Layout l;
    ASSERT_EQ(fat::classifyMedium({dev->bytes().data(), 512}, {}, dev->size(), l), 0);
    dev->failReads(l.dataOffset + 2048, l.dataOffset + 2560);
    std::vector<std::uint8_t> buf(5000);
    std::uint32_t done = 0;
    EXPECT_EQ(f->read(buf.data(), 5000, done), ERR_GENERAL_FAILURE);
    EXPECT_EQ(done, 2048u);
    // The drive door opens: not ready; a diskette goes back in: ready.
    auto medium = std::make_unique<fat::FixedMedium>(dev);
    auto* door = medium.get();
    auto d2 = fat::makeFatDrive(std::move(medium), {}, fixedClock);
    door->insert(nullptr);
    expectEveryCallFails(*d2, ERR_NOT_READY);
    dev->failReads(0, 0);
    door->insert(dev);
    EXPECT_EQ(d2->mediumState(), 0);
}

TEST(MediumState, WriteProtectedImageFailsEveryWritingCall) {
    TempDir t;
    std::string img = t / "wp.img";
    formatFile(img, 720, "TABBED");
    auto d = hostDrive(img);
    ASSERT_EQ(put(*d, {"KEEP.TXT"}, pattern(3000, 2)), 0);
    std::unique_ptr<File> open;
    ASSERT_EQ(d->open({"KEEP.TXT"}, OpenMode::ReadWrite, open), 0);
    ASSERT_EQ(::chmod(img.c_str(), 0444), 0); // the tab, even for root
    auto before = readHost(img);

    EXPECT_EQ(d->mediumState(), ERR_WRITE_PROTECTED);
    std::unique_ptr<File> f;
    EXPECT_EQ(d->create({"NEW.TXT"}, 0, f), ERR_WRITE_PROTECTED);
    EXPECT_EQ(d->create({"KEEP.TXT"}, 0, f), ERR_WRITE_PROTECTED);
    EXPECT_EQ(d->erase({"KEEP.TXT"}), ERR_WRITE_PROTECTED);
    std::uint32_t done = 7;
    std::uint8_t b = 'x';
    EXPECT_EQ(open->write(&b, 1, done), ERR_WRITE_PROTECTED);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(open->write(&b, 0, done), ERR_WRITE_PROTECTED); // truncation is a write too
    EXPECT_EQ(open->setStamp(STAMP), ERR_WRITE_PROTECTED);
    EXPECT_EQ(open->close(), 0);
    // Still read.
    std::uint16_t err = 0;
    EXPECT_EQ(get(*d, {"KEEP.TXT"}, err), pattern(3000, 2));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(names(*d, {}, err), std::vector<std::string>{"KEEP.TXT"});
    DirEntry label;
    EXPECT_EQ(d->volumeLabel(label), 0);
    std::uint64_t free = 0;
    EXPECT_EQ(d->freeSpace(free), 0);
    EXPECT_GT(free, 0u);
    EXPECT_EQ(readHost(img), before);
    // The tab moved back: writable again.
    ASSERT_EQ(::chmod(img.c_str(), 0644), 0);
    EXPECT_EQ(put(*d, {"NEW.TXT"}, {1, 2, 3}), 0);
}

TEST(MediumState, DeviceThatRefusesWrites) {
    auto dev = std::make_shared<fat::MemoryDevice>(formatted(360));
    auto d = memoryDrive(dev);
    dev->setWriteProtected(true);
    std::unique_ptr<File> f;
    EXPECT_EQ(d->mediumState(), ERR_WRITE_PROTECTED);
    EXPECT_EQ(d->create({"A.TXT"}, 0, f), ERR_WRITE_PROTECTED);
    dev->setWriteProtected(false);
    ASSERT_EQ(d->create({"A.TXT"}, 0, f), 0);
    dev->limitWrites(0, ERR_WRITE_PROTECTED); // refused only at the write itself
    std::uint8_t b[10] = {};
    std::uint32_t done = 0;
    EXPECT_EQ(f->write(b, 10, done), 0); // kept back
    EXPECT_EQ(f->close(), ERR_WRITE_PROTECTED);
    dev->limitWrites(UINT64_MAX, 0);
    DirEntry e;
    ASSERT_EQ(d->lookup({"A.TXT"}, e), 0);
    EXPECT_EQ(e.size, 0u);
}

TEST(MediaChange, SearchSeesTheNewDisketteAfterAWait) {
    TempDir t;
    std::string img = t / "a.img", other = t / "b.img";
    formatFile(img, 1440);
    formatFile(other, 720);
    {
        auto d = hostDrive(other);
        ASSERT_EQ(put(*d, {"SECOND.TXT"}, {1}), 0);
    }
    auto d = hostDrive(img);
    ASSERT_EQ(put(*d, {"FIRST.TXT"}, {1}), 0);
    std::uint16_t err = 0;
    std::uint32_t oldToken = 0;
    ASSERT_EQ(d->openDir({}, oldToken), 0);
    EXPECT_EQ(names(*d, {}, err), std::vector<std::string>{"FIRST.TXT"});

    // The operator swaps the diskette at a prompt: the image file is replaced.
    releaseMedia();
    ASSERT_EQ(::rename(other.c_str(), img.c_str()), 0);
    EXPECT_EQ(names(*d, {}, err), std::vector<std::string>{"SECOND.TXT"});
    std::uint32_t pos = 0;
    DirEntry e;
    EXPECT_EQ(d->readDir(oldToken, pos, e), ERR_NO_MORE_FILES); // a search of the old diskette ends

    // Rewritten in place (another diskette of the same size) without a wait:
    // nothing the program does before its next wait is meant for it.
    formatFile(t / "c.img", 720, "THIRD");
    {
        auto c = hostDrive(t / "c.img");
        ASSERT_EQ(put(*c, {"THIRD.TXT"}, {1}), 0);
    }
    writeHost(img, readHost(t / "c.img"));
    auto third = readHost(img);
    expectEveryCallFails(*d, ERR_GENERAL_FAILURE);
    EXPECT_EQ(readHost(img), third);
    releaseMedia();
    EXPECT_EQ(names(*d, {}, err), std::vector<std::string>{"THIRD.TXT"});
    ASSERT_EQ(::unlink(img.c_str()), 0);
    EXPECT_EQ(d->openDir({}, oldToken), ERR_NOT_READY);
}

// The drive trusts what it cached only while a stat of the image shows what
// its own last write left: another program writing in place right after it,
// or only touching the times or the mode, is seen at the next call.
TEST(MediaChange, ImageChangedInPlaceRightAfterOurWrite) {
    TempDir t;
    std::string img = t / "a.img";
    formatFile(img, 1440);
    auto d = hostDrive(img);
    std::uint16_t err = 0;
    for (int round = 0; round < 5; ++round) {
        std::string ours = "OURS" + std::to_string(round) + ".TXT";
        std::string theirs = "MTOOLS" + std::to_string(round) + ".TXT";
        ASSERT_EQ(put(*d, {ours}, pattern(3000, round)), 0);
        ASSERT_EQ(sh("printf abc > " + q(t / "in.txt") + " && mcopy -i " + q(img) + " " +
                     q(t / "in.txt") + " ::" + theirs)
                      .code,
                  0);
        auto seen = names(*d, {}, err);
        EXPECT_NE(std::find(seen.begin(), seen.end(), theirs), seen.end()) << round;
        // The free count follows what mtools allocated.
        ASSERT_EQ(put(*d, {"FILL.BIN"}, pattern(5000, 9)), 0);
    }
    std::string why;
    EXPECT_TRUE(fsckClean(img, why)) << why;
    EXPECT_EQ(names(*d, {}, err).size(), 11u);

    // Only the times change: nothing is lost, the cached state is read again.
    ASSERT_EQ(sh("touch -d 2001-01-01 " + q(img)).code, 0);
    EXPECT_EQ(get(*d, {"OURS4.TXT"}, err), pattern(3000, 4));
    EXPECT_EQ(err, 0);
    ASSERT_EQ(::chmod(img.c_str(), 0444), 0);
    EXPECT_EQ(d->mediumState(), ERR_WRITE_PROTECTED);
    ASSERT_EQ(::chmod(img.c_str(), 0644), 0);
    EXPECT_EQ(d->mediumState(), 0);
}

// Commit and close write a file's table and entry but leave the sync to the
// end of the drive's use: the program's next wait for a key (a second empty
// poll with no drive call in between, or a blocking read), done by the time
// the wait goes on, or an explicit sync.
TEST(Sync, AUseEndsWhenTheProgramWaits) {
    auto image = std::make_shared<fat::MemoryDevice>(formatted(720));
    image->setImageFile(true);
    auto device = std::make_shared<fat::MemoryDevice>(formatted(720));
    auto di = memoryDrive(image);
    auto dd = memoryDrive(device);
    syncMedia(); // whatever other tests left
    ASSERT_EQ(put(*di, {"A.TXT"}, pattern(5000, 1)), 0);
    ASSERT_EQ(put(*dd, {"A.TXT"}, pattern(5000, 1)), 0);
    EXPECT_EQ(image->syncs(), 0u);
    EXPECT_EQ(device->syncs(), 0u);
    syncMedia(true); // a poll between pieces of work
    EXPECT_EQ(image->syncs(), 0u);
    syncMedia(true); // polled again, nothing done in between: a wait
    EXPECT_EQ(image->syncs(), 1u);
    EXPECT_EQ(device->syncs(), 1u);
    EXPECT_EQ(device->log().back().op, fat::MemoryDevice::Op::Drop); // closed: its cache goes
    syncMedia(true);
    EXPECT_EQ(image->syncs(), 1u); // nothing new to sync
    ASSERT_EQ(put(*di, {"B.TXT"}, pattern(100, 2)), 0);
    syncMedia(); // a blocking read
    EXPECT_EQ(image->syncs(), 2u);
    std::uint16_t err = 0;
    EXPECT_EQ(get(*di, {"B.TXT"}, err), pattern(100, 2));
    // An explicit sync, and a drive that goes away, sync what they left.
    ASSERT_EQ(put(*dd, {"C.TXT"}, pattern(100, 3)), 0);
    EXPECT_EQ(dd->syncMedium(false), 0);
    EXPECT_EQ(device->syncs(), 2u);
    EXPECT_EQ(dd->syncMedium(false), 0);
    EXPECT_EQ(device->syncs(), 2u); // nothing new
    ASSERT_EQ(put(*di, {"C.TXT"}, pattern(100, 3)), 0);
    di.reset();
    EXPECT_EQ(image->syncs(), 3u);
}

// Once the keyboard's wait goes on, the image is synced and its lock free:
// another program may take it at once, as the operator may take the diskette.
TEST(Sync, TheImageIsFreeOnceTheWaitGoesOn) {
    TempDir t;
    std::string img = t / "a.img";
    formatFile(img, 1440);
    auto d = hostDrive(img);
    ASSERT_EQ(put(*d, {"A.TXT"}, pattern(5000, 1)), 0);
    int other = ::open(img.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0); // in use
    syncMedia(true);
    syncMedia(true); // the wait
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    std::string why;
    EXPECT_TRUE(fsckClean(img, why)) << why;
}

TEST(MediaChange, OpenFileOnASwappedDisketteFails) {
    auto dev = std::make_shared<fat::MemoryDevice>(formatted(360));
    auto medium = std::make_unique<fat::FixedMedium>(dev);
    auto* slot = medium.get();
    auto d = fat::makeFatDrive(std::move(medium), {}, fixedClock);
    std::unique_ptr<File> f;
    ASSERT_EQ(d->create({"A.TXT"}, 0, f), 0);
    slot->insert(std::make_shared<fat::MemoryDevice>(formatted(360, "OTHER")));
    std::uint8_t b = 1;
    std::uint32_t done = 0;
    EXPECT_EQ(f->write(&b, 1, done), ERR_GENERAL_FAILURE);
    std::uint16_t err = 0;
    EXPECT_TRUE(names(*d, {}, err).empty()); // nothing leaked onto the new one
}

TEST(DefaultImage, CreatedBlankWhenMissing) {
    TempDir t;
    std::string img = t / "state/tornelix/A.IMG";
    auto d = makeDisketteDrive(img, true);
    auto bytes = readHost(img);
    EXPECT_EQ(bytes.size(), 1474560u);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(d->mediumState(), ERR_GENERAL_FAILURE); // unformatted
    EXPECT_EQ(fat::mediumPath(d.get()), img);
    // Not created when the drive names a path the operator gave.
    auto e = makeDisketteDrive(t / "elsewhere.img", false);
    EXPECT_EQ(e->mediumState(), ERR_NOT_READY);
    EXPECT_TRUE(readHost(t / "elsewhere.img").empty());
}

// Why the default images cannot be made is said at start-up; nothing is made
// outside the state folder.
TEST(DefaultImage, AnUnusableStateFolderIsNamed) {
    TempDir t;
    writeHost(t / "file", {1});
    ::mkdir((t / "home").c_str(), 0700);
    bool root = ::geteuid() == 0;
    std::string full = t / "full", ro = t / "ro";
    ::mkdir(full.c_str(), 0700);
    ::mkdir(ro.c_str(), 0700);
    // root writes through modes: a read-only and a full folder need mounts
    bool mounted = root && sh("mount -t tmpfs -o size=64k tmpfs " + q(full) +
                              " && mount -t tmpfs -o ro tmpfs " + q(ro))
                                   .code == 0;
    struct Unmount {
        std::string cmd;
        ~Unmount() { sh(cmd); }
    } unmount{root ? "umount " + q(full) + " " + q(ro) + " 2>/dev/null" : "true"};
    if (!root) ::chmod(ro.c_str(), 0500);
    struct {
        const char *xdg, *home;
        std::string says; // empty: no note, the image is made
        bool needsMount;
    } cases[] = {
        {"", "", "HOME is not set (nor XDG_STATE_HOME)", false},
        {nullptr, "/nonexistent-tx-home", "HOME (/nonexistent-tx-home) does not exist", false},
        {"", "file", "HOME (" + t / "file" + ") is not a folder", false},
        {"file", "home", t / "file/tornelix/A.IMG cannot be made: Not a directory", false},
        {"ro", "home",
         t / "ro/tornelix/A.IMG cannot be made: " +
             (root ? "Read-only file system" : "Permission denied"),
         root},
        {"full", "home", t / "full/tornelix/A.IMG cannot be made: No space left on device", true},
        {nullptr, "home", "", false},
    };
    struct Restore {
        std::vector<std::pair<std::string, std::optional<std::string>>> vars;
        Restore() {
            for (const char* n :
                 {"XDG_STATE_HOME", "HOME", "TORNELIX_DRIVE_A", "TORNELIX_DRIVE_B"}) {
                const char* v = std::getenv(n);
                vars.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
            }
        }
        ~Restore() {
            for (auto& [n, v] : vars)
                v ? ::setenv(n.c_str(), v->c_str(), 1) : ::unsetenv(n.c_str());
            clearDriveTable();
        }
    } restore;
    for (const auto& c : cases) {
        if (c.needsMount && !mounted) continue;
        auto pathOf = [&](const char* v) { return *v ? t / v : std::string(); };
        if (c.xdg)
            ::setenv("XDG_STATE_HOME", pathOf(c.xdg).c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
        if (c.home && c.home[0] == '/')
            ::setenv("HOME", c.home, 1);
        else if (c.home && *c.home)
            ::setenv("HOME", pathOf(c.home).c_str(), 1);
        else
            ::unsetenv("HOME");
        ::setenv("TORNELIX_DRIVE_B", "", 1);
        ::unsetenv("TORNELIX_DRIVE_A");
        buildDriveTable();
        const auto& notes = defaultImageNotes();
        if (c.says.empty()) {
            EXPECT_TRUE(notes.empty()) << notes.front();
            EXPECT_EQ(readHost(t / "home/.local/state/tornelix/A.IMG").size(), 1474560u);
        } else {
            ASSERT_EQ(notes.size(), 1u) << c.says;
            EXPECT_EQ(notes[0].find("the diskette image for A: "), 0u) << notes[0];
            EXPECT_NE(notes[0].find(c.says), std::string::npos) << notes[0];
            EXPECT_EQ(drive('A')->mediumState(), ERR_NOT_READY) << c.says;
        }
    }
    EXPECT_NE(::access("/nonexistent-tx-home", F_OK), 0);
    ::chmod(ro.c_str(), 0700);
}

} // namespace
} // namespace fattest

namespace fattest {
namespace {

// A block device: a loop device over an image, where the host lets us make one.
struct Loop {
    std::string dev;
    explicit Loop(const std::string& image, bool readOnly = false) {
        if (::geteuid() != 0) return;
        Shell r = sh(std::string("losetup ") + (readOnly ? "-r " : "") + "-f --show " + q(image));
        if (r.code == 0 && r.out.rfind("/dev/", 0) == 0) dev = r.out.substr(0, r.out.find('\n'));
    }
    ~Loop() {
        if (!dev.empty()) sh("losetup -d " + q(dev));
    }
};

TEST(BlockDevice, LoopDeviceAsDiskette) {
    TempDir t;
    std::string img = t / "loop.img";
    writeHost(img, std::vector<std::uint8_t>(1474560, 0));
    {
        Loop loop(img);
        if (loop.dev.empty()) GTEST_SKIP() << "no loop device available";
        auto d = hostDrive(loop.dev);
        EXPECT_EQ(d->mediumState(), ERR_GENERAL_FAILURE);
        releaseMedia(); // handed over to the formatter
        Shell r = sh("TORNELIX_DRIVE_A=" + q(loop.dev) + " " +
                     q(fat::toolDirectory() + "/tornelix-format") + " A: /Q /V:ONDEVICE");
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(d->mediumState(), 0); // the new diskette is seen
        ASSERT_EQ(put(*d, {"DEV.BIN"}, pattern(4000, 30)), 0);
        // Held by someone else (mounted) after a wait: not ready, and
        // nothing is written.
        releaseMedia();
        int holder = ::open(loop.dev.c_str(), O_RDONLY | O_EXCL);
        ASSERT_GE(holder, 0);
        expectEveryCallFails(*d, ERR_NOT_READY);
        ::close(holder);
        std::uint16_t err = 0;
        EXPECT_EQ(get(*d, {"DEV.BIN"}, err), pattern(4000, 30));
    }
    std::string why;
    EXPECT_TRUE(fsckClean(img, why)) << why;
    std::string out = t / "dev.out";
    sh("mtype -i " + q(img) + " ::DEV.BIN > " + q(out));
    EXPECT_EQ(readHost(out), pattern(4000, 30));

    Loop ro(img, true);
    if (ro.dev.empty()) return;
    auto d = hostDrive(ro.dev);
    EXPECT_EQ(d->mediumState(), ERR_WRITE_PROTECTED);
    std::unique_ptr<File> f;
    EXPECT_EQ(d->create({"NEW.TXT"}, 0, f), ERR_WRITE_PROTECTED);
    std::uint16_t err = 0;
    EXPECT_EQ(get(*d, {"DEV.BIN"}, err), pattern(4000, 30));
}

} // namespace
} // namespace fattest

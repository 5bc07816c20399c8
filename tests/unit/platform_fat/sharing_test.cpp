// An image or device shared with other programs: the drive locks it while it
// uses it (from its first call after a wait to the next wait), sees it busy
// while another holder has it, and notices a change made by someone else
// between two of its own writes instead of taking it for its own.
#include "fat_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fattest {
namespace {

struct Holder {
    int fd = -1;
    Holder(const std::string& path, int how) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(::flock(fd, how | LOCK_NB), 0);
    }
    ~Holder() { ::close(fd); }
};

TEST(Sharing, TwoDrivesOnOneImageTakeTurnsAtWaits) {
    TempDir t;
    std::string img = t / "a.img";
    formatFile(img, 1440);
    auto one = hostDrive(img);
    auto two = hostDrive(img);
    ASSERT_EQ(put(*one, {"ONE.TXT"}, pattern(3000, 1)), 0);
    std::unique_ptr<File> f;
    EXPECT_EQ(two->mediumState(), ERR_NOT_READY);
    EXPECT_EQ(two->create({"TWO.TXT"}, 0, f), ERR_NOT_READY);
    releaseMedia(); // the program waits for a key: its use ends
    ASSERT_EQ(put(*two, {"TWO.TXT"}, pattern(3000, 2)), 0);
    EXPECT_EQ(one->mediumState(), ERR_NOT_READY);
    releaseMedia();
    std::uint16_t err = 0;
    EXPECT_EQ(names(*one, {}, err), (std::vector<std::string>{"ONE.TXT", "TWO.TXT"}));
    releaseMedia();
    std::string why;
    EXPECT_TRUE(fsckClean(img, why)) << why;
}

TEST(Sharing, AnotherProgramsLockMakesTheDriveBusy) {
    TempDir t;
    std::string img = t / "a.img";
    formatFile(img, 720);
    auto d = hostDrive(img);
    for (int how : {LOCK_EX, LOCK_SH}) {
        SCOPED_TRACE(how == LOCK_EX ? "exclusive" : "shared");
        {
            Holder other(img, how);
            auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(d->mediumState(), ERR_NOT_READY);
            // tried again for a while before it counts as in use
            EXPECT_GE(std::chrono::steady_clock::now() - start,
                      std::chrono::milliseconds(fat::LOCK_PATIENCE_MS));
            EXPECT_EQ(d->mediumFault().cause, MediumCause::Locked);
            EXPECT_FALSE(d->mediumFault().device);
        }
        EXPECT_EQ(d->mediumState(), 0);
        EXPECT_EQ(d->mediumFault().cause, MediumCause::None);
        releaseMedia();
    }
    // While the drive uses it, the formatter (another program) finds it busy.
    ASSERT_EQ(d->mediumState(), 0);
    auto before = readHost(img);
    Shell r = sh("TORNELIX_DRIVE_A=" + q(img) + " " + q(fat::toolDirectory() + "/tornelix-format") +
                 " A: /Q");
    EXPECT_NE(r.code, 0) << r.out;
    EXPECT_EQ(readHost(img), before);
    releaseMedia();
    r = sh("TORNELIX_DRIVE_A=" + q(img) + " " + q(fat::toolDirectory() + "/tornelix-format") +
           " A: /Q");
    EXPECT_EQ(r.code, 0) << r.out;
}

// The host's device manager locks a device for a moment when a diskette
// goes in: a lock given up within the drive's patience is waited for.
TEST(Sharing, ALockHeldForAMomentIsWaitedFor) {
    TempDir t;
    std::string img = t / "a.img";
    formatFile(img, 720);
    auto d = hostDrive(img);
    auto other = std::make_unique<Holder>(img, LOCK_EX);
    std::thread udev([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(fat::LOCK_PATIENCE_MS / 4));
        other.reset();
    });
    EXPECT_EQ(d->mediumState(), 0);
    udev.join();
    std::uint16_t err = 0;
    EXPECT_EQ(names(*d, {}, err), std::vector<std::string>{});
    EXPECT_EQ(err, 0);
    releaseMedia();
}

// The identity an image shows after each of the drive's writes is compared
// with the one before its next write: a write, truncation or touch by someone
// else in between fails that write, and their bytes stay.
TEST(Sharing, AChangeByAnotherProgramBetweenTwoOwnWritesFailsTheNext) {
    TempDir t;
    std::string img = t / "a.img";
    formatFile(img, 720);
    struct Case {
        const char* what;
        const char* command;
    } cases[] = {
        {"written in place", "printf xyz | dd of=%s bs=1 seek=100000 conv=notrunc status=none"},
        {"truncated", "truncate -s 500000 %s"},
        {"touched", "touch -d 2001-01-01 %s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        formatFile(img, 720);
        std::unique_ptr<fat::BlockDevice> dev;
        bool isDevice = true;
        ASSERT_EQ(fat::openForFormat(img, 0, dev, isDevice), 0);
        std::uint8_t block[512] = {1, 2, 3};
        ASSERT_EQ(dev->write(200000, block, sizeof block), 0);
        ASSERT_EQ(dev->write(200512, block, sizeof block), 0); // its own writes follow each other
        char cmd[200];
        std::snprintf(cmd, sizeof cmd, c.command, q(img).c_str());
        ASSERT_EQ(sh(cmd).code, 0);
        auto theirs = readHost(img);
        EXPECT_EQ(dev->write(201024, block, sizeof block), ERR_GENERAL_FAILURE);
        EXPECT_EQ(readHost(img), theirs);
    }
}

// An image truncated during a copy: the next call of the drive sees a medium
// smaller than its file system, and the sync that would count the copy fails.
TEST(Sharing, AnImageTruncatedDuringACopyFailsItsSync) {
    TempDir t;
    std::string img = t / "a.img";
    formatFile(img, 1440);
    auto d = hostDrive(img);
    ASSERT_EQ(put(*d, {"FIRST.BIN"}, pattern(20000, 1)), 0);
    std::unique_ptr<File> f;
    ASSERT_EQ(d->create({"SECOND.BIN"}, 0, f), 0);
    auto data = pattern(8000, 2);
    std::uint32_t done = 0;
    ASSERT_EQ(f->write(data.data(), 4000, done), 0);
    ASSERT_EQ(::truncate(img.c_str(), 1474560 / 2), 0);
    (void)f->write(data.data() + 4000, 4000, done); // kept back or refused: the close tells
    EXPECT_NE(f->close(), 0);
    EXPECT_NE(d->syncMedium(false), 0);
}

// Another program's change after the drive's last write of a copy and
// before the sync that would count it: the sync cannot vouch for the copy.
TEST(Sharing, AChangeByAnotherProgramBeforeTheSyncFailsIt) {
    TempDir t;
    std::string img = t / "a.img";
    struct Case {
        const char* what;
        const char* command;
    } cases[] = {
        // the file's data starts at the first cluster, 16896 on a 1.44 MB diskette
        {"data patched",
         "head -c 64 /dev/zero | dd of=%s bs=1 seek=17000 conv=notrunc status=none"},
        {"truncated", "truncate -s 200000 %s"},
        {"touched", "touch -d 2001-01-01 %s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        formatFile(img, 1440);
        auto d = hostDrive(img);
        ASSERT_EQ(put(*d, {"FILE.BIN"}, pattern(20000, 1)), 0);
        char cmd[200];
        std::snprintf(cmd, sizeof cmd, c.command, q(img).c_str());
        ASSERT_EQ(sh(cmd).code, 0);
        EXPECT_NE(d->syncMedium(false), 0);
        releaseMedia();
    }
}

// With the write lease the program takes, another program's open of the
// image in use waits until the drive's next call has seen it: that call (or
// the close it was kept back for) fails rather than write after the other
// program's look, and the other program then goes on. An image of a series
// is leased as any other, though the series holds on to the image it made.
TEST(Sharing, AnotherProgramsOpenWaitsUntilTheDriveHasSeenIt) {
    for (bool series : {false, true}) {
        SCOPED_TRACE(series ? "an image of a series" : "an image");
        TempDir t;
        std::string img = t / "DSKA0000.IMG";
        std::unique_ptr<Drive> d;
        if (series) {
            d = makeDisketteDrive(t / "DSKA####.IMG", false);
            std::string name;
            ASSERT_EQ(d->newMedium(1474560, name), 0);
        }
        formatFile(img, 1440);
        if (!series) {
            int fd = ::open(img.c_str(), O_RDWR | O_CLOEXEC);
            bool leasable = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
            if (fd >= 0) ::close(fd);
            if (!leasable) GTEST_SKIP() << "this file system or user cannot lease " << img;
        }
        fat::takeWriteLeases(true);
        if (!series) d = hostDrive(img);
        std::unique_ptr<File> f;
        ASSERT_EQ(d->create({"FILE.BIN"}, 0, f), 0);
        auto data = pattern(8000, 1);
        std::uint32_t done = 0;
        ASSERT_EQ(f->write(data.data(), 4000, done), 0);
        const std::string mark = t / "written";
        ASSERT_EQ(sh("(printf xyz | dd of=" + q(img) +
                     " bs=1 seek=300000 conv=notrunc status=none; touch " + q(mark) +
                     ") >/dev/null 2>&1 &")
                      .code,
                  0);
        // the other program's open is held back: the kernel is breaking our lease
        auto breaking = [] {
            std::ifstream locks("/proc/locks");
            const std::string me = " " + std::to_string(::getpid()) + " ";
            for (std::string l; std::getline(locks, l);)
                if (l.find("LEASE  BREAKING") != std::string::npos &&
                    l.find(me) != std::string::npos)
                    return true;
            return false;
        };
        for (int i = 0; i < 200 && !breaking() && !std::filesystem::exists(mark); ++i)
            ::usleep(50 * 1000);
        EXPECT_FALSE(std::filesystem::exists(mark)) << "the other program's write got through";
        std::uint16_t e = f->write(data.data() + 4000, 4000, done);
        if (e == 0) e = f->close();
        EXPECT_NE(e, 0);
        for (int i = 0; i < 100 && !std::filesystem::exists(mark); ++i) ::usleep(50 * 1000);
        EXPECT_TRUE(std::filesystem::exists(mark)) << "the other program was held back for good";
        f.reset();
        releaseMedia();
        fat::takeWriteLeases(false);
    }
}

} // namespace
} // namespace fattest

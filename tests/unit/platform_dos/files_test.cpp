/*
 * Checks the DOS file calls, from plain handles up to the run-time's untyped files, with a
 * temporary host folder as drive D:. Tests name files by DOS path and then look at the host folder
 * directly to see what arrived. Errors travel three ways: the handle calls return a DOS error
 * number with 0 for success, the rtl calls leave a status that ioResult reads and clears, and the
 * Dos unit calls set DosError. Dropping root rights and limiting the file size happen in an
 * EXPECT_EXIT child, so they do not outlast their test.
 */
#include "fixture.h"

#include "platform/dos/clock.h"
#include "platform/dos/untyped.h"
#include "platform/rtl/system.h"

#include <cerrno>
#include <csignal>
#include <sys/resource.h>

using namespace platform::dos;
using dostest::DosTest;
namespace rtl = platform::rtl;

namespace {

// Packs the date into the high word, with years from 1980, and the time into the low word. Seconds
// are halved, so odd ones are lost: 10:30:44 gives 10 * 2048 + 30 * 32 + 22 = 21462. Nothing is
// range-checked, which lets the tests build stamps such as month 13 that are no date.
constexpr std::uint32_t stamp(int y, int mo, int d, int h, int mi, int s) {
    return (static_cast<std::uint32_t>(((y - 1980) << 9) | (mo << 5) | d) << 16) |
           static_cast<std::uint32_t>((h << 11) | (mi << 5) | (s / 2));
}

using Files = DosTest;

TEST_F(Files, CreateWriteReadBack) {
    std::uint16_t h, n;
    ASSERT_EQ(createFile("D:\\DATA.BIN", 0, h), 0);
    // DOS keeps handles 0 to 4 for the standard devices, so a file can get 5 at the lowest.
    EXPECT_GE(h, 5);
    EXPECT_EQ(writeFile(h, "hello world", 11, n), 0);
    EXPECT_EQ(n, 11);
    // In DOS a write of no bytes cuts the file at the current position. Here that is the end, so
    // the 11 bytes must stay.
    EXPECT_EQ(writeFile(h, "", 0, n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(closeFile(h), 0);
    EXPECT_EQ(closeFile(h), 6);
    EXPECT_EQ(dostest::slurp(d / "DATA.BIN"), "hello world");

    ASSERT_EQ(openFile("d:\\data.bin", OPEN_READ, h), 0);
    char buf[32];
    EXPECT_EQ(readFile(h, buf, 5, n), 0);
    EXPECT_EQ(std::string(buf, n), "hello");
    EXPECT_EQ(readFile(h, buf, 32, n), 0); // the rest, short
    EXPECT_EQ(std::string(buf, n), " world");
    // The end of the file is no error: the call succeeds and the count is 0.
    EXPECT_EQ(readFile(h, buf, 32, n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(writeFile(h, "x", 1, n), 5); // opened for reading
    EXPECT_EQ(closeFile(h), 0);

    // into and out of the emulated memory
    platform::pc::FarPtr p(0x3000, 0x10);
    ASSERT_EQ(openFile("D:\\DATA.BIN", OPEN_READ_WRITE, h), 0);
    // Reading all 11 bytes leaves the position at the end, so the 5 bytes written next are
    // appended. Offset 6 of "hello world" is the 'w' checked in between.
    EXPECT_EQ(readFile(h, p, 11, n), 0);
    EXPECT_EQ(platform::pc::mem().byte(p.plus(6)), 'w');
    EXPECT_EQ(writeFile(h, p, 5, n), 0);
    EXPECT_EQ(closeFile(h), 0);
    EXPECT_EQ(dostest::slurp(d / "DATA.BIN"), "hello worldhello");

    // create truncates
    ASSERT_EQ(createFile("D:\\DATA.BIN", 0, h), 0);
    EXPECT_EQ(closeFile(h), 0);
    EXPECT_EQ(dostest::slurp(d / "DATA.BIN"), "");
}

TEST_F(Files, ErrorNumbersForHostConditions) {
    d.file("file.txt", "x");
    // The host lets a file without write permission be deleted when its folder is writable, and
    // lets root write to it. The 5 expected below therefore has to come from the DOS rule for
    // read-only files and not from a host refusal.
    d.file("ro.txt", "r");
    ::chmod((d / "ro.txt").c_str(), 0444);
    d.dir("dir");
    std::uint16_t h;
    // The calls run while the array is being filled, from top to bottom; the loop afterwards only
    // compares the numbers, and what tells which call was wrong.
    struct Case {
        const char* what;
        std::uint16_t got, want;
    } cases[] = {
        {"open missing file", openFile("D:\\NOPE.TXT", OPEN_READ, h), 2},
        {"open in missing dir", openFile("D:\\NODIR\\X.TXT", OPEN_READ, h), 3},
        {"file used as dir", openFile("D:\\FILE.TXT\\X", OPEN_READ, h), 3},
        {"create in missing dir", createFile("D:\\NODIR\\X.TXT", 0, h), 3},
        {"create over read-only", createFile("D:\\RO.TXT", 0, h), 5},
        {"open read-only for writing", openFile("D:\\RO.TXT", OPEN_WRITE, h), 5},
        {"create over a directory", createFile("D:\\DIR", 0, h), 5},
        {"open a directory", openFile("D:\\DIR", OPEN_READ, h), 5},
        {"erase read-only", eraseFile("D:\\RO.TXT"), 5},
        {"erase a directory", eraseFile("D:\\DIR"), 5},
        {"erase missing", eraseFile("D:\\NOPE.TXT"), 2},
        {"unmapped drive", openFile("Q:\\X", OPEN_READ, h), 3},
        {"a wildcard", openFile("D:\\*.TXT", OPEN_READ, h), 2},
        {"above the root", openFile("D:\\..\\X", OPEN_READ, h), 3},
        {"bad handle", closeFile(77), 6},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // The refused create and erase must have left both the file and its content alone.
    EXPECT_TRUE(std::filesystem::exists(d / "ro.txt"));
    EXPECT_EQ(dostest::slurp(d / "ro.txt"), "r");

    ASSERT_EQ(openFile("D:\\FILE.TXT", OPEN_READ, h), 0);
    // The name differs from the opened one only in case, so the check for open files has to
    // recognise the same file.
    EXPECT_EQ(eraseFile("D:\\file.txt"), 5); // still open
    EXPECT_EQ(createFile("D:\\FILE.TXT", 0, h), 5);

    // the handle table fills up: 4, and a closed handle is free again
    std::vector<std::uint16_t> open{h};
    std::uint16_t e = 0;
    while ((e = openFile("D:\\FILE.TXT", OPEN_READ, h)) == 0) open.push_back(h);
    EXPECT_EQ(e, 4);
    EXPECT_GE(open.size(), 200u);
    EXPECT_EQ(closeFile(open.back()), 0);
    EXPECT_EQ(openFile("D:\\FILE.TXT", OPEN_READ, h), 0);
    // The table was full, so the handle just closed was the only free one and must come back. It
    // also means the list again names every open handle, and the loop can close each once.
    EXPECT_EQ(h, open.back());
    for (auto x : open) EXPECT_EQ(closeFile(x), 0);
}

TEST_F(Files, ErrnoTable) {
    // The operation matters as much as the errno. ENOENT is a missing file (2) in a lookup but a
    // missing folder (3) in a create. ENOSPC and EFBIG in a write give 0, because DOS shows a full
    // disk only by a short count, while ENOSPC in a create gives 5. The numbers from 150 up are
    // the Pascal run-time's codes for disk trouble.
    struct Case {
        int e;
        HostOp op;
        std::uint16_t dos;
    } cases[] = {
        {ENOENT, HostOp::Lookup, 2},    {ENOENT, HostOp::Create, 3}, {ENOTDIR, HostOp::Lookup, 3},
        {EACCES, HostOp::Open, 5},      {EPERM, HostOp::Erase, 5},   {EEXIST, HostOp::Create, 5},
        {EMFILE, HostOp::Open, 4},      {ENFILE, HostOp::Create, 4}, {EROFS, HostOp::Create, 150},
        {ENOMEDIUM, HostOp::Read, 152}, {ENXIO, HostOp::Open, 152},  {EIO, HostOp::Read, 162},
        {ENOSPC, HostOp::Write, 0},     {ENOSPC, HostOp::Create, 5}, {EFBIG, HostOp::Write, 0},
        {EISDIR, HostOp::Open, 5},      {EBADF, HostOp::Read, 6},
    };
    for (auto& c : cases) EXPECT_EQ(dosErrorFromErrno(c.e, c.op), c.dos) << "errno " << c.e;
}

// Root may write anywhere; permission errors are shown by a child that is not.
TEST_F(Files, ReadOnlyHostDirectoryRefusesWithFive) {
    d.dir("locked");
    d.file("locked/inside.txt", "x");
    ::chmod((d / "locked").c_str(), 0555);
    ::chmod(d.path.c_str(), 0755);
    // Runs in the child process because setuid cannot be taken back. The test folder is opened to
    // 0755 beforehand so that the new user can still get in. Exit code 99 means the rights could
    // not be dropped; 100 and up carries the result of the create.
    auto child = [] {
        if (::getuid() == 0 && ::setuid(65534) != 0) ::_exit(99);
        std::uint16_t h;
        std::uint16_t c = createFile("D:\\LOCKED\\NEW.TXT", 0, h);
        std::uint16_t e = eraseFile("D:\\LOCKED\\INSIDE.TXT");
        ::_exit(c == 5 && e == 5 ? 0 : 100 + c);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Files, FullDiskIsAShortWriteWithoutError) {
    auto child = [] {
        // By default this signal ends a process that writes past its size limit. Once it is
        // ignored, the write comes back short or fails with EFBIG, which the DOS layer can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit rl{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        std::uint16_t h, n;
        std::vector<char> buf(4000, 'x');
        if (createFile("D:\\FULL.BIN", 0, h)) ::_exit(90);
        // 4000 bytes are asked for and 1000 fit. The error number is still 0, so a caller learns
        // of the full disk only by comparing n with what it asked for.
        std::uint16_t e = writeFile(h, buf.data(), 4000, n);
        ::_exit(e == 0 && n == 1000 ? 0 : 91);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Files, StampSetOnAHandleSurvivesTheClose) {
    std::uint16_t h, n;
    ASSERT_EQ(createFile("D:\\STAMPED.TXT", 0, h), 0);
    constexpr std::uint32_t when = stamp(1994, 6, 17, 10, 30, 44);
    EXPECT_EQ(setFileStamp(h, when), 0);
    EXPECT_EQ(writeFile(h, "late write", 10, n), 0); // would move the host time
    std::uint32_t got = 0;
    // The stamp that was set wins over the time of the later write, both here on the open handle
    // and after the close, when findFirst finds it in the folder.
    EXPECT_EQ(getFileStamp(h, got), 0);
    EXPECT_EQ(got, when);
    EXPECT_EQ(closeFile(h), 0);
    SearchRec s{};
    findFirst("D:\\STAMPED.TXT", 0, s);
    ASSERT_EQ(DosError, 0);
    EXPECT_EQ(static_cast<std::uint32_t>(s.time), when);

    ASSERT_EQ(openFile("D:\\STAMPED.TXT", OPEN_READ, h), 0);
    // Each stamp breaks one field and leaves the others valid. The low five bits count seconds in
    // twos, so 30 put into a midnight stamp means second 60.
    struct Bad {
        std::uint32_t v;
        const char* why;
    } bad[] = {
        {stamp(1994, 13, 1, 0, 0, 0), "month 13"},
        {stamp(1994, 2, 29, 0, 0, 0), "29 February of a common year"},
        {stamp(1994, 4, 31, 0, 0, 0), "31 April"},
        {stamp(1994, 1, 0, 0, 0, 0), "day 0"},
        {stamp(1994, 1, 1, 24, 0, 0), "hour 24"},
        {stamp(1994, 1, 1, 0, 60, 0), "minute 60"},
        {(stamp(1994, 1, 1, 0, 0, 0) | 30), "second 60"},
    };
    for (auto& b : bad) EXPECT_EQ(setFileStamp(h, b.v), 13) << b.why;
    // 1996 is a leap year, so 29 February passes here where 1994 was refused. The handle was
    // opened for reading only, and the stamp can be set all the same.
    EXPECT_EQ(setFileStamp(h, stamp(1996, 2, 29, 23, 59, 58)), 0);
    EXPECT_EQ(closeFile(h), 0);
    findFirst("D:\\STAMPED.TXT", 0, s);
    EXPECT_EQ(static_cast<std::uint32_t>(s.time), stamp(1996, 2, 29, 23, 59, 58));
}

TEST_F(Files, TimeSkippedByTheClockChangeIsRefused) {
    const char* old = std::getenv("TZ");
    // Copied at once, since the pointer from getenv may no longer hold after setenv. Further down,
    // old only tells whether TZ was set at all.
    std::string saved = old ? old : "";
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    // Berlin's clocks went from 02:00 straight to 03:00 on this day, so 02:30 never existed while
    // 03:30 did.
    EXPECT_FALSE(validStamp(stamp(2021, 3, 28, 2, 30, 0)));
    EXPECT_TRUE(validStamp(stamp(2021, 3, 28, 3, 30, 0)));
    std::int64_t secs = 0;
    ASSERT_TRUE(unixFromStamp(stamp(2021, 7, 1, 12, 0, 0), secs));
    EXPECT_EQ(secs, 1625133600); // 10:00 UTC, summer time
    EXPECT_EQ(stampFromUnix(secs), stamp(2021, 7, 1, 12, 0, 0));
    EXPECT_EQ(stampFromUnix(secs + 1), stamp(2021, 7, 1, 12, 0, 0)); // seconds halved
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(Files, DuplicatedHandlesShareOneFile) {
    std::uint16_t h, dup, n;
    ASSERT_EQ(createFile("D:\\SHARED.TXT", 0, h), 0);
    ASSERT_EQ(dupHandle(h, dup), 0);
    EXPECT_NE(dup, h);
    EXPECT_EQ(writeFile(h, "abc", 3, n), 0);
    EXPECT_EQ(writeFile(dup, "def", 3, n), 0); // the same position
    std::uint32_t pos = 0;
    EXPECT_EQ(filePosition(h, pos), 0);
    EXPECT_EQ(pos, 6u);
    // The stamp belongs to the shared file and not to one handle: set through dup, it must still
    // hold after h has written more and closed.
    EXPECT_EQ(setFileStamp(dup, stamp(2000, 1, 2, 3, 4, 6)), 0);
    EXPECT_EQ(closeFile(dup), 0); // commits: data and stamp are on the disk
    EXPECT_EQ(dostest::slurp(d / "SHARED.TXT"), "abcdef");
    // h is still open, so the data and time seen on the host here got there through the close of
    // dup alone.
    struct stat st {};
    ::stat((d / "SHARED.TXT").c_str(), &st);
    EXPECT_EQ(stampFromUnix(st.st_mtim.tv_sec), stamp(2000, 1, 2, 3, 4, 6));
    EXPECT_EQ(writeFile(h, "g", 1, n), 0); // the original stays open
    EXPECT_EQ(commitFile(h), 0);
    EXPECT_EQ(closeFile(h), 0);
    EXPECT_EQ(dostest::slurp(d / "SHARED.TXT"), "abcdefg");
    ::stat((d / "SHARED.TXT").c_str(), &st);
    EXPECT_EQ(stampFromUnix(st.st_mtim.tv_sec), stamp(2000, 1, 2, 3, 4, 6));
}

TEST_F(Files, CreateWithReadOnlyAttributeStillWritesThroughItsHandle) {
    std::uint16_t h, n;
    ASSERT_EQ(createFile("D:\\LOCKED.TXT", ATTR_READ_ONLY, h), 0);
    // The attribute binds later calls, not the handle that the create itself returned: this write
    // works, while the second create at the end gets 5.
    EXPECT_EQ(writeFile(h, "ok", 2, n), 0);
    EXPECT_EQ(closeFile(h), 0);
    std::uint8_t a = 0;
    EXPECT_EQ(getAttributes("D:\\LOCKED.TXT", a), 0);
    // Only read-only was asked for; a newly created file carries the archive bit as well.
    EXPECT_EQ(a, ATTR_ARCHIVE | ATTR_READ_ONLY);
    EXPECT_EQ(createFile("D:\\LOCKED.TXT", 0, h), 5);
}

TEST_F(Files, DiskFreeCurrentDriveAndDirectory) {
    // Two ways of counting drives meet in this test. diskFree and getCurrentDir take 0 for the
    // current drive and 1 for A:, so 4 is D: and 17 is Q:. currentDrive and setCurrentDrive start
    // with 0 for A:, so 2 is C:, 3 is D: and 16 is Q:.
    EXPECT_GT(diskFree(4), 0);
    EXPECT_EQ(diskFree(17), -1); // Q:
    // The major version is in the low byte and the minor in the high byte: 6 + 22 * 256 stands for
    // 6.22.
    EXPECT_EQ(dosVersion(), 6 | (22 << 8));
    EXPECT_EQ(currentDrive(), 2);

    // C: is the host root and its current directory the host's
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    platform::String dir;
    ASSERT_EQ(getCurrentDir(0, dir), 0);
    std::string host;
    // The DOS form may hold short, upper-case names, so it is turned back into a host path before
    // it is compared with getcwd.
    ASSERT_EQ(hostPathOf(dir.sv(), host), 0);
    EXPECT_EQ(host, cwd);
    EXPECT_EQ(dir.sv().substr(0, 3), "C:\\");

    d.dir("Work/Deep");
    EXPECT_EQ(getCurrentDir(4, dir), 0);
    EXPECT_EQ(dir, "D:\\");
    EXPECT_EQ(changeDir("D:\\work\\deep"), 0);
    EXPECT_EQ(getCurrentDir(4, dir), 0);
    EXPECT_EQ(dir, "D:\\WORK\\DEEP");
    // The refused change must leave the directory of D: as it was, since the relative names below
    // still start from D:\WORK\DEEP.
    EXPECT_EQ(changeDir("D:\\nope"), 3);
    EXPECT_EQ(getCurrentDir(17, dir), 15);
    EXPECT_EQ(setCurrentDrive(16), 15);
    EXPECT_EQ(setCurrentDrive(3), 0);
    std::uint16_t h;
    ASSERT_EQ(createFile("..\\REL.TXT", 0, h), 0); // relative to D:\WORK\DEEP
    EXPECT_EQ(closeFile(h), 0);
    EXPECT_TRUE(std::filesystem::exists(d / "Work/REL.TXT"));
    platform::String full;
    EXPECT_EQ(fullPath("x.txt", full), 0);
    EXPECT_EQ(full, "D:\\WORK\\DEEP\\X.TXT");
}

class Untyped : public DosTest {
  protected:
    void SetUp() override {
        DosTest::SetUp();
        // The pending status and FileMode are shared by the whole run-time, and a test below sets
        // FileMode to 0. Each test therefore starts with no status and with files opened for
        // reading and writing.
        rtl::clearIoStatus();
        rtl::FileMode = 2;
    }
};

TEST_F(Untyped, RecordsStatusAndPendingError) {
    rtl::FileRec f;
    rtl::assign(f, "D:\\REC.DAT");
    rtl::rewrite(f, 1);
    ASSERT_EQ(rtl::ioResult(), 0);
    EXPECT_EQ(f.mode, rtl::fmInOut);
    std::uint16_t got = 0;
    rtl::blockWrite(f, "0123456789", 10, got);
    EXPECT_EQ(got, 10);
    rtl::close(f);
    EXPECT_EQ(f.mode, rtl::fmClosed);
    EXPECT_EQ(rtl::ioResult(), 0);

    // reset opens the file in the mode that FileMode holds at that moment; 0 is reading only.
    rtl::FileMode = 0;
    rtl::reset(f, 4);
    ASSERT_EQ(rtl::ioResult(), 0);
    char buf[16] = {};
    rtl::blockRead(f, buf, 3, got); // 10 bytes hold two whole records of 4 and a bit
    EXPECT_EQ(got, 2);
    EXPECT_TRUE(rtl::eof(f));
    rtl::close(f);

    // a pending status stops the calls that follow until it is taken
    rtl::FileRec g;
    rtl::assign(g, "D:\\MISSING.DAT");
    rtl::reset(g, 1);
    rtl::assign(f, "D:\\REC.DAT");
    // The failed reset of g left status 2, so this call does nothing although its file exists: f
    // stays closed, and the first ioResult below still reports the 2 from g.
    rtl::reset(f, 1);
    EXPECT_EQ(f.mode, rtl::fmClosed);
    EXPECT_EQ(rtl::ioResult(), 2);
    EXPECT_EQ(rtl::ioResult(), 0);
    rtl::blockRead(g, buf, 1, got);
    EXPECT_EQ(rtl::ioResult(), platform::dos::ERR_FILE_NOT_OPEN);
    EXPECT_FALSE(rtl::eof(g)); // an unopened file never reports its end
    EXPECT_EQ(rtl::ioResult(), platform::dos::ERR_FILE_NOT_OPEN);

    rtl::erase(f);
    EXPECT_EQ(rtl::ioResult(), 0);
    EXPECT_FALSE(std::filesystem::exists(d / "REC.DAT"));
}

// A file whose handle DOS no longer knows is at no end and has no size: a
// read loop stops on the status instead of ending as if the file were whole.
TEST_F(Untyped, AHandleDosNoLongerKnowsLeavesItsStatus) {
    d.file("DATA.BIN", std::string(300, 'x'));
    rtl::FileRec f;
    rtl::assign(f, "D:\\DATA.BIN");
    rtl::reset(f, 1);
    ASSERT_EQ(rtl::ioResult(), 0);
    ASSERT_EQ(closeFile(f.handle), 0); // behind the run-time's back
    // ioResult clears the status it returns, so it is read after each call. That way each of the
    // three calls has to report the lost handle by itself.
    EXPECT_FALSE(rtl::eof(f));
    EXPECT_EQ(rtl::ioResult(), ERR_INVALID_HANDLE);
    EXPECT_EQ(rtl::fileSize(f), 0);
    EXPECT_EQ(rtl::ioResult(), ERR_INVALID_HANDLE);
    EXPECT_EQ(rtl::filePos(f), 0);
    EXPECT_EQ(rtl::ioResult(), ERR_INVALID_HANDLE);
}

TEST_F(Untyped, FileTimeThroughTheDosUnit) {
    rtl::FileRec f;
    rtl::assign(f, "D:\\T.DAT");
    rtl::rewrite(f, 1);
    setFTime(f, static_cast<std::int32_t>(stamp(1999, 12, 31, 23, 59, 58)));
    EXPECT_EQ(DosError, 0);
    std::int32_t t = 0;
    getFTime(f, t);
    EXPECT_EQ(static_cast<std::uint32_t>(t), stamp(1999, 12, 31, 23, 59, 58));
    // A stamp of 0 has month 0 and day 0 and is no date. The error goes to DosError alone; the
    // run-time's status is still 0 after the close.
    setFTime(f, 0);
    EXPECT_EQ(DosError, 13);
    rtl::close(f);
    EXPECT_EQ(rtl::ioResult(), 0);
}

// Replacing a file replaces the name: what a link points at is never written
// through it.
TEST_F(Files, CreateOverALinkReplacesTheNameOnly) {
    // A second folder that is not on any DOS drive holds the link targets, so a change to them can
    // only have come through a link.
    dostest::TempDir outside;
    outside.file("victim", "victim");
    outside.file("shared", "shared");
    ASSERT_EQ(::symlink((outside / "victim").c_str(), (d / "LINK.TXT").c_str()), 0);
    // A hard link is the same file under a second name. Cutting it to zero length in place would
    // empty "shared" too, so the create has to put a new file under the name.
    ASSERT_EQ(::link((outside / "shared").c_str(), (d / "HARD.TXT").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "nowhere").c_str(), (d / "DANGLE.TXT").c_str()), 0);
    for (const char* name : {"D:\\LINK.TXT", "D:\\HARD.TXT"}) {
        SCOPED_TRACE(name);
        std::uint16_t h, n;
        ASSERT_EQ(createFile(name, 0, h), 0);
        EXPECT_EQ(writeFile(h, "new", 3, n), 0);
        EXPECT_EQ(closeFile(h), 0);
    }
    std::uint16_t h;
    // Opening a dangling link for creation on the host could make the file it points at. The call
    // must fail, and "nowhere" must still be missing afterwards.
    EXPECT_NE(createFile("D:\\DANGLE.TXT", 0, h), 0);
    EXPECT_EQ(dostest::slurp(outside / "victim"), "victim");
    EXPECT_EQ(dostest::slurp(outside / "shared"), "shared");
    EXPECT_FALSE(dostest::fs::exists(outside / "nowhere"));
    EXPECT_FALSE(dostest::fs::is_symlink(d / "LINK.TXT"));
    EXPECT_EQ(dostest::slurp(d / "LINK.TXT"), "new");
    EXPECT_EQ(dostest::slurp(d / "HARD.TXT"), "new");
}

TEST_F(Files, RemovableAttributesAndFoldersThroughTheDosCalls) {
    // A floppy image of 1440 KB with a FAT12 file system. It becomes drive A: only at the reboot
    // after the variable is set.
    const std::string image = d / "A.IMG";
    ASSERT_EQ(
        std::system(
            tx::test::withSbin("mkfs.fat -C -F 12 '" + image + "' 1440 >/dev/null 2>&1").c_str()),
        0);
    ::setenv("TORNELIX_DRIVE_A", image.c_str(), 1);
    reboot();
    bool removable = false;
    EXPECT_EQ(isRemovable(1, removable), 0);
    EXPECT_TRUE(removable);
    EXPECT_EQ(isRemovable(4, removable), 0); // D: is a folder, a fixed disk
    EXPECT_FALSE(removable);
    EXPECT_EQ(isRemovable(17, removable), ERR_INVALID_DRIVE); // Q: is not mapped

    // The folder is made by mtools directly in the image, so the DOS calls that follow must find
    // something they did not create themselves.
    ASSERT_EQ(std::system(("MTOOLS_SKIP_CHECK=1 mmd -i '" + image + "' ::SUB").c_str()), 0);
    std::uint16_t h;
    ASSERT_EQ(createFile("A:\\SUB\\F.TXT", 0, h), 0);
    EXPECT_EQ(closeFile(h), 0);
    EXPECT_EQ(setAttributes("A:\\SUB\\F.TXT", ATTR_READ_ONLY), 0);
    // The read-only attribute blocks the erase until it is cleared two calls later. The refused
    // attempt to set the volume attribute in between must not get in the way of that.
    EXPECT_EQ(eraseFile("A:\\SUB\\F.TXT"), ERR_ACCESS_DENIED);
    EXPECT_EQ(setAttributes("A:\\SUB\\F.TXT", ATTR_VOLUME), ERR_ACCESS_DENIED);
    EXPECT_EQ(setAttributes("A:\\SUB\\F.TXT", 0), 0);
    EXPECT_EQ(eraseFile("A:\\SUB\\F.TXT"), 0);
    ASSERT_EQ(changeDir("A:\\SUB"), 0);
    // The folder is already empty, so the only thing that stops its removal is being the current
    // directory; after the change to the root the same call succeeds.
    EXPECT_EQ(removeDir("A:\\SUB"), ERR_CURRENT_DIRECTORY);
    ASSERT_EQ(changeDir("A:\\"), 0);
    EXPECT_EQ(removeDir("A:\\SUB"), 0);
    EXPECT_EQ(removeDir("A:\\SUB"), ERR_PATH_NOT_FOUND);
    EXPECT_EQ(checkMedium(1), 0);
    ::unsetenv("TORNELIX_DRIVE_A");
}

} // namespace

// Function 5Bh never empties a file, also one another program made after
// the folder was read.
TEST_F(Files, CreateNewRefusesAnExistingFileAndKeepsIt) {
    std::uint16_t h, n;
    ASSERT_EQ(createNewFile("D:\\LOG.TSV", 0, h), 0);
    EXPECT_EQ(writeFile(h, "first\n", 6, n), 0);
    EXPECT_EQ(closeFile(h), 0);
    EXPECT_EQ(createNewFile("D:\\LOG.TSV", 0, h), ERR_FILE_EXISTS);
    // This looks the name up while the file is missing; then it appears on the host without any
    // DOS call. createNewFile must notice it there and not rely on the earlier look.
    EXPECT_EQ(openFile("D:\\OTHER.TSV", OPEN_READ, h), ERR_FILE_NOT_FOUND);
    d.file("OTHER.TSV", "theirs\n");
    EXPECT_EQ(createNewFile("D:\\OTHER.TSV", 0, h), ERR_FILE_EXISTS);
    EXPECT_EQ(dostest::slurp(d / "LOG.TSV"), "first\n");
    EXPECT_EQ(dostest::slurp(d / "OTHER.TSV"), "theirs\n");
}

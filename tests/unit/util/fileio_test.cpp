#include "util/fileio.h"

#include "platform/dos/dos.h"
#include "platform/rtl/system.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace FILEIO;
namespace dos = platform::dos;
namespace rtl = platform::rtl;
namespace fs = std::filesystem;

namespace {

class FileIO : public ::testing::Test {
  protected:
    std::string root;
    void SetUp() override {
        char t[] = "/tmp/tornelix-fileio-XXXXXX";
        root = ::mkdtemp(t);
        ::setenv("TORNELIX_DRIVE_D", root.c_str(), 1);
        tx::test::boot();
        ASSERT_EQ(dos::setCurrentDrive(3), 0);
        mk("WORK/");
        ASSERT_EQ(dos::changeDir("D:\\WORK"), 0);
        rtl::clearIoStatus();
        INIT();
    }
    void TearDown() override {
        ::unsetenv("TORNELIX_DRIVE_D");
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // "DIR/" makes a directory, anything else a file
    void mk(const std::string& rel, const std::string& content = "x") {
        if (rel.back() == '/')
            fs::create_directories(root + "/" + rel);
        else
            std::ofstream(root + "/" + rel) << content;
    }
    void path(const std::string& p) { dos::writeEnvironment({"PATH=" + p}, "D:\\T.EXE"); }
};

TEST_F(FileIO, FullFileNameSearchOrder) {
    mk("BIN/");
    mk("OTHER/");
    mk("WORK/FORMAT.EXE");
    mk("BIN/FORMAT.COM");
    path("D:\\OTHER;D:\\BIN");
    // along the PATH only: a program in the current folder is not taken
    EXPECT_EQ(SFULLFILENAME("FORMAT"), "D:\\BIN\\FORMAT.COM");
    // ... unless the current folder is on the PATH; all three extensions in each
    path("D:\\WORK;D:\\BIN");
    EXPECT_EQ(SFULLFILENAME("FORMAT"), "D:\\WORK\\FORMAT.EXE");
    mk("WORK/FORMAT.COM");
    EXPECT_EQ(SFULLFILENAME("format.exe"), "D:\\WORK\\FORMAT.COM"); // extension ignored
    // a named directory is searched, and without it the search leads on to the PATH
    path("D:\\OTHER;D:\\BIN");
    EXPECT_EQ(SFULLFILENAME("D:\\WORK\\FORMAT"), "D:\\WORK\\FORMAT.COM");
    EXPECT_EQ(SFULLFILENAME("D:\\OTHER\\FORMAT"), "D:\\BIN\\FORMAT.COM");
    // names as the directory holds them, in capitals; wildcards as a search matches
    mk("BIN/zipper.bat");
    EXPECT_EQ(SFULLFILENAME("ZIPPER"), "D:\\BIN\\ZIPPER.BAT");
    EXPECT_EQ(SFULLFILENAME("ZIP*"), "D:\\BIN\\ZIPPER.BAT");
    EXPECT_EQ(SFULLFILENAME("NOSUCH"), "");
}

TEST_F(FileIO, ADirectoryIsNoProgram) {
    mk("OTHER/FORMAT.COM/");
    mk("BIN/FORMAT.COM/");
    mk("BIN/FORMAT.EXE");
    path("D:\\OTHER;D:\\BIN");
    EXPECT_EQ(SFULLFILENAME("FORMAT"), "D:\\BIN\\FORMAT.EXE");
    path("D:\\OTHER");
    EXPECT_EQ(SFULLFILENAME("FORMAT"), "");
}

TEST_F(FileIO, LongDirectoriesAreSearchedWhole) {
    // "D:\" and 64 more characters: the longest directory DOS names, and one below it
    const std::string rel = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/X";
    std::string dos = "D:\\" + rel;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    ASSERT_EQ(dos.size(), 67u);
    mk(rel + "/SUBDIR12/");
    mk(rel + "/FORMAT.COM");
    mk(rel + "/SUBDIR12/FORMAT.BAT");
    path("D:\\BIN;" + dos);
    EXPECT_EQ(SFULLFILENAME("FORMAT"), dos + "\\FORMAT.COM");
    EXPECT_EQ(SFULLFILENAME(dos + "\\FORMAT"), dos + "\\FORMAT.COM");
    // a longer one is not cut down to its parent
    path(dos + "\\SUBDIR12");
    EXPECT_EQ(SFULLFILENAME("FORMAT"), dos + "\\SUBDIR12\\FORMAT.BAT");
}

TEST_F(FileIO, TheWholeHostPathIsSearched) {
    // more folders than the environment's 255-character PATH can name
    std::string hostPath;
    for (int k = 0; k < 30; ++k) {
        std::string dir = "DIR" + std::to_string(10000 + k);
        mk(dir + "/");
        hostPath += (hostPath.empty() ? "" : ":") + root + "/" + dir;
    }
    mk("DIR10029/FINDME.COM");
    const char* kept = std::getenv("PATH");
    const std::string keptPath = kept ? kept : "";
    ::setenv("PATH", hostPath.c_str(), 1);
    tx::test::boot();
    ::setenv("PATH", keptPath.c_str(), 1);
    ASSERT_EQ(dos::setCurrentDrive(3), 0);
    // the environment keeps its view, Z: at its end; children get the host's PATH
    EXPECT_EQ(SPATHSPEC().sv().find("D:\\DIR10029"), std::string_view::npos);
    EXPECT_EQ(SPATHSPEC().sv().substr(SPATHSPEC().length() - 3), "Z:\\");
    EXPECT_EQ(SFULLFILENAME("FINDME"), "D:\\DIR10029\\FINDME.COM");
    EXPECT_EQ(SFULLFILENAME("FORMAT"), "Z:\\FORMAT.COM");
    // a PATH the program's environment was given later is searched as it stands
    path("D:\\DIR10000");
    EXPECT_EQ(SFULLFILENAME("FINDME"), "");
}

TEST_F(FileIO, EmptyPathElementIsTheRootOfTheCurrentDrive) {
    mk("ROOTY.BAT");
    mk("BIN/");
    path("D:\\BIN;;");
    EXPECT_EQ(SFULLFILENAME("ROOTY"), "\\ROOTY.BAT");
    path(";D:\\BIN");
    EXPECT_EQ(SFULLFILENAME("ROOTY"), "\\ROOTY.BAT");
    dos::writeEnvironment({"OTHER=1"}, "D:\\T.EXE"); // no PATH at all
    EXPECT_EQ(SPATHSPEC(), "");
    EXPECT_EQ(SFULLFILENAME("ROOTY"), "");
}

TEST_F(FileIO, ValidPath) {
    mk("WORK/Sub/");
    mk("WORK/plain.txt");
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a:", "a:\\"},   // unchecked, case kept
        {"q:\\", "q:\\"}, // the same once the backslash is off
        {"d:\\work", "D:\\WORK\\"},
        {"d:\\work\\\\", ""}, // "D:\WORK\" searched: nothing by that name
        {"sub", "SUB\\"},     // relative to the current directory
        {"d:\\work\\sub\\", "D:\\WORK\\SUB\\"},
        {"d:\\work\\plain.txt", ""},
        {"d:\\work\\missing", ""},
        {"d:\\nodir\\missing", ""},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(FVALIDPATH(c.in), c.out) << c.in;
}

TEST_F(FileIO, TransfersAndTheirStatus) {
    mk("WORK/DATA.BIN", std::string(1324, 'd'));
    rtl::FileRec f;
    rtl::assign(f, "DATA.BIN");
    rtl::FileMode = 0;
    rtl::reset(f, 1);
    ASSERT_EQ(rtl::ioResult(), 0);
    std::vector<char> buf(1024);
    READOUT(f, buf.data(), 1024);
    EXPECT_EQ(WNUMREADWRITTEN, 1024);
    EXPECT_EQ(WFILEIOERR, 0);
    EXPECT_TRUE(FFILEOPOK);
    // the end of the file is a short read
    platform::pc::FarPtr chunk(0x4000, 0);
    READOUT(f, chunk, 1024);
    EXPECT_EQ(WNUMREADWRITTEN, 300);
    EXPECT_EQ(WFILEIOERR, 65535);
    EXPECT_FALSE(FFILEOPOK);
    EXPECT_EQ(platform::pc::mem().byte(chunk.plus(299)), 'd');
    // writing to a file opened for reading: the DOS error
    WRITEOUT(f, buf.data(), 10);
    EXPECT_EQ(WFILEIOERR, 5);
    EXPECT_EQ(WNUMREADWRITTEN, 0);
    EXPECT_FALSE(FFILEOPOK);
    rtl::close(f);
    rtl::clearIoStatus();

    rtl::FileMode = 2;
    rtl::assign(f, "OUT.BIN");
    rtl::rewrite(f, 1);
    WRITEOUT(f, buf.data(), 0);
    EXPECT_EQ(WNUMREADWRITTEN, 0);
    EXPECT_EQ(WFILEIOERR, 0);
    EXPECT_TRUE(FFILEOPOK);
    WRITEOUT(f, chunk, 300);
    EXPECT_EQ(WNUMREADWRITTEN, 300);
    EXPECT_EQ(WFILEIOERR, 0);
    rtl::close(f);
    EXPECT_EQ(fs::file_size(root + "/WORK/OUT.BIN"), 300u);
}

TEST_F(FileIO, SetFileDateTimeStampsAndCloses) {
    rtl::FileRec f;
    rtl::assign(f, "D:\\STAMP.TXT");
    rtl::rewrite(f, 1);
    WRITEOUT(f, "content", 7);
    constexpr std::int32_t when = static_cast<std::int32_t>(
        (((1991 - 1980) << 9 | 3 << 5 | 9) << 16) | (8 << 11 | 15 << 5 | 10));
    SETFILEDATETIME(f, when);
    EXPECT_EQ(dos::DosError, 0);
    EXPECT_EQ(f.mode, rtl::fmClosed);
    dos::SearchRec s{};
    dos::findFirst("D:\\STAMP.TXT", 0, s);
    EXPECT_EQ(std::int32_t(s.time), when);
    EXPECT_EQ(std::int32_t(s.size), 7);

    // refused: the file stays open and can still be closed
    rtl::assign(f, "D:\\STAMP2.TXT");
    rtl::rewrite(f, 1);
    SETFILEDATETIME(f, 0x7FFF7FFF);
    EXPECT_EQ(dos::DosError, 13);
    EXPECT_EQ(f.mode, rtl::fmInOut);
    rtl::close(f);
    EXPECT_EQ(rtl::ioResult(), 0);

    // a closed file is left alone
    FLUSHDOSFILE(f);
    SETFILEDATETIME(f, when);
    EXPECT_EQ(dos::DosError, 6);
}

} // namespace

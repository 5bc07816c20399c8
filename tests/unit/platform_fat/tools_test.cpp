// FORMAT.COM and COMMAND.COM: run as processes of their own, and through the
// DOS program execution from Z:, as the program runs them.
#include "fat_support.h"

#include "platform/dos/dos.h"
#include "tests/support/harness.h"

#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fattest {
namespace {

std::string tool(const char* name) {
    return fat::toolDirectory() + "/" + name;
}

// The environment of a tool run: nothing from the user's home or state.
std::string envFor(const TempDir& t) {
    return "env -u TORNELIX_DRIVE_A -u TORNELIX_DRIVE_B -u TORNELIX_DRIVE_C -u TORNELIX_DRIVE_D "
           "HOME=" +
           q(t.path) + " XDG_STATE_HOME=" + q(t / "state") + " ";
}

TEST(FormatCom, RefusesWithOneLineAndExitCode) {
    TempDir t;
    ::mkdir((t / "dir").c_str(), 0700);
    std::string wp = t / "wp.img";
    formatFile(wp, 720);
    ::chmod(wp.c_str(), 0444);
    std::string img = t / "ok.img";
    formatFile(img, 360);
    auto before = readHost(img);
    // Not diskettes: a large image, a text file, a 1.44M image asked to be 720K.
    std::string big = t / "fat32.img", text = t / "notes.txt", wide = t / "wide.img";
    sh("truncate -s 40M " + q(big) + " && mkfs.fat -F 32 " + q(big) + " >/dev/null 2>&1");
    writeHost(text, std::vector<std::uint8_t>(100, 'x'));
    formatFile(wide, 1440);
    auto sums = [&] { return sh("sha1sum " + q(big) + " " + q(text) + " " + q(wide)).out; };
    std::string kept = sums();
    struct {
        std::string vars, args, says;
    } cases[] = {
        {"", "", "Required parameter missing"},
        {"TORNELIX_DRIVE_A=" + q(t / "dir"), "A:", "directory drive"},
        {"", "C:", "directory drive"},
        {"", "Z:", "not a diskette drive"},
        {"", "D:", "Invalid drive name"},
        {"TORNELIX_DRIVE_A=", "A:", "Invalid drive name"},
        {"TORNELIX_DRIVE_A=" + q(t / "none.img"), "A:", "not ready"},
        {"TORNELIX_DRIVE_A=" + q(wp), "A:", "write-protected"},
        {"TORNELIX_DRIVE_A=" + q(img), "A: /X", "Invalid switch - /X"},
        {"TORNELIX_DRIVE_A=" + q(img), "A: /F:999", "Invalid format size"},
        {"TORNELIX_DRIVE_A=" + q(img), "A: /V:BAD*NAME", "Invalid volume label"},
        {"TORNELIX_DRIVE_A=" + q(img), "A: /V:TWELVECHARSX", "Invalid volume label"},
        {"TORNELIX_DRIVE_A=" + q(img), "A: extra", "Invalid parameter"},
        {"TORNELIX_DRIVE_A=" + q(big),
         "A:", "Cannot format A: - its image is 41,943,040 bytes, larger than any diskette"},
        {"TORNELIX_DRIVE_A=" + q(text), "A: /V:NOTES",
         "Cannot format A: - its image is 100 bytes, not the size of a diskette (give one with "
         "/F:)"},
        {"TORNELIX_DRIVE_A=" + q(big), "A: /F:1440",
         "Cannot format A: - its image is 41,943,040 bytes, larger than a 1.44M diskette"},
        {"TORNELIX_DRIVE_A=" + q(wide), "A: /F:720",
         "Cannot format A: - its image is 1,474,560 bytes, larger than a 720K diskette"},
        // The drive table handed over by Z: is what counts.
        {"TORNELIX_DRIVE_A=" + q(img), "--directory=A A:", "directory drive"},
        {"TORNELIX_DRIVE_A=" + q(img), "--drive=B:" + q(img) + " A:", "Invalid drive name"},
        {"TORNELIX_DRIVE_A=" + q(img), "-- A:", "Invalid drive name"},
        // The command tail cannot bring its own mapping.
        {"TORNELIX_DRIVE_A=" + q(img), "--drive=A:" + q(img) + " -- A: --drive=A:" + q(wp),
         "Invalid parameter"},
    };
    for (const auto& c : cases) {
        Shell r = sh(envFor(t) + c.vars + " " + q(tool("tornelix-format")) + " " + c.args);
        EXPECT_EQ(r.code, 1) << c.args << ": " << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    }
    EXPECT_EQ(readHost(img), before);
    EXPECT_EQ(sums(), kept); // nothing written, nothing cut short
    EXPECT_FALSE(
        std::ifstream(t / "state/tornelix/A.IMG")); // nothing formatted or made by refusals
}

TEST(FormatCom, DefaultImagesAndTheHandedOverMapping) {
    TempDir t;
    // A: by default: the state folder's A.IMG, made when missing.
    Shell r = sh(envFor(t) + q(tool("tornelix-format")) + " A: /Q");
    ASSERT_EQ(r.code, 0) << r.out;
    std::string why;
    EXPECT_TRUE(fsckClean(t / "state/tornelix/A.IMG", why)) << why;
    // With the mapping from the program, the environment is not looked at.
    std::string img = t / "mapped.img";
    writeHost(img, std::vector<std::uint8_t>(737280, 0));
    r = sh(envFor(t) + "TORNELIX_DRIVE_B=" + q(t / "dir") + " " + q(tool("tornelix-format")) +
           " --drive=B:" + q(img) + " --directory=C B: /V:MAPPED");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Formatting 720K"), std::string::npos);
    EXPECT_TRUE(fsckClean(img, why)) << why;
}

// A missing size comes from the file: empty is a blank 1.44M, a diskette's
// size is that diskette, and /F: may grow a file but never shrink one.
TEST(FormatCom, TheSizeComesFromTheImageOrFromSlashF) {
    TempDir t;
    struct {
        std::uint64_t before;
        const char* args;
        std::uint64_t after;
    } cases[] = {
        {0, "A:", 1474560},         {737280, "A:", 737280},      {368640, "A: /F:1.44", 1474560},
        {100, "A: /F:720", 737280}, {1474560, "A: /Q", 1474560}, {0, "A: /F:360", 368640},
    };
    for (const auto& c : cases) {
        std::string img = t / "sized.img";
        ::unlink(img.c_str());
        writeHost(img, std::vector<std::uint8_t>(c.before, 0x41));
        Shell r = sh(envFor(t) + "TORNELIX_DRIVE_A=" + q(img) + " " + q(tool("tornelix-format")) +
                     " " + c.args + " </dev/null");
        EXPECT_EQ(r.code, 0) << c.before << " " << c.args << ": " << r.out;
        EXPECT_EQ(readHost(img).size(), c.after) << c.before << " " << c.args;
        std::string why;
        EXPECT_TRUE(fsckClean(img, why)) << c.before << " " << c.args << ": " << why;
    }
}

// A diskette formatted already at the size being made gets a new system area
// and keeps its old data area as it is, as DOS FORMAT does; an image that
// reads as zeros gets the system area and stays blank elsewhere; /U, a medium
// that is not formatted, and one formatted at another size get every track.
TEST(FormatCom, AFormattedDisketteGetsOnlyANewSystemArea) {
    TempDir t;
    const std::size_t mark = 200 * 1024; // in the data area of every size here
    const std::vector<std::uint8_t> marker = pattern(512, 9);
    auto withMarker = [&](std::vector<std::uint8_t> img, std::size_t size) {
        img.resize(size, 0);
        std::copy(marker.begin(), marker.end(), img.begin() + mark);
        return img;
    };
    const std::vector<std::uint8_t> fill(marker.size(), 0xF6), blank(marker.size(), 0);
    const char* systemArea = "(system area only)";
    const char* blankImage = "(blank image: system area only)";
    struct {
        const char* what;
        std::vector<std::uint8_t> image;
        const char* args;
        const std::vector<std::uint8_t>& after; // at the mark
        const char* note;                       // after the size, or none
    } cases[] = {
        {"formatted", withMarker(formatted(1440, "OLD"), 1474560), "A:", marker, systemArea},
        {"formatted, /U", withMarker(formatted(1440), 1474560), "A: /U", fill, nullptr},
        {"unformatted", withMarker({}, 1474560), "A:", fill, nullptr},
        {"a 720K file system grown to 1.44M", withMarker(formatted(720), 737280), "A: /F:1.44",
         fill, nullptr},
        {"a 720K file system in a 1.44M image", withMarker(formatted(720), 1474560), "A:", fill,
         nullptr},
        {"blank", std::vector<std::uint8_t>(1474560, 0), "A:", blank, blankImage},
        {"blank, /U", std::vector<std::uint8_t>(1474560, 0), "A: /U", fill, nullptr},
        {"empty, grown to 1.44M", {}, "A:", blank, blankImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string img = t / "again.img";
        writeHost(img, c.image);
        Shell r = sh(envFor(t) + "TORNELIX_DRIVE_A=" + q(img) + " " + q(tool("tornelix-format")) +
                     " " + c.args + " </dev/null");
        ASSERT_EQ(r.code, 0) << r.out;
        auto after = readHost(img);
        ASSERT_EQ(after.size(), 1474560u);
        std::vector<std::uint8_t> at(after.begin() + mark, after.begin() + mark + marker.size());
        EXPECT_EQ(at, c.after);
        for (const char* note : {systemArea, blankImage})
            EXPECT_EQ(r.out.find(std::string("1.44M ") + note) != std::string::npos, c.note == note)
                << r.out;
        std::string why;
        EXPECT_TRUE(fsckClean(img, why)) << why;
        auto d = hostDrive(img);
        std::uint16_t err = 0;
        EXPECT_EQ(names(*d, {}, err), std::vector<std::string>{});
        d.reset();
        releaseMedia();
    }
}

// A blank image with data only where the host keeps some (a hole, room taken
// and never written, and a block of zeros written) is blank; one byte other
// than zero anywhere, in a hole's place or not, is not.
TEST(FormatCom, ABlankImageIsReadOnlyWhereTheHostKeepsData) {
    TempDir t;
    const std::string img = t / "b.img";
    const std::uint64_t size = 1474560;
    const std::uint64_t none = ~std::uint64_t{0};
    for (std::uint64_t at : {std::uint64_t{0}, std::uint64_t{4096}, std::uint64_t{512 * 1024 + 100},
                             std::uint64_t{900 * 1024 + 9}, size - 1, none}) {
        SCOPED_TRACE(at);
        ::unlink(img.c_str());
        int fd = ::open(img.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        (void)::fallocate(fd, 0, 512 * 1024, 64 * 1024); // where the host has it
        std::vector<std::uint8_t> zeros(8192, 0);
        ASSERT_EQ(::pwrite(fd, zeros.data(), zeros.size(), 900 * 1024), 8192);
        const std::uint8_t one = 1;
        if (at != none) {
            ASSERT_EQ(::pwrite(fd, &one, 1, static_cast<off_t>(at)), 1);
        }
        ::close(fd);
        std::unique_ptr<fat::BlockDevice> dev;
        bool isDevice = false;
        ASSERT_EQ(fat::openForFormat(img, 0, dev, isDevice), 0);
        EXPECT_EQ(dev->readsAsZeros(), at == none);
    }
}

// What a full format sends to the medium, as strace sees it: the whole
// diskette once, in ascending writes of whole tracks that are also whole
// blocks of the host's cache (4096 bytes: no write makes the host read a
// block first), sector 0 blank in the first and written last, and an fsync
// before the formatter reads its work back to report it. On a block device
// (blank) as well as on an image, where the host allows a loop device.
TEST(FormatCom, WritesWholeTracksAndSyncsBeforeReadingBack) {
    if (sh("command -v strace").code != 0) GTEST_SKIP() << "strace is not installed";
    TempDir t;
    std::string img = t / "a.img";
    writeHost(img, std::vector<std::uint8_t>(1474560, 0));
    std::vector<std::string> media{img};
    std::string loop;
    if (::geteuid() == 0) {
        Shell r = sh("losetup -f --show " + q(img));
        if (r.code == 0 && r.out.rfind("/dev/", 0) == 0) loop = r.out.substr(0, r.out.find('\n'));
    }
    struct Detach {
        std::string dev;
        ~Detach() {
            if (!dev.empty()) sh("losetup -d " + q(dev));
        }
    } detach{loop};
    if (!loop.empty()) media.push_back(loop);
    std::regex pwrite(R"(pwrite64\(\d+, .*, (\d+), (\d+)\) = (\d+))");
    for (const auto& m : media) {
        SCOPED_TRACE(m);
        // unformatted again; a blank image would get its system area only, a
        // blank device is written whole
        writeHost(m, std::vector<std::uint8_t>(1474560, m == img ? 0xE5 : 0));
        std::string trace = t / "trace.txt";
        // LeakSanitizer cannot run under ptrace
        Shell r = sh(envFor(t) + "ASAN_OPTIONS=detect_leaks=0 TORNELIX_DRIVE_A=" + q(m) +
                     " strace -f -o " + q(trace) + " -e trace=pwrite64,pread64,fsync,fdatasync " +
                     q(tool("tornelix-format")) + " A: </dev/null");
        ASSERT_EQ(r.code, 0) << r.out;
        auto bytes = readHost(trace);
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        std::vector<std::pair<std::uint64_t, std::uint64_t>> writes; // offset, size
        std::string firstWrite;
        bool syncAfterLastWrite = false, syncedBeforeReadBack = false, readBack = false;
        std::string line;
        std::smatch mt;
        while (std::getline(in, line)) {
            if (std::regex_search(line, mt, pwrite)) {
                if (writes.empty()) firstWrite = line;
                writes.emplace_back(std::stoull(mt[2]), std::stoull(mt[1]));
                EXPECT_EQ(mt[1], mt[3]) << line;
                syncAfterLastWrite = false;
            } else if (line.find("fsync(") != std::string::npos ||
                       line.find("fdatasync(") != std::string::npos) {
                syncAfterLastWrite = true;
            } else if (line.find("pread64(") != std::string::npos && !writes.empty() && !readBack) {
                readBack = true;
                syncedBeforeReadBack = syncAfterLastWrite;
            }
        }
        ASSERT_GE(writes.size(), 2u);
        EXPECT_EQ(writes.back(), (std::pair<std::uint64_t, std::uint64_t>{0, 512}));
        std::uint64_t covered = 0;
        for (std::size_t k = 0; k + 1 < writes.size(); ++k) {
            EXPECT_EQ(writes[k].first, covered) << k;
            EXPECT_EQ(writes[k].second % 9216, 0u) << k;
            EXPECT_EQ(writes[k].second % 4096, 0u) << k;
            covered += writes[k].second;
        }
        EXPECT_EQ(covered, 1474560u);
        // sector 0 blank: strace shows the buffer's first bytes
        EXPECT_NE(firstWrite.find(", \"\\0\\0\\0\\0\\0\\0\\0\\0"), std::string::npos) << firstWrite;
        EXPECT_TRUE(readBack);
        EXPECT_TRUE(syncedBeforeReadBack);
        std::string why;
        EXPECT_TRUE(fsckClean(img, why)) << why;
    }
}

TEST(CommandCom, StartsTheShellWithTheDosPrompt) {
    TempDir t;
    std::string cmd =
        "cd " + q(t.path) + " && printf 'echo ran; exit 3\\n' | SHELL=/bin/sh PROMPT=" +
        q("Type \"EXIT\" to return to Tornelix$_$p$g") + " " + q(tool("tornelix-command"));
    Shell r = sh(cmd);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "Type \"EXIT\" to return to Tornelix\n" + t.path + ">\nran\n");

    // The prompt reaches an interactive shell as text: nothing in it runs.
    // (named sh, so that it is taken for a POSIX shell)
    ::mkdir((t / "wrap").c_str(), 0700);
    std::string wrapper = t / "wrap/sh";
    std::string body = "#!/bin/sh\nexec /bin/sh -i \"$@\"\n";
    writeHost(wrapper, std::vector<std::uint8_t>(body.begin(), body.end()));
    ::chmod(wrapper.c_str(), 0755);
    cmd = "cd " + q(t.path) + " && printf 'exit\\n' | SHELL=" + q(wrapper) +
          " PROMPT=" + q("`touch BAD1`$$(touch BAD2)$$HOME$q$p$g") + " " +
          q(tool("tornelix-command"));
    r = sh(cmd);
    EXPECT_EQ(r.code, 0) << r.out;
    std::string shown = "`touch BAD1`$(touch BAD2)$HOME=" + t.path + ">";
    EXPECT_EQ(r.out.substr(0, shown.size() + 1), shown + "\n") << r.out;    // the banner
    EXPECT_NE(r.out.find(shown, shown.size()), std::string::npos) << r.out; // the shell's prompt
    EXPECT_FALSE(std::ifstream(t / "BAD1"));
    EXPECT_FALSE(std::ifstream(t / "BAD2"));

    // /C runs one command; a missing $SHELL falls back to /bin/sh.
    r = sh("SHELL=/no/such/shell " + q(tool("tornelix-command")) + " /C echo one two");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "one two\n");
}

// Runs a DOS exec with the child's standard input and output redirected.
struct Redirected {
    int savedIn = ::dup(0), savedOut = ::dup(1);
    Redirected(const std::string& input, const std::string& outFile) {
        int p[2];
        EXPECT_EQ(::pipe(p), 0);
        EXPECT_EQ(::write(p[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
        ::close(p[1]);
        ::dup2(p[0], 0);
        ::close(p[0]);
        int o = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::fflush(stdout);
        ::dup2(o, 1);
        ::close(o);
    }
    ~Redirected() {
        std::fflush(stdout);
        ::dup2(savedIn, 0);
        ::dup2(savedOut, 1);
        ::close(savedIn);
        ::close(savedOut);
    }
};

class ThroughExec : public ::testing::Test {
  protected:
    TempDir t;
    std::string img = t / "a.img";
    void SetUp() override {
        writeHost(img, std::vector<std::uint8_t>(1474560, 0));
        ::mkdir((t / "c").c_str(), 0700);
        ::setenv("TORNELIX_DRIVE_A", img.c_str(), 1);
        ::setenv("TORNELIX_DRIVE_C", (t / "c").c_str(), 1);
        ::setenv("TORNELIX_DRIVE_B", "", 1);
        ::setenv("XDG_STATE_HOME", (t / "state").c_str(), 1);
        tx::test::boot();
    }
    void TearDown() override {
        for (const char* v :
             {"TORNELIX_DRIVE_A", "TORNELIX_DRIVE_B", "TORNELIX_DRIVE_C", "XDG_STATE_HOME"})
            ::unsetenv(v);
    }
    std::uint16_t searchStatus(const std::string& pattern, std::uint8_t mask,
                               std::string* name = nullptr) {
        SearchRec s{};
        findFirst(pattern, mask, s);
        if (name && DosError == 0) *name = s.name.str();
        return DosError;
    }
    std::string output() {
        auto b = readHost(t / "out.txt");
        return {b.begin(), b.end()};
    }
};

TEST_F(ThroughExec, FormatComFormatsTheDrivesMedium) {
    EXPECT_EQ(searchStatus("A:\\*.*", 63), ERR_GENERAL_FAILURE); // unformatted
    std::string name;
    EXPECT_EQ(searchStatus("Z:\\*.*", 63, &name), 0);
    EXPECT_EQ(name, "COMMAND.COM");
    {
        Redirected r("", t / "out.txt");
        exec("Z:\\FORMAT.COM", "A: /V:EXECED");
    }
    EXPECT_EQ(DosError, 0);
    EXPECT_EQ(dosExitCode(), 0) << output();
    EXPECT_NE(output().find("Format complete."), std::string::npos) << output();
    EXPECT_EQ(searchStatus("A:\\*.*", 63 & ~ATTR_VOLUME),
              ERR_NO_MORE_FILES); // the new diskette, empty
    EXPECT_EQ(searchStatus("A:\\*.*", ATTR_VOLUME, &name), 0);
    EXPECT_EQ(name, "EXECED");
    std::uint16_t h = 0, done = 0;
    ASSERT_EQ(createFile("A:\\TORNELIX.TST", 0, h), 0);
    ASSERT_EQ(writeFile(h, "test", 4, done), 0);
    ASSERT_EQ(closeFile(h), 0);
    std::string why;
    EXPECT_TRUE(fsckClean(img, why)) << why;
    EXPECT_EQ(sh("mtype -i " + q(img) + " ::TORNELIX.TST").out, "test");

    // A directory drive is not formatted.
    {
        Redirected r("", t / "out.txt");
        exec("Z:\\FORMAT.COM", "C:");
    }
    EXPECT_EQ(DosError, 0);
    EXPECT_EQ(dosExitCode(), 1);
    EXPECT_NE(output().find("directory drive"), std::string::npos) << output();
}

TEST_F(ThroughExec, CommandComRunsTheShell) {
    const char* was = std::getenv("SHELL");
    std::string saved = was ? was : "";
    ::setenv("SHELL", "/bin/sh", 1);
    writeEnvironment(
        {"PATH=Z:\\", "COMSPEC=Z:\\COMMAND.COM", "SHELLLEVEL=1", "PROMPT=Back with EXIT$_$p$g"},
        "C:\\TORNELIX.EXE");
    {
        Redirected r("echo \"level $SHELLLEVEL\"\nexit\n", t / "out.txt");
        exec("Z:\\COMMAND.COM", "");
    }
    EXPECT_EQ(DosError, 0);
    EXPECT_EQ(dosExitCode(), 0);
    if (was)
        ::setenv("SHELL", saved.c_str(), 1);
    else
        ::unsetenv("SHELL");
    EXPECT_EQ(output(), "Back with EXIT\n" + t.path + "/c>\nlevel 1\n");
}

} // namespace
} // namespace fattest

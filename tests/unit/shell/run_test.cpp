/*
 * Runs child programs through SHELLTO and SHELLTODOS on the emulated DOS memory and a temporary
 * drive, and checks what the child saw and what the caller gets back afterwards. A test calls
 * start() to bring up the units with a patterned heap and a filled page 0, writes a shell script
 * with child() and launches it with run(). The script appends its findings to seen.txt, which
 * tells what held during the run, while copies from heapAndList() and pageBytes() taken before the
 * run are compared with the state after it. The parking files TORNELIX.H$$ and TORNELIX.F$$ may
 * exist only between those two moments.
 */
#include "tests/unit/shell/fixture.h"

#include "platform/dos/dos.h"
#include "platform/dos/fat/fat.h"
#include "platform/pc/bios.h"
#include "platform/rtl/heap.h"
#include "platform/rtl/system.h"

#include <fstream>
#include <sstream>

using namespace shelltest;
using namespace platform;
namespace fs = std::filesystem;

namespace {

// The menu table and a source image stand-in: blocks whose bytes differ, a
// free area between them.
void fillHeap() {
    // Twelve blocks of 6000 bytes make 72000 bytes, more than one 64 KB segment, so saving and
    // reloading the heap has to cross a segment boundary.
    std::vector<pc::FarPtr> blocks;
    for (int i = 0; i < 12; ++i) blocks.push_back(rtl::getMem(6000));
    // Neighbouring bytes differ by 13 and bytes 256 apart by 1, so a block that comes back shifted
    // by a byte or by a page of 256 shows up in the comparison.
    for (std::uint32_t i = rtl::HeapOrg.linear(); i < rtl::HeapPtr.linear(); ++i)
        pc::mem().setByte(i, static_cast<std::uint8_t>(i * 13 + (i >> 8)));
    // The hole gives the free list an entry. This must come after the fill, which runs over the
    // whole range from HeapOrg to HeapPtr.
    rtl::freeMem(blocks[3], 6000);
}

// Joins the used heap and the free list into one vector, so a single comparison covers both. The
// list runs from FreePtr to the end of its segment: an offset of 0xFFF8 gives 8 bytes, and the
// mask turns an offset of 0 into length 0 instead of 65536.
std::vector<std::uint8_t> heapAndList() {
    std::uint32_t n = rtl::HeapPtr.linear() - rtl::HeapOrg.linear();
    std::uint32_t l = (0x10000u - rtl::FreePtr.ofs) & 0xFFFFu;
    std::vector<std::uint8_t> v(n + l);
    pc::mem().read(rtl::HeapOrg, v.data(), n);
    pc::mem().read(rtl::FreePtr, v.data() + n, l);
    return v;
}

// A file that isn't there gives an empty string, so a child that never ran shows as a failed
// comparison and not as an exception.
std::string slurp(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// DOS keeps a block's control record in the paragraph just below it, hence the program segment
// minus 1. The size counts paragraphs of 16 bytes.
std::uint16_t programBlockSize() {
    dos::MCB m = pc::mem().get<dos::MCB>(pc::FarPtr(ENVIR::WCURPSP - 1, 0));
    return m.size;
}

// Each test gets a fresh object and so its own drive. start() may be called again within a test,
// but seen.txt keeps growing until it is removed.
class ShellRun : public ::testing::Test {
  protected:
    TempDrive drive;
    void start(std::vector<std::string> env = {"COMSPEC=Z:\\COMMAND.COM"},
               const std::string& programPath = "D:\\TORNELIX.EXE") {
        // The units come up first; the heap pattern, the page and the cursor at row 10, column 20
        // are laid over that state, and later checks rely on those two numbers.
        startUnits(env, programPath);
        SYSIO::RECMAINSCREEN.BBORDERATTR = 0;
        fillHeap();
        fillPage(0, 1);
        DIRVIDEO::LOCATEXY(10, 20);
    }
    // A child that notes what it saw: its shell level, its arguments, which
    // parking files were there while it ran; then runs EXTRA.
    void child(const std::string& name, const std::string& extra = "") {
        {
            // The inner block closes the stream, so the whole script is on disk before its mode is
            // changed and it is run.
            std::ofstream f(drive / name);
            std::string d = drive.dir.string(), parking = drive.parking().string();
            f << "#!/bin/sh\n"
              << "echo \"level=$SHELLLEVEL prompt=$PROMPT args=$#\" >> '" << d << "/seen.txt'\n"
              << "ls '" << parking << "' 2>/dev/null | grep 'TORNELIX' >> '" << d << "/seen.txt'\n"
              << "cd '" << parking << "' 2>/dev/null\n"
              << extra << "\n";
        }
        // The script is started as a program, so it needs the execute bit.
        std::filesystem::permissions(drive / name, std::filesystem::perms::owner_all);
    }
    void run(const char* program, const char* tail = "") {
        quietScript();
        SHELL::SHELLTO(program, tail, "TORNELIX");
    }
};

TEST_F(ShellRun, TheHeapAndTheScreenSurviveAProgramRunByteForByte) {
    start();
    auto heap = heapAndList();
    auto page = pageBytes(0);
    std::uint16_t grown = programBlockSize();
    pc::FarPtr top = rtl::HeapPtr, freePtr = rtl::FreePtr;
    child("CHILD.BAT");

    run("D:\\CHILD.BAT", "one two");
    EXPECT_EQ(dos::DosError, 0);
    // Level 1 follows from an environment without SHELLLEVEL, and the two arguments from the tail
    // "one two". ls sorts its output, so F$$ comes before H$$.
    EXPECT_EQ(slurp(drive / "seen.txt"), "level=1 prompt= args=2\nTORNELIX.F$$\nTORNELIX.H$$\n");
    EXPECT_EQ(rtl::HeapPtr, top);
    EXPECT_EQ(rtl::FreePtr, freePtr);
    EXPECT_EQ(heapAndList(), heap);
    // the memory above the last parked block really was given up meanwhile
    EXPECT_EQ(pc::mem().byte(static_cast<std::uint32_t>(rtl::FreePtr.seg) * 16 - 1),
              dos::EXEC_FILL);
    EXPECT_EQ(pageBytes(0), page);
    EXPECT_EQ(hl::cursorRow(), 10);
    EXPECT_EQ(hl::cursorCol(), 20);
    EXPECT_EQ(programBlockSize(), grown);
    EXPECT_EQ(pc::mem().word(pc::FarPtr(ENVIR::WCURPSP, 0x2C)), ENVIR::WENVIRSEG);
    EXPECT_FALSE(drive.parked("TORNELIX.H$$"));
    EXPECT_FALSE(drive.parked("TORNELIX.F$$"));

    // a second run gets the same level, and the copy keeps one entry
    run("D:\\CHILD.BAT");
    EXPECT_EQ(SHELL::WSHELLLEVEL, 1);
    std::string seen = slurp(drive / "seen.txt");
    // The script appends, so the second run's line must directly follow the last file name listed
    // by the first.
    EXPECT_NE(seen.find("TORNELIX.H$$\nlevel=1 prompt= args=0\n"), std::string::npos) << seen;
    // SHELLLEVEL has ten letters, so its entry begins with 'S' and has '=' at offset 10. An entry
    // begins at offset 0 or right after a zero byte; a second hit would mean the level was added
    // again instead of replaced.
    int entries = 0;
    for (std::uint32_t i = 0, base = pc::FarPtr(SHELL::WNEWENVIRSEG, 0).linear();
         i + 11 < SHELL::WNEWENVIRSIZE; ++i)
        if ((i == 0 || pc::mem().byte(base + i - 1) == 0) && pc::mem().byte(base + i) == 'S' &&
            pc::mem().byte(base + i + 10) == '=')
            ++entries;
    EXPECT_EQ(entries, 1);
}

// The built-in formatter takes none of the memory: the heap stays where it
// is while it runs (no parking files, the memory not given up), where a
// format program of the user's own is given the memory as any program.
TEST_F(ShellRun, TheBuiltInFormatterRunsWithTheHeapInPlace) {
    start();
    auto heap = heapAndList();
    pc::FarPtr top = rtl::HeapPtr;
    const std::uint32_t above = static_cast<std::uint32_t>(rtl::FreePtr.seg) * 16 - 1;
    // This is the last byte below the free list's segment. Giving up the memory overwrites it with
    // EXEC_FILL, so a surviving 0x5A proves the block was kept.
    pc::mem().setByte(above, 0x5A);
    child("tornelix-format"); // what Z:\FORMAT.COM runs
    child("FORMAT.BAT");
    platform::dos::fat::setToolDirectory(drive.dir.string());
    // The destructor puts the tool directory back however the test is left, since the setting
    // would otherwise reach later tests.
    struct Back {
        ~Back() { platform::dos::fat::setToolDirectory(TORNELIX_TOOL_DIR); }
    } back;

    run("Z:\\FORMAT.COM", "A:");
    EXPECT_EQ(dos::DosError, 0);
    std::string seen = slurp(drive / "seen.txt");
    // Only the start of the text is compared, which leaves the formatter's argument count open.
    EXPECT_EQ(seen.rfind("level=1 prompt= args=", 0), 0u) << seen;
    EXPECT_EQ(seen.find("TORNELIX"), std::string::npos) << seen;
    EXPECT_EQ(pc::mem().byte(above), 0x5A);
    EXPECT_EQ(rtl::HeapPtr, top);
    EXPECT_EQ(heapAndList(), heap);

    // Without this the exact comparison below would also meet the first run's line.
    fs::remove(drive / "seen.txt");
    run("D:\\FORMAT.BAT", "A:");
    EXPECT_EQ(dos::DosError, 0);
    EXPECT_EQ(slurp(drive / "seen.txt"), "level=1 prompt= args=1\nTORNELIX.F$$\nTORNELIX.H$$\n");
    EXPECT_EQ(pc::mem().byte(above), dos::EXEC_FILL);
    EXPECT_EQ(heapAndList(), heap);
}

// The child changes byte 100 of the heap file while the heap is parked. Finding that change in
// memory afterwards shows that the heap is read from the file and not merely left where it was.
TEST_F(ShellRun, TheHeapComesBackFromTheParkingFilesOnly) {
    start();
    std::uint8_t before = pc::mem().byte(rtl::HeapOrg.linear() + 100);
    // If the pattern already had 'Z' here, the later check would pass without proving anything.
    ASSERT_NE(before, 'Z');
    // The backslashes keep the shell from replacing $$ with its process number, and conv=notrunc
    // keeps the rest of the file behind the changed byte.
    child("CHILD.BAT", "printf Z | dd of=TORNELIX.H\\$\\$ bs=1 seek=100 conv=notrunc 2>/dev/null");
    run("D:\\CHILD.BAT");
    EXPECT_EQ(dos::DosError, 0);
    EXPECT_EQ(pc::mem().byte(rtl::HeapOrg.linear() + 100), 'Z');
    // The next byte must still follow the formula of fillHeap(), so just the one byte changed.
    EXPECT_EQ(pc::mem().byte(rtl::HeapOrg.linear() + 101),
              static_cast<std::uint8_t>((rtl::HeapOrg.linear() + 101) * 13 +
                                        ((rtl::HeapOrg.linear() + 101) >> 8)));
}

TEST_F(ShellRun, ChildrenOfALevelTwoShellSeeThree) {
    start({"SHELLLEVEL=2", "COMSPEC=Z:\\COMMAND.COM"});
    EXPECT_EQ(SHELL::WSHELLLEVEL, 2);
    child("CHILD.BAT");
    run("D:\\CHILD.BAT");
    EXPECT_EQ(SHELL::WSHELLLEVEL, 3);
    EXPECT_EQ(slurp(drive / "seen.txt").substr(0, 8), "level=3 ");
}

TEST_F(ShellRun, AMissingProgramGivesError2WithEverythingRestored) {
    for (bool cursorOn : {true, false}) {
        SCOPED_TRACE(cursorOn);
        start();
        if (cursorOn)
            DIRVIDEO::CURSORON();
        else
            DIRVIDEO::CURSOROFF();
        auto heap = heapAndList();
        auto page = pageBytes(0);
        std::uint16_t grown = programBlockSize();
        run("D:\\NOSUCH.EXE");
        // DOS error 2 means file not found.
        EXPECT_EQ(dos::DosError, 2);
        EXPECT_EQ(heapAndList(), heap);
        EXPECT_EQ(pageBytes(0), page);
        EXPECT_EQ(programBlockSize(), grown);
        EXPECT_EQ(hl::cursorRow(), 10);
        EXPECT_EQ(hl::cursorCol(), 20);
        // visible again only when it was before (the restoring notice puts a
        // hidden cursor back out of sight)
        EXPECT_EQ(DIRVIDEO::CURSORISON, cursorOn);
        EXPECT_EQ(hl::cursorVisible(), cursorOn);
        EXPECT_FALSE(drive.parked("TORNELIX.H$$"));
        EXPECT_FALSE(drive.parked("TORNELIX.F$$"));
    }
}

TEST_F(ShellRun, AFailedParkingStillRunsTheProgramAndKeepsTheHeapInMemory) {
    // With no place for the parking files the save fails. That must not stop the program: it runs
    // with the heap still in memory.
    drive.noStateFolder();
    start();
    auto heap = heapAndList();
    std::uint32_t high = static_cast<std::uint32_t>(rtl::FreePtr.seg) * 16 - 1;
    pc::mem().setByte(high, 0x5A);
    child("CHILD.BAT");
    run("D:\\CHILD.BAT");
    EXPECT_EQ(dos::DosError, 0);
    EXPECT_EQ(slurp(drive / "seen.txt"), "level=1 prompt= args=0\n");
    EXPECT_EQ(heapAndList(), heap);
    EXPECT_EQ(pc::mem().byte(high), 0x5A); // the block was never given up
}

TEST_F(ShellRun, AHeapThatCannotComeBackEndsTheProgramCleanly) {
    start();
    // The child deletes the heap file, so nothing is left to read back when it ends.
    child("CHILD.BAT", "rm -f TORNELIX.H\\$\\$");
    std::string shown;
    hl::instance().script({[&] {
        shown = hl::screenDump();
        hl::press("Enter");
    }});
    // SHELLTO is called directly because this test brings its own script, which copies the screen
    // before Enter dismisses the alert. The halt is caught here and reported in r.
    auto r = tx::test::run([] { SHELL::SHELLTO("D:\\CHILD.BAT", "", "TORNELIX"); });
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(shown.find("memory could not be restored"), std::string::npos) << shown;
    // the screen layer's exit procedure ran
    EXPECT_EQ(bios::displayPage(), 0);
    EXPECT_TRUE(DIRVIDEO::CURSORISON);
    EXPECT_FALSE(drive.parked("TORNELIX.F$$"));
}

TEST_F(ShellRun, NoRoomForTheShellLevelRunsNothingAndLeavesNoFiles) {
    start();
    // fill the private copy to the last byte
    for (int i = 0; SHELL::WENVIRONMENTSIZELEFT() > 1; ++i) {
        std::uint16_t left = SHELL::WENVIRONMENTSIZELEFT();
        // An entry takes its name, the '=', the body and a zero byte. With 150 bytes left the body
        // is 144, so "F10=" and the zero bring it to 149 and one byte remains, which ends the
        // loop.
        std::size_t body = left > 205 ? 200 : left - 6;
        SHELL::SETENVIRSTRING(
            ("F" + std::to_string(10 + i) + "=" + std::string(body, 'f')).c_str());
        ASSERT_EQ(SHELL::WENVIRERROR, 0);
    }
    auto heap = heapAndList();
    child("CHILD.BAT");
    // An arbitrary value that must survive, showing that the call gave up before any program start
    // could set DosError.
    dos::DosError = 77;
    run("D:\\CHILD.BAT");
    EXPECT_EQ(SHELL::WENVIRERROR, 1);
    EXPECT_EQ(dos::DosError, 77);
    EXPECT_FALSE(drive.has("seen.txt"));
    EXPECT_FALSE(drive.parked("TORNELIX.H$$"));
    EXPECT_FALSE(drive.parked("TORNELIX.F$$"));
    EXPECT_EQ(heapAndList(), heap);
}

TEST_F(ShellRun, TheCommandInterpreterGetsThePromptAndAnEmptyTail) {
    start({"COMSPEC=D:\\SHELL.BAT"});
    child("SHELL.BAT");
    const char* prompt = "Type \"EXIT\" to return to Tornelix$_$p$g";
    quietScript();
    SHELL::SHELLTODOS(prompt, "TORNELIX");
    EXPECT_EQ(dos::DosError, 0);
    std::string seen = slurp(drive / "seen.txt");
    // The shell doesn't expand a variable's value again, so the quotes and the $_$p$g codes arrive
    // unchanged. Only the first line counts here, as file names follow it.
    EXPECT_EQ(seen.substr(0, seen.find('\n') + 1),
              std::string("level=1 prompt=") + prompt + " args=0\n");

    // without COMSPEC there is nothing to run
    start({"PATH=Z:\\"});
    quietScript();
    SHELL::SHELLTODOS(prompt, "TORNELIX");
    EXPECT_EQ(dos::DosError, 2);
    EXPECT_FALSE(drive.parked("TORNELIX.H$$"));
}

} // namespace

namespace {

TEST_F(ShellRun, AProgramEndedWhileItsHeapIsParkedLeavesNoParkingFile) {
    // a signal during the run ends the program before the heap is read back
    start();
    SHELL::WRITEHEAPTOSYSTEMDIR("TORNELIX");
    // Both files must exist first, or their absence after the halt would prove nothing.
    ASSERT_TRUE(drive.parked("TORNELIX.H$$"));
    ASSERT_TRUE(drive.parked("TORNELIX.F$$"));
    auto r = tx::test::run([] { rtl::halt(143); });
    EXPECT_TRUE(r.halted);
    EXPECT_FALSE(drive.parked("TORNELIX.H$$"));
    EXPECT_FALSE(drive.parked("TORNELIX.F$$"));
}

} // namespace

/*
 * Checks that the shell can write the heap to files in the state folder before another program
 * runs and bring it back unchanged afterwards. Tests fill the heap with a known pattern, park it
 * with SHELL::WRITEHEAPTOSYSTEMDIR, overwrite the memory as a child would, and read it back with
 * SHELL::READHEAPFROMSYSTEMDIR. One file holds the used heap and a second the free list, if there
 * is one; SHELL::FHEAPPARKED tells whether there is anything to read. Failures are provoked with
 * file size limits, damaged files and a lock on the folder, which stands for another running copy.
 */
#include "tests/unit/shell/fixture.h"

#include "platform/rtl/heap.h"
#include "platform/rtl/system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

using namespace shelltest;
using namespace platform;
namespace fs = std::filesystem;

namespace {

// Heap blocks whose bytes all differ from one another's.
void fillHeap(std::uint32_t bytes, int freeAreas = 0) {
    // For freeAreas = 2, blocks 0 and 2 are given back while block 1 stays in use, so the holes
    // cannot merge. The call needs enough full 8000-byte blocks for that and a live one behind the
    // last hole.
    std::uint32_t org = rtl::HeapOrg.linear();
    std::vector<pc::FarPtr> blocks;
    for (std::uint32_t left = bytes; left > 0;) {
        std::uint32_t n = left > 8000 ? 8000 : left;
        blocks.push_back(rtl::getMem(n));
        left -= n;
    }
    // The first term repeats every 256 bytes and the second grows by one every 512. Bytes 4096
    // apart thus differ by 8, and a 4096-byte block that is lost or restored in the wrong place
    // shows.
    for (std::uint32_t i = org; i < rtl::HeapPtr.linear(); ++i)
        pc::mem().setByte(i, static_cast<std::uint8_t>(i * 7 + (i >> 9)));
    // every other early block back to the free list
    for (int k = 0; k < freeAreas; ++k) rtl::freeMem(blocks[static_cast<std::size_t>(2 * k)], 8000);
}

std::vector<std::uint8_t> heapImage() {
    std::vector<std::uint8_t> v(rtl::HeapPtr.linear() - rtl::HeapOrg.linear());
    pc::mem().read(rtl::HeapOrg, v.data(), v.size());
    return v;
}
std::vector<std::uint8_t> freeListImage() {
    // The free list lies from FreePtr to the end of its segment. At offset FFF0h it has 16 bytes;
    // at offset 0 the mask turns 10000h into 0, an empty list.
    std::vector<std::uint8_t> v((0x10000u - rtl::FreePtr.ofs) & 0xFFFFu);
    pc::mem().read(rtl::FreePtr, v.data(), v.size());
    return v;
}

// What the child's run leaves in the memory that was given back.
void scribble() {
    // Covers everything from the start of the heap to the top of memory, and so the free list as
    // well; topOfMemory() counts paragraphs.
    std::uint32_t from = rtl::HeapOrg.linear();
    std::uint32_t to = static_cast<std::uint32_t>(dos::topOfMemory()) * 16;
    pc::mem().fill(from, 0xF6, to - from);
}

class ShellParking : public ::testing::Test {
  protected:
    // Being a member, the drive is made before SetUp() runs, so start-up already sees the
    // temporary folders. Tests that call SetUp() again restart the machine on the same folder.
    TempDrive drive;
    void SetUp() override { startUnits({"COMSPEC=Z:\\COMMAND.COM"}, "D:\\TORNELIX.EXE"); }
};

TEST_F(ShellParking, BlockCountsFileSizesAndAByteForByteReturn) {
    struct Case {
        std::uint32_t inUse;
        int freeAreas;
        // The count is the bytes in use divided by 4096, rounded down, plus one: 25000 gives 7,
        // and 8192, an exact multiple, gives 3 and not 2.
        std::uint16_t blocks;
        // Eight bytes for each hole in the heap.
        std::uint16_t freeSize;
    };
    // the menu table of start-up is already on the heap in the program; here
    // the heap holds exactly what each case puts there
    const Case cases[] = {{25000, 0, 7, 0}, {8192, 0, 3, 0}, {40000, 2, 10, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inUse);
        // Boots again so that each case begins with an empty heap.
        SetUp();
        fillHeap(c.inUse, c.freeAreas);
        ASSERT_EQ(rtl::HeapPtr.linear() - rtl::HeapOrg.linear(), c.inUse);
        auto heap = heapImage();
        auto list = freeListImage();
        ASSERT_EQ(list.size(), c.freeSize);

        SHELL::WRITEHEAPTOSYSTEMDIR("TORNELIX");
        EXPECT_TRUE(SHELL::FHEAPPARKED);
        EXPECT_EQ(SHELL::HEAPIOERR, 0);
        EXPECT_EQ(SHELL::HEAPBLOCKCOUNT, c.blocks);
        EXPECT_EQ(SHELL::FREEBLOCKSIZE, c.freeSize);
        ASSERT_TRUE(drive.parked("TORNELIX.H$$"));
        // The last block is written whole, so 25000 bytes in use make a file of 28672.
        EXPECT_EQ(fs::file_size(drive.parking() / "TORNELIX.H$$"), c.blocks * 4096u);
        EXPECT_EQ(drive.parked("TORNELIX.F$$"), c.freeSize != 0);
        if (c.freeSize) {
            EXPECT_EQ(fs::file_size(drive.parking() / "TORNELIX.F$$"), c.freeSize);
        }
        // parked files are for this user alone
        struct stat st {};
        ASSERT_EQ(::stat((drive.parking() / "TORNELIX.H$$").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        pc::FarPtr top = rtl::HeapPtr, freePtr = rtl::FreePtr;
        scribble();
        // The read has to set HeapPtr itself, so it is moved away here. The comparison with top
        // would otherwise prove nothing.
        rtl::HeapPtr = rtl::HeapOrg;
        quietScript();
        SHELL::READHEAPFROMSYSTEMDIR("TORNELIX");
        EXPECT_EQ(rtl::HeapPtr, top);
        EXPECT_EQ(rtl::FreePtr, freePtr);
        EXPECT_EQ(heapImage(), heap);
        EXPECT_EQ(freeListImage(), list);
        EXPECT_FALSE(drive.parked("TORNELIX.H$$"));
        EXPECT_FALSE(drive.parked("TORNELIX.F$$"));
    }
}

TEST_F(ShellParking, TheNoticesAreNotesThatNeedNoKey) {
    struct Case {
        const SYSIO::RECALERTINTERFACE* rec;
        const char* line;
        std::uint16_t number;
    };
    const Case cases[] = {{&SHELL::SAVEHEAPALERT, "Please wait... writing heap...", 3},
                          {&SHELL::READHEAPALERT, "Please wait... restoring heap...", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto& r = *c.rec;
        EXPECT_EQ(r.WMESSAGENUMBER, c.number);
        EXPECT_EQ(r.WMESSAGETYPE, SYSIO::CONSYSMESSAGE);
        EXPECT_EQ(r.WALERTTYPE, SYSIO::CONNOTEALERT);
        EXPECT_EQ(r.WALERTBOXWIDTH, std::string(c.line).size());
        EXPECT_EQ(r.WALERTNUMLINES, 1);
        EXPECT_EQ(r.WTEXTSIZE, std::string(c.line).size() + 1);
        EXPECT_FALSE(r.FSHOWALERTNUM);
        // No key is scripted for this alert, so DOALERT has to return without waiting for one.
        EXPECT_TRUE(r.FEXITNOWAIT);
        EXPECT_TRUE(r.FACCEPTANYKEY);

        auto before = pageBytes(0);
        SYSIO::DOALERT(r);
        EXPECT_EQ(SYSIO::WALERTERROR, 0);
        std::string screen = hl::screenDump();
        EXPECT_NE(screen.find("NOTE:"), std::string::npos) << screen;
        EXPECT_NE(screen.find(c.line), std::string::npos) << screen;
        SYSIO::DISPOSEALERT();
        EXPECT_EQ(pageBytes(0), before);
    }
    // a parking leaves the screen as it found it
    fillPage(0, 3);
    auto before = pageBytes(0);
    // The heap must hold something, as an empty one is not parked and the comparison would pass
    // without a notice having been shown.
    fillHeap(5000);
    SHELL::WRITEHEAPTOSYSTEMDIR("TORNELIX");
    EXPECT_EQ(pageBytes(0), before);
    quietScript();
    SHELL::READHEAPFROMSYSTEMDIR("TORNELIX");
    EXPECT_EQ(pageBytes(0), before);
}

TEST_F(ShellParking, AnEmptyHeapWritesNothing) {
    SHELL::WRITEHEAPTOSYSTEMDIR("TORNELIX");
    EXPECT_FALSE(SHELL::FHEAPPARKED);
    EXPECT_FALSE(drive.parked("TORNELIX.H$$"));
    SHELL::READHEAPFROMSYSTEMDIR("TORNELIX"); // nothing to read, no alert
    EXPECT_EQ(rtl::HeapPtr, rtl::HeapOrg);
}

// A disk that fills up (a file size limit gives a short write, as DOS reports a
// full disk) or a state folder that cannot be had.
TEST_F(ShellParking, AFailedParkingLeavesNoFilesAndTheHeapInPlace) {
    // The full disk comes first because noStateFolder() changes XDG_STATE_HOME for the passes
    // after it.
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "disk full" : "no state folder");
        if (!full) drive.noStateFolder();
        // Restarts after the folder was spoiled, so that start-up meets the bad state folder too.
        startUnits({"COMSPEC=Z:\\COMMAND.COM"}, "D:\\TORNELIX.EXE");
        fillHeap(30000, 1);
        auto heap = heapImage();
        pc::FarPtr top = rtl::HeapPtr, freePtr = rtl::FreePtr;

        struct rlimit old {};
        ::getrlimit(RLIMIT_FSIZE, &old);
        // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
        // the write come back short or with an error.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (full) {
            struct rlimit small = old;
            // The heap needs 8 blocks. Three fit and the fourth stops after 100 bytes, so a partly
            // written file is there to be removed. The hard limit stays, which allows the old soft
            // limit to be set again.
            small.rlim_cur = 3 * 4096 + 100;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        SHELL::WRITEHEAPTOSYSTEMDIR("TORNELIX");
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_FALSE(SHELL::FHEAPPARKED);
        EXPECT_FALSE(drive.parked("TORNELIX.H$$"));
        EXPECT_FALSE(drive.parked("TORNELIX.F$$"));
        // A short write may carry no error code, so a nonzero HEAPIOERR is asked for with the
        // missing folder alone.
        if (!full) {
            EXPECT_NE(SHELL::HEAPIOERR, 0);
        }
        SHELL::READHEAPFROMSYSTEMDIR("TORNELIX"); // nothing to read back
        EXPECT_EQ(rtl::HeapPtr, top);
        EXPECT_EQ(rtl::FreePtr, freePtr);
        EXPECT_EQ(heapImage(), heap);
    }
}

// Another copy of the program, with the same state folder, is parked there
// now: its files stay as they are and this run goes without parking.
TEST_F(ShellParking, AnotherCopyParkedInTheSameDirectoryIsLeftAlone) {
    // Start-up must come before the other copy's file is written, because a start removes stale
    // files. It must also have made the folder, which neither the stream nor open() creates.
    startUnits({"COMSPEC=Z:\\COMMAND.COM"}, "D:\\TORNELIX.EXE");
    fillHeap(30000, 1);
    auto heap = heapImage();
    { std::ofstream(drive.parking() / "TORNELIX.H$$") << "the other copy's heap"; }
    int other = ::open(drive.parking().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other, 0);
    // The lock belongs to this open descriptor, not to the process, so the shell's own attempt on
    // the same folder conflicts with it even inside one test program. Closing the descriptor
    // releases it.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    SHELL::WRITEHEAPTOSYSTEMDIR("TORNELIX");
    EXPECT_FALSE(SHELL::FHEAPPARKED);
    EXPECT_NE(SHELL::HEAPIOERR, 0);
    std::ifstream f(drive.parking() / "TORNELIX.H$$");
    std::string seen((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "the other copy's heap");
    EXPECT_FALSE(drive.parked("TORNELIX.F$$"));
    SHELL::READHEAPFROMSYSTEMDIR("TORNELIX");
    EXPECT_EQ(heapImage(), heap);
    ::close(other);
    // once the other copy is gone, parking works again
    SHELL::WRITEHEAPTOSYSTEMDIR("TORNELIX");
    EXPECT_TRUE(SHELL::FHEAPPARKED);
    SHELL::READHEAPFROMSYSTEMDIR("TORNELIX");
    EXPECT_EQ(heapImage(), heap);
    EXPECT_FALSE(drive.parked("TORNELIX.H$$"));
}

// A run killed while another program ran left its files: the next start
// removes them, unless a run parked there now holds the folder.
TEST_F(ShellParking, StaleFilesOfARunThatIsGoneAreRemovedAtStart) {
    for (bool held : {true, false}) {
        SCOPED_TRACE(held ? "a run parked now" : "no run parked");
        // The fixture has already started the units once, so these files are newer than that start
        // and are judged by the one below.
        fs::create_directories(drive.parking());
        for (const char* n : {"TORNELIX.H$$", "TORNELIX.F$$"})
            std::ofstream(drive.parking() / n) << "a heap";
        int other = -1;
        if (held) {
            other = ::open(drive.parking().c_str(), O_RDONLY | O_DIRECTORY);
            ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        }
        startUnits({"COMSPEC=Z:\\COMMAND.COM"}, "D:\\TORNELIX.EXE");
        EXPECT_EQ(drive.parked("TORNELIX.H$$"), held);
        EXPECT_EQ(drive.parked("TORNELIX.F$$"), held);
        // Releases the folder before the next pass, which needs it free.
        if (other >= 0) ::close(other);
    }
}

TEST_F(ShellParking, FilesThatDoNotCheckOutEndTheProgramWithoutReadingAnything) {
    enum Damage { NoHeapFile, ShortHeapFile, LongFreeFile };
    for (Damage d : {NoHeapFile, ShortHeapFile, LongFreeFile}) {
        SCOPED_TRACE(d);
        SetUp();
        // One hole is needed so that a free list file exists to be damaged. The heap file has 5
        // blocks, 20480 bytes, before ShortHeapFile cuts it to one.
        fillHeap(20000, 1);
        SHELL::WRITEHEAPTOSYSTEMDIR("TORNELIX");
        ASSERT_TRUE(SHELL::FHEAPPARKED);
        if (d == NoHeapFile) fs::remove(drive.parking() / "TORNELIX.H$$");
        if (d == ShortHeapFile) fs::resize_file(drive.parking() / "TORNELIX.H$$", 4096);
        if (d == LongFreeFile)
            std::ofstream(drive.parking() / "TORNELIX.F$$", std::ios::app) << "x";
        scribble();

        std::string shown;
        // The step runs when the program waits for a key. It takes the screen before pressing
        // Enter, while the alert is still up.
        hl::instance().script({[&] {
            shown = hl::screenDump();
            hl::press("Enter");
        }});
        // The failed read halts the program, so it goes through run(), which reports the halt and
        // its exit code to the test.
        auto r = tx::test::run([] { SHELL::READHEAPFROMSYSTEMDIR("TORNELIX"); });
        EXPECT_TRUE(r.halted);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(shown.find("ERROR:"), std::string::npos) << shown;
        EXPECT_NE(shown.find("memory could not be restored"), std::string::npos) << shown;
        // nothing was read over the memory the child had
        EXPECT_EQ(pc::mem().byte(rtl::HeapOrg.linear() + 100), 0xF6);
        EXPECT_FALSE(drive.parked("TORNELIX.H$$"));
        EXPECT_FALSE(drive.parked("TORNELIX.F$$"));
    }
}

} // namespace

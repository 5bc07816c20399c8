// The source image: the scan, the limit, the memory check, the load with its
// listing, and what a failed load leaves behind.
#include "platform/dos/fat/volume.h"
#include "platform/pc/memory.h"
#include "platform/rtl/heap.h"
#include "program/copyengine.h"
#include "program/settings.h"
#include "tests/scenario/copy_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace copyscenario {
namespace {

namespace fs = std::filesystem;
using platform::pc::FarPtr;
using platform::pc::mem;

class Source : public CopyScenario {};

// A plain copy of one file record and its chunk sizes, so that tests can compare the loaded image
// with ordinary vectors.
struct ImageFile {
    std::string name;
    std::uint8_t attr;
    std::int32_t size;
    std::vector<std::uint16_t> chunks; // WSIZE of each
};

// The image as it stands in memory.
std::vector<ImageFile> image() {
    // Follows two levels of linked lists in the emulated memory: file records from PFIRST through
    // PNEXTREC, and under each record its chunks from PMEMREC. Both end at a nil pointer, so with
    // nothing loaded the result is empty.
    std::vector<ImageFile> out;
    for (FarPtr p = TORNELIX::PFIRST; !p.isNil();) {
        auto rec = mem().get<TORNELIX::RECFILEDAT>(p);
        ImageFile f{rec.S.name.str(), rec.S.attr, rec.S.size, {}};
        for (FarPtr c = rec.PMEMREC.ptr(); !c.isNil();) {
            f.chunks.push_back(mem().word(c.plus(TORNELIX::OFSWSIZE)));
            // The link to the next chunk is read from the chunk's own address, which means the
            // link has to stay the first field of the chunk.
            c = mem().get<FarPtr>(c);
        }
        out.push_back(f);
        p = rec.PNEXTREC.ptr();
    }
    return out;
}

// Three figures that together tell whether a failed load gave everything back. Comparing the free
// list count as well catches memory that was returned but left in more pieces than before.
struct HeapState {
    std::uint32_t heapPtr, memAvail;
    int freeList;
    bool operator==(const HeapState&) const = default;
};
HeapState heapNow() {
    // The linear address is compared because different segment and offset pairs can name the same
    // byte.
    return {platform::rtl::HeapPtr.linear(), platform::rtl::memAvail(),
            platform::rtl::freeListCount()};
}

// The sizes stand on the edges of the 1024 byte chunk: empty, exactly full, one byte over, and a
// file of several chunks.
TEST_F(Source, ChunksAndCountersFollowTheFileSizes) {
    writeSource("A0.BIN", 0);
    writeSource("B1024.BIN", 1024);
    writeSource("C1025.BIN", 1025);
    writeSource("DEFGHIJK.TXT", 3000);
    formattedImage(imageA());
    runMain({"D:\\SRC", "/C1"},
            {key("g"),
             [] {
                 auto img = image();
                 ASSERT_EQ(img.size(), 4u);
                 // An empty file still gets one chunk, with a size of 0, so a record is not left
                 // without a chunk.
                 EXPECT_EQ(img[0].chunks, (std::vector<std::uint16_t>{0}));
                 EXPECT_EQ(img[1].chunks, (std::vector<std::uint16_t>{1024}));
                 EXPECT_EQ(img[2].chunks, (std::vector<std::uint16_t>{1024, 1}));
                 // 3000 bytes make two full chunks and a rest of 3000 - 2048 = 952.
                 EXPECT_EQ(img[3].chunks, (std::vector<std::uint16_t>{1024, 1024, 952}));
                 // The total counts contents alone, 5049 bytes here, without records or chunk
                 // headers.
                 EXPECT_EQ(TORNELIX::LTOTALNEEDED, 0 + 1024 + 1025 + 3000);
                 // The figure shown at the end of a file's line is its size plus one: 1 for the
                 // empty file, 3001 for 3000 bytes.
                 EXPECT_EQ(sourceWindow(), (std::vector<std::string>{
                                               "Scanning...done.",
                                               "A0.BIN,       Reading...      1 done.",
                                               "B1024.BIN,    Reading...   1025 done.",
                                               "C1025.BIN,    Reading...   1026 done.",
                                               "DEFGHIJK.TXT, Reading...   3001 done.",
                                           }));
                 hl::press("Esc");
             },
             key("q")});
}

// Only the folder's own files are copied; each subfolder gets a line saying so
// where the search finds it, "." and ".." none.
TEST_F(Source, SubfoldersAreListedAsSkippedAndNotLoaded) {
    writeSource("A.TXT", 10);
    fs::create_directory(src("DRIVERS"));
    // A file inside the folder shows that the load does not go down into it: its size would raise
    // the total and its record the count.
    std::ofstream(src("DRIVERS/MOUSE.SYS")) << "not copied";
    // The lower case host name is listed as TOOLS, and after Z.TXT, which agrees with the byte
    // order of the host names, where lower case letters follow upper case ones.
    fs::create_directory(src("tools"));
    fs::create_directory(src("LONGNAME.EXT"));
    writeSource("Z.TXT", 20);
    formattedImage(imageA());
    runMain({"D:\\SRC", "/C1"}, {key("g"),
                                 [] {
                                     // The word "skipped" starts in the same column for each
                                     // folder, 16 characters in, even after a name that uses all 8
                                     // and 3 places.
                                     EXPECT_EQ(sourceWindow(),
                                               (std::vector<std::string>{
                                                   "Scanning...done.",
                                                   "A.TXT,        Reading...     11 done.",
                                                   "DRIVERS\\        skipped (folder).",
                                                   "LONGNAME.EXT\\   skipped (folder).",
                                                   "Z.TXT,        Reading...     21 done.",
                                                   "TOOLS\\          skipped (folder).",
                                               }));
                                     EXPECT_EQ(image().size(), 2u);
                                     // 10 + 20 bytes from the two files; the folders add nothing.
                                     EXPECT_EQ(TORNELIX::LTOTALNEEDED, 30);
                                     hl::press("Enter");
                                 },
                                 key("q")});
    EXPECT_EQ(mdirNames(imageA()), (std::vector<std::string>{"A.TXT", "Z.TXT"}));
}

// A diskette as the source, its root holding entries that no DOS name can
// be: each is listed as skipped and left out of the image, so nothing
// reaches the copy under a name it cannot have; the names of code page 437
// letters are read and copied as any other.
TEST_F(Source, EntriesOfADisketteThatCannotBeNamedAreListedAsSkipped) {
    const std::string source = host("B.IMG");
    formattedImage(source);
    struct Entry {
        std::string raw; // the 11 name bytes put on the medium
        std::string shown;
    };
    using namespace std::string_literals;
    // Each raw name is 11 bytes, 8 for the name and 3 for the extension, padded with blanks.
    // Literals are split after a hex escape because a following C would be read as another hex
    // digit, and the s suffix keeps the zero byte that would otherwise end the string.
    const std::vector<Entry> bad = {
        {"..         ", ".."},
        {".          ", "."},
        {"A/B     TXT", "A/B.TXT"},
        {"..\\..\\X    ", "..\\..\\X"},
        {"AB\x01"
         "C    TXT",
         "AB☺C.TXT"},
        {"\x1b[2J       ", "←[2J"},
        {"AB\0CD   TXT"s, "AB CD.TXT"},
        {"A*?B    TXT", "A*?B.TXT"},
        {"C:X        ", "C:X"},
        {"DEL\x7f    TXT", "DEL⌂.TXT"},
    };
    // These are code page 437 bytes with their UTF-8 forms as the screen shows them. The last one,
    // 0x82, is a lower case letter and is expected as its capital, 0x90.
    const std::vector<Entry> good = {
        {"\x80"
         "BC     TXT",
         "ÇBC.TXT"},
        {"\xE4"
         "BC     TXT",
         "ΣBC.TXT"},
        {"\xFF"
         "BC     TXT",
         "\u00a0BC.TXT"},
        // lower case another system wrote: the name DOS opens it by
        {"\x82"
         "T      TXT",
         "ÉT.TXT"},
    };
    // each put there by mtools under a plain name, then given its bytes
    std::vector<Entry> all = bad;
    // The bad names come first, and this order is relied on throughout: index i stands for the
    // same entry in the root directory, in the listing and in the sizes.
    all.insert(all.end(), good.begin(), good.end());
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Starting at 10 gives the names two digits each, F10 to F23. The size 100 + i differs per
        // file, so the total tells which of them were loaded.
        std::string name = "F" + std::to_string(10 + i) + ".TXT";
        writeSource(name, 100 + i, 0, static_cast<unsigned>(i));
        mcopyTo(source, src(name), name);
    }
    {
        std::fstream f(source, std::ios::in | std::ios::out | std::ios::binary);
        for (std::size_t i = 0; i < all.size(); ++i) {
            // A name of another length would miss part of the field or run into the attribute byte
            // that follows it.
            ASSERT_EQ(all[i].raw.size(), 11u) << all[i].shown;
            // Sector 19 follows the boot sector and two FATs of 9 sectors, so the root begins at
            // byte 9728. Entries are 32 bytes each, and entry i is the i-th file copied, as the
            // image had no label or other file before them.
            f.seekp(
                static_cast<std::streamoff>(19 * 512 + 32 * i)); // the root of a 1.44 MB diskette
            f.write(all[i].raw.data(), 11);
        }
    }
    formattedImage(imageA());
    runMain({"B:\\", "/C1"},
            {key("g"),
             [&] {
                 auto got = sourceWindow();
                 // One line for the scan and one for each of the 14 entries, so the line of entry
                 // i is got[1 + i].
                 ASSERT_EQ(got.size(), 1 + bad.size() + good.size()) << screen();
                 const std::string skipped = "skipped (bad name).";
                 for (std::size_t i = 0; i < bad.size(); ++i) {
                     const std::string& line = got[1 + i];
                     // The start and the end of the line are checked, not the padding between
                     // them. Lengths are in UTF-8 bytes on both sides, so letters outside ASCII
                     // compare correctly.
                     EXPECT_EQ(line.substr(0, bad[i].shown.size()), bad[i].shown) << line;
                     EXPECT_TRUE(line.ends_with(skipped)) << line;
                 }
                 // The comma is part of the check, as a file that is read has one after its name
                 // and a skipped entry does not.
                 for (std::size_t i = 0; i < good.size(); ++i)
                     EXPECT_EQ(got[1 + bad.size() + i].substr(0, good[i].shown.size() + 1),
                               good[i].shown + ",");
                 EXPECT_EQ(image().size(), good.size());
                 // The good entries have the indexes 10 to 13 and so 110 to 113 bytes, 446 in all;
                 // a bad entry counted by mistake would change the sum.
                 EXPECT_EQ(TORNELIX::LTOTALNEEDED, 4 * 100 + 10 + 11 + 12 + 13);
                 hl::press("Enter");
             },
             key("q")});
    // Read from the root as raw bytes, so this checks what is stored on the copy and not how the
    // screen shows it.
    std::vector<std::string> written;
    for (const auto& e : rootEntries(imageA())) written.push_back(e.name);
    EXPECT_EQ(written, (std::vector<std::string>{"\x80"
                                                 "BC.TXT",
                                                 "\xE4"
                                                 "BC.TXT",
                                                 "\xFF"
                                                 "BC.TXT",
                                                 "\x90"
                                                 "T.TXT"}));
    EXPECT_TRUE(fsckClean(imageA()));
}

// Two files of a source diskette sharing their clusters: one would be read
// with the other's bytes. Refused at Go before anything is read, in an alert
// that names the source; no image, nothing written.
TEST_F(Source, ASourceDisketteWithCrossLinkedFilesIsRefused) {
    const std::string source = host("B.IMG");
    formattedImage(source);
    writeSource("ONE.TXT", 3000, 0, 1);
    writeSource("TWO.TXT", 3000, 0, 2);
    mcopyTo(source, src("ONE.TXT"), "ONE.TXT");
    mcopyTo(source, src("TWO.TXT"), "TWO.TXT");
    {
        // TWO.TXT's first cluster made ONE.TXT's (the entries' word at 26)
        std::fstream f(source, std::ios::in | std::ios::out | std::ios::binary);
        char first[2];
        f.seekg(19 * 512 + 26);
        f.read(first, 2);
        // A file stream needs a seek between a read and a write. The first entry's word is at 9728
        // + 26 = 9754, the second's 32 bytes later at 9786. Both entries then lead to the same
        // chain, and the chain TWO.TXT had belongs to no file.
        f.seekp(19 * 512 + 32 + 26);
        f.write(first, 2);
    }
    formattedImage(imageA());
    // Taken after formatting, so the comparison at the end shows any byte the refused run wrote to
    // A:.
    const std::string before = bytesOf(imageA());
    runMain({"B:\\", "/C1"}, {key("g"),
                              [] {
                                  EXPECT_TRUE(shows("ERROR: APPLICATION #22")) << screen();
                                  EXPECT_TRUE(shows("The source B:\\ is damaged:")) << screen();
                                  // A nil first record means that no file was loaded, not even
                                  // ONE.TXT, whose own entry was left as it was.
                                  EXPECT_TRUE(TORNELIX::PFIRST.isNil());
                                  hl::press("Enter");
                              },
                              key("q")});
    EXPECT_EQ(bytesOf(imageA()), before);
}

// The limit is 354 * 1024 = 362496 bytes. The two files come to exactly that, and the test after
// this one adds one byte.
TEST_F(Source, ExactlyTheLimitLoadsAndIsWrittenWhole) {
    writeSource("BIG1.BIN", 200000, 0, 7);
    writeSource("BIG2.BIN", 362496 - 200000, 0, 8);
    formattedImage(imageA());
    runMain({"D:\\SRC", "/C1"}, {key("g"), key("Enter"), [] {
                                     EXPECT_EQ(TORNELIX::WCOPY, 1);
                                     hl::press("q");
                                 }});
    // The load alone is not enough here: the copy is read back, because a slip in the last chunk
    // would show in the contents and not in the count.
    EXPECT_TRUE(fsckClean(imageA()));
    EXPECT_EQ(mtype(imageA(), "BIG1.BIN"), contents(200000, 7));
    EXPECT_EQ(mtype(imageA(), "BIG2.BIN"), contents(162496, 8));
}

struct OverCase {
    const char* title;
    // 64 bits wide, so that the sizes of a case can be added without wrapping.
    std::vector<std::uint64_t> sizes;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OverCase; a failure then prints the title and not the raw bytes of the struct.
void PrintTo(const OverCase& c, std::ostream* os) {
    *os << c.title;
}

class OverTheLimit : public Source, public ::testing::WithParamInterface<OverCase> {};

// Sizes near 2 GB are sparse files; as a 32-bit sum the second set comes to 1.
TEST_P(OverTheLimit, GivesAlertOneAndNoImage) {
    int i = 0;
    for (auto size : GetParam().sizes) {
        // The file is made empty and then stretched, so no contents are written even for the sizes
        // near 2 GB.
        std::string path = writeSource("F" + std::to_string(i++) + ".BIN", 0);
        fs::resize_file(path, size);
    }
    formattedImage(imageA());
    std::vector<hl::Step> steps{key("g"),
                                [] {
                                    EXPECT_TRUE(shows("The source path contains more than"))
                                        << screen();
                                    EXPECT_TRUE(shows("354k of files.  Choose another"));
                                    hl::press("Enter");
                                },
                                [] {
                                    // Once the alert is closed nothing of the refused source
                                    // remains: no record, a total of 0 and no copy counted.
                                    EXPECT_TRUE(TORNELIX::PFIRST.isNil());
                                    EXPECT_EQ(TORNELIX::LTOTALNEEDED, 0);
                                    EXPECT_EQ(TORNELIX::WCOPY, 0);
                                    hl::press("q");
                                }};
    runMain({"D:\\SRC"}, steps);
    EXPECT_TRUE(mdirNames(imageA()).empty());
}

// OneByteOver comes to 362497, one above the limit. In WrapsIn32Bits each size fits a signed
// 32-bit number, but the sum is 4294967297, which is 2^32 + 1, so a total that wraps would pass as
// 1. The titles become part of the test names and may hold letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Sums, OverTheLimit,
                         ::testing::Values(OverCase{"OneByteOver", {200000, 162497}},
                                           OverCase{"WrapsIn32Bits", {0x7FFFFFFF, 0x7FFFFFFF, 3}}),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(Source, HiddenAndSystemFilesLoadButNotTheLabelOrDirectories) {
    std::string b = host("B.IMG");
    // The label is itself an entry in the root directory, marked by its attribute, so the search
    // for files has to pass over it.
    formattedImage(b, "SRCDISK");
    std::string plain = writeSource("PLAIN.TXT", 10, 0, 1);
    std::string hidden = writeSource("HIDDEN.TXT", 20, 0, 2);
    std::string system = writeSource("SYSTEM.SYS", 30, 0, 3);
    mcopyTo(b, plain, "PLAIN.TXT");
    mcopyTo(b, hidden, "HIDDEN.TXT");
    mcopyTo(b, system, "SYSTEM.SYS");
    ASSERT_EQ(sh("mattrib -i '" + b + "' +h ::HIDDEN.TXT"), 0);
    ASSERT_EQ(sh("mattrib -i '" + b + "' +s +r ::SYSTEM.SYS"), 0);
    ASSERT_EQ(sh("mmd -i '" + b + "' ::SUBDIR"), 0);
    formattedImage(imageA());
    runMain({"B:\\", "/C1"}, {key("g"),
                              [] {
                                  auto img = image();
                                  ASSERT_EQ(img.size(), 3u);
                                  EXPECT_EQ(img[0].name, "PLAIN.TXT");
                                  EXPECT_EQ(img[1].name, "HIDDEN.TXT");
                                  // The masks leave the other attribute bits out of the
                                  // comparison, such as the archive bit. 0x02 is hidden, and 0x05
                                  // below is read-only together with system.
                                  EXPECT_EQ(img[1].attr & 0x02, 0x02);
                                  EXPECT_EQ(img[2].name, "SYSTEM.SYS");
                                  EXPECT_EQ(img[2].attr & 0x05, 0x05);
                                  EXPECT_EQ(TORNELIX::LTOTALNEEDED, 60);
                                  // the label has no line; the folder has one
                                  auto w = sourceWindow();
                                  // The scan line, three files and the folder; a line for the
                                  // label would make it six.
                                  ASSERT_EQ(w.size(), 5u);
                                  EXPECT_EQ(w[4], "SUBDIR\\         skipped (folder).");
                                  hl::press("Enter");
                              },
                              key("q")});
    auto entries = rootEntries(imageA());
    ASSERT_EQ(entries.size(), 3u);
    // 0x07 covers read-only, hidden and system. The attributes were kept in the loaded image but
    // are not carried over to the copy.
    for (const auto& e : entries) EXPECT_EQ(e.attr & 0x07, 0) << e.name << " arrives plain";
    EXPECT_EQ(mtype(imageA(), "SYSTEM.SYS"), contents(30, 3));
}

TEST_F(Source, AnEmptyDirectoryLoadsNothingAndACopyWritesNoFile) {
    fs::create_directory(src("EMPTYSUB"));
    formattedImage(imageA());
    runMain({"D:\\SRC\\EMPTYSUB", "/C1"},
            {key("g"),
             [] {
                 // An empty source leaves the same nil pointer as no image at all, yet the program
                 // still goes on to the prompt.
                 EXPECT_TRUE(TORNELIX::PFIRST.isNil());
                 EXPECT_EQ(TORNELIX::LTOTALNEEDED, 0);
                 EXPECT_EQ(sourceWindow(), std::vector<std::string>{"Scanning...done."});
                 hl::press("Enter");
             },
             [] {
                 // A copy with no files in it is still a completed copy and counts as one.
                 EXPECT_EQ(TORNELIX::WCOPY, 1);
                 hl::press("q");
             }});
    EXPECT_TRUE(mdirNames(imageA()).empty());
    EXPECT_TRUE(fsckClean(imageA()));
}

TEST_F(Source, APathThatIsNoDirectoryIsRefusedBeforeAnyScan) {
    formattedImage(imageA());
    writeSource("HERE.TXT", 5); // in D:\SRC, never to be taken for the source
    // With D:\SRC as the current folder, falling back to it for the bad path would load HERE.TXT,
    // and the first record would not be nil.
    fs::current_path(src());
    runMain({"D:\\NOPE"}, {key("g"), expectThen("Source not specified or", "Enter"), [] {
                               EXPECT_TRUE(TORNELIX::PFIRST.isNil());
                               hl::press("q");
                           }});
    EXPECT_TRUE(mdirNames(imageA()).empty());
}

// An unreadable file: its entry gives a size its chain is far short of.
TEST_F(Source, AnUnreadableFileEndsTheLoadAndReleasesEverything) {
    std::string b = host("B.IMG");
    formattedImage(b);
    // The good file goes in first, so the load already holds a record and chunks when the bad one
    // fails, and there is something to release.
    mcopyTo(b, writeSource("GOOD.TXT", 3000, 0, 1), "GOOD.TXT");
    mcopyTo(b, writeSource("BAD.TXT", 3000, 0, 2), "BAD.TXT");
    {
        std::fstream f(b, std::ios::in | std::ios::out | std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // The name is searched for as the directory stores it, padded to 8 and 3 characters
        // without a dot. The root lies before the file data, so the entry is met first.
        std::size_t at = bytes.find("BAD     TXT");
        ASSERT_NE(at, std::string::npos);
        f.seekp(static_cast<std::streamoff>(at + offsetof(platform::dos::fat::RawEntry, size)));
        // The size is stored low byte first, so 0, 0, 1, 0 is 0x00010000. The chain still holds
        // just the 3000 bytes copied. With GOOD.TXT the sizes come to 68536, well under the limit,
        // so the failure comes while reading and not at the check of the total.
        f.put(0).put(0).put(1).put(0); // 65536 bytes
    }
    formattedImage(imageA());
    // The steps run one after another and each holds its own captures; shared pointers let a later
    // step see what an earlier one stored.
    auto before = std::make_shared<HeapState>();
    auto heapAtAlert = std::make_shared<HeapState>();
    runMain({"B:\\", "/C1"}, {[before] {
                                  *before = heapNow();
                                  hl::press("g");
                              },
                              [heapAtAlert] {
                                  EXPECT_TRUE(shows("Unknown I/O error found.")) << screen();
                                  EXPECT_TRUE(shows("ERROR: DOS #")) << screen();
                                  *heapAtAlert = heapNow();
                                  // Scan line, the file that was read and the one that failed; the
                                  // load stops there.
                                  auto lines = sourceWindow();
                                  ASSERT_EQ(lines.size(), 3u);
                                  EXPECT_EQ(lines[1], "GOOD.TXT,     Reading...   3001 done.");
                                  EXPECT_EQ(lines[2], "BAD.TXT,      Reading... failed.");
                                  hl::press("Enter");
                              },
                              [before, heapAtAlert] {
                                  EXPECT_TRUE(TORNELIX::PFIRST.isNil());
                                  EXPECT_EQ(TORNELIX::LTOTALNEEDED, 0);
                                  // The second figure was taken while the alert was still up, so
                                  // the memory is given back before the alert shows and not after
                                  // it is closed.
                                  EXPECT_EQ(*heapAtAlert, *before);
                                  // the next GO scans again
                                  hl::press("g");
                              },
                              expectThen("Unknown I/O error found.", "Enter"), key("q")});
    EXPECT_EQ(TORNELIX::WCOPY, 0);
    EXPECT_TRUE(mdirNames(imageA()).empty());
}

TEST_F(Source, TooLittleMemoryGivesAlertTwoBeforeAnythingIsRead) {
    // 300000 bytes are below the limit of 362496, so the check of the total passes and memory is
    // what stops the run.
    writeSource("BIG.BIN", 300000);
    formattedImage(imageA());
    runMain({"D:\\SRC"},
            {key("g"),
             [] {
                 EXPECT_TRUE(shows("There is not enough memory for")) << screen();
                 // The scan line stands alone, as a file that had begun loading would have a line
                 // of its own.
                 EXPECT_EQ(sourceWindow(), std::vector<std::string>{"Scanning...done."});
                 hl::press("Enter");
             },
             [] {
                 EXPECT_TRUE(TORNELIX::PFIRST.isNil());
                 hl::press("q");
             }},
            320);
}

// The check before the load counts the records and chunk headers as well as
// the contents; holes too small for a chunk still make an allocation fail
// half way, and what the load had taken goes back.
TEST_F(Source, AnAllocationFailingDuringTheLoadGivesAlertTwoAndReleasesIt) {
    writeSource("SMALL.TXT", 10);
    formattedImage(imageA());
    auto blocks = std::make_shared<std::vector<FarPtr>>();
    auto before = std::make_shared<HeapState>();
    runMain({"D:\\SRC"}, {[blocks, before] {
                              using namespace platform::rtl;
                              // Fills the heap with blocks a little smaller than a chunk until
                              // none can be had.
                              for (FarPtr p = getMem(1024); !p.isNil(); p = getMem(1024))
                                  blocks->push_back(p);
                              // Every second block is freed, which leaves holes of 1024 bytes with
                              // a held block between them, so they cannot join. The bound keeps
                              // the last block held, so the last hole does not join the free space
                              // above it.
                              for (std::size_t i = 0; i + 1 < blocks->size(); i += 2)
                                  freeMem((*blocks)[i], 1024);
                              // The total is enough for one record of 56 bytes and one chunk of
                              // 1032, so the check before the load passes. The largest hole is too
                              // small for the chunk, so the record is allocated and the chunk
                              // fails.
                              ASSERT_GE(memAvail(), 56u + 1032u);
                              ASSERT_LT(maxAvail(), 1032u);
                              *before = heapNow();
                              hl::press("g");
                          },
                          [before] {
                              EXPECT_TRUE(shows("There is not enough memory for")) << screen();
                              // The baseline was taken with the holes in place, so equality means
                              // the record's memory went back into the hole it came from.
                              EXPECT_EQ(heapNow(), *before);
                              hl::press("Enter");
                          },
                          [] {
                              EXPECT_TRUE(TORNELIX::PFIRST.isNil());
                              hl::press("q");
                          }});
}

// The check before the load counts each record and chunk as the heap rounds
// it: with room for exactly that the load goes through, with one grain less
// nothing is read.
TEST_F(Source, TheMemoryCheckCountsBlocksAsTheHeapRoundsThem) {
    using namespace platform::rtl;
    writeSource("ONE.TXT", 10, 0, 1);
    writeSource("TWO.TXT", 10, 0, 2);
    formattedImage(imageA());
    // Two files of one record and one chunk each, 2 * (56 + 1032) = 2176 bytes. The 10 bytes of
    // contents do not matter, since a chunk is allocated at its full size.
    const std::uint32_t need =
        2 * (blockSize(sizeof(TORNELIX::RECFILEDAT)) + blockSize(sizeof(TORNELIX::RECMEMARRAY)));
    for (bool enough : {true, false}) {
        SCOPED_TRACE(enough ? "exactly enough" : "one grain short");
        std::uint32_t room = enough ? need : need - BLOCK_GRAIN;
        runMain({"D:\\SRC"},
                {[room] {
                     // Takes memory away until exactly room is left, in pieces of at most
                     // MAX_BLOCK. The break ends the loop if an allocation fails, and the
                     // assertion below then reports that the room was not reached.
                     while (memAvail() > room)
                         if (getMem(std::min(memAvail() - room, MAX_BLOCK)).isNil()) break;
                     ASSERT_EQ(memAvail(), room);
                     hl::press("g");
                 },
                 [enough] {
                     if (enough) {
                         EXPECT_EQ(image().size(), 2u);
                         // Nothing is left over, so the check counted exactly what the load used.
                         EXPECT_EQ(memAvail(), 0u);
                         hl::press("Esc");
                     } else {
                         EXPECT_TRUE(shows("There is not enough memory for")) << screen();
                         EXPECT_EQ(sourceWindow(), std::vector<std::string>{"Scanning...done."});
                         hl::press("Enter");
                     }
                 },
                 key("q")});
    }
}

TEST_F(Source, ANewSourcePathDiscardsTheImageAndTheNextGoLoadsIt) {
    writeSource("OLD1.TXT", 5000, 0, 1);
    writeSource("OLD2.TXT", 5000, 0, 2);
    fs::create_directory(src("NEW"));
    writeSource("NEW/NEW.TXT", 100, 0, 3);
    formattedImage(imageA());
    auto heapAtStart = std::make_shared<std::uint32_t>();
    // Two copies are asked for, so that a second prompt follows the first copy; Esc there ends the
    // run with one written.
    runMain({"D:\\SRC", "/C2"}, {[heapAtStart] {
                                     *heapAtStart = platform::rtl::memAvail();
                                     hl::press("g");
                                 },
                                 key("Esc"),
                                 [] {
                                     // Esc at the prompt leaves the loaded image in place, so the
                                     // next Go starts with the old files still in memory.
                                     EXPECT_EQ(image().size(), 2u);
                                     // The path is set directly and the line redrawn, without
                                     // discarding anything here, so it is Go that has to notice
                                     // the new path.
                                     TORNELIX::SSOURCEPATH = "D:\\SRC\\NEW";
                                     TORNELIX::DRAWSOURCELINE();
                                     hl::press("g");
                                 },
                                 [heapAtStart] {
                                     auto img = image();
                                     ASSERT_EQ(img.size(), 1u);
                                     EXPECT_EQ(img[0].name, "NEW.TXT");
                                     EXPECT_EQ(TORNELIX::LTOTALNEEDED, 100);
                                     // only the new image's record and chunk are taken
                                     EXPECT_EQ(platform::rtl::memAvail(), *heapAtStart - 56 - 1032);
                                     hl::press("Enter");
                                 },
                                 key("Esc"),
                                 [heapAtStart] {
                                     TORNELIX::DISCARDSOURCE();
                                     EXPECT_TRUE(TORNELIX::PFIRST.isNil());
                                     EXPECT_EQ(platform::rtl::memAvail(), *heapAtStart);
                                     // The top of the heap is back at its origin, which shows that
                                     // no block remains above it; the free total alone would not
                                     // tell where the free memory lies.
                                     EXPECT_EQ(platform::rtl::HeapPtr.linear(),
                                               TORNELIX::PORG.linear());
                                     hl::press("q");
                                 }});
    // The old files must not reach the diskette, though they were loaded earlier in the same run.
    EXPECT_EQ(mdirNames(imageA()), std::vector<std::string>{"NEW.TXT"});
}

} // namespace
} // namespace copyscenario

/*
 * Runs searches and file calls against real host directories to pin down how these look from DOS:
 * which names and attributes are shown, which status ends a search, and how host changes come
 * through. The fixture fills D: before each test; many tests then change the host side and look
 * through findFirst and findNext, directly or by the search helper. DosError is the one status the
 * searches share, so it has to be read before the next call replaces it.
 */
#include "fixture.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <sys/socket.h>
#include <sys/un.h>

using namespace platform::dos;
using dostest::DosTest;
using V = std::vector<std::string>;

namespace {

class Search : public DosTest {
  protected:
    void SetUp() override {
        // The base setup must run first: it points D: at the temporary directory and boots.
        DosTest::SetUp();
        d.file("plain.txt", "12345");
        d.file("ro.txt", "r");
        ::chmod((d / "ro.txt").c_str(), 0444);
        // The leading dot makes the entry hidden; the name does not fit 8.3 either, so it shows as
        // HIDDEN~1.
        d.file(".hidden", "h");
        d.dir("Sub");
        d.file("Sub/inner.dat", "i");
        // a new directory is read again on its next use in any case; wait so
        // later host changes are caught by the time alone
        reboot();
    }
};

TEST_F(Search, AttributeMaskTable) {
    // The hidden and directory bits add entries to a search, while the read-only and archive bits
    // change nothing here: masks 0x00, 0x01 and 0x20 find the same two files.
    struct Case {
        std::uint8_t mask;
        V names;
    } cases[] = {
        {0x00, {"PLAIN.TXT", "RO.TXT"}},
        {0x01, {"PLAIN.TXT", "RO.TXT"}},
        {0x20, {"PLAIN.TXT", "RO.TXT"}},
        {0x02, {".HIDDEN_", "PLAIN.TXT", "RO.TXT"}},
        {0x10, {"PLAIN.TXT", "RO.TXT", "SUB"}},
        {0x3F, {".HIDDEN_", "PLAIN.TXT", "RO.TXT", "SUB"}},
        {0x08, {}}, // a directory drive has no label
    };
    for (auto& c : cases) {
        std::uint16_t st = 0;
        V got = search("D:\\*.*", c.mask, &st);
        std::sort(got.begin(), got.end());
        V want = c.names;
        // The table's .HIDDEN_ is a marker for the alias. It is replaced before the sort, because
        // the alias sorts to another place than a name with a leading dot.
        for (auto& w : want)
            if (w == ".HIDDEN_") w = "HIDDEN~1";
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "mask " << int(c.mask);
        // Running out of entries ends the search with 18, also where nothing matched, as with mask
        // 0x08.
        EXPECT_EQ(st, 18) << "mask " << int(c.mask);
    }
}

TEST_F(Search, EntriesCarryAttributesSizesAndNoDotsAtTheRoot) {
    SearchRec s{};
    std::map<std::string, SearchRec> seen;
    findFirst("d:\\*.*", 0x3F, s);
    while (DosError == 0) {
        // The record is copied because findNext reuses s.
        seen[s.name.str()] = s;
        findNext(s);
    }
    EXPECT_FALSE(seen.count("."));
    EXPECT_FALSE(seen.count(".."));
    EXPECT_EQ(seen["PLAIN.TXT"].attr, ATTR_ARCHIVE);
    EXPECT_EQ(std::int32_t(seen["PLAIN.TXT"].size), 5);
    EXPECT_EQ(seen["RO.TXT"].attr, ATTR_ARCHIVE | ATTR_READ_ONLY);
    EXPECT_EQ(seen["HIDDEN~1"].attr, ATTR_ARCHIVE | ATTR_HIDDEN);
    EXPECT_EQ(seen["SUB"].attr, ATTR_DIRECTORY);
    EXPECT_EQ(std::int32_t(seen["SUB"].size), 0);
}

TEST_F(Search, DotEntriesInSubdirectoriesOnly) {
    EXPECT_EQ(search("D:\\SUB\\*.*", 0x10), (V{".", "..", "INNER.DAT"}));
    EXPECT_EQ(search("D:\\SUB\\*.*", 0x00), (V{"INNER.DAT"}));
    EXPECT_EQ(search("D:\\sub\\..\\sub\\*.*", 0x10), (V{".", "..", "INNER.DAT"}));
}

TEST_F(Search, StatusesAndExactNames) {
    std::uint16_t st = 0;
    EXPECT_EQ(search("D:\\NOPE\\*.*", 0x3F, &st), V{});
    // 3 means the path could not be followed; 18, further down, that the directory was read but
    // held no match.
    EXPECT_EQ(st, 3);
    EXPECT_EQ(search("D:\\PLAIN.TXT\\*.*", 0x3F, &st), V{}); // a file on the way
    EXPECT_EQ(st, 3);
    EXPECT_EQ(search("D:\\*.XYZ", 0x3F, &st), V{});
    EXPECT_EQ(st, 18);
    EXPECT_EQ(search("d:\\Plain.Txt", 0x00), V{"PLAIN.TXT"});
    EXPECT_EQ(search("D:\\SUB", 0x00, &st), V{}); // a directory needs the bit
    EXPECT_EQ(st, 18);
    EXPECT_EQ(search("D:\\SUB", 0x10), V{"SUB"});
    EXPECT_EQ(search("Q:\\*.*", 0x3F, &st), V{}); // no such drive
    EXPECT_EQ(st, 3);
    EXPECT_EQ(search("D:\\P?AIN.*", 0x00), V{"PLAIN.TXT"});
}

TEST_F(Search, SeveralSearchesKeptApart) {
    for (int i = 0; i < 5; ++i) d.file("Sub/f" + std::to_string(i), "x");
    SearchRec a{}, b{};
    findFirst("D:\\*.*", 0x10, a);
    ASSERT_EQ(DosError, 0);
    V outer, inner;
    while (DosError == 0) {
        outer.push_back(a.name.str());
        findFirst("D:\\SUB\\F*", 0, b);
        while (DosError == 0) {
            inner.push_back(b.name.str());
            SearchRec copy = b; // a copied record goes on by itself
            findNext(copy);
            // Goes on from b's own place and sets DosError again, so a status left by the copy
            // does not end this loop.
            findNext(b);
        }
        // The inner loop leaves DosError nonzero; this call replaces it, so the outer loop tests
        // the status of its own search.
        findNext(a);
    }
    EXPECT_EQ(outer.size(), 3u);
    // Three outer entries times five files; a copy that moved b along would lower the count.
    EXPECT_EQ(inner.size(), 15u);
}

TEST_F(Search, HostChangesAreSeen) {
    EXPECT_EQ(search("D:\\NEW*.*", 0), V{});
    // No reboot follows: the next search has to notice the new file by itself.
    d.file("new.txt");
    EXPECT_EQ(search("D:\\NEW*.*", 0), V{"NEW.TXT"});
    std::filesystem::remove(d / "new.txt");
    EXPECT_EQ(search("D:\\NEW*.*", 0), V{});
}

TEST_F(Search, SearchingWhileErasingVisitsEveryFile) {
    for (int i = 0; i < 40; ++i) d.file("Sub/e" + std::to_string(i) + ".tmp", "x");
    d.file("Sub/E0.TMP", "upper"); // a collision, so an erase changes other names
    SearchRec s{};
    int erased = 0;
    findFirst("D:\\SUB\\*.TMP", 0, s);
    while (DosError == 0) {
        // Erases by the name just found, so that name must still lead to its file after the
        // earlier erases.
        EXPECT_EQ(eraseFile("D:\\SUB\\" + s.name.str()), 0) << s.name.str();
        ++erased;
        findNext(s);
    }
    // e0 to e39 make 40, and E0.TMP is one more.
    EXPECT_EQ(erased, 41);
    EXPECT_EQ(search("D:\\SUB\\*.*", 0), V{"INNER.DAT"});
}

TEST_F(Search, OnlyRegularFilesAndDirectoriesAreVisible) {
    ASSERT_EQ(::mkfifo((d / "FIFO").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("plain.txt", (d / "link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (d / "DANGLING").c_str()), 0);
    ASSERT_EQ(::symlink("Sub", (d / "sublink").c_str()), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sp = d / "sock";
    // sun_path is a short fixed array; leaving its last byte alone keeps the zero from addr{} as
    // the terminator.
    std::strncpy(addr.sun_path, sp.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    V got = search("D:\\*.*", 0x10);
    std::sort(got.begin(), got.end());
    // Links are shown as what they lead to. The FIFO, the socket and the dangling link are left
    // out, and .hidden is missing because the mask lacks the hidden bit.
    EXPECT_EQ(got, (V{"LINK", "PLAIN.TXT", "RO.TXT", "SUB", "SUBLINK"}));
    std::uint16_t h;
    EXPECT_EQ(openFile("D:\\FIFO", OPEN_READ, h), 2); // never blocks on it
    // The name is taken on the host although no search shows it, so creating it is refused.
    EXPECT_EQ(createFile("D:\\FIFO", 0, h), 5);
    EXPECT_EQ(createFile("D:\\DANGLING", 0, h), 5); // not through the link
    EXPECT_FALSE(std::filesystem::exists(d / "nowhere"));
    EXPECT_EQ(search("D:\\SUBLINK\\*.*", 0), V{"INNER.DAT"});
    ::close(sock);
}

TEST_F(Search, CaseInsensitiveAndAliases) {
    d.file("CMakeLists.txt", "cm");
    // Nine characters before the dot, so this one needs an alias, while MixedCas.Doc fits 8.3 and
    // keeps its name.
    d.file("MixedCase.Doc", "m");
    d.file("MixedCas.Doc", "m");
    EXPECT_EQ(search("D:\\CMAKEL~1.TXT", 0), V{"CMAKEL~1.TXT"});
    EXPECT_EQ(search("D:\\mixedc~1.doc", 0), V{"MIXEDC~1.DOC"});
    // a long name typed is cut to 8.3 as DOS cuts it, so it finds the short one
    EXPECT_EQ(search("D:\\mixedcase.docx", 0), V{"MIXEDCAS.DOC"});
    std::uint16_t h, n;
    char buf[8] = {};
    ASSERT_EQ(openFile("d:\\cmakel~1.txt", OPEN_READ, h), 0);
    EXPECT_EQ(readFile(h, buf, 8, n), 0);
    // Eight bytes were asked for and two are there; n carries the real count and bounds the
    // string.
    EXPECT_EQ(std::string(buf, n), "cm");
    EXPECT_EQ(closeFile(h), 0);
    // a new file under a DOS name is made in capitals
    ASSERT_EQ(createFile("d:\\sub\\made.txt", 0, h), 0);
    EXPECT_EQ(closeFile(h), 0);
    // The existing directory keeps its host spelling; only the new name is in capitals.
    EXPECT_TRUE(std::filesystem::exists(d / "Sub/MADE.TXT"));
}

TEST_F(Search, AliasesStayWhenOtherEntriesComeAndGo) {
    d.file("longname_b.txt");
    V before = search("D:\\LONGNA*.*", 0);
    ASSERT_EQ(before, V{"LONGNA~1.TXT"});
    d.file("other_entry.txt"); // not in the same alias group
    EXPECT_EQ(search("D:\\LONGNA*.*", 0), before);
}

TEST_F(Search, AnAliasKeepsNamingItsEntryWhileTheProgramRuns) {
    // a source path held as ...\LONGNA~1\ must never come to mean another entry
    d.file("longname_b.txt", "b");
    // This search gives out ~1, which the rest of the test holds on to.
    ASSERT_EQ(search("D:\\LONGNA*.*", 0), V{"LONGNA~1.TXT"});
    d.file("longname_a.txt", "a"); // sorts before the first one
    V both = search("D:\\LONGNA*.*", 0);
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (V{"LONGNA~1.TXT", "LONGNA~2.TXT"}));
    std::uint16_t h = 0, n = 0;
    char buf[4] = {};
    ASSERT_EQ(openFile("D:\\LONGNA~1.TXT", OPEN_READ, h), 0);
    EXPECT_EQ(readFile(h, buf, 4, n), 0);
    // The content tells which host file was opened: "b" shows that ~1 did not pass to
    // longname_a.txt.
    EXPECT_EQ(std::string(buf, n), "b");
    EXPECT_EQ(closeFile(h), 0);
    std::filesystem::remove(d / "longname_b.txt");
    d.file("longname_c.txt"); // the alias of an entry gone is not given again
    V now = search("D:\\LONGNA*.*", 0);
    std::sort(now.begin(), now.end());
    // longname_a.txt keeps ~2 and longname_c.txt gets ~3, though no file has ~1 now.
    EXPECT_EQ(now, (V{"LONGNA~2.TXT", "LONGNA~3.TXT"}));
}

TEST_F(Search, DatesAndSizesAtTheirLimits) {
    d.file("old.txt");
    d.file("future.txt");
    d.file("odd.txt");
    // DOS dates start in 1980, so this is shown as 1 January 1980: year 0, month 1 and day 1 give
    // 0021h in the upper half.
    dostest::setMtime(d / "old.txt", 0);                // 1970
    // Seven bits of year end at 1980 + 127 = 2107, so this becomes 31 December 2107, 23:59:58.
    dostest::setMtime(d / "future.txt", 7'000'000'000); // 2191
    {
        struct tm tm {};
        tm.tm_year = 2001 - 1900;
        tm.tm_mon = 5;
        tm.tm_mday = 7;
        tm.tm_hour = 13;
        tm.tm_min = 14;
        tm.tm_sec = 15;
        // Lets mktime work out daylight saving, as the expected stamp is in local time.
        tm.tm_isdst = -1;
        dostest::setMtime(d / "odd.txt", mktime(&tm));
    }
    {
        std::ofstream(d / "big.bin"); // a sparse file above 2 GB
        std::filesystem::resize_file(d / "big.bin", 3ull << 30);
    }
    auto one = [&](const char* p) {
        SearchRec s{};
        findFirst(p, 0, s);
        EXPECT_EQ(DosError, 0) << p;
        return s;
    };
    EXPECT_EQ(static_cast<std::uint32_t>(one("D:\\OLD.TXT").time), 0x00210000u);
    EXPECT_EQ(static_cast<std::uint32_t>(one("D:\\FUTURE.TXT").time),
              (((127u << 9) | (12 << 5) | 31) << 16) | (23 << 11) | (59 << 5) | 29);
    // Seconds are stored in twos: 15 becomes 7, which reads back as 14.
    EXPECT_EQ(static_cast<std::uint32_t>(one("D:\\ODD.TXT").time),
              (((21u << 9) | (6 << 5) | 7) << 16) | (13 << 11) | (14 << 5) | 7);
    // 3 GiB is 3,221,225,472 bytes, more than a signed 32-bit size can hold, so the largest value
    // is shown.
    EXPECT_EQ(std::int32_t(one("D:\\BIG.BIN").size), 0x7FFFFFFF);
}

TEST_F(Search, MissingDriveRootIsNotReady) {
    std::string gone = d / "mnt";
    ::setenv("TORNELIX_DRIVE_M", gone.c_str(), 1);
    // The folder exists while the drive table is read and goes afterwards, so M: is a known drive
    // whose root is missing.
    d.dir("mnt");
    reboot();
    std::filesystem::remove(gone);
    std::uint16_t st = 0;
    search("M:\\*.*", 0x3F, &st);
    // An unknown drive such as Q: gives 3 instead.
    EXPECT_EQ(st, 152);
    std::uint16_t h;
    EXPECT_EQ(createFile("M:\\X", 0, h), 152);
    // Drive 13 is M:, and -1 marks the failure, as 0 would mean a full disk.
    EXPECT_EQ(diskFree(13), -1);
    ::unsetenv("TORNELIX_DRIVE_M");
}

} // namespace

/*
 * Checks the name rules of the DOS layer as plain functions on strings, with no drive and no
 * machine booted. Typed names are put in canonical form, patterns are compared with names once
 * both are packed by toFcb, and host names are turned into DOS names. The host side has two steps:
 * legalName answers for a single name that fits as it is, while assignNames takes a whole
 * directory at once, since an alias depends on the names beside it.
 */
#include "platform/dos/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace platform::dos::names;

namespace {

TEST(DosNames, CanonicalComponents) {
    // wild is handed to canonical: "*.*" is refused without it and taken with it.
    struct Case {
        const char* in;
        bool wild;
        const char* out; // nullptr: refused
    } cases[] = {
        {"readme.txt", false, "README.TXT"},
        {"README", false, "README"},
        {"longfilename.text", false, "LONGFILE.TEX"}, // DOS cuts, it does not refuse
        {"foo.", false, "FOO"},
        {".", false, "."},
        {"..", false, ".."},
        {"a.b.c", false, nullptr},
        {".txt", false, nullptr},
        {"", false, nullptr},
        {"a b", false, nullptr},
        {"a+b", false, nullptr},
        {"*.*", false, nullptr},
        {"*.*", true, "*.*"},
        {"a?c.t*", true, "A?C.T*"},
        {"\x82t\x82", false, "\x90T\x90"}, // code page 437 letters in capitals
        {"$$~1.{}", false, "$$~1.{}"},
    };
    for (const auto& c : cases) {
        std::string out;
        bool ok = canonical(c.in, out, c.wild);
        // out is compared for accepted names only; what a refused call leaves in it is not tested.
        if (!c.out) {
            EXPECT_FALSE(ok) << c.in;
        } else {
            EXPECT_TRUE(ok) << c.in;
            EXPECT_EQ(out, c.out) << c.in;
        }
    }
}

TEST(DosNames, WildcardsMatchAsDosDoes) {
    // Both sides are packed into 8 + 3 places and compared place by place. "A?.TXT" against
    // "ABC.TXT" fails at the third place, where the pattern has a blank and the name has C.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README.TXT", true},
        {"*.*", "README", true},
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"*", "README", true},
        {"*", "README.TXT", false}, // "*" leaves the extension blank
        {"*.TXT", "A.TXT", true},
        {"*.TXT", "A.TX", false},
        {"A?.TXT", "A.TXT", true}, // '?' matches the blank after a short name
        {"A?.TXT", "AB.TXT", true},
        {"A?.TXT", "ABC.TXT", false},
        {"AB*X.*", "ABCDEF.Q", true}, // everything after '*' in a field is ignored
        {"*.T*", "X.TAR", true},
        {"???????\?.???", "ABCDEFGH.IJK", true},
        {"README.TXT", "README.TXT", true},
        {"README.TXT", "README.TXU", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matches(toFcb(c.pattern), toFcb(c.name)), c.match)
            << c.pattern << " vs " << c.name;
}

TEST(DosNames, LegalHostNamesKeepTheirNameInCapitals) {
    EXPECT_EQ(legalName("readme.txt"), "README.TXT");
    EXPECT_EQ(legalName("Makefile"), "MAKEFILE");
    EXPECT_EQ(legalName("caf\xc3\xa9.doc"), "CAF\x90.DOC"); // UTF-8 e acute
    // Names that would lose something give an empty string rather than a cut name: x.html has four
    // letters of extension, and even the final dot of "trail." counts, though canonical accepts
    // "foo.".
    for (const char* bad : {"CMakeLists.txt", ".bashrc", "a.b.c", "trail.", "a b.txt", "x.html",
                            "\xe2\x82\xac.txt", "a+b", "\xff\xfe"})
        EXPECT_EQ(legalName(bad), "") << bad;
}

TEST(DosNames, AliasesFollowByteOrderNotListingOrder) {
    std::vector<std::string> hosts = {
        "CMakeLists.txt", "cmakelists.txt.bak", "CMakeCache.txt",      "notes.markdown",
        ".config",        "a b+c.tar.gz",       "\xe2\x82\xac uro.txt"};
    auto names1 = assignNames(hosts);
    std::map<std::string, std::string> first;
    // Kept by host name, so the second round can be compared after the list is turned round.
    for (std::size_t i = 0; i < hosts.size(); ++i) first[hosts[i]] = names1[i];
    EXPECT_EQ(first["CMakeCache.txt"], "CMAKEC~1.TXT");
    EXPECT_EQ(first["CMakeLists.txt"], "CMAKEL~1.TXT");
    // The text after the last dot is the extension, so this name does not compete with
    // CMakeLists.txt and both get ~1.
    EXPECT_EQ(first["cmakelists.txt.bak"], "CMAKEL~1.BAK");
    EXPECT_EQ(first["notes.markdown"], "NOTES~1.MAR");
    EXPECT_EQ(first[".config"], "CONFIG~1");
    // The blank, the plus and the inner dot each become an underscore, and six characters are left
    // before ~1.
    EXPECT_EQ(first["a b+c.tar.gz"], "A_B_C_~1.GZ");
    EXPECT_EQ(first["\xe2\x82\xac uro.txt"], "__URO~1.TXT");

    std::reverse(hosts.begin(), hosts.end());
    auto names2 = assignNames(hosts);
    for (std::size_t i = 0; i < hosts.size(); ++i) EXPECT_EQ(names2[i], first[hosts[i]]);
}

TEST(DosNames, AliasNumbersCountUpAndSkipTakenNames) {
    std::vector<std::string> hosts = {"longname1.txt", "longname2.txt", "LONGNA~2.TXT",
                                      "longname3.txt"};
    auto n = assignNames(hosts);
    EXPECT_EQ(n[2], "LONGNA~2.TXT"); // a real file of that name keeps it
    EXPECT_EQ(n[0], "LONGNA~1.TXT");
    // ~1 went to longname1.txt and ~2 is the real file's name, so the count goes on to 3.
    EXPECT_EQ(n[1], "LONGNA~3.TXT");
    EXPECT_EQ(n[3], "LONGNA~4.TXT");

    std::vector<std::string> many;
    for (int i = 0; i < 12; ++i) many.push_back("verylongname" + std::to_string(100 + i));
    auto m = assignNames(many);
    EXPECT_EQ(m[0], "VERYLO~1");
    // VERYLO~10 would have nine characters, so the base drops to five.
    EXPECT_EQ(m[9], "VERYL~10"); // the base gives way to the number
    EXPECT_EQ(m[11], "VERYL~12");
}

TEST(DosNames, CaseOnlyCollisionKeepsThePlainNameForTheUpperCaseOne) {
    for (auto hosts :
         {std::vector<std::string>{"a.txt", "A.TXT"}, std::vector<std::string>{"A.TXT", "a.txt"}}) {
        auto n = assignNames(hosts);
        for (std::size_t i = 0; i < hosts.size(); ++i)
            EXPECT_EQ(n[i], hosts[i] == "A.TXT" ? "A.TXT" : "A~1.TXT");
    }
    // no upper-case one: the first in byte order keeps it
    auto n = assignNames({"read.me", "Read.Me"});
    // 'R' (52h) sorts before 'r' (72h), so Read.Me comes first although it is listed second.
    EXPECT_EQ(n[1], "READ.ME");
    EXPECT_EQ(n[0], "READ~1.ME");
}

} // namespace

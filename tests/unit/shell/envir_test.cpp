/*
 * Checks how the environment a program inherits is read and how the shell's private copy of it is
 * built and edited. A test usually writes an environment block into the emulated memory with
 * start(), which lets ENVIR read it and SHELL copy it, then changes the copy through
 * SHELL::SETENVIRSTRING. Results are read back from raw memory by privateEntries() and
 * privateBytes(), so the layout of the block is tested along with the returned values. The state
 * lives in globals of ENVIR and SHELL, which is why tests call start() again for a fresh block.
 */
#include "platform/dos/process.h"
#include "platform/pc/layout.h"
#include "platform/pc/memory.h"
#include "shell/envir.h"
#include "shell/shell.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;
using pc::FarPtr;
using pc::mem;

namespace {

// The order matters: boot comes first, the block must be in memory before ENVIR::INIT reads it,
// and the private copy is made last from what was inherited.
void start(const std::vector<std::string>& env,
           const std::string& path = "C:\\TOOLS\\TORNELIX.EXE") {
    tx::test::boot();
    dos::writeEnvironment(env, path);
    ENVIR::INIT();
    SHELL::INITNEWENVIRONMENT();
}

// The private copy's entries, and the raw block up to its usable size.
std::vector<std::string> privateEntries() {
    // An entry ends at its NUL and the list at an empty entry. Both loops also stop at
    // WNEWENVIRSIZE, so a copy that lost its closing NUL cannot lead the reader into the memory
    // behind it.
    std::vector<std::string> out;
    std::uint32_t base = FarPtr(SHELL::WNEWENVIRSEG, 0).linear();
    std::uint32_t i = 0;
    while (i < SHELL::WNEWENVIRSIZE && mem().byte(base + i)) {
        std::string e;
        while (i < SHELL::WNEWENVIRSIZE && mem().byte(base + i)) e += char(mem().byte(base + i++));
        out.push_back(e);
        ++i;
    }
    return out;
}
// Appends filler entries until exactly n bytes are left.
void leaveFree(std::uint16_t n) {
    // Names run from F10 upwards, so each text is a new variable and gets appended, never
    // replacing an earlier filler. With 500 bytes to fill, the rounds take 205, 205 and 90 bytes;
    // the last has a body of 85.
    for (int i = 0; SHELL::WENVIRONMENTSIZELEFT() > n; ++i) {
        std::uint16_t room = static_cast<std::uint16_t>(SHELL::WENVIRONMENTSIZELEFT() - n);
        // "Fnn=" and the NUL take 5 bytes
        std::size_t body = room > 205 ? 200 : room - 5;
        SHELL::SETENVIRSTRING(
            ("F" + std::to_string(10 + i) + "=" + std::string(body, 'f')).c_str());
        ASSERT_EQ(SHELL::WENVIRERROR, 0);
    }
    ASSERT_EQ(SHELL::WENVIRONMENTSIZELEFT(), n);
}

// Takes the whole reserved block, including bytes skipped before the paragraph boundary and bytes
// behind the last entry, so a refused call that wrote anywhere in it would show.
std::vector<std::uint8_t> privateBytes() {
    std::vector<std::uint8_t> b(SHELL::CONENVIRSIZE);
    mem().read(SHELL::ACHNEWENVIRONMENT, b.data(), b.size());
    return b;
}

TEST(Envir, StartUpReadsThePspAndTheProgramPathBehindTheEnvironment) {
    struct Case {
        std::string path, dir, name, ext;
    };
    // This directory has 3 + 40 + 1 + 30 + 1 = 75 characters. The first 67 end among the Bs, so
    // the cut goes back to the backslash after the As and leaves 44.
    std::string longDir = "C:\\" + std::string(40, 'A') + "\\" + std::string(30, 'B') + "\\";
    const Case cases[] = {
        {"C:\\TOOLS\\TORNELIX.EXE", "C:\\TOOLS\\", "TORNELIX", ".EXE"},
        {"C:\\TORNELIX.EXE", "C:\\", "TORNELIX", ".EXE"},
        {"", "", "", ""},
        // a directory past 67 characters is cut back to a backslash
        {longDir + "T.EXE", "C:\\" + std::string(40, 'A') + "\\", "T", ".EXE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        start({"COMSPEC=Z:\\COMMAND.COM", "PATH=C:\\BIN;Z:\\"}, c.path);
        // The major version is in the low byte and the minor in the high byte, the way DOS returns
        // them in AX: 6.22 gives 5638.
        EXPECT_EQ(ENVIR::IDOSVER, 6 + 22 * 256);
        EXPECT_EQ(ENVIR::ICURDRIVE, 3); // C:, where the host's working directory is
        EXPECT_EQ(ENVIR::WCURPSP, pc::PSP_SEG);
        EXPECT_EQ(ENVIR::WENVIRSEG, pc::ENV_SEG);
        // The longest case is 75 + 5 = 80 characters, which just fills the 80 that are kept.
        EXPECT_EQ(ENVIR::S80CALLINGPROG.str(), c.path.substr(0, 80));
        EXPECT_EQ(ENVIR::SPROGRAMPATH.str(), c.dir);
        EXPECT_EQ(ENVIR::SPROGNAME.str(), c.name);
        EXPECT_EQ(ENVIR::SPROGEXT.str(), c.ext);
    }
}

TEST(Envir, LookupUpperCasesTheNameAndMatchesAPrefix) {
    start({"COMSPEC=C:\\COMMAND.COM", "PATHEXT=.X", "PATH=C:\\", "Temp=C:\\T"});
    // The answer is the whole entry with its name and equals sign, not the value alone.
    EXPECT_EQ(ENVIR::SENVIRSTRING("comspec").str(), "COMSPEC=C:\\COMMAND.COM");
    EXPECT_EQ(ENVIR::SENVIRSTRING("PATH").str(), "PATHEXT=.X"); // the first that begins so
    EXPECT_EQ(ENVIR::SENVIRSTRING("TEMP").str(), "");           // entries are taken as stored
    EXPECT_EQ(ENVIR::SENVIRSTRING("PROMPT").str(), "");
}

TEST(ShellEnvCopy, StartsAtAParagraphBoundaryAsACopyOfTheInheritedStrings) {
    start({"COMSPEC=Z:\\COMMAND.COM", "PATH=C:\\BIN;Z:\\", "HOME=C:\\ROOT"});
    std::uint32_t at = FarPtr(SHELL::WNEWENVIRSEG, 0).linear();
    std::uint32_t block = SHELL::ACHNEWENVIRONMENT.linear();
    // An environment is named by its segment alone, so it has to begin at offset 0 of one, on a
    // multiple of 16.
    EXPECT_EQ(at % 16, 0u);
    EXPECT_GE(at, block);
    EXPECT_EQ(at - block + SHELL::WNEWENVIRSIZE, SHELL::CONENVIRSIZE);
    EXPECT_EQ(privateEntries(), (std::vector<std::string>{"COMSPEC=Z:\\COMMAND.COM",
                                                          "PATH=C:\\BIN;Z:\\", "HOME=C:\\ROOT"}));
    // the program path behind the inherited strings is not copied
    std::size_t used = std::string("COMSPEC=Z:\\COMMAND.COM").size() + 1 +
                       std::string("PATH=C:\\BIN;Z:\\").size() + 1 +
                       std::string("HOME=C:\\ROOT").size() + 1 + 1;
    // The entries with their NULs take 23 + 16 + 13 bytes and the closing NUL one more, 53 in all.
    // The closing NUL therefore counts as used, not as room left.
    EXPECT_EQ(SHELL::WENVIRONMENTSIZELEFT(), SHELL::WNEWENVIRSIZE - used);
    EXPECT_EQ(mem().byte(at + static_cast<std::uint32_t>(used)), 0);
}

TEST(ShellEnvCopy, ParagraphBoundsCountTheSkippedBytes) {
    struct Case {
        std::uint16_t ofs, wantOfs, wantSegAdd, wantSize;
    };
    // Offset 23h goes up to 30h: 13 bytes are skipped, so 1024 becomes 1011, and the segment grows
    // by 30h / 16 = 3. An offset already on a boundary costs nothing.
    const Case cases[] = {
        {0, 0, 0, 1024}, {0x20, 0x20, 2, 1024}, {0x23, 0x30, 3, 1011}, {0x2F, 0x30, 3, 1023}};
    for (const auto& c : cases) {
        SHELL::WNEWENVIROFS = c.ofs;
        SHELL::WNEWENVIRSEG = 0x1000;
        SHELL::WNEWENVIRSIZE = 1024;
        SHELL::PUTNEWENVIRONPARAGRAPHBOUNDS();
        EXPECT_EQ(SHELL::WNEWENVIROFS, c.wantOfs);
        // The segment takes in the rounded offset while WNEWENVIROFS keeps it too. The area is
        // thus at WNEWENVIRSEG:0; adding the offset again would point past its start.
        EXPECT_EQ(SHELL::WNEWENVIRSEG, 0x1000 + c.wantSegAdd);
        EXPECT_EQ(SHELL::WNEWENVIRSIZE, c.wantSize);
    }
}

TEST(ShellEnvCopy, AppendThenReplaceInPlace) {
    start({"COMSPEC=Z:\\COMMAND.COM", "PATH=C:\\"});
    std::uint16_t left = SHELL::WENVIRONMENTSIZELEFT();
    SHELL::SETENVIRSTRING("SHELLLEVEL=1");
    EXPECT_EQ(SHELL::WENVIRERROR, 0);
    EXPECT_EQ(privateEntries(),
              (std::vector<std::string>{"COMSPEC=Z:\\COMMAND.COM", "PATH=C:\\", "SHELLLEVEL=1"}));
    // Twelve characters and their NUL.
    EXPECT_EQ(SHELL::WENVIRONMENTSIZELEFT(), left - 13);
    SHELL::SETENVIRSTRING("PATH=C:\\BIN");
    SHELL::SETENVIRSTRING("SHELLLEVEL=2");
    EXPECT_EQ(privateEntries(), (std::vector<std::string>{"COMSPEC=Z:\\COMMAND.COM", "PATH=C:\\BIN",
                                                          "SHELLLEVEL=2"}));
    // The longer PATH costs three more bytes, 13 + 3 = 16, and the new SHELLLEVEL has the length
    // of the old one. Both entries keep their places in the list.
    EXPECT_EQ(SHELL::WENVIRONMENTSIZELEFT(), left - 16);
}

TEST(ShellEnvCopy, ReplacesOnlyTheVariableOfThatExactName) {
    start({"PATHEXT=.COM", "PATH=C:\\", "PATH=C:\\OLD"});
    SHELL::SETENVIRSTRING("PATH=D:\\");
    EXPECT_EQ(SHELL::WENVIRERROR, 0);
    // the inherited duplicate goes: the copy holds each variable once
    EXPECT_EQ(privateEntries(), (std::vector<std::string>{"PATHEXT=.COM", "PATH=D:\\"}));
    // PAT begins both stored names, so the prefix match that ENVIR::SENVIRSTRING uses would hit
    // PATHEXT here. Setting compares the full name and appends.
    SHELL::SETENVIRSTRING("PAT=1");
    EXPECT_EQ(privateEntries(), (std::vector<std::string>{"PATHEXT=.COM", "PATH=D:\\", "PAT=1"}));
}

TEST(ShellEnvCopy, RefusedTextsLeaveTheCopyUnchanged) {
    start({"COMSPEC=Z:\\COMMAND.COM", "PROMPT=$P$G"});
    leaveFree(40);
    auto before = privateBytes();
    std::uint16_t left = SHELL::WENVIRONMENTSIZELEFT();

    // WENVIRERROR tells the refusals apart: 2 for a text without an equals sign, 1 for one that
    // does not fit.
    SHELL::SETENVIRSTRING("NOEQUALSIGN");
    EXPECT_EQ(SHELL::WENVIRERROR, 2);
    EXPECT_EQ(privateBytes(), before);

    // The preset 7 shows that this call leaves WENVIRERROR alone instead of clearing it.
    SHELL::WENVIRERROR = 7;
    SHELL::SETENVIRSTRING("");
    EXPECT_EQ(SHELL::WENVIRERROR, 7);
    EXPECT_EQ(privateBytes(), before);

    // a new entry needs its text and its NUL
    SHELL::SETENVIRSTRING(("X=" + std::string(left - 2, 'v')).c_str());
    // With 40 bytes left the text has 40 characters, and its NUL is the one byte too many.
    EXPECT_EQ(SHELL::WENVIRERROR, 1);
    EXPECT_EQ(privateBytes(), before);
    // a replacement may use the free bytes and the old entry's length
    SHELL::SETENVIRSTRING(("PROMPT=" + std::string(left + 11 - 7 + 1, 'p')).c_str());
    // The old entry has 11 characters, so up to 40 + 11 = 51 would fit; this text has 7 + 45 = 52.
    EXPECT_EQ(SHELL::WENVIRERROR, 1);
    EXPECT_EQ(privateBytes(), before);
}

TEST(ShellEnvCopy, FillsToTheLastByteWithoutPassingIt) {
    start({"COMSPEC=Z:\\COMMAND.COM", "PROMPT=$P$G"});
    leaveFree(40);
    std::uint16_t left = SHELL::WENVIRONMENTSIZELEFT();
    std::string fill = "X=" + std::string(left - 3, 'v'); // left - 1 characters
    SHELL::SETENVIRSTRING(fill.c_str());
    ASSERT_EQ(SHELL::WENVIRERROR, 0);
    EXPECT_EQ(SHELL::WENVIRONMENTSIZELEFT(), 0);
    EXPECT_EQ(privateEntries().back(), fill);

    // a replacement that grows the old entry by exactly the room left
    SHELL::SETENVIRSTRING("X=" + std::string(left - 5, 'w'));
    // The new text has 37 characters where the old had 39, so shrinking an entry gives its bytes
    // back.
    EXPECT_EQ(SHELL::WENVIRONMENTSIZELEFT(), 2);
    SHELL::SETENVIRSTRING("PROMPT=$P$G$G");
    EXPECT_EQ(SHELL::WENVIRERROR, 0);
    EXPECT_EQ(SHELL::WENVIRONMENTSIZELEFT(), 0);
    // PROMPT grows from 11 to 13 characters in the middle of the list, so the entries behind it
    // must move up by two bytes without losing their tails.
    EXPECT_EQ(privateEntries()[1], "PROMPT=$P$G$G");
    EXPECT_EQ(privateEntries()[0], "COMSPEC=Z:\\COMMAND.COM");
    // The area's last byte is the closing NUL, the one before it ends the last entry, and last - 2
    // holds that entry's final character.
    std::uint32_t last = FarPtr(SHELL::WNEWENVIRSEG, 0).linear() + SHELL::WNEWENVIRSIZE - 1;
    EXPECT_EQ(mem().byte(last), 0);
    EXPECT_NE(mem().byte(last - 2), 0);
}

TEST(ShellEnvCopy, InheritedEntriesThatDoNotFitAreLeftOutAndRoomStaysForTheShell) {
    std::vector<std::string> env = {"COMSPEC=Z:\\COMMAND.COM", "PATH=C:\\BIN;Z:\\",
                                    "HUGE=" + std::string(1500, 'h')};
    // Each of these takes 26 bytes with its NUL, 1040 together, more than the copy has room for.
    for (int i = 0; i < 40; ++i)
        env.push_back("V" + std::to_string(100 + i) + "=" + std::string(20, 'x'));
    start(env);
    auto got = privateEntries();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], env[0]);
    EXPECT_EQ(got[1], env[1]);
    EXPECT_EQ(got[2], env[3]); // the entry too large for the copy is left out
    // Past the skipped HUGE entry the copy runs one index behind the inherited list, with no
    // further gaps.
    for (std::size_t i = 2; i < got.size(); ++i) EXPECT_EQ(got[i], env[i + 1]);
    EXPECT_LT(got.size(), env.size() - 1); // not all of them fitted

    // Copying has to stop early enough for the shell's own variables: 13 bytes for SHELLLEVEL=1
    // and 47 for the PROMPT below.
    SHELL::SETSHELLLEVEL();
    EXPECT_EQ(SHELL::WENVIRERROR, 0);
    SHELL::SETENVIRSTRING("PROMPT=Type \"EXIT\" to return to Tornelix$_$p$g");
    EXPECT_EQ(SHELL::WENVIRERROR, 0);
}

TEST(ShellLevel, IsOneAboveTheInheritedLevelEveryTime) {
    start({"COMSPEC=Z:\\COMMAND.COM"});
    SHELL::GETSHELLLEVEL();
    EXPECT_EQ(SHELL::WSHELLLEVEL, 0);
    // The level is worked out from the inherited environment, not from the private copy or the
    // last result, so a second call gives 1 again and not 2.
    SHELL::SETSHELLLEVEL();
    SHELL::SETSHELLLEVEL();
    EXPECT_EQ(SHELL::WSHELLLEVEL, 1);
    EXPECT_EQ(privateEntries(),
              (std::vector<std::string>{"COMSPEC=Z:\\COMMAND.COM", "SHELLLEVEL=1"}));

    start({"SHELLLEVEL=2", "COMSPEC=Z:\\COMMAND.COM"});
    SHELL::GETSHELLLEVEL();
    EXPECT_EQ(SHELL::WSHELLLEVEL, 2);
    SHELL::SETSHELLLEVEL();
    EXPECT_EQ(SHELL::WSHELLLEVEL, 3);
    EXPECT_EQ(privateEntries(),
              (std::vector<std::string>{"SHELLLEVEL=3", "COMSPEC=Z:\\COMMAND.COM"}));
    // the inherited block itself is never changed
    EXPECT_EQ(ENVIR::SENVIRSTRING("SHELLLEVEL").str(), "SHELLLEVEL=2");
}

} // namespace

// Serial numbers stamped into each copy: the placeholder's digits, the binary
// form, the numbering over failed copies and the checks made before a diskette
// is touched.
#include "program/copyengine.h"
#include "program/serialnum.h"
#include "program/settings.h"
#include "tests/scenario/copy_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace copyscenario {
namespace {

namespace fs = std::filesystem;

const std::string PLACEHOLDER = "SN:00000000 (c) Publisher\r\n";

// What blkid reads of an image: the root's label, the boot sector's, the
// volume serial.
struct Volume {
    std::string label, bootLabel, serial;
};

Volume blkidOf(const std::string& image) {
    auto field = [&](const char* tag) {
        std::string out;
        std::string cmd =
            tx::test::withSbin("blkid -o value -s " + std::string(tag) + " '" + image + "'");
        FILE* p = popen(cmd.c_str(), "r");
        char buf[256];
        while (p && std::fgets(buf, sizeof buf, p)) out += buf;
        if (p) pclose(p);
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    };
    return {field("LABEL"), field("LABEL_FATBOOT"), field("UUID")};
}

std::vector<std::string> logLines(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    return lines;
}

// A log line without its date and time.
std::string afterClock(const std::string& line) {
    std::size_t t = line.find('\t', line.find('\t') + 1);
    return t == std::string::npos ? line : line.substr(t + 1);
}

class Serial : public CopyScenario {
  protected:
    void SetUp() override {
        CopyScenario::SetUp();
        writeSource("PROG.EXE", 30000, 0, 1);
        std::ofstream(src("SERIAL.DAT"), std::ios::binary) << PLACEHOLDER;
        setStamp(src("SERIAL.DAT"), defaultStamp);
    }
    void nextDiskette(const std::string& keep, bool writeProtected = false) {
        fs::rename(imageA(), host(keep));
        formattedImage(imageA());
        if (writeProtected) fs::permissions(imageA(), fs::perms::owner_read);
    }
    // The copy on an image: PROG.EXE as the source, SERIAL.DAT the placeholder
    // with the digits replaced.
    void expectNumbered(const std::string& image, const std::string& digits) {
        std::string report;
        EXPECT_TRUE(fsckClean(image, &report)) << image << "\n" << report;
        EXPECT_EQ(mtype(image, "PROG.EXE"), contents(30000, 1)) << image;
        std::string want = PLACEHOLDER;
        want.replace(3, digits.size(), digits);
        EXPECT_EQ(mtype(image, "SERIAL.DAT"), want) << image;
    }
};

class SerialVerify : public Serial, public ::testing::WithParamInterface<bool> {};

// The failed second copy gives its number to the next diskette.
TEST_P(SerialVerify, ThreeCopiesGetStartPlusIncrementsAndAFailedOneGivesItsNumberOn) {
    formattedImage(imageA());
    std::vector<std::string> args = {"D:\\SRC", "/C3",  "/N=SERIAL.DAT", "/P=3",
                                     "/#=1000", "/I=5", "--label=REL###"};
    if (GetParam()) args.push_back("--verify");
    auto r = runMain(args, {key("g"), key("Enter"),
                            [this] {
                                nextDiskette("DISK1.IMG", true);
                                hl::press("Enter");
                            },
                            expectThen("Disk is write-protected.", "Enter"),
                            [this] {
                                nextDiskette("REFUSED.IMG");
                                hl::press("Enter");
                            },
                            [this] {
                                nextDiskette("DISK2.IMG");
                                hl::press("Enter");
                            },
                            [] {
                                EXPECT_EQ(TORNELIX::WCOPY, 3);
                                hl::press("q");
                            }});
    EXPECT_EQ(r.exitCode, 0);
    expectNumbered(host("DISK1.IMG"), "00001000");
    expectNumbered(host("DISK2.IMG"), "00001005");
    expectNumbered(imageA(), "00001010");
    EXPECT_TRUE(mdirNames(host("REFUSED.IMG")).empty());
    EXPECT_EQ(blkidOf(host("DISK1.IMG")).label, "REL1000");
    EXPECT_EQ(blkidOf(imageA()).serial, "0000-03F2");

    // One line a copy, the failed one too, under the header.
    const std::string v = GetParam() ? "yes" : "no";
    const std::string dest = "A:\t" + imageA() + "\t";
    auto lines = logLines(host("state/tornelix/COPIES.TSV"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "date\ttime\tcopy\tserial\tlabel\tvolume serial\tdestination\thost "
                        "path\tfiles\tbytes\tverified\tresult");
    EXPECT_EQ(afterClock(lines[1]),
              "1\t1000\tREL1000\t0000-03E8\t" + dest + "2\t30027\t" + v + "\tok");
    EXPECT_EQ(afterClock(lines[2]), "2\t1005\tREL1005\t" + blkidOf(host("REFUSED.IMG")).serial +
                                        "\t" + dest + "0\t0\tno\tfailed: disk is write-protected");
    EXPECT_EQ(afterClock(lines[3]),
              "2\t1005\tREL1005\t0000-03ED\t" + dest + "2\t30027\t" + v + "\tok");
    EXPECT_EQ(afterClock(lines[4]),
              "3\t1010\tREL1010\t0000-03F2\t" + dest + "2\t30027\t" + v + "\tok");
    EXPECT_EQ(lines[1].substr(0, 20), "1992-09-30\t09:05:00\t");
    const std::string verified = GetParam() ? " and verified" : "";
    EXPECT_NE(tx::test::capturedStdout().find("Tornelix: 3 copies written" + verified +
                                              " (1 failed), serial numbers 1000 to 1010.\n"
                                              "Tornelix: copy log " +
                                              host("state/tornelix/COPIES.TSV") + "\n"),
              std::string::npos)
        << tx::test::capturedStdout();
    // the source and the image in memory keep the placeholder
    EXPECT_EQ(bytesOf(src("SERIAL.DAT")), PLACEHOLDER);
    TORNELIX::RECFILEDAT rec{};
    for (auto p = TORNELIX::PFIRST; !p.isNil(); p = rec.PNEXTREC.ptr()) {
        rec = platform::pc::mem().get<TORNELIX::RECFILEDAT>(p);
        if (rec.S.name.sv() != "SERIAL.DAT") continue;
        std::string inMemory(PLACEHOLDER.size(), '\0');
        platform::pc::mem().read(rec.PMEMREC.ptr().plus(TORNELIX::OFSWBUFFER), inMemory.data(),
                                 inMemory.size());
        EXPECT_EQ(inMemory, PLACEHOLDER);
    }
}

INSTANTIATE_TEST_SUITE_P(Copies, SerialVerify, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "Verified" : "Written"; });

TEST_F(Serial, BinaryFormWritesFourBytesLowFirstAndLeavesTheRest) {
    formattedImage(imageA());
    runMain({"D:\\SRC", "/C2", "/N=SERIAL.DAT", "/P=4", "/#=305419896", "/I=256", "--serial-binary",
             "--verify"},
            {key("g"), key("Enter"),
             [this] {
                 nextDiskette("DISK1.IMG");
                 hl::press("Enter");
             },
             key("q")});
    std::string first = PLACEHOLDER, second = PLACEHOLDER;
    first.replace(4, 4, "\x78\x56\x34\x12");
    second.replace(4, 4, "\x78\x57\x34\x12");
    EXPECT_EQ(mtype(host("DISK1.IMG"), "SERIAL.DAT"), first);
    EXPECT_EQ(mtype(imageA(), "SERIAL.DAT"), second);
    EXPECT_TRUE(fsckClean(imageA()));
}

// A name is matched as DOS matches it: the case and a path in front do not
// matter, the run of digits may be shorter than the field.
TEST_F(Serial, TheNameMatchesAsDosNamesAndAShortRunIsFilledWithZeros) {
    std::ofstream(src("SERIAL.DAT"), std::ios::binary) << "ID=007;";
    formattedImage(imageA());
    runMain({"D:\\SRC", "/C1", "/N=D:\\elsewhere\\serial.dat", "/P=3", "/#=9"},
            {key("g"), key("Enter"), key("q")});
    EXPECT_EQ(mtype(imageA(), "SERIAL.DAT"), "ID=009;");
}

struct Refusal {
    const char* name;
    std::vector<std::string> args;
    std::int32_t start; // set before Go (the menu takes a negative one)
    const char* says;
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class SerialRefused : public Serial, public ::testing::WithParamInterface<Refusal> {};

// Each problem is named before the diskette is asked for; the diskette in the
// drive stays as it was, byte for byte.
TEST_P(SerialRefused, NamesTheProblemAndLeavesTheDiskette) {
    usedImage({{"OLD.TXT", 700}}, "KEEPME");
    const std::string before = bytesOf(imageA());
    std::vector<std::string> args = {"D:\\SRC", "/C1"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const Refusal c = GetParam();
    runMain(args, {[c] {
                       if (c.start) TORNELIX::LSERIALNUMSTART = c.start;
                       hl::press("g");
                   },
                   [c] {
                       EXPECT_TRUE(shows("ERROR: APPLICATION #23")) << screen();
                       EXPECT_TRUE(shows("This copy cannot be numbered:")) << screen();
                       EXPECT_TRUE(shows(c.says)) << screen();
                       EXPECT_FALSE(shows("Insert diskette")) << screen();
                       hl::press("Enter");
                   },
                   key("q")});
    EXPECT_EQ(TORNELIX::WCOPY, 0);
    EXPECT_EQ(bytesOf(imageA()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, SerialRefused,
    ::testing::Values(
        Refusal{"NoSuchFile", {"/N=OTHER.DAT", "/P=3"}, 0, "No source file OTHER.DAT."},
        Refusal{"PastTheEnd",
                {"/N=SERIAL.DAT", "/P=27"},
                0,
                "Position 27 lies outside SERIAL.DAT (27 bytes)."},
        Refusal{"FewerThanFourBytes",
                {"/N=SERIAL.DAT", "/P=24", "--serial-binary"},
                0,
                "Position 24 leaves fewer than 4 bytes in SERIAL.DAT."},
        Refusal{"NoDigit", {"/N=SERIAL.DAT", "/P=2"}, 0, "No digit at position 2 of SERIAL.DAT."},
        Refusal{"Negative", {"/N=SERIAL.DAT", "/P=3"}, -4, "Serial number -4 is negative."},
        Refusal{"TooManyDigits",
                {"/N=SERIAL.DAT", "/P=3", "/#=123456789"},
                0,
                "Serial 123456789 has more digits than the 8 in SERIAL.DAT."}),
    [](const auto& i) { return std::string(i.param.name); });

// A serial that outgrows the run later stops the cycle before that diskette.
TEST_F(Serial, ASerialOutgrowingTheRunStopsBeforeItsDiskette) {
    formattedImage(imageA());
    runMain({"D:\\SRC", "/C3", "/N=SERIAL.DAT", "/P=3", "/#=99999998"},
            {key("g"), key("Enter"),
             [this] {
                 nextDiskette("DISK1.IMG");
                 hl::press("Enter");
             },
             [this] {
                 nextDiskette("DISK2.IMG");
                 EXPECT_TRUE(shows("Serial 100000000 has more digits than the 8 in SERIAL.DAT."))
                     << screen();
                 hl::press("Enter");
             },
             key("q")});
    EXPECT_EQ(TORNELIX::WCOPY, 2);
    expectNumbered(host("DISK1.IMG"), "99999998");
    expectNumbered(host("DISK2.IMG"), "99999999");
    EXPECT_TRUE(mdirNames(imageA()).empty());
}

// A finished run asked for again counts from copy 1, and its serials go on.
TEST_F(Serial, ARunAskedForAgainNeverGivesASerialTwice) {
    formattedImage(imageA());
    runMain({"D:\\SRC", "/C1", "/N=SERIAL.DAT", "/P=3", "/#=40", "/I=2"},
            {key("g"), key("Enter"),
             [this] {
                 nextDiskette("DISK1.IMG");
                 hl::press("g");
             },
             key("Enter"),
             [] {
                 EXPECT_EQ(TORNELIX::WCOPY, 1);
                 EXPECT_EQ(TORNELIX::LSERIALNUMSTART, 42);
                 hl::press("q");
             }});
    expectNumbered(host("DISK1.IMG"), "00000040");
    expectNumbered(imageA(), "00000042");
}

// Labels number the copies on formatted and on used diskettes alike, the old
// label replaced; with serials on, the label carries the serial and the boot
// sector its volume serial.
TEST_F(Serial, LabelsAndVolumeSerialsNumberEveryDiskette) {
    formattedImage(imageA(), "OLDLABEL");
    runMain({"D:\\SRC", "/C2", "/N=SERIAL.DAT", "/P=3", "/#=1000", "/I=5", "--label=disk###",
             "--verify"},
            {key("g"), key("Enter"), expectThen("Disk is not empty...", "y"),
             [this] {
                 fs::rename(imageA(), host("DISK1.IMG"));
                 usedImage({{"OLD.TXT", 500}});
                 hl::press("Enter");
             },
             expectThen("Disk is not empty...", "y"), key("q")});
    Volume first = blkidOf(host("DISK1.IMG")), second = blkidOf(imageA());
    EXPECT_EQ(first.label, "DISK1000");
    EXPECT_EQ(first.bootLabel, "DISK1000");
    EXPECT_EQ(first.serial, "0000-03E8");
    EXPECT_EQ(second.label, "DISK1005");
    EXPECT_EQ(second.bootLabel, "DISK1005");
    EXPECT_EQ(second.serial, "0000-03ED");
    EXPECT_TRUE(fsckClean(host("DISK1.IMG")));
    EXPECT_TRUE(fsckClean(imageA()));
    EXPECT_EQ(mdirNames(imageA()), (std::vector<std::string>{"PROG.EXE", "SERIAL.DAT"}));
}

// Without serials the label carries the copy number, and the volume serial the
// format gave stays.
TEST_F(Serial, WithoutSerialsTheLabelCarriesTheCopyNumber) {
    formattedImage(imageA());
    const std::string serialBefore = blkidOf(imageA()).serial;
    runMain({"D:\\SRC", "/C1", "--label=rel#"}, {key("g"), key("Enter"), key("q")});
    Volume v = blkidOf(imageA());
    EXPECT_EQ(v.label, "REL1");
    EXPECT_EQ(v.serial, serialBefore);
    EXPECT_TRUE(fsckClean(imageA()));
}

// A boot sector of DOS before 4 has no fields for a label or serial: the
// label goes into the root only and sector 0 stays as it was.
TEST_F(Serial, ADisketteWithoutTheExtendedBootRecordGetsItsLabelInTheRootOnly) {
    formattedImage(imageA());
    {
        std::fstream f(imageA(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(38);
        f.put('\0');
    }
    const std::string sector0 = bytesOf(imageA()).substr(0, 512);
    runMain({"D:\\SRC", "/C1", "/N=SERIAL.DAT", "/P=3", "--label=X#"},
            {key("g"), key("Enter"), key("q")});
    EXPECT_EQ(bytesOf(imageA()).substr(0, 512), sector0);
    std::vector<std::string> labels;
    for (const auto& e : rootEntries(imageA()))
        if (e.attr == 0x08) labels.push_back(e.name);
    EXPECT_EQ(labels, std::vector<std::string>{"X0"});
    EXPECT_EQ(mtype(imageA(), "PROG.EXE"), contents(30000, 1));
}

TEST_F(Serial, ALabelThatOutgrowsElevenCharactersStopsBeforeItsDiskette) {
    formattedImage(imageA());
    runMain({"D:\\SRC", "/C2", "/N=SERIAL.DAT", "/P=3", "/#=9", "--label=ABCDEFGHIJ#"},
            {key("g"), key("Enter"),
             [this] {
                 nextDiskette("DISK1.IMG");
                 EXPECT_TRUE(shows("Label ABCDEFGHIJ10 is over 11 characters.")) << screen();
                 hl::press("Enter");
             },
             key("q")});
    EXPECT_EQ(blkidOf(host("DISK1.IMG")).label, "ABCDEFGHIJ9");
    EXPECT_TRUE(mdirNames(imageA()).empty());
}

class LabelRefused : public Serial,
                     public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(LabelRefused, AtStartUpIsAlertNine) {
    runMain({"D:\\SRC", GetParam().first}, {[] {
                                                EXPECT_TRUE(shows("Not all parameters processed."))
                                                    << screen();
                                                EXPECT_TRUE(shows(GetParam().second)) << screen();
                                                hl::press("Enter");
                                            },
                                            key("q")});
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LabelRefused,
    ::testing::Values(std::pair{"--label=TWELVELETTER", "--label: Label TWELVELETTER is over 11"},
                      std::pair{"--label=A*B#", "--label: Label A*B1 is no DOS volume label."}),
    [](const auto& i) { return tx::test::caseName(i.param.first); });

class Log : public Serial {};

// An existing log named by its host path gets the new lines after its own,
// without a second header.
TEST_F(Log, AnExistingLogIsAppendedTo) {
    const std::string log = host("runs.tsv");
    std::ofstream(log) << "date\tearlier run\n";
    formattedImage(imageA());
    runMain({"D:\\SRC", "/C1", "--log=" + log}, {key("g"), key("Enter"), key("q")});
    auto lines = logLines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "date\tearlier run");
    EXPECT_EQ(afterClock(lines[1]),
              "1\t\t\t" + blkidOf(imageA()).serial + "\tA:\t" + imageA() + "\t2\t30027\tno\tok");
    EXPECT_NE(
        tx::test::capturedStdout().find("Tornelix: 1 copy written.\nTornelix: copy log " + log),
        std::string::npos)
        << tx::test::capturedStdout();
}

// A new log named on the command line is made under the name typed, given
// after --log as an argument of its own.
TEST_F(Log, ANewLogKeepsTheNameTyped) {
    formattedImage(imageA());
    runMain({"D:\\SRC", "/C1", "--log", host("run1.tsv")}, {key("g"), key("Enter"), key("q")});
    EXPECT_FALSE(fs::exists(host("RUN1.TSV")));
    auto lines = logLines(host("run1.tsv"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 9), "date\ttime");
}

// A name DOS would cut to 8.3 would put the lines into another file; a
// folder that is not there takes none. Both are said at start-up.
TEST_F(Log, ANewLogWithALongNameOrNoFolderIsRefusedAndNoOtherFileMade) {
    const std::pair<const char*, const char*> cases[] = {
        {"release-2024.tsv", "--log: RELEASE-2024.TSV is no DOS name (8.3): make the file first"},
        {"nodir/x.tsv", "--log: the folder of "}};
    for (const auto& [name, said] : cases) {
        SCOPED_TRACE(name);
        formattedImage(imageA());
        runMain({"D:\\SRC", "/C1", "--log=" + host(name)},
                {expectThen(said, "Enter"), key("g"), key("Enter"),
                 expectThen("The copy log cannot be written:", "Enter"), key("q")});
        EXPECT_EQ(TORNELIX::WCOPY, 1);
    }
    EXPECT_FALSE(fs::exists(host("RELEASE-.TSV")));
    EXPECT_FALSE(fs::exists(host("release-2024.tsv")));
    EXPECT_FALSE(fs::exists(host("nodir")));
}

// A folder destination has no label and no volume serial; its line names the
// folder on the host.
TEST_F(Log, AFolderDestinationIsLoggedWithoutLabel) {
    fs::create_directory(host("OUT"));
    runMain({"D:\\SRC", "D:\\OUT\\", "/C1", "/N=SERIAL.DAT", "/P=3", "--label=X#"},
            {key("g"), key("Enter"), key("q")});
    EXPECT_EQ(bytesOf(host("OUT/SERIAL.DAT")).substr(0, 11), "SN:00000000");
    auto lines = logLines(host("state/tornelix/COPIES.TSV"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(afterClock(lines[1]), "1\t0\t\t\tD:\\OUT\\\t" + host("OUT") + "\t2\t30027\tno\tok");
}

// A log that cannot be written is said once; every copy still counts.
TEST_F(Log, ALogThatCannotBeWrittenIsSaidOnceAndTheCopiesGoOn) {
    formattedImage(imageA());
    fs::create_directories(host("NOSUCH/COPIES.TSV")); // a folder where the file would be
    runMain({"D:\\SRC", "/C2", "--log=D:\\NOSUCH\\COPIES.TSV"},
            {key("g"), key("Enter"),
             [this] {
                 EXPECT_TRUE(shows("NOTE: APPLICATION #24")) << screen();
                 EXPECT_TRUE(shows("The copy log cannot be written:")) << screen();
                 EXPECT_TRUE(shows("DOS error 5 on D:\\NOSUCH\\COPIES.TSV")) << screen();
                 nextDiskette("DISK1.IMG");
                 hl::press("Enter");
             },
             key("Enter"),
             [] {
                 EXPECT_FALSE(shows("The copy log cannot be written:")) << screen();
                 EXPECT_EQ(TORNELIX::WCOPY, 2);
                 hl::press("q");
             }});
    EXPECT_EQ(mtype(imageA(), "PROG.EXE"), contents(30000, 1));
    EXPECT_NE(tx::test::capturedStdout().find(
                  "Tornelix: 2 copies written.\nTornelix: 2 lines could not be added to the copy "
                  "log " +
                  host("NOSUCH/COPIES.TSV") + " (DOS error 5 on D:\\NOSUCH\\COPIES.TSV)"),
              std::string::npos)
        << tx::test::capturedStdout();
}

// Another program holding the log locked keeps this one's line out rather
// than mixed into its own.
TEST_F(Log, ALogLockedByAnotherProgramIsNotWrittenThrough) {
    const std::string log = host("locked.tsv");
    std::ofstream(log) << "header\n";
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = open(log.c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        bool locked = fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0;
        char c = locked ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    formattedImage(imageA());
    runMain({"D:\\SRC", "/C1", "--log=" + log},
            {key("g"), key("Enter"), expectThen("DOS error 33 on", "Enter"), key("q")});
    (void)!write(release[1], &c, 1);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(bytesOf(log), "header\n");
    EXPECT_EQ(TORNELIX::WCOPY, 1);
}

} // namespace
} // namespace copyscenario

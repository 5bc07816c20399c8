// Copies onto a block device: a device in memory stands in for a real drive
// as A:, and its log tells what reached the medium and when. A copy is one
// sync, each file's table and entry are written once it is complete, and
// nothing counts that is not on the diskette: not a write the medium failed,
// not a failed sync, not a copy whose diskette was swapped, not a copy that
// reads back wrong with --verify.
#include "platform/dos/fat/fat.h"
#include "platform/dos/fat/layout.h"
#include "platform/dos/fat/volume.h"
#include "program/settings.h"
#include "tests/bench/drive_model.h"
#include "program/tornelix.h"
#include "tests/scenario/copy_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

namespace copyscenario {
namespace {

namespace fat = platform::dos::fat;
using Op = fat::MemoryDevice::Op;

// A release's worth of files: empty, tiny, odd-sized and a few large ones.
const std::vector<std::pair<std::string, std::size_t>> kFiles = {
    {"EMPTY.TXT", 0},    {"ONE.TXT", 1},     {"ODD.DAT", 700},   {"KB.BIN", 1024},
    {"SMALL.DOC", 5000}, {"MID.EXE", 30000}, {"BIG.ZIP", 70000}, {"TAIL.TXT", 200},
};

class DeviceCopy : public CopyScenario {
  protected:
    void SetUp() override {
        CopyScenario::SetUp();
        unsigned seed = 1;
        for (const auto& [name, size] : kFiles) writeSource(name, size, 0, seed++);
        dev = blankFormatted();
    }

    std::shared_ptr<fat::MemoryDevice> blankFormatted(const std::string& label = "") {
        std::string img = host("fresh.img");
        formattedImage(img, label);
        std::ifstream f(img, std::ios::binary);
        return std::make_shared<fat::MemoryDevice>(
            std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {}));
    }

    // The program with the device as A:, copying until Esc at the prompt
    // after the first copy. `armed` runs at the first diskette prompt, before
    // Enter; `done` at the next one. An alert on the way is answered with
    // Enter, its screen kept in alertShown.
    void copyOnce(std::function<void()> armed = {}, std::function<void()> done = {},
                  std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"D:\\SRC"};
        args.insert(args.end(), extra.begin(), extra.end());
        tx::test::boot({.args = args});
        auto medium = std::make_unique<fat::FixedMedium>(dev);
        slot = medium.get();
        platform::dos::setDrive('A', fat::makeFatDrive(std::move(medium), {}, nullptr));
        int phase = 0; // 0 copying, 1 ended at the prompt, 2 quit
        int alerts = 0;
        std::function<void()> step = [&] {
            if (phase == 1) {
                hl::press("q");
                phase = 2;
                return;
            }
            if (shows("Insert diskette in destination drive...")) {
                if (done) done();
                hl::press("Esc");
                phase = 1;
            } else {
                alertShown += screen();
                hl::press("Enter");
                ++alerts;
            }
            if (alerts <= 3) hl::instance().then(step);
        };
        tx::test::runScript({key("g"),
                             [&] {
                                 EXPECT_TRUE(shows("Insert diskette in destination drive..."));
                                 dev->clearLog();
                                 if (armed) armed();
                                 hl::press("Enter");
                             },
                             step},
                            [] { TORNELIX::MAIN(); });
        EXPECT_EQ(phase, 2);
    }

    // The device's bytes as an image file, for mtools and fsck.fat.
    std::string dump(fat::MemoryDevice& d, const std::string& name = "dev.img") {
        std::string path = host(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(d.bytes().data()),
                   static_cast<std::streamsize>(d.bytes().size()));
        return path;
    }

    // Every file on the diskette is its source or, for a copy that failed, a
    // part of its beginning: no byte is ever wrong.
    void expectNothingWrong(fat::MemoryDevice& d, bool complete) {
        std::string img = dump(d);
        auto names = mdirNames(img);
        if (complete) {
            std::string report;
            EXPECT_TRUE(fsckClean(img, &report)) << report;
            EXPECT_EQ(names.size(), kFiles.size());
        }
        unsigned seed = 1;
        for (const auto& [name, size] : kFiles) {
            std::string want = contents(size, seed++);
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                EXPECT_FALSE(complete) << name;
                continue;
            }
            std::string got = mtype(img, name);
            if (complete)
                EXPECT_EQ(got, want) << name;
            else
                EXPECT_EQ(got, want.substr(0, got.size())) << name;
        }
    }

    std::shared_ptr<fat::MemoryDevice> dev;
    fat::FixedMedium* slot = nullptr;
    std::string alertShown;
};

fat::Layout layoutOf(fat::MemoryDevice& d) {
    fat::Layout l;
    auto& b = d.bytes();
    EXPECT_EQ(fat::classifyMedium({b.data(), 512}, {b.data() + 512, 3}, b.size(), l), 0);
    return l;
}

TEST_F(DeviceCopy, OneSyncPerCopyAndEachFilesTableAndEntryOnce) {
    std::vector<fat::MemoryDevice::Event> log;
    copyOnce({}, [&] {
        log = dev->log();
        EXPECT_EQ(TORNELIX::WCOPY, 1);
    });
    ASSERT_FALSE(log.empty());
    fat::Layout l = layoutOf(*dev);
    std::map<std::string, int> writes, reads;
    int syncs = 0;
    std::size_t lastWrite = 0, sync = 0;
    std::uint64_t dataBytes = 0, sentBack = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const auto& e = log[i];
        std::string region = e.offset < l.fatOffset                ? "boot"
                             : e.offset < l.fatOffset + l.fatBytes ? "fat1"
                             : e.offset < l.rootOffset             ? "fat2"
                             : e.offset < l.dataOffset             ? "dir"
                                                                   : "data";
        if (e.op == Op::Write) {
            ++writes[region];
            // one write for both tables: their copies lie back to back
            if (region == "fat1" && e.offset + e.n > l.fatOffset + l.fatBytes) ++writes["fat2"];
            lastWrite = i;
            if (region == "data") {
                dataBytes += e.n;
                EXPECT_TRUE(e.offset % 512 == 0 && e.n % 512 == 0) << e.offset << "+" << e.n;
            }
        } else if (e.op == Op::Read) {
            ++reads[region];
        } else if (e.op == Op::Sync) {
            ++syncs;
            sync = i;
        } else if (e.op == Op::WriteBack) {
            EXPECT_GE(e.offset, l.dataOffset); // only data is sent on ahead
            sentBack += e.n;
        }
    }
    const int files = static_cast<int>(kFiles.size());
    const int allocating = files - 1; // the empty file takes no cluster
    EXPECT_EQ(syncs, 1);
    EXPECT_GT(sync, lastWrite); // nothing of the copy waits anywhere after it
    EXPECT_EQ(writes["fat1"], allocating);
    EXPECT_EQ(writes["fat2"], allocating);
    // The entry: made at the create, written when the file is committed, and
    // again at its close with the date and time.
    EXPECT_LE(writes["dir"], 3 * files);
    // The data in large pieces: one per file, or per 64 KB of a large one.
    EXPECT_LE(writes["data"], files + 2);
    // Whole sectors, none twice: each file's last one filled up with zeros.
    std::uint64_t sectors = 0;
    for (const auto& [name, size] : kFiles) sectors += (size + 511) / 512;
    EXPECT_EQ(dataBytes, sectors * 512);
    EXPECT_EQ(sentBack, dataBytes);
    // Sector 0 and the tables are read once, when the drive takes the diskette.
    EXPECT_LE(reads["boot"], 2);
    EXPECT_LE(reads["fat1"], 2); // its first bytes tell the medium, then the table
    EXPECT_LE(reads["fat2"], 1);
    expectNothingWrong(*dev, true);
}

// The host caches a diskette device in 4096-byte blocks, and a write that
// covers one only in part makes it read the block from the drive first.
// Replayed on the drive's model, the copy makes it read nothing but what the
// drive reads itself when it takes the diskette.
TEST_F(DeviceCopy, NoWriteMakesTheHostReadTheBlockFirst) {
    dev->setBlockSize(4096);
    std::vector<fat::MemoryDevice::Event> log;
    copyOnce({}, [&] {
        log = dev->log();
        EXPECT_EQ(TORNELIX::WCOPY, 1);
    });
    ASSERT_FALSE(log.empty());
    drivemodel::CachedDrive model(4096);
    for (const auto& e : log) {
        switch (e.op) {
        case Op::Read: model.read(e.offset, e.n); break;
        case Op::Write: model.write(e.offset, e.n); break;
        case Op::WriteBack: model.writeBack(e.offset, e.n); break;
        case Op::Sync: model.sync(); break;
        case Op::Drop: model.drop(); break;
        }
    }
    EXPECT_EQ(model.readBeforeWrite(), 0u);
    expectNothingWrong(*dev, true);
}

TEST_F(DeviceCopy, AFailedSyncIsAlertEightAndTheCopyDoesNotCount) {
    copyOnce([&] { dev->failSyncs(162); }, [] { EXPECT_EQ(TORNELIX::WCOPY, 0); });
    EXPECT_NE(alertShown.find("All of source bytes not written - "), std::string::npos)
        << alertShown;
    // the copy log says so, in the words of that failure
    std::ifstream log(host("state/tornelix/COPIES.TSV"));
    std::string line, last;
    while (std::getline(log, line)) last = line;
    EXPECT_NE(last.find("\tfailed: not all bytes written"), std::string::npos) << last;
}

// Every write of a copy, failing once in turn, is written again: the copy is
// whole and counts. Failing for good from there on, the copy never counts,
// and nothing on the diskette is wrong.
TEST_F(DeviceCopy, AWriteThatFailsAtAnyPointIsNeverLostSilently) {
    copyOnce();
    unsigned total = dev->writes();
    ASSERT_GT(total, 20u);
    auto pristine = blankFormatted()->bytes();
    for (unsigned k = 1; k <= total; ++k) {
        for (unsigned count : {1u, 1000u}) {
            SCOPED_TRACE("write " + std::to_string(k) + (count == 1 ? " fails once" : " on fails"));
            dev = std::make_shared<fat::MemoryDevice>(pristine);
            alertShown.clear();
            std::uint16_t copies = 0;
            copyOnce([&] { dev->failWrites(k, count); }, [&] { copies = TORNELIX::WCOPY; });
            if (count == 1) {
                EXPECT_EQ(copies, 1);
                EXPECT_TRUE(alertShown.empty()) << alertShown;
                expectNothingWrong(*dev, true);
            } else {
                EXPECT_EQ(copies, 0);
                EXPECT_TRUE(alertShown.find("All of source bytes not written") !=
                                std::string::npos ||
                            alertShown.find("ERROR: DOS #162") != std::string::npos)
                    << alertShown;
                expectNothingWrong(*dev, false);
            }
        }
    }
}

// The diskette taken out and another put in at any write of a copy: the new
// one receives nothing meant for the old one, and the copy does not count.
TEST_F(DeviceCopy, ADisketteSwappedMidCopyGetsNothingAndTheCopyDoesNotCount) {
    copyOnce();
    unsigned total = dev->writes();
    auto pristine = blankFormatted()->bytes();
    auto other = blankFormatted("OTHER");
    const auto otherBytes = other->bytes();
    for (unsigned k = 1; k <= total; ++k) {
        SCOPED_TRACE("swapped after write " + std::to_string(k));
        dev = std::make_shared<fat::MemoryDevice>(pristine);
        other->bytes() = otherBytes;
        alertShown.clear();
        std::uint16_t copies = 0;
        copyOnce(
            [&] {
                unsigned start = dev->writes();
                dev->after = [&, start, k](const fat::MemoryDevice::Event& e) {
                    if (e.op == Op::Write && dev->writes() == start + k) slot->insert(other);
                };
            },
            [&] { copies = TORNELIX::WCOPY; });
        EXPECT_EQ(copies, 0);
        EXPECT_FALSE(alertShown.empty());
        EXPECT_TRUE(other->bytes() == otherBytes);
        dev->after = nullptr;
        expectNothingWrong(*dev, false);
    }
}

// --verify: the copy is read back from the medium itself (the drive drops
// what it and the host cached, after the sync) under a gauge that says so.
TEST_F(DeviceCopy, VerifyReadsTheCopyBackFromTheMedium) {
    bool gaugeSeen = false;
    std::size_t dropAt = 0;
    copyOnce(
        [&] {
            dev->after = [&](const fat::MemoryDevice::Event& e) {
                if (e.op == Op::Drop && !dropAt) dropAt = dev->log().size();
                if (e.op == Op::Read && dropAt && shows(" Verifying A: ")) gaugeSeen = true;
            };
        },
        [&] { EXPECT_EQ(TORNELIX::WCOPY, 1); }, {"--verify"});
    dev->after = nullptr;
    EXPECT_TRUE(gaugeSeen);
    ASSERT_GT(dropAt, 0u);
    // Everything the copy wrote was read again after the drop.
    std::uint64_t readBack = 0;
    fat::Layout l = layoutOf(*dev);
    for (std::size_t i = dropAt; i < dev->log().size(); ++i)
        if (dev->log()[i].op == Op::Read && dev->log()[i].offset >= l.dataOffset)
            readBack += dev->log()[i].n;
    EXPECT_GE(readBack, 106925u);
    EXPECT_TRUE(alertShown.empty()) << alertShown;
}

struct Spoiled {
    const char* what;
    // Changes the medium once the copy is synced, before it is read back.
    std::function<void(fat::MemoryDevice&, const fat::Layout&)> spoil;
};

TEST_F(DeviceCopy, VerifyCatchesWhatTheMediumGetsWrong) {
    auto pristine = dev->bytes();
    const std::vector<Spoiled> cases = {
        {"a byte of a file's data",
         [](fat::MemoryDevice& d, const fat::Layout& l) { d.bytes()[l.dataOffset + 3000] ^= 1; }},
        {"a file's date",
         [](fat::MemoryDevice& d, const fat::Layout& l) {
             d.bytes()[l.rootOffset + 32 + offsetof(fat::RawEntry, date)] ^= 1;
         }},
        {"a read error in a file",
         [](fat::MemoryDevice& d, const fat::Layout& l) {
             d.failReads(l.dataOffset + 40000, l.dataOffset + 40512);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dev = std::make_shared<fat::MemoryDevice>(pristine);
        fat::Layout l = layoutOf(*dev);
        alertShown.clear();
        std::uint16_t copies = 9;
        copyOnce(
            [&] {
                dev->after = [&](const fat::MemoryDevice::Event& e) {
                    if (e.op == Op::Sync) c.spoil(*dev, l);
                };
            },
            [&] { copies = TORNELIX::WCOPY; }, {"--verify"});
        dev->after = nullptr;
        EXPECT_EQ(copies, 0);
        EXPECT_NE(alertShown.find("All of source bytes not written - "), std::string::npos)
            << alertShown;
        EXPECT_NE(alertShown.find("may be bad diskette."), std::string::npos) << alertShown;
    }
}

} // namespace
} // namespace copyscenario

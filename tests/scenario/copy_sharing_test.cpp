// A diskette image shared with other programs during a copy: held by another
// one, the drive is not ready until it lets go; changed or truncated by
// another one in the middle of a copy, the copy does not count and their
// work stays.
#include "platform/dos/fat/fat.h"
#include "program/settings.h"
#include "program/tornelix.h"
#include "tests/scenario/copy_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>

namespace copyscenario {
namespace {

using namespace platform::dos;

// A drive that runs a hook before each block write of a file on it: another
// program at work while the copy goes on.
class HookFile : public File {
  public:
    // The file is owned but the hook is only referred to. It is a member of the HookDrive that
    // opened the file, so the drive must outlive its files, and a hook assigned after the file was
    // opened still takes effect.
    HookFile(std::unique_ptr<File> f, std::function<void()>& hook)
        : f_(std::move(f)), hook_(hook) {}
    platform::dos::Status read(std::uint8_t* b, std::uint32_t n, std::uint32_t& d) override {
        return f_->read(b, n, d);
    }
    platform::dos::Status write(const std::uint8_t* b, std::uint32_t n, std::uint32_t& d) override {
        // The hook runs before the block is passed on, so a change it makes is already in the
        // image when the wrapped file writes. Calling an empty std::function throws, hence the
        // test.
        if (hook_) hook_();
        return f_->write(b, n, d);
    }
    platform::dos::Status seek(std::uint32_t p) override { return f_->seek(p); }
    std::uint32_t position() const override { return f_->position(); }
    std::uint32_t size() const override { return f_->size(); }
    platform::dos::Status getStamp(std::uint32_t& s) override { return f_->getStamp(s); }
    platform::dos::Status setStamp(std::uint32_t s) override { return f_->setStamp(s); }
    platform::dos::Status commit() override { return f_->commit(); }
    platform::dos::Status close() override { return f_->close(); }

  private:
    std::unique_ptr<File> f_;
    std::function<void()>& hook_;
};

// Forwards its calls to the wrapped drive and differs from it in open and create, whose files come
// back inside a HookFile. Directory reads, lookups and erasing go through without running the
// hook.
class HookDrive : public Drive {
  public:
    explicit HookDrive(std::unique_ptr<Drive> d) : d_(std::move(d)) {}
    std::function<void()> beforeWrite;

    DriveKind kind() const override { return d_->kind(); }
    platform::dos::Status mediumState() override { return d_->mediumState(); }
    platform::dos::Status lookup(const DosPath& p, DirEntry& e) override {
        return d_->lookup(p, e);
    }
    platform::dos::Status openDir(const DosPath& p, std::uint32_t& t) override {
        return d_->openDir(p, t);
    }
    platform::dos::Status readDir(std::uint32_t t, std::uint32_t& pos, DirEntry& e) override {
        return d_->readDir(t, pos, e);
    }
    platform::dos::Status volumeLabel(DirEntry& e) override { return d_->volumeLabel(e); }
    platform::dos::Status open(const DosPath& p, OpenMode m, std::unique_ptr<File>& f) override {
        return wrap(d_->open(p, m, f), f);
    }
    platform::dos::Status create(const DosPath& p, std::uint8_t a,
                                 std::unique_ptr<File>& f) override {
        return wrap(d_->create(p, a, f), f);
    }
    platform::dos::Status erase(const DosPath& p) override { return d_->erase(p); }
    platform::dos::Status freeSpace(std::uint64_t& b) override { return d_->freeSpace(b); }
    platform::dos::Status syncMedium(bool forget) override { return d_->syncMedium(forget); }

  private:
    // f is a reference, so by the time the body runs it holds what the drive's call put there,
    // whatever the order in which the arguments are evaluated. A nonzero code is an error and
    // leaves f as the drive left it.
    std::uint16_t wrap(std::uint16_t e, std::unique_ptr<File>& f) {
        if (!e) f = std::make_unique<HookFile>(std::move(f), beforeWrite);
        return e;
    }
    std::unique_ptr<Drive> d_;
};

class Sharing : public CopyScenario {
  protected:
    void SetUp() override {
        CopyScenario::SetUp();
        writeSource("A.BIN", 20000, 0, 1);
        writeSource("B.BIN", 9000, 0, 2);
        writeSource("C.TXT", 300, 0, 3);
        formattedImage(imageA());
    }

    // The copy with A: on the image through the hook; the count it left and
    // the alert it showed, if any.
    std::uint16_t copy(std::function<void(int)> atWrite, std::string& alert) {
        // A: is replaced after the boot and before MAIN starts, so the writes of the whole run go
        // through the hook.
        tx::test::boot({.args = {"D:\\SRC", "/C1"}});
        auto hooked = std::make_unique<HookDrive>(makeDisketteDrive(imageA(), false));
        // Ownership passes to setDrive below; the plain pointer is kept to set the hook
        // afterwards.
        HookDrive* h = hooked.get();
        setDrive('A', std::move(hooked));
        int writes = 0;
        // The count starts at 1 and runs on over all files written to A:, not per file. The hook
        // refers to locals of copy(), so it is meant for writes made while the script runs.
        h->beforeWrite = [&] { atWrite(++writes); };
        tx::test::runScript({key("g"), key("Enter"),
                             [&] {
                                 // The screen is taken whole before Enter clears the way to the
                                 // next prompt; the caller searches it for the alert text.
                                 alert = screen();
                                 hl::press("Enter");
                             },
                             expectThen("Insert diskette in destination drive...", "Esc"),
                             key("q")},
                            [] { TORNELIX::MAIN(); });
        return TORNELIX::WCOPY;
    }
};

TEST_F(Sharing, ADriveHeldByAnotherProgramIsNotReadyUntilItLetsGo) {
    // Close-on-exec keeps the descriptor out of child processes, where an inherited copy would
    // hold the lock beyond the close() below.
    int holder = ::open(imageA().c_str(), O_RDONLY | O_CLOEXEC);
    // A flock lock belongs to the open file description, so it shuts out another open of the image
    // even within this process. LOCK_NB makes a lock that cannot be had fail at once instead of
    // waiting.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    runMain({"D:\\SRC", "/C1"}, {key("g"), key("Enter"),
                                 [&] {
                                     EXPECT_TRUE(shows("Drive not ready... please close"))
                                         << screen();
                                     ::close(holder); // the other program is done
                                     // The lock must be gone before this key, which sends the
                                     // program back to the drive; the next step then finds the
                                     // copy counted.
                                     hl::press("Enter");
                                 },
                                 [] {
                                     EXPECT_EQ(TORNELIX::WCOPY, 1);
                                     hl::press("q");
                                 }});
    EXPECT_EQ(mtype(imageA(), "B.BIN"), contents(9000, 2));
}

// Another program changes the image between two writes of the copy: the
// copy stops and does not count, and what the other one wrote stays.
TEST_F(Sharing, AnImageChangedOrTruncatedMidCopyDoesNotCount) {
    std::string theirs = host("theirs.txt");
    // The temporary stream is closed at the end of the statement, so the text is on the host's
    // disk before mcopy reads it.
    std::ofstream(theirs, std::ios::binary) << "their own file";
    struct Case {
        const char* what;
        std::string command;
        // False where the image is cut short: with its end missing there is no whole file system
        // left to check.
        bool fsck;
    } cases[] = {
        {"mcopy writes a file", "mcopy -o -i '" + imageA() + "' '" + theirs + "' ::THEIRS.TXT",
         true},
        {"the image is truncated", "truncate -s 700000 '" + imageA() + "'", false},
    };
    for (const auto& c : cases) {
        for (int at : {2, 12, 25}) {
            SCOPED_TRACE(std::string(c.what) + " before write " + std::to_string(at));
            // Each round starts from a fresh image, since the round before left its change in it.
            formattedImage(imageA());
            std::string alert;
            std::uint16_t copies = copy(
                [&](int n) {
                    // Equality makes the command run once, before write number at; the writes
                    // before it have reached the image and the later ones meet the change.
                    if (n == at) {
                        ASSERT_EQ(sh(c.command), 0);
                    }
                },
                alert);
            EXPECT_EQ(copies, 0);
            // Either alert will do, as the failure may be reported as a short write or as a DOS
            // error.
            EXPECT_TRUE(alert.find("All of source bytes not written") != std::string::npos ||
                        alert.find("ERROR: DOS #") != std::string::npos)
                << alert;
            if (!c.fsck) continue;
            std::string report;
            EXPECT_TRUE(fsckClean(imageA(), &report)) << report;
            EXPECT_EQ(mtype(imageA(), "THEIRS.TXT"), "their own file");
        }
    }
}

} // namespace
} // namespace copyscenario

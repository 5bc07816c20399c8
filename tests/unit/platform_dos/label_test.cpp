// The DOS layer's search rules over a drive with a volume label and a medium
// state, shown on a small drive of the test's own.
#include "fixture.h"

using namespace platform::dos;
using dostest::DosTest;
using V = std::vector<std::string>;

namespace {

// A drive that answers from two fixed listings, so a test knows what a search may find. The root
// listing leaves the label out, as that is reached through volumeLabel alone, and state is the
// condition of the medium.
struct LabelDrive : Drive {
    std::uint16_t state = 0;
    std::vector<DirEntry> root{{"FILE.TXT", ATTR_ARCHIVE, 0, 3}, {"SUB", ATTR_DIRECTORY, 0, 0}};
    std::vector<DirEntry> sub{{".", ATTR_DIRECTORY, 0, 0}, {"..", ATTR_DIRECTORY, 0, 0}};
    DriveKind kind() const override { return DriveKind::Diskette; }
    platform::dos::Status mediumState() override { return state; }
    platform::dos::Status lookup(const DosPath& p, DirEntry& e) override {
        // A write-protected medium can still be read, so that state lets the lookup go on; a
        // different nonzero state is returned before the lists are looked at.
        if (state && state != ERR_WRITE_PROTECTED) return state;
        const auto& list = p.size() == 1 ? root : sub;
        for (auto& x : list)
            if (x.name == p.back()) {
                e = x;
                return 0;
            }
        return ERR_FILE_NOT_FOUND;
    }
    platform::dos::Status openDir(const DosPath& d, std::uint32_t& token) override {
        // The token chosen here is what readDir picks its listing by: 1 for the root, whose path
        // is empty, and 2 for SUB.
        if (d.empty())
            token = 1;
        else if (d == DosPath{"SUB"})
            token = 2;
        else
            return ERR_PATH_NOT_FOUND;
        return 0;
    }
    platform::dos::Status readDir(std::uint32_t token, std::uint32_t& pos, DirEntry& e) override {
        const auto& list = token == 1 ? root : sub;
        // pos is the caller's place in the listing, raised by one for each entry given out, so the
        // drive itself keeps no search state.
        if (pos >= list.size()) return ERR_NO_MORE_FILES;
        e = list[pos++];
        return 0;
    }
    platform::dos::Status volumeLabel(DirEntry& e) override {
        e = {"MYDISKLA.BEL", ATTR_VOLUME, 0, 0};
        return 0;
    }
    platform::dos::Status open(const DosPath&, OpenMode, std::unique_ptr<File>&) override {
        return 5;
    }
    platform::dos::Status create(const DosPath&, std::uint8_t, std::unique_ptr<File>&) override {
        return state ? state : 5;
    }
    platform::dos::Status erase(const DosPath&) override { return 5; }
    platform::dos::Status freeSpace(std::uint64_t& b) override {
        // More than 0x7FFFFFFF (2,147,483,647), so diskFree has something to cap.
        b = 5'000'000'000ull;
        return 0;
    }
};

class Label : public DosTest {
  protected:
    // Borrowed: the drive itself is moved into setDrive, and the tests change its state through
    // this pointer.
    LabelDrive* x = nullptr;
    void SetUp() override {
        DosTest::SetUp();
        auto dr = std::make_unique<LabelDrive>();
        x = dr.get();
        setDrive('X', std::move(dr));
    }
};

TEST_F(Label, VolumeLabelByMask) {
    EXPECT_EQ(search("X:\\*.*", 0x08), V{"MYDISKLA.BEL"});
    // The label comes ahead of the directory's own entries.
    EXPECT_EQ(search("X:\\*.*", 0x3F), (V{"MYDISKLA.BEL", "FILE.TXT", "SUB"}));
    EXPECT_EQ(search("X:\\*.*", 0x10), (V{"FILE.TXT", "SUB"}));
    EXPECT_EQ(search("X:\\MYDISK*.*", 0x3F), V{"MYDISKLA.BEL"});
    EXPECT_EQ(search("X:\\MYDISKLA.BEL", 0x08), V{"MYDISKLA.BEL"});
    EXPECT_EQ(search("X:\\MYDISKLA.BEL", 0x3F), V{"MYDISKLA.BEL"});
    // Naming the label exactly does not help when the mask lacks bit 0x08.
    EXPECT_EQ(search("X:\\MYDISKLA.BEL", 0x00), V{});
    EXPECT_EQ(search("X:\\SUB\\*.*", 0x08), V{}); // only in the root
    EXPECT_EQ(search("X:\\SUB\\*.*", 0x3F), (V{".", ".."}));
    SearchRec s{};
    findFirst("X:\\*.*", 0x3F, s);
    EXPECT_EQ(s.attr, ATTR_VOLUME);
}

TEST_F(Label, MediumStatesAreTheSearchStatus) {
    for (std::uint16_t st : {152, 157, 162}) {
        x->state = st;
        std::uint16_t got = 0;
        EXPECT_EQ(search("X:\\*.*", 0x3F, &got), V{});
        EXPECT_EQ(got, st);
    }
    x->state = ERR_WRITE_PROTECTED; // still read
    // SUB is missing because mask 0x00 lacks the directory bit, not because of the medium.
    EXPECT_EQ(search("X:\\*.*", 0x00), V{"FILE.TXT"});
    std::uint16_t h;
    EXPECT_EQ(createFile("X:\\NEW.TXT", 0, h), 150);
    // Drive 24 is X:, counted from A: as 1.
    EXPECT_EQ(diskFree(24), 0x7FFFFFFF); // capped
}

} // namespace

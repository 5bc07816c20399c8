// Temporary directories as drives, and small helpers for the DOS tests.
#pragma once

#include "platform/dos/dos.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace dostest {

namespace fs = std::filesystem;

struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/tornelix-dos-XXXXXX";
        path = ::mkdtemp(t);
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto& e : fs::recursive_directory_iterator(path, ec))
            if (e.is_directory(ec))
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& rel) const { return path + "/" + rel; }
    void file(const std::string& rel, const std::string& content = "") const {
        std::ofstream(*this / rel, std::ios::binary) << content;
    }
    void dir(const std::string& rel) const { fs::create_directories(*this / rel); }
};

inline std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Sets the host modification time of a file.
inline void setMtime(const std::string& p, std::int64_t secs) {
    timespec ts[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(secs), 0}};
    ::utimensat(AT_FDCWD, p.c_str(), ts, 0);
}

// Fixture: D: is a fresh temporary directory; the machine is booted with it.
class DosTest : public ::testing::Test {
  protected:
    TempDir d;
    void SetUp() override {
        ::setenv("TORNELIX_DRIVE_D", d.path.c_str(), 1);
        tx::test::boot();
    }
    void TearDown() override { ::unsetenv("TORNELIX_DRIVE_D"); }
    // Re-reads the drive table after the environment changed.
    void reboot() { tx::test::boot(); }

    // All names a search finds, in order; the final status in status.
    std::vector<std::string> search(const std::string& pattern, std::uint8_t mask,
                                    std::uint16_t* status = nullptr) {
        std::vector<std::string> out;
        platform::dos::SearchRec s{};
        platform::dos::findFirst(pattern, mask, s);
        while (platform::dos::DosError == 0) {
            out.push_back(s.name.str());
            platform::dos::findNext(s);
        }
        if (status) *status = platform::dos::DosError;
        return out;
    }
};

} // namespace dostest

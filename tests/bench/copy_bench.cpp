// The copy engine against mtools, side by side in one run: a full 354k image
// of mixed file sizes written onto a formatted 1.44 MB diskette image, gauge
// included, and `mcopy` of the same files into the same kind of image. The
// counter "ratio" is tornelix's time over mcopy's (the goal is under 0.5).
// The same copy onto a real 1.44 MB drive, on a timing model of one (see
// drive_model.h): the program's writes, write-backs and syncs as they reach
// a block device, against mcopy's writes to the same kind of device (taken
// with strace; its last close of a device syncs), and against the least time
// the drive needs for the sectors written. Also the scan of a source directory
// of many empty files, which the memory check rejects before anything is
// read: it must grow linearly.
#include "platform/display/headless.h"
#include "platform/dos/dos.h"
#include "platform/dos/fat/fat.h"
#include "platform/dos/fat/format.h"
#include "tests/bench/drive_model.h"
#include "program/settings.h"
#include "program/tornelix.h"
#include "tests/support/harness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <cstring>
#include <string>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace hl = platform::display::headless;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Folder {
    std::string root;
    Folder() {
        char t[] = "/tmp/tornelix-copybench-XXXXXX";
        root = ::mkdtemp(t);
        fs::create_directory(root + "/SRC");
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
        ::setenv("TORNELIX_DRIVE_A", (root + "/A.IMG").c_str(), 1);
        ::setenv("TORNELIX_DRIVE_B", (root + "/B.IMG").c_str(), 1);
        ::setenv("TORNELIX_DRIVE_D", root.c_str(), 1);
        ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

int sh(const std::string& cmd) {
    return std::system((tx::test::withSbin(cmd) + " >/dev/null 2>&1").c_str());
}

void formatted(const std::string& image) {
    fs::remove(image);
    if (sh("mkfs.fat -C -F 12 '" + image + "' 1440") != 0) std::abort();
}

// Sizes from 0 bytes to 200 KB, topped up to exactly 362,496 bytes.
std::vector<std::size_t> mixedSizes() {
    std::vector<std::size_t> s{0,    1,    100,   511,   512,   513,   1023,  1024,
                               1025, 4096, 10000, 20000, 30000, 65536, 200000};
    std::size_t sum = 0;
    for (auto v : s) sum += v;
    s.push_back(362496 - sum);
    return s;
}

// 224 files of 1 KB: a full root folder of small files.
std::vector<std::size_t> smallSizes() {
    return std::vector<std::size_t>(224, 1024);
}

struct Source {
    // The benchmarks work in the folder; it goes away with them.
    struct Cwd {
        fs::path old = fs::current_path();
        ~Cwd() { fs::current_path(old); }
    } cwd;
    Folder folder;
    std::vector<std::string> files;
    std::size_t bytes = 0;
    explicit Source(const std::vector<std::size_t>& sizes) {
        unsigned seed = 1;
        for (auto size : sizes) {
            std::string name = folder.root + "/SRC/F" + std::to_string(seed) + ".BIN";
            std::string c(size, '\0');
            for (std::size_t i = 0; i < size; ++i) c[i] = static_cast<char>(i * seed + 7);
            std::ofstream(name, std::ios::binary) << c;
            files.push_back(name);
            bytes += size;
            ++seed;
        }
    }
};

struct MixedSource : Source {
    MixedSource() : Source(mixedSizes()) {}
};

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// mcopy of the files into a fresh image, then an fsync of the image: what it
// takes to have them on the host's disk, as the program's copy does. mcopy is
// started directly, as a shell would start it. Seconds, or a negative number
// when mcopy failed.
double mcopyAndSync(const Source& src, const std::string& image) {
    formatted(image);
    std::vector<std::string> args = {"mcopy", "-m", "-i", image};
    args.insert(args.end(), src.files.begin(), src.files.end());
    args.push_back("::");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    auto t0 = Clock::now();
    pid_t pid = 0;
    int status = 0;
    bool ran = ::posix_spawnp(&pid, "mcopy", &quiet, nullptr, argv.data(), environ) == 0 &&
               ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&quiet);
    if (!ran) return -1;
    int fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) return -1;
    ::close(fd);
    return seconds(Clock::now() - t0);
}

// One copy into a formatted 1.44 MB image, from the key at the diskette
// prompt to the next prompt (the copy's sync included), paired with mcopy
// and an fsync of the same files into the same kind of image: the counters
// are the medians of each side and of the pairs' ratios, with their range.
// state.range(0): 0 the 16-file release of mixed sizes, 1 224 files of 1 KB.
void BM_CopyIntoImageVersusMcopy(benchmark::State& state) {
    Source src(state.range(0) ? smallSizes() : mixedSizes());
    const std::string image = src.folder.root + "/A.IMG";
    const std::string mimage = src.folder.root + "/M.IMG";
    fs::current_path(src.folder.root);
    // as the program runs: the drive leases the image while it uses it
    platform::dos::takeWriteLeases(true);
    std::vector<double> ours, theirs, ratios;
    for (auto _ : state) {
        formatted(image);
        Clock::time_point t0, t1;
        tx::test::boot({.args = {"D:\\SRC", "/C1"}});
        hl::instance().script({[] { hl::press("g"); },
                               [&] {
                                   t0 = Clock::now();
                                   hl::press("Enter");
                               },
                               [&] {
                                   t1 = Clock::now();
                                   hl::press("q");
                               }});
        auto r = tx::test::run([] { TORNELIX::MAIN(); });
        if (r.scriptEnded || TORNELIX::WCOPY != 1) {
            state.SkipWithError("the copy did not complete");
            break;
        }
        double mine = seconds(t1 - t0);
        double other = mcopyAndSync(src, mimage);
        if (other <= 0) {
            state.SkipWithError("mcopy failed");
            break;
        }
        state.SetIterationTime(mine);
        ours.push_back(mine);
        theirs.push_back(other);
        ratios.push_back(mine / other);
    }
    platform::dos::takeWriteLeases(false);
    if (ratios.empty()) return;
    state.counters["files"] = static_cast<double>(src.files.size());
    state.counters["ours_ms"] = median(ours) * 1000;
    state.counters["mcopy_ms"] = median(theirs) * 1000;
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.bytes));
}
BENCHMARK(BM_CopyIntoImageVersusMcopy)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

std::vector<std::uint8_t> readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// What a copy sent to the drive, and the model's figures for it.
struct Figures {
    drivemodel::CachedDrive model;
    unsigned writes = 0, syncs = 0, writeBacks = 0;
    std::uint64_t bytesSent = 0;
};

// The sectors that differ between the diskette before and after: the least a
// copy must write.
std::set<std::uint32_t> changedSectors(const std::vector<std::uint8_t>& before,
                                       const std::vector<std::uint8_t>& after) {
    std::set<std::uint32_t> out;
    for (std::size_t s = 0; s * drivemodel::BYTES < before.size(); ++s)
        if (std::memcmp(before.data() + s * drivemodel::BYTES, after.data() + s * drivemodel::BYTES,
                        drivemodel::BYTES) != 0)
            out.insert(static_cast<std::uint32_t>(s));
    return out;
}

// The counters of one copy replayed on the model. The least time is one
// ascending pass over the sectors the copy changed, and with readBack a
// second one reading those of the data area (the files) back.
void report(benchmark::State& state, Figures& f, std::uint64_t dataBytes,
            const std::set<std::uint32_t>& changed, bool readBack) {
    f.model.sync();                         // the end: whatever waits goes out
    constexpr std::uint32_t dataStart = 33; // 1.44 MB: boot sector, 2 x 9 FAT, 14 root
    double limit = drivemodel::limitMs(changed);
    if (readBack) {
        std::set<std::uint32_t> files(changed.lower_bound(dataStart), changed.end());
        limit += drivemodel::limitMs(files);
    }
    // Before it writes, a copy must read the boot sector, a table and the
    // root folder: the host reads them in whole blocks.
    std::set<std::uint32_t> systemArea;
    for (std::uint32_t sector = 0; sector < (dataStart + 7) / 8 * 8; ++sector)
        systemArea.insert(sector);
    const double reads = drivemodel::limitMs(systemArea);
    state.counters["model_s"] = f.model.drive().ms() / 1000;
    state.counters["limit_s"] = limit / 1000;
    state.counters["ratio"] = f.model.drive().ms() / limit;
    state.counters["ratio_with_reads"] = f.model.drive().ms() / (limit + reads);
    state.counters["writes"] = f.writes;
    state.counters["syncs"] = f.syncs;
    state.counters["writebacks"] = f.writeBacks;
    state.counters["sent_per_data"] = static_cast<double>(f.bytesSent) / dataBytes;
    state.counters["drive_per_data"] =
        static_cast<double>(f.model.sectorsSent() * drivemodel::BYTES) / dataBytes;
    state.counters["sectors_changed"] = static_cast<double>(changed.size());
    state.counters["sectors_sent"] = static_cast<double>(f.model.sectorsSent());
    state.counters["sectors_read"] = static_cast<double>(f.model.sectorsRead());
    state.counters["read_before_write"] = static_cast<double>(f.model.readBeforeWrite());
}

void replay(Figures& f, const std::vector<platform::dos::fat::MemoryDevice::Event>& log) {
    using Op = platform::dos::fat::MemoryDevice::Op;
    for (const auto& e : log) {
        switch (e.op) {
        case Op::Read: f.model.read(e.offset, e.n); break;
        case Op::Write:
            f.model.write(e.offset, e.n);
            ++f.writes;
            f.bytesSent += e.n;
            break;
        case Op::WriteBack:
            f.model.writeBack(e.offset, e.n);
            ++f.writeBacks;
            break;
        case Op::Sync:
            f.model.sync();
            ++f.syncs;
            break;
        case Op::Drop: f.model.drop(); break;
        }
    }
}

// One copy from the key at the diskette prompt to the next prompt, onto a
// formatted diskette in a block device (a memory device logging what reaches
// it), replayed on the drive model. state.range(0): 0 the copy, 1 with
// --verify, 2 with "Format always" (the formatter's writes as FORMAT.COM
// makes them on this already formatted diskette, then its close, then the
// copy), 3 the same with /U.
void BM_CopyOntoADiskDrive(benchmark::State& state) {
    namespace fat = platform::dos::fat;
    MixedSource src;
    const std::string image = src.folder.root + "/FORMATTED.IMG";
    formatted(image);
    const auto mode = state.range(0);
    fs::current_path(src.folder.root);
    Figures f;
    std::set<std::uint32_t> changed;
    for (auto _ : state) {
        const std::vector<std::uint8_t> before = readAll(image);
        auto dev = std::make_shared<fat::MemoryDevice>(before);
        dev->setBlockSize(4096);
        std::vector<fat::MemoryDevice::Event> formatLog;
        if (mode >= 2) {
            fat::FormatOptions o;
            o.geometry = &fat::defaultGeometry();
            o.serial = 0x20260101;
            o.quick = mode == 2 && fat::formattedAs(*dev, *o.geometry);
            dev->clearLog();
            if (fat::formatMedium(*dev, o) != 0 || dev->dropCache() != 0) {
                state.SkipWithError("the format failed");
                return;
            }
            formatLog = dev->log();
        }
        std::vector<std::string> args = {"D:\\SRC", "/C1"};
        if (mode == 1) args.push_back("--verify");
        tx::test::boot({.args = args});
        platform::dos::setDrive(
            'A', fat::makeFatDrive(std::make_unique<fat::FixedMedium>(dev), {}, nullptr));
        hl::instance().script({[] { hl::press("g"); },
                               [&] {
                                   dev->clearLog();
                                   hl::press("Enter");
                               },
                               [] { hl::press("q"); }});
        auto r = tx::test::run([] { TORNELIX::MAIN(); });
        if (r.scriptEnded || TORNELIX::WCOPY != 1) {
            state.SkipWithError("the copy did not complete");
            return;
        }
        f = Figures{};
        replay(f, formatLog);
        replay(f, dev->log());
        changed = changedSectors(before, dev->bytes());
    }
    report(state, f, 362496, changed, mode == 1);
}
BENCHMARK(BM_CopyOntoADiskDrive)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// mcopy of the same files onto the same formatted diskette, its transfers
// taken with strace and replayed on the drive model.
void BM_McopyOntoADiskDrive(benchmark::State& state) {
    MixedSource src;
    const std::string image = src.folder.root + "/M.IMG";
    const std::string log = src.folder.root + "/mcopy.trace";
    Figures f;
    std::set<std::uint32_t> changed;
    for (auto _ : state) {
        formatted(image);
        const std::vector<std::uint8_t> before = readAll(image);
        std::string cmd = "strace -o '" + log +
                          "' -e trace=openat,lseek,read,write,pread64,pwrite64,fsync,fdatasync "
                          "mcopy -m -i '" +
                          image + "'";
        for (const auto& file : src.files) cmd += " '" + file + "'";
        if (sh(cmd + " ::") != 0) {
            state.SkipWithError("strace or mcopy failed");
            return;
        }
        f = Figures{};
        std::ifstream in(log);
        std::regex open(R"(^openat\(.*")" + image + R"(".*\) = (\d+))");
        std::regex call(R"(^(\w+)\((\d+),.*\) += (-?\d+))");
        std::regex seek(R"(^lseek\((\d+), (-?\d+), SEEK_SET\) += (\d+))");
        std::regex positioned(R"(^p(read|write)64\((\d+), .*, (\d+), (\d+)\) += (\d+))");
        int fd = -1;
        std::uint64_t pos = 0;
        std::smatch m;
        for (std::string line; std::getline(in, line);) {
            if (std::regex_search(line, m, open)) {
                fd = std::stoi(m[1]);
                pos = 0;
            } else if (std::regex_search(line, m, seek) && std::stoi(m[1]) == fd) {
                pos = std::stoull(m[3]);
            } else if (std::regex_search(line, m, positioned) && std::stoi(m[2]) == fd) {
                std::uint64_t n = std::stoull(m[5]), at = std::stoull(m[4]);
                if (m[1] == "read") {
                    f.model.read(at, n);
                } else {
                    f.model.write(at, n);
                    ++f.writes;
                    f.bytesSent += n;
                }
            } else if (std::regex_search(line, m, call) && std::stoi(m[2]) == fd) {
                std::string what = m[1];
                long long n = std::stoll(m[3]);
                if (what == "read" && n > 0) {
                    f.model.read(pos, static_cast<std::uint64_t>(n));
                    pos += static_cast<std::uint64_t>(n);
                } else if (what == "write" && n > 0) {
                    f.model.write(pos, static_cast<std::uint64_t>(n));
                    pos += static_cast<std::uint64_t>(n);
                    ++f.writes;
                    f.bytesSent += static_cast<std::uint64_t>(n);
                } else if (what == "fsync" || what == "fdatasync") {
                    f.model.sync();
                    ++f.syncs;
                }
            }
        }
        if (f.writes == 0) {
            state.SkipWithError("no write of mcopy's found in the trace");
            return;
        }
        changed = changedSectors(before, readAll(image));
    }
    report(state, f, 362496, changed, false);
}
BENCHMARK(BM_McopyOntoADiskDrive)->Iterations(1)->Unit(benchmark::kMillisecond);

// From GO to the memory alert: the scan of n empty files.
void BM_ScanEmptyFiles(benchmark::State& state) {
    Folder folder;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        int fd = ::open((folder.root + "/SRC/E" + std::to_string(i) + ".DAT").c_str(),
                        O_CREAT | O_WRONLY, 0644);
        ::close(fd);
    }
    fs::current_path(folder.root);
    double total = 0;
    for (auto _ : state) {
        Clock::time_point t0, t1;
        bool rejected = false;
        tx::test::boot({.args = {"D:\\SRC"}});
        hl::instance().script({[&] {
                                   t0 = Clock::now();
                                   hl::press("g");
                               },
                               [&] {
                                   t1 = Clock::now();
                                   rejected = hl::screenContains("There is not enough memory for");
                                   hl::press("Enter");
                               },
                               [] { hl::press("q"); }});
        auto r = tx::test::run([] { TORNELIX::MAIN(); });
        if (r.scriptEnded || !rejected) {
            state.SkipWithError("the scan did not end in the memory alert");
            break;
        }
        state.SetIterationTime(seconds(t1 - t0));
        total += seconds(t1 - t0);
    }
    if (state.iterations() > 0)
        state.counters["per_entry_us"] = total * 1e6 / static_cast<double>(state.iterations()) / n;
}
BENCHMARK(BM_ScanEmptyFiles)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

BENCHMARK_MAIN();

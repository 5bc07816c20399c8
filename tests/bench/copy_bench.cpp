// The copy engine against mtools, side by side in one run: a full 354k image
// of mixed file sizes written onto a formatted 1.44 MB diskette image, gauge
// included, and `mcopy` of the same files into the same kind of image. The
// counter "ratio" is tornelix's time over mcopy's (the goal is under 0.5).
// Also the scan of a source directory of many empty files, which the memory
// check rejects before anything is read: it must grow linearly.
#include "platform/display/headless.h"
#include "platform/dos/fat/fat.h"
#include "program/settings.h"
#include "program/tornelix.h"
#include "tests/support/harness.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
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

struct MixedSource {
    Folder folder;
    std::vector<std::string> files;
    MixedSource() {
        unsigned seed = 1;
        for (auto size : mixedSizes()) {
            std::string name = folder.root + "/SRC/F" + std::to_string(seed) + ".BIN";
            std::string c(size, '\0');
            for (std::size_t i = 0; i < size; ++i) c[i] = static_cast<char>(i * seed + 7);
            std::ofstream(name, std::ios::binary) << c;
            files.push_back(name);
            ++seed;
        }
    }
};

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_WriteFullImageVersusMcopy(benchmark::State& state) {
    MixedSource src;
    const std::string image = src.folder.root + "/A.IMG";
    const std::string mimage = src.folder.root + "/M.IMG";
    fs::current_path(src.folder.root);
    double ours = 0, theirs = 0;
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
        // The image's sync runs once the program waits; it must not run into
        // mcopy's time.
        platform::dos::fat::waitForSync();

        formatted(mimage);
        std::string cmd = "mcopy -m -i '" + mimage + "'";
        for (const auto& f : src.files) cmd += " '" + f + "'";
        auto m0 = Clock::now();
        if (sh(cmd + " ::") != 0) {
            state.SkipWithError("mcopy failed");
            break;
        }
        double other = seconds(Clock::now() - m0);

        state.SetIterationTime(mine);
        ours += mine;
        theirs += other;
    }
    state.counters["mcopy_ms"] =
        benchmark::Counter(theirs * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 362496);
}
BENCHMARK(BM_WriteFullImageVersusMcopy)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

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

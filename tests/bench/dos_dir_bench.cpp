// Directory drive with large directories: a search over every entry, lookups of
// single names, and opening files must grow linearly with the entry count
// (per-entry cost flat), never quadratically.
#include "platform/dos/dos.h"
#include "tests/support/harness.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace dos = platform::dos;

namespace {

// Creates a temporary host directory of n empty files, points drive D: at it, and records the name
// the drive reports for each entry. It owns the directory and removes it on destruction.
struct BigDir {
    std::string root;
    std::vector<std::string> dosNames;
    explicit BigDir(int n) {
        char t[] = "/tmp/tornelix-bench-XXXXXX";
        root = ::mkdtemp(t);
        // half plain 8.3 names, half long names that need aliases
        for (int i = 0; i < n; ++i) {
            // For example, i = 3 gives F3.DAT and i = 4 gives "long file name 4.data".
            std::string name = i % 2 ? "F" + std::to_string(i) + ".DAT"
                                     : "long file name " + std::to_string(i) + ".data";
            int fd = ::open((root + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
            ::close(fd);
        }
        ::setenv("TORNELIX_DRIVE_D", root.c_str(), 1);
        tx::test::boot();
        dos::SearchRec s{};
        dos::findFirst("D:\\*.*", 63, s);
        while (dos::DosError == 0) {
            // Kept as the drive returns them, so that the lookup and open benchmarks can use the
            // aliases of the long names without working them out.
            dosNames.push_back(s.name.str());
            dos::findNext(s);
        }
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~BigDir() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// Builds the directory for each size once and keeps it until the program exits, so the benchmarks
// share it. The drive variable is set again on each call because a directory of another size may
// have been selected since; callers boot afterwards.
BigDir& dirOf(int n) {
    static std::map<int, std::unique_ptr<BigDir>> dirs;
    auto& d = dirs[n];
    if (!d) d = std::make_unique<BigDir>(n);
    ::setenv("TORNELIX_DRIVE_D", d->root.c_str(), 1);
    return *d;
}

void BM_SearchAll(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    BigDir& d = dirOf(n);
    tx::test::boot(); // a fresh drive: the first search reads the directory
    std::size_t found = 0;
    for (auto _ : state) {
        dos::SearchRec s{};
        dos::findFirst("D:\\*.*", 63, s);
        found = 0;
        // DosError is the end condition for both calls: a failed first search skips the loop, and
        // a failed next search ends it.
        while (dos::DosError == 0) {
            ++found;
            dos::findNext(s);
        }
    }
    if (found != d.dosNames.size()) state.SkipWithError("search lost entries");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}

// Times a single findFirst on a fresh drive. It still counts n items per iteration, because the
// index built for it covers the whole directory.
void BM_FirstSearchAfterChange(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    BigDir& d = dirOf(n);
    tx::test::boot();
    for (auto _ : state) {
        state.PauseTiming();
        tx::test::boot(); // nothing cached: the index is built again
        state.ResumeTiming();
        dos::SearchRec s{};
        dos::findFirst("D:\\*.*", 63, s);
        benchmark::DoNotOptimize(s);
    }
    (void)d;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}

// One iteration looks up all n names. Going from 1000 to 10000 entries should therefore take about
// ten times as long; a scan of the directory for each name would make it about a hundred.
void BM_LookupEachName(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    BigDir& d = dirOf(n);
    tx::test::boot();
    for (auto _ : state) {
        for (const auto& name : d.dosNames) {
            dos::SearchRec s{};
            dos::findFirst("D:\\" + name, 63, s);
            if (dos::DosError) {
                state.SkipWithError("a name was not found");
                return;
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}

void BM_OpenCloseEachName(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    BigDir& d = dirOf(n);
    tx::test::boot();
    for (auto _ : state) {
        for (const auto& name : d.dosNames) {
            std::uint16_t h;
            if (dos::openFile("D:\\" + name, dos::OPEN_READ, h)) {
                state.SkipWithError("open failed");
                return;
            }
            // Closing inside the loop keeps at most one file open, however large the directory is.
            if (dos::closeFile(h)) {
                state.SkipWithError("close failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}

// Creating one file after another in the big directory, as a copy does.
void BM_CreateEraseInBigDir(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    dirOf(n);
    tx::test::boot();
    int k = 0;
    for (auto _ : state) {
        // The remainder limits the base name to eight characters, NEW99999 at the longest. Names
        // can repeat after that because each file is erased before the next is created.
        std::string name = "D:\\NEW" + std::to_string(k++ % 100000) + ".TMP";
        std::uint16_t h;
        if (dos::createFile(name, 0, h)) {
            state.SkipWithError("create failed");
            return;
        }
        // The erase runs only once the close has succeeded, and it keeps the directory at n
        // entries between iterations.
        if (dos::closeFile(h) || dos::eraseFile(name)) {
            state.SkipWithError("close or erase failed");
            return;
        }
    }
}

BENCHMARK(BM_SearchAll)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSearchAfterChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupEachName)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCloseEachName)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
// In microseconds, since an iteration handles one file here and not the whole directory; its time
// should stay flat between the two sizes.
BENCHMARK(BM_CreateEraseInBigDir)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// The end of the diskette drives' use of their media when the program waits,
// run beside the program, and what every later call of a drive waits for.
#include "platform/dos/fat/disk.h"

#include <chrono>
#include <future>
#include <system_error>

namespace platform::dos::fat {

namespace {

// Counts top-level calls of every diskette drive; a keyboard poll that sees
// the same count as the poll before it is part of a wait.
std::uint64_t g_calls = 0;
std::uint64_t g_callsAtLastPoll = 0;

// The end of a use at a wait runs beside the program, which shows its screen
// meanwhile; every later call of a diskette drive first waits for it.
std::future<void>& runningSync() {
    static auto* f = new std::future<void>;
    return *f;
}

} // namespace

// Never destroyed: drives in static tables go away at exit after
// function-local statics would.
std::vector<Disk*>& allDisks() {
    static auto* all = new std::vector<Disk*>;
    return *all;
}

void countCall() {
    ++g_calls;
}

void waitForSync() {
    auto& f = runningSync();
    if (f.valid()) f.get();
}

} // namespace platform::dos::fat

namespace platform::dos {

void syncMedia(bool idle) {
    using namespace fat;
    if (idle) {
        bool waiting = g_calls == g_callsAtLastPoll;
        g_callsAtLastPoll = g_calls;
        if (!waiting) return;
    }
    auto& running = runningSync();
    if (running.valid()) {
        if (running.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        running.get();
    }
    std::vector<Disk*> disks;
    for (Disk* d : allDisks())
        if (d->needsFinish()) disks.push_back(d);
    if (disks.empty()) return;
    auto work = [disks] {
        for (Disk* d : disks) d->finishUse();
    };
    try {
        running = std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        work(); // no thread to be had: here
    }
}

void releaseMedia() {
    using namespace fat;
    waitForSync();
    for (Disk* d : allDisks()) d->finishUse();
}

} // namespace platform::dos

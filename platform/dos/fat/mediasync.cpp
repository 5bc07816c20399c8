// The end of the diskette drives' use of their media when the program waits.
#include "platform/dos/fat/disk.h"

namespace platform::dos::fat {

namespace {

// Counts top-level calls of every diskette drive; a keyboard poll that sees
// the same count as the poll before it is part of a wait.
std::uint64_t g_calls = 0;
std::uint64_t g_callsAtLastPoll = 0;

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

} // namespace platform::dos::fat

namespace platform::dos {

// Here, at the wait itself: a poll has shown the screen before it comes, so
// the operator sees the prompt while the last of a copy goes out, and the
// drives are free for whoever comes next once it returns.
void syncMedia(bool idle) {
    using namespace fat;
    if (idle) {
        bool waiting = g_calls == g_callsAtLastPoll;
        g_callsAtLastPoll = g_calls;
        if (!waiting) return;
    }
    for (Disk* d : allDisks())
        if (d->needsFinish()) d->finishUse();
}

void releaseMedia() {
    for (fat::Disk* d : fat::allDisks()) d->finishUse();
}

} // namespace platform::dos

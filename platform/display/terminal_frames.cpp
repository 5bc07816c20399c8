// The terminal back end at work: frames at a limited rate, key waits that
// block briefly on the terminal instead of spinning, delays and the bell.
#include "platform/display/terminal.h"
#include "platform/display/terminal_shared.h"
#include "platform/pc/bios.h"
#include "platform/pc/keys.h"
#include "platform/pc/layout.h"
#include "platform/pc/memory.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <linux/kd.h>
#include <linux/keyboard.h>
#include <linux/tiocl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace platform::display::terminal {

namespace {

constexpr std::int64_t MIN_FRAME_MS = 16;  // about 60 frames a second at most
constexpr std::int64_t TICK_MS = 10;       // long work looks at the terminal this often
constexpr int BLOCK_MS = 200;              // an idle key wait sleeps this long at most
constexpr int BUSY_POLLS = 3;              // empty polls in a row that make a busy wait
constexpr std::int64_t BUSY_GAP_US = 5000; // ... with no more than this between them

} // namespace

void Terminal::updateConsoleState() {
    if (!linuxConsole_) return;
    char leds = 0;
    std::uint8_t flags = bios::kbdShiftFlags();
    if (::ioctl(IN, KDGKBLED, &leds) == 0) {
        std::uint8_t locks = 0;
        if (leds & K_SCROLLLOCK) locks |= term::BIOS_SCROLL;
        if (leds & K_NUMLOCK) locks |= term::BIOS_NUM;
        if (leds & K_CAPSLOCK) locks |= term::BIOS_CAPS;
        flags = static_cast<std::uint8_t>((flags & 0x8F) | locks);
    }
    char arg = TIOCL_GETSHIFTSTATE;
    if (::ioctl(IN, TIOCLINUX, &arg) == 0) {
        unsigned held = 0;
        std::uint8_t bits = 0;
        if (arg & (1 << KG_SHIFT)) held |= term::MOD_SHIFT, bits |= term::BIOS_LSHIFT;
        if (arg & (1 << KG_CTRL)) held |= term::MOD_CTRL, bits |= term::BIOS_CTRL;
        if (arg & (1 << KG_ALT)) held |= term::MOD_ALT, bits |= term::BIOS_ALT;
        decoder_.setHeldModifiers(held);
        flags = static_cast<std::uint8_t>((flags & 0xF0) | bits);
    }
    bios::setShiftFlags(flags);
}

void Terminal::deliver(const std::vector<term::InputEvent>& evs) {
    // Typed at the notice of a terminal too small for the screen: no key acts
    // on a screen the operator cannot see, but a stop, which ends work and
    // never starts any. It comes as Ctrl+C, which nowhere writes (an Esc at
    // the Erase question would keep the files and go on to write). The
    // terminal's answers still count.
    bool unseen = started_ && !renderer_.fits();
    for (auto e : evs) {
        // the first event after a question is what the sequence begun before it made
        const auto keepPending = std::exchange(keepPending_, nullptr);
        if (e.kind == term::InputEvent::DeviceAttributes) {
            answerPending_ = false;
            continue;
        }
        const bool stop = e.kind == term::InputEvent::KeyWord && keys::isStopWord(e.word);
        if ((unseen || stopsOnly_) && e.kind == term::InputEvent::KeyWord && !stop) continue;
        if (unseen && stop) e.word = keys::CTRL_C_WORD;
        if (keepPending && e.kind == term::InputEvent::KeyWord && !keepPending(e.word)) continue;
        if (!keys_.add(e)) tone(440); // the program has stopped reading
    }
    // a sequence that ended as nothing (a dropped report) leaves no key to filter
    if (!decoder_.deadline()) keepPending_ = nullptr;
    if (!unseen) keys_.feed();
}

void Terminal::discardTypeAhead(bool (*keep)(std::uint16_t word)) {
    if (!started_) return;
    service();
    // What the terminal holds now was typed before the question could be
    // seen (a paste that goes on is cut off at a bound); what comes once the
    // frame is out may answer it, however fast it follows.
    for (int reads = 0; reads < 256 && readInput(0); ++reads) {
    }
    keys_.discard(keep);
    keys_.feed();
    // Not timed out here: the rest of a sequence may be on its way, and a
    // cut one must not become an Esc that stops.
    keepPending_ = decoder_.deadline() ? keep : nullptr;
    render(true);
}

int Terminal::waitTimeout(int want) const {
    std::int64_t now = monoMs();
    std::int64_t t = want;
    if (auto d = decoder_.deadline()) t = std::min(t, std::max<std::int64_t>(*d - now, 0));
    if (framePending_) t = std::min(t, std::max<std::int64_t>(lastFrame_ + MIN_FRAME_MS - now, 0));
    return static_cast<int>(t);
}

bool Terminal::readInput(int timeoutMs) {
    struct pollfd pf[2] = {{IN, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    int r = ::poll(pf, g_wake[0] >= 0 ? 2 : 1, timeoutMs);
    if (r > 0 && (pf[1].revents & POLLIN)) {
        char junk[64];
        while (::read(g_wake[0], junk, sizeof junk) > 0) {
        }
    }
    updateConsoleState();
    // the size the keys were typed at decides whether they count
    if (g_winch) applyResize();
    bool got = false;
    if (r > 0 && (pf[0].revents & POLLIN)) {
        char buf[4096];
        ssize_t n = ::read(IN, buf, sizeof buf);
        got = n > 0;
        if (n > 0) {
            inInput_ = true;
            deliver(decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), monoMs()));
            inInput_ = false;
        } else if ((n == 0 || (errno != EINTR && errno != EAGAIN)) && !g_exitSignal) {
            // the end of the terminal's input: it has gone as with a hang-up
            g_exitSignal = SIGHUP;
        }
    } else if (r > 0 && (pf[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !g_exitSignal) {
        g_exitSignal = SIGHUP; // the terminal went away
    }
    inInput_ = true;
    deliver(decoder_.timeout(monoMs()));
    inInput_ = false;
    return got;
}

void Terminal::render(bool force) {
    if (!started_) return;
    std::int64_t now = monoMs();
    if (!force && now - lastFrame_ < MIN_FRAME_MS) {
        framePending_ = true;
        return;
    }
    framePending_ = false;
    auto& m = pc::mem();
    int page = bios::displayPage();
    std::uint32_t base = static_cast<std::uint32_t>(bios::videoSegment()) * 16 +
                         static_cast<std::uint32_t>(page) * pc::PAGE_STRIDE;
    int row, col;
    std::uint16_t shape;
    bios::getCursorPos(page, row, col, shape);
    term::FrameInput in;
    in.cells = m.span(base, pc::PAGE_BYTES);
    in.mono = bios::videoMode() == 7;
    in.blink = bios::blinkEnabled();
    in.cursorRow = row;
    in.cursorCol = col;
    in.cursorVisible = !bios::cursorHidden();
    in.underlineCursor = term::underlineCursor(shape, in.mono);
    std::string out = renderer_.frame(in);
    if (!out.empty()) {
        put(out);
        lastFrame_ = now;
    }
    if (renderer_.shapeSent() && !resetHasShape_) buildReset();
}

void Terminal::idle(int emptyPolls) {
    if (!started_) {
        if (emptyPolls < 2 || finished_) return;
        start();
        if (!started_) return;
    }
    service();
    bellRung_ = false;
    keys_.releaseMods();
    keys_.feed();
    if (bios::kbdCount() > 0) return;
    render(false);
    // polls back to back are a wait loop; polls between pieces of work are not
    bool busy = emptyPolls >= BUSY_POLLS && monoUs() - lastIdle_ < BUSY_GAP_US;
    readInput(busy ? waitTimeout(BLOCK_MS) : 0);
    render(false);
    service();
    lastIdle_ = monoUs();
}

void Terminal::takeTyped() {
    if (!started_) return;
    service();
    readInput(0);
    keys_.feed();
}

void Terminal::waitKey() {
    if (!started_) {
        // a key before the screen is set up (the usage screen): raw, no alternate screen
        std::fflush(stdout);
        decoder_.setEraseByte(g_saved.c_cc[VERASE] == 0x08 ? 0x08 : 0x7F);
        setRaw(true);
        while (bios::kbdCount() == 0) {
            readInput(waitTimeout(BLOCK_MS));
            service();
            keys_.feed();
            if (!g_raw) break; // not attached to a terminal we can read
        }
        setRaw(false);
        return;
    }
    service();
    bellRung_ = false;
    keys_.feed();
    while (bios::kbdCount() == 0) {
        render(false);
        readInput(waitTimeout(BLOCK_MS));
        keys_.feed();
        service();
    }
    render(false);
}

void Terminal::present() {
    render(false);
}

void Terminal::tick() {
    if (!started_) return;
    std::int64_t now = monoMs();
    if (now - lastTick_ < TICK_MS) return;
    lastTick_ = now;
    // an exit signal waits for the next key wait or delay: the halt must not cut a
    // file operation in two
    service(false);
    readInput(0);
    render(false);
}

void Terminal::delay(unsigned ms) {
    if (!started_ && !finished_ && !inInput_) start();
    std::int64_t end = monoMs() + ms;
    if (inInput_ || !started_) {
        // inside our own key delivery (the full-buffer beep), or with no screen
        struct timespec ts = {static_cast<time_t>(ms / 1000),
                              static_cast<long>(ms % 1000) * 1000000};
        while (::nanosleep(&ts, &ts) < 0 && errno == EINTR) {
        }
        return;
    }
    service();
    render(false);
    for (std::int64_t left; (left = end - monoMs()) > 0;) {
        readInput(waitTimeout(static_cast<int>(left)));
        render(false);
        service();
    }
}

void Terminal::tone(unsigned hz) {
    if (!started_ && !finished_ && !inInput_) start();
    if (hz == 0 || bellRung_) return;
    bellRung_ = true;
    put("\a");
}

} // namespace platform::display::terminal

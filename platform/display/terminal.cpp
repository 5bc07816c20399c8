#include "platform/display/terminal.h"

#include "platform/display/terminal_info.h"
#include "platform/pc/bios.h"
#include "platform/pc/layout.h"
#include "platform/pc/memory.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/keyboard.h>
#include <linux/tiocl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform::display::terminal {

namespace {

constexpr int IN = 0, OUT = 1;
constexpr std::int64_t MIN_FRAME_MS = 16;  // about 60 frames a second at most
constexpr std::int64_t TICK_MS = 10;       // long work looks at the terminal this often
constexpr int BLOCK_MS = 200;              // an idle key wait sleeps this long at most
constexpr int BUSY_POLLS = 3;              // empty polls in a row that make a busy wait
constexpr std::int64_t BUSY_GAP_US = 5000; // ... with no more than this between them
constexpr int DRAIN_MS = 150;              // the wait for the cursor report at exit

// --- what the signal handlers may touch ---
volatile sig_atomic_t g_exitSignal = 0;
volatile sig_atomic_t g_exiting = 0;
volatile sig_atomic_t g_winch = 0;
volatile sig_atomic_t g_resumed = 0;
volatile sig_atomic_t g_raw = 0;        // our termios is in force
volatile sig_atomic_t g_screen = 0;     // alternate screen and keyboard modes are on
volatile sig_atomic_t g_handedOver = 0; // a child program has the terminal
volatile sig_atomic_t g_tstpRaw = 0, g_tstpScreen = 0;
struct termios g_saved, g_rawTermios;
volatile sig_atomic_t g_haveSaved = 0;
int g_wake[2] = {-1, -1};
char g_reset[512];
std::size_t g_resetLen = 0;
char g_setup[512];
std::size_t g_setupLen = 0;
struct sigaction g_oldCrash[65];
bool g_attached = false;
alignas(16) char g_altStack[64 * 1024];

void rawWrite(const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(OUT, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                struct pollfd pf = {OUT, POLLOUT, 0};
                if (::poll(&pf, 1, 1000) <= 0) return;
                continue;
            }
            return; // the terminal is gone
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void wake() {
    if (g_wake[1] >= 0) {
        char c = 1;
        [[maybe_unused]] ssize_t r = ::write(g_wake[1], &c, 1);
    }
}

// signal-safe: the prebuilt reset and the saved termios
void emergencyRestore() {
    if (g_screen) rawWrite(g_reset, g_resetLen);
    if (g_raw && g_haveSaved) ::tcsetattr(IN, TCSANOW, &g_saved);
    g_screen = 0;
    g_raw = 0;
}

void onExitSignal(int sig) {
    int e = errno;
    if (g_handedOver && (sig == SIGINT || sig == SIGQUIT)) {
        errno = e; // the child's keys, not ours
        return;
    }
    if (g_exiting || g_exitSignal) {
        // asked twice, or while already on the way out: leave now
        emergencyRestore();
        ::_exit(128 + sig);
    }
    g_exitSignal = sig;
    wake();
    errno = e;
}

void onWinch(int) {
    int e = errno;
    g_winch = 1;
    wake();
    errno = e;
}

// signal-safe: our terminal modes again after a stop, the repaint is the main loop's
void resumeAfterStop() {
    if (g_handedOver) return;
    if (g_tstpRaw || g_raw) {
        ::tcsetattr(IN, TCSANOW, &g_rawTermios);
        g_raw = 1;
    }
    if (g_tstpScreen) {
        rawWrite(g_setup, g_setupLen);
        g_screen = 1;
    }
    g_tstpRaw = 0;
    g_tstpScreen = 0;
    g_resumed = 1;
    wake();
}

void onCont(int) {
    int e = errno;
    resumeAfterStop();
    errno = e;
}

void onTstp(int) {
    int e = errno;
    if (!g_handedOver) {
        g_tstpScreen = g_screen;
        g_tstpRaw = g_raw;
        emergencyRestore();
    }
    struct sigaction dfl = {}, mine = {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGTSTP, &dfl, &mine);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &s, nullptr);
    ::raise(SIGTSTP); // stops here until SIGCONT
    ::sigaction(SIGTSTP, &mine, nullptr);
    // an orphaned process group is not stopped: then no SIGCONT comes either
    if (g_tstpRaw || g_tstpScreen) resumeAfterStop();
    errno = e;
}

void onCrash(int sig, siginfo_t* info, void*) {
    emergencyRestore();
    ::sigaction(sig, &g_oldCrash[sig], nullptr);
    // a fault comes back when the instruction runs again; a sent signal must be sent again
    if (info == nullptr || info->si_code <= 0) ::raise(sig);
}

std::int64_t monoUs() {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::int64_t monoMs() {
    return monoUs() / 1000;
}

void copyTo(char* dst, std::size_t cap, std::size_t& len, const std::string& s) {
    len = std::min(s.size(), cap);
    std::memcpy(dst, s.data(), len);
}

void installSignals() {
    struct sigaction sa = {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onExitSignal;
    for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::sigaction(s, &sa, nullptr);
    sa.sa_handler = onWinch;
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &sa, nullptr);
    sa.sa_handler = onTstp;
    ::sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = onCont;
    ::sigaction(SIGCONT, &sa, nullptr);

    stack_t st = {};
    st.ss_sp = g_altStack;
    st.ss_size = sizeof g_altStack;
    ::sigaltstack(&st, nullptr);
    struct sigaction cr = {};
    sigemptyset(&cr.sa_mask);
    cr.sa_sigaction = onCrash;
    cr.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(s, &cr, &g_oldCrash[s]);
}

} // namespace

bool available() {
    return ::isatty(IN) && ::isatty(OUT);
}

int colors() {
    return term::termInfo().colors;
}

Terminal& instance() {
    static Terminal* t = new Terminal();
    return *t;
}

Terminal::Terminal() {
    const auto& ti = term::termInfo();
    term::RenderCaps caps;
    caps.colors = ti.colors;
    caps.cursorShape = ti.cursorShape;
    caps.hideCursor = ti.civis;
    caps.showCursor = ti.cnorm;
    renderer_.setCaps(caps);
    smcup_ = ti.smcup;
    rmcup_ = ti.rmcup;
    cursorReset_ = ti.cursorReset;
}

void Terminal::put(const std::string& s) {
    if (s.empty()) return;
    rawWrite(s.data(), s.size());
    written_ += s.size();
}

void Terminal::setRaw(bool on) {
    if (!g_haveSaved) return;
    if (on && !g_raw) {
        ::tcsetattr(IN, TCSANOW, &g_rawTermios);
        g_raw = 1;
    } else if (!on && g_raw) {
        ::tcsetattr(IN, TCSAFLUSH, &g_saved);
        g_raw = 0;
    }
}

void Terminal::querySize() {
    struct winsize ws = {};
    if (::ioctl(OUT, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        renderer_.setSize(ws.ws_row, ws.ws_col);
}

void Terminal::start() {
    if (started_ || finished_ || !g_attached) return;
    std::fflush(stdout); // plain output so far comes before the screen
    setRaw(true);
    char leds;
    linuxConsole_ = ::ioctl(IN, KDGKBLED, &leds) == 0;
    keys_.setLinuxConsole(linuxConsole_);
    // the Linux console takes private sequences it does not know for others
    setupKeys_ = "\x1b[?7l\x1b[?2004h";
    resetKeys_ = "\x1b[?2004l\x1b[?7h";
    if (!linuxConsole_) {
        setupKeys_ += "\x1b[>4;1m\x1b[>1u\x1b[?u";
        resetKeys_ = "\x1b[<u\x1b[>4;0m" + resetKeys_;
    }
    std::string setup = smcup_ + setupKeys_;
    // without an alternate screen, leave a clean one behind
    std::string reset = resetKeys_ + "\x1b[0m" + cursorReset_ + term::termInfo().cnorm +
                        (rmcup_.empty() ? std::string("\x1b[H\x1b[2J") : rmcup_);
    copyTo(g_setup, sizeof g_setup, g_setupLen, setup);
    copyTo(g_reset, sizeof g_reset, g_resetLen, reset);
    decoder_.reset();
    decoder_.setEraseByte(g_saved.c_cc[VERASE] == 0x08 ? 0x08 : 0x7F);
    put(setup);
    g_screen = 1;
    started_ = true;
    renderer_.invalidate();
    querySize();
    render(true);
}

void Terminal::teardown() {
    put(std::string(g_reset, g_resetLen));
    g_screen = 0;
    // whatever the user typed ahead, and late answers of the terminal, stay here:
    // everything before the cursor report is ours
    decoder_.expectCursorReport(true);
    put("\x1b[6n");
    std::int64_t end = monoMs() + DRAIN_MS;
    bool done = false;
    char buf[512];
    while (!done) {
        std::int64_t left = end - monoMs();
        if (left <= 0) break;
        struct pollfd pf = {IN, POLLIN, 0};
        int r = ::poll(&pf, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || !(pf.revents & POLLIN)) break;
        ssize_t n = ::read(IN, buf, sizeof buf);
        if (n <= 0) break;
        for (const auto& e :
             decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), monoMs()))
            if (e.kind == term::InputEvent::CursorReport) done = true;
    }
    decoder_.reset();
    setRaw(false);
}

void Terminal::stop() {
    if (started_) {
        teardown();
        started_ = false;
    }
    setRaw(false);
}

void Terminal::handOver() {
    wasStarted_ = started_;
    stop();
    // The child starts on a clear screen with the cursor at the top left, as
    // a program run from DOS does.
    if (g_attached && !finished_) put("\x1b[H\x1b[2J");
    g_handedOver = 1;
}

void Terminal::takeBack() {
    g_handedOver = 0;
    if (wasStarted_) start();
    wasStarted_ = false;
}

void Terminal::service(bool mayExit) {
    if (g_exitSignal && mayExit) {
        int sig = g_exitSignal;
        g_exitSignal = 0;
        g_exiting = 1;
        restore();
        endProgram(128 + sig);
    }
    if (g_winch) {
        g_winch = 0;
        querySize();
        if (started_) render(true);
    }
    if (g_resumed) {
        g_resumed = 0;
        if (started_) {
            renderer_.invalidate();
            querySize();
            render(true);
        }
    }
}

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
    for (const auto& e : evs)
        if (!keys_.add(e)) tone(440); // the program has stopped reading
    keys_.feed();
}

int Terminal::waitTimeout(int want) const {
    std::int64_t now = monoMs();
    std::int64_t t = want;
    if (auto d = decoder_.deadline()) t = std::min(t, std::max<std::int64_t>(*d - now, 0));
    if (framePending_) t = std::min(t, std::max<std::int64_t>(lastFrame_ + MIN_FRAME_MS - now, 0));
    return static_cast<int>(t);
}

void Terminal::readInput(int timeoutMs) {
    struct pollfd pf[2] = {{IN, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    int r = ::poll(pf, g_wake[0] >= 0 ? 2 : 1, timeoutMs);
    if (r > 0 && (pf[1].revents & POLLIN)) {
        char junk[64];
        while (::read(g_wake[0], junk, sizeof junk) > 0) {
        }
    }
    updateConsoleState();
    if (r > 0 && (pf[0].revents & POLLIN)) {
        char buf[4096];
        ssize_t n = ::read(IN, buf, sizeof buf);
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

DateTime Terminal::now() {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    ::localtime_r(&ts.tv_sec, &tm);
    DateTime d;
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.dayOfWeek = tm.tm_wday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    d.second = std::min(tm.tm_sec, 59);
    d.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
    return d;
}

void attach() {
    if (g_attached) return;
    if (::tcgetattr(IN, &g_saved) == 0) {
        g_rawTermios = g_saved;
        auto& t = g_rawTermios;
        t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                            ICRNL | IXON | IXOFF);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        g_haveSaved = 1;
    }
    if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
    instance();
    installSignals();
    g_attached = true;
    install(&instance());
    std::atexit(restore); // whoever ends the process without a halt
}

void restore() {
    if (!g_attached) return;
    instance().finish();
}

} // namespace platform::display::terminal

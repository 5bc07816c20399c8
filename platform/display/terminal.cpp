// The terminal back end's life cycle: attached at start, the terminal taken
// at the first real wait, handed to a child and back, put back for good.
#include "platform/display/terminal.h"

#include "platform/display/terminal_info.h"
#include "platform/display/terminal_shared.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform::display::terminal {

namespace {

// How long the terminal may take to answer the queries sent with the set-up;
// one that has not answered by then is taken never to answer.
constexpr std::int64_t ANSWER_WAIT_MS = 2000;
constexpr long ESC_DELAY_MAX_MS = 10000;
bool g_attached = false;

struct Settings {
    std::int64_t escDelay = term::Decoder::DEFAULT_ESC_DELAY_MS;
    bool meta8 = false;
    term::Charset charset;
    std::vector<std::string> notes;
};

Settings readSettings() {
    Settings st;
    st.charset = term::charsetNamed(term::localeCodeset());
    if (const char* v = std::getenv("ESCDELAY"); v && *v) {
        char* end = nullptr;
        errno = 0;
        long ms = std::strtol(v, &end, 10);
        if (*end == 0 && errno == 0 && ms >= 0 && ms <= ESC_DELAY_MAX_MS)
            st.escDelay = ms;
        else
            st.notes.push_back(std::string("ESCDELAY=") + v + " is not a number of milliseconds " +
                               "from 0 to " + std::to_string(ESC_DELAY_MAX_MS) + "; using " +
                               std::to_string(st.escDelay));
    }
    // a byte of the upper half is Alt with its key only where the locale has no
    // characters there and the terminal has a meta key, unless asked otherwise
    st.meta8 = !st.charset.utf8 && term::termInfo().metaKey &&
               std::all_of(st.charset.upper.begin(), st.charset.upper.end(),
                           [](char32_t u) { return u == 0; });
    if (const char* v = std::getenv("TORNELIX_META"); v && *v) {
        if (!::strcasecmp(v, "8bit"))
            st.meta8 = true;
        else if (!::strcasecmp(v, "escape"))
            st.meta8 = false;
        else
            st.notes.push_back(
                std::string("TORNELIX_META=") + v + " is not 8bit or escape; " +
                (st.meta8 ? "Alt is the eighth bit" : "Alt is an ESC before the key"));
    }
    return st;
}

const Settings& settings() {
    static const Settings s = readSettings();
    return s;
}

void copyTo(char* dst, std::size_t cap, std::size_t& len, const std::string& s) {
    len = std::min(s.size(), cap);
    std::memcpy(dst, s.data(), len);
}

} // namespace

bool available() {
    return ::isatty(IN) && ::isatty(OUT);
}

int colors() {
    return term::termInfo().colors;
}

std::optional<std::string> unsuitable() {
    const auto& ti = term::termInfo();
    if (ti.addressable) return std::nullopt;
    return "TERM=" + ti.name +
           " cannot place the cursor; Tornelix needs a terminal that can (an xterm, the Linux "
           "console, a VT100 or the like)";
}

std::vector<std::string> notes() {
    std::vector<std::string> n = settings().notes;
    const auto& ti = term::termInfo();
    if (!ti.known)
        n.push_back((ti.name.empty() ? std::string("TERM is not set")
                                     : "TERM=" + ti.name + " has no terminfo entry here") +
                    "; the screen is drawn as for an xterm with 8 colours");
    return n;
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
    const auto& st = settings();
    caps.glyphs = term::glyphsFor(st.charset, ti.acsc, ti.smacs, ti.rmacs);
    if (caps.glyphs.usesAcs()) enacs_ = ti.enacs;
    renderer_.setCaps(caps);
    smcup_ = ti.smcup;
    rmcup_ = ti.rmcup;
    cursorReset_ = ti.cursorReset;
    decoder_.setEscDelay(st.escDelay);
    decoder_.setCharset(st.charset);
    decoder_.setMeta8(st.meta8);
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
        // the keyboard protocol's flags are asked for; the device attributes
        // after them are answered by every terminal, and in order
        setupKeys_ += "\x1b[>4;1m\x1b[>1u\x1b[?u\x1b[c";
        resetKeys_ = "\x1b[<u\x1b[>4;0m" + resetKeys_;
    }
    std::string setup = smcup_ + enacs_ + setupKeys_;
    copyTo(g_setup, sizeof g_setup, g_setupLen, setup);
    buildReset();
    decoder_.reset();
    decoder_.setEraseByte(g_saved.c_cc[VERASE] == 0x08 ? 0x08 : 0x7F);
    put(setup);
    if (!linuxConsole_) expectAnswers();
    g_screen = 1;
    started_ = true;
    renderer_.invalidate();
    querySize();
    render(true);
}

void Terminal::expectAnswers() {
    answerPending_ = true;
    answerDeadline_ = monoMs() + ANSWER_WAIT_MS;
}

// The reset for the exit and the signal handlers; the cursor's shape is put
// back only once the program has set one.
void Terminal::buildReset() {
    resetHasShape_ = renderer_.shapeSent();
    const auto& g = renderer_.caps().glyphs;
    std::string reset = g.acsOff + resetKeys_ + "\x1b[0m" + (resetHasShape_ ? cursorReset_ : "") +
                        term::termInfo().cnorm +
                        // without an alternate screen, leave a clean one behind
                        (rmcup_.empty() ? std::string("\x1b[H\x1b[2J") : rmcup_);
    copyTo(g_reset, sizeof g_reset, g_resetLen, reset);
}

void Terminal::teardown() {
    put(std::string(g_reset, g_resetLen));
    g_screen = 0;
    // the answers to our queries are ours, not the next program's: read up to
    // the device attributes, which come last
    inInput_ = true; // a full keyboard buffer beeps here without drawing again
    char buf[512];
    while (answerPending_) {
        std::int64_t left = answerDeadline_ - monoMs();
        if (left <= 0) break;
        struct pollfd pf = {IN, POLLIN, 0};
        int r = ::poll(&pf, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || !(pf.revents & POLLIN)) break;
        ssize_t n = ::read(IN, buf, sizeof buf);
        if (n <= 0) break;
        deliver(decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), monoMs()));
    }
    answerPending_ = false;
    // The rest of a sequence would come to the next program: what is held is
    // what was typed, an Esc most often.
    if (auto d = decoder_.deadline()) deliver(decoder_.timeout(*d));
    inInput_ = false;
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
    // What is typed until the child runs is not for the program, but a stop
    // is: an Esc typed while the images of a series are made must be there
    // when the next one is looked at.
    stopsOnly_ = true;
    if (started_)
        for (int reads = 0; reads < 256 && readInput(0); ++reads) {
        }
    stop();
    stopsOnly_ = false;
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

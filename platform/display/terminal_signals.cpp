// The terminal back end's signals: the handlers, which only set flags, wake
// the key wait and put the terminal back with what is signal-safe, and what
// the back end does with them at its next key wait, delay or tick.
#include "platform/display/terminal.h"
#include "platform/display/terminal_shared.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace platform::display::terminal {

volatile sig_atomic_t g_exitSignal = 0;
volatile sig_atomic_t g_exiting = 0;
volatile sig_atomic_t g_winch = 0;
volatile sig_atomic_t g_resumed = 0;
volatile sig_atomic_t g_raw = 0;
volatile sig_atomic_t g_screen = 0;
volatile sig_atomic_t g_handedOver = 0;
struct termios g_saved, g_rawTermios;
volatile sig_atomic_t g_haveSaved = 0;
int g_wake[2] = {-1, -1};
char g_reset[512];
std::size_t g_resetLen = 0;
char g_setup[512];
std::size_t g_setupLen = 0;

namespace {

volatile sig_atomic_t g_tstpRaw = 0, g_tstpScreen = 0;
struct sigaction g_oldCrash[65];
alignas(16) char g_altStack[64 * 1024];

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

void onExitSignal(int sig, siginfo_t* info, void*) {
    int e = errno;
    // Typed at the terminal while a child has it: the child's keys, not ours.
    // Sent to the program (kill), it ends the program once the child is done.
    bool fromTerminal = info && info->si_code == SI_KERNEL;
    if (g_handedOver && fromTerminal && (sig == SIGINT || sig == SIGQUIT)) {
        errno = e;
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

} // namespace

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

void installSignals() {
    struct sigaction sa = {};
    sigemptyset(&sa.sa_mask);
    sa.sa_sigaction = onExitSignal;
    sa.sa_flags = SA_SIGINFO;
    for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::sigaction(s, &sa, nullptr);
    sa.sa_flags = 0;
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

void Terminal::service(bool mayExit) {
    if (g_exitSignal && mayExit) {
        int sig = g_exitSignal;
        g_exitSignal = 0;
        g_exiting = 1;
        restore();
        endProgram(128 + sig);
    }
    if (g_winch) applyResize();
    if (g_resumed) {
        g_resumed = 0;
        if (started_) {
            if (!linuxConsole_) expectAnswers(); // the set-up asked again
            renderer_.invalidate();
            querySize();
            render(true);
        }
    }
}

void Terminal::applyResize() {
    g_winch = 0;
    querySize();
    if (started_) render(true);
}

} // namespace platform::display::terminal

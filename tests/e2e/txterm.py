"""End-to-end harness: runs a program in a pseudo-terminal and reads its screen
through a terminal emulator (pyte), as a user's terminal would show it.

    with Term([binary, "--flag"], env={"HOME": tmp}) as t:
        t.wait_for("TERMDEMO")
        t.press("F1", "Alt+X")
        t.send("abc")
        print(t.row(1), t.cell(3, 5).fg)
        assert t.wait_exit() == 0

Rows and columns are 1-based. Colours are pyte's names ("red", "brown", ...);
bright ones have "bright-" in front. Key names are the ones platform/pc/keys.h
knows ("Enter", "Shift+F1", "Ctrl+Left", "Alt+M"), sent as xterm sends them.
"""

import os
import re
import signal
import time
from collections import namedtuple

import pexpect
import pyte
from pyte import graphics

# A pyte cell with the blink attribute pyte leaves out.
Cell = namedtuple("Cell", pyte.screens.Char._fields + ("blink",))

_NAMES = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]


class PcScreen(pyte.Screen):
    """pyte's screen with exact SGR handling: it keeps bright colours apart
    (pyte folds 90-97 into bold) and blink."""

    @property
    def default_char(self):
        return Cell(" ", "default", "default", False, False, False, False,
                    pyte.modes.DECSCNM in self.mode, False)

    def reset(self):
        super().reset()
        self.cursor.attrs = self.default_char

    def select_graphic_rendition(self, *attrs):
        a = self.cursor.attrs
        if not isinstance(a, Cell):
            a = self.default_char
        for n in attrs or (0,):
            if n == 0:
                a = self.default_char
            elif n in (1, 22):
                a = a._replace(bold=n == 1)
            elif n in (4, 24):
                a = a._replace(underscore=n == 4)
            elif n in (5, 25):
                a = a._replace(blink=n == 5)
            elif n in (7, 27):
                a = a._replace(reverse=n == 7)
            elif 30 <= n <= 37:
                a = a._replace(fg=_NAMES[n - 30])
            elif 90 <= n <= 97:
                a = a._replace(fg="bright-" + _NAMES[n - 90])
            elif 40 <= n <= 47:
                a = a._replace(bg=_NAMES[n - 40])
            elif 100 <= n <= 107:
                a = a._replace(bg="bright-" + _NAMES[n - 100])
            elif n == 39:
                a = a._replace(fg="default")
            elif n == 49:
                a = a._replace(bg="default")
        self.cursor.attrs = a


# How xterm sends keys (normal cursor mode).
_FKEYS = ["OP", "OQ", "OR", "OS", "[15~", "[17~", "[18~", "[19~", "[20~", "[21~"]
_FMOD = ["1;{}P", "1;{}Q", "1;{}R", "1;{}S", "15;{}~", "17;{}~", "18;{}~", "19;{}~",
         "20;{}~", "21;{}~"]
KEYS = {
    "Enter": "\r", "Esc": "\x1b", "Tab": "\t", "Shift+Tab": "\x1b[Z",
    "Backspace": "\x7f", "Ctrl+Backspace": "\x08", "Space": " ",
    "Up": "\x1b[A", "Down": "\x1b[B", "Right": "\x1b[C", "Left": "\x1b[D",
    "Home": "\x1b[H", "End": "\x1b[F", "PgUp": "\x1b[5~", "PgDn": "\x1b[6~",
    "Ins": "\x1b[2~", "Del": "\x1b[3~",
    "Ctrl+Left": "\x1b[1;5D", "Ctrl+Right": "\x1b[1;5C", "Ctrl+Home": "\x1b[1;5H",
    "Ctrl+End": "\x1b[1;5F", "Ctrl+PgUp": "\x1b[5;5~", "Ctrl+PgDn": "\x1b[6;5~",
}
for _i in range(10):
    KEYS["F%d" % (_i + 1)] = "\x1b" + _FKEYS[_i]
    for _name, _m in (("Shift", 2), ("Alt", 3), ("Ctrl", 5)):
        KEYS["%s+F%d" % (_name, _i + 1)] = "\x1b[" + _FMOD[_i].format(_m)


def key_bytes(name):
    if name in KEYS:
        return KEYS[name]
    if name.startswith("Alt+") and len(name) == 5:
        return "\x1b" + name[4].lower()
    if name.startswith("Ctrl+") and len(name) == 6 and name[5].isalpha():
        return chr(ord(name[5].upper()) - 64)
    if len(name) == 1:
        return name
    raise KeyError(name)


class Term:
    def __init__(self, argv, rows=25, cols=80, env=None, term="xterm-256color", cwd=None,
                 reply_delay=0.0, replies=True, utf8=True):
        """reply_delay: the emulator's answers reach the program this much later,
        as over a slow link; replies=False: a terminal that never answers;
        utf8=False: an 8-bit terminal (Latin-1), which has the VT100 line set."""
        e = dict(os.environ)
        for k in ("NO_COLOR", "COLORTERM", "TORNELIX_VIDEO"):
            e.pop(k, None)
        e.update(TERM=term, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        e.update(env or {})
        self.screen = PcScreen(cols, rows)
        self.screen.write_process_input = self._reply
        self.stream = pyte.ByteStream(self.screen)
        self.stream.use_utf8 = utf8
        self.raw = bytearray()  # everything the program wrote
        self.reply_delay, self.replies = reply_delay, replies
        self._due = []  # (when, bytes) of delayed answers
        prog = os.path.abspath(argv[0]) if os.sep in argv[0] else argv[0]
        self.child = pexpect.spawn(prog, list(argv[1:]), env=e, cwd=cwd,
                                   dimensions=(rows, cols))
        self.child.delaybeforesend = None  # pexpect waits 50 ms before each send otherwise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _reply(self, data):
        # the emulator's answers (device attributes) go back as the terminal's input
        data = data.encode() if isinstance(data, str) else data
        if not self.replies:
            return
        if self.reply_delay:
            self._due.append((time.monotonic() + self.reply_delay, data))
        else:
            self.child.send(data)

    def _send_due(self):
        while self._due and self._due[0][0] <= time.monotonic():
            try:
                self.child.send(self._due.pop(0)[1])
            except OSError:
                pass

    def pump(self, timeout=0.05):
        """Reads what the program wrote within timeout; False once it has exited."""
        end = time.monotonic() + timeout
        while True:
            self._send_due()
            wait = max(0.0, end - time.monotonic())
            if self._due:
                wait = min(wait, max(0.0, self._due[0][0] - time.monotonic()))
            try:
                data = self.child.read_nonblocking(65536, wait)
            except pexpect.TIMEOUT:
                if time.monotonic() < end:
                    continue
                self._send_due()
                return True
            except pexpect.EOF:
                return False
            self.raw += data
            self.stream.feed(data)
            if time.monotonic() >= end:
                return True

    def wait_for(self, what, timeout=10):
        """Waits until the screen shows the text (or a predicate holds)."""
        check = what if callable(what) else (lambda: what in self.text())
        end = time.monotonic() + timeout
        while not check():
            if time.monotonic() > end:
                raise AssertionError("timed out waiting for %r; screen:\n%s" % (what, self.text()))
            if not self.pump(0.05) and not check():
                raise AssertionError("the program ended before %r; screen:\n%s" % (what, self.text()))
        return True

    def text(self):
        return "\n".join(self.screen.display)

    def row(self, r):
        return self.screen.display[r - 1]

    def cell(self, r, c):
        return self.screen.buffer[r - 1][c - 1]

    def cursor(self):
        return self.screen.cursor.y + 1, self.screen.cursor.x + 1

    def send(self, data):
        self.child.send(data.encode() if isinstance(data, str) else data)

    def press(self, *names):
        for n in names:
            self.send(key_bytes(n))

    def resize(self, rows, cols):
        self.screen.resize(rows, cols)
        self.child.setwinsize(rows, cols)

    def kill(self, sig=signal.SIGTERM):
        self.child.kill(sig)

    def wait_exit(self, timeout=10):
        """Reads to the end; the exit code, or -signal when a signal ended it."""
        end = time.monotonic() + timeout
        while self.pump(0.1):
            if time.monotonic() > end:
                raise AssertionError("the program did not end; screen:\n" + self.text())
        self.child.close()
        if self.child.signalstatus is not None:
            return -self.child.signalstatus
        return self.child.exitstatus

    def close(self):
        if self.child.isalive():
            self.child.terminate(force=True)
        self.child.close(force=True)


def binary(name):
    """A program of the build: TX_BIN_DIR (set by CTest), else ../../build."""
    d = os.environ.get("TX_BIN_DIR") or os.path.join(os.path.dirname(__file__), "..", "..", "build")
    return os.path.join(d, name)


def isolated_env(tmp):
    """An environment that keeps the program away from the user's home and state."""
    os.makedirs(os.path.join(tmp, "state"), exist_ok=True)
    return {"HOME": tmp, "XDG_STATE_HOME": os.path.join(tmp, "state"),
            "TORNELIX_DRIVE_A": os.path.join(tmp, "A.IMG"),
            "TORNELIX_DRIVE_B": os.path.join(tmp, "B.IMG")}


# A minimal job-control shell: runs its arguments as the terminal's foreground
# process group under a parent in the same session, so that SIGTSTP really stops
# them (a session leader's own group is orphaned and would ignore it).
_JOB = r"""
import os, signal, sys
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(0, os.getpgrp())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execv(sys.argv[1], sys.argv[1:])
_, status = os.waitpid(pid, 0)
sys.exit(os.waitstatus_to_exitcode(status) & 255)
"""


def as_job(argv):
    """argv run as a foreground job (see _JOB); the job is the shell's only child."""
    import sys
    return [sys.executable, "-c", _JOB] + list(argv)


def strip_csi(raw):
    """The text in a byte stream with the escape sequences taken out."""
    return re.sub(rb"\x1b\[[0-9;?<>=]*[ -/]*[@-~]", b"", bytes(raw))

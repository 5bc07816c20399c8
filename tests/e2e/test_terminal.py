"""The terminal back end seen from a real terminal emulator, through the demo
program tornelix-termdemo (tools/termdemo.cpp)."""

import os
import shutil
import signal
import subprocess
import tempfile
import termios
import time
import unittest

from txterm import Term, as_job, binary, isolated_env

DEMO = binary("tornelix-termdemo")
TORNELIX = binary("tornelix")

# Code page 437 as a PC shows it, written out here independently of the program.
LOW = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c"
       "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")
GLYPHS = [LOW[c] if c < 32 else "\u2302" if c == 0x7F else bytes([c]).decode("cp437")
          for c in range(256)]

# The demo's attribute per row of each table (tools/termdemo.cpp)
ATTRS = [0x07, 0x0F, 0x1F, 0x2E, 0x4F, 0x70, 0x0A, 0x8C,
         0xF0, 0x5D, 0x3B, 0x6E, 0x19, 0xC7, 0x08, 0x71]
PC = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]


def colour(i):
    return PC[i] if i < 8 else "bright-" + PC[i - 8]


def expected(attr, mode):
    """What a cell in attribute attr must look like: (fg, bg, bold, underline, blink, reverse, blank)."""
    fg, bg, hi = attr & 15, (attr >> 4) & 7, bool(attr & 0x80)
    if mode == "16":
        return colour(fg), colour(bg), False, False, hi, False, False
    if mode == "16-noblink":
        return colour(fg), colour(bg + (8 if hi else 0)), False, False, False, False, False
    if mode == "8":
        return colour(fg & 7), colour(bg), fg >= 8, False, hi, False, False
    # monochrome: reverse, invisible, underline, bright
    if bg == 7:
        return "default", "default", False, False, False, (fg & 7) != 7, False
    if fg & 7 == 0:
        return "default", "default", False, False, False, False, True
    return "default", "default", bool(fg & 8), (fg & 7) == 1, False, False, False


def demo(*args, env=None, **kw):
    e = {"TERMDEMO_CHILD": "true"}
    e.update(env or {})
    return Term([DEMO, *args], env=e, **kw)


def wait_ready(t):
    t.wait_for("TERMDEMO")
    t.wait_for(lambda: t.row(25)[2:3] == ":")  # the clock of the key wait


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


class Screen(unittest.TestCase):
    def test_all_256_characters_in_several_colours(self):
        for mode, args, env, term in [
            ("16", [], {}, "xterm-256color"),
            ("16-noblink", ["--blink-off"], {}, "xterm-256color"),
            ("8", [], {}, "xterm"),
            ("mono", [], {"NO_COLOR": "1"}, "xterm-256color"),
        ]:
            with self.subTest(mode=mode), demo(*args, env=env, term=term) as t:
                wait_ready(t)
                bad = []
                for table in range(3):
                    for r in range(16):
                        attr = ATTRS[(r + table * 5) % 16]
                        want = expected(attr, mode)
                        for c in range(16):
                            code = r * 16 + c
                            cell = t.cell(3 + r, 3 + table * 20 + c)
                            got = (cell.fg, cell.bg, cell.bold, cell.underscore, cell.blink,
                                   cell.reverse, False)
                            glyph = " " if want[6] else GLYPHS[code]
                            if cell.data != glyph or got[:6] != want[:6]:
                                bad.append((code, attr, cell.data, glyph, got, want))
                self.assertEqual(bad, [], "%d cells differ, first: %s" % (len(bad), bad[:1]))
                self.assertFalse(t.screen.cursor.hidden)
                self.assertEqual(t.cursor(), (1, 1))
                t.press("Alt+X")
                self.assertEqual(t.wait_exit(), 0)

    def test_hidden_cursor_and_small_terminal(self):
        with demo("--hide-cursor", rows=24, cols=80) as t:
            t.wait_for("needs a terminal of at least 80x25; this one is 80x24")
            t.resize(30, 100)
            wait_ready(t)
            self.assertNotIn("needs a terminal", t.text())
            self.assertEqual(t.row(1)[:28], "TERMDEMO: all 256 characters")
            self.assertTrue(t.screen.cursor.hidden)
            t.resize(20, 60)
            t.wait_for("Please enlarge to 80x25")
            t.resize(25, 80)
            t.wait_for("TERMDEMO")
            t.press("Alt+X")
            self.assertEqual(t.wait_exit(), 0)


class Keys(unittest.TestCase):
    # (what the terminal sends, the BIOS key word, the shift flags the program sees)
    CASES = [
        ("F1", "3B00", "00"), ("Shift+F1", "5400", "02"), ("Ctrl+F1", "5E00", "04"),
        ("Alt+F10", "7100", "08"), ("F5", "3F00", "00"), ("F10", "4400", "00"),
        ("Alt+m", "3200", "08"), ("Alt+1", "7800", "08"), ("Alt+0", "8100", "08"),
        ("Ctrl+Left", "7300", "04"), ("Ctrl+Right", "7400", "04"), ("Ctrl+PgUp", "8400", "04"),
        ("Ctrl+PgDn", "7600", "04"), ("Ctrl+Home", "7700", "04"), ("Ctrl+End", "7500", "04"),
        ("Up", "4800", "00"), ("Down", "5000", "00"), ("Left", "4B00", "00"),
        ("Right", "4D00", "00"), ("Home", "4700", "00"), ("End", "4F00", "00"),
        ("PgUp", "4900", "00"), ("PgDn", "5100", "00"), ("Del", "5300", "00"),
        ("Shift+Tab", "0F00", "02"), ("Tab", "0F09", "00"), ("Enter", "1C0D", "00"),
        ("Backspace", "0E08", "00"), ("Ctrl+Backspace", "0E7F", "04"), ("Esc", "011B", "00"),
        ("a", "1E61", "00"), ("Y", "1559", "00"), ("Ctrl+c", "2E03", "04"),
        ("\u00e9", "0082", "00"), ("\u2502", "00B3", "00"),
        ("\x1b[27;5;9~", "9400", "04"),  # modifyOtherKeys: Ctrl+Tab
        ("\x1b[97;3u", "1E00", "08"),    # kitty: Alt+a
        ("Ins", "5200", "80"),           # Insert also turns the Insert state on
    ]

    def test_typed_keys_arrive_as_key_words(self):
        with demo() as t:
            wait_ready(t)
            for name, word, flags in self.CASES:
                with self.subTest(key=name):
                    before = t.row(22)
                    t.send(name) if name.startswith("\x1b") else t.press(name)
                    t.wait_for(lambda: t.row(22) != before, timeout=5)
                    self.assertEqual(t.row(21)[:17], "KEY %s FLAGS %s" % (word, flags))
                    self.assertEqual(t.row(22)[:5], word + " ")

            # a paste arrives as plain characters, its Enter and Esc included
            before = t.row(22)
            t.send("\x1b[200~q\r\x1bz\x1b[201~")
            t.wait_for(lambda: t.row(22).startswith("2C7A 1071 "), timeout=5)
            self.assertEqual(t.row(22)[:15], "2C7A 1071 " + before[:5])
            t.press("Alt+X")
            self.assertEqual(t.wait_exit(), 0)

    def test_key_before_the_screen_is_set_up(self):
        with demo("--usage") as t:
            t.wait_for("Press any key...")
            t.press("F3")
            t.wait_for("Press any key... KEY 3D00")
            self.assertEqual(t.wait_exit(), 1)
            self.assertNotIn(b"\x1b[?1049h", t.raw)  # never in the alternate screen

    def test_one_bell_per_tone_sequence(self):
        with demo() as t:
            wait_ready(t)
            for n in (1, 2):
                t.send("!")  # two tones between two key reads
                t.wait_for(lambda: t.row(21).startswith("KEY 0221"))
                t.pump(0.2)
                self.assertEqual(t.raw.count(b"\a"), n)
                t.send("x")
                t.wait_for(lambda: t.row(21).startswith("KEY 2D78"))
            t.press("Alt+X")
            self.assertEqual(t.wait_exit(), 0)


class Restore(unittest.TestCase):
    def run_wrapped(self, action):
        """Runs the demo inside a shell that records stty -a before and after and
        the demo's exit code; action(term, demo_pid) ends the demo."""
        with tempfile.TemporaryDirectory() as tmp:
            script = ('stty -a > "$T/before"; "$@"; echo $? > "$T/rc"; '
                      'stty -a > "$T/after"; sleep 30')
            env = isolated_env(tmp)
            env.update(T=tmp, TERMDEMO_CHILD="true")
            with Term(["/bin/sh", "-c", script, "sh", DEMO], env=env) as t:
                wait_ready(t)
                pids = children(t.child.pid)
                self.assertEqual(len(pids), 1)
                action(t, pids[0])
                end = time.monotonic() + 10
                while not os.path.exists(os.path.join(tmp, "after")):
                    t.pump(0.05)
                    self.assertLess(time.monotonic(), end, "the demo did not end")
                t.pump(0.2)
                with open(os.path.join(tmp, "before")) as b, open(os.path.join(tmp, "after")) as a:
                    before, after = b.read(), a.read()
                with open(os.path.join(tmp, "rc")) as f:
                    rc = int(f.read())
                return before, after, rc, bytes(t.raw)

    def test_exit_signals_restore_the_terminal(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
            with self.subTest(signal=sig.name):
                before, after, rc, raw = self.run_wrapped(lambda t, pid: os.kill(pid, sig))
                self.assertEqual(rc, 128 + sig)
                self.assertEqual(after, before)
                tail = raw[raw.rindex(b"\x1b[?1049h"):]
                for seq in (b"\x1b[?1049l", b"\x1b[?25h", b"\x1b[?2004l", b"\x1b[<u", b"\x1b[?7h"):
                    self.assertIn(seq, tail)

    def test_crash_restores_the_terminal(self):
        before, after, rc, raw = self.run_wrapped(lambda t, pid: os.kill(pid, signal.SIGSEGV))
        self.assertNotEqual(rc, 0)
        self.assertEqual(after, before)
        self.assertIn(b"\x1b[?1049l", raw[raw.rindex(b"\x1b[?1049h"):])

    def test_quit_key_restores_the_terminal(self):
        before, after, rc, _ = self.run_wrapped(lambda t, pid: t.press("Alt+X"))
        self.assertEqual(rc, 0)
        self.assertEqual(after, before)

    def test_suspend_and_resume(self):
        with Term(as_job([DEMO])) as t:
            wait_ready(t)
            (pid,) = children(t.child.pid)
            fd = t.child.child_fd
            self.assertFalse(termios.tcgetattr(fd)[3] & termios.ICANON)
            os.kill(pid, signal.SIGTSTP)
            t.wait_for(lambda: self.state(pid) == "T")
            self.assertTrue(termios.tcgetattr(fd)[3] & termios.ICANON)  # cooked while stopped
            t.pump(0.1)
            self.assertIn(b"\x1b[?1049l", t.raw[t.raw.rindex(b"\x1b[?1049h"):])
            mark = len(t.raw)
            os.kill(pid, signal.SIGCONT)
            t.wait_for(lambda: b"TERMDEMO" in t.raw[mark:])  # a full repaint
            self.assertFalse(termios.tcgetattr(fd)[3] & termios.ICANON)
            t.press("F1")
            t.wait_for(lambda: t.row(21).startswith("KEY 3B00"))
            t.press("Alt+X")
            self.assertEqual(t.wait_exit(), 0)

    @staticmethod
    def state(pid):
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]

    def test_hand_over_to_a_child(self):
        with tempfile.TemporaryDirectory() as tmp:
            child = 'stty -a > "%s/child"; printf "CHILD-RAN\\n"' % tmp
            with demo(env={"TERMDEMO_CHILD": child}) as t:
                wait_ready(t)
                mark = len(t.raw)
                t.press("F2")
                t.wait_for(lambda: t.row(21).startswith("KEY 3C00"))
                out = bytes(t.raw[mark:])
                ran = out.index(b"CHILD-RAN")
                self.assertIn(b"\x1b[?1049l", out[:ran])  # normal screen for the child
                self.assertIn(b"\x1b[?25h", out[:ran])
                self.assertIn(b"\x1b[?1049h", out[ran:])  # and ours again after it
                self.assertIn(b"TERMDEMO", out[ran:])
                with open(os.path.join(tmp, "child")) as f:
                    mode = f.read()
                self.assertIn(" icanon", mode)  # cooked for the child
                self.assertIn(" echo", mode)
                t.press("Alt+X")
                self.assertEqual(t.wait_exit(), 0)


    def test_cursor_shape_put_back_only_where_it_was_set(self):
        # xterm-256color has Ss and Se (\E[2 q)
        for args, shaped in (([], True), (["--hide-cursor"], False)):
            with self.subTest(args=args), demo(*args) as t:
                wait_ready(t)
                t.press("Alt+X")
                self.assertEqual(t.wait_exit(), 0)
                self.assertEqual(b"\x1b[3 q" in t.raw, shaped)
                tail = t.raw[t.raw.rindex(b"\x1b[?2004l"):]
                self.assertEqual(b"\x1b[2 q" in tail, shaped)


def latin1_locale(tmp):
    """A Latin-1 locale compiled into tmp (LOCPATH), or None where localedef cannot."""
    if not shutil.which("localedef"):
        return None
    r = subprocess.run(["localedef", "-i", "en_US", "-f", "ISO-8859-1",
                        os.path.join(tmp, "en_US.ISO-8859-1")], capture_output=True)
    if not os.path.exists(os.path.join(tmp, "en_US.ISO-8859-1", "LC_CTYPE")):
        return None
    return {"LOCPATH": tmp, "LC_ALL": "en_US.ISO-8859-1", "LANG": "en_US.ISO-8859-1"}


def key_row(t, word, flags):
    t.wait_for(lambda: t.row(21).startswith("KEY %s FLAGS %s" % (word, flags)), timeout=5)


class Charsets(unittest.TestCase):
    def test_seven_bit_terminal_draws_with_its_line_set(self):
        with tempfile.TemporaryDirectory() as tmp:
            env = isolated_env(tmp)
            env.update(LC_ALL="C", LANG="C")
            with Term([TORNELIX], env=env, term="vt100", cwd=tmp, utf8=False) as t:
                t.wait_for(lambda: "Go  About  Copies" in t.row(4))
                t.pump(0.3)
                self.assertEqual([b for b in t.raw if b >= 0x80], [])
                # the frame's double lines in the VT100's single ones
                self.assertEqual(t.row(1)[0], "\u250c")
                self.assertEqual(t.row(1)[79], "\u2510")
                self.assertIn("\u2500 Tornelix \u2500", t.row(1))
                self.assertEqual(t.row(25)[0], "\u2514")
                t.press("q")
                self.assertEqual(t.wait_exit(15), 0)

    def test_latin1_locale_shows_and_types_latin1(self):
        with tempfile.TemporaryDirectory() as tmp:
            loc = latin1_locale(tmp)
            if loc is None:
                self.skipTest("localedef cannot make a Latin-1 locale here")
            for meta, typed, word, flags in ((None, b"\xe9", "0082", "00"),
                                             (None, b"\xa3", "009C", "00"),
                                             ("8bit", b"\xe9", "1700", "08")):
                env = dict(loc)
                if meta:
                    env["TORNELIX_META"] = meta
                with self.subTest(meta=meta, typed=typed), \
                        demo(env=env, term="xterm", utf8=False) as t:
                    wait_ready(t)
                    # code page 437's 80h-83h and B0h-B3h: Latin-1 letters, the line set
                    self.assertEqual("".join(t.cell(11, 3 + c).data for c in range(4)), "\u00c7\u00fc\u00e9\u00e2")
                    self.assertEqual("".join(t.cell(14, 3 + c).data for c in range(4)), "\u2592\u2592\u2592\u2502")
                    self.assertNotIn("\u00e9".encode(), t.raw)
                    t.send(typed)
                    key_row(t, word, flags)
                    t.press("Alt+X")
                    self.assertEqual(t.wait_exit(), 0)

    def test_eight_bit_meta_in_the_c_locale(self):
        # xterm's entry has km: in a locale without characters up there, ED is Alt+M
        with demo(env={"LC_ALL": "C", "LANG": "C"}, term="xterm") as t:
            wait_ready(t)
            t.send(b"\xed")
            key_row(t, "3200", "08")
            t.press("Alt+X")
            self.assertEqual(t.wait_exit(), 0)


class EscDelay(unittest.TestCase):
    def test_escdelay_sets_the_wait_for_the_rest_of_a_sequence(self):
        for delay, history in (("1000", "4B00 "), ("20", "2044 1A5B 011B ")):
            with self.subTest(ESCDELAY=delay), demo(env={"ESCDELAY": delay}) as t:
                wait_ready(t)
                t.send("\x1b")
                t.pump(0.2)  # a pause on the link
                t.send("[D")
                t.wait_for(lambda: t.row(22).startswith(history), timeout=5)
                t.press("Alt+X")
                self.assertEqual(t.wait_exit(), 0)

    def test_a_value_not_taken_is_named(self):
        with tempfile.TemporaryDirectory() as tmp:
            env = isolated_env(tmp)
            env["ESCDELAY"] = "soon"
            with Term([TORNELIX], env=env, cwd=tmp) as t:
                t.wait_for(lambda: "Go  About  Copies" in t.row(4))
                before = bytes(t.raw[:t.raw.index(b"\x1b[?1049h")])
                self.assertIn(b"tornelix: ESCDELAY=soon is not a number of milliseconds", before)
                t.press("q")
                self.assertEqual(t.wait_exit(15), 0)


class Answers(unittest.TestCase):
    """The terminal's answers to the program's queries never reach the next program."""

    LEFT = ('stty -icanon -echo min 0 time 10; od -An -c > "$T/left"; echo > "$T/done"')

    def left_after(self, argv, env, action, **kw):
        with tempfile.TemporaryDirectory() as tmp:
            env = dict(env, T=tmp, TERMDEMO_CHILD=env.get("TERMDEMO_CHILD", "true"))
            script = '"$@"; echo $? > "$T/rc"; ' + self.LEFT + "; sleep 30"
            with Term(["/bin/sh", "-c", script, "sh", *argv], env=env, **kw) as t:
                action(t)
                end = time.monotonic() + 15
                while not os.path.exists(os.path.join(tmp, "done")):
                    t.pump(0.05)
                    self.assertLess(time.monotonic(), end, "the program did not end")
                with open(os.path.join(tmp, "left")) as f, open(os.path.join(tmp, "rc")) as r:
                    return f.read().strip(), int(r.read())

    @staticmethod
    def quit_at_once(t):
        wait_ready(t)
        t.press("Alt+X")

    def test_late_answers_are_not_left_for_the_next_command(self):
        for delay in (0.3, 1.0):
            with self.subTest(delay=delay):
                left, rc = self.left_after([DEMO], {}, self.quit_at_once, reply_delay=delay)
                self.assertEqual(rc, 0)
                self.assertEqual(left, "")

    def test_a_terminal_that_never_answers(self):
        left, rc = self.left_after([DEMO], {}, self.quit_at_once, replies=False)
        self.assertEqual(rc, 0)
        self.assertEqual(left, "")

    def test_nothing_left_for_a_child_program(self):
        with tempfile.TemporaryDirectory() as tmp:
            child = self.LEFT.replace("$T", tmp)
            with demo(env={"TERMDEMO_CHILD": child}, reply_delay=0.3) as t:
                wait_ready(t)
                t.press("F2")
                key_row(t, "3C00", "00")
                with open(os.path.join(tmp, "left")) as f:
                    self.assertEqual(f.read().strip(), "")
                t.press("Alt+X")
                self.assertEqual(t.wait_exit(), 0)


class Terminals(unittest.TestCase):
    def test_a_terminal_that_cannot_place_the_cursor(self):
        with tempfile.TemporaryDirectory() as tmp, \
                Term([TORNELIX], env=isolated_env(tmp), term="dumb", cwd=tmp) as t:
            self.assertEqual(t.wait_exit(), 2)
            out = bytes(t.raw)
            self.assertNotIn(b"\x1b", out)
            lines = out.decode().strip().splitlines()
            self.assertEqual(len(lines), 1)
            self.assertIn("TERM=dumb cannot place the cursor; Tornelix needs a terminal that can",
                          lines[0])

    def test_an_unknown_terminal_is_named_with_the_fallback(self):
        with tempfile.TemporaryDirectory() as tmp, \
                Term([TORNELIX], env=isolated_env(tmp), term="no-such-terminal", cwd=tmp) as t:
            t.wait_for(lambda: "Go  About  Copies" in t.row(4))
            before = bytes(t.raw[:t.raw.index(b"\x1b[?1049h")])
            self.assertIn(b"tornelix: TERM=no-such-terminal has no terminfo entry here; the screen "
                          b"is drawn as for an xterm with 8 colours", before)
            t.press("q")
            self.assertEqual(t.wait_exit(15), 0)


if __name__ == "__main__":
    unittest.main()

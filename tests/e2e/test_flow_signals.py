"""SIGTERM at the menu and in the middle of a copy: the terminal is put back as
it was, no heap parking files are left and the diskette is consistent."""

import os
import signal
import time
import unittest

from flows import (TORNELIX, FlowCase, fsck, mkfs, private_program, wait_alert, wait_menu,
                   wait_until, write_source)
from txterm import Term


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


class Signals(FlowCase):
    def wrapped(self, args):
        """tornelix under a shell that records stty -a before and after it and its exit code."""
        w = self.work
        script = ('stty -a > "$T/before"; "$@"; echo $? > "$T/rc"; stty -a > "$T/after"; '
                  'sleep 30')
        env = dict(w.env(), T=w.path)
        if not getattr(self, "program", None):
            self.program = private_program(w)
        return Term(["/bin/sh", "-c", script, "sh", self.program, *args], env=env, cwd=w.path)

    def finish(self, t):
        end = time.monotonic() + 15
        while not os.path.exists(os.path.join(self.work.path, "after")):
            t.pump(0.05)
            self.assertLess(time.monotonic(), end, "tornelix did not end")
        t.pump(0.2)

        def read(name):
            with open(os.path.join(self.work.path, name)) as f:
                return f.read()

        self.assertEqual(read("after"), read("before"), "terminal modes not restored")
        tail = t.raw[t.raw.rindex(b"\x1b[?1049h"):]
        self.assertIn(b"\x1b[?1049l", tail)
        self.assertIn(b"\x1b[?25h", tail)
        self.assertEqual([p for p in self.work.parking() if os.path.exists(p)], [])
        return int(read("rc"))

    def test_sigterm_at_the_menu(self):
        with self.wrapped([self.work.src]) as t:
            wait_menu(t)
            (pid,) = children(t.child.pid)
            os.kill(pid, signal.SIGTERM)
            self.assertEqual(self.finish(t), 128 + signal.SIGTERM)

    def test_sigterm_during_a_copy(self):
        w = self.work
        src = write_source(w.src, {"f%03d.bin" % i: 1900 + i for i in range(150)})
        img = w.file("A.IMG")
        mkfs(img)
        with self.wrapped([w.src]) as t:
            wait_menu(t)
            (pid,) = children(t.child.pid)
            t.press("g")
            wait_alert(t, 11)
            t.press("Enter")
            # the count goes up just before the files are written, with no key
            # wait in between: the signal comes while the copy is under way
            t.wait_for(lambda: "Copy 0001" in t.row(5), 20)
            os.kill(pid, signal.SIGTERM)
            self.assertEqual(self.finish(t), 128 + signal.SIGTERM)
            # and the run says what it wrote, once the screen is put back
            after = t.raw[t.raw.rindex(b"\x1b[?1049l"):]
            self.assertIn(b"Tornelix: 1 copy written.", after)
        # the signal is taken at the next key wait: the copy under way is finished
        self.assert_copy(img, src)

    def test_a_signal_while_format_runs_ends_the_program_once_it_is_done(self):
        # Sent to the program (not typed: the terminal is FORMAT's then), each
        # of them ends it at its next wait after the child, as elsewhere.
        w = self.work
        write_source(w.src, {"a.txt": 1000})
        img = w.file("A.IMG")
        fmt = w.file("slowfmt")
        real = os.path.join(os.path.dirname(TORNELIX), "tornelix-format")
        with open(fmt, "w") as f:
            f.write('#!/bin/sh\nsleep 1\nexec "%s" "$@"\n' % real)
        os.chmod(fmt, 0o755)
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                with open(img, "wb") as f:
                    f.truncate(1474560)  # unformatted
                for n in ("before", "after", "rc"):
                    if os.path.exists(w.file(n)):
                        os.remove(w.file(n))
                with self.wrapped([w.src, "/f" + fmt]) as t:
                    wait_menu(t)
                    (pid,) = children(t.child.pid)
                    t.press("g")
                    wait_alert(t, 11)
                    t.press("Enter")
                    wait_alert(t, 6)
                    t.press("Enter")
                    self.assertTrue(wait_until(lambda: children(pid), 15), "FORMAT did not start")
                    os.kill(pid, sig)
                    self.assertEqual(self.finish(t), 128 + sig)
                fsck(img)


if __name__ == "__main__":
    unittest.main()

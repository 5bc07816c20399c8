"""The terminal goes away: its other side closes at the menu, or while the DOS
shell runs. The program ends as for SIGHUP (exit code 129) without spinning,
and leaves no heap parking files behind."""

import fcntl
import os
import pty
import select
import struct
import termios
import time
import unittest

import pyte

from flows import FlowCase, private_program
from txterm import PcScreen


class Hangup(FlowCase):
    def start(self):
        """tornelix in a pseudo-terminal under a shell that ignores SIGHUP and
        records its exit code: the shell is the session leader, so the kernel's
        SIGHUP goes to it and the program only sees its input end."""
        w = self.work
        prog = private_program(w)
        self.bin = os.path.dirname(prog)
        script = 'trap "" HUP; "$@"; echo $? > "$T/rc"'
        env = dict(os.environ, **w.env(), T=w.path, TERM="xterm-256color", LANG="C.UTF-8")
        pid, fd = pty.fork()
        if pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.chdir(w.path)
            os.execve("/bin/sh", ["/bin/sh", "-c", script, "sh", prog, w.src], env)
        self.pid, self.fd = pid, fd
        self.screen = PcScreen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        self.addCleanup(self.reap)

    def reap(self):
        for pid in (getattr(self, "prog", None), self.pid):
            try:
                if pid:
                    os.kill(pid, 9)
            except OSError:
                pass
        try:
            os.waitpid(self.pid, 0)
        except OSError:
            pass

    def wait_for(self, text, timeout=15):
        end = time.monotonic() + timeout
        while text not in "\n".join(self.screen.display):
            self.assertLess(time.monotonic(), end, "no %r on the screen" % text)
            r, _, _ = select.select([self.fd], [], [], 0.05)
            if r:
                self.stream.feed(os.read(self.fd, 65536))

    def send(self, data):
        os.write(self.fd, data)

    def program_pid(self):
        with open("/proc/%d/task/%d/children" % (self.pid, self.pid)) as f:
            return int(f.read().split()[0])

    def cpu_seconds(self, pid):
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def hang_up_and_wait(self):
        prog = self.prog = self.program_pid()
        os.close(self.fd)
        rc = os.path.join(self.work.path, "rc")
        end = time.monotonic() + 10
        cpu = 0.0
        while not os.path.exists(rc):
            try:
                cpu = self.cpu_seconds(prog)
            except OSError:
                pass
            self.assertLess(time.monotonic(), end, "still running after the hang-up, %.1f s CPU" % cpu)
            time.sleep(0.05)
        time.sleep(0.1)
        with open(rc) as f:
            code = int(f.read())
        self.assertLess(cpu, 2.0)
        self.assertEqual([p for p in self.work.parking() if os.path.exists(p)], [])
        return code

    def test_hang_up_at_the_menu(self):
        self.start()
        self.wait_for("Go  About  Copies")
        self.assertEqual(self.hang_up_and_wait(), 129)

    def test_hang_up_while_the_dos_shell_runs(self):
        self.start()
        self.wait_for("Go  About  Copies")
        self.send(b"d")
        self.wait_for("Are you sure [Y/N]?")
        self.send(b"y")
        self.wait_for('Type "EXIT" to return to Tornelix')
        self.assertTrue(any(os.path.exists(p) for p in self.work.parking()), "heap not parked")
        self.assertEqual(self.hang_up_and_wait(), 129)


if __name__ == "__main__":
    unittest.main()

"""What the operator types or gives is never lost or misread: the README's and
the manual's command lines as printed, host paths existing or not, a burst of
keys larger than the keyboard buffer, and a host PATH far longer than the
program's view of it."""

import os
import re
import subprocess
import unittest

from flows import (TORNELIX, FlowCase, answer, private_program, run, wait_alert, wait_gone, wait_menu,
                   write_source)
from txterm import Term

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.join(HERE, "..", "..")
BLANK = 1474560


def readme_examples():
    """The command lines the README prints for tornelix itself."""
    with open(os.path.join(TOP, "README.md")) as f:
        text = f.read()
    return sorted(set(re.findall(r"`(tornelix [^`]*)`", text)))


def manual_examples():
    """The command lines of the manual's EXAMPLES, with the roff escapes undone."""
    with open(os.path.join(TOP, "docs", "tornelix.1")) as f:
        text = f.read()
    section = text.split(".SH EXAMPLES", 1)[1].split(".SH ", 1)[0]
    lines = [l[3:] for l in section.splitlines() if l.startswith(".B ")]
    return [l.replace("\\(aq", "'").replace("\\(dq", '"').replace("\\-", "-") for l in lines]


class Examples(FlowCase):
    def shell(self, command, env):
        """The command line run by a shell, as a user types it, tornelix on the PATH."""
        w = self.work
        if not hasattr(self, "prog"):
            self.prog = private_program(w)
        e = dict(env, PATH=os.path.dirname(self.prog) + ":" + os.environ["PATH"])
        return Term(["/bin/sh", "-c", command], env=e, cwd=w.home)

    def about(self, t):
        t.press("a")
        t.wait_for(" ABOUT ")
        page = t.text()
        t.press("Enter")
        wait_gone(t, " ABOUT ")
        wait_menu(t)
        return page

    def test_the_printed_command_lines(self):
        examples = readme_examples() + manual_examples()
        self.assertGreaterEqual(len(examples), 4, examples)
        for command in examples:
            with self.subTest(command=command):
                self.run_example(command)

    def run_example(self, command):
        w = self.work
        if command in ("tornelix --drives", "tornelix --version", "tornelix --help"):
            # shows something and ends: no terminal, no copy
            r = subprocess.run(["/bin/sh", "-c", command], capture_output=True, text=True,
                               stdin=subprocess.DEVNULL, timeout=30, cwd=w.home,
                               env=dict(w.env(), PATH=os.path.dirname(TORNELIX) + ":/usr/bin:/bin"))
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(r.stdout.strip())
            return
        release = os.path.join(w.home, "release")
        os.makedirs(release, exist_ok=True)
        for n in os.listdir(release):
            os.remove(os.path.join(release, n))
        files = {"readme.txt": 1500, "setup.exe": 23456}
        serial = re.search(r"/n(\S+)", command)
        if serial:
            # the serial-number file with its placeholder at the position given
            at = int(re.search(r"/p(\d+)", command).group(1))
            files[serial.group(1)] = b"X" * at + b"00000000\r\n"
        src = write_source(release, files)
        named = re.search(r" (~/\S+\.(?:img|ima|vfd|dsk))(?: |$)", command, re.I)
        if named:
            # an image named as the destination: made when the copies start
            img = named.group(1).replace("~", w.home, 1)
            if os.path.exists(img):
                os.remove(img)
            env = w.env(A=None)
        elif "TORNELIX_DRIVE_A=" in command:
            # a USB floppy drive in the manual: an image file is written the same way
            img = w.file("A.IMG")
            command = command.replace("/dev/sdb", img)
            with open(img, "wb") as f:
                f.truncate(BLANK)
            env = w.env(A=None)
        else:
            # the default diskette, created blank on the first run
            img = os.path.join(w.state, "tornelix", "A.IMG")
            if os.path.exists(img):
                os.remove(img)
            env = w.env(A=None)
        copies = re.search(r"/c(\d+)", command)
        label = re.search(r"/V:(\w+)", command)
        number = 1
        if serial:
            start = re.search(r"/#(\d+)", command)
            number = int(start.group(1)) if start else 0
            data, stamp = src[serial.group(1)]
            at = int(re.search(r"/p(\d+)", command).group(1))
            src[serial.group(1)] = (data[:at] + b"%08d" % number + data[at + 8:], stamp)
        numbered = re.search(r"--label=(\S+)", command)
        with self.shell(command, env) as t:
            wait_menu(t)
            page = self.about(t)
            dos = "C:" + w.home.replace("/", "\\").upper() + "\\RELEASE\\"
            self.assertIn("Source: " + dos, page)
            self.assertIn("Dest  : A:", page)
            self.assertIn("Num Copies: %04d" % (int(copies.group(1)) if copies else 9999), page)
            self.assertIn("Overwrite: %s" % ("Y" if " /o" in command else "N"), page)
            self.assertRegex(page, r"Format: Z:\\FORMAT\.COM")
            if label:
                self.assertIn("  Parm: A: /V:" + label.group(1), page)
            t.press("g")
            answer(t, "Enter", 11)
            answer(t, "Enter", 6)  # a blank diskette: formatted
            t.wait_for(lambda: "Copy 0001 of" in t.row(5), 20)
            answer(t, "Esc", 11)
            self.quit(t)
        self.assert_copy(img, src)
        if label:
            self.assertIn(label.group(1), run("mlabel", "-i", img, "-s", "::").stdout)
        if numbered:
            text = numbered.group(1)
            run_of = re.search(r"#+", text)
            want = text[:run_of.start()] + str(number).zfill(len(run_of.group(0))) + \
                text[run_of.end():]
            self.assertIn(want.upper(), run("mlabel", "-i", img, "-s", "::").stdout)


class HostPaths(FlowCase):
    def test_existing_and_missing_host_paths(self):
        w = self.work
        # a source whose name is no 8.3 name, with a blank, given relative to the
        # current folder; the destination a host folder that a drive letter maps
        source = w.sub("home", "My Release-2024")
        src = write_source(source, {"one.txt": 700, "two.bin": 3000})
        out = w.sub("out")
        prog = private_program(w)
        env = dict(w.env(), TORNELIX_DRIVE_D=out)
        with Term([prog, "My Release-2024", out + "/", "/c1"], env=env, cwd=w.home) as t:
            wait_menu(t)
            self.assertNotIn("Not all parameters processed.", t.text())
            t.press("a")
            t.wait_for(" ABOUT ")
            dos = "C:" + w.path.replace("/", "\\").upper()
            self.assertIn("Source: " + dos + "\\HOME\\MY_REL~1\\", t.text())
            self.assertIn("Dest  : D:\\", t.text())
            t.press("Enter")
            wait_gone(t, " ABOUT ")
            wait_menu(t)
            t.press("g")
            answer(t, "Enter", 11)
            t.wait_for(lambda: "Copy 0001 of 0001" in t.row(5), 20)
            wait_menu(t)
            self.quit(t)
        self.assertEqual(sorted(os.listdir(out)), ["ONE.TXT", "TWO.BIN"])
        with open(os.path.join(out, "TWO.BIN"), "rb") as f:
            self.assertEqual(f.read(), src["two.bin"][0])

        # a source that does not exist is reported where it is used, not read as options
        missing = os.path.join(w.path, "x", "nonexist")
        with Term([prog, missing], env=w.env(), cwd=w.home) as t:
            wait_menu(t)
            self.assertNotIn("Not all parameters processed.", t.text())
            t.press("g")
            wait_alert(t, 14)
            self.assertIn("doesn't exist.", t.text())
            answer(t, "Enter", 14)
            self.quit(t)


class Burst(FlowCase):
    def test_a_four_kilobyte_burst_arrives_whole(self):
        w = self.work
        other = w.sub("other")
        prog = private_program(w)
        target = "C:" + other.replace("/", "\\").upper() + "\\"
        # typed and taken back 1,100 times, then the path: a key lost anywhere
        # leaves a character too many or too few
        burst = "\x1b[1;5F" + "ab\x7f\x7f" * 1100 + target + "\r"
        self.assertGreater(len(burst), 4096)
        with Term([prog, w.src], env=w.env(), cwd=w.path) as t:
            wait_menu(t)
            t.press("p")
            t.wait_for("Parms for Format")
            t.press("s")
            t.wait_for("Enter new source directory:")
            t.send(burst)
            t.wait_for(lambda: ("SOURCE: " + target) in t.row(5), 30)
            wait_menu(t)
            self.assertNotIn("APPLICATION #", t.text())
            self.quit(t)


class LongPath(FlowCase):
    def test_a_thousand_character_path_formats_a_blank_image(self):
        w = self.work
        dirs = []
        while len(":".join(dirs)) < 1000:
            dirs.append(w.sub("paths", "tools-%03d" % len(dirs)))
        path = ":".join(dirs) + ":" + os.environ["PATH"]
        src = write_source(w.src, {"a.txt": 1000, "b.txt": 5000})
        img = w.file("A.IMG")
        with open(img, "wb") as f:
            f.truncate(BLANK)
        prog = private_program(w)
        with Term([prog, w.src, "/c1"], env=dict(w.env(), PATH=path), cwd=w.path) as t:
            wait_menu(t)
            t.press("a")
            t.wait_for(" ABOUT ")
            self.assertRegex(t.text(), r"Format: Z:\\FORMAT\.COM")
            t.press("Enter")
            wait_gone(t, " ABOUT ")
            wait_menu(t)
            # the DOS shell gets the host's PATH whole
            t.press("d")
            answer(t, "y", 17)
            t.wait_for('Type "EXIT" to return to Tornelix')
            t.send('[ "$PATH" = "%s" ] && echo whole-path\r' % path)
            t.wait_for("whole-path")
            t.send("exit\r")
            wait_menu(t)
            t.press("g")
            answer(t, "Enter", 11)
            answer(t, "Enter", 6)
            t.wait_for(lambda: "Copy 0001 of 0001" in t.row(5), 20)
            wait_menu(t)
            self.quit(t)
        self.assert_copy(img, src)


if __name__ == "__main__":
    unittest.main()

"""The program's command line, its help and settings pages, the DOS command and
its colours, as a user meets them in a terminal."""

import os
import re
import subprocess
import unittest

from flows import (TORNELIX, FlowCase, answer, mkfs, private_program, run, start,
                   wait_alert, wait_gone, wait_menu, wait_until, write_source)

USAGE = [
    "USAGE: Tornelix [source path]         (default=current)",
    "                [dest path]           (default=A:)",
    "                [/h|/?]               (help)",
    "                [/c[=]###]            (###=number of copies; default=unlimited)",
    '                [/f[+][=]path "parms"](path/name for format.com, parms',
    '                                 "+" = force format of all dest disks)',
    "                [/p[=]########]       (position in file of serial number)",
    "                [/n[=]xxxxxxxx]       (name of file holding serial number)",
    "                [/i[=][#######]]      (increment number by #######)",
    "                   if /i not entered, default=0; if /i entered with no",
    "                   number, default=1",
    "                [/o]                  (overwrite destination files)",
    "                [/e]                  (erase all files on destination disk)",
]


class CommandLine(FlowCase):
    def test_usage_screen(self):
        for opt in ("/?", "/h", "/H"):
            with self.subTest(opt=opt), start(self.work, [self.work.src, opt]) as t:
                t.wait_for("Press any key...")
                lines = [l.rstrip() for l in t.text().splitlines()]
                first = lines.index(USAGE[0])
                self.assertEqual(lines[first - 1], "")
                self.assertEqual(lines[first:first + len(USAGE)], USAGE)
                self.assertEqual(lines[first + len(USAGE)], "Press any key...")
                self.assertNotIn(b"\x1b[?1049h", t.raw)  # plain output, no menus
                t.press("x")
                self.assertEqual(t.wait_exit(), 1)

    def test_usage_without_a_terminal_goes_to_standard_output(self):
        r = subprocess.run([TORNELIX, "/?"], stdin=subprocess.DEVNULL, capture_output=True,
                           text=True, env=dict(self.work.env(), PATH=os.environ["PATH"]),
                           timeout=20)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout.split("\n")[:len(USAGE) + 2],
                         [""] + USAGE + ["Press any key..."])

    def test_long_help_on_standard_output_without_a_key(self):
        for opt in ("--help", "-h"):
            with self.subTest(opt=opt):
                r = subprocess.run([TORNELIX, opt], stdin=subprocess.DEVNULL,
                                   capture_output=True, text=True,
                                   env=dict(self.work.env(), PATH=os.environ["PATH"]), timeout=20)
                self.assertEqual(r.returncode, 0)
                self.assertEqual(r.stderr, "")
                self.assertNotIn("Press any key", r.stdout)
                for form in ("/cn", "/o", "/e", "/f[+]path", '"parms"', "/nname", "/#n", "/pn",
                             "/i[n]", "--verify", "--version", "/?, /h", "--help, -h",
                             "TORNELIX_DRIVE_<letter>", "Exit status:"):
                    self.assertIn(form, r.stdout)
        # on a terminal too: no screen set up, no key asked for
        with start(self.work, ["--help"]) as t:
            self.assertEqual(t.wait_exit(), 0)
            self.assertIn("--version", t.text())
            self.assertNotIn(b"\x1b[?1049h", t.raw)

    def test_copies_overwrite_and_format_parameters(self):
        w = self.work
        src = write_source(w.src, {"a.txt": 1234})
        img = w.file("A.IMG")
        with open(img, "wb") as f:
            f.truncate(1474560)  # unformatted
        with start(w, ["/C3", "/O", '"B: /V:DISK"'], cwd=w.src) as t:
            wait_menu(t)
            self.assertIn("Copy 0000 of 0003", t.row(5))
            self.assertIn("DEST: A: ", t.row(5))
            t.press("a")
            t.wait_for(" ABOUT ")
            page = t.text()
            self.assertIn("Dest  : A:", page)
            self.assertIn("  Parm: A: /V:DISK", page)  # the drive follows the destination
            self.assertIn("Format all: N  Overwrite: Y  Erase: N", page)
            self.assertIn("Num Copies: 0003  Current Copy: 0000", page)
            self.assertRegex(page, r"Format: Z:\\FORMAT\.COM")
            t.press("Enter")
            wait_gone(t, " ABOUT ")
            wait_menu(t)
            t.press("f")  # the Flags pull-down shows Overwrite checked
            t.wait_for("Format always")
            marks = [t.row(r) for r in range(5, 10)]
            self.assertTrue(any("√Overwrite" in m for m in marks), marks)
            self.assertFalse(any("√Erase" in m or "√Format" in m for m in marks), marks)
            t.press("Esc")
            wait_gone(t, "Format always")
            wait_menu(t)

            t.press("g")
            answer(t, "Enter", 11)
            answer(t, "y", 6)  # format it: FORMAT.COM gets the parameters
            t.wait_for(lambda: "Copy 0001 of 0003" in t.row(5), 20)
            answer(t, "Esc", 11)
            self.quit(t)
        self.assert_copy(img, src)
        label = run("mlabel", "-i", img, "-s", "::").stdout
        self.assertIn("DISK", label)

    def test_unrecognised_option(self):
        w = self.work
        with start(w, ["/X", w.src, "B:"], cwd=w.home) as t:
            wait_alert(t, 9)
            self.assertIn("Not all parameters processed.", t.text())
            self.assertIn("Unrecognized parameter(s) = /X ", t.text())
            answer(t, "Enter", 9)
            wait_menu(t)
            # the paths of that command line were not taken
            self.assertIn("\\HOME\\ ", t.row(5))
            self.assertIn("DEST: A: ", t.row(5))
            self.quit(t)

    def test_settings_typed_into_the_input_boxes(self):
        w = self.work
        write_source(w.src, {"wrong.txt": 10})
        other = w.sub("other")
        src = write_source(other, {"right.txt": 3333, "also.dat": 1025})
        imgb = w.file("B.IMG")
        mkfs(imgb)
        with start(w, [w.src]) as t:
            wait_menu(t)
            t.press("c")
            t.wait_for("Enter number of copies (1..9999): ")
            t.press("Ctrl+End")
            t.send("0")
            t.press("Enter")  # out of range
            wait_alert(t, 13)
            self.assertIn("the range of [1..9999].", t.text())
            answer(t, "Enter", 13)
            wait_menu(t)
            self.assertIn("Copy 0000 of 9999", t.row(5))
            t.press("c")
            t.wait_for("Enter number of copies (1..9999): ")
            t.press("Ctrl+End")
            t.send("2")
            t.press("Enter")
            t.wait_for(lambda: "Copy 0000 of 0002" in t.row(5))

            t.press("p")
            t.wait_for("Parms for Format")
            t.press("d")  # Destination
            t.wait_for("Enter new destination drive: ")
            t.send("b")
            t.press("Enter")
            t.wait_for(lambda: "DEST: B: " in t.row(5))
            wait_menu(t)
            t.press("p")
            t.wait_for("Parms for Format")
            t.press("s")  # Source, typed as a DOS path
            t.wait_for("Enter new source directory: ")
            t.press("Ctrl+End")
            # pasted: the terminal brackets it, and it is fed in as the buffer has room
            t.send("\x1b[200~c:" + other.replace("/", "\\") + "\x1b[201~")
            t.press("Enter")
            t.wait_for(lambda: "\\OTHER\\ " in t.row(5))
            wait_menu(t)

            t.press("g")
            answer(t, "Enter", 11)
            t.wait_for(lambda: "Copy 0001 of 0002" in t.row(5))
            wait_alert(t, 11)
            self.assertIn("RIGHT.TXT,", t.text())
            self.assertNotIn("WRONG.TXT", t.text())
            answer(t, "Esc", 11)
            self.quit(t)
        self.assert_copy(imgb, src)
        self.assertFalse(os.path.exists(w.file("A.IMG")))  # A: was never touched


class Screens(FlowCase):
    def test_help_memory_and_about(self):
        w = self.work
        with start(w, [w.src]) as t:
            wait_menu(t)
            before = t.text()
            t.press("p")  # Paths, on its first item
            t.wait_for("Parms for Format")
            t.press("F1")
            t.wait_for(" HELP: SOURCE ")
            self.assertIn("SOURCE is used to set the path from which", t.text())
            self.assertIn("Press any key...", t.text())
            t.press("Enter")
            wait_gone(t, " HELP: SOURCE ")
            self.assertIn("Parms for Format", t.text())  # still in the pull-down
            t.press("Down", "F1")
            t.wait_for(" HELP: DESTINATION ")
            t.press("Esc")
            wait_gone(t, " HELP: DESTINATION ")
            t.press("Esc")
            wait_menu(t)

            t.press("Alt+M")
            t.wait_for("Total available memory =")
            m = re.search(r"Max available memory += +(\d+)", t.text())
            self.assertGreater(int(m.group(1)), 362496)  # room for a full source image
            t.press("Enter")
            wait_gone(t, "Total available memory")

            t.press("F1")  # on the bar: the help of the menu last used
            t.wait_for(" HELP: PATHS ")
            t.press("Enter")
            wait_gone(t, " HELP: PATHS ")
            wait_menu(t)
            self.assertEqual(t.text()[20:], before[20:])  # all put back (the clock aside)

            t.press("a")
            t.wait_for(" ABOUT ")
            self.assertIn("Source: C:\\TMP\\", t.text())
            self.assertIn("Num Copies: 9999  Current Copy: 0000", t.text())
            t.press("Enter")
            wait_gone(t, " ABOUT ")
            self.quit(t)

    def test_dos_command(self):
        w = self.work
        prog = private_program(w)
        parking = w.parking()
        with start(w, [w.src], env=dict(w.env(), SHELL="/bin/sh"), program=prog) as t:
            wait_menu(t)
            before = t.text()
            t.press("d")
            wait_alert(t, 17)
            self.assertIn("Are you sure [Y/N]? N", t.text())
            answer(t, "Enter", 17)  # Enter means N
            wait_menu(t)
            t.press("d")
            answer(t, "y", 17)
            t.wait_for('Type "EXIT" to return to Tornelix')
            self.assertTrue(os.path.exists(parking[0]), "heap not parked")
            t.send("echo level=$SHELLLEVEL\r")
            t.wait_for("level=1")
            t.send("exit\r")
            wait_menu(t)
            t.wait_for(lambda: t.text()[20:] == before[20:])  # the screen as it was
            wait_menu(t)
            # the screen comes back before the heap is read back and its files deleted
            self.assertTrue(wait_until(lambda: not any(os.path.exists(p) for p in parking)),
                            "parking files left")
            self.quit(t)


class Colours(FlowCase):
    def test_monochrome_and_eight_colours(self):
        w = self.work
        for name, env, term in (("mono", {"NO_COLOR": "1"}, "xterm-256color"),
                                ("8 colours", {}, "xterm"),
                                ("16 colours", {}, "xterm-256color")):
            with self.subTest(name), start(w, [w.src], env=dict(w.env(), **env), term=term) as t:
                wait_menu(t)
                frame, bar, title = t.cell(2, 1), t.cell(4, 10), t.cell(1, 37)
                used = {(c.fg, c.bg) for r in range(25) for c in t.screen.buffer[r].values()}
                if name == "mono":
                    self.assertEqual(used, {("default", "default")})
                    self.assertTrue(frame.reverse)  # 70h
                    self.assertTrue(title.bold and not title.reverse)  # 0Fh
                    self.assertFalse(bar.reverse or bar.bold)  # 07h
                    sgr = [int(p) for m in re.findall(rb"\x1b\[([0-9;]*)m", bytes(t.raw))
                           for p in m.split(b";") if p]
                    self.assertEqual([p for p in sgr if 30 <= p <= 49 or 90 <= p <= 107], [])
                else:
                    bright = {c for pair in used for c in pair if c.startswith("bright-")}
                    self.assertEqual((frame.fg, frame.bg), ("bright-brown" if name == "16 colours"
                                                            else "brown", "blue"))
                    self.assertEqual((bar.fg, bar.bg), ("blue", "white"))  # 71h
                    self.assertEqual(title.bg, "red")
                    if name == "8 colours":
                        self.assertEqual(bright, set())
                        self.assertTrue(frame.bold)  # bright yellow as bold brown
                    else:
                        self.assertIn("bright-brown", bright)  # yellow
                self.quit(t)


if __name__ == "__main__":
    unittest.main()

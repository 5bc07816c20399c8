"""The newcomer's first run: default drives, GO, the format question, FORMAT.COM,
the copy, a second diskette erased, Esc and Quit."""

import os
import unittest

from flows import FlowCase, mput, start, wait_alert, wait_gone, wait_menu, write_source
from txterm import strip_csi


class FirstRun(FlowCase):
    def test_first_run_on_the_default_drives(self):
        w = self.work
        src = write_source(w.src, {"readme.txt": 700, "prog.exe": 90000, "data.bin": 200000})
        with start(w, env=w.env(A=None, B=None), cwd=w.src) as t:
            wait_menu(t)
            self.assertRegex(t.row(5), r"SOURCE: C:\\TMP\\TX[A-Z0-9]{6}\\SRC\\ ─")
            self.assertIn("DEST: A:", t.row(5))
            self.assertIn("Copy 0000 of 9999", t.row(5))
            img = os.path.join(w.state, "tornelix", "A.IMG")

            t.press("g")
            wait_alert(t, 11)
            self.assertIn("Insert diskette in destination drive...", t.text())
            self.assertEqual(os.path.getsize(img), 1474560)  # a blank diskette appeared
            listed = [t.row(r)[1:].split(",")[0] for r in range(7, 10)]
            self.assertEqual(listed, sorted(n.upper() for n in src))  # the alert hides the rest
            self.assertIn("DATA.BIN,     Reading... 200001 done.", t.row(7))

            t.press("Enter")
            wait_alert(t, 6)
            self.assertIn("Disk not formatted or", t.text())
            self.assertIn("Proceed with Format [Y/N]? Y", t.text())
            mark = len(t.raw)
            t.press("y")
            wait_alert(t, 11)
            out = strip_csi(t.raw[mark:])
            self.assertIn(b"Formatting", out)  # FORMAT.COM had the screen
            self.assertIn(b"Format complete.", out)
            self.assertIn(b"\x1b[?1049l", t.raw[mark:])
            self.assertIn("Copy 0001 of 9999", t.row(5))
            self.assert_copy(img, src)

            mput(img, "OLD.DOC", b"from an earlier use")
            t.press("Enter")  # the same diskette again: now a used one
            wait_alert(t, 3)
            self.assertIn("Disk is not empty...", t.text())
            self.assertEqual([t.row(r)[40:52].strip() for r in (6, 7)], ["DATA.BIN", "PROG.EXE"])
            t.press("y")
            wait_alert(t, 11)
            self.assertIn("Copy 0002 of 9999", t.row(5))

            t.press("Esc")
            wait_gone(t, "APPLICATION #11")
            wait_menu(t)
            for r in range(6, 25):
                self.assertEqual(t.row(r)[40:79].strip(), "", "destination window row %d" % r)
            self.quit(t)
            self.assertIn(b"\x1b[?1049l", t.raw[t.raw.rindex(b"\x1b[?1049h"):])
        self.assert_copy(img, src)  # OLD.DOC was erased
        self.assertFalse(any(os.path.exists(p) for p in w.parking()))


if __name__ == "__main__":
    unittest.main()

"""cmake --install puts the program, its helpers and the manual page in place,
and the installed program formats and copies on its own."""

import os
import shutil
import subprocess
import unittest

from flows import FlowCase, answer, start, wait_menu, write_source
from txterm import binary


class Install(FlowCase):
    def test_installed_program_formats_and_copies(self):
        w = self.work
        prefix = w.sub("prefix")
        r = subprocess.run(["cmake", "--install", os.path.dirname(binary("tornelix")),
                            "--prefix", prefix], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        for f in ("bin/tornelix", "bin/tornelix-format", "bin/tornelix-command",
                  "share/man/man1/tornelix.1"):
            self.assertTrue(os.path.isfile(os.path.join(prefix, f)), f)
        if shutil.which("man"):
            page = subprocess.run(["man", "-l", os.path.join(prefix, "share/man/man1/tornelix.1")],
                                  capture_output=True, text=True, env=dict(os.environ, MANPAGER="cat",
                                                                           MANWIDTH="80"))
            self.assertIn("TORNELIX_DRIVE_", page.stdout)

        src = write_source(w.src, {"a.txt": 4321})
        img = w.file("A.IMG")
        with open(img, "wb") as f:
            f.truncate(737280)  # a blank 720K diskette
        with start(w, [w.src], program=os.path.join(prefix, "bin", "tornelix")) as t:
            wait_menu(t)
            t.press("g")
            answer(t, "Enter", 11)
            answer(t, "y", 6)  # the installed FORMAT.COM
            t.wait_for(lambda: "Copy 0001 of 9999" in t.row(5), 20)
            answer(t, "Esc", 11)
            self.quit(t)
        self.assert_copy(img, src)
        self.assertEqual(os.path.getsize(img), 737280)


if __name__ == "__main__":
    unittest.main()

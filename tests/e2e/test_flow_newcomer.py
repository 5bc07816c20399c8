"""What a newcomer would otherwise miss: why a format failed stays on screen
until a key, the DOS shell starts on a clear screen with its prompt once, and a
state folder the default images cannot be made in is named before the screen
comes up."""

import os
import time
import unittest

from flows import FlowCase, answer, start, wait_alert, wait_menu, write_source
from txterm import strip_csi

CLEAR = b"\x1b[H\x1b[2J"


class Newcomer(FlowCase):
    def handed_over(self, t, mark):
        """The child's screen: the program's screen left, then cleared, the
        cursor at the top left."""
        out = bytes(t.raw[mark:])
        left = out.find(b"\x1b[?1049l")
        clear = out.find(CLEAR, left)
        self.assertTrue(0 <= left < clear, out[:200])
        self.assertEqual(strip_csi(out[left:clear]), b"")  # nothing shown before the clear

    def test_a_format_failure_stays_until_a_key(self):
        w = self.work
        write_source(w.src, {"a.txt": 100})
        img = w.file("A.IMG")
        with open(img, "wb") as f:
            f.truncate(1474560)  # unformatted
        with start(w, [w.src, '"A: /V:BAD*NAME"']) as t:
            wait_menu(t)
            t.press("g")
            answer(t, "Enter", 11)
            wait_alert(t, 6)
            mark = len(t.raw)
            t.press("y")
            t.wait_for("Press any key to continue . . .")
            self.handed_over(t, mark)
            self.assertEqual(t.row(1).rstrip(), "Invalid volume label - BAD*NAME")
            self.assertEqual(t.row(2).rstrip(), "Press any key to continue . . .")
            time.sleep(1)
            t.pump(0.1)
            self.assertEqual(t.row(1).rstrip(), "Invalid volume label - BAD*NAME")  # still there
            t.press("Down")  # a key sent as a sequence is one key, and nothing of it is left
            wait_alert(t, 19, "ERROR: APPLICATION")
            self.assertIn("Format failed!", t.text())
            answer(t, "Enter", 19, "ERROR: APPLICATION")
            answer(t, "Esc", 11)
            self.quit(t)
        with open(img, "rb") as f:
            self.assertEqual(f.read(), bytes(1474560))  # untouched

    def test_the_dos_shell_shows_its_prompt_once_on_a_clear_screen(self):
        w = self.work
        with start(w, [w.src], env=dict(w.env(), SHELL="/bin/sh")) as t:
            wait_menu(t)
            t.press("d")
            mark = len(t.raw)
            answer(t, "y", 17)
            t.wait_for(lambda: t.row(2).startswith(w.path + ">"))
            self.handed_over(t, mark)
            self.assertEqual(t.row(1).rstrip(), 'Type "EXIT" to return to Tornelix')
            self.assertEqual(t.text().count('Type "EXIT"'), 1)
            self.assertEqual(t.cursor(), (2, len(w.path) + 2))
            t.send("exit\r")
            self.quit(t)

    def test_an_unusable_state_folder_is_named_before_the_screen(self):
        w = self.work
        state = w.file("statefile")
        open(state, "w").close()
        env = dict(w.env(A=None, B=None), XDG_STATE_HOME=state, TORNELIX_MEMORY_KB="64")
        with start(w, [w.src], env=env) as t:
            wait_menu(t)
            before = bytes(t.raw[:t.raw.find(b"\x1b[?1049h")]).decode()
            self.assertIn("tornelix: TORNELIX_MEMORY_KB=64 is not a number from 256 to 640; "
                          "using 640\r\n", before)
            for l in "AB":
                self.assertIn("tornelix: the diskette image for %s: %s/tornelix/%s.IMG cannot be "
                              "made: Not a directory\r\n" % (l, state, l), before)
            self.assertIn("point XDG_STATE_HOME at a folder you can write to", before)
            t.press("g")
            answer(t, "Enter", 11)
            wait_alert(t, 10, "ERROR: APPLICATION")  # the drive has no diskette
            self.assertIn("Drive not ready", t.text())
            t.press("Esc")
            answer(t, "Esc", 11)
            self.quit(t)


if __name__ == "__main__":
    unittest.main()

"""The operator stays in control, typed as a user would in a real terminal: no
key acts while the screen cannot be shown, keys typed ahead answer no question
that leads to a write, an answer is never applied to a diskette put in while
the question waited, and Ctrl+C stops the copies without a write."""

import os
import time

from flows import (FlowCase, answer, mkfs, mput, start, wait_alert, wait_menu, write_source)

SMALL = "Tornelix needs a terminal of at least 80x25; this one is 80x24."


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Control(FlowCase):
    def used_image(self, name="A.IMG", data=b"the operator's file"):
        img = self.work.file(name)
        mkfs(img)
        mput(img, "OLD.TXT", data)
        return img

    def blank_image(self, name="A.IMG"):
        img = self.work.file(name)
        with open(img, "wb") as f:
            f.write(bytes(1474560))
        return img

    def test_keys_at_a_terminal_too_small_do_nothing(self):
        write_source(self.work.src, {"a.txt": 700})
        for kind in ("used", "blank"):
            with self.subTest(diskette=kind):
                img = self.used_image() if kind == "used" else self.blank_image()
                before = read(img)
                with start(self.work, [self.work.src], rows=24) as t:
                    t.wait_for(SMALL)
                    for k in ("g", "Enter", "Enter", "y", "Enter"):
                        t.press(k)
                        time.sleep(0.3)
                    t.pump(0.5)
                    self.assertIn(SMALL, t.text())
                    t.resize(25, 80)
                    wait_menu(t)
                    self.assertIn("Copy 0000 of 9999", t.row(5))
                    self.assertNotIn("APPLICATION #", t.text())
                    self.quit(t)
                self.assertTrue(read(img) == before, "the %s diskette was changed" % kind)

    def test_enter_typed_twice_at_the_prompt_answers_no_question(self):
        write_source(self.work.src, {"a.txt": 700})
        for kind, number, question in (("used", 3, "Erase [Y/N]? Y"),
                                       ("blank", 6, "Proceed with Format [Y/N]? Y")):
            with self.subTest(diskette=kind):
                img = self.used_image() if kind == "used" else self.blank_image()
                before = read(img)
                with start(self.work, [self.work.src]) as t:
                    wait_menu(t)
                    t.press("g")
                    wait_alert(t, 11)
                    t.press("Enter")
                    time.sleep(0.1)  # before the question is drawn after its tones
                    t.press("Enter")
                    wait_alert(t, number)
                    t.pump(1.0)
                    self.assertIn(question, t.text())
                    self.assertIn("Copy 0000 of 9999", t.row(5))
                    self.assertTrue(read(img) == before, "the %s diskette was changed" % kind)
                    t.press("Ctrl+C")
                    self.quit(t)
                self.assertTrue(read(img) == before, "the %s diskette was changed" % kind)

    def test_keys_typed_while_a_copy_is_written_answer_nothing(self):
        write_source(self.work.src, {"a.txt": 300000})
        img = self.work.file("A.IMG")
        mkfs(img)
        with start(self.work, [self.work.src]) as t:
            wait_menu(t)
            t.press("g")
            wait_alert(t, 11)
            t.press("Enter")
            time.sleep(0.05)
            t.press("Enter", "y", "Enter")
            t.wait_for(lambda: "Copy 0001 of 9999" in t.row(5))
            wait_alert(t, 11)
            t.pump(1.0)
            self.assertIn("Insert diskette in destination drive...", t.text())
            self.assertIn("Copy 0001 of 9999", t.row(5))  # not written again unseen
            written = read(img)
            t.press("Enter")  # now seen: the same diskette is asked about
            wait_alert(t, 20)
            answer(t, "Ctrl+C", 20)
            self.quit(t)
        self.assertTrue(read(img) == written, "the diskette was written again")

    def test_a_sequence_begun_before_a_question_takes_no_later_key(self):
        # a mouse report cut by the question, its rest dropped: the key after it is typed
        # once the question is seen, and answers it
        write_source(self.work.src, {"a.txt": 700})
        self.used_image()
        env = dict(self.work.env(), ESCDELAY="3000")
        with start(self.work, [self.work.src], env=env) as t:
            wait_menu(t)
            t.send(b"g\x1b[M")
            wait_alert(t, 11)
            t.send(b" !!")
            t.pump(0.3)
            answer(t, "Enter", 11)
            wait_alert(t, 3)
            answer(t, "Ctrl+C", 3)
            self.quit(t)

    def test_ctrl_c_at_a_question_stops_with_the_diskette_untouched(self):
        write_source(self.work.src, {"a.txt": 700})
        for kind, number in (("used", 3), ("blank", 6)):
            with self.subTest(diskette=kind):
                img = self.used_image() if kind == "used" else self.blank_image()
                before = read(img)
                with start(self.work, ["/C3", self.work.src]) as t:
                    wait_menu(t)
                    t.press("g")
                    answer(t, "Enter", 11)
                    answer(t, "Ctrl+C", number)
                    wait_menu(t)
                    self.assertIn("Copy 0000 of 0003", t.row(5))
                    self.quit(t)
                self.assertTrue(read(img) == before, "the %s diskette was changed" % kind)

    def test_an_answer_is_not_applied_to_a_diskette_put_in_meanwhile(self):
        write_source(self.work.src, {"a.txt": 700})
        cases = (("erase yes", "used", 3, "y"), ("erase no", "used", 3, "n"),
                 ("format yes", "blank", 6, "y"))
        for name, first, number, key in cases:
            with self.subTest(question=name):
                img = self.used_image() if first == "used" else self.blank_image()
                second = self.used_image("next.img", b"diskette two")
                two = read(second)
                with start(self.work, [self.work.src]) as t:
                    wait_menu(t)
                    t.press("g")
                    answer(t, "Enter", 11)
                    wait_alert(t, number)
                    os.replace(second, img)  # as the README says to change diskettes
                    answer(t, key, number)
                    wait_alert(t, 3)  # diskette two, listed and asked about from the start
                    self.assertIn("OLD.TXT", t.text())
                    self.assertIn("Copy 0000 of 9999", t.row(5))
                    self.assertTrue(read(img) == two, "diskette two was changed")
                    answer(t, "Ctrl+C", 3)
                    self.quit(t)
                self.assertTrue(read(img) == two, "diskette two was changed")


if __name__ == "__main__":
    import unittest
    unittest.main()

"""Nothing happens to a diskette that the operator did not agree to, typed as
a user would in a real terminal: keys that are no answers, the memory box and
the help page at a prompt, Ctrl+C, a format that fails, an erase of a diskette
made with mcopy -s, the diskette just written put back in, and a folder
destination."""

import os

from flows import (FlowCase, answer, fsck, image_files, mkfs, mput, run, start, wait_alert,
                   wait_gone, wait_menu, write_source)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Consent(FlowCase):
    def go(self, t):
        wait_menu(t)
        t.press("g")
        wait_alert(t, 11)

    def used_diskette(self, old):
        """A source of one file, and A.IMG a diskette holding OLD.TXT with the
        given bytes: the image and its bytes as they are now."""
        w = self.work
        write_source(w.src, {"a.txt": 700})
        img = w.file("A.IMG")
        mkfs(img)
        mput(img, "OLD.TXT", old)
        return img, read(img)

    def test_keys_that_are_no_answers_answer_nothing(self):
        for mono in (False, True):
            with self.subTest(mono=mono):
                w = self.work
                img, before = self.used_diskette(b"the operator's file")
                env = w.env()
                if mono:
                    env["NO_COLOR"] = "1"
                with start(w, [w.src], env=env) as t:
                    self.go(t)
                    # the memory box and the help page each take the Esc that
                    # closes them; the prompt beneath goes on waiting
                    t.press("Alt+M")
                    t.wait_for("Total available memory =")
                    t.press("Esc")
                    wait_gone(t, "Total available memory")
                    t.press("F1")
                    t.wait_for(" HELP: GO ")
                    t.press("Esc")
                    wait_gone(t, " HELP: GO ")
                    t.wait_for("Insert diskette in destination drive...")
                    self.assertIn("Copy 0000 of 9999", t.row(5))
                    t.press("Enter")
                    wait_alert(t, 3)
                    # Shift+F6, Alt+2 and Alt+F7 carry the codes of Y, y and n
                    t.press("Shift+F6", "Alt+2", "Alt+F7", "Alt+Y", "Alt+M")
                    t.wait_for("Total available memory =")
                    self.assertIn("Copy 0000 of 9999", t.row(5))
                    t.press("Esc")
                    wait_gone(t, "Total available memory")
                    t.wait_for("Erase [Y/N]? Y")
                    answer(t, "Esc", 3)  # the files stay, the copy goes ahead
                    t.wait_for(lambda: "Copy 0001 of 9999" in t.row(5))
                    answer(t, "Ctrl+C", 11)
                    self.quit(t)
                got = image_files(img)
                self.assertEqual(sorted(got), ["OLD.TXT", "a.txt"])
                self.assertEqual(got["OLD.TXT"][0], b"the operator's file")
                fsck(img)
                self.assertNotEqual(read(img), before)

    def test_ctrl_c_stops_at_the_prompt_and_in_an_input_box(self):
        w = self.work
        img, before = self.used_diskette(b"keep me")
        with start(w, ["/C5", w.src]) as t:
            self.go(t)
            t.press("Ctrl+C")
            wait_menu(t)
            self.assertIn("Copy 0000 of 0005", t.row(5))
            t.press("c")
            t.wait_for("Enter number of copies")
            t.press("7", "Ctrl+C")
            wait_menu(t)
            self.assertIn("Copy 0000 of 0005", t.row(5))
            self.quit(t)
        self.assertTrue(read(img) == before, "the diskette was changed")

    def test_a_failed_format_is_no_copy(self):
        w = self.work
        img, before = self.used_diskette(b"old")
        with start(w, [w.src, "/F+Z:\\FORMAT.COM", '"A: /F:999"']) as t:
            self.go(t)
            t.press("Enter")  # the formatter refuses the size and fails
            t.wait_for("Press any key to continue . . .")  # its reason stays until a key
            self.assertIn("Invalid format size - 999", t.text())
            t.press("Enter")
            wait_alert(t, 19)
            self.assertIn("Format failed!", t.text())
            self.refused_then_stop(t, 19)
        self.assertTrue(read(img) == before, "a diskette whose format failed was written")

    def test_the_erase_takes_a_diskette_made_with_mcopy_s(self):
        w = self.work
        src = write_source(w.src, {"a.txt": 700, "b.txt": 3000})
        img = w.file("A.IMG")
        mkfs(img, label="RELEASE")
        tree = w.sub("tree", "DOCS", "DEEP")
        with open(os.path.join(tree, "Deep notes.txt"), "wb") as f:
            f.write(b"x" * 5000)
        with open(os.path.join(w.path, "tree", "DOCS", "README"), "wb") as f:
            f.write(b"y" * 100)
        run("mcopy", "-s", "-i", img, os.path.join(w.path, "tree", "DOCS"), "::/")
        mput(img, "LOCKED.TXT", b"z")
        run("mattrib", "-i", img, "+r", "+h", "+s", "::/LOCKED.TXT")
        run("mattrib", "-i", img, "+r", "::/DOCS/README")
        with start(w, [w.src]) as t:
            self.go(t)
            answer(t, "Enter", 11)
            answer(t, "y", 3)
            t.wait_for(lambda: "Copy 0001 of 9999" in t.row(5))
            answer(t, "Esc", 11)
            self.quit(t)
        self.assert_copy(img, src)
        self.assertNotIn("DOCS", run("mdir", "-/", "-a", "-i", img, "::/").stdout)
        self.assertIn("RELEASE", run("mlabel", "-s", "-i", img, "::").stdout)

    def test_the_diskette_just_written_is_asked_about(self):
        w = self.work
        src = write_source(w.src, {"a.txt": 700})
        img = w.file("A.IMG")
        mkfs(img)
        with start(w, [w.src]) as t:
            self.go(t)
            t.press("Enter")
            t.wait_for(lambda: "Copy 0001 of 9999" in t.row(5))
            wait_alert(t, 11)
            written = read(img)
            t.press("Enter")  # the same diskette again
            wait_alert(t, 20)
            self.assertIn("This diskette already holds copy 0001.", t.text())
            self.assertIn("Write it again [Y/N]? N", t.text())
            answer(t, "Enter", 20)
            wait_alert(t, 11)
            self.assertIn("Copy 0001 of 9999", t.row(5))
            self.assertTrue(read(img) == written)
            mkfs(w.file("next.img"))
            os.replace(w.file("next.img"), img)  # a new diskette: no question
            t.press("Enter")
            t.wait_for(lambda: "Copy 0002 of 9999" in t.row(5))
            answer(t, "Esc", 11)
            self.quit(t)
        self.assert_copy(img, src)

    def test_a_folder_destination_keeps_its_files_on_enter(self):
        w = self.work
        src = write_source(w.src, {"a.txt": 700})
        out = w.sub("out")
        with open(os.path.join(out, "mine.txt"), "w") as f:
            f.write("the operator's own file")
        with open(os.path.join(w.path, "victim"), "w") as f:
            f.write("victim")
        os.symlink(os.path.join(w.path, "victim"), os.path.join(out, "A.TXT"))
        with start(w, [w.src, out + "/", "/O"]) as t:
            self.go(t)
            answer(t, "Enter", 11)
            wait_alert(t, 3)
            self.assertIn("Erase [Y/N]? N", t.text())
            answer(t, "Enter", 3)
            t.wait_for(lambda: "Copy 0001 of 9999" in t.row(5))
            answer(t, "Esc", 11)
            self.quit(t)
        with open(os.path.join(out, "mine.txt")) as f:
            self.assertEqual(f.read(), "the operator's own file")
        with open(os.path.join(w.path, "victim")) as f:
            self.assertEqual(f.read(), "victim")
        self.assertFalse(os.path.islink(os.path.join(out, "A.TXT")))
        self.assertEqual(read(os.path.join(out, "A.TXT")), src["a.txt"][0])


if __name__ == "__main__":
    import unittest
    unittest.main()

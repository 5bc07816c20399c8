"""Images without swapping and long names kept: a numbered series of images as
drive A: (one prompt for all the copies, the images there already untouched,
a host disk that fills up), and a source with long names copied as mcopy
writes them, onto a new image and over a used one mcopy wrote."""

import os
import shutil
import signal
import subprocess
import unittest

from flows import (FlowCase, answer, fsck, image_files, mkfs, run, short_names, start,
                   wait_alert, wait_menu, write_source)


def mdir_long(img):
    """The names other systems see in the image's root."""
    return sorted(l.strip()[3:] for l in run("mdir", "-b", "-i", img, "::/").stdout.splitlines()
                  if l.strip().startswith("::/"))


class Series(FlowCase):
    def series_env(self, folder):
        return self.work.env(A=os.path.join(folder, "DSKA####.IMG"))

    def test_three_copies_after_one_prompt(self):
        w = self.work
        src = write_source(w.src, {"setup.exe": 40000, "readme.txt": 700, "Release Notes.txt": 90})
        gotek = w.sub("gotek")
        mkfs(os.path.join(gotek, "DSKA0000.IMG"))
        with open(os.path.join(gotek, "DSKA0000.IMG"), "rb") as f:
            before = f.read()
        with start(w, ["/C3", w.src], env=self.series_env(gotek)) as t:
            self.go(t)
            t.press("Enter")
            # no other prompt: the copies follow one another to the end
            t.wait_for(lambda: "Copy 0003 of 0003" in t.row(5), 60)
            wait_menu(t, 30)
            self.quit(t)
        self.assertEqual(sorted(os.listdir(gotek)),
                         ["DSKA%04d.IMG" % n for n in range(4)])
        for n in (1, 2, 3):
            with self.subTest(image=n):
                img = os.path.join(gotek, "DSKA%04d.IMG" % n)
                self.assertEqual(os.path.getsize(img), 1474560)
                self.assert_copy(img, src)
        with open(os.path.join(gotek, "DSKA0000.IMG"), "rb") as f:
            self.assertTrue(f.read() == before, "an image that was there was written")

    def test_esc_or_ctrl_c_typed_once_ends_the_copies(self):
        # also typed while the terminal is too small to show the screen
        for key, small in (("Esc", False), ("Ctrl+C", False), ("Esc", True)):
            with self.subTest(key=key, small=small):
                self.stopped_series(key, small)

    def stopped_series(self, key, small):
        w = self.work
        write_source(w.src, {"big.bin": 300000})
        gotek = w.sub("gotek-%s-%s" % (key, small))
        with start(w, [w.src], env=self.series_env(gotek)) as t:  # 9999 copies
            self.go(t)
            t.press("Enter")
            t.wait_for(lambda: len(os.listdir(gotek)) > 1, 60)
            # Typed once, whether the program or FORMAT.COM has the terminal
            # at that moment; a format it ends is reported. The cycle is over
            # once the cursor is off again.
            if small:
                t.resize(24, 80)
                t.wait_for("needs a terminal of at least 80x25")
            t.press(key)
            if small:
                t.pump(1.0)
                t.resize(25, 80)
            ended = lambda: "APPLICATION #19 " in t.text() or t.screen.cursor.hidden
            t.wait_for(ended, 20)
            if "APPLICATION #19 " in t.text():
                answer(t, "Enter", 19)
                t.wait_for(lambda: t.screen.cursor.hidden)
            wait_menu(t)
            done = int(t.row(5).split("Copy ")[1][:4])
            self.quit(t)
        self.assertLess(done, 9999)
        self.assertEqual(len(os.listdir(gotek)), done)
        for n in range(done):
            fsck(os.path.join(gotek, "DSKA%04d.IMG" % n))

    def test_a_run_ended_by_a_signal_leaves_only_whole_copies(self):
        w = self.work
        src = write_source(w.src, {"big.bin": 300000, "small.txt": 900})
        gotek = w.sub("gotek")
        t = start(w, [w.src], env=self.series_env(gotek))  # 9999 copies
        try:
            self.go(t)
            t.press("Enter")
            t.wait_for(lambda: len(os.listdir(gotek)) > 3, 60)
            t.kill(signal.SIGTERM)  # most of the time goes into the image being made
            self.assertEqual(t.wait_exit(30), 143)
        finally:
            t.close()
        names = sorted(os.listdir(gotek))
        self.assertEqual(names, ["DSKA%04d.IMG" % n for n in range(len(names))])
        for name in names:
            with self.subTest(image=name):
                self.assert_copy(os.path.join(gotek, name), src)

    def test_a_full_host_disk_is_alert_8_and_leaves_no_unfinished_image(self):
        if os.geteuid() != 0 or not shutil.which("mount"):
            self.skipTest("a small file system to fill needs root (mount -t tmpfs)")
        w = self.work
        src = write_source(w.src, {"a.txt": 5000})
        small = w.sub("small")
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", small]).returncode:
            self.skipTest("tmpfs cannot be mounted here")
        self.addCleanup(subprocess.run, ["umount", "-l", small])
        with start(w, ["/C5", w.src], env=self.series_env(small)) as t:
            self.go(t)
            t.press("Enter")
            wait_alert(t, 8, timeout=60)
            self.assertIn("All of source bytes not written -", t.text())
            self.assertIn("Copy 0002 of 0005", t.row(5))
            answer(t, "Enter", 8)
            wait_menu(t)  # no prompt for another image
            self.quit(t)
        self.assertEqual(sorted(os.listdir(small)), ["DSKA0000.IMG", "DSKA0001.IMG"])
        for n in (0, 1):
            self.assert_copy(os.path.join(small, "DSKA%04d.IMG" % n), src)


class ImageArgument(FlowCase):
    def test_an_image_named_as_the_destination_is_made_and_filled(self):
        w = self.work
        src = write_source(w.src, {"setup.exe": 30000, "ReadMe.txt": 900})
        img = os.path.join(w.home, "disks", "new.img")
        env = w.env(A=None)  # A: left to its default: the argument maps it
        with start(w, [w.src, img, "/C1"], env=env) as t:
            wait_menu(t)
            self.assertIn("DEST: A:", t.row(5))
            self.go(t)
            answer(t, "Enter", 11)
            answer(t, "y", 6)  # the usual question: a new image is unformatted
            t.wait_for(lambda: "Copy 0001 of 0001" in t.row(5) and t.screen.cursor.hidden, 30)
            self.quit(t)
        self.assertEqual(os.path.getsize(img), 1474560)
        self.assert_copy(img, src)
        # the default image of A: is not what was written
        default = os.path.join(w.state, "tornelix", "A.IMG")
        if os.path.exists(default):
            with open(default, "rb") as f:
                self.assertEqual(f.read(512), bytes(512))


class LongNames(FlowCase):
    SOURCE = {"ReleaseNotes.txt": 3000, "setup-2024.exe": 20000, "readme.txt": 50,
              "Makefile": 10}

    def test_long_names_onto_a_new_image_and_over_a_used_one(self):
        w = self.work
        src = write_source(w.src, self.SOURCE)
        img = w.file("A.IMG")
        # a used diskette mcopy wrote with long names of its own and the same ones
        theirs = w.sub("theirs")
        for n in ("ReleaseNotes.txt", "Keep This Name.doc", "makefile"):
            with open(os.path.join(theirs, n), "w") as f:
                f.write("theirs: " + n)
        for erase, keys in ((None, ()), ("y", ("y",)), ("n", ("n", "y"))):
            with self.subTest(erase=erase):
                mkfs(img)
                if erase:
                    run("mcopy", "-i", img, *[os.path.join(theirs, n)
                                                for n in sorted(os.listdir(theirs))], "::/")
                with start(w, ["/C1", w.src]) as t:
                    self.go(t)
                    answer(t, "Enter", 11)
                    for number, key in zip((3, 4), keys):
                        answer(t, key, number)
                    t.wait_for(lambda: "Copy 0001 of 0001" in t.row(5) and t.screen.cursor.hidden,
                               30)
                    self.quit(t)
                fsck(img)
                want = sorted(self.SOURCE)
                if erase == "n":
                    want = sorted(want + ["Keep This Name.doc"])
                self.assertEqual(mdir_long(img), want)
                got = image_files(img)
                for name in self.SOURCE:
                    self.assertTrue(got[name][0] == src[name][0], name)
                self.assertEqual(sorted(short_names(img)),
                                 sorted(["RELEAS~1.TXT", "SETUP-~1.EXE", "README.TXT", "MAKEFILE"] +
                                        (["KEEPTH~1.DOC"] if erase == "n" else [])))


if __name__ == "__main__":
    unittest.main()

"""Copies onto diskette images made by mkfs.fat: several diskettes swapped in
turn, a drive without a diskette, a write-protected one, one that fills up in
the middle of a file, one with same-named files, and a source folder with
hidden, read-only, empty and odd-sized files and a long host name."""

import os
import shutil
import unittest

from flows import (FlowCase, answer, free_bytes, fsck, image_files, mkfs, mput, short_names, start,
                   wait_alert, wait_menu, write_source)


class Diskettes(FlowCase):
    def go(self, t):
        wait_menu(t)
        t.press("g")
        wait_alert(t, 11)

    def test_three_copies_onto_three_swapped_diskettes(self):
        w = self.work
        src = write_source(w.src, {"one.txt": 3000, "two.dat": 70000, "three.com": 1})
        img = w.file("A.IMG")
        mkfs(img)
        with start(w, ["/C3", w.src]) as t:
            self.go(t)
            self.assertIn("Copy 0000 of 0003", t.row(5))
            for n in (1, 2, 3):
                if n > 1:  # the next blank diskette goes in
                    os.replace(img, w.file("disk%d.img" % (n - 1)))
                    mkfs(img)
                wait_alert(t, 11)
                t.press("Enter")  # an empty diskette: written at once
                if n < 3:
                    t.wait_for(lambda: "Copy %04d of 0003" % n in t.row(5))
                    wait_alert(t, 11)
            wait_menu(t)  # the cycle ended by itself
            self.assertIn("Copy 0003 of 0003", t.row(5))
            self.quit(t)
        os.replace(img, w.file("disk3.img"))
        for n in (1, 2, 3):
            with self.subTest(disk=n):
                self.assert_copy(w.file("disk%d.img" % n), src)

    def test_drive_not_ready_until_the_image_appears(self):
        w = self.work
        src = write_source(w.src, {"a.txt": 500})
        img = os.path.join(w.path, "drive", "A.IMG")
        with start(w, [w.src], env=w.env(A=img)) as t:
            self.go(t)
            answer(t, "Enter", 11)
            wait_alert(t, 10)
            self.assertIn("Drive not ready... please close", t.text())
            self.assertIn("Press any key... <Esc>=abort...", t.text())
            answer(t, "Enter", 10)  # still no diskette: asked again
            wait_alert(t, 10)
            os.makedirs(os.path.dirname(img))
            mkfs(img)
            t.press("Enter")
            t.wait_for(lambda: "Copy 0001 of 9999" in t.row(5))
            wait_alert(t, 11)
            self.assert_copy(img, src)

            os.replace(img, w.file("taken-out.img"))
            answer(t, "Enter", 11)
            answer(t, "Esc", 10)  # refused: back at the diskette prompt
            wait_alert(t, 11)
            self.assertIn("Copy 0001 of 9999", t.row(5))
            answer(t, "Esc", 11)
            self.quit(t)
        self.assertFalse(os.path.exists(img))

    def test_write_protected_image(self):
        w = self.work
        write_source(w.src, {"a.txt": 500})
        img = w.file("A.IMG")
        mkfs(img)
        os.chmod(img, 0o444)
        with open(img, "rb") as f:
            before = f.read()
        with start(w, [w.src]) as t:
            self.go(t)
            answer(t, "Enter", 11)
            wait_alert(t, 18)
            self.assertIn("Disk is write-protected.", t.text())
            answer(t, "Enter", 18)
            answer(t, "Esc", 11)
            wait_menu(t)
            self.quit(t)
        with open(img, "rb") as f:
            self.assertTrue(f.read() == before, "a write-protected image was changed")
        fsck(img)

    def test_full_image_mid_file(self):
        w = self.work
        src = write_source(w.src, {"a.bin": 1025, "b.bin": 5000})  # 6025 bytes, 13 clusters
        img = w.file("A.IMG")
        mkfs(img)
        filler = bytes(range(256)) * 8
        mput(img, "FILLER.DAT", filler * ((free_bytes(img) - 6144) // len(filler)))
        mput(img, "TOPUP.DAT", b"x" * (free_bytes(img) - 6144))
        self.assertEqual(free_bytes(img), 6144)  # passes the room check, not the copy
        with start(w, [w.src]) as t:
            self.go(t)
            answer(t, "Enter", 11)
            answer(t, "n", 3)  # keep the files
            wait_alert(t, 8)
            self.assertIn("All of source bytes not written -", t.text())
            self.assertIn("may be bad diskette.", t.text())
            answer(t, "Enter", 8)
            answer(t, "Esc", 11)
            self.quit(t)
        fsck(img)
        got = image_files(img)
        self.assertEqual(sorted(got), ["FILLER.DAT", "TOPUP.DAT", "a.bin", "b.bin"])
        self.assertEqual(got["a.bin"][:2], src["a.bin"])  # complete and stamped
        part = got["b.bin"][0]
        self.assertTrue(0 < len(part) < 5000 and len(part) % 512 == 0, len(part))
        self.assertTrue(part == src["b.bin"][0][:len(part)], "the partial file's bytes differ")
        self.assertEqual(free_bytes(img), 0)

    def test_same_named_files(self):
        # (options, answer to the overwrite question or None when none is asked, copied)
        for args, key, copied in ((), "y", True), ((), "n", False), (("/O",), None, True):
            with self.subTest(args=args, key=key):
                w = self.work
                shutil.rmtree(w.src)
                src = write_source(w.sub("src"), {"a.txt": 2000, "b.txt": 300})
                img = w.file("A.IMG")
                mkfs(img)
                mput(img, "A.TXT", b"old contents of a", stamp=1500000000)
                mput(img, "KEEP.ME", b"not from the source", stamp=1500000000)
                before = image_files(img)
                with start(w, [*args, w.src]) as t:
                    self.go(t)
                    answer(t, "Enter", 11)
                    answer(t, "n", 3)  # no erase
                    if key:
                        wait_alert(t, 4)
                        self.assertIn("Source files found on destination...", t.text())
                        self.assertIn("Overwrite [Y/N]? Y", t.text())
                        answer(t, key, 4)
                    wait_alert(t, 11)
                    self.assertIn("Copy %04d of 9999" % (1 if copied else 0), t.row(5))
                    answer(t, "Esc", 11)
                    self.quit(t)
                fsck(img)
                after = image_files(img)
                if copied:
                    self.assertEqual(after.pop("KEEP.ME"), before["KEEP.ME"])
                    for host in src:
                        self.assertEqual(after[host][:2], src[host])
                    self.assertEqual(sorted(after), ["a.txt", "b.txt"])
                else:
                    self.assertEqual(after, before)  # refused: nothing changed

    def test_source_with_hidden_read_only_empty_and_long_named_files(self):
        w = self.work
        src = write_source(w.src, {".hidden": 100, "readonly.txt": 1500, "empty.dat": 0,
                                   "k1024.bin": 1024, "k1025.bin": 1025,
                                   "A long host name.text": 2222})
        os.chmod(os.path.join(w.src, "readonly.txt"), 0o444)
        img = w.file("A.IMG")
        mkfs(img)
        with start(w, [w.src]) as t:
            self.go(t)
            listed = {t.row(r)[1:14].split(",")[0] for r in range(7, 13)}
            t.press("Enter")
            t.wait_for(lambda: "Copy 0001 of 9999" in t.row(5))
            answer(t, "Esc", 11)
            self.quit(t)
        aliases = {n: n.upper() for n in src}
        longname = [n for n in listed if "~" in n and n.endswith(".TEX")]
        hidden = [n for n in listed if "~" in n and not n.endswith(".TEX")]
        self.assertEqual(len(longname), 1, listed)
        self.assertRegex(longname[0], r"^A[A-Z_]{1,5}~\d\.TEX$")
        self.assertEqual(len(hidden), 1, listed)
        aliases["A long host name.text"] = longname[0]
        aliases[".hidden"] = hidden[0]
        self.assertEqual(listed, set(aliases.values()))
        # DOS sees the same names on the diskette, other systems the host's
        # names: plain files with the source's bytes and times
        self.assertEqual(short_names(img), sorted(aliases.values()))
        self.assert_copy(img, src)


if __name__ == "__main__":
    unittest.main()

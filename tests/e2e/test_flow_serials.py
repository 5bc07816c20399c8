"""Numbered copies: a serial number stamped into one file of every copy (as
digits or as 4 bytes), numbered volume labels and volume serials read back with
blkid and mtools, the copy log, the summary left on the terminal, and two
instances on two drives writing into one log side by side."""

import os
import struct

from flows import FlowCase, image_files, mkfs, run, start, wait_alert, wait_menu, write_source

PLACEHOLDER = b"SN:00000000 (c) Publisher\r\n"


def blkid(img, tag):
    return run("blkid", "-o", "value", "-s", tag, img, check=False).stdout.strip()


def log_lines(path):
    with open(path, encoding="utf-8") as f:
        return [l.rstrip("\n").split("\t") for l in f]


def stamped(serial, binary):
    if binary:
        return PLACEHOLDER[:3] + struct.pack("<i", serial) + PLACEHOLDER[7:]
    return PLACEHOLDER[:3] + b"%08d" % serial + PLACEHOLDER[11:]


class Serials(FlowCase):
    def copies(self, t, img, count, keep):
        """Writes count copies, each onto a fresh diskette; the one written is
        kept under keep(n)."""
        wait_menu(t)
        t.press("g")
        for n in range(1, count + 1):
            # the status line counts a copy from its start: the diskette is
            # changed only once the prompt says the last one is done
            wait_alert(t, 11, timeout=20)
            if n > 1:
                os.replace(img, keep(n - 1))
                mkfs(img)
            t.press("Enter")
            t.wait_for(lambda: "Copy %04d of %04d" % (n, count) in t.row(5), 20)
        wait_menu(t, 20)

    def test_three_numbered_copies_their_labels_log_and_summary(self):
        for mode in ([], ["--serial-binary"], ["--verify"]):
            with self.subTest(mode=mode):
                self.numbered_copies(mode)

    def numbered_copies(self, mode):
        w = self.work
        src = write_source(w.src, {"prog.exe": 23456, "serial.dat": PLACEHOLDER})
        img = w.file("A.IMG")
        mkfs(img)
        disk = lambda n: w.file("disk%d.img" % n)
        log = os.path.join(w.state, "tornelix", "COPIES.TSV")
        if os.path.exists(log):
            os.remove(log)
        args = ["/C3", "/N=SERIAL.DAT", "/P=3", "/#=1000", "/I=5", "--label=REL####", *mode, w.src]
        with start(w, args) as t:
            self.copies(t, img, 3, disk)
            self.quit(t)
            raw = bytes(t.raw)
        os.replace(img, disk(3))
        binary = "--serial-binary" in mode
        for n, serial in ((1, 1000), (2, 1005), (3, 1010)):
            expect = dict(src, **{"serial.dat": (stamped(serial, binary), src["serial.dat"][1])})
            self.assert_copy(disk(n), expect)  # fsck.fat clean, every other byte as the source
            self.assertEqual(blkid(disk(n), "LABEL"), "REL%d" % serial)
            self.assertEqual(blkid(disk(n), "UUID"), "0000-%04X" % serial)
        lines = log_lines(log)
        self.assertEqual(lines[0][:5], ["date", "time", "copy", "serial", "label"])
        self.assertEqual([l[2:6] for l in lines[1:]],
                         [[str(n), str(s), "REL%d" % s, "0000-%04X" % s]
                          for n, s in ((1, 1000), (2, 1005), (3, 1010))])
        verified = "yes" if "--verify" in mode else "no"
        self.assertEqual({(l[6], l[7], l[10], l[11]) for l in lines[1:]}, {("A:", img, verified, "ok")})
        # written once the screen is put back (the alternate screen left), so it
        # stays on the terminal
        after = raw[raw.rindex(b"\x1b[?1049l"):].decode()
        summary = "Tornelix: 3 copies written%s, serial numbers 1000 to 1010.\r\n" % (
            " and verified" if verified == "yes" else "")
        self.assertIn(summary + "Tornelix: copy log " + log + "\r\n", after)

    def test_two_drives_side_by_side_share_one_log(self):
        w = self.work
        write_source(w.src, {"prog.exe": 40000, "serial.dat": PLACEHOLDER})
        log = w.file("batch.tsv")
        open(log, "w").close()
        drives = [w.file("drive1.img"), w.file("drive2.img")]
        for img in drives:
            mkfs(img)
        terms = []
        for k, img in enumerate(drives):
            env = dict(w.env(), TORNELIX_DRIVE_A=img)
            args = ["/C2", "/N=SERIAL.DAT", "/P=3", "/#=%d" % (k + 1), "/I=2", "--log", log, w.src]
            terms.append(start(w, args, env=env))
        try:
            for t in terms:
                wait_menu(t)
                t.press("g")
            for n in (1, 2):
                for k, t in enumerate(terms):
                    wait_alert(t, 11, timeout=20)
                    if n > 1:
                        os.replace(drives[k], w.file("drive%d-copy1.img" % (k + 1)))
                        mkfs(drives[k])
                # both write at the same moment
                for t in terms:
                    t.press("Enter")
                for t in terms:
                    t.wait_for(lambda: "Copy %04d of 0002" % n in t.row(5), 20)
            for t in terms:
                self.quit(t)
        finally:
            for t in terms:
                t.close()
        lines = log_lines(log)
        self.assertEqual(lines[0][0], "date")
        self.assertEqual(sum(1 for l in lines if l[0] == "date"), 1)
        got = sorted((int(l[3]), l[7]) for l in lines[1:])
        self.assertEqual(got, [(1, drives[0]), (2, drives[1]), (3, drives[0]), (4, drives[1])])
        self.assertTrue(all(len(l) == 12 and l[11] == "ok" for l in lines[1:]), lines)
        for k in (0, 1):
            for n, img in ((1, w.file("drive%d-copy1.img" % (k + 1))), (2, drives[k])):
                serial = k + 1 + (n - 1) * 2
                self.assertEqual(image_files(img)["serial.dat"][0], stamped(serial, False))


if __name__ == "__main__":
    import unittest
    unittest.main()

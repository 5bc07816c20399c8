"""Real drives and faults on the write path. A copy onto a loop device (a
block device over an image) read back with mtools and fsck.fat, the diskette
swapped at the prompt; --verify reading the copy back from the device rather
than the page cache; write errors injected with strace; a full host disk
under a sparse image. A flow that the machine does not allow (no root, no
losetup, no strace, no tmpfs) is skipped and says why."""

import os
import re
import shutil
import subprocess
import time
import unittest

from flows import (FlowCase, answer, answer_failures, fsck, image_files, mkfs, mput,
                   private_program, run, start, wait_alert, wait_menu, wait_until, write_source)

# A release of mixed sizes, 354 KB in all.
SIZES = [0, 1, 700, 1024, 5000, 30000, 70000, 120000]
SIZES.append(354 * 1024 - sum(SIZES))


def mixed_source(folder):
    return write_source(folder, {"file%02d.dat" % i: s for i, s in enumerate(SIZES)})


def read_text(path):
    with open(path) as f:
        return f.read()


def find(tool):
    """A host tool by name, also where a PATH without sbin does not look."""
    for d in ("/usr/sbin", "/sbin", "/usr/bin", "/bin"):
        if os.access(os.path.join(d, tool), os.X_OK):
            return os.path.join(d, tool)
    return shutil.which(tool)


def need_root(tool):
    if os.geteuid() != 0:
        raise unittest.SkipTest("needs root for %s" % tool)
    if not find(tool):
        raise unittest.SkipTest("%s is not installed" % tool)
    return find(tool)


class Loop:
    """A loop device over an image: a block device the program writes as a
    real drive. Swapping the diskette is attaching another image to it."""

    def __init__(self, img):
        self.losetup = find("losetup")
        r = subprocess.run([self.losetup, "-f", "--show", img], capture_output=True, text=True)
        if r.returncode != 0 or not r.stdout.startswith("/dev/"):
            raise unittest.SkipTest("no loop device: %s" % r.stderr.strip())
        self.dev = r.stdout.strip()
        self.name = os.path.basename(self.dev)

    def detach(self):
        # once: by then the device may be another test's
        if self.dev:
            subprocess.run([self.losetup, "-d", self.dev], capture_output=True)
            self.dev = None

    def swap(self, img):
        """Another diskette in the same drive; only possible while no one
        holds the device open."""
        subprocess.run([self.losetup, "-d", self.dev], capture_output=True)
        ok = wait_until(lambda: subprocess.run([self.losetup, self.dev, img],
                                               capture_output=True).returncode == 0, 10)
        if not ok:
            raise AssertionError("%s stayed busy: the program held it at the prompt" % self.dev)

    def sectors_read(self):
        with open("/sys/block/%s/stat" % self.name) as f:
            return int(f.read().split()[2])

    def sectors_written(self):
        with open("/sys/block/%s/stat" % self.name) as f:
            return int(f.read().split()[6])


class Devices(FlowCase):
    def go(self, t):
        wait_menu(t)
        t.press("g")
        wait_alert(t, 11)

    def copy(self, t, n):
        """Enter at the prompt for a formatted empty diskette: the copy runs,
        and the prompt comes back with copy n counted."""
        t.press("Enter")
        t.wait_for(lambda: "Copy %04d of 9999" % n in t.row(5), 60)
        wait_alert(t, 11, timeout=60)

    def test_copy_onto_a_loop_device_and_a_diskette_swapped_at_the_prompt(self):
        need_root("losetup")
        w = self.work
        src = mixed_source(w.src)
        one, two = w.file("one.img"), w.file("two.img")
        mkfs(one)
        mkfs(two)
        loop = Loop(one)
        self.addCleanup(loop.detach)
        with start(w, [w.src], env=w.env(A=loop.dev)) as t:
            self.go(t)
            self.copy(t, 1)
            # At the prompt the drive holds nothing: the diskette goes out.
            loop.swap(two)
            with open(one, "rb") as f:
                first = f.read()
            self.copy(t, 2)
            answer(t, "Esc", 11)
            self.quit(t)
        loop.detach()
        with open(one, "rb") as f:
            self.assertTrue(f.read() == first, "the diskette taken out was written again")
        self.assert_copy(one, src)
        self.assert_copy(two, src)

    def test_a_duplicate_put_in_at_the_erase_question_is_asked_about_anew(self):
        # A byte-for-byte duplicate (the same serial, the same files) is still
        # another diskette: the kernel counts it as a new medium.
        need_root("losetup")
        w = self.work
        write_source(w.src, {"a.txt": 700})
        one, two = w.file("one.img"), w.file("two.img")
        mkfs(one)
        mput(one, "OLD.TXT", b"the operator's file")
        shutil.copyfile(one, two)
        with open(one, "rb") as f:
            before = f.read()
        loop = Loop(one)
        self.addCleanup(loop.detach)
        with start(w, [w.src], env=w.env(A=loop.dev)) as t:
            self.go(t)
            answer(t, "Enter", 11)
            wait_alert(t, 3)
            loop.swap(two)
            answer(t, "y", 3)
            wait_alert(t, 3)  # the diskette now in the drive, listed and asked about
            self.assertIn("OLD.TXT", t.text())
            self.assertIn("Copy 0000 of 9999", t.row(5))
            answer(t, "Ctrl+C", 3)
            self.quit(t)
        loop.detach()
        for img in (one, two):
            with open(img, "rb") as f:
                self.assertTrue(f.read() == before, "%s was changed" % os.path.basename(img))

    def test_a_diskette_changed_while_another_program_holds_the_device(self):
        # The kernel keeps its cache of a device someone else holds open: the
        # drive must read the new diskette, not what is cached of the old one.
        need_root("losetup")
        w = self.work
        src = mixed_source(w.src)
        img, blank = w.file("disk.img"), w.file("blank.img")
        mkfs(img)
        mkfs(blank)
        loop = Loop(img)
        self.addCleanup(loop.detach)
        holder = open(loop.dev, "rb")
        self.addCleanup(holder.close)
        with start(w, [w.src], env=w.env(A=loop.dev)) as t:
            self.go(t)
            self.copy(t, 1)
            with open(blank, "rb") as f, open(img, "r+b") as d:
                d.write(f.read())  # behind the device's back, as a new diskette
            self.copy(t, 2)  # an empty diskette: no question asked
            answer(t, "Esc", 11)
            self.quit(t)
        holder.close()
        loop.detach()
        self.assert_copy(img, src)

    def test_verify_reads_the_copy_back_from_the_device(self):
        need_root("losetup")
        w = self.work
        src = mixed_source(w.src)
        data_sectors = sum(SIZES) // 512
        img = w.file("disk.img")
        read = {}
        for verify in (False, True):
            mkfs(img)
            loop = Loop(img)
            self.addCleanup(loop.detach)
            args = ["--verify", w.src] if verify else [w.src]
            with start(w, args, env=w.env(A=loop.dev)) as t:
                self.go(t)
                before = loop.sectors_read()
                t.press("Enter")
                t.wait_for(lambda: "Copy 0001 of 9999" in t.row(5), 60)
                wait_alert(t, 11, timeout=60)
                read[verify] = loop.sectors_read() - before
                answer(t, "Esc", 11)
                self.quit(t)
            loop.detach()
            self.assert_copy(img, src)
        # Read back past the page cache: every sector of the files reaches the
        # device once more than without --verify.
        self.assertGreaterEqual(read[True] - read[False], data_sectors, read)

    def test_format_always_on_a_formatted_diskette_writes_its_system_area(self):
        # Formatted already at the size being made: FORMAT.COM writes the boot
        # sector, the tables and the root, and the copy its files; /U has it
        # write every track.
        need_root("losetup")
        w = self.work
        src = mixed_source(w.src)
        img = w.file("disk.img")
        written = {}
        for parms in ("A:", "A: /U"):
            mkfs(img)
            loop = Loop(img)
            self.addCleanup(loop.detach)
            with start(w, [w.src, "/f+", '"%s"' % parms], env=w.env(A=loop.dev)) as t:
                self.go(t)
                before = loop.sectors_written()
                self.copy(t, 1)
                written[parms] = loop.sectors_written() - before
                answer(t, "Esc", 11)
                self.quit(t)
            loop.detach()
            self.assert_copy(img, src)
        files = sum((s + 511) // 512 for s in SIZES)
        # the system area is 33 sectors; the host writes in blocks of 8
        self.assertLess(written["A:"], files + 33 + 8 * 16, written)
        self.assertGreaterEqual(written["A: /U"], 2880 + files, written)

    def test_a_fixed_disk_is_refused_unless_allowed(self):
        # A 64 MB device the kernel says is not removable, holding FAT16 and
        # a file: a disk named by mistake, never written as a diskette.
        need_root("losetup")
        w = self.work
        src = write_source(w.src, {"new.txt": 3000})
        img = w.file("disk.img")
        run("mkfs.fat", "-C", "-F", "16", img, str(64 * 1024))
        mput(img, "OLD.TXT", b"the user's own file")
        loop = Loop(img)
        self.addCleanup(loop.detach)
        with open("/sys/block/%s/removable" % loop.name) as f:
            if f.read().strip() != "0":
                self.skipTest("%s is reported removable" % loop.dev)
        with open(img, "rb") as f:
            before = f.read()
        env = w.env(A=loop.dev)
        # /e would erase it without a question; /f+ with /F:1440 would format it
        for args in ([w.src, "/e"], [w.src, "/f+", '"A: /F:1440"']):
            with self.subTest(args=args[1:]), start(w, args, env=env) as t:
                self.go(t)
                t.press("Enter")
                wait_alert(t, 21)
                self.assertIn("Not a removable drive: %s, 64 MB" % loop.dev, t.text())
                self.refused_then_stop(t, 21)
        with self.subTest("FORMAT.COM, fixed disks allowed"), \
                start(w, ["--allow-fixed-disks", w.src, "/f+", '"A: /F:1440"'], env=env) as t:
            self.go(t)
            t.press("Enter")
            t.wait_for("larger than a 1.44M diskette", 30)
            t.wait_for("Press any key to continue . . .")  # a key before it is dropped
            t.press("Enter")
            self.refused_then_stop(t, 19)
        with open(img, "rb") as f:
            self.assertTrue(f.read() == before, "the fixed disk was written")
        # Allowed, it is a used disk like any other: asked, and written only after.
        with start(w, ["--allow-fixed-disks", w.src], env=env) as t:
            self.go(t)
            t.press("Enter")
            answer(t, "n", 3)
            wait_alert(t, 11, timeout=60)
            self.assertIn("Copy 0001 of 9999", t.row(5))
            answer(t, "Esc", 11)
            self.quit(t)
        loop.detach()
        fsck(img)
        got = image_files(img)
        self.assertEqual(sorted(got), ["OLD.TXT", "new.txt"])
        self.assertTrue(got["new.txt"][0] == src["new.txt"][0])


class Faults(FlowCase):
    def go(self, t):
        wait_menu(t)
        t.press("g")
        wait_alert(t, 11)

    def traced(self, argv, **drives):
        """The program run under strace (argv starts with strace's own)."""
        if not os.path.exists(self.program()):
            private_program(self.work)
        from txterm import Term
        # The leak checker of a sanitizer build cannot work under ptrace.
        return Term(argv, env=dict(self.work.env(**drives), ASAN_OPTIONS="detect_leaks=0"),
                    cwd=self.work.path)

    def program(self):
        return os.path.join(self.work.path, "bin", "tornelix")

    def strace_run(self, injection, img, calls="pwrite64"):
        """One copy onto a fresh image with a fault injected into the
        program's calls (strace tampers only with those it traces): whether
        it counted, and the error alerts on the way."""
        w = self.work
        mkfs(img)
        argv = [find("strace"), "-o", os.devnull, "-e", "trace=" + calls, "-e", injection,
                self.program(), w.src]
        with self.traced(argv) as t:
            self.go(t)
            t.press("Enter")
            alerts = answer_failures(t)
            answer(t, "Esc", 11)
            counted = self.copies_made(t) == 1
            self.quit(t)
        return counted, alerts

    def test_injected_write_errors(self):
        if not find("strace"):
            self.skipTest("strace is not installed")
        w = self.work
        src = mixed_source(w.src)
        img = w.file("A.IMG")
        # How many writes one copy sends, counted by strace itself.
        mkfs(img)
        private_program(w)
        log = w.file("writes.log")
        argv = [find("strace"), "-o", log, "-e", "trace=pwrite64", self.program(), w.src]
        with self.traced(argv) as t:
            self.go(t)
            self.copy_once(t)
            answer(t, "Esc", 11)
            self.quit(t)
        with open(log) as f:
            total = sum(1 for line in f if line.startswith("pwrite64("))
        self.assertGreater(total, 10)
        self.assert_copy(img, src)
        for n in sorted({1, 2, total // 2, total - 1, total}):
            with self.subTest(write=n, fails="once"):
                counted, alerts = self.strace_run("inject=pwrite64:error=EIO:when=%d" % n, img)
                self.assertTrue(counted, alerts)
                self.assertEqual(alerts, [])
                self.assert_copy(img, src)
            with self.subTest(write=n, fails="from there on"):
                counted, alerts = self.strace_run("inject=pwrite64:error=EIO:when=%d+" % n, img)
                self.assertFalse(counted)
                self.assertTrue(alerts)
                self.assertTrue(any("All of source bytes not written" in a or "DOS #162" in a
                                    for a in alerts), alerts)
                for name, (data, _, _) in image_files(img).items():
                    want = src[name.lower()][0]
                    self.assertTrue(data == want[:len(data)], "%s holds wrong bytes" % name)

    def test_a_sync_the_image_refuses_is_not_taken_for_one(self):
        # EINVAL from the data sync passes only where nothing can be synced;
        # an image that takes the whole sync instead is synced.
        if not find("strace"):
            self.skipTest("strace is not installed")
        w = self.work
        src = mixed_source(w.src)
        img = w.file("A.IMG")
        private_program(w)
        for refused, counts in (("fdatasync", True), ("fdatasync,fsync", False)):
            with self.subTest(refused=refused):
                counted, alerts = self.strace_run("inject=%s:error=EINVAL" % refused, img,
                                                  "fdatasync,fsync")
                self.assertEqual(counted, counts, alerts)
                if counts:
                    self.assert_copy(img, src)
                else:
                    self.assertTrue(any("APPLICATION #8 " in a for a in alerts), alerts)

    def copy_once(self, t):
        t.press("Enter")
        t.wait_for(lambda: "Copy 0001 of 9999" in t.row(5), 60)
        wait_alert(t, 11, timeout=60)

    def strace_argv(self, *options, log=os.devnull):
        return [find("strace"), "-o", log, *options, self.program(), self.work.src]

    def reads_before_the_copy(self):
        """How many pread64 calls the program makes up to the diskette prompt:
        the next one is the copy's first look at the diskette."""
        private_program(self.work)
        log = self.work.file("reads.log")
        with self.traced(self.strace_argv("-e", "trace=pread64", log=log)) as t:
            self.go(t)
            n = read_text(log).count("pread64(")
            answer(t, "Esc", 11)
            self.quit(t)
        return n

    def test_a_copy_onto_a_device_makes_it_read_nothing_before_a_write(self):
        # The kernel caches a device in blocks (4096 bytes for a diskette's
        # size): a write that covers one only in part, when the cache lacks
        # it, makes the kernel read that block from the disk first. The data
        # goes in whole sectors, and with read-ahead off the device reads no
        # block but those the program reads itself.
        need_root("losetup")
        if not find("strace"):
            self.skipTest("strace is not installed")
        w = self.work
        src = mixed_source(w.src)
        img = w.file("disk.img")
        mkfs(img)
        loop = Loop(img)
        self.addCleanup(loop.detach)
        run(find("blockdev"), "--setra", "0", loop.dev)
        private_program(w)
        log = w.file("device.trace")
        argv = [find("strace"), "-f", "-o", log, "-e", "trace=pread64,pwrite64,ioctl,fadvise64",
                "-P", loop.dev, self.program(), w.src]
        with self.traced(argv, A=loop.dev) as t:
            self.go(t)
            mark, before = len(read_text(log)), loop.sectors_read()
            self.copy_once(t)
            time.sleep(0.5)  # the end of the use runs at the prompt's wait, once it shows
            read = loop.sectors_read() - before
            trace = read_text(log)[mark:]
            answer(t, "Esc", 11)
            self.quit(t)
        loop.detach()
        self.assert_copy(img, src)
        block, data_start = 4096, 33 * 512
        cached, asked, data_writes = set(), 0, 0
        for line in trace.splitlines():
            call = line.split(None, 1)[-1]
            if "BLKFLSBUF" in call or "POSIX_FADV_DONTNEED" in call:
                cached.clear()  # right after a sync: nothing dirty is dropped
            m = re.match(r"p(read|write)64\(\d+, .*, (\d+), (\d+)\) += (\d+)", call)
            if not m:
                continue
            n, at = int(m.group(2)), int(m.group(3))
            blocks = set(range(at // block, (at + n - 1) // block + 1))
            if m.group(1) == "read":
                asked += len(blocks - cached)
            elif at >= data_start:
                data_writes += 1
                self.assertTrue(at % 512 == 0 and n % 512 == 0, "a part sector: " + call)
            cached |= blocks
        self.assertGreater(data_writes, len(SIZES) - 2)
        self.assertEqual(read, asked * block // 512,
                         "the device read blocks the program never read itself")

    def test_a_failed_read_of_a_used_diskette_is_tried_again(self):
        if not find("strace"):
            self.skipTest("strace is not installed")
        w = self.work
        write_source(w.src, {"a.txt": 1000})
        img = w.file("A.IMG")
        first = self.reads_before_the_copy() + 1
        # Once: a passing fault, the diskette is the used one it is. From
        # there on: it cannot be read, and only then is it offered a format.
        for when, alert, left in (("%d" % first, 3, ["OLD.TXT", "a.txt"]),
                                  ("%d+" % first, 6, ["OLD.TXT"])):
            mkfs(img)
            mput(img, "OLD.TXT", b"kept")
            with self.subTest(when=when), self.traced(self.strace_argv(
                    "-e", "trace=pread64", "-e", "inject=pread64:error=EIO:when=" + when)) as t:
                self.go(t)
                t.press("Enter")
                t.wait_for(lambda: "APPLICATION #3 " in t.text() or "APPLICATION #6 " in t.text(),
                           30)
                self.assertIn("APPLICATION #%d " % alert, t.text())
                t.press("n")  # keep the files, or no format
                wait_alert(t, 11, timeout=30)
                answer(t, "Esc", 11)
                self.quit(t)
            self.assertEqual(sorted(image_files(img)), left)

    def test_a_change_while_the_last_sync_runs_fails_the_copy(self):
        # The sync held back: another program truncates the image, or patches
        # a file's data, before the sync ends. The copy must not count.
        if not find("strace"):
            self.skipTest("strace is not installed")
        w = self.work
        write_source(w.src, {"a.bin": 40000, "b.bin": 3000})
        img = w.file("A.IMG")
        private_program(w)

        def patch():
            with open(img, "r+b") as f:
                f.seek(16896 + 100)  # inside the first file's data
                f.write(b"\xAA" * 64)

        for name, change in (("truncated", lambda: os.truncate(img, 200000)), ("patched", patch)):
            with self.subTest(name):
                mkfs(img)
                log = w.file("sync.log")
                argv = self.strace_argv("-e", "trace=fdatasync",
                                        "-e", "inject=fdatasync:delay_enter=1500000", log=log)
                with self.traced(argv) as t:
                    self.go(t)
                    t.press("Enter")
                    self.assertTrue(wait_until(lambda: "fdatasync(" in read_text(log), 30))
                    change()
                    wait_alert(t, 8, timeout=30)
                    self.refused_then_stop(t, 8)

    def test_another_program_writing_the_image_during_a_copy(self):
        # mtools takes no lock. Its write falling between the drive's look at
        # the image and the drive's next write (40 ms a write here) would be
        # taken for the drive's own: the kernel holds its open back (a write
        # lease) until the drive has seen it, and the copy does not count.
        if not find("strace"):
            self.skipTest("strace is not installed")
        w = self.work
        mixed_source(w.src)
        img = w.file("A.IMG")
        mkfs(img)
        private_program(w)
        theirs = w.file("THEIRS.TXT")
        with open(theirs, "wb") as f:
            f.write(b"another program's file\n" * 100)
        argv = self.strace_argv("-e", "trace=pwrite64", "-e", "inject=pwrite64:delay_enter=40000")
        with self.traced(argv) as t:
            self.go(t)
            t.press("Enter")
            t.wait_for(lambda: "Copy 0001 of 9999" in t.row(5), 30)
            other = subprocess.Popen([find("mcopy"), "-i", img, "-o", theirs, "::/THEIRS.TXT"],
                                     env=dict(os.environ, MTOOLS_SKIP_CHECK="1"),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            alerts = answer_failures(t)
            self.assertEqual(other.wait(30), 0)
            answer(t, "Esc", 11)
            self.assertEqual(self.copies_made(t), 0, "counted although another program wrote it")
            self.assertTrue(alerts)
            self.quit(t)

    def test_full_host_disk_under_a_sparse_image(self):
        mount = need_root("mount")
        w = self.work
        write_source(w.src, {"big.bin": 300000, "small.txt": 1000})
        disk = w.sub("small-disk")
        r = subprocess.run([mount, "-t", "tmpfs", "-o", "size=200k", "tmpfs", disk],
                           capture_output=True, text=True)
        if r.returncode != 0:
            self.skipTest("cannot mount a tmpfs: %s" % r.stderr.strip())
        self.addCleanup(lambda: subprocess.run([find("umount"), "-l", disk], capture_output=True))
        img = os.path.join(disk, "A.IMG")
        mkfs(img)  # sparse: only the system area takes room
        with start(w, [w.src], env=w.env(A=img)) as t:
            self.go(t)
            t.press("Enter")
            wait_alert(t, 8, timeout=60)
            self.assertIn("All of source bytes not written -", t.text())
            self.assertNotIn("DOS #162", t.text())
            self.refused_then_stop(t, 8)


if __name__ == "__main__":
    unittest.main()

"""Why a drive cannot be used, as the operator reads it: under "Drive not
ready" the destination window names the cause (a device the user may not
open, an image another program holds locked, a mounted device), and a lock
held only for a moment is waited for. Flows that need root or loop devices
are skipped where the machine has none, and say why."""

import fcntl
import os
import re
import shutil
import signal
import subprocess
import time
import unittest

import test_flow_devices as devices
from flows import (TORNELIX, FlowCase, answer, mkfs, private_program, start, wait_alert, wait_menu,
                   wait_until, write_source)
from txterm import Term

NOBODY = 65534


def cause(t):
    """What the destination window shows below alert 10, joined into one line."""
    return " ".join(t.row(r)[40:79].strip() for r in range(16, 25)).strip()


def as_nobody(work):
    """The program run as an unprivileged user (setpriv), its work folder handed
    to that user."""
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        raise unittest.SkipTest("needs root and setpriv to act as a normal user")
    program = private_program(work)
    subprocess.run(["chown", "-R", "%d:%d" % (NOBODY, NOBODY), work.path], check=True)
    return ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", program]


class DriveFaults(FlowCase):
    def go(self, t):
        wait_menu(t)
        t.press("g")
        answer(t, "Enter", 11)

    def not_ready(self, t, text):
        wait_alert(t, 10, "ERROR: APPLICATION")
        self.assertIn("Drive not ready... please close", t.text())  # the alert as it stands
        t.wait_for(lambda: text in cause(t))

    def test_an_image_locked_by_another_program(self):
        w = self.work
        src = write_source(w.src, {"a.txt": 3000})
        img = w.file("A.IMG")
        mkfs(img)
        # flock(1) and the command it runs, which holds the lock too
        holder = subprocess.Popen(["flock", img, "sleep", "60"], start_new_session=True)
        stop = lambda: os.killpg(holder.pid, signal.SIGKILL) if holder.poll() is None else None
        self.addCleanup(holder.wait)
        self.addCleanup(stop)
        self.assertTrue(wait_until(lambda: subprocess.run(["flock", "-n", img, "true"]).returncode
                                   != 0, 10), "flock did not take the lock")
        with start(w, [w.src]) as t:
            self.go(t)
            self.not_ready(t, img + " is in use by another program")
            stop()
            holder.wait()
            t.press("Enter")  # tried again: the copy goes on, the cause is gone
            t.wait_for(lambda: "Copy 0001 of 9999" in t.row(5), 30)
            wait_alert(t, 11)
            self.assertNotIn("in use", cause(t))
            answer(t, "Esc", 11)
            self.quit(t)
        self.assert_copy(img, src)

    def test_a_lock_held_for_a_moment_is_waited_for(self):
        # As the host's device manager takes one when a diskette goes in.
        w = self.work
        src = write_source(w.src, {"a.txt": 3000})
        img = w.file("A.IMG")
        mkfs(img)
        with start(w, [w.src]) as t:
            wait_menu(t)
            t.press("g")
            wait_alert(t, 11)
            with open(img, "rb") as f:
                fcntl.flock(f, fcntl.LOCK_EX)
                t.press("Enter")
                time.sleep(0.3)
                t.pump(0.05)
                fcntl.flock(f, fcntl.LOCK_UN)
            t.wait_for(lambda: "APPLICATION #10 " in t.text()
                       or "Copy 0001 of 9999" in t.row(5), 30)
            self.assertNotIn("APPLICATION #10 ", t.text())
            wait_alert(t, 11)
            answer(t, "Esc", 11)
            self.quit(t)
        self.assert_copy(img, src)

    def test_a_loop_device_the_user_may_not_open(self):
        devices.need_root("losetup")
        w = self.work
        write_source(w.src, {"a.txt": 3000})
        img = w.file("disk.img")
        mkfs(img)
        loop = devices.Loop(img)
        self.addCleanup(loop.detach)
        os.chmod(loop.dev, 0o660)  # root:disk, as udev makes it
        argv = as_nobody(w)
        with Term(argv + [w.src], env=w.env(A=loop.dev), cwd=w.path) as t:
            self.go(t)
            self.not_ready(t, "permission denied on %s (see README: real drives)" % loop.dev)
            # The README's remedy for the session: the device is the user's now.
            os.chown(loop.dev, NOBODY, -1)
            self.addCleanup(os.chown, loop.dev, 0, -1)
            t.press("Enter")
            t.wait_for(lambda: "Copy 0001 of 9999" in t.row(5), 30)
            answer(t, "Esc", 11)
            self.quit(t)

    def test_a_mounted_device(self):
        devices.need_root("losetup")
        mount, mkfs_ext2 = devices.find("mount"), devices.find("mkfs.ext2")
        if not mkfs_ext2:
            self.skipTest("mkfs.ext2 is not installed")
        w = self.work
        write_source(w.src, {"a.txt": 3000})
        img = w.file("disk.img")
        with open(img, "wb") as f:
            f.truncate(1474560)
        subprocess.run([mkfs_ext2, "-q", "-F", img], check=True, capture_output=True)
        loop = devices.Loop(img)
        self.addCleanup(loop.detach)
        point = w.sub("usb stick")  # a blank in the mount table is escaped
        r = subprocess.run([mount, loop.dev, point], capture_output=True, text=True)
        if r.returncode != 0:
            self.skipTest("cannot mount an ext2 file system: %s" % r.stderr.strip())
        self.addCleanup(subprocess.run, [devices.find("umount"), "-l", point], capture_output=True)
        with start(w, [w.src], env=w.env(A=loop.dev)) as t:
            self.go(t)
            self.not_ready(t, "%s is mounted at %s (unmount it first)" % (loop.dev, point))
            answer(t, "Esc", 10, "ERROR: APPLICATION")
            answer(t, "Esc", 11)
            self.quit(t)


class DriveTable(FlowCase):
    def table(self, env):
        r = subprocess.run([TORNELIX, "--drives"], env=env, capture_output=True,
                           text=True, stdin=subprocess.DEVNULL, timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertEqual(re.split(r"\s{2,}", lines[0]),
                         ["Drive", "Kind", "Size", "Removable", "Write-protected", "Locked",
                          "Host path"])
        return {l[:2]: re.split(r"\s{2,}", l, maxsplit=6)[1:] for l in lines[1:]}

    def test_an_image_a_folder_and_a_missing_image(self):
        w = self.work
        img, odd, ro = w.file("A.IMG"), w.file("odd.img"), w.file("ro.img")
        mkfs(img)
        with open(odd, "wb") as f:
            f.truncate(1474561)
        mkfs(ro, 720)
        os.chmod(ro, 0o444)
        holder = subprocess.Popen(["flock", img, "sleep", "60"], start_new_session=True)
        self.addCleanup(holder.wait)
        self.addCleanup(os.killpg, holder.pid, signal.SIGKILL)
        self.assertTrue(wait_until(lambda: subprocess.run(["flock", "-n", img, "true"]).returncode
                                   != 0, 10), "flock did not take the lock")
        env = dict(w.env(), TORNELIX_DRIVE_B=odd, TORNELIX_DRIVE_D=w.src,
                   TORNELIX_DRIVE_E=w.file("none.img"), TORNELIX_DRIVE_F=ro)
        rows = self.table(env)
        self.assertEqual(rows["A:"][:5], ["image", "1440K", "yes", "no", "yes"])
        self.assertRegex(rows["A:"][5], r"^%s \(locked by flock, pid \d+\)$" % re.escape(img))
        self.assertEqual(rows["B:"], ["image", "1474561B", "yes", "no", "no", odd])
        self.assertEqual(rows["D:"], ["folder", "-", "no", "no", "-", w.src])
        self.assertEqual(rows["E:"], ["none", "-", "yes", "-", "-",
                                      w.file("none.img") + " (nothing there: no diskette)"])
        self.assertEqual(rows["F:"], ["image", "720K", "yes", "yes", "no", ro])
        self.assertEqual(rows["C:"][:2], ["folder", "-"])
        self.assertEqual(rows["Z:"], ["built-in", "-", "no", "yes", "-",
                                      "(FORMAT.COM and COMMAND.COM)"])
        self.assertFalse(os.path.exists(w.file("none.img")))  # looked at, not made

    def test_a_loop_device_mounted_and_not(self):
        devices.need_root("losetup")
        w = self.work
        img = w.file("disk.img")
        mkfs(img)
        loop = devices.Loop(img)
        self.addCleanup(loop.detach)
        rows = self.table(dict(w.env(), TORNELIX_DRIVE_A=loop.dev))
        with open("/sys/block/%s/removable" % loop.name) as f:
            removable = "yes" if f.read().strip() == "1" else "no"
        self.assertEqual(rows["A:"], ["device", "1440K", removable, "no", "no", loop.dev])
        mkfs_ext2 = devices.find("mkfs.ext2")
        if not mkfs_ext2:
            return
        subprocess.run([mkfs_ext2, "-q", "-F", loop.dev], check=True, capture_output=True)
        point = w.sub("mnt")
        if subprocess.run([devices.find("mount"), loop.dev, point], capture_output=True).returncode:
            return  # no ext2 here: the rest cannot be shown
        self.addCleanup(subprocess.run, [devices.find("umount"), "-l", point], capture_output=True)
        rows = self.table(dict(w.env(), TORNELIX_DRIVE_A=loop.dev))
        self.assertEqual(rows["A:"][5], "%s (mounted at %s)" % (loop.dev, point))


if __name__ == "__main__":
    unittest.main()

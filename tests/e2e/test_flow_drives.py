"""Why a drive cannot be used, as the operator reads it: under "Drive not
ready" the destination window names the cause (a device the user may not
open, an image another program holds locked, a mounted device), and a lock
held only for a moment is waited for. Flows that need root or loop devices
are skipped where the machine has none, and say why."""

import fcntl
import os
import shutil
import signal
import subprocess
import time
import unittest

import test_flow_devices as devices
from flows import (FlowCase, answer, mkfs, private_program, start, wait_alert, wait_menu,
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


if __name__ == "__main__":
    unittest.main()

"""Every call of a copy onto a loop device (a block device) failed in turn,
see sweep.py; skipped where the machine has no root or losetup."""

import os
import unittest

from flows import mkfs
from sweep import sweep
from test_flow_devices import Loop, need_root


class LoopMedium:
    """A loop device over an image of its own."""

    def __init__(self, work):
        img = work.file("disk.img")
        mkfs(img)
        with open(img, "rb") as f:
            self.pristine = f.read()
        self.loop = Loop(img)
        self.path = self.loop.dev

    def reset(self):
        # through the device, so that its cache holds the fresh diskette too
        with open(self.path, "r+b", buffering=0) as f:
            f.write(self.pristine)
            os.fsync(f.fileno())

    def close(self):
        self.loop.detach()


class DeviceSweep(unittest.TestCase):
    def test_every_call_of_a_copy_failed_in_turn(self):
        need_root("losetup")
        sweep(self, LoopMedium)


if __name__ == "__main__":
    unittest.main()

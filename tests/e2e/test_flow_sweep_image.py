"""Every call of a copy onto an image file failed in turn (see sweep.py)."""

import unittest

from sweep import ImageMedium, sweep


class ImageSweep(unittest.TestCase):
    def test_every_call_of_a_copy_failed_in_turn(self):
        sweep(self, ImageMedium)


if __name__ == "__main__":
    unittest.main()

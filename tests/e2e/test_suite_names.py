"""Every case of a parameterised test has a name of its own: ctest's list and a
failure say which case it is, never "GetParam() = 48-byte object <...>" or a
bare index."""

import os
import re
import subprocess
import unittest

from txterm import binary

TESTS = os.path.join(os.path.dirname(binary("tornelix")), "tests")


class SuiteNames(unittest.TestCase):
    def test_parameterised_cases_are_named(self):
        programs = sorted(os.path.join(TESTS, n) for n in os.listdir(TESTS)
                          if n.startswith("test_") and os.access(os.path.join(TESTS, n), os.X_OK)
                          and os.path.isfile(os.path.join(TESTS, n)))
        self.assertTrue(programs, "no test programs in " + TESTS)
        unnamed = []
        for p in programs:
            out = subprocess.run([p, "--gtest_list_tests"], capture_output=True, text=True,
                                 timeout=60, env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
            self.assertEqual(out.returncode, 0, p + out.stderr)
            suite = ""
            for line in out.stdout.splitlines():
                if not line.startswith(" "):
                    suite = line.split("#")[0].strip()
                    continue
                case = line.strip()
                name = case.split("#")[0].strip()
                if re.search(r"GetParam\(\) = \d+-byte object", case) or (
                        "GetParam()" in case and re.fullmatch(r".*/\d+", name)):
                    unnamed.append("%s: %s%s" % (os.path.basename(p), suite, name))
        self.assertEqual(unnamed, [])


if __name__ == "__main__":
    unittest.main()

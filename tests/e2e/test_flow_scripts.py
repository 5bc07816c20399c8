"""scripts/run.sh as a user meets it: it builds in the checkout but starts the
program in the caller's folder, builds as the caller, and asks sudo only to
install missing packages. The checkout here is a copy of the scripts with a
stand-in program, so that no real build runs; apt-get, dpkg-query and sudo are
stand-ins on PATH that log how they were called."""

import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")

STUB = r"""
#include <stdio.h>
#include <unistd.h>
int main(int argc, char **argv) {
    char cwd[4096];
    printf("cwd=%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
    for (int i = 1; i < argc; ++i) printf("arg=%s\n", argv[i]);
    return 0;
}
"""

FAKES = {
    # every package is missing
    "dpkg-query": "#!/bin/sh\nexit 1\n",
    "apt-get": "#!/bin/sh\necho \"apt-get $*\" >> \"$FAKE_LOG\"\n",
    # runs as the user named by -u, as sudo does
    "sudo": "#!/bin/sh\necho \"sudo $*\" >> \"$FAKE_LOG\"\n"
            "if [ \"$1\" = -u ]; then u=$2; shift 3\n"
            "  exec setpriv --reuid=\"$u\" --regid=\"$(id -g \"$u\")\" --clear-groups \"$@\"; fi\n"
            "exec \"$@\"\n",
}


class Scripts(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="txscripts")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        os.chmod(self.tmp, 0o755)
        self.top = os.path.join(self.tmp, "checkout")
        os.makedirs(os.path.join(self.top, "scripts"))
        for n in ("run.sh", "test.sh", "deps.sh"):
            shutil.copy(os.path.join(SCRIPTS, n), os.path.join(self.top, "scripts", n))
        with open(os.path.join(self.top, "CMakeLists.txt"), "w") as f:
            f.write("cmake_minimum_required(VERSION 3.16)\nproject(stub C)\n"
                    "add_executable(tornelix stub.c)\n")
        with open(os.path.join(self.top, "stub.c"), "w") as f:
            f.write(STUB)
        self.caller = os.path.join(self.tmp, "caller")
        os.makedirs(self.caller)
        self.fakes = os.path.join(self.tmp, "fakes")
        os.makedirs(self.fakes)
        for name, body in FAKES.items():
            p = os.path.join(self.fakes, name)
            with open(p, "w") as f:
                f.write(body)
            os.chmod(p, 0o755)
        self.log = os.path.join(self.tmp, "calls.log")
        open(self.log, "w").close()
        os.chmod(self.log, 0o666)

    def run_sh(self, *args, fake=False, user=None, env=None):
        e = {"PATH": "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin", "HOME": self.tmp,
             "FAKE_LOG": self.log, "LANG": "C.UTF-8"}
        if fake:
            e["PATH"] = self.fakes + ":" + e["PATH"]
        e.update(env or {})
        argv = ["bash", os.path.join(self.top, "scripts", "run.sh"), *args]
        if user:
            u = pwd.getpwnam(user)
            argv = ["setpriv", "--reuid=%d" % u.pw_uid, "--regid=%d" % u.pw_gid,
                    "--clear-groups"] + argv
        return subprocess.run(argv, cwd=self.caller, env=e, capture_output=True, text=True,
                              timeout=120)

    def calls(self):
        with open(self.log) as f:
            return f.read().splitlines()

    def owner(self, path):
        return pwd.getpwuid(os.stat(path).st_uid).pw_name

    def test_builds_in_the_checkout_and_runs_in_the_callers_folder(self):
        r = self.run_sh("./release", "two words")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(r.stdout.splitlines()[-3:],
                         ["cwd=" + self.caller, "arg=./release", "arg=two words"])
        self.assertTrue(os.path.isfile(os.path.join(self.top, "build", "tornelix")))
        self.assertFalse(os.path.exists(os.path.join(self.caller, "build")))

    def need_root(self):
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("needs root and setpriv to act as another user")

    def test_a_normal_user_asks_sudo_only_for_the_install(self):
        self.need_root()
        subprocess.run(["chown", "-R", "nobody", self.top, self.caller], check=True)
        r = self.run_sh(fake=True, user="nobody")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("Installing the missing packages g++ cmake ninja-build libncurses-dev "
                      "needs root: asking sudo.", r.stdout)
        self.assertEqual([c for c in self.calls() if c.startswith("sudo")],
                         ["sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq",
                          "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "
                          "g++ cmake ninja-build libncurses-dev"])
        self.assertEqual(self.owner(os.path.join(self.top, "build", "CMakeCache.txt")), "nobody")

        # Without sudo it says what to install, and stops.
        os.remove(os.path.join(self.fakes, "sudo"))
        shutil.rmtree(os.path.join(self.top, "build"))
        if shutil.which("sudo", path="/usr/bin:/bin"):
            return  # a real sudo is installed: the case cannot be shown here
        r = self.run_sh(fake=True, user="nobody",
                        env={"PATH": self.fakes + ":/usr/bin:/bin"})
        self.assertEqual(r.returncode, 1)
        self.assertIn("Missing packages: g++ cmake ninja-build libncurses-dev. Install them as root",
                      r.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.top, "build")))

    def test_under_sudo_the_build_belongs_to_the_caller(self):
        self.need_root()
        subprocess.run(["chown", "-R", "nobody", self.top, self.caller], check=True)
        r = self.run_sh(fake=True, env={"SUDO_USER": "nobody"})
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.owner(os.path.join(self.top, "build", "CMakeCache.txt")), "nobody")
        self.assertIn("cwd=" + self.caller, r.stdout)
        # and a build left by root is named, with the way out
        subprocess.run(["chown", "-R", "root", os.path.join(self.top, "build")], check=True)
        r = self.run_sh(user="nobody")
        self.assertEqual(r.returncode, 1)
        self.assertIn("holds files you cannot write", r.stderr)
        self.assertIn("sudo rm -rf " + os.path.join(self.top, "build"), r.stderr)


if __name__ == "__main__":
    unittest.main()

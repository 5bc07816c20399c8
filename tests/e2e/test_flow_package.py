"""scripts/package.sh makes the Debian package: its contents and metadata as
dpkg-deb reads them, lintian finds no error in it (where lintian is
installed), and the program unpacked from it into a scratch root runs there,
formats and copies with its own helpers. Skipped where dpkg-deb is missing."""

import gzip
import json
import os
import re
import shutil
import subprocess
import unittest

from flows import FlowCase, answer, start, wait_menu, write_source

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PACKAGE = os.path.join(TOP, "scripts", "package.sh")


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


class Package(FlowCase):
    def setUp(self):
        super().setUp()
        for tool in ("dpkg-deb", "dpkg-shlibdeps"):
            if not shutil.which(tool, path="/usr/bin:/bin"):
                self.skipTest("%s is not installed (Debian packages dpkg, dpkg-dev)" % tool)

    def dpkg_deb(self, *args):
        return subprocess.run(["dpkg-deb", *args], capture_output=True, text=True,
                              check=True).stdout

    def test_the_package_builds_unpacks_and_runs(self):
        w = self.work
        out, build = w.sub("out"), w.sub("build")
        env = dict(os.environ, DEBFULLNAME="Tornelix Tests", DEBEMAIL="tests@tornelix.example.org")
        r = subprocess.run(["bash", PACKAGE, "-o", out, "-b", build], env=env,
                           capture_output=True, text=True, timeout=280)
        self.assertEqual(r.returncode, 0, r.stdout[-2000:] + r.stderr[-2000:])
        version = re.search(r"^project\(tornelix VERSION ([\d.]+)", read(os.path.join(TOP, "CMakeLists.txt")),
                            re.M).group(1)
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                              text=True).stdout.strip()
        deb = os.path.join(out, "tornelix_%s_%s.deb" % (version, arch))
        self.assertEqual(r.stdout.splitlines()[-1], deb)

        fields = dict(l.split(": ", 1) for l in self.dpkg_deb("-f", deb).splitlines() if ": " in l)
        self.assertEqual((fields["Package"], fields["Version"], fields["Architecture"]),
                         ("tornelix", version, arch))
        self.assertEqual(fields["Maintainer"], "Tornelix Tests <tests@tornelix.example.org>")
        depends = {d.split()[0] for d in fields["Depends"].split(", ")}
        self.assertLessEqual({"libc6", "libstdc++6"}, depends, fields["Depends"])
        self.assertTrue(any(d.startswith("libtinfo") or d.startswith("libncurses") for d in depends),
                        fields["Depends"])

        listing = [l.split() for l in self.dpkg_deb("-c", deb).splitlines()]
        files = {l[5].lstrip("."): (l[0], l[1]) for l in listing if not l[0].startswith("d")}
        self.assertEqual(sorted(files), [
            "/usr/bin/tornelix", "/usr/bin/tornelix-command", "/usr/bin/tornelix-format",
            "/usr/share/doc/tornelix/README.md.gz", "/usr/share/doc/tornelix/changelog.gz",
            "/usr/share/doc/tornelix/copyright", "/usr/share/man/man1/tornelix.1.gz"])
        for path, (mode, owner) in files.items():
            self.assertEqual(owner, "root/root", path)
            self.assertEqual(mode, "-rwxr-xr-x" if "/bin/" in path else "-rw-r--r--", path)

        # Warnings are not errors in the package's build, as in any user's.
        commands = json.loads(read(os.path.join(build, "compile_commands.json")))
        self.assertTrue(commands)
        self.assertTrue(all("-Wall" in c["command"] and "-Werror " not in c["command"] + " "
                            for c in commands))

        if shutil.which("lintian", path="/usr/bin:/bin"):
            lint = subprocess.run(["lintian", "--tag-display-limit", "0", deb], capture_output=True,
                                  text=True, timeout=240)
            self.assertEqual([l for l in lint.stdout.splitlines() if l.startswith("E:")], [],
                             lint.stdout)

        scratch = w.sub("scratch")
        self.dpkg_deb("-x", deb, scratch)
        doc = os.path.join(scratch, "usr/share")
        self.assertEqual(gzip.decompress(read(os.path.join(doc, "man/man1/tornelix.1.gz"), "rb")),
                         read(os.path.join(TOP, "docs", "tornelix.1"), "rb"))
        self.assertEqual(gzip.decompress(read(os.path.join(doc, "doc/tornelix/README.md.gz"), "rb")),
                         read(os.path.join(TOP, "README.md"), "rb"))
        program = os.path.join(scratch, "usr", "bin", "tornelix")
        r = subprocess.run([program, "--version"], capture_output=True, text=True, timeout=20,
                           stdin=subprocess.DEVNULL)
        self.assertEqual((r.returncode, r.stdout), (0, "Tornelix v%s\n" % version))

        # The unpacked program finds its own FORMAT.COM next to it.
        src = write_source(w.src, {"a.txt": 4321})
        img = w.file("A.IMG")
        with open(img, "wb") as f:
            f.truncate(737280)
        with start(w, [w.src], program=program) as t:
            wait_menu(t)
            t.press("g")
            answer(t, "Enter", 11)
            answer(t, "y", 6)
            t.wait_for(lambda: "Copy 0001 of 9999" in t.row(5), 20)
            answer(t, "Esc", 11)
            self.quit(t)
        self.assert_copy(img, src)


if __name__ == "__main__":
    unittest.main()

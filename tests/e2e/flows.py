"""Helpers for the end-to-end flows of tornelix: a source folder with files of
known bytes and times, diskette images made and read back by independent tools
(mkfs.fat, fsck.fat, mtools), and the program started in a pseudo-terminal with
its drives, home and state in a temporary folder."""

import os
import random
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from txterm import Term, binary

TORNELIX = binary("tornelix")

# FAT keeps local time; both the program and mtools read it in UTC here.
TZ = {"TZ": "UTC"}

# 2023-11-15 05:24:58 UTC: even seconds (FAT's resolution), well inside its range;
# each source file gets its own stamp from here, days and minutes apart.
STAMP = 1700025898


class Workdir:
    """A temporary folder holding the source, the images, HOME and the state."""

    def __init__(self):
        # A legal 8.3 name: an alias (TXE2E-~1) is numbered among its siblings
        # and would name another folder once other test folders come and go.
        while True:
            name = "tx" + "".join(random.choice("abcdefghijklmnopqrstuvwxyz0123456789")
                                  for _ in range(6))
            self.path = os.path.join(tempfile.gettempdir(), name)
            try:
                os.mkdir(self.path, 0o700)
                break
            except FileExistsError:
                continue
        self.src = self.sub("src")
        self.state = self.sub("state")
        self.home = self.sub("home")

    def sub(self, *names):
        p = os.path.join(self.path, *names)
        os.makedirs(p, exist_ok=True)
        return p

    def file(self, name):
        return os.path.join(self.path, name)

    def parking(self):
        """Where the program parks its heap while another program runs: the
        state folder."""
        return [os.path.join(self.state, "tornelix", "TORNELIX." + e) for e in ("H$$", "F$$")]

    def cleanup(self):
        for root, dirs, files in os.walk(self.path):
            for n in dirs + files:
                try:
                    os.chmod(os.path.join(root, n), 0o755)
                except OSError:
                    pass
        shutil.rmtree(self.path, ignore_errors=True)

    def env(self, **drives):
        """HOME, XDG_STATE_HOME and the drives; a drive given as None is left to
        its default (an image in the state folder)."""
        e = {"HOME": self.home, "XDG_STATE_HOME": self.state, "SHELL": "/bin/sh"}
        e.update(TZ)
        for letter in "AB":
            v = drives.get(letter, self.file(letter + ".IMG"))
            if v is not None:
                e["TORNELIX_DRIVE_" + letter] = v
        return e


def write_source(folder, files):
    """files: {host name: bytes or size}; each gets its own even-second stamp.
    Returns {host name: (bytes, mtime)}."""
    out = {}
    for i, (name, content) in enumerate(sorted(files.items())):
        data = content if isinstance(content, bytes) else pattern(content, i)
        p = os.path.join(folder, name)
        with open(p, "wb") as f:
            f.write(data)
        stamp = STAMP + i * 86400 * 3 + i * 62
        os.utime(p, (stamp, stamp))
        out[name] = (data, stamp)
    return out


def pattern(size, seed=0):
    """Bytes that differ from chunk to chunk, so a misplaced block shows."""
    block = bytes((seed * 31 + i * 7 + i // 251) & 0xFF for i in range(4099))
    return (block * (size // len(block) + 1))[:size]


def tool(name):
    """A tool by name; mkfs.fat and fsck.fat live in sbin, which a PATH may lack."""
    for d in ("", "/usr/sbin/", "/sbin/"):
        if shutil.which(d + name):
            return d + name
    raise AssertionError("%s is not installed (Debian packages dosfstools and mtools)" % name)


def run(*argv, check=True):
    argv = (tool(argv[0]),) + argv[1:]
    r = subprocess.run(argv, capture_output=True, text=True, env=dict(os.environ, **TZ, MTOOLS_SKIP_CHECK="1"))
    if check and r.returncode != 0:
        raise AssertionError("%s failed (%d): %s%s" % (" ".join(argv), r.returncode, r.stdout, r.stderr))
    return r


def mkfs(path, kb=1440, label=None):
    """A freshly formatted image made by mkfs.fat, not by the program."""
    if os.path.exists(path):
        os.chmod(path, 0o644)
        os.remove(path)
    args = ["mkfs.fat", "-C", "-F", "12", "-i", "12345678"]
    if label:
        args += ["-n", label]
    run(*args, path, str(kb))


def mput(img, name, data, stamp=None):
    """Puts a file onto an image with mtools."""
    with tempfile.TemporaryDirectory() as d:
        p = os.path.join(d, name)
        with open(p, "wb") as f:
            f.write(data)
        if stamp:
            os.utime(p, (stamp, stamp))
        run("mcopy", "-i", img, "-m", "-o", p, "::/" + name)


def free_bytes(img):
    """Free bytes of an image as mtools reports them."""
    out = run("mdir", "-i", img, "::/").stdout
    m = re.search(r"([\d ]+) bytes free", out)
    return int(m.group(1).replace(" ", ""))


def fsck(img):
    """fsck.fat -n: the image is consistent (exit 0, nothing to fix)."""
    r = run("fsck.fat", "-n", img, check=False)
    if r.returncode != 0:
        raise AssertionError("fsck.fat -n %s: %d\n%s%s" % (img, r.returncode, r.stdout, r.stderr))
    return r.stdout


def image_files(img):
    """{8.3 name: (bytes, mtime, attributes)} of the image's root, read back
    with mtools: mcopy -m takes each entry's date and time to the second."""
    names = [l.strip()[3:] for l in run("mdir", "-i", img, "-b", "-a", "::/").stdout.splitlines()
             if l.strip().startswith("::/")]
    attrs = {}
    for l in run("mattrib", "-i", img, "::/*", check=False).stdout.splitlines():
        left, sep, name = l.rstrip().partition("::/")
        if sep:
            attrs[name] = left.replace(" ", "")
    out = {}
    with tempfile.TemporaryDirectory() as d:
        for n in names:
            p = os.path.join(d, n)
            run("mcopy", "-i", img, "-m", "-n", "::/" + n, p)
            with open(p, "rb") as f:
                out[n] = (f.read(), int(os.stat(p).st_mtime), attrs.get(n, ""))
    return out


def short_names(img):
    """The 8.3 names of the image's root entries, as DOS sees them."""
    out = []
    for l in run("mdir", "-i", img, "-a", "::/").stdout.splitlines():
        if re.match(r"^\S.{7} .{3} +(\d+|<DIR>) ", l):
            base, ext = l[0:8].strip(), l[9:12].strip()
            out.append((base + "." + ext if ext else base).upper())
    return sorted(out)


def private_program(work):
    """The program and its helpers linked into the work folder, so that a test
    may run or stat it there (its heap is parked in the work folder's state)."""
    d = work.sub("bin")
    for name in ("tornelix", "tornelix-format", "tornelix-command"):
        src, dst = os.path.join(os.path.dirname(TORNELIX), name), os.path.join(d, name)
        try:
            os.link(src, dst)
        except OSError:
            shutil.copy2(src, dst)
    return os.path.join(d, "tornelix")


def start(work, args=(), env=None, cwd=None, program=None, **kw):
    e = dict(env if env is not None else work.env())
    program = program or (os.path.join(work.path, "bin", "tornelix")
                          if os.path.isdir(os.path.join(work.path, "bin")) else private_program(work))
    return Term([program, *args], env=e, cwd=cwd or work.path, **kw)


def no_box(t):
    """No alert, pull-down, input or message box is on the screen."""
    return not any("═╤═" in t.row(r) or "╔═" in t.row(r) or "└─" in t.row(r)
                   for r in range(2, 25))


def wait_menu(t, timeout=15):
    """The start-up screen is up, the menu bar drawn and no box open: the
    program is back in its menu loop."""
    t.wait_for(lambda: "Go  About  Copies" in t.row(4) and " Copy " in t.row(5)
               and re.search(r"\d:\d\d", t.row(1)) is not None and no_box(t), timeout)


def wait_alert(t, number, cls="APPLICATION", timeout=15):
    t.wait_for("%s #%d " % (cls, number), timeout)


def answer(t, key, number, cls="APPLICATION", timeout=15):
    """Presses key at the open alert and waits until that alert has closed."""
    wait_alert(t, number, cls, timeout)
    t.press(key)
    wait_gone(t, "%s #%d " % (cls, number), timeout)


def answer_failures(t, timeout=60):
    """Answers the error alerts of a copy under way with Enter until the
    diskette prompt is back; the screens of the alerts seen."""
    prompt = lambda: "APPLICATION #11 " in t.text()
    failed = lambda: "ERROR: " in t.text() or "APPLICATION #8 " in t.text()
    alerts = []
    while True:
        t.wait_for(lambda: failed() or (prompt() and (
            alerts or "Copy 0000 of 9999" not in t.row(5))), timeout)
        if not failed():
            return alerts
        alerts.append(t.text())
        t.press("Enter")
        t.wait_for(lambda: not failed(), 15)


def wait_gone(t, text, timeout=15):
    t.wait_for(lambda: text not in t.text(), timeout)


class FlowCase(unittest.TestCase):
    """A test with a fresh work folder, removed afterwards."""

    def setUp(self):
        self.work = Workdir()
        self.addCleanup(self.work.cleanup)

    def assert_copy(self, img, source, expect_names=None):
        """The image is consistent and holds exactly the source: names (the
        host's, as other systems show them, unless given), bytes and times to
        the second, no attributes."""
        fsck(img)
        got = image_files(img)
        expect_names = expect_names or {n: n for n in source}
        self.assertEqual(sorted(got), sorted(expect_names.values()))
        for host, dos in expect_names.items():
            data, stamp = source[host]
            gdata, gstamp, gattr = got[dos]
            self.assertEqual(len(gdata), len(data), dos)
            self.assertTrue(gdata == data, "%s: bytes differ" % dos)
            self.assertEqual(gstamp, stamp, "%s: date and time" % dos)
            self.assertEqual(gattr.strip("A"), "", "%s: attributes %r" % (dos, gattr))
        return got

    def go(self, t):
        """Go from the menu, up to the diskette prompt."""
        wait_menu(t)
        t.press("g")
        wait_alert(t, 11)

    def refused_then_stop(self, t, number):
        """Closes the alert that refused the copy: the diskette prompt comes
        back with nothing counted, Esc stops the copies and Quit ends."""
        answer(t, "Enter", number)
        wait_alert(t, 11)
        answer(t, "Esc", 11)
        self.assertEqual(self.copies_made(t), 0)
        self.quit(t)

    def copies_made(self, t):
        """The count of copies made, from the About page: the status line keeps
        the number of a failed copy, the one tried again."""
        wait_menu(t)
        t.press("a")
        t.wait_for(" ABOUT ")
        made = int(re.search(r"Current Copy: (\d{4})", t.text()).group(1))
        t.press("Enter")
        wait_gone(t, " ABOUT ")
        return made

    def quit(self, t):
        """Quit from the menu: the screen is cleared and the exit code is 0."""
        wait_menu(t)
        t.press("q")
        self.assertEqual(t.wait_exit(15), 0)


def wait_until(cond, timeout=10, step=0.05):
    end = time.monotonic() + timeout
    while not cond():
        if time.monotonic() > end:
            return False
        time.sleep(step)
    return True

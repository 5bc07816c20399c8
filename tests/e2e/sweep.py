"""Fault injection over a whole copy, for the sweep flows: every call the
program makes to the medium during one copy (reads, writes, syncs, ioctls) is
failed in turn under strace, with EIO, ENOSPC and EROFS, once and from there
on. A copy that counts must be whole; one that does not must leave a medium
that fsck.fat -a mends into files that are each their source or a part of its
beginning. The runs go side by side, each worker with its own work folder and
medium."""

import collections
import concurrent.futures
import os
import re
import shutil
import threading
import time

from flows import (Workdir, answer, fsck, image_files, mkfs, private_program, run, wait_alert,
                   wait_menu, write_source)
from txterm import Term

CALLS = ("pread64", "pwrite64", "fdatasync", "sync_file_range", "ioctl")
ERRORS = ("EIO", "ENOSPC", "EROFS")
# Small, yet with what a copy does: an empty file, one of a few sectors, one
# of a few clusters and one larger than what the drive gathers into one write.
SOURCE = {"empty.dat": 0, "small.txt": 700, "mid.bin": 5000, "big.bin": 70000}

ALERT = re.compile(r"(ERROR|NOTE|CAUTION): (APPLICATION|DOS|SYSTEM) #(\d+) ")


def strace():
    return shutil.which("strace") or next(
        (p for p in ("/usr/bin/strace", "/bin/strace") if os.access(p, os.X_OK)), None)


def workers():
    return max(2, min(8, (os.cpu_count() or 2) // 2))


class Worker:
    """A work folder with the source, the program and a medium of its own.
    medium: an object with path (what the program writes, and what the
    checks read), reset() (a freshly formatted diskette again) and close()."""

    def __init__(self, source, medium_factory):
        self.work = Workdir()
        self.source = write_source(self.work.src, source)
        self.program = private_program(self.work)
        self.medium = medium_factory(self.work)

    def close(self):
        self.medium.close()
        self.work.cleanup()

    def start(self, options, log=os.devnull):
        # the leak checker of a sanitizer build cannot work under ptrace
        env = dict(self.work.env(A=self.medium.path), ASAN_OPTIONS="detect_leaks=0")
        argv = [strace(), "-o", log, *options, "-P", self.medium.path, self.program,
                self.work.src]
        return Term(argv, env=env, cwd=self.work.path)


def copies_made(t):
    """The count of copies made, from the About page."""
    wait_menu(t, 30)
    t.press("a")
    t.wait_for(" ABOUT ", 30)
    made = int(re.search(r"Current Copy: (\d{4})", t.text()).group(1))
    t.press("Enter")
    t.wait_for(lambda: " ABOUT " not in t.text(), 30)
    return made


def one_copy(t, timeout=60):
    """Enter at the diskette prompt, then every alert on the way answered as
    an operator who wants nothing formatted or erased would (N to a
    question, Esc while not ready, a key to an error) until the prompt is
    back; the alerts seen."""
    wait_alert(t, 11, timeout=timeout)
    t.press("Enter")
    seen = []

    def state():
        found = ALERT.findall(t.text())
        others = [f for f in found if f != ("NOTE", "APPLICATION", "11")]
        if others:
            return others[0]
        if found and (seen or "Copy 0000 of" not in t.row(5)):
            return "prompt"
        return None

    while True:
        t.wait_for(lambda: state() is not None, timeout)
        s = state()
        if s == "prompt":
            return seen
        kind, cls, number = s
        seen.append("%s #%s" % (cls, number))
        title = "%s: %s #%s " % s
        t.press("n" if kind == "CAUTION" else "Esc" if number == "10" and cls == "APPLICATION"
                else "Enter")
        t.wait_for(lambda: title not in t.text(), 30)


def check_counted(medium, source):
    """A counted copy: consistent, and every file exactly its source."""
    fsck(medium)
    # long names where they differ from the 8.3 name (as mtools shows them)
    got = {n.lower(): v for n, v in image_files(medium).items()}
    want = {n.lower(): d for n, (d, _) in source.items()}
    if sorted(got) != sorted(want):
        return "files %s, not %s" % (sorted(got), sorted(want))
    for name, (data, _, _) in got.items():
        if data != want[name]:
            return "%s holds other bytes" % name
    return None


def check_uncounted(medium, source):
    """An uncounted copy: fsck.fat -a mends what it left, and every file then
    is its source or a part of its beginning."""
    r = run("fsck.fat", "-a", medium, check=False)
    if r.returncode not in (0, 1):
        return "fsck.fat -a failed (%d): %s" % (r.returncode, r.stdout[-300:])
    r = run("fsck.fat", "-n", medium, check=False)
    if r.returncode != 0:
        return "still inconsistent after fsck.fat -a: %s" % r.stdout[-300:]
    want = {n.lower(): d for n, (d, _) in source.items()}
    for name, (data, _, _) in image_files(medium).items():
        name = name.lower()
        if re.fullmatch(r"fsck\d{4}\.rec", name):
            continue  # lost clusters fsck.fat saved: data written before its table
        if name not in want:
            return "a file %s that is no source file" % name
        if want[name][:len(data)] != data:
            return "%s holds bytes that are not its source's beginning" % name
    return None


def count_calls(worker):
    """How many of each call one whole copy makes to the medium, counted by
    strace itself: from the key at the diskette prompt to the prompt after it."""
    log = worker.work.file("calls.log")
    worker.medium.reset()
    seen = lambda: collections.Counter(
        m.group(1) for m in re.finditer(r"^(\w+)\(", read(log), re.M))
    with worker.start(["-e", "trace=" + ",".join(CALLS)], log) as t:
        wait_menu(t, 30)
        t.press("g")
        wait_alert(t, 11, timeout=30)
        t.pump(0.3)
        before = seen()
        alerts = one_copy(t)
        t.pump(0.3)
        after = seen()
        answer(t, "Esc", 11)
        made = copies_made(t)
        t.press("q")
        t.wait_exit(30)
    if alerts or made != 1:
        raise AssertionError("the copy without faults failed: %s" % alerts)
    problem = check_counted(worker.medium.path, worker.source)
    if problem:
        raise AssertionError("the copy without faults: " + problem)
    # Calls before the prompt are of the program's start; a fault there is
    # no fault of a copy.
    return {c: (before[c], after[c]) for c in CALLS if after[c] > before[c]}


def run_case(worker, call, when, error):
    """One copy with the call failing at when; a problem found, or None."""
    worker.medium.reset()
    inject = "inject=%s:error=%s:when=%s" % (call, error, when)
    case = "%s %s when=%s" % (call, error, when)
    try:
        with worker.start(["-e", "trace=" + call, "-e", inject]) as t:
            wait_menu(t, 30)
            t.press("g")
            alerts = one_copy(t)
            answer(t, "Esc", 11, timeout=30)
            made = copies_made(t)
            t.press("q")
            if t.wait_exit(30) != 0:
                return "%s: exit code not 0" % case
    except AssertionError as e:
        return "%s: %s" % (case, str(e)[:600])
    # What failed for good cannot have made a copy: a sync that failed (the
    # data may never reach the medium), or every write from one on.
    if made == 1 and (call in ("fdatasync", "sync_file_range") or
                      (call == "pwrite64" and when.endswith("+"))):
        return "%s: counted although it failed (alerts %s)" % (case, alerts)
    check = check_counted if made == 1 else check_uncounted
    problem = check(worker.medium.path, worker.source)
    if problem:
        return "%s (%s, alerts %s): %s" % (case, "counted" if made else "not counted", alerts,
                                            problem)
    return None


class ImageMedium:
    """A diskette image file."""

    def __init__(self, work):
        self.path = work.file("A.IMG")
        mkfs(self.path)
        with open(self.path, "rb") as f:
            self.pristine = f.read()

    def reset(self):
        with open(self.path, "wb") as f:
            f.write(self.pristine)

    def close(self):
        pass


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def sweep(test, medium_factory, source=SOURCE):
    """Every call number of a copy, every error, once and from there on, spread
    over the workers; fails the test with every problem found."""
    if not strace():
        test.skipTest("strace is not installed")
    started = time.monotonic()
    pool = []
    for _ in range(workers()):
        pool.append(Worker(source, medium_factory))
        test.addCleanup(pool[-1].close)
    counts = count_calls(pool[0])
    cases = [(call, ("%d" if once else "%d+") % n, error)
             for call, (first, last) in counts.items()
             for n in range(first + 1, last + 1)
             for error in ERRORS for once in (True, False)]
    free = list(pool)
    lock = threading.Lock()

    def job(case):
        with lock:
            w = free.pop()
        try:
            return run_case(w, *case)
        finally:
            with lock:
                free.append(w)

    with concurrent.futures.ThreadPoolExecutor(len(pool)) as ex:
        problems = [p for p in ex.map(job, cases) if p]
    print("\n%d runs over %s in %.0f s with %d workers" % (
        len(cases), dict((c, last - first) for c, (first, last) in counts.items()),
        time.monotonic() - started, len(pool)))
    test.assertEqual(problems, [], "\n".join(problems[:20]))

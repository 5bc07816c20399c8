#!/usr/bin/python3
"""Every figure of the README's table "Tests and figures", measured on this
machine (not a test; best on a release build with the benchmarks, which
scripts/figures.sh makes):

    tests/bench/figures.py [--readme] BUILD_DIR [terminal] [engine] [model] [loop]

Each section prints its figures; with --readme it also writes them into
README.md, in place of the rows that name that section, between the
<!-- figures --> markers. Without sections, all of them.

- terminal: one 354 KB copy (24 files) onto a blank formatted 1.44 MB image,
  timed in the terminal from the key that starts it to the end of the copy
  (the next prompt sounds its tones: a bell on the terminal), paired round by
  round with mcopy of the same files into the same kind of image followed by
  an fsync of it (the program's copy is synced); CPU over 10 s idle at the
  menu; bytes sent for a full frame and for one menu move, in colour and in
  black and white (NO_COLOR); start-up to the first full frame; peak memory.
- engine: bench_copy's copy engine against mcopy and an fsync, paired, for the
  16-file release and for 224 files of 1 KB.
- model: bench_copy's copy onto a formatted diskette in a 1.44 MB drive, on
  the drive's timing model: alone, with --verify, with "Format always" (and
  /U), and mcopy's transfers replayed on it.
- loop: as root, with losetup: the terminal copy onto a loop device (a block
  device, as a real drive is) paired with mcopy and an fsync of the device,
  and what reaches the device (its own statistics, and the calls counted by
  strace in a run of its own).
"""

import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", ".."))
README = os.path.join(TOP, "README.md")
SECTIONS = ("terminal", "engine", "model", "loop")

args = sys.argv[1:]
WRITE_README = "--readme" in args
args = [a for a in args if a != "--readme"]
if not args or args[0] in SECTIONS:
    sys.exit("usage: figures.py [--readme] BUILD_DIR [%s ...]" % " | ".join(SECTIONS))
BUILD = os.path.abspath(args[0])
WANTED = [a for a in args[1:]] or list(SECTIONS)
for a in WANTED:
    if a not in SECTIONS:
        sys.exit("unknown section %s (sections: %s)" % (a, " ".join(SECTIONS)))
os.environ["TX_BIN_DIR"] = BUILD
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from flows import Workdir, mkfs, write_source  # noqa: E402
from txterm import Term, binary  # noqa: E402

TORNELIX = binary("tornelix")
SOURCE_BYTES = 354 * 1024
ROUNDS = 9
MCOPY_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")


def cpu_seconds(pid):
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0]) / 1e9


def peak_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def quiet(t, gap=0.15):
    start = len(t.raw)
    while True:
        n = len(t.raw)
        t.pump(gap)
        if len(t.raw) == n:
            return bytes(t.raw[start:])


def source_files(folder):
    # a release's worth of files: a few large, many small, 354 KB in all
    sizes = [120000, 80000, 50000, 30000, 20000] + [4000] * 10 + [1500] * 8
    sizes.append(SOURCE_BYTES - sum(sizes))
    assert sizes[-1] > 0
    return write_source(folder, {"file%02d.dat" % i: s for i, s in enumerate(sizes)})


def at_menu(t):
    return "Go  About  Copies" in t.row(4) and "Copy 0000" in t.row(5) and ":" in t.row(1)[:10]


def ms(seconds):
    return "%.1f" % (seconds * 1000)


def span(values, fmt="%.2f"):
    lo, hi = min(values), max(values)
    return fmt % lo if fmt % lo == fmt % hi else (fmt + " to " + fmt) % (lo, hi)


def paired(ours, theirs):
    """The pairs' ratios: their median and range, as README text."""
    ratios = [a / b for a, b in zip(ours, theirs)]
    return "ratio %.2f (%s over %d pairs)" % (statistics.median(ratios), span(ratios), len(ratios))


def mcopy_and_sync(img, paths, stats=None):
    """mcopy of the files onto img (an image or a device), then an fsync of
    it: seconds."""
    t0 = time.perf_counter()
    subprocess.run(["mcopy", "-i", img, "-m", *paths, "::/"], check=True, env=MCOPY_ENV,
                   stderr=subprocess.DEVNULL)
    fd = os.open(img, os.O_RDWR)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)
    return time.perf_counter() - t0


def copy_at_prompt(t, n):
    """Enter at the diskette prompt: seconds to the next prompt's tones, and
    to its box."""
    quiet(t, 0.05)
    mark = len(t.raw)
    t0 = time.perf_counter()
    t.press("Enter")
    while b"\a" not in t.raw[mark:]:
        t.pump(0.001)
    tones = time.perf_counter() - t0
    t.wait_for(lambda: "Copy %04d" % n in t.row(5) and "APPLICATION #11 " in t.text(), 30)
    return tones, time.perf_counter() - t0


def menu_moves(t):
    """Bytes sent for each move along the whole menu bar and back."""
    moves = []
    for key in ["Right"] * 8 + ["Left"] * 8:
        quiet(t, 0.05)
        t.press(key)
        moves.append(len(quiet(t, 0.15)))
    return moves


def terminal(w):
    files = source_files(w.src)
    paths = [os.path.join(w.src, n) for n in sorted(files)]
    img, mimg = w.file("A.IMG"), w.file("M.IMG")
    env = w.env()
    t_spawn = time.perf_counter()
    with Term([TORNELIX, w.src], env=env, cwd=w.path) as t:
        t.wait_for(lambda: at_menu(t), 20)
        first_frame = time.perf_counter() - t_spawn
        quiet(t, 0.3)
        pid = t.child.pid
        t.kill(signal.SIGCONT)  # repaints the whole screen
        full = quiet(t, 0.3)
        moves = menu_moves(t)
        quiet(t, 0.3)
        c0, w0 = cpu_seconds(pid), time.monotonic()
        while time.monotonic() < w0 + 10:
            t.pump(0.5)
        idle = (cpu_seconds(pid) - c0) / (time.monotonic() - w0) * 100
        # GO reads the source once; then each copy onto a fresh image, each
        # paired with mcopy and an fsync onto another
        t.press("g")
        t.wait_for("APPLICATION #11 ", 30)
        ours, theirs, boxes = [], [], []
        for n in range(1, ROUNDS + 1):
            mkfs(img)
            tones, box = copy_at_prompt(t, n)
            ours.append(tones)
            boxes.append(box)
            mkfs(mimg)
            theirs.append(mcopy_and_sync(mimg, paths))
        peak = peak_kb(pid)
        t.press("Esc")
        t.wait_for(lambda: "APPLICATION #11 " not in t.text())
        t.press("q")
        t.wait_exit(10)
    with Term([TORNELIX, w.src], env=dict(env, NO_COLOR="1"), cwd=w.path) as t:
        t.wait_for(lambda: at_menu(t), 20)
        quiet(t, 0.3)
        mono = menu_moves(t)
        t.press("q")
        t.wait_exit(10)

    def move_text(m):
        # the 8th Right goes from Quit round to Go, the Left after it back
        rest = m[:7] + m[9:]
        return "%s, and %d and %d round the ends of the bar" % (span(rest, "%d"), m[7], m[8])

    return [
        ("one 354 KB copy (%d files) onto a blank 1.44 MB image, key to end of copy in the "
         "terminal, the copy's sync included, paired with mcopy of the same files into the same "
         "kind of image and an fsync of it" % len(files),
         "%s ms against %s ms; %s" % (span([x * 1000 for x in ours], "%.1f"),
                                      span([x * 1000 for x in theirs], "%.1f"),
                                      paired(ours, theirs)),
         "ratio under 0.5"),
        ("the next prompt's box, after its tones, from the key", "%s ms" % span(
            [x * 1000 for x in boxes], "%.0f"), ""),
        ("CPU idle at the menu over 10 s", "%.2f %%" % idle, "under 0.1 %"),
        ("bytes sent to the terminal for a full frame", "{:,}".format(len(full)), ""),
        ("bytes sent for one menu move from one item to the next, `xterm-256color` in UTF-8",
         "colour: %s; black and white (`NO_COLOR=1`): %s" % (move_text(moves), move_text(mono)),
         ""),
        ("start-up to the first full frame", "%.0f ms" % (first_frame * 1000), ""),
        ("peak memory (VmHWM)", "%.1f MB" % (peak / 1024), ""),
    ]


def count(n, what):
    return "%d %s%s" % (n, what, "" if n == 1 else "s")


def bench(filter_):
    exe = os.path.join(BUILD, "tests", "bench", "bench_copy")
    if not os.path.exists(exe):
        sys.exit("%s is missing: build with the benchmarks (libbenchmark-dev), as "
                 "scripts/figures.sh does" % exe)
    out = subprocess.run([exe, "--benchmark_filter=" + filter_, "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    runs = json.loads(out)["benchmarks"]
    for r in runs:
        if r.get("error_occurred"):
            sys.exit("%s: %s" % (r["name"], r.get("error_message")))
    return runs


def engine(w):
    rows = []
    runs = bench("BM_CopyIntoImageVersusMcopy")
    for r in runs:
        small = r["files"] > 100
        what = ("224 files of 1 KB (a full root folder)" if small
                else "the 16-file release of mixed sizes, 354 KB")
        rows.append(("a copy of %s into a formatted 1.44 MB image inside the program "
                     "(`bench_copy`: key to the next prompt, its sync included), paired with "
                     "mcopy and an fsync of the image" % what,
                     "%.1f ms against %.1f ms (medians); ratio %.2f (%.2f to %.2f over %d pairs)"
                     % (r["ours_ms"], r["mcopy_ms"], r["ratio"], r["ratio_min"], r["ratio_max"],
                        r["iterations"]),
                     "ratio at most 1" if small else "ratio under 0.5"))
    return rows


def model(w):
    runs = {r["name"].split("/iterations")[0]: r for r in bench("OntoADiskDrive")}
    names = [("BM_CopyOntoADiskDrive/0", "the copy", "ratio at most 1.05"),
             ("BM_CopyOntoADiskDrive/1", "the copy with `--verify`, over one pass writing "
              "and one reading the files back", ""),
             ("BM_CopyOntoADiskDrive/2", "\"Format always\": FORMAT.COM (the system area: the "
              "diskette is formatted already) and the copy, over the copy's least time",
              "ratio at most 1.25"),
             ("BM_CopyOntoADiskDrive/3", "\"Format always\" with `/U` (every track), over "
              "its own least time", ""),
             ("BM_McopyOntoADiskDrive", "mcopy, its transfers taken with strace", "")]
    rows = []
    for key, what, goal in names:
        r = runs[key]
        rows.append(("one 354 KB copy (16 files of mixed sizes) onto a formatted diskette in a "
                     "1.44 MB drive, on the drive's timing model (`bench_copy`): %s" % what,
                     "%.1f s over a least time of %.1f s: ratio %.2f (%.2f with the reads any "
                     "copy makes first counted in the least time); %s, %s, %s; the drive reads "
                     "%d sectors (%d of them before a write that covers a block only in part) "
                     "and writes %d, for %d changed"
                     % (r["model_s"], r["limit_s"], r["ratio"], r["ratio_with_reads"],
                        count(r["writes"], "write"), count(r["writebacks"], "write-back"),
                        count(r["syncs"], "sync"), r["sectors_read"],
                        r["read_before_write"] * 8, r["sectors_sent"], r["sectors_changed"]),
                     goal))
    return rows


def device_stat(dev):
    """Writes completed, sectors written and read, flushes, from the block layer."""
    with open("/sys/block/%s/stat" % os.path.basename(dev)) as f:
        v = [int(x) for x in f.read().split()]
    return {"reads": v[2], "writes": v[4], "sectors": v[6],
            "flushes": v[14] if len(v) > 14 else 0}


def traced_counts(log):
    """Calls on the medium in an strace log: writes, bytes written, syncs."""
    counts = {"writes": 0, "bytes": 0, "syncs": 0, "writebacks": 0}
    with open(log) as f:
        for line in f:
            m = re.match(r"(?:\d+ +)?(\w+)\(.*= (-?\d+)", line)
            if not m or int(m.group(2)) < 0:
                continue
            call = m.group(1)
            if call in ("pwrite64", "write"):
                counts["writes"] += 1
                counts["bytes"] += int(m.group(2))
            elif call in ("fsync", "fdatasync"):
                counts["syncs"] += 1
            elif call == "sync_file_range":
                counts["writebacks"] += 1
    return counts


def loop(w):
    if os.geteuid() != 0 or not shutil.which("losetup"):
        print("loop: skipped (needs root and losetup)")
        return None
    files = source_files(w.src)
    paths = [os.path.join(w.src, n) for n in sorted(files)]
    img, fresh = w.file("loop.img"), w.file("fresh.img")
    mkfs(img)
    mkfs(fresh)
    dev = subprocess.run(["losetup", "-f", "--show", img], capture_output=True, text=True,
                         check=True).stdout.strip()
    strace = shutil.which("strace")
    with open("/sys/block/%s/queue/read_ahead_kb" % os.path.basename(dev)) as f:
        read_ahead = int(f.read())

    def new_diskette():
        # written through the device: the loop keeps its backing file
        with open(fresh, "rb") as f, open(dev, "r+b") as d:
            d.write(f.read())
            d.flush()
            os.fsync(d.fileno())
        subprocess.run(["blockdev", "--flushbufs", dev], check=True)

    def measured(work):
        new_diskette()
        s0 = device_stat(dev)
        took = work()
        s1 = device_stat(dev)
        return took, {k: s1[k] - s0[k] for k in s0}

    def session(argv, rounds, between=None):
        """The program copying onto the device, a fresh diskette each round;
        between runs at each prompt, while the program holds nothing."""
        out = []
        with Term(argv, env=dict(w.env(A=dev), ASAN_OPTIONS="detect_leaks=0"), cwd=w.path) as t:
            t.wait_for(lambda: at_menu(t), 20)
            t.press("g")
            t.wait_for("APPLICATION #11 ", 30)
            for n in range(1, rounds + 1):
                out.append(measured(lambda: copy_at_prompt(t, n)[0]))
                quiet(t, 0.3)  # the end of the use, at the prompt
                if between:
                    between()
            t.press("Esc")
            t.wait_for(lambda: "APPLICATION #11 " not in t.text())
            t.press("q")
            t.wait_exit(10)
        return out

    ours, theirs, counted = [], [], {}
    try:
        ours = session([TORNELIX, w.src], ROUNDS,
                       lambda: theirs.append(measured(lambda: mcopy_and_sync(dev, paths))))
        if strace:
            ours_log, their_log = w.file("ours.trace"), w.file("mcopy.trace")
            session([strace, "-f", "-o", ours_log, "-e",
                     "trace=pwrite64,fsync,fdatasync,sync_file_range", TORNELIX, w.src], 1)
            measured(lambda: subprocess.run(
                [strace, "-o", their_log, "-e", "trace=pwrite64,write,fsync,fdatasync", "-P",
                 dev, "mcopy", "-i", dev, "-m", *paths, "::/"], check=True, env=MCOPY_ENV,
                stderr=subprocess.DEVNULL))
            counted = {"tornelix": traced_counts(ours_log), "mcopy": traced_counts(their_log)}
    finally:
        subprocess.run(["losetup", "-d", dev])

    def at_device(name, stat):
        text = "%s %s of %d sectors, %d sectors read" % (
            name, count(stat["writes"], "write"), stat["sectors"], stat["reads"])
        c = counted.get(name)
        if c:
            text += " (calls: %s of %s bytes, %s, %s)" % (
                count(c["writes"], "write"), "{:,}".format(c["bytes"]),
                count(c["writebacks"], "write-back"), count(c["syncs"], "sync"))
        return text

    return [("the %d-file copy onto a loop device (a block device; the kernel reads ahead "
             "%d KB on it), key to end of copy, paired with mcopy of the same files onto it and "
             "an fsync of the device" % (len(files), read_ahead),
             "%s ms against %s ms; %s; at the device %s; %s"
             % (span([x[0] * 1000 for x in ours], "%.1f"),
                span([x[0] * 1000 for x in theirs], "%.1f"),
                paired([x[0] for x in ours], [x[0] for x in theirs]),
                at_device("tornelix", ours[-1][1]), at_device("mcopy", theirs[-1][1])),
             "")]


def load():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def cell(text):
    return text.replace("|", "\\|")


def write_readme(measured, note):
    with open(README) as f:
        text = f.read()
    begin, end = "<!-- figures -->\n", "<!-- /figures -->\n"
    i, j = text.find(begin), text.find(end)
    if i < 0 or j < i:
        sys.exit("README.md has no %s ... %s block" % (begin.strip(), end.strip()))
    old = text[i + len(begin):j].splitlines()
    header = ["| Figure | Measured | Goal | Command |", "|---|---|---|---|"]
    kept = {}
    for line in old:
        m = re.search(r"\| `scripts/figures\.sh (\w+)` \|$", line)
        if m and m.group(1) not in measured:
            kept.setdefault(m.group(1), []).append(line)
    rows = []
    for section in SECTIONS:
        if section in measured:
            for figure, value, goal in measured[section]:
                rows.append("| %s | %s | %s | `scripts/figures.sh %s` |"
                            % (cell(figure), cell(value), cell(goal), section))
        else:
            rows.extend(kept.get(section, []))
    # a note for each run: one whose sections are all measured again goes
    def sections_of(line):
        m = re.search(r"`scripts/figures\.sh ([a-z ]+)`", line)
        return set(m.group(1).split()) if m else set()
    notes = [line for line in old
             if line.startswith("- Measured ") and not sections_of(line) <= set(measured)]
    block = "\n".join(notes + [note, ""] + header + rows) + "\n"
    with open(README, "w") as f:
        f.write(text[:i + len(begin)] + block + text[j:])


def main():
    w = Workdir()
    measured = {}
    l0 = load()
    try:
        for section in WANTED:
            rows = globals()[section](w)
            if rows is None:
                continue
            measured[section] = rows
            for figure, value, goal in rows:
                print("%s: %s%s" % (figure, value, "  (goal: %s)" % goal if goal else ""))
    finally:
        w.cleanup()
    note = ("- Measured %s with `scripts/figures.sh %s`, %d cores, load average %.1f at the "
            "start and %.1f at the end." % (time.strftime("%Y-%m-%d"), " ".join(
                s for s in WANTED if s in measured), os.cpu_count(), l0, load()))
    print(note)
    if WRITE_README and measured:
        write_readme(measured, note)


if __name__ == "__main__":
    main()

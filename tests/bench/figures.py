#!/usr/bin/python3
"""The figures of tornelix as a user meets it, side by side in one run (not a
test; run by hand, best on a release build):

    tests/bench/figures.py [BUILD_DIR]

- one 354 KB copy onto a blank formatted 1.44 MB image, timed in the terminal
  from the key that starts it to the end of the copy, against mcopy of
  the same files into the same kind of image (the ratio; goal under 0.5); the
  copy ends where the next prompt sounds its tones (a bell on the terminal);
- CPU over 10 s idle at the menu (goal under 0.1 %);
- bytes sent to the terminal for a full frame and for one menu move, in colour
  and in black and white (NO_COLOR);
- start-up to the first full frame;
- peak memory (VmHWM);
- as root, with losetup: the same copy onto a loop device (a block device, as a
  real drive is) against mcopy onto it: time, and the writes, syncs and bytes
  that reach the device (counted by strace in a second run, and by the
  device's own statistics).
"""

import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
if len(sys.argv) > 1:
    os.environ["TX_BIN_DIR"] = os.path.abspath(sys.argv[1])

from flows import Workdir, mkfs, write_source  # noqa: E402
from txterm import Term, binary  # noqa: E402

TORNELIX = binary("tornelix")
SOURCE_BYTES = 354 * 1024
ROUNDS = 5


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


def main():
    w = Workdir()
    try:
        run(w)
        loop_device(w)
    finally:
        w.cleanup()


def device_stat(dev):
    """Writes completed, sectors written and flushes, from the block layer."""
    with open("/sys/block/%s/stat" % os.path.basename(dev)) as f:
        v = [int(x) for x in f.read().split()]
    return {"writes": v[4], "sectors": v[6], "flushes": v[14] if len(v) > 14 else 0}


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


def loop_device(w):
    if os.geteuid() != 0 or not shutil.which("losetup"):
        print("loop device: skipped (needs root and losetup)")
        return
    files = source_files(w.src)
    paths = [os.path.join(w.src, n) for n in sorted(files)]
    img, fresh = w.file("loop.img"), w.file("fresh.img")
    mkfs(img)
    mkfs(fresh)
    dev = subprocess.run(["losetup", "-f", "--show", img], capture_output=True, text=True,
                         check=True).stdout.strip()
    strace = shutil.which("strace")
    try:
        env = w.env(A=dev)
        results = {}

        def new_diskette():
            # written through the device: the loop keeps its backing file
            with open(fresh, "rb") as f, open(dev, "r+b") as d:
                d.write(f.read())
                d.flush()
                os.fsync(d.fileno())
            subprocess.run(["blockdev", "--flushbufs", dev], check=True)

        def ours(traced):
            new_diskette()
            log = w.file("ours.trace")
            argv = [TORNELIX, w.src]
            if traced:
                argv = [strace, "-f", "-o", log, "-e",
                        "trace=pwrite64,fsync,fdatasync,sync_file_range", *argv]
            with Term(argv, env=dict(env, ASAN_OPTIONS="detect_leaks=0"), cwd=w.path) as t:
                t.wait_for(lambda: at_menu(t), 20)
                t.press("g")
                t.wait_for("APPLICATION #11 ", 30)
                quiet(t, 0.3)
                s0 = device_stat(dev)
                mark = len(t.raw)
                t0 = time.perf_counter()
                t.press("Enter")
                while b"\a" not in t.raw[mark:]:
                    t.pump(0.001)
                took = time.perf_counter() - t0
                t.wait_for("APPLICATION #11 ", 30)
                quiet(t, 0.3)
                s1 = device_stat(dev)
                t.press("Esc")
                t.wait_for(lambda: "APPLICATION #11 " not in t.text())
                t.press("q")
                t.wait_exit(10)
            return took, {k: s1[k] - s0[k] for k in s0}, traced_counts(log) if traced else None

        def theirs(traced):
            new_diskette()
            log = w.file("mcopy.trace")
            argv = ["mcopy", "-i", dev, "-m", *paths, "::/"]
            if traced:
                argv = [strace, "-o", log, "-e", "trace=pwrite64,write,fsync,fdatasync",
                        "-P", dev, *argv]
            s0 = device_stat(dev)
            t0 = time.perf_counter()
            subprocess.run(argv, check=True, stderr=subprocess.DEVNULL,
                           env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
            took = time.perf_counter() - t0
            s1 = device_stat(dev)
            return took, {k: s1[k] - s0[k] for k in s0}, traced_counts(log) if traced else None

        for name, f in (("tornelix", ours), ("mcopy", theirs)):
            times = [f(False)[0] for _ in range(ROUNDS)]
            _, stat, counted = f(bool(strace))
            results[name] = (statistics.median(times), stat, counted)
    finally:
        subprocess.run(["losetup", "-d", dev])
    print("copy of %d bytes in %d files onto a loop device (median of %d):"
          % (SOURCE_BYTES, len(files), ROUNDS))
    for name, (took, stat, counted) in results.items():
        line = "  %-9s %7.1f ms; at the device: %d writes, %d sectors, %d flushes" % (
            name, took * 1000, stat["writes"], stat["sectors"], stat["flushes"])
        if counted:
            line += "; calls: %d writes (%d bytes), %d syncs, %d write-backs" % (
                counted["writes"], counted["bytes"], counted["syncs"], counted["writebacks"])
        print(line)


def menu_moves(t):
    """Bytes sent for each move along the whole menu bar and back."""
    moves = []
    for key in ["Right"] * 8 + ["Left"] * 8:
        quiet(t, 0.05)
        t.press(key)
        moves.append(len(quiet(t, 0.15)))
    return moves


def run(w):
    files = source_files(w.src)
    img = w.file("A.IMG")
    env = w.env()

    # mcopy of the same files into a fresh image of the same kind
    mtimes = []
    paths = [os.path.join(w.src, n) for n in sorted(files)]
    for _ in range(ROUNDS):
        mkfs(img)
        t0 = time.perf_counter()
        subprocess.run(["mcopy", "-i", img, "-m", *paths, "::/"], check=True,
                       env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
        mtimes.append(time.perf_counter() - t0)

    t_spawn = time.perf_counter()
    with Term([TORNELIX, w.src], env=env, cwd=w.path) as t:
        t.wait_for(lambda: at_menu(t), 20)
        first_frame = time.perf_counter() - t_spawn
        quiet(t, 0.3)
        pid = t.child.pid

        # a full frame: SIGCONT repaints the whole screen
        t.kill(signal.SIGCONT)
        full = quiet(t, 0.3)

        moves = menu_moves(t)

        # idle at the menu
        quiet(t, 0.3)
        c0, w0 = cpu_seconds(pid), time.monotonic()
        while time.monotonic() < w0 + 10:
            t.pump(0.5)
        idle = (cpu_seconds(pid) - c0) / (time.monotonic() - w0) * 100

        # copies: GO loads the source once, then each copy onto a fresh image
        t.press("g")
        t.wait_for("APPLICATION #11 ", 30)
        ctimes, prompts = [], []
        for n in range(1, ROUNDS + 1):
            mkfs(img)
            quiet(t, 0.05)
            mark = len(t.raw)
            t0 = time.perf_counter()
            t.press("Enter")
            # the next prompt starts with its tones (a bell on the terminal) right
            # after the copy; the box itself follows them
            while b"\a" not in t.raw[mark:]:
                t.pump(0.001)
            ctimes.append(time.perf_counter() - t0)
            t.wait_for(lambda: "Copy %04d" % n in t.row(5) and "APPLICATION #11 " in t.text(), 30)
            prompts.append(time.perf_counter() - t0)
        peak = peak_kb(pid)
        t.press("Esc")
        t.wait_for(lambda: "APPLICATION #11 " not in t.text())
        t.press("q")
        t.wait_exit(10)

    with Term([TORNELIX, w.src], env=dict(env, NO_COLOR="1"), cwd=w.path) as t:
        t.wait_for(lambda: at_menu(t), 20)
        quiet(t, 0.3)
        mono_moves = menu_moves(t)
        t.press("q")
        t.wait_exit(10)

    mc, tc = statistics.median(mtimes), statistics.median(ctimes)
    print("binary:                    %s" % TORNELIX)
    print("copy of %d bytes in %d files onto a 1.44 MB image (median of %d):"
          % (SOURCE_BYTES, len(files), ROUNDS))
    print("  tornelix, key to end of copy: %7.1f ms (to the next prompt's box, after "
          "its tones: %.1f ms)" % (tc * 1000, statistics.median(prompts) * 1000))
    print("  mcopy, same files:            %7.1f ms" % (mc * 1000))
    print("  ratio tornelix / mcopy:       %7.2f  (goal under 0.5)" % (tc / mc))
    print("idle CPU at the menu, 10 s:    %.4f %%  (goal under 0.1 %%)" % idle)
    print("full frame:                    %d bytes" % len(full))
    print("menu move, colour:             %d to %d bytes (%s)" % (min(moves), max(moves), moves))
    print("menu move, black and white:    %d to %d bytes (%s)"
          % (min(mono_moves), max(mono_moves), mono_moves))
    print("start-up to first frame:       %.0f ms" % (first_frame * 1000))
    print("peak memory (VmHWM):           %d KB" % peak)


if __name__ == "__main__":
    main()

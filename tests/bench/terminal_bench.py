#!/usr/bin/python3
"""Benchmark of the terminal back end, through tornelix-termdemo in a
pseudo-terminal (not a test; run by hand):

    tests/bench/terminal_bench.py [BUILD_DIR]

Reports the CPU used over 10 s idle at a key wait, the bytes sent for a full
frame and for a one-cell change, and the key-to-frame latency; and, when the
build has it, the CPU of tornelix itself idle at its menu for 10 s.
"""

import os
import signal
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
if len(sys.argv) > 1:
    os.environ["TX_BIN_DIR"] = os.path.abspath(sys.argv[1])

from txterm import Term, binary, isolated_env  # noqa: E402

DEMO = binary("tornelix-termdemo")


def cpu_seconds(pid):
    try:  # nanoseconds on the CPU, where the kernel keeps them
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        pass
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def quiet(t, gap=0.15):
    """Reads until nothing has come for gap seconds; the bytes read."""
    start = len(t.raw)
    while True:
        n = len(t.raw)
        t.pump(gap)
        if len(t.raw) == n:
            return bytes(t.raw[start:])


def after_clock(t):
    """Waits for the demo's clock to turn, so a measurement has a second to itself."""
    clock = t.row(25)[:8]
    t.wait_for(lambda: t.row(25)[:8] != clock, timeout=3)
    quiet(t, 0.02)


def main():
    with Term([DEMO], env={"TERMDEMO_CHILD": "true"}) as t:
        t.wait_for("TERMDEMO")
        t.wait_for(lambda: t.row(25)[2:3] == ":")
        quiet(t)
        setup = b"\x1b[?u\x1b[c"  # the set-up ends with its queries
        setup_end = t.raw.find(setup)
        first = bytes(t.raw[setup_end + len(setup):]) if setup_end >= 0 else bytes(t.raw)

        # a repaint of the whole screen: SIGCONT without a stop repaints
        after_clock(t)
        t.kill(signal.SIGCONT)
        full = quiet(t)

        # one cell ("~" changes the bottom right cell and nothing else)
        singles = []
        for _ in range(5):
            after_clock(t)
            t.send("~")
            singles.append(len(quiet(t, 0.1)))

        # key to frame: from writing the key to reading the frame that shows it
        lat = {}
        for name, keyb, word in (("F1", "\x1bOP", "3B00"), ("a", "a", "1E61"),
                                 ("Esc", "\x1b", "011B")):
            samples, firsts = [], []
            for i in range(15):
                t.send("x")  # something else first, so every sample changes the line
                t.wait_for(lambda: t.row(21).startswith("KEY 2D78"))
                quiet(t, 0.02)
                mark = len(t.raw)
                t0 = time.monotonic()
                t.send(keyb)
                got = None
                while not t.row(21).startswith("KEY " + word):
                    t.pump(0.0005)
                    if got is None and len(t.raw) > mark:
                        got = time.monotonic()
                samples.append((time.monotonic() - t0) * 1000)
                firsts.append(((got or time.monotonic()) - t0) * 1000)
            lat[name] = (samples, firsts)

        # idle: 10 s at the key wait
        pid = t.child.pid
        c0, w0 = cpu_seconds(pid), time.monotonic()
        end = w0 + 10
        while time.monotonic() < end:
            t.pump(0.5)
        c1, w1 = cpu_seconds(pid), time.monotonic()
        idle_pct = (c1 - c0) / (w1 - w0) * 100

        t.press("Alt+X")
        t.wait_exit()

    print("binary:                %s" % DEMO)
    print("idle CPU over %.1f s:   %.4f %% (%.4f s of CPU)" % (w1 - w0, idle_pct, c1 - c0))
    print("first frame:           %d bytes" % len(first))
    print("full repaint:          %d bytes" % len(full))
    print("one-cell change:       %d bytes (min of %s)" % (min(singles), singles))
    for name, (s, f) in lat.items():
        print("key to frame, %-4s     first byte median %.1f ms; shown on the emulated screen "
              "median %.1f ms, max %.1f ms (%d samples)"
              % (name + ":", statistics.median(f), statistics.median(s), max(s), len(s)))


def idle_cpu(t, seconds=10):
    pid = t.child.pid
    c0, w0 = cpu_seconds(pid), time.monotonic()
    while time.monotonic() < w0 + seconds:
        t.pump(0.5)
    return (cpu_seconds(pid) - c0) / (time.monotonic() - w0) * 100


def program():
    prog = binary("tornelix")
    if not os.path.exists(prog):
        return
    with tempfile.TemporaryDirectory() as tmp, \
            Term([prog], env=isolated_env(tmp), cwd=tmp) as t:
        t.wait_for("Tornelix")
        quiet(t, 0.5)
        print("tornelix idle CPU:     %.4f %% over 10 s at its menu" % idle_cpu(t))


if __name__ == "__main__":
    main()
    program()

#!/usr/bin/python3
"""100 images of a 354 KB release, as a numbered series of images in one run
of tornelix (Go and one key), against a shell loop of mkfs.fat -C and mcopy
per image. One run of either is one call of this script, so that a timer of
whole processes can put them side by side (best on a release build):

    /usr/bin/time -f %e tests/bench/series_bench.py BUILD_DIR WORK_DIR tornelix
    /usr/bin/time -f %e tests/bench/series_bench.py BUILD_DIR WORK_DIR loop

WORK_DIR holds the release (made on the first call) and the images of the
last run; every run starts with none. SERIES_IMAGES=10 makes 10 images (the
difference from 100 is the time per image, without the start-up and the
prompt); SERIES_PARMS="A: /Q" gives tornelix those format parameters. tornelix
runs in a pseudo-terminal whose output is read and dropped, with its sync of
every copy; by default FORMAT.COM formats every sector of each image. The
loop's mkfs.fat writes the system area only and nothing is synced.
"""

import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
os.environ["TX_BIN_DIR"] = os.path.abspath(sys.argv[1])

import pexpect  # noqa: E402
from flows import write_source  # noqa: E402
from txterm import binary  # noqa: E402

IMAGES = int(os.environ.get("SERIES_IMAGES", "100"))
# the format parameters, as the operator gives them: SERIES_PARMS="A: /Q" for a quick format
PARMS = ['"%s"' % os.environ["SERIES_PARMS"]] if os.environ.get("SERIES_PARMS") else []
SOURCE_BYTES = 354 * 1024


def release(folder):
    # a release's worth of files: a few large, many small, 354 KB in all
    sizes = [120000, 80000, 50000, 30000, 20000] + [4000] * 10 + [1500] * 8
    sizes.append(SOURCE_BYTES - sum(sizes))
    os.makedirs(folder)
    write_source(folder, {"file%02d.dat" % i: s for i, s in enumerate(sizes)})


def with_tornelix(work, src, out):
    # A pseudo-terminal whose output is read and dropped: no emulator parses
    # the screen, so that the figure is the program's own.
    env = dict(os.environ, HOME=work, XDG_STATE_HOME=os.path.join(work, "state"), TZ="UTC",
               TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8",
               TORNELIX_DRIVE_A=os.path.join(out, "DSKA####.IMG"))
    child = pexpect.spawn(binary("tornelix"), ["/C%d" % IMAGES, src] + PARMS, env=env, cwd=work,
                          dimensions=(25, 80))
    child.delaybeforesend = None
    seen = bytearray()
    last = [time.monotonic()]

    def drain(until, timeout):
        end = time.monotonic() + timeout
        while not until():
            if time.monotonic() > end:
                sys.exit("tornelix did not get there")
            try:
                data = child.read_nonblocking(65536, 0.005)
            except pexpect.TIMEOUT:
                continue
            last[0] = time.monotonic()
            # the terminal's answer to the program's question, as a terminal gives it
            if b"\x1b[c" in data:
                child.send("\x1b[?6c")
            seen.extend(data)

    def quiet():
        return time.monotonic() - last[0] > 0.05

    drain(lambda: b"Quit" in seen and quiet(), 30)
    child.send("g")
    drain(lambda: b"Insert diskette" in seen and quiet(), 30)
    child.send("\r")
    # the last image is there from its start: done once the screen rests
    drain(lambda: len(os.listdir(out)) == IMAGES and quiet(), 600)
    # a key typed while the last copy still runs answers nothing: again, then
    for _ in range(30):
        child.send("q")
        if child.expect([pexpect.EOF, pexpect.TIMEOUT], timeout=1) == 0:
            break
    child.close()
    if child.exitstatus != 0:
        sys.exit("tornelix ended with %s" % child.exitstatus)


def with_loop(src, out):
    files = " ".join("'%s'" % os.path.join(src, n) for n in sorted(os.listdir(src)))
    loop = ("for i in $(seq -f %%04g 0 %d); do mkfs.fat -C '%s'/DSKA$i.IMG 1440 >/dev/null"
            " && mcopy -m -i '%s'/DSKA$i.IMG %s ::/ || exit 1; done"
            % (IMAGES - 1, out, out, files))
    subprocess.run(["sh", "-c", loop], check=True, env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))


def main():
    work, how = os.path.abspath(sys.argv[2]), sys.argv[3]
    src, out = os.path.join(work, "release"), os.path.join(work, "images")
    if not os.path.isdir(src):
        release(src)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    with_tornelix(work, src, out) if how == "tornelix" else with_loop(src, out)
    made = len(os.listdir(out))
    if made != IMAGES:
        sys.exit("%d images instead of %d" % (made, IMAGES))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Renders the README's screenshots from a real terminal capture: tornelix runs
in a pseudo-terminal, pyte reads its screen, and each capture is drawn cell by
cell into a PNG.

    docs/screenshots/render.py [BUILD_DIR]     (default: build, as scripts/run.sh makes it)

Needs Debian's python3-pil, python3-pyte, python3-pexpect, fonts-dejavu-core
and strace. Writes startup.png (the start-up screen), copy.png (a copy in
progress, its gauge on screen) and verify.png (a copy read back with
--verify) next to this script, from a release folder in a home folder with a
subfolder that is skipped. A copy takes a few milliseconds, less than a frame;
for the copy pictures the program runs under strace with each of its file
calls held back a little, so that the gauge is seen under way, as a real
drive shows it for seconds.
"""

import os
import re
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
os.environ["TX_BIN_DIR"] = os.path.abspath(
    sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build"))

from PIL import Image, ImageDraw, ImageFont  # noqa: E402

from flows import Workdir, mkfs, wait_menu, write_source  # noqa: E402
from txterm import Term, binary  # noqa: E402

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
# the PC's 16 colours as a VGA shows them, under pyte's names
RGB = {"black": (0, 0, 0), "blue": (0, 0, 170), "green": (0, 170, 0), "cyan": (0, 170, 170),
       "red": (170, 0, 0), "magenta": (170, 0, 170), "brown": (170, 85, 0),
       "white": (170, 170, 170)}
BRIGHT = {"black": (85, 85, 85), "blue": (85, 85, 255), "green": (85, 255, 85),
          "cyan": (85, 255, 255), "red": (255, 85, 85), "magenta": (255, 85, 255),
          "brown": (255, 255, 85), "white": (255, 255, 255)}


# The file calls a copy makes, each held back this long under strace.
HELD_BACK = "%stat,%fstat,lseek,read,pread64,pwrite64,fsync"
DELAY_US = 3000


def colour(name, default):
    if name == "default":
        return default
    if name.startswith("bright-"):
        return BRIGHT[name[7:]]
    return RGB.get(name, default)


def render(t, path, size=16):
    font, bold = ImageFont.truetype(FONT, size), ImageFont.truetype(BOLD, size)
    cw = round(font.getlength("M"))
    ascent, descent = font.getmetrics()
    ch = ascent + descent  # box-drawing glyphs span exactly this, so lines join
    img = Image.new("RGB", (cw * 80, ch * 25))
    d = ImageDraw.Draw(img)
    for r in range(25):
        for c in range(80):
            cell = t.cell(r + 1, c + 1)
            fg, bg = colour(cell.fg, RGB["white"]), colour(cell.bg, RGB["black"])
            if cell.reverse:
                fg, bg = bg, fg
            x, y = c * cw, r * ch
            d.rectangle([x, y, x + cw - 1, y + ch - 1], fill=bg)
            if cell.data.strip():
                d.text((x, y), cell.data, font=bold if cell.bold else font, fill=fg)
    img.save(path)
    print("wrote", path)


def release(w):
    """A release as a user keeps one: a folder in their home with a subfolder
    that is not copied. C: is a scratch root holding home/ann, so the screens
    show what a user whose home is /home/ann sees, and the real /home is left
    alone."""
    root = w.sub("root")
    home = w.sub("root", "home", "ann")
    folder = w.sub("root", "home", "ann", "release")
    write_source(folder, {"setup.exe": 180000, "readme.txt": 4200, "data1.cab": 120000,
                          "data2.cab": 50000, "license.txt": 2100, "Release Notes.txt": 3100})
    write_source(w.sub("root", "home", "ann", "release", "drivers"), {"cdrom.sys": 30000})
    env = dict(w.env(), HOME=home, XDG_STATE_HOME=os.path.join(home, ".local", "state"),
               TORNELIX_DRIVE_C=root)
    return folder, home, env


def slowed(argv):
    """argv under strace, each of its file calls held back a little."""
    strace = shutil.which("strace")
    if not strace:
        raise SystemExit("the copy pictures need strace (Debian package strace)")
    return [strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + HELD_BACK,
            "-e", "inject=%s:delay_exit=%d" % (HELD_BACK, DELAY_US)] + argv


def gauge_at(t, title, mark):
    """Reads the screen until the gauge titled title is well under way, as a
    real drive shows it for seconds."""
    def under_way():
        if title not in t.text():
            return False
        m = re.search(r"(\d+)% complete\.", t.text())
        return m is not None and 35 <= int(m.group(1)) <= 75
    while not under_way():
        if not t.pump(0.0005):
            raise SystemExit("the program ended before the %s gauge was captured" % title)
        if b"\a" in t.raw[mark:]:
            raise SystemExit("the copy ended before the %s gauge was captured" % title)


def copy_picture(w, folder, home, env, args, title, name):
    img = w.file("A.IMG")
    mkfs(img)
    with Term(slowed([binary("tornelix"), *args, folder]), env=env, cwd=home) as t:
        wait_menu(t, timeout=60)
        t.press("g")
        t.wait_for("APPLICATION #11 ", timeout=60)
        mark = len(t.raw)
        t.press("Enter")
        gauge_at(t, title, mark)
        render(t, os.path.join(HERE, name))
        t.press("Esc")
        time.sleep(0.5)


def main():
    w = Workdir()
    try:
        folder, home, env = release(w)
        mkfs(w.file("A.IMG"))
        with Term([binary("tornelix"), folder], env=env, cwd=home) as t:
            wait_menu(t)
            t.pump(0.3)
            render(t, os.path.join(HERE, "startup.png"))
            t.press("q")
            t.wait_exit()
        copy_picture(w, folder, home, env, [], "A:SETUP.EXE", "copy.png")
        copy_picture(w, folder, home, env, ["--verify"], " Verifying A: ", "verify.png")
    finally:
        w.cleanup()


if __name__ == "__main__":
    main()

"""The README, the manual page and the help agree: the same options and the
same environment variables in all three. (Their example command lines are run
as printed by test_flow_input.)"""

import os
import re
import subprocess
import unittest

from flows import TORNELIX, Workdir, start, wait_menu

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
README = os.path.join(TOP, "README.md")
MANPAGE = os.path.join(TOP, "docs", "tornelix.1")

# an option as the documents write it: /c, /#, /?, -h, --version; "parms" for
# the quoted format parameters
OPTION = re.compile(r'(?<![\w/-])(--?[a-z][a-z-]*|/[a-z#?])|("parms")', re.I)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def options(text):
    return {(m.group(1) or m.group(2)).lower() for m in OPTION.finditer(text)}


def roff_text(line):
    """A roff line as it reads: the font macros' arguments joined as they print
    (the alternating ones, .BI and the like, without blanks), escapes turned
    into characters."""
    m = re.match(r"^\.([A-Z]+) ?(.*)$", line)
    if m:
        args = re.findall(r'"((?:[^"]|"")*)"|(\S+)', m.group(2))
        args = [q.replace('""', '"') if q else w for q, w in args]
        line = ("" if len(m.group(1)) == 2 and set(m.group(1)) <= set("BIR") else " ").join(args)
    for esc, ch in ((r"\(aq", "'"), (r"\(dq", '"'), (r"\e", "\\"), (r"\-", "-"), (r"\c", ""),
                    (r"\fR", ""), (r"\fP", ""), (r"\fB", ""), (r"\fI", "")):
        line = line.replace(esc, ch)
    return line


def man_section(name):
    out, inside = [], False
    for line in read(MANPAGE).splitlines():
        if line.startswith(".SH "):
            inside = line[4:].strip() == name
        elif inside:
            out.append(line)
    return out


def man_tags(section):
    """The tag line of every .TP entry of a section, as it reads."""
    lines = man_section(section)
    return [roff_text(lines[i + 1]) for i, l in enumerate(lines[:-1]) if l == ".TP"]


def readme_section(title):
    text = read(README)
    start = text.index("\n" + title + "\n")
    end = re.search(r"\n#{1,3} ", text[start + len(title) + 2:])
    return text[start:start + len(title) + 2 + (end.start() if end else len(text))]


def table_column(section, col=0):
    return [cells[col].strip() for cells in
            (l.strip().strip("|").split("|") for l in section.splitlines()
             if l.startswith("| ") and not l.startswith("|---"))][1:]


def help_forms(text, title):
    """The first column of a table of the --help text: its rows start with two
    blanks, their continuation lines with more."""
    lines = text.splitlines()
    rows = lines[lines.index(title) + 1:]
    rows = rows[:rows.index("")] if "" in rows else rows
    return [re.split(r"\s{2,}", l.strip())[0] for l in rows if re.match(r"^  \S", l)]


class Documents(unittest.TestCase):
    def test_usage_screen_manual_page_and_readme_list_the_same_options(self):
        r = subprocess.run([TORNELIX, "--help"], stdin=subprocess.DEVNULL, capture_output=True,
                           text=True, timeout=20)
        self.assertEqual(r.returncode, 0)
        from_usage = options(" ".join(help_forms(r.stdout, "Options:")))
        from_man = options(" ".join(man_tags("OPTIONS")))
        from_readme = options(" ".join(table_column(readme_section("## Command line"))))
        self.assertIn("--version", from_usage)
        self.assertEqual(from_usage, from_man)
        self.assertEqual(from_readme, from_man)
        # the synopsis of both shows them all too
        text = ""
        for l in man_section("SYNOPSIS"):
            text += roff_text(l) + ("" if l.endswith("\\c") else " ")
        self.assertEqual(options(text.replace('"format parms"', '"parms"')), from_man)
        synopsis = readme_section("## Command line").split("```")[1]
        self.assertEqual(options(synopsis.replace('"format parms"', '"parms"')), from_man)

    def test_readme_manual_page_and_help_name_the_same_environment(self):
        from_man = {re.sub(r"letter$", "<letter>", t.strip()) for t in man_tags("ENVIRONMENT")}
        from_readme = {c.strip("`") for c in table_column(readme_section("### Environment"))}
        self.assertEqual(from_readme, from_man)
        r = subprocess.run([TORNELIX, "--help"], stdin=subprocess.DEVNULL, capture_output=True,
                           text=True, timeout=20)
        self.assertEqual(set(help_forms(r.stdout, "Environment:")), from_man)
        for v in ("TORNELIX_DRIVE_<letter>", "TORNELIX_VIDEO", "TORNELIX_MEMORY_KB", "NO_COLOR",
                  "SHELL", "COMSPEC", "XDG_STATE_HOME"):
            self.assertIn(v, from_man)

    def test_the_limits_they_state_are_the_programs(self):
        r = subprocess.run([TORNELIX, "--help"], stdin=subprocess.DEVNULL, capture_output=True,
                           text=True, timeout=20)
        limits = " ".join(r.stdout.split("\nLimits:\n", 1)[1].split("\n\n", 1)[0].split())
        glance = " ".join(read(README).split("What fits, at a glance:", 1)[1]
                          .split("\n\n", 2)[1].split())
        w = Workdir()
        self.addCleanup(w.cleanup)
        with start(w, [w.src]) as t:
            wait_menu(t)
            t.press("Alt+M")
            t.wait_for("Total available memory =")
            memory = int(re.search(r"Total available memory = +(\d+)", t.text()).group(1))
            t.press("Enter")
            wait_menu(t)
            t.press("q")
            self.assertEqual(t.wait_exit(15), 0)
        small = memory // (1024 + 8 + 56)  # a file of up to 1 KB
        for name, text in (("--help", limits), ("README", glance)):
            with self.subTest(name):
                self.assertIn("{:,} bytes in all".format(memory), text)
                self.assertIn("at most %d files of up to 1 KB" % small, text)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/python3
"""Checks that every library of the tree includes only its own headers and
those of the libraries it links, directly or through others: the layer order
the link check (the tx_*_alone targets) enforces for calls, for includes too,
so that no file reads or writes another module's inline globals or constants
upward. Usage: check-includes.py LAYERS_FILE SOURCE_DIR, where LAYERS_FILE
(written by the build) has a line "library folder dependency..." for each
library. Names every include that goes against the order; exits 1 then."""

import os
import re
import sys

# Headers that belong lower than their folder says, and why.
BELOW_THEIR_FOLDER = {
    # the fixed-capacity string every layer uses, header only
    "platform/pstring.h": None,
    # the error numbers and the drive interface the FAT engine implements,
    # which the rest of DOS and the modules call it through (the FAT
    # engine's link check keeps it from calling what they declare of DOS)
    "platform/dos/errors.h": {"tx_fat"},
    "platform/dos/drive.h": {"tx_fat"},
}


def main():
    layers_file, top = sys.argv[1], sys.argv[2]
    folder_of, deps = {}, {}
    with open(layers_file) as f:
        for line in f:
            parts = line.split()
            if parts:
                folder_of[parts[0]] = parts[1]
                deps[parts[0]] = [d for d in parts[2:] if d.startswith("tx_")]
    owner = {folder: lib for lib, folder in folder_of.items()}

    def reach(lib, seen=None):
        seen = set() if seen is None else seen
        for d in deps.get(lib, []):
            if d not in seen:
                seen.add(d)
                reach(d, seen)
        return seen

    bad = []
    checked = 0
    for lib, folder in sorted(folder_of.items()):
        allowed = reach(lib) | {lib}
        path = os.path.join(top, folder)
        for name in sorted(os.listdir(path)):
            if not name.endswith((".cpp", ".h")):
                continue
            with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                    if not m or not os.path.exists(os.path.join(top, m.group(1))):
                        continue
                    checked += 1
                    header = m.group(1)
                    if header in BELOW_THEIR_FOLDER:
                        libs = BELOW_THEIR_FOLDER[header]
                        if libs is None or lib in libs:
                            continue
                    home = owner.get(os.path.dirname(header))
                    if home in allowed:
                        continue
                    bad.append("%s/%s:%d: %s includes %s, %s" % (
                        folder, name, number, lib, header,
                        "a header of %s, which it does not link" % home if home
                        else "which belongs to no library it links"))
    if bad:
        print("Includes against the layer order (each library may include its own headers "
              "and those of the libraries it links):", file=sys.stderr)
        print("\n".join(bad), file=sys.stderr)
        return 1
    print("%d includes of %d libraries follow the layer order" % (checked, len(folder_of)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env bash
# Checks that every C++ source of the tree is formatted as .clang-format says
# and names the files that are not. Usage: check-format.sh [clang-format] [dir]
# (defaults: clang-format-14 or clang-format found along PATH, the tree this
# script is in). The tree is formatted with clang-format 14: other versions
# lay out some constructs differently, so with one of those the check is
# skipped rather than failed. Exits 77, the test suite's "skipped", when
# there is no clang-format 14 to run.
set -euo pipefail
want=14
top=${2:-$(cd "$(dirname "$0")/.." && pwd)}
major() { "$1" --version 2>/dev/null | sed -n 's/.*clang-format version \([0-9]*\).*/\1/p' | head -n1; }
fmt=""
for c in ${1:+"$1"} "$(command -v clang-format-$want || true)" "$(command -v clang-format || true)"; do
  if [ -n "$c" ] && [ -x "$c" ] && [ "$(major "$c")" = "$want" ]; then
    fmt=$c
    break
  fi
done
if [ -z "$fmt" ]; then
  found=${1:-$(command -v clang-format || true)}
  if [ -n "$found" ] && [ -x "$found" ]; then
    echo "$found is clang-format $(major "$found"), not the $want this tree is formatted with: formatting not checked (apt-get install clang-format-$want)" >&2
  else
    echo "clang-format is not installed: formatting not checked (apt-get install clang-format-$want)" >&2
  fi
  exit 77
fi
cd "$top"
# Build trees (any folder holding a CMakeCache.txt) and hidden folders are not the tree's sources.
mapfile -d '' files < <(find . \( -name '.?*' -o -exec test -e '{}/CMakeCache.txt' \; \) -prune \
  -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ ${#files[@]} -eq 0 ]; then
  echo "no C++ sources under $top" >&2
  exit 1
fi
if out=$("$fmt" --dry-run -Werror "${files[@]}" 2>&1); then
  echo "${#files[@]} files formatted as .clang-format says ($("$fmt" --version))"
  exit 0
fi
printf '%s\n' "$out" >&2
echo "Not formatted as .clang-format says (run clang-format -i on them):" >&2
printf '%s\n' "$out" | sed -n 's|^\./\([^:]*\):[0-9]*:[0-9]*: error:.*|  \1|p' | sort -u >&2
exit 1

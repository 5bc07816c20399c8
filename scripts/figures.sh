#!/usr/bin/env bash
# Measures the figures of the README's "Tests and figures" table on this
# machine and writes them into README.md: a release build with the benchmarks
# in build-bench, then tests/bench/figures.py. Sections (all by default):
# terminal, engine, model, loop (the last needs root and losetup).
#   bash scripts/figures.sh [section ...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
install_missing g++ cmake ninja-build libncurses-dev libgtest-dev libbenchmark-dev \
  python3 python3-pyte python3-pexpect mtools dosfstools strace
check_build_dir "$top/build-bench"
as_user cmake -S "$top" -B "$top/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
as_user cmake --build "$top/build-bench"
PATH=$PATH:/usr/sbin:/sbin exec /usr/bin/python3 "$top/tests/bench/figures.py" --readme "$top/build-bench" "$@"

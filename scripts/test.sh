#!/usr/bin/env bash
# Builds Tornelix with the sanitizers and runs the whole test suite. Safe to run again.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
install_missing g++ cmake ninja-build libncurses-dev libgtest-dev clang \
  python3 python3-pyte python3-pexpect mtools dosfstools strace clang-format dpkg-dev
check_build_dir "$top/build-test"
as_user cmake -S "$top" -B "$top/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTORNELIX_SANITIZE=ON -DTORNELIX_WERROR=ON >/dev/null
as_user cmake --build "$top/build-test"
as_user ctest --test-dir "$top/build-test" --output-on-failure -j"$(nproc)"

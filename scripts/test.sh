#!/usr/bin/env bash
# Builds Tornelix with the sanitizers and runs the whole test suite. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh g++ cmake ninja-build libncurses-dev libgtest-dev clang \
  python3 python3-pyte python3-pexpect mtools dosfstools strace
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTORNELIX_SANITIZE=ON >/dev/null
cmake --build build-test
ctest --test-dir build-test --output-on-failure -j"$(nproc)"

#!/usr/bin/env bash
# Builds Tornelix and starts it in this terminal. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh g++ cmake ninja-build libncurses-dev
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORNELIX_TESTS=OFF >/dev/null
cmake --build build
exec ./build/tornelix "$@"

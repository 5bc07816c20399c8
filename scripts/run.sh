#!/usr/bin/env bash
# Builds Tornelix in the checkout and starts it in this terminal, in the folder
# this was called from, with the arguments given. Safe to run again.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
install_missing g++ cmake ninja-build libncurses-dev
check_build_dir "$top/build"
as_user cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORNELIX_TESTS=OFF >/dev/null
as_user cmake --build "$top/build"
exec "$top/build/tornelix" "$@"

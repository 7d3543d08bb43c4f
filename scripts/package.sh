#!/usr/bin/env bash
# Builds the Debian package on a fresh machine: the build dependencies, an optimised build
# of the programs, then cpack. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh >&2
build=build-package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGYRO_BUILD_BENCH=OFF >&2
cmake --build "$build" -j "${JOBS:-6}" --target gyroeval gyroeval-cli gyro_man_pages >&2
(cd "$build" && cpack -G DEB >&2)
ls -1 "$PWD/$build"/gyroeval_*.deb | tail -n 1

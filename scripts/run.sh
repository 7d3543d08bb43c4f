#!/usr/bin/env bash
# Sets up a fresh machine, builds, and runs the program on the simulated sensor.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
work="${GYROEVAL_WORKDIR:-$HOME/.local/share/gyroeval/demo}"
mkdir -p "$work"
cd "$work"
exec "$OLDPWD/build/src/cli/gyroeval-cli" --simulate --interface parallel monitor --count 20 "$@"

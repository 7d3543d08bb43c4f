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
# A working folder whose settings select the USB adapter (the simulated board), so the
# charts sweep at once. The program rewrites CommPort.cfg when it ends.
if [ ! -f CommPort.cfg ]; then
    printf 'Interface =  2 \r\nPort Address =  888 \r\nFactory =  0 \r\nProduct =  24715 \r\n' >CommPort.cfg
fi
exec "$OLDPWD/build/src/ui/gyroeval" --simulate "$@"

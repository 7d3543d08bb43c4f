#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine, runs the installed programs on
# the simulator from a fresh working folder, and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
deb="$(scripts/package.sh)"
echo "== installing $deb"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "$deb"
work="$(mktemp -d)"
trap '$sudo apt-get remove -y -q gyroeval >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
cd "$work"
echo "== $(command -v gyroeval-cli) --simulate read Prod_ID Supply_Out (in $work)"
gyroeval-cli --simulate read Prod_ID Supply_Out
echo "== man -w: $(man -w gyroeval gyroeval-cli | tr '\n' ' ')"
echo "== $(command -v gyroeval) --simulate, offscreen, on the simulated parallel port at 378"
printf 'Interface = 1\r\nPort Address = 888\r\nFactory = 0\r\nProduct = 24715\r\n' >CommPort.cfg
QT_QPA_PLATFORM=offscreen gyroeval --simulate --trace=spi --trace-file bus.log &
pid=$!
# Up when its load has read the sensor and it is still running a second later.
for _ in $(seq 1 200); do
    grep -q "spi read" bus.log 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || { echo "gyroeval ended early"; exit 1; }
    sleep 0.1
done
sleep 1
kill -0 "$pid" 2>/dev/null || { echo "gyroeval ended early"; exit 1; }
echo "gyroeval is up: $(grep -c 'spi read' bus.log) register reads, e.g. $(grep -m1 'spi read' bus.log)"
kill "$pid"
wait "$pid" 2>/dev/null || true
cd /
echo "== removing"
$sudo apt-get remove -y -q gyroeval
trap 'rm -rf "$work"' EXIT
if [ -e /usr/bin/gyroeval-cli ]; then echo "gyroeval-cli still installed"; exit 1; fi
echo "== package check done"

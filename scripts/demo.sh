#!/bin/sh
# The demo: the reference host against the simulator for ten seconds, a live
# table on a terminal (plain lines otherwise), one screen write after four
# seconds, and the summary at the end.
# Usage: scripts/demo.sh BUILD_DIR
set -eu

build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in
    /*) ;;
    *) build="$PWD/$build" ;;
esac

for program in xgt-host xgt-sim; do
    if [ ! -x "$build/bin/$program" ]; then
        echo "demo: $build/bin/$program is missing; build first (make demo does)" >&2
        exit 1
    fi
done

# The simulator sends each reply at its wire time at 38400 baud, as a real
# serial link would, so the figures in the summary look like one.
exec "$build/bin/xgt-host" --sim --vars "$root/examples/demo.vars" \
    --sim-args "--pace-baud 38400 --set h:110=10,20,30,40 --set h:12=1029 --set a:2000=750" \
    --duration 10 --write-at 4 --write setpoint=1234

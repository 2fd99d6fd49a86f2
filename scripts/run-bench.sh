#!/bin/sh
# Runs each benchmark program of a build and prints its table.
# Usage: run-bench.sh BUILD_DIR
set -eu
build=${1:-build-bench}

for prog in \
    xgt-bench-rebuild \
; do
    echo "== $prog"
    "$build/bench/$prog"
done

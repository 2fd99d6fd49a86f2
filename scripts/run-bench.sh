#!/bin/sh
# Runs each benchmark program of a build, then prints the tables of one run
# together: the rebuild and per-station image, the in-process exchange cost,
# the driver's memory, and end to end over pseudo-terminals beside libmodbus.
# Usage: run-bench.sh BUILD_DIR
# BENCH_E2E_SECONDS (3) and BENCH_E2E_ROUNDS (3) set the end-to-end runs.
set -eu
build=${1:-build-bench}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

machine() {
    uname -srmo
    if command -v lscpu >/dev/null 2>&1; then
        lscpu | grep -E '^(Model name|CPU\(s\)|Thread\(s\) per core|CPU max MHz)' || true
    fi
    echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
}
machine >"$out/machine"

for prog in \
    xgt-bench-rebuild \
    xgt-bench-exchange \
    xgt-bench-memory \
; do
    echo "== $prog"
    "$build/bench/$prog" | tee "$out/$prog"
    echo
done

echo "== xgt-bench-e2e"
if [ -x "$build/bench/xgt-bench-e2e" ]; then
    "$build/bench/xgt-bench-e2e" --seconds "${BENCH_E2E_SECONDS:-3}" \
        --rounds "${BENCH_E2E_ROUNDS:-3}" | tee "$out/xgt-bench-e2e"
else
    echo "not built (it needs xgt-sim)" | tee "$out/xgt-bench-e2e"
fi

echo
echo "================================ Summary ================================"
cat "$out/machine"
echo
sed -n '/^Speed-up over/,$p' "$out/xgt-bench-rebuild"
echo
sed -n '/^Driver cost per exchange/,$p' "$out/xgt-bench-exchange"
echo
cat "$out/xgt-bench-memory"
echo
cat "$out/xgt-bench-e2e"

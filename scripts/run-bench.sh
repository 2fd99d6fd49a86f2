#!/bin/sh
# Runs each benchmark program of a build, then prints the tables of one run
# together: the rebuild and per-station image, the in-process exchange cost,
# the driver's memory, end to end over pseudo-terminals beside libmodbus,
# and line use on an emulated 115 200 baud line.
# Usage: run-bench.sh BUILD_DIR
# BENCH_E2E_SECONDS (3) and BENCH_E2E_ROUNDS (3) set the end-to-end runs,
# BENCH_LINE_SECONDS (3) and BENCH_LINE_ROUNDS (5) the line-use runs,
# BENCH_PANEL_SECONDS (3) and BENCH_PANEL_ROUNDS (3) the panel-client runs,
# BENCH_MQTT_SECONDS (3) and BENCH_MQTT_ROUNDS (3) the MQTT gateway runs.
# BENCH_LITERAL_UP_TO (100000) and BENCH_COPY_SWAP_UP_TO (30000) bound the
# sizes of the literal rebuild (with std::swap, and with a copying swap).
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

# run NAME ARGS...: shows the program's output as it comes and keeps it,
# with its exit status, for the summary (sh has no pipefail).
failed=""
run() {
    name=$1
    shift
    echo "== $name"
    { rc=0; "$build/bench/$name" "$@" || rc=$?; echo "$rc" >"$out/$name.rc"; } | tee "$out/$name"
    [ "$(cat "$out/$name.rc" 2>/dev/null)" = 0 ] || failed="$failed $name"
    echo
}

start=$(date +%s)
run xgt-bench-rebuild --literal-up-to "${BENCH_LITERAL_UP_TO:-100000}" \
    --copy-swap-up-to "${BENCH_COPY_SWAP_UP_TO:-30000}"
run xgt-bench-exchange
run xgt-bench-memory
if [ -x "$build/bench/xgt-bench-e2e" ]; then
    run xgt-bench-e2e --seconds "${BENCH_E2E_SECONDS:-3}" --rounds "${BENCH_E2E_ROUNDS:-3}" \
        --line-seconds "${BENCH_LINE_SECONDS:-3}" --line-rounds "${BENCH_LINE_ROUNDS:-5}"
else
    echo "== xgt-bench-e2e"
    echo "not built (it needs xgt-sim)" | tee "$out/xgt-bench-e2e"
fi

echo "== panel clients"
{ rc=0; "$(dirname "$0")/bench-panel.sh" "$build" "${BENCH_PANEL_SECONDS:-3}" \
      "${BENCH_PANEL_ROUNDS:-3}" 20 || rc=$?; echo "$rc" >"$out/panel.rc"; } | tee "$out/panel"
[ "$(cat "$out/panel.rc")" = 0 ] || failed="$failed bench-panel"

echo
if [ -x "$build/bench/xgt-bench-mqtt" ]; then
    run xgt-bench-mqtt --seconds "${BENCH_MQTT_SECONDS:-3}" --rounds "${BENCH_MQTT_ROUNDS:-3}"
else
    echo "== xgt-bench-mqtt"
    echo "not built (it needs xgt-host and libmosquitto-dev)" | tee "$out/xgt-bench-mqtt"
fi

echo
echo "================================ Summary ================================"
cat "$out/machine"
echo "benchmarks took $(( $(date +%s) - start )) s"
echo
sed -n '/^Rebuild beside the literal/,$p' "$out/xgt-bench-rebuild"
echo
sed -n '/^Driver cost per exchange/,$p' "$out/xgt-bench-exchange"
echo
cat "$out/xgt-bench-memory"
echo
cat "$out/xgt-bench-e2e"
echo
cat "$out/panel"
echo
cat "$out/xgt-bench-mqtt"
if [ -n "$failed" ]; then
    echo
    echo "run-bench: failed:$failed (see their output above)" >&2
    exit 1
fi

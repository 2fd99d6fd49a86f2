#!/bin/sh
# Builds the libFuzzer targets and runs each for SECONDS with its seed corpus.
# Usage: run-fuzz.sh [BUILD_DIR] [SECONDS]   (defaults: build-fuzz, 60)
#
# New inputs go to BUILD_DIR/fuzz-corpus/<target>, so the seeds in
# fuzz/corpus stay as committed; a crash leaves its input in
# BUILD_DIR/fuzz-artifacts/. Exits non-zero if any target failed.
set -eu

build=${1:-build-fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs=$(nproc 2>/dev/null || echo 2)

CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -DXGT_BUILD_FUZZ=ON -DXGT_BUILD_TESTS=OFF \
    -DXGT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
summary=""
failed=0
for exe in "$build"/fuzz/fuzz_*; do
    [ -x "$exe" ] && [ -f "$exe" ] || continue
    name=${exe##*/fuzz_}
    seeds="$root/fuzz/corpus/$name"
    work="$build/fuzz-corpus/$name"
    log="$build/fuzz-$name.log"
    mkdir -p "$work"
    [ -d "$seeds" ] || seeds=""
    echo "fuzz: $name for ${seconds}s"
    status=0
    # shellcheck disable=SC2086
    "$exe" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$name-" "$work" $seeds >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    if [ "$status" -eq 0 ]; then
        result="ok"
    else
        result="FAILED (exit $status, log $log)"
        failed=1
        grep -E "invariant failed|ERROR: |SUMMARY: |runtime error|Test unit written" "$log" | head -n 8 >&2 || true
    fi
    summary="$summary
fuzz_$name: ${runs:-?} executions (${rate:-?}/s) in ${seconds}s, $result"
done

if [ -z "$summary" ]; then
    echo "run-fuzz: no fuzz targets were built in $build/fuzz" >&2
    exit 1
fi
echo "$summary" | sed '/^$/d'
exit "$failed"

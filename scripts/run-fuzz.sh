#!/bin/sh
# Builds the libFuzzer targets and runs each for SECONDS with its seed corpus.
# Usage: run-fuzz.sh [BUILD_DIR] [SECONDS]   (defaults: build-fuzz, 60)
#
# The targets run side by side, FUZZ_JOBS processes in all (default: the
# number of processors). With a processor for each, the targets named in
# FUZZ_LIGHT (default: address check_reply, which make millions of
# executions on one) get one process and the others share the rest, several
# processes of a target working on one corpus; with fewer processors the
# targets run in waves, one process each. New inputs go to
# BUILD_DIR/fuzz-corpus/<target>, so the seeds in fuzz/corpus stay as
# committed; a crash leaves its input in BUILD_DIR/fuzz-artifacts/; a target
# logs to BUILD_DIR/fuzz-<target>.log, or fuzz-<target>.<n>.log for each of
# its processes. Prints each target's executions and executions a second
# (libFuzzer's final stats); exits non-zero if any target failed.
set -eu

build=${1:-build-fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1
light=${FUZZ_LIGHT-address check_reply}

CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -DXGT_BUILD_FUZZ=ON -DXGT_BUILD_TESTS=OFF \
    -DXGT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

names=""
count=0
heavy=0
for exe in "$build"/fuzz/fuzz_*; do
    if [ ! -x "$exe" ] || [ ! -f "$exe" ]; then continue; fi
    name=${exe##*/fuzz_}
    names="$names $name"
    count=$((count + 1))
    case " $light " in *" $name "*) ;; *) heavy=$((heavy + 1)) ;; esac
done
if [ "$count" -eq 0 ]; then
    echo "run-fuzz: no fuzz targets were built in $build/fuzz" >&2
    exit 1
fi

# Processes of each target, and how many targets run at once.
if [ "$jobs" -lt "$count" ]; then
    share=1
    wave=$jobs
elif [ "$heavy" -eq 0 ]; then
    share=$((jobs / count))
    wave=$count
else
    share=$(((jobs - (count - heavy)) / heavy))
    wave=$count
fi
[ "$share" -ge 1 ] || share=1
processes() {
    if [ "$jobs" -lt "$count" ]; then echo 1; return; fi
    case " $light " in
    *" $1 "*) if [ "$heavy" -eq 0 ]; then echo "$share"; else echo 1; fi ;;
    *) echo "$share" ;;
    esac
}

log_of() {  # target, process number
    if [ "$(processes "$1")" -eq 1 ]; then echo "$build/fuzz-$1.log"; else echo "$build/fuzz-$1.$2.log"; fi
}

# Starts every process of one target in the background, adding
# "target:pid" to procs.
start() {
    seeds="$root/fuzz/corpus/$1"
    work="$build/fuzz-corpus/$1"
    mkdir -p "$work"
    [ -d "$seeds" ] || seeds=""
    n=1
    while [ "$n" -le "$(processes "$1")" ]; do
        # shellcheck disable=SC2086
        "$build/fuzz/fuzz_$1" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
            -print_final_stats=1 -artifact_prefix="$artifacts/$1-" "$work" $seeds \
            >"$(log_of "$1" "$n")" 2>&1 &
        procs="$procs $1:$!"
        n=$((n + 1))
    done
}

# One target's processes added up: "executions seconds complete", seconds
# being the longest run libFuzzer reports ("Done N runs in S second(s)"),
# complete 0 when a log lacks the final stats.
tally() {
    total=0
    longest=0
    complete=1
    n=1
    while [ "$n" -le "$(processes "$1")" ]; do
        log=$(log_of "$1" "$n")
        units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
        [ -n "$units" ] || complete=0
        total=$((total + ${units:-0}))
        [ "${took:-0}" -le "$longest" ] || longest=$took
        n=$((n + 1))
    done
    echo "$total $longest $complete"
}

summary=""
failed=0
# shellcheck disable=SC2086
set -- $names
while [ "$#" -gt 0 ]; do
    procs=""
    i=0
    while [ "$#" -gt 0 ] && [ "$i" -lt "$wave" ]; do
        p=$(processes "$1")
        if [ "$p" -eq 1 ]; then
            echo "fuzz: $1 for ${seconds}s"
        else
            echo "fuzz: $1 for ${seconds}s, $p processes"
        fi
        start "$1"
        shift
        i=$((i + 1))
    done
    codes=""
    for p in $procs; do
        code=0
        wait "${p#*:}" || code=$?
        [ "$code" -eq 0 ] || codes="$codes ${p%%:*}:$code"
    done
    seen=""
    for p in $procs; do
        name=${p%%:*}
        case " $seen " in *" $name "*) continue ;; esac
        seen="$seen $name"
        # shellcheck disable=SC2046
        set -- $(tally "$name") "$@"
        runs=$1 secs=$2 complete=$3
        shift 3
        if [ "$secs" -gt 0 ]; then rate="$((runs / secs))/s"; else rate="?/s"; fi
        k=$(processes "$name")
        [ "$k" -eq 1 ] || rate="$rate over $k processes"
        code=0
        for c in $codes; do
            [ "${c%%:*}" != "$name" ] || code=${c#*:}
        done
        if [ "$code" -eq 0 ] && [ "$complete" -eq 1 ]; then
            result="ok"
        else
            result="FAILED (exit $code, log $(log_of "$name" 1))"
            failed=1
            n=1
            while [ "$n" -le "$k" ]; do
                grep -E "invariant failed|ERROR: |SUMMARY: |runtime error|Test unit written" \
                    "$(log_of "$name" "$n")" | head -n 8 >&2 || true
                n=$((n + 1))
            done
        fi
        summary="$summary
fuzz_$name: $runs executions in ${secs}s, $rate, $result"
    done
done

echo "$summary" | sed '/^$/d'
exit "$failed"

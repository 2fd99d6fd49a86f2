#!/bin/sh
# Runs every unit test program (CTest label "unit") under valgrind's memcheck.
# Usage: run-memcheck.sh [BUILD_DIR]   (default: build, already built)
#
# Environment:
#   MEMCHECK_EXCLUDE  CTest label regex to leave out (default: none; the
#                     concurrency tests take seconds here, so they stay in)
#   MEMCHECK_JOBS     programs run at once (default: the number of cores)
#   MEMCHECK_TIMEOUT  seconds one program may take (default: 900)
# Logs go to BUILD_DIR/memcheck/<test>.log. Exits non-zero if any program
# reports a memory error or a leak, or fails.
set -eu

here=$(cd "$(dirname "$0")" && pwd)

# One test: "name<TAB>working dir<TAB>command".
if [ "${1:-}" = "--one" ]; then
    line=$2
    out=$3
    name=$(printf '%s' "$line" | cut -f1)
    dir=$(printf '%s' "$line" | cut -f2)
    cmd=$(printf '%s' "$line" | cut -f3)
    log="$out/$name.log"
    start=$(date +%s)
    status=0
    # shellcheck disable=SC2086
    (cd "$dir" && timeout "${MEMCHECK_TIMEOUT:-900}" valgrind --error-exitcode=99 \
        --leak-check=full --errors-for-leak-kinds=definite,indirect,possible \
        --suppressions="$here/memcheck.supp" --gen-suppressions=all --num-callers=40 \
        --log-file="$log" $cmd >"$out/$name.out" 2>&1) || status=$?
    secs=$(( $(date +%s) - start ))
    errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$log" | tail -n 1)
    case "$status" in
        0) echo "memcheck: $name ok, ${errors:-0} errors (${secs}s)" ;;
        99) echo "memcheck: $name FAILED, ${errors:-?} errors (${secs}s, see $log)" ;;
        124) echo "memcheck: $name FAILED, timed out after ${secs}s" ;;
        *) echo "memcheck: $name FAILED, exit $status (${secs}s, see $out/$name.out)" ;;
    esac
    [ "$status" -eq 0 ]
    exit
fi

build=${1:-build}
case "$build" in /*) ;; *) build="$(pwd)/$build" ;; esac
exclude=${MEMCHECK_EXCLUDE:-}
jobs=${MEMCHECK_JOBS:-$(nproc 2>/dev/null || echo 2)}

if ! command -v valgrind >/dev/null 2>&1; then
    echo "run-memcheck: valgrind not found; ./scripts/install-deps.sh memcheck installs it" >&2
    exit 2
fi
if [ ! -f "$build/CTestTestfile.cmake" ]; then
    echo "run-memcheck: $build is not a configured build directory" >&2
    exit 2
fi

out="$build/memcheck"
rm -rf "$out"
mkdir -p "$out"
# ctest -N -V prints each test's command and working directory.
if [ -n "$exclude" ]; then
    (cd "$build" && ctest -N -V -L unit -LE "$exclude") >"$out/ctest.txt"
else
    (cd "$build" && ctest -N -V -L unit) >"$out/ctest.txt"
fi
awk '
    /^[0-9]+: Test command: / { n = $1; sub(/^[0-9]+: Test command: /, ""); cmd[n] = $0; order[++k] = n }
    /^[0-9]+: Working Directory: / { n = $1; sub(/^[0-9]+: Working Directory: /, ""); dir[n] = $0 }
    /^ *Test +#[0-9]+: / { n = $2; gsub(/[#:]/, "", n); n = n ":"; name[n] = $3 }
    END { for (i = 1; i <= k; i++) { n = order[i]; printf "%s\t%s\t%s\n", name[n], dir[n], cmd[n] } }
' "$out/ctest.txt" >"$out/tests.txt"

count=$(wc -l <"$out/tests.txt")
if [ "$count" -eq 0 ]; then
    echo "run-memcheck: no unit tests found in $build" >&2
    exit 2
fi
echo "memcheck: $count unit test programs${exclude:+, label '$exclude' left out}, $jobs at a time"
status=0
xargs -d '\n' -P "$jobs" -I '{}' "$0" --one '{}' "$out" <"$out/tests.txt" >"$out/summary.txt" || status=$?
sort "$out/summary.txt"
failed=$(grep -c FAILED "$out/summary.txt" || true)
echo "memcheck: $((count - failed)) passed, $failed failed"
[ "$status" -eq 0 ] && [ "$failed" -eq 0 ]

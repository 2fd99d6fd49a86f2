#!/bin/sh
# The exchange rate of xgt-host against its simulator with no panel client
# and with CLIENTS pages open (each an event stream, as a page holds one),
# rounds interleaved, medians compared: the loop must not feel the clients.
# Usage: bench-panel.sh BUILD_DIR [SECONDS] [ROUNDS] [CLIENTS]
set -eu
build=$1
seconds=${2:-3}
rounds=${3:-3}
clients=${4:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
host="$build/bin/xgt-host"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One run: prints exchanges per second over the host's own elapsed time.
rate() {
    n=$1
    "$host" --sim --vars "$root/examples/demo.vars" --http 127.0.0.1:0 --duration "$seconds" \
        --plain --refresh-ms 600000 >"$tmp/out" 2>"$tmp/err" &
    hpid=$!
    url=""
    i=0
    while [ -z "$url" ] && [ $i -lt 100 ]; do
        url=$(sed -n 's/^xgt-host: panel on \(http[^ ]*\)$/\1/p' "$tmp/err" | head -n1)
        [ -n "$url" ] || sleep 0.05
        i=$((i + 1))
    done
    pids=""
    c=0
    while [ -n "$url" ] && [ $c -lt "$n" ]; do
        curl -sN --max-time $((seconds + 5)) "${url}api/events" >/dev/null 2>&1 &
        pids="$pids $!"
        c=$((c + 1))
    done
    wait "$hpid" || true
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    for p in $pids; do wait "$p" 2>/dev/null || true; done
    awk '/^summary after/ { s = $3 } /^  exchanges / { e = $2; sub(",", "", e) }
         END { if (s > 0) printf "%.0f\n", e / s; else print 0 }' "$tmp/out"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$tmp/none"
: >"$tmp/many"
r=0
while [ $r -lt "$rounds" ]; do
    rate 0 >>"$tmp/none"
    rate "$clients" >>"$tmp/many"
    r=$((r + 1))
done
none=$(median <"$tmp/none")
many=$(median <"$tmp/many")
echo "Panel clients and the exchange loop: xgt-host <-> xgt-sim over a pty, demo.vars,"
echo "median of $rounds runs of $seconds s each, interleaved"
echo
printf '  %-34s %10s  (runs: %s)\n' "no panel client" "$none/s" "$(tr '\n' ' ' <"$tmp/none")"
printf '  %-34s %10s  (runs: %s)\n' "$clients event streams open" "$many/s" "$(tr '\n' ' ' <"$tmp/many")"
awk -v a="$none" -v b="$many" 'BEGIN {
    if (a <= 0) { print "  no rate measured"; exit 1 }
    d = (b - a) / a * 100
    printf "  change %+.1f %% (goal: at most 5 %% slower): %s\n", d, (d >= -5 ? "met" : "NOT met") }'

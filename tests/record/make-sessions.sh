#!/bin/sh
# Records the sessions kept in tests/record/sessions/ again, against the
# simulator with faults, for the test suite to replay: run it after a change
# that alters the frames on purpose, and commit the new files.
# Usage: tests/record/make-sessions.sh [BUILD]   (default: build)
set -eu
# Paths are given relative to the source tree, so that the files name no
# place of the machine they were recorded on.
cd "$(dirname "$0")/../.."
build=${1:-build}
host=$build/bin/xgt-host
out=tests/record/sessions
[ -x "$host" ] || { echo "make-sessions: $host is missing: build first" >&2; exit 2; }

# Paced at 115 200 baud, so that a second holds some tens of exchanges.
record() {
    name=$1
    shift
    rm -f "$out/$name.pcap" "$out/$name.pcap".*
    "$host" --sim --sim-path "$build/bin/xgt-sim" --plain --record "$out/$name.pcap" "$@" >/dev/null
    echo "make-sessions: $out/$name.pcap, $(wc -c <"$out/$name.pcap") bytes"
}

# Drops, corruptions, truncations and late replies, and screen writes of a
# word, a block and a bit halfway through.
# A short response timeout keeps each fault cheap.
record faults --vars examples/demo.vars --duration 1.5 --write-at 0.5 --timeout-ms 80 \
    --write setpoint=1234 --write recipe=1,2,3,4 --write motor_on=1 \
    --sim-args "--seed 17 --pace-baud 115200 --drop 0.06 --corrupt 0.06 --truncate 0.04 --delay 0.04 --delay-ms 120"

# Relay frames to three stations, some replies lost, writes from the start.
record relay --vars "$out/relay.vars" --multi-station --relay --duration 1.0 --timeout-ms 80 \
    --write w2=7,8 --write bits3=1,0,1 \
    --sim-args "--seed 5 --pace-baud 115200 --set 1/h:100=11,12 --set 2/h:100=21,22 --drop 0.05 --corrupt 0.05"

# Stray bytes around replies and garbage on the line, replies later than the
# timeout whose bytes come while the host waits for a quiet line; no retries,
# so that every failure gives its exchange up.
record stray --vars examples/demo.vars --duration 1.0 --timeout-ms 80 --retries 0 \
    --sim-args "--seed 23 --pace-baud 115200 --stray-before 0.05 --stray-inside 0.03 --stray-after 0.05 --garbage 0.03 --delay 0.05 --delay-ms 100"

#!/bin/sh
# Installs the Debian packages that a build needs and this machine lacks.
# Usage: install-deps.sh [base|bench|fuzz|memcheck]...
set -eu

pkgs="cmake make g++ pkg-config qtbase5-dev libqt5serialport5-dev libgtest-dev libgmock-dev libbenchmark-dev"
for extra in "$@"; do
    case "$extra" in
        base) ;;
        bench) pkgs="$pkgs libmodbus-dev time" ;;
        fuzz) pkgs="$pkgs clang libclang-rt-14-dev" ;;
        memcheck) pkgs="$pkgs valgrind" ;;
        clang) pkgs="$pkgs clang" ;;
        *) echo "install-deps: unknown set '$extra'" >&2; exit 2 ;;
    esac
done

missing=""
for p in $pkgs; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
# shellcheck disable=SC2086
$SUDO apt-get install -y --no-install-recommends $missing || {
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends $missing
}

#!/bin/sh
# Installs the Debian packages that a build needs and this machine lacks.
# Usage: install-deps.sh [base|bench|fuzz|memcheck|clang|package|armhf|arm64]...
# armhf and arm64 add Debian's cross compiler, that architecture's Qt and
# GoogleTest (multiarch, beside the native ones) and qemu's user-mode
# emulator to run what it builds.
set -eu

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
foreign=""

pkgs="cmake make g++ pkg-config qtbase5-dev libqt5serialport5-dev libgtest-dev libgmock-dev libbenchmark-dev"
for extra in "$@"; do
    case "$extra" in
        base) ;;
        bench) pkgs="$pkgs libmodbus-dev time" ;;
        fuzz) pkgs="$pkgs clang libclang-rt-14-dev" ;;
        memcheck) pkgs="$pkgs valgrind" ;;
        clang) pkgs="$pkgs clang" ;;
        package) pkgs="$pkgs dpkg-dev file" ;;
        armhf|arm64)
            foreign="$foreign $extra"
            pkgs="$pkgs crossbuild-essential-$extra qtbase5-dev-tools qemu-user"
            for p in qtbase5-dev libqt5serialport5-dev libgtest-dev libgmock-dev; do
                pkgs="$pkgs $p:$extra"
            done ;;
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

# A foreign architecture is added once; its package lists come with the next
# update, so one is forced then.
update_first=""
for arch in $foreign; do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        $SUDO dpkg --add-architecture "$arch"
        update_first=yes
    fi
done
if [ -n "$update_first" ]; then $SUDO apt-get update; fi

echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
# shellcheck disable=SC2086
$SUDO apt-get install -y --no-install-recommends $missing || {
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends $missing
}

#!/bin/sh
# Installs the Debian packages that a build needs and this machine lacks.
# Usage: install-deps.sh [base|browser|broker|tshark|bench|fuzz|memcheck|clang|package|armhf|arm64]...
# base also brings what the browser panel needs: cpp-httplib, curl, Node.js
# with npm, and the page's npm packages (web/node_modules, as
# web/package-lock.json pins them), libmosquitto for the MQTT gateway and
# libpcap for --record and --replay; browser adds Chromium for its page's
# test, broker the Mosquitto broker (and openssl) that the gateway's tests
# and benchmark run against, tshark the Wireshark command line that the
# dissector's test runs.
# armhf and arm64 add Debian's cross compiler, that architecture's Qt and
# GoogleTest (multiarch, beside the native ones) and qemu's user-mode
# emulator to run what it builds.
set -eu

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
foreign=""

pkgs="cmake make g++ pkg-config qtbase5-dev libqt5serialport5-dev libgtest-dev libgmock-dev libbenchmark-dev"
pkgs="$pkgs libcpp-httplib-dev curl libmosquitto-dev libpcap-dev"
# Node.js may come from elsewhere with its own npm: asked for by command.
command -v node >/dev/null 2>&1 || pkgs="$pkgs nodejs"
command -v npm >/dev/null 2>&1 || pkgs="$pkgs npm"
for extra in "$@"; do
    case "$extra" in
        base) ;;
        # Only the panel's browser test needs it, not the demo.
        browser) command -v chromium >/dev/null 2>&1 || pkgs="$pkgs chromium" ;;
        broker) pkgs="$pkgs mosquitto openssl" ;;
        # Its install asks whether users may capture: preseeded below.
        tshark) pkgs="$pkgs tshark" ;;
        bench) pkgs="$pkgs libmodbus-dev time mosquitto" ;;
        fuzz) pkgs="$pkgs clang libclang-rt-14-dev" ;;
        memcheck) pkgs="$pkgs valgrind" ;;
        clang) pkgs="$pkgs clang" ;;
        package) pkgs="$pkgs dpkg-dev file" ;;
        armhf|arm64)
            foreign="$foreign $extra"
            pkgs="$pkgs crossbuild-essential-$extra qtbase5-dev-tools qemu-user"
            # httplib's -dev is one architecture at a time: the native one
            # gives the header, the library comes for the target.
            pkgs="$pkgs libcpp-httplib0.11:$extra"
            for p in qtbase5-dev libqt5serialport5-dev libgtest-dev libgmock-dev libmosquitto-dev libpcap-dev; do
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
web="$(cd "$(dirname "$0")/.." && pwd)/web"
# The panel's page: its npm packages, exactly as the lock file has them.
npm_packages() {
    if [ ! -x "$web/node_modules/.bin/esbuild" ] || [ ! -d "$web/node_modules/playwright-core" ] ||
       [ ! -d "$web/node_modules/uplot" ]; then
        echo "install-deps: npm ci in web/"
        (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
    fi
}
if [ -z "$missing" ]; then npm_packages; exit 0; fi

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
# tshark: no capturing by other users (the dissector only reads files).
case "$missing" in
    *tshark*) echo "wireshark-common wireshark-common/install-setuid boolean false" |
        $SUDO debconf-set-selections 2>/dev/null || true ;;
esac
# shellcheck disable=SC2086
$SUDO apt-get install -y --no-install-recommends $missing || {
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends $missing
}
npm_packages

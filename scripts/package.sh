#!/bin/sh
# Builds the Debian packages for each architecture given (amd64, armhf,
# arm64) into build-pkg/packages/, then checks them: amd64 is unpacked into a scratch
# root, the example host is built against it with pkg-config and with
# find_package and run, and so are the packaged programs; armhf and arm64
# are checked by their contents and by readelf of what they hold.
# Usage: package.sh JOBS ARCH...
set -eu

jobs=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-pkg/packages
mkdir -p "$out"

native=$(dpkg --print-architecture)
for arch in "$@"; do
    case "$arch" in
        "$native") sets="base package"; toolchain="" ;;
        armhf|arm64) sets="base package $arch"; toolchain="-DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchain-$arch.cmake" ;;
        *) echo "package: unknown architecture '$arch'" >&2; exit 2 ;;
    esac
    case "$arch" in
        amd64) triplet=x86_64-linux-gnu ;;
        armhf) triplet=arm-linux-gnueabihf ;;
        arm64) triplet=aarch64-linux-gnu ;;
        *) echo "package: unknown architecture '$arch'" >&2; exit 2 ;;
    esac
    # shellcheck disable=SC2086
    "$root/scripts/install-deps.sh" $sets
    build=$root/build-pkg/$arch
    # Installed under /usr with Debian's multiarch library directory, so the
    # packages of each architecture can sit side by side. GNUInstallDirs
    # picks lib/<triplet> only for native builds: it is given here.
    # shellcheck disable=SC2086
    cmake -S "$root" -B "$build" $toolchain -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR="lib/$triplet" -DXGT_BUILD_TESTS=OFF -DXGT_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" -j "$jobs" --target LG_XGT_CPU xgt-host xgt-sim
    rm -f "$build"/*.deb
    (cd "$build" && cpack -G DEB >/dev/null)
    cp "$build"/*.deb "$out/"
    "$root/scripts/check-packages.sh" "$arch" "$out"
done
echo "package: $(ls "$out"/*.deb | wc -l) packages in $out"

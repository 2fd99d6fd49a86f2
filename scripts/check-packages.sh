#!/bin/sh
# Checks the three Debian packages of one architecture in DIR: each holds
# what it should; for the build machine's architecture they are unpacked into
# a scratch root as on a clean machine, the example host is built against it
# (pkg-config and find_package) and run with the packaged programs. For
# another architecture the ELF files are checked with readelf.
# Usage: check-packages.sh ARCH DIR
set -eu

arch=$1 dir=$2
version=1.0.0
lib=$dir/liblg-xgt-cpu1_${version}_$arch.deb
dev=$dir/liblg-xgt-cpu-dev_${version}_$arch.deb
tools=$dir/xgt-tools_${version}_$arch.deb
case "$arch" in
    amd64) triplet=x86_64-linux-gnu machine='X86-64' ;;
    armhf) triplet=arm-linux-gnueabihf machine='ARM' ;;
    arm64) triplet=aarch64-linux-gnu machine='AArch64' ;;
    *) echo "check-packages: unknown architecture '$arch'" >&2; exit 2 ;;
esac
libdir=usr/lib/$triplet

fail() { echo "check-packages: $arch: FAILED: $*" >&2; exit 1; }
for deb in "$lib" "$dev" "$tools"; do
    [ -f "$deb" ] || fail "$deb is missing"
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb is not for $arch"
done
has() { dpkg-deb -c "$1" | grep -- "$2" >/dev/null || fail "$(basename "$1") lacks $2"; }
has "$lib" "./$libdir/libLG_XGT_CPU.so.1\$"
has "$dev" "./$libdir/libLG_XGT_CPU.so -> libLG_XGT_CPU.so.1\$"
has "$dev" "./usr/include/lg_xgt_cpu.h\$"
has "$dev" "./$libdir/pkgconfig/lg_xgt_cpu.pc\$"
has "$dev" "./$libdir/cmake/LG_XGT_CPU/LG_XGT_CPUConfig.cmake\$"
has "$dev" "./usr/share/doc/lg_xgt_cpu/integrating.md\$"
has "$dev" "./usr/share/doc/lg_xgt_cpu/examples/minimal_host.cpp\$"
has "$tools" "./usr/bin/xgt-host\$"
has "$tools" "./usr/bin/xgt-sim\$"
has "$tools" "./usr/lib/systemd/system/xgt-host.service\$"
has "$tools" "./$libdir/wireshark/plugins/xgt.lua\$"
dpkg-deb -f "$tools" Depends | grep -q 'libpcap0.8' || fail "xgt-tools does not depend on libpcap"
dpkg-deb -I "$lib" shlibs | grep '^libLG_XGT_CPU 1 liblg-xgt-cpu1' >/dev/null || fail "no shlibs entry"
dpkg-deb -I "$lib" postinst | grep ldconfig >/dev/null || fail "the library's package runs no ldconfig"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for deb in "$lib" "$dev" "$tools"; do dpkg-deb -x "$deb" "$tmp/root"; done
for elf in "$tmp/root/$libdir/libLG_XGT_CPU.so.1" "$tmp/root/usr/bin/xgt-host" "$tmp/root/usr/bin/xgt-sim"; do
    readelf -h "$elf" | grep -q "Machine:.*$machine" || fail "$elf is not built for $machine"
    if readelf -S "$elf" | grep -q '\.debug_info'; then fail "$elf is not stripped"; fi
done
readelf -d "$tmp/root/$libdir/libLG_XGT_CPU.so.1" | grep -q 'SONAME.*\[libLG_XGT_CPU\.so\.1\]' ||
    fail "the library's SONAME is not libLG_XGT_CPU.so.1"
readelf -d "$tmp/root/usr/bin/xgt-host" | grep -q 'RUNPATH\|RPATH' && fail "xgt-host keeps a build-tree run path"
# Every library the host is linked against comes with a package it depends on.
for need in libcpp-httplib libmosquitto; do
    if readelf -d "$tmp/root/usr/bin/xgt-host" | grep -q "NEEDED.*\[$need"; then
        dpkg-deb -f "$tools" Depends | grep -q "$need" || fail "xgt-tools does not depend on $need"
    fi
done

if [ "$arch" = "$(dpkg --print-architecture)" ]; then
    r=$tmp/root
    src=$r/usr/share/doc/lg_xgt_cpu/examples/minimal_host.cpp
    # pkg-config, the way the README tells: a run path into the library's
    # directory, since a scratch root is not on the loader's path.
    export PKG_CONFIG_PATH="$r/$libdir/pkgconfig"
    # shellcheck disable=SC2046
    g++ -std=c++17 -fPIC -o "$tmp/pc-host" "$src" $(pkg-config --cflags --libs lg_xgt_cpu) \
        -pthread -Wl,-rpath,"$(pkg-config --variable=libdir lg_xgt_cpu)" || fail "building the example host with pkg-config"
    # find_package, with the package looked for under the scratch root only.
    mkdir -p "$tmp/cm"
    cat >"$tmp/cm/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.16)
project(example_host CXX)
set(CMAKE_CXX_STANDARD 17)
find_package(LG_XGT_CPU 1 REQUIRED)
find_package(Threads REQUIRED)
add_executable(example_host ${EXAMPLE_SOURCE})
target_link_libraries(example_host PRIVATE LG_XGT_CPU::LG_XGT_CPU Threads::Threads)
CM
    cmake -S "$tmp/cm" -B "$tmp/cm/build" -DCMAKE_PREFIX_PATH="$r/usr" -DEXAMPLE_SOURCE="$src" \
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$tmp/cm.log" 2>&1 || { cat "$tmp/cm.log"; fail "configuring the find_package host"; }
    cmake --build "$tmp/cm/build" >>"$tmp/cm.log" 2>&1 || { cat "$tmp/cm.log"; fail "building the find_package host"; }
    # The packaged host against the packaged simulator and driver, once.
    LD_LIBRARY_PATH="$r/$libdir" "$r/usr/bin/xgt-host" --sim \
        --driver "$r/$libdir/libLG_XGT_CPU.so.1" \
        --vars "$r/usr/share/doc/lg_xgt_cpu/examples/demo.vars" --once --record "$tmp/session.pcap" \
        >"$tmp/host.log" 2>&1 || { cat "$tmp/host.log"; fail "running the packaged xgt-host"; }
    grep -q 'once: all' "$tmp/host.log" || { cat "$tmp/host.log"; fail "the packaged xgt-host read nothing"; }
    # Its recording, through libpcap, played back by the packaged host.
    LD_LIBRARY_PATH="$r/$libdir" "$r/usr/bin/xgt-host" --replay "$tmp/session.pcap" \
        --driver "$r/$libdir/libLG_XGT_CPU.so.1" >"$tmp/replay.log" 2>&1 ||
        { cat "$tmp/replay.log"; fail "replaying the packaged xgt-host's recording"; }
    echo "check-packages: $arch: unpacked into a scratch root, the example host built with pkg-config and find_package, xgt-host read through xgt-sim, recorded and replayed"
else
    echo "check-packages: $arch: contents, SONAME, machine ($machine) and stripping checked"
fi

#!/bin/sh
# Installs a build tree into a fresh prefix and builds two hosts against what
# was installed: one with find_package(LG_XGT_CPU), one with pkg-config.
#
# Usage: install_test.sh BUILD WORK LIBDIR INCLUDEDIR CONSUMER_SRC CMAKE GENERATOR CXX CFLAGS LDFLAGS [QT5_DIR]
#   BUILD        the build tree to install
#   WORK         where this run makes its own directory (inside the build tree)
#   LIBDIR, INCLUDEDIR   the install directories, relative to the prefix
#   CONSUMER_SRC the host project (CMakeLists.txt, main.cpp)
set -eu

build=$1 work=$2 libdir_rel=$3 incdir_rel=$4 src=$5 cmake=$6 generator=$7 cxx=$8
cflags=$9
shift 9
ldflags=$1
qt5_dir=${2:-}

# Nothing of the caller's environment may redirect the install or the builds.
unset DESTDIR MAKEFLAGS MFLAGS MAKELEVEL CMAKE_PREFIX_PATH PKG_CONFIG_LIBDIR || true

mkdir -p "$work"
tmp=$(mktemp -d "$work/run.XXXXXX")
prefix=$tmp/prefix
libdir=$prefix/$libdir_rel
incdir=$prefix/$incdir_rel
log=$tmp/log

fail() {
    echo "FAILED: $*" >&2
    if [ -s "$log" ]; then
        echo "---- last output (full log in $log) ----" >&2
        tail -n 60 "$log" >&2
    fi
    exit 1
}
# Runs a command with its output in the log.
quiet() {
    echo "+ $*" >>"$log"
    "$@" >>"$log" 2>&1
}

quiet "$cmake" --install "$build" --prefix "$prefix" || fail "cmake --install"

# What was installed: the library under its SONAME and the development link,
# the public header, the two package files, and no private part of the tree.
if [ ! -f "$libdir/libLG_XGT_CPU.so.1" ] || [ -L "$libdir/libLG_XGT_CPU.so.1" ]; then
    fail "$libdir/libLG_XGT_CPU.so.1 is not installed as a file"
fi
[ "$(readlink "$libdir/libLG_XGT_CPU.so")" = "libLG_XGT_CPU.so.1" ] ||
    fail "libLG_XGT_CPU.so is not a link to libLG_XGT_CPU.so.1"
[ -f "$incdir/lg_xgt_cpu.h" ] || fail "include/lg_xgt_cpu.h is not installed"
[ -f "$libdir/pkgconfig/lg_xgt_cpu.pc" ] || fail "lg_xgt_cpu.pc is not installed"
[ -f "$libdir/cmake/LG_XGT_CPU/LG_XGT_CPUConfig.cmake" ] || fail "LG_XGT_CPUConfig.cmake is not installed"
unwanted=$(find "$prefix" \( -name '*_private.h' -o -name 'libxgt*' -o -name '*.o' \) -print)
[ -z "$unwanted" ] || fail "installed but private: $unwanted"

# 1. find_package, with the package searched for only under the prefix.
# The positional parameters are free now: they carry the optional Qt5_DIR.
set --
[ -z "$qt5_dir" ] || set -- "-DQt5_DIR=$qt5_dir"
quiet "$cmake" -S "$src" -B "$tmp/cmake-host" -G "$generator" \
    -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_CXX_FLAGS="$cflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    "$@" || fail "configuring the find_package host"
grep -q "^LG_XGT_CPU_DIR:PATH=$libdir/cmake/LG_XGT_CPU\$" "$tmp/cmake-host/CMakeCache.txt" ||
    fail "find_package(LG_XGT_CPU) did not find the installed package"
quiet "$cmake" --build "$tmp/cmake-host" || fail "building the find_package host"
quiet env LD_LIBRARY_PATH="$libdir" "$tmp/cmake-host/consumer" || fail "running the find_package host"

# 2. pkg-config. Qt may be built for position-independent code only, so -fPIC.
export PKG_CONFIG_PATH="$libdir/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
pc_flags=$(pkg-config --cflags --libs lg_xgt_cpu) || fail "pkg-config --cflags --libs lg_xgt_cpu"
echo "pkg-config: $pc_flags" >>"$log"
case "$pc_flags" in
*"$prefix"*) ;;
*) fail "pkg-config flags do not point into the prefix: $pc_flags" ;;
esac
# shellcheck disable=SC2086  # the flags are lists of words
quiet "$cxx" $cflags -std=c++17 -fPIC "$src/main.cpp" -o "$tmp/pc-host" $pc_flags $ldflags ||
    fail "building the pkg-config host"
quiet env LD_LIBRARY_PATH="$libdir" "$tmp/pc-host" || fail "running the pkg-config host"

# Both hosts depend on the library by its SONAME.
for host in "$tmp/cmake-host/consumer" "$tmp/pc-host"; do
    if command -v readelf >/dev/null 2>&1; then
        readelf -d "$host" | grep -q 'NEEDED.*\[libLG_XGT_CPU\.so\.1\]' ||
            fail "$host does not name libLG_XGT_CPU.so.1"
    fi
done

rm -rf "$tmp"
echo "install test: installed package works with find_package and pkg-config"

#!/bin/sh
# Runs a cross build's tests under qemu's user-mode emulation.
# Usage: cross-test.sh ARCH BUILD JOBS [ctest args...]
#
# ctest starts each test program through the emulator the toolchain file
# names (CMAKE_CROSSCOMPILING_EMULATOR). The e2e and install tests start
# further programs of the target (xgt-host, xgt-sim, a host built against the
# installed package), which the kernel runs only when binfmt_misc hands that
# architecture's ELF files to qemu: registered here when it is not yet.
set -eu

arch=$1 build=$2 jobs=$3
shift 3
case "$arch" in
    armhf) emu=qemu-arm cc=arm-linux-gnueabihf-gcc
        magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00'
        mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff' ;;
    arm64) emu=qemu-aarch64 cc=aarch64-linux-gnu-gcc
        magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
        mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff' ;;
    *) echo "cross-test: unknown architecture '$arch'" >&2; exit 2 ;;
esac

binfmt=/proc/sys/fs/binfmt_misc
binfmt_ready() {
    # Any entry that hands this architecture to qemu will do (qemu-user-binfmt
    # registers its own under the same name).
    [ -f "$binfmt/$emu" ] && head -n 1 "$binfmt/$emu" | grep -qx enabled
}
if ! binfmt_ready && [ "$(id -u)" -eq 0 ]; then
    [ -f "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
    if [ -w "$binfmt/register" ]; then
        # F: the emulator is opened now, so it is found from any mount namespace.
        printf ':%s:M::%s:%s:/usr/bin/%s:F\n' "$emu" "$magic" "$mask" "$emu" \
            >"$binfmt/register" 2>/dev/null || true
    fi
fi

# The soak's faulty stretch is 45 s natively; emulated, the same stretch
# would only run fewer exchanges, so it is shortened to keep CI quick.
: "${XGT_SOAK_SECONDS:=15}"
export XGT_SOAK_SECONDS

# Qt's QProcess cannot start programs under qemu as it stands (see
# cmake/emulation/no_pidfd.c): a small library preloaded into every emulated
# program mends that, and programs of the build machine must not get it.
# armhf: qemu looks up the target's files under QEMU_LD_PREFIX first, so the
# target's loader finds etc/ld.so.preload there. arm64: qemu-aarch64 does not
# redirect the loader's look-up of that file, so LD_PRELOAD names the library
# by the loader's $PLATFORM, which is aarch64 for emulated programs and
# x86_64 for native ones, which get an empty library.
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(cd "$build" && pwd)/emulation
mkdir -p "$prefix/etc"
if [ "$arch" = armhf ]; then
    "$cc" -Wall -Wextra -O2 -shared -fPIC -o "$prefix/no_pidfd.so" "$root/cmake/emulation/no_pidfd.c" -ldl
    echo "$prefix/no_pidfd.so" >"$prefix/etc/ld.so.preload"
    export QEMU_LD_PREFIX="$prefix"
else
    native=$(uname -m)
    mkdir -p "$prefix/aarch64" "$prefix/$native"
    "$cc" -Wall -Wextra -O2 -shared -fPIC -o "$prefix/aarch64/no_pidfd.so" "$root/cmake/emulation/no_pidfd.c" -ldl
    echo 'int xgt_no_pidfd_native;' | cc -x c -shared -fPIC -o "$prefix/$native/no_pidfd.so" -
    LD_PRELOAD="$prefix/\$PLATFORM/no_pidfd.so"
    export LD_PRELOAD
fi

# qemu does not emulate the RS-485 ioctl (ENOSYS, where a real pty says
# ENOTTY): the one case that checks that message is left out.
export GTEST_FILTER="-Pty.OpensPlainAndRefusesRs485"

# A test program gone wrong under emulation must not signal processes
# outside its run: the run gets a PID namespace of its own where that is
# allowed.
isolate=""
if unshare -p -f --mount-proc true 2>/dev/null; then
    isolate="unshare -p -f --mount-proc"
fi

cd "$build"
if binfmt_ready; then
    echo "cross-test: $arch test programs run under $emu; programs they start run through binfmt_misc"
    set -- "$@"
else
    # Without binfmt the tests that start target programs cannot run: they
    # are left out, and said to be.
    echo "cross-test: WARNING: binfmt_misc has no $emu entry and cannot get one here;" \
        "the e2e and install tests, which start $arch programs, are left out" >&2
    set -- -LE 'e2e|install' "$@"
fi
total=$(ctest -N "$@" | sed -n 's/^Total Tests: //p')
echo "cross-test: $total tests under $emu emulation (soak shortened to ${XGT_SOAK_SECONDS} s;" \
    "left out: Pty.OpensPlainAndRefusesRs485)"
$isolate ctest --output-on-failure -j "$jobs" "$@"
echo "cross-test: $total tests ran on $arch under $emu emulation"

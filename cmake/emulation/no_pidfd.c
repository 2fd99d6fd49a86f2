/* Preloaded into the target's programs under qemu's user-mode emulation only
 * (scripts/cross-test.sh). Qt's QProcess asks the kernel whether waitid()
 * knows pidfds, and the kernel says yes; qemu then refuses the clone() that
 * asks for one, so no program could be started, and QProcess went on with a
 * pid of -1. Answering that waitid() knows no pidfds makes Qt fork the
 * ordinary way, which qemu emulates. Nothing else is changed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/syscall.h>

#define XGT_P_PIDFD 3

long syscall(long number, ...)
{
    static long (*next)(long, ...);
    va_list ap;
    long a[6];
    int i;

    va_start(ap, number);
    for (i = 0; i < 6; ++i)
        a[i] = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_waitid && a[0] == XGT_P_PIDFD) {
        errno = ENOSYS;
        return -1;
    }
    if (!next)
        next = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

/* A Modbus RTU client reading 32 holding registers from slave 1 over and
 * over, for the end-to-end comparison: the counterpart of the bare exchange
 * loop of xgt-bench-host.
 *
 * Usage: xgt-bench-modbus-client PATH SECONDS
 * Prints one line:
 *   modbus-client: exchanges N failed N seconds S user S sys S baud B
 * where user and sys are the CPU seconds of the loop alone (getrusage).
 *
 * Settings: the highest baud rate that libmodbus accepts (on a pty the rate
 * is only recorded), no RTS handling, and the default response and byte
 * timeouts (0.5 s each): they bound waits, they are not waited out, so lower
 * values would change nothing while every reply arrives. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <sys/resource.h>

#include <modbus/modbus.h>

static double cpu(struct timeval t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; }

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s PATH SECONDS\n", argv[0]);
        return 2;
    }
    const double seconds = atof(argv[2]);
    const int baud = 4000000;
    modbus_t* ctx = modbus_new_rtu(argv[1], baud, 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        fprintf(stderr, "modbus-client: %s: %s\n", argv[1], modbus_strerror(errno));
        return 1;
    }
    uint16_t regs[32];
    long exchanges = 0, errors = 0;
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    const double start = now();
    double elapsed = 0;
    while ((elapsed = now() - start) < seconds) {
        if (modbus_read_registers(ctx, 0, 32, regs) == 32 && regs[31] == 0x1234 + 31)
            ++exchanges;
        else
            ++errors;
    }
    getrusage(RUSAGE_SELF, &after);
    printf("modbus-client: exchanges %ld failed %ld seconds %.3f user %.3f sys %.3f baud %d\n",
           exchanges, errors, elapsed, cpu(after.ru_utime) - cpu(before.ru_utime),
           cpu(after.ru_stime) - cpu(before.ru_stime), baud);
    modbus_close(ctx);
    modbus_free(ctx);
    return errors ? 1 : 0;
}

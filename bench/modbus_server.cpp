/* A Modbus RTU server (slave 1) on a pseudo-terminal, for the end-to-end
 * comparison: the counterpart of xgt-sim --pty. It holds the master side and
 * prints the slave path on its first line, "modbus-server: pty PATH"; the
 * client opens that path. It answers until standard input closes.
 *
 * libmodbus opens a path itself, and the master side of a pty has none, so
 * the context gets the master descriptor with modbus_set_socket(): the RTU
 * backend then reads and writes it like the serial port it would open. */
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <modbus/modbus.h>

static void* watchStdin(void* arg)
{
    char c;
    (void)arg;
    while (read(STDIN_FILENO, &c, 1) > 0) {
    }
    _exit(0);
    return NULL;
}

int main(void)
{
    int master = -1, slave = -1;
    char path[128];
    struct termios raw;
    if (openpty(&master, &slave, path, NULL, NULL) != 0) {
        fprintf(stderr, "modbus-server: openpty: %s\n", strerror(errno));
        return 1;
    }
    /* Raw both ways, as a serial line. The slave stays open here, so the
     * pty lives while the client opens and closes it. */
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    tcgetattr(master, &raw);
    cfmakeraw(&raw);
    tcsetattr(master, TCSANOW, &raw);

    modbus_t* ctx = modbus_new_rtu(path, 115200, 'N', 8, 1);
    modbus_mapping_t* map = modbus_mapping_new(0, 0, 1024, 0);
    if (!ctx || !map) {
        fprintf(stderr, "modbus-server: %s\n", modbus_strerror(errno));
        return 1;
    }
    for (int i = 0; i < 1024; ++i)
        map->tab_registers[i] = (uint16_t)(0x1234 + i);
    modbus_set_socket(ctx, master);
    modbus_set_slave(ctx, 1);

    pthread_t watcher;
    pthread_create(&watcher, NULL, watchStdin, NULL);
    printf("modbus-server: pty %s\n", path);
    fflush(stdout);

    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
        const int rc = modbus_receive(ctx, query);
        if (rc > 0)
            modbus_reply(ctx, query, rc, map);
        else if (rc < 0 && errno != EMBBADCRC && errno != EMBBADDATA && errno != ETIMEDOUT)
            usleep(1000); /* the client closed the path: wait for the next one */
    }
}

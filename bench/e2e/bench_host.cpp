// xgt-bench-host: the bare communication loop of an HMI host, for the
// end-to-end comparison. It loads the driver with QLibrary by its plain
// names, as a runtime does, hands it one 32-word variable, and then runs
// ComCommunication, write, read the reply, DataCom over a terminal path for
// a number of seconds. No screen, no journal: the counterpart of a bare
// libmodbus client loop.
//
// Usage: xgt-bench-host DRIVER TTY SECONDS [WORDS]
// Prints one line:
//   xgt-bench-host: exchanges N failed N seconds S user S sys S
// where user and sys are the CPU seconds of the loop alone (getrusage).
#include <QtCore/QLibrary>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include "driver/lg_xgt_cpu.h"

namespace {

constexpr int kResponseTimeoutMs = 500;  // first byte of a reply
constexpr int kGapMs = 50;               // each further byte

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double cpu(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

int openRaw(const char* path)
{
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        ::close(fd);
        return -1;
    }
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// Reads up to want bytes into buf: the first within the response timeout,
// each further one within the gap. Returns the number read.
int readReply(int fd, char* buf, int want)
{
    int got = 0;
    int wait = kResponseTimeoutMs;
    while (got < want) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0 || !(p.revents & POLLIN))
            break;
        const ssize_t n = ::read(fd, buf + got, size_t(want - got));
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        got += int(n);
        wait = kGapMs;
    }
    return got;
}

template <class F>
bool resolve(QLibrary& lib, const char* name, F* f)
{
    *f = reinterpret_cast<F>(lib.resolve(name));
    if (!*f)
        std::fprintf(stderr, "xgt-bench-host: %s not found in %s\n", name,
                     lib.fileName().toLocal8Bit().constData());
    return *f != nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: %s DRIVER TTY SECONDS [WORDS]\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[3]);
    const int words = argc > 4 ? std::atoi(argv[4]) : 32;

    QLibrary lib(QString::fromLocal8Bit(argv[1]));
    if (!lib.load()) {
        std::fprintf(stderr, "xgt-bench-host: %s\n", lib.errorString().toLocal8Bit().constData());
        return 3;
    }
    decltype(&::SetComInfo) setComInfo;
    decltype(&::ReCreatReadVarList) reCreatReadVarList;
    decltype(&::ComCommunication) comCommunication;
    decltype(&::DataCom) dataCom;
    if (!resolve(lib, "SetComInfo", &setComInfo) ||
        !resolve(lib, "ReCreatReadVarList", &reCreatReadVarList) ||
        !resolve(lib, "ComCommunication", &comCommunication) || !resolve(lib, "DataCom", &dataCom))
        return 3;

    ComInfo info{};
    info.maxWords = words;
    info.retryLimit = 2;
    info.localLinkId = 1;
    info.runMode = 2;
    setComInfo(&info);
    QList<HOST_VAR> vars;
    HOST_VAR v{};
    v.type = 8;  // area h, words
    v.addrText = QStringLiteral("0");
    v.name = QStringLiteral("block");
    v.count = words;
    vars.append(v);
    reCreatReadVarList(&vars);

    const int fd = openRaw(argv[2]);
    if (fd < 0) {
        std::fprintf(stderr, "xgt-bench-host: cannot open %s\n", argv[2]);
        return 4;
    }

    QByteArray reply;
    reply.reserve(1024);
    long exchanges = 0, failed = 0;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const double start = now();
    double elapsed = 0;
    while ((elapsed = now() - start) < seconds) {
        Protocol* p = comCommunication();
        if (!p) {
            usleep(1000);
            continue;
        }
        if (::write(fd, p->frame.constData(), size_t(p->sendLength)) != p->sendLength) {
            std::fprintf(stderr, "xgt-bench-host: write failed\n");
            return 4;
        }
        reply.resize(p->replyLength > 0 ? p->replyLength : 1024);
        reply.resize(readReply(fd, reply.data(), reply.size()));
        const RW_VAR* answer = dataCom(&reply, reply.size());
        if (answer->result == 1)
            ++exchanges;
        else
            ++failed;
    }
    getrusage(RUSAGE_SELF, &after);
    std::printf("xgt-bench-host: exchanges %ld failed %ld seconds %.3f user %.3f sys %.3f\n",
                exchanges, failed, elapsed, cpu(after.ru_utime) - cpu(before.ru_utime),
                cpu(after.ru_stime) - cpu(before.ru_stime));
    ::close(fd);
    return failed ? 1 : 0;
}

// Requests and replies written out by hand for the simulator tests.
#ifndef XGT_TESTS_SIM_FRAMES_H
#define XGT_TESTS_SIM_FRAMES_H

#include <QtCore/QByteArray>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// linkFrame, replyFrame, sumDigits, hex and how a byte string prints.
#include "support/bytes.h"
#include "support/replies.h"

namespace simtest {

// A relay frame: length byte, fields most significant byte first, data, SUM byte.
inline QByteArray relay(int rwMode, int station, int type, quint32 addr, int count,
                        const QByteArray& data = {})
{
    QByteArray f;
    f.append(char(22 + data.size()));
    f.append(char(1));  // connNo
    f.append(char(rwMode));
    f.append(char(1));  // linkId
    f.append(char(station));
    f.append(char(type >> 8)).append(char(type));
    for (int s = 24; s >= 0; s -= 8)
        f.append(char(addr >> s));
    f.append(char(count >> 8)).append(char(count));
    f.append(QByteArray(8, '\0'));  // relayTarget, relayParam
    f.append(data);
    unsigned s = 0;
    for (char c : f)
        s += static_cast<unsigned char>(c);
    f.append(char(s));
    return f;
}

// Reads from fd until n bytes are in or timeoutMs has passed.
inline QByteArray readFor(int fd, int n, int timeoutMs)
{
    using clock = std::chrono::steady_clock;
    auto end = clock::now() + std::chrono::milliseconds(timeoutMs);
    QByteArray out;
    while (out.size() < n) {
        using std::chrono::milliseconds;
        auto left = std::chrono::duration_cast<milliseconds>(end - clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0)
            continue;
        char buf[512];
        size_t want = size_t(n - out.size());
        ssize_t r = read(fd, buf, want < sizeof buf ? want : sizeof buf);
        if (r > 0)
            out.append(buf, int(r));
        else if (r == 0 || (errno != EINTR && errno != EAGAIN))
            break;
    }
    return out;
}

// Opens the peer end of a terminal line in raw mode; -1 when it cannot.
inline int openRaw(const QByteArray& path)
{
    int fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
    if (fd >= 0) {
        termios t;
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

}  // namespace simtest

#endif

// Requests and replies written out by hand for the simulator tests.
#ifndef XGT_TESTS_SIM_FRAMES_H
#define XGT_TESTS_SIM_FRAMES_H

#include <QtCore/QByteArray>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <ostream>
#include <unistd.h>

// Byte arrays show as hex in test failures.
inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << '[' << b.toHex(' ').constData() << ']';
}

namespace simtest {

inline QByteArray sum2(const QByteArray& covered)
{
    unsigned s = 0;
    for (char c : covered)
        s += static_cast<unsigned char>(c);
    return QByteArray::number(s & 0xFF, 16).rightJustified(2, '0').toUpper();
}

// STX, body, the SUM digits of body (or the ones given), ETX.
inline QByteArray linkFrame(const QByteArray& body) { return "\x02" + body + sum2(body) + "\x03"; }
inline QByteArray linkFrame(const QByteArray& body, const QByteArray& sum)
{
    return "\x02" + body + sum + "\x03";
}

// ACK, body, the SUM digits of body, ETX: the shape of every reply.
inline QByteArray reply(const QByteArray& body) { return "\x06" + body + sum2(body) + "\x03"; }

// Bytes from space-separated hex pairs: "16 02 00".
inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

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

}  // namespace simtest

#endif

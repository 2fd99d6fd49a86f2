/*
 * Gives a serving loop its timing, its input check and its output. In each round the loop can run
 * step to refresh the live words and fetch due bytes, writeSome to push them out, and waitUs or
 * waitMs to learn how long it may sleep.
 */
#include "sim/loop_util.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace xgtsim {

qint64 waitUs(const Session& session, const LiveWords* live, qint64 nowUs)
{
    qint64 wait = qint64(kMaxWaitMs) * 1000;
    qint64 next = session.nextEventUs();
    // A negative nextEventUs means that the session has nothing scheduled, so the cap stands.
    if (next >= 0)
        wait = qMin(wait, next - nowUs);
    if (live)
        wait = qMin(wait, live->nextUpdateUs() - nowUs);
    return wait <= 0 ? 0 : wait;
}

int waitMs(const Session& session, const LiveWords* live, qint64 nowUs)
{
    // Rounding down would turn 300 us into 0 ms and make the loop spin until the event is due.
    return int((waitUs(session, live, nowUs) + 999) / 1000);
}

void step(Session& session, LiveWords* live, qint64 nowUs, QByteArray& unsent)
{
    if (live)
        live->update(session.plc(), nowUs);
    // Taking more output while some is left would overwrite the unsent rest of a reply.
    if (unsent.isEmpty())
        unsent = session.takeDue(nowUs);
}

bool stdinEnded()
{
    for (;;) {
        pollfd p{0, POLLIN, 0};
        int r = poll(&p, 1, 0);
        if (r < 0)
            return errno != EINTR;
        if (r == 0)
            return false;
        // A closed descriptor counts as ended, since poll reports it at once every time.
        if (p.revents & POLLNVAL)
            return true;
        char buf[256];
        ssize_t n = read(0, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0)
            return errno != EINTR && errno != EAGAIN;
    }
}

bool writeSome(int fd, QByteArray& pending, bool socket)
{
    while (!pending.isEmpty()) {
        // A socket whose peer has gone must not raise SIGPIPE.
        ssize_t n = socket ? send(fd, pending.constData(), size_t(pending.size()), MSG_NOSIGNAL)
                           : write(fd, pending.constData(), size_t(pending.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A full descriptor is no failure: the rest stays in pending for the next call.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        pending.remove(0, int(n));
    }
    return true;
}

void setNonBlocking(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace xgtsim

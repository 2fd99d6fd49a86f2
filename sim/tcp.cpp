// The TCP transport: a serial device server on loopback, one client at a time.
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sim/loop_util.h"
#include "sim/transport.h"

namespace xgtsim {

bool listenTcp(int port, TcpListener* listener, QString* error)
{
    // The message takes its text from errno before closeTcp can change it. Every failure after
    // this point leaves the listener closed with fd at -1.
    auto fail = [&](const char* what) {
        if (error)
            *error = QString("cannot listen on 127.0.0.1:%1: %2: %3")
                         .arg(port)
                         .arg(what, strerror(errno));
        closeTcp(listener);
        return false;
    };
    listener->fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener->fd < 0)
        return fail("socket");
    // Lets the simulator bind the same port again soon after a run, while old connections are
    // still in TIME_WAIT.
    int one = 1;
    setsockopt(listener->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return fail("bind");
    if (listen(listener->fd, 4) != 0)
        return fail("listen");
    // With port 0 the system picks the number at bind, so the real one is read back here.
    socklen_t len = sizeof addr;
    if (getsockname(listener->fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return fail("getsockname");
    listener->port = ntohs(addr.sin_port);
    return true;
}

void closeTcp(TcpListener* listener)
{
    if (listener->fd >= 0)
        ::close(listener->fd);
    listener->fd = -1;
}

namespace {

int acceptClient(int listenFd)
{
    // The client socket is non-blocking so that a slow peer cannot stall the loop. On failure the
    // result is -1, which serveTcp takes as still having no client.
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
        // Sends small writes at once; otherwise paced single bytes could be held back and joined
        // together.
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

}  // namespace

void serveTcp(const TcpListener& listener, Session& session, LiveWords* live,
              const LoopControl& control)
{
    int client = -1;
    QByteArray unsent;
    auto dropClient = [&]() {
        ::close(client);
        client = -1;
        // Both the bytes not yet written and the session's buffers are emptied, so the next client
        // does not receive replies meant for this one.
        unsent.clear();
        session.reset();
    };
    while (!(control.stop && control.stop())) {
        qint64 now = monotonicUs();
        step(session, live, now, unsent);
        // Output that comes up with no client connected is discarded rather than kept for the next
        // one.
        if (client < 0)
            unsent.clear();
        else if (!unsent.isEmpty() && !writeSome(client, unsent, true))
            dropClient();
        // One entry serves for either the listener or the client. While a client is connected the
        // listener is not watched, so further connections wait in the listen queue.
        pollfd fds[2] = {{client >= 0 ? client : listener.fd,
                          short(POLLIN | (unsent.isEmpty() ? 0 : POLLOUT)), 0},
                         {control.watchStdin ? 0 : -1, POLLIN, 0}};
        int timeout = unsent.isEmpty() ? waitMs(session, live, now) : kMaxWaitMs;
        if (poll(fds, 2, timeout) < 0 && errno != EINTR)
            break;
        if (client < 0) {
            if (fds[0].revents & POLLIN)
                client = acceptClient(listener.fd);
        } else if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            ssize_t n = ::recv(client, buf, sizeof buf, 0);
            // Zero bytes means the peer has closed its side. EINTR and EAGAIN only mean there is
            // nothing to read now, so the client is kept.
            if (n > 0)
                session.receive(QByteArray(buf, int(n)), monotonicUs());
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                dropClient();
        }
        if (fds[1].revents && stdinEnded())
            break;
    }
    // Only the client is closed; the listener stays open for the caller to close with closeTcp.
    if (client >= 0)
        ::close(client);
}

}  // namespace xgtsim

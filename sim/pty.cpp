// The pseudo-terminal transport.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "sim/loop_util.h"
#include "sim/transport.h"

namespace xgtsim {

namespace {

void closeFd(int* fd)
{
    // Storing -1 after the close makes a second call do nothing; otherwise it could close an
    // unrelated file that has since been given the same number.
    if (*fd >= 0)
        ::close(*fd);
    *fd = -1;
}

bool fail(PtyPair* pty, QString* error, const char* what)
{
    // The message is built before closePty runs, because close may overwrite errno.
    if (error)
        *error = QString("cannot create a pseudo-terminal: %1: %2").arg(what, strerror(errno));
    closePty(pty);
    return false;
}

}  // namespace

// A checked step that fails goes through fail, which closes what is open so far and leaves both
// descriptors at -1. It closes slave even when posix_openpt was the step that failed, so the
// struct must come in with slave at -1, as a new PtyPair has it.
bool openPty(PtyPair* pty, QString* error)
{
    pty->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty->master < 0)
        return fail(pty, error, "posix_openpt");
    if (grantpt(pty->master) != 0 || unlockpt(pty->master) != 0)
        return fail(pty, error, "grantpt/unlockpt");
    char name[128];
    if (ptsname_r(pty->master, name, sizeof name) != 0)
        return fail(pty, error, "ptsname_r");
    pty->path = QString::fromLocal8Bit(name);
    pty->slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty->slave < 0)
        return fail(pty, error, "open slave");
    termios t;
    if (tcgetattr(pty->slave, &t) != 0)
        return fail(pty, error, "tcgetattr");
    // Without raw mode the terminal layer would echo bytes, translate line ends and hold input
    // back until a line is complete.
    cfmakeraw(&t);
    if (tcsetattr(pty->slave, TCSANOW, &t) != 0)
        return fail(pty, error, "tcsetattr");
    setNonBlocking(pty->master);
    return true;
}

void closePty(PtyPair* pty)
{
    closeFd(&pty->slave);
    closeFd(&pty->master);
}

void servePty(const PtyPair& pty, Session& session, LiveWords* live, const LoopControl& control)
{
    QByteArray unsent;
    bool hungUp = false;
    while (!(control.stop && control.stop())) {
        qint64 now = monotonicUs();
        step(session, live, now, unsent);
        if (!unsent.isEmpty() && !writeSome(pty.master, unsent, false))
            unsent.clear();  // nobody is there to read it
        // With no peer the master reports a hang-up at once and for good;
        // leave it out of one wait instead of spinning on it.
        short events = short(POLLIN | (unsent.isEmpty() ? 0 : POLLOUT));
        pollfd fds[2] = {{hungUp ? -1 : pty.master, events, 0},
                         {control.watchStdin ? 0 : -1, POLLIN, 0}};
        // After a hang-up, or with output left over, the wait is the fixed maximum; in the second
        // case POLLOUT can end it early. Otherwise it lasts until the next event.
        const qint64 us =
            hungUp || !unsent.isEmpty() ? qint64(kMaxWaitMs) * 1000 : waitUs(session, live, now);
        // Seconds and nanoseconds are split here: 1500000 us becomes 1 s and 500000000 ns.
        const timespec timeout{time_t(us / 1000000), long(us % 1000000) * 1000};
        hungUp = false;
        if (ppoll(fds, 2, &timeout, nullptr) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            char buf[4096];
            ssize_t n = ::read(pty.master, buf, sizeof buf);
            if (n > 0)
                session.receive(QByteArray(buf, int(n)), monotonicUs());
            else if (n < 0 && errno == EIO)
                hungUp = true;
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            hungUp = true;
        }
        // stdinEnded is asked only when ppoll reported something on standard input; with
        // watchStdin off the entry is -1, which ppoll ignores.
        if (fds[1].revents && stdinEnded())
            break;
    }
}

}  // namespace xgtsim

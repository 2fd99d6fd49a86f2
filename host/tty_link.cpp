/*
 * Drives a terminal device through POSIX calls, with a non-blocking descriptor and poll() for the
 * waiting; SimLink uses it for its pty as well. open() sets the device up in steps and closes it
 * again if one fails, so fd_ is -1 unless the whole set-up succeeded, and the other methods test
 * for that. write() sends a whole frame or fails, while read() returns whatever has arrived first,
 * 0 when the deadline passes and -1 on an error.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "host/links.h"

namespace host {
namespace {

// Reads errno, so it has to be called before close() or anything else that may change it.
QString sysError(const QString& what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

QString TtyLink::describe() const
{
    return QStringLiteral("tty ") + path_ + (rs485_.enabled ? QStringLiteral(" rs485") : QString());
}

bool TtyLink::open(QString* error)
{
    close();
    notes_.clear();
    const QByteArray path = path_.toLocal8Bit();
    // O_NOCTTY keeps the device from becoming the host's controlling terminal, O_NONBLOCK keeps
    // the open from waiting for a carrier, and O_CLOEXEC keeps child processes from inheriting the
    // descriptor.
    fd_ = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        *error = sysError(QStringLiteral("cannot open %1").arg(path_));
        return false;
    }
    termios t{};
    // Also serves as the test that the path is a terminal, since it fails on an ordinary file.
    if (tcgetattr(fd_, &t) != 0) {
        *error = sysError(QStringLiteral("%1 is not a terminal").arg(path_));
        close();
        return false;
    }
    // Raw bytes both ways: no echo, no line editing, no CR/LF translation.
    cfmakeraw(&t);
    // CLOCAL ignores the modem control lines, and CREAD turns the receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    // With at least one byte required, an empty non-blocking line reports EAGAIN, which lets
    // read() take a result of 0 as a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd_, TCSANOW, &t) != 0) {
        *error = sysError(QStringLiteral("cannot set raw mode on %1").arg(path_));
        close();
        return false;
    }
    if (!tuneLine(fd_, rs485_, path_, error, &notes_)) {
        close();
        return false;
    }
    return true;
}

void TtyLink::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Makes a second close() harmless: the system may already have given the old number to another
    // file.
    fd_ = -1;
}

bool TtyLink::write(const QByteArray& bytes, QString* error)
{
    if (fd_ < 0) {
        *error = QStringLiteral("%1 is not open").arg(path_);
        return false;
    }
    SteadyClock clock;
    const qint64 deadline = clock.nowUs() + 2000 * 1000;
    int done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            // The terminal may take only part of a frame: if 12 of 20 bytes went out, the next
            // write starts at offset 12 with 8 left.
            done += int(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            *error = sysError(QStringLiteral("write to %1").arg(path_));
            return false;
        }
        // Reached when the terminal had no room or a signal interrupted the write; the wait is for
        // space within the frame's 2 s.
        pollfd p{fd_, POLLOUT, 0};
        const int ms = msUntil(deadline);
        if (ms == 0 || (::poll(&p, 1, ms) < 0 && errno != EINTR)) {
            *error = QStringLiteral("write to %1: the terminal takes no more bytes").arg(path_);
            return false;
        }
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            *error = QStringLiteral("write to %1: the terminal hung up").arg(path_);
            return false;
        }
    }
    return true;
}

int TtyLink::read(char* buf, int max, qint64 deadlineUs, QString* error)
{
    if (fd_ < 0) {
        *error = QStringLiteral("%1 is not open").arg(path_);
        return -1;
    }
    // Poll first: right after a frame goes out the reply is not there yet,
    // and a read would only say so.
    for (;;) {
        // Worked out anew on each pass, so signals cannot stretch the deadline.
        const int ms = msUntil(deadlineUs);
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, ms);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            *error = sysError(QStringLiteral("poll on %1").arg(path_));
            return -1;
        }
        // Silence is not an error: the result is 0 and the error text stays as it was.
        if (r == 0)
            return 0;
        // Tested before any hang-up flag, so bytes that arrived ahead of a hang-up are still
        // delivered.
        if (!(p.revents & POLLIN)) {
            *error = QStringLiteral("%1 hung up").arg(path_);
            return -1;
        }
        const ssize_t n = ::read(fd_, buf, size_t(max));
        if (n > 0)
            return int(n);
        // Readable but nothing read: the other side is gone.
        if (n == 0) {
            *error = QStringLiteral("%1 hung up").arg(path_);
            return -1;
        }
        // The bytes may be gone or a signal may have come in between; both lead back to poll().
        if (errno != EAGAIN && errno != EINTR) {
            *error = sysError(QStringLiteral("read from %1").arg(path_));
            return -1;
        }
    }
}

void TtyLink::discardInput()
{
    if (fd_ < 0)
        return;
    // Drops only input that was received and not yet read; output still on its way is kept.
    tcflush(fd_, TCIFLUSH);
}

}  // namespace host

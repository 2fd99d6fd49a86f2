/*
 * Carries the link's bytes over a TCP connection, using QTcpSocket's blocking waits in place of
 * signals. open() makes a new socket each time and close() throws it away, so nothing buffered on
 * an old connection reaches the next one. write() returns true only once the socket's own buffer
 * has drained, and read() leaves the waiting to readDevice.
 */
#include <QtNetwork/QTcpSocket>

#include "host/links.h"

namespace host {

bool parseHostPort(const QString& text, QString* host, quint16* port)
{
    // The last colon separates the port, so the colons of an IPv6 address do no harm: "[::1]:5000"
    // gives host "::1" and port 5000.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    QString h = text.left(colon);
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    bool ok = false;
    const uint p = text.mid(colon + 1).toUInt(&ok);
    // The range is checked before narrowing, as 70000 would otherwise become port 4464. Both
    // outputs stay untouched on failure.
    if (!ok || p == 0 || p > 65535 || h.isEmpty())
        return false;
    *host = h;
    *port = quint16(p);
    return true;
}

TcpLink::TcpLink(QString host, quint16 port, int connectTimeoutMs)
    : host_(std::move(host)), port_(port), connectTimeoutMs_(connectTimeoutMs)
{
}

TcpLink::~TcpLink() { close(); }

QString TcpLink::describe() const
{
    return QStringLiteral("tcp %1:%2").arg(host_).arg(port_);
}

bool TcpLink::open(QString* error)
{
    close();
    socket_.reset(new QTcpSocket);
    socket_->connectToHost(host_, port_);
    if (!socket_->waitForConnected(connectTimeoutMs_)) {
        *error = QStringLiteral("cannot connect to %1:%2: %3")
                     .arg(host_)
                     .arg(port_)
                     .arg(socket_->errorString());
        socket_.reset();
        return false;
    }
    // Sends small frames at once instead of holding them back to be merged with later data.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

void TcpLink::close()
{
    if (socket_) {
        // Drops unsent bytes and closes without waiting for the peer.
        socket_->abort();
        socket_.reset();
    }
}

bool TcpLink::write(const QByteArray& bytes, QString* error)
{
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) {
        *error = QStringLiteral("%1: not connected").arg(describe());
        return false;
    }
    // This only queues the bytes in the socket; the loop below pushes them out.
    if (socket_->write(bytes) != bytes.size()) {
        *error = QStringLiteral("%1: %2").arg(describe(), socket_->errorString());
        return false;
    }
    SteadyClock clock;
    // The 2 s cover the whole frame, not each pass of the loop.
    const qint64 deadline = clock.nowUs() + 2000 * 1000;
    while (socket_->bytesToWrite() > 0) {
        const int ms = msUntil(deadline);
        // A wait that fails while the connection still stands is no error yet; the loop tries
        // again until the time is used up.
        if (ms == 0 || (!socket_->waitForBytesWritten(ms) &&
                        socket_->state() != QAbstractSocket::ConnectedState)) {
            *error = QStringLiteral("%1: %2").arg(describe(), socket_->errorString());
            return false;
        }
    }
    return true;
}

int TcpLink::read(char* buf, int max, qint64 deadlineUs, QString* error)
{
    if (!socket_) {
        *error = QStringLiteral("%1: not connected").arg(describe());
        return -1;
    }
    // The callback supplies the reason when the connection is gone, and an empty text while it
    // stands.
    return readDevice(*socket_, buf, max, deadlineUs, error, [this] {
        return socket_->state() != QAbstractSocket::ConnectedState
                   ? QStringLiteral("%1: connection lost (%2)").arg(describe(), socket_->errorString())
                   : QString();
    });
}

void TcpLink::discardInput()
{
    if (!socket_)
        return;
    // A wait of zero takes in what the system has already received, so that readAll() drops those
    // bytes too.
    socket_->waitForReadyRead(0);
    socket_->readAll();
}

}  // namespace host

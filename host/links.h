// The links the host program can open. Each creates its Qt objects in open(),
// so a link is used entirely on the thread that opened it.
#ifndef XGT_HOST_LINKS_H
#define XGT_HOST_LINKS_H

#include <QtCore/QStringList>
#include <functional>
#include <memory>

#include "host/link.h"

class QIODevice;
class QProcess;
class QSerialPort;
class QTcpSocket;

namespace host {

// Link::read on a Qt device: waits until the deadline for a byte, then reads
// what is there. lostReason says why the device is gone, or is empty while it
// is still there; it is asked only when nothing came.
int readDevice(QIODevice& dev, char* buf, int max, qint64 deadlineUs, QString* error,
               const std::function<QString()>& lostReason);

// A terminal device by path, typically the far side of a pseudo-terminal
// pair: a plain descriptor in raw mode.
class TtyLink : public Link {
public:
    explicit TtyLink(QString path) : path_(std::move(path)) {}
    ~TtyLink() override { close(); }
    QString describe() const override { return QStringLiteral("tty ") + path_; }
    bool open(QString* error) override;
    void close() override;
    bool write(const QByteArray& bytes, QString* error) override;
    int read(char* buf, int max, qint64 deadlineUs, QString* error) override;
    void discardInput() override;

private:
    QString path_;
    int fd_ = -1;
};

struct SerialSettings {
    QString device;
    int baud = 9600;
    char parity = 'N';   // N E O S M
    int dataBits = 8;    // 5..8
    int stopBits = 10;   // 10, 15 or 20: tenths of a bit time
    char flow = 'N';     // N none, H hardware, S software
};

// A serial port through QSerialPort.
class SerialLink : public Link {
public:
    explicit SerialLink(SerialSettings s);
    ~SerialLink() override;
    QString describe() const override;
    bool open(QString* error) override;
    void close() override;
    bool write(const QByteArray& bytes, QString* error) override;
    int read(char* buf, int max, qint64 deadlineUs, QString* error) override;
    void discardInput() override;

private:
    SerialSettings s_;
    std::unique_ptr<QSerialPort> port_;
};

// A serial device server: the link's bytes carried over one TCP connection.
class TcpLink : public Link {
public:
    TcpLink(QString host, quint16 port, int connectTimeoutMs);
    ~TcpLink() override;
    QString describe() const override;
    bool open(QString* error) override;
    void close() override;
    bool write(const QByteArray& bytes, QString* error) override;
    int read(char* buf, int max, qint64 deadlineUs, QString* error) override;
    void discardInput() override;

private:
    QString host_;
    quint16 port_;
    int connectTimeoutMs_;
    std::unique_ptr<QTcpSocket> socket_;
};

// The simulator as a child process on a pseudo-terminal: opening starts it
// and opens the pty it names, closing stops exactly that child.
class SimLink : public Link {
public:
    SimLink(QString program, QStringList args, int startTimeoutMs);
    ~SimLink() override;
    QString describe() const override;
    bool open(QString* error) override;
    void close() override;
    bool write(const QByteArray& bytes, QString* error) override;
    int read(char* buf, int max, qint64 deadlineUs, QString* error) override;
    void discardInput() override;

private:
    void stopChild();

    QString program_;
    QStringList args_;
    int startTimeoutMs_;
    QString ptyPath_;
    std::unique_ptr<QProcess> child_;
    std::unique_ptr<TtyLink> tty_;
};

// Parses "host:port" or "[v6-address]:port"; false when it is neither.
bool parseHostPort(const QString& text, QString* host, quint16* port);

}  // namespace host

#endif

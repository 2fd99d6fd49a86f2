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
struct serial_rs485;

namespace host {

// Link::read on a Qt device: waits until the deadline for a byte, then reads
// what is there. lostReason says why the device is gone, or is empty while it
// is still there; it is asked only when nothing came.
int readDevice(QIODevice& dev, char* buf, int max, qint64 deadlineUs, QString* error,
               const std::function<QString()>& lostReason);

// RS-485 direction control by the kernel's serial driver: it drives RTS
// around each frame it sends.
struct Rs485Settings {
    bool enabled = false;
    bool rtsLow = false;      // RTS low while sending and high after, not the other way
    int delayBeforeMs = 0;    // RTS switched this long before the first bit
    int delayAfterMs = 0;     // and back this long after the last
};

// The tuning of a serial line at open, on its descriptor.

// Sets the port's low-latency flag, so that its driver passes received bytes
// on at once. False where the device has no such flag (a pty); nothing is
// changed then.
bool setLowLatency(int fd);

// The latency timer of the USB serial adapter behind devicePath, in ms, read
// from the sysfs tree at sysRoot; -1 where it shows none. *file names the
// file it was read from.
int latencyTimerMs(const QString& devicePath, const QString& sysRoot, QString* file);

// The note for the user, with how to lower it, when that timer is above
// 1 ms; empty otherwise.
QString latencyNote(const QString& devicePath, const QString& sysRoot = QStringLiteral("/sys"));

// Switches fd to RS-485 mode as s says, through setRs485 (empty: the
// TIOCSRS485 ioctl, which hands back what the driver applied). False with a
// message naming port when the device has no RS-485 mode or refuses it;
// *note is set when the driver applied something else than asked.
using Rs485Ioctl = std::function<int(int fd, serial_rs485* config)>;
bool applyRs485(int fd, const Rs485Settings& s, const QString& port, QString* error,
                QString* note, const Rs485Ioctl& setRs485 = Rs485Ioctl());

// All of it at open: RS-485 mode when s asks for it (failing open when the
// port refuses), the low-latency flag where the port has one, and notes for
// the user on what slows the line.
bool tuneLine(int fd, const Rs485Settings& s, const QString& path, QString* error,
              QStringList* notes);

// A terminal device by path, typically the far side of a pseudo-terminal
// pair: a plain descriptor in raw mode.
class TtyLink : public Link {
public:
    explicit TtyLink(QString path, Rs485Settings rs485 = Rs485Settings())
        : path_(std::move(path)), rs485_(rs485) {}
    ~TtyLink() override { close(); }
    QString describe() const override;
    bool open(QString* error) override;
    void close() override;
    bool write(const QByteArray& bytes, QString* error) override;
    int read(char* buf, int max, qint64 deadlineUs, QString* error) override;
    void discardInput() override;
    QStringList openNotes() const override { return notes_; }

private:
    QString path_;
    Rs485Settings rs485_;
    int fd_ = -1;
    QStringList notes_;
};

struct SerialSettings {
    QString device;
    int baud = 9600;
    char parity = 'N';   // N E O S M
    int dataBits = 8;    // 5..8
    int stopBits = 10;   // 10, 15 or 20: tenths of a bit time
    char flow = 'N';     // N none, H hardware, S software
    Rs485Settings rs485;
};

// The line time of one character with these settings, in microseconds.
qint64 charTimeUs(const SerialSettings& s);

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
    QStringList openNotes() const override { return notes_; }

private:
    SerialSettings s_;
    std::unique_ptr<QSerialPort> port_;
    QStringList notes_;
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

// For 2-wire RS-485 adapters, which hand the host back its own frame: each
// write reads that echo and drops it, so that reads return the reply. An
// echo that differs is not a lost link: from its first differing byte on,
// what came is handed to the next read as the start of the reply, for the
// reply's framing to judge. The part of an echo still missing when write
// gives up waiting is dropped by the next reads should it come late.
class EchoLink : public Link {
public:
    // The echo of n bytes is waited for n * perByteUs + marginUs, on clock
    // (null: the steady clock), which must be the clock of inner's reads.
    EchoLink(std::unique_ptr<Link> inner, qint64 perByteUs, qint64 marginUs, Clock* clock = nullptr);
    ~EchoLink() override;
    QString describe() const override;
    bool open(QString* error) override;
    void close() override;
    bool write(const QByteArray& bytes, QString* error) override;
    int read(char* buf, int max, qint64 deadlineUs, QString* error) override;
    void discardInput() override;
    QStringList openNotes() const override { return inner_->openNotes(); }

private:
    void take(const char* bytes, int n);

    std::unique_ptr<Link> inner_;
    qint64 perByteUs_;
    qint64 marginUs_;
    std::unique_ptr<Clock> ownClock_;
    Clock* clock_;
    QByteArray expected_;     // the echo still to come
    QByteArray reply_;        // bytes read that are not echo
};

// Parses "host:port" or "[v6-address]:port"; false when it is neither.
bool parseHostPort(const QString& text, QString* host, quint16* port);

}  // namespace host

#endif

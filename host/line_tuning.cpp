// What the host sets on a serial line beyond its termios settings: the
// driver's low-latency flag, RS-485 direction control, and a look at the USB
// adapter's latency timer, which the host can only tell the user about.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cerrno>
#include <cstring>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include "host/links.h"

namespace host {

bool setLowLatency(int fd)
{
    serial_struct ss{};
    if (::ioctl(fd, TIOCGSERIAL, &ss) != 0)
        return false;
    if (ss.flags & ASYNC_LOW_LATENCY)
        return true;
    ss.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &ss) == 0;
}

namespace {

int readTimer(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const int v = f.read(16).trimmed().toInt(&ok);
    return ok && v >= 0 ? v : -1;
}

}  // namespace

int latencyTimerMs(const QString& devicePath, const QString& sysRoot, QString* file)
{
    // /dev/serial/by-id/... and the like are links to the device node, and
    // sysfs knows the node by its own name.
    const QString node = QFileInfo(devicePath).canonicalFilePath();
    const QString name = QFileInfo(node.isEmpty() ? devicePath : node).fileName();
    if (name.isEmpty())
        return -1;
    const QString usual =
        QStringLiteral("%1/bus/usb-serial/devices/%2/latency_timer").arg(sysRoot, name);
    int v = readTimer(usual);
    if (v >= 0) {
        *file = usual;
        return v;
    }
    // Elsewhere the file sits on the tty's device or one of its parents.
    const QString root = QDir(sysRoot).canonicalPath();
    QString dir = QDir(QStringLiteral("%1/class/tty/%2/device").arg(sysRoot, name)).canonicalPath();
    while (!root.isEmpty() && dir.startsWith(root + QLatin1Char('/'))) {
        const QString candidate = dir + QStringLiteral("/latency_timer");
        v = readTimer(candidate);
        if (v >= 0) {
            *file = candidate;
            return v;
        }
        dir = QFileInfo(dir).path();
    }
    return -1;
}

QString latencyNote(const QString& devicePath, const QString& sysRoot)
{
    QString file;
    const int ms = latencyTimerMs(devicePath, sysRoot, &file);
    if (ms <= 1)
        return QString();
    return QStringLiteral(
               "%1: the USB adapter's latency timer is %2 ms, which can hold back every reply "
               "by as much; set it to 1 ms with 'echo 1 | sudo tee %3' (until the adapter is "
               "plugged in again), or for good with a udev rule such as "
               "ACTION==\"add\", SUBSYSTEM==\"usb-serial\", ATTR{latency_timer}=\"1\"")
        .arg(devicePath)
        .arg(ms)
        .arg(file);
}

bool applyRs485(int fd, const Rs485Settings& s, const QString& port, QString* error,
                QString* note, const Rs485Ioctl& setRs485)
{
    serial_rs485 c{};
    c.flags = SER_RS485_ENABLED | (s.rtsLow ? SER_RS485_RTS_AFTER_SEND : SER_RS485_RTS_ON_SEND);
    c.delay_rts_before_send = __u32(s.delayBeforeMs);
    c.delay_rts_after_send = __u32(s.delayAfterMs);
    const serial_rs485 asked = c;
    const int r = setRs485 ? setRs485(fd, &c) : ::ioctl(fd, TIOCSRS485, &c);
    if (r != 0) {
        const int e = errno;
        const QString why = QString::fromLocal8Bit(std::strerror(e));
        *error = e == ENOTTY
                     ? QStringLiteral("%1 has no RS-485 mode (%2): --rs485 needs a port whose "
                                      "driver switches RTS for sending").arg(port, why)
                     : QStringLiteral("%1 refuses RS-485 mode with these settings: %2").arg(port, why);
        return false;
    }
    // The driver hands back what it applied: it drops what the hardware
    // cannot do and caps the delays.
    const __u32 rts = SER_RS485_RTS_ON_SEND | SER_RS485_RTS_AFTER_SEND;
    if (!(c.flags & SER_RS485_ENABLED)) {
        *error = QStringLiteral("%1 did not switch to RS-485 mode").arg(port);
        return false;
    }
    if ((c.flags & rts) != (asked.flags & rts) ||
        c.delay_rts_before_send != asked.delay_rts_before_send ||
        c.delay_rts_after_send != asked.delay_rts_after_send) {
        const auto level = [](__u32 flags) {
            return (flags & SER_RS485_RTS_ON_SEND) ? QStringLiteral("high") : QStringLiteral("low");
        };
        *note = QStringLiteral("%1: RS-485 as the port applies it: RTS %2 while sending, switched "
                               "%3 ms before and %4 ms after (asked: %5, %6 ms, %7 ms)")
                    .arg(port, level(c.flags))
                    .arg(c.delay_rts_before_send)
                    .arg(c.delay_rts_after_send)
                    .arg(level(asked.flags))
                    .arg(asked.delay_rts_before_send)
                    .arg(asked.delay_rts_after_send);
    }
    return true;
}

bool tuneLine(int fd, const Rs485Settings& s, const QString& path, QString* error,
              QStringList* notes)
{
    QString note;
    if (s.enabled && !applyRs485(fd, s, path, error, &note))
        return false;
    if (!note.isEmpty())
        *notes << note;
    setLowLatency(fd);
    // Read after setting the flag: on some adapters the flag lowers the timer.
    note = latencyNote(path);
    if (!note.isEmpty())
        *notes << note;
    return true;
}

qint64 charTimeUs(const SerialSettings& s)
{
    // Start bit, data, parity and stop bits, in tenths of a bit.
    const qint64 tenths = 10 + 10 * s.dataBits + (s.parity == 'N' ? 0 : 10) + s.stopBits;
    return s.baud > 0 ? (tenths * 100000 + s.baud - 1) / s.baud : 0;
}

}  // namespace host

// Reading from a Qt device (a serial port or a socket) by a deadline.
#include <QtCore/QIODevice>

#include "host/links.h"

namespace host {

int readDevice(QIODevice& dev, char* buf, int max, qint64 deadlineUs, QString* error,
               const std::function<QString()>& lostReason)
{
    if (dev.bytesAvailable() == 0) {
        const int ms = msUntil(deadlineUs);
        if ((ms == 0 || !dev.waitForReadyRead(ms)) && dev.bytesAvailable() == 0) {
            const QString reason = lostReason();
            if (reason.isEmpty())
                return 0;
            *error = reason;
            return -1;
        }
    }
    const qint64 n = dev.read(buf, max);
    if (n < 0) {
        *error = QStringLiteral("read: %1").arg(dev.errorString());
        return -1;
    }
    return int(n);
}

}  // namespace host

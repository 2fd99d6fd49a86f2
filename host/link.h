// The link between the host and the PLC, as the exchange loop sees it, and
// the clock the loop times it by. Serial ports, TCP device servers, terminals
// and the simulator are implementations; tests put an in-memory link here.
#ifndef XGT_HOST_LINK_H
#define XGT_HOST_LINK_H

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace host {

// Microseconds on a monotonic clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowUs() = 0;
    virtual void sleepUntil(qint64 us) = 0;
};

// The steady clock of the machine.
class SteadyClock : public Clock {
public:
    qint64 nowUs() override;
    void sleepUntil(qint64 us) override;
};

// Milliseconds until a deadline on the steady clock, rounded up, at most 60 s.
int msUntil(qint64 deadlineUs);

class Link {
public:
    virtual ~Link() = default;
    // What the link is, for messages: "serial /dev/ttyUSB0 9600 8N1".
    virtual QString describe() const = 0;
    // Opens within a bounded time; false with a message that names the port.
    virtual bool open(QString* error) = 0;
    virtual void close() = 0;
    // Sends all bytes; false when the link is lost.
    virtual bool write(const QByteArray& bytes, QString* error) = 0;
    // Waits until deadlineUs (on the loop's clock) for at least one byte and
    // reads up to max bytes into buf. Returns the number read, 0 when the
    // deadline passed first, -1 when the link is lost.
    virtual int read(char* buf, int max, qint64 deadlineUs, QString* error) = 0;
    // Drops whatever has arrived and not been read.
    virtual void discardInput() = 0;
    // What the last successful open found worth telling the user, though
    // not wrong enough to fail it: a device setting that slows every reply.
    virtual QStringList openNotes() const { return {}; }
};

}  // namespace host

#endif

// An in-memory link on a virtual clock, and a fake PLC behind it that parses
// link frames on its own and answers with replies from tests/support.
#ifndef XGT_TEST_HOST_FAKES_H
#define XGT_TEST_HOST_FAKES_H

#include <QtCore/QMap>
#include <QtCore/QVector>
#include <functional>

#include "host/driver_api.h"
#include "host/link.h"

// The driver linked into the test, reached through the same struct of
// function pointers that the host fills by name.
host::DriverApi staticDriverApi();

class FakeClock : public host::Clock {
public:
    qint64 nowUs() override { return t; }
    void sleepUntil(qint64 us) override { t = qMax(t, us); }
    qint64 t = 1000000;
};

// A PLC memory of areas by letter, answering read, word write and bit write
// frames; a frame it cannot parse or whose SUM is wrong gets no reply.
class FakePlc {
public:
    FakePlc();
    QByteArray answer(const QByteArray& frame);
    quint16& word(char letter, int addr) { return areas[letter][addr]; }
    QMap<char, QVector<quint16>> areas;
    int requests = 0;
};

class FakeLink : public host::Link {
public:
    struct Chunk {
        qint64 at;
        QByteArray bytes;
    };
    // What the PLC side does with one frame: the chunks of its answer, each
    // with a delay after the frame went out.
    using Responder = std::function<QVector<Chunk>(const QByteArray& frame)>;

    FakeLink(FakeClock* clock, Responder responder) : clock_(clock), responder_(std::move(responder)) {}

    QString describe() const override { return QStringLiteral("fake"); }
    bool open(QString* error) override;
    void close() override { isOpen = false; }
    bool write(const QByteArray& bytes, QString* error) override;
    int read(char* buf, int max, qint64 deadlineUs, QString* error) override;
    void discardInput() override;

    // Bytes that arrive at an absolute time, whatever was sent.
    void inject(qint64 at, const QByteArray& bytes) { pending_.append({at, bytes}); }

    bool present = true;      // false: the device is gone; open fails, I/O fails
    bool dropsOnWrite = false;  // true: opens, then fails at the first write (a peer that hangs up)
    bool isOpen = false;
    QVector<qint64> openTimes;
    QVector<QByteArray> sent;
    qint64 discarded = 0;

private:
    void deliver();

    FakeClock* clock_;
    Responder responder_;
    QVector<Chunk> pending_;
    QByteArray rx_;
};

// A responder that answers every frame from plc after delayUs, in one chunk.
FakeLink::Responder answerAfter(FakePlc* plc, qint64 delayUs);

#endif

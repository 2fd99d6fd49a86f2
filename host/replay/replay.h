// --replay: a recorded session played back through a driver, with no link.
// The exchange loop runs as it ran live, on a link whose answers come from
// the recording and a clock that the recording moves; the screen writes are
// made at the points they were made. Every frame the driver builds and
// every result of DataCom is held against the recording.
#ifndef XGT_HOST_REPLAY_H
#define XGT_HOST_REPLAY_H

#include <cstdio>

#include "host/link.h"
#include "host/options.h"
#include "host/replay/recording_file.h"

namespace host {
namespace replay {

// Time stands still but where the loop waits or the recording moves it.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(qint64 startUs) : t_(startUs) {}
    qint64 nowUs() override { return t_; }
    void sleepUntil(qint64 us) override { t_ = qMax(t_, us); }

private:
    qint64 t_;
};

// The link as the recording saw it: each open, write and read of the loop
// is answered by the next link record, read for read, so that the loop
// takes the same turns it took live. A call the recording does not have
// next puts the link out of step.
class ReplayLink : public Link {
public:
    ReplayLink(const Recording& rec, VirtualClock* clock);
    QString describe() const override;
    bool open(QString* error) override;
    void close() override {}
    bool write(const QByteArray& bytes, QString* error) override;
    int read(char* buf, int max, qint64 deadlineUs, QString* error) override;
    void discardInput() override {}

    // Empty while the loop's calls follow the recording; else what differed.
    const QString& outOfStep() const { return outOfStep_; }

private:
    const StoredRecord* take(quint8 kind, const char* doing);

    const Recording& rec_;
    VirtualClock* clock_;
    QVector<const StoredRecord*> records_;
    int at_ = 0;
    QByteArray rest_;         // what a read left of the recorded read
    QString outOfStep_;
    QString opened_;          // what the last recorded open found
};

// Runs o.replayPath through the driver (o.driverPath or the default one);
// the exit status: 0 all as recorded, 1 a difference, 2 a bad recording,
// 3 no driver.
int runReplay(const HostOptions& o, const QString& programDir, FILE* out);

}  // namespace replay
}  // namespace host

#endif

// One link's conversation: bytes in, requests framed and answered, faults
// applied, reply bytes out at their time. No port here; transports feed it
// and send what it gives back, with the time passed in, so tests drive it
// with a clock of their own.
//
// Like a half-duplex PLC it answers one request at a time: while a reply is
// still waiting (delayed or paced, or stray bytes behind it) the next
// request stays in the buffer. What it sends never comes back as input.
#ifndef XGT_SIM_SESSION_H
#define XGT_SIM_SESSION_H

#include <QtCore/QByteArray>

#include "sim/faults.h"
#include "sim/memory.h"

namespace xgtsim {

// Microseconds of a steady clock.
qint64 monotonicUs();

struct SessionConfig {
    FaultConfig faults;
    // Reply bytes go out one at a time, each at its wire time at this baud
    // (10 bits a byte); 0 sends a reply at once.
    int paceBaud = 0;
    // Input that has stopped short of a whole request for this long is noise.
    int gapMs = 100;
};

struct SessionStats {
    quint64 requests = 0;    // framed requests given to the handler
    quint64 replies = 0;     // of those, answered by the handler
    quint64 unanswered = 0;  // of those, left without a reply
    quint64 skipped = 0;     // input bytes that were no request
    quint64 dropped = 0;
    quint64 garbage = 0;
    quint64 corrupted = 0;
    quint64 truncated = 0;
    quint64 delayed = 0;
    quint64 strayBefore = 0;  // replies with stray bytes ahead of them
    quint64 strayInside = 0;  // ... inside them
    quint64 strayAfter = 0;   // ... behind them
    quint64 strayBytes = 0;   // all stray bytes sent
};

class Session {
public:
    Session(Plc& plc, const SessionConfig& config);

    void receive(const QByteArray& bytes, qint64 nowUs);
    // The reply bytes due by nowUs, in order; empty when none are.
    QByteArray takeDue(qint64 nowUs);
    // When takeDue next has something to do (a byte falls due, or a stale
    // partial request is dropped); -1 while nothing is waiting.
    qint64 nextEventUs() const;
    // Forget buffered input and unsent output (a client went away).
    void reset();

    const SessionStats& stats() const { return stats_; }
    Plc& plc() { return plc_; }

private:
    void process(qint64 nowUs);
    void count(const FaultOutcome& out);
    qint64 dueUs(int index) const;

    Plc& plc_;
    SessionConfig config_;
    FaultInjector faults_;
    SessionStats stats_;
    QByteArray rx_;
    qint64 quietSinceUs_ = 0;  // the last byte in, or the end of the last reply
    QByteArray tx_;
    int txSent_ = 0;
    qint64 txStartUs_ = 0;
    int txTrailFrom_ = 0;  // where the stray bytes after the reply start
};

// One line of counts for the end of a run. New counts go at its end, so
// that readers of the older line keep working.
QByteArray statsLine(const SessionStats& s);

}  // namespace xgtsim

#endif

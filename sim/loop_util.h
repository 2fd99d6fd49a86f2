// Small pieces the serving loops share.
#ifndef XGT_SIM_LOOP_UTIL_H
#define XGT_SIM_LOOP_UTIL_H

#include <QtCore/QByteArray>

#include "sim/live.h"
#include "sim/session.h"

namespace xgtsim {

// Longest wait in a loop, so a stop request is seen soon.
const int kMaxWaitMs = 50;

// How long a loop may wait for input before the session or the live words
// need it again, in whole milliseconds rounded up, 0..kMaxWaitMs.
int waitMs(const Session& session, const LiveWords* live, qint64 nowUs);
// The same in microseconds, for loops that can wait that finely: paced reply
// bytes then leave on time rather than up to a millisecond late.
qint64 waitUs(const Session& session, const LiveWords* live, qint64 nowUs);

// Runs the live words and, once unsent is empty, takes the output due now.
void step(Session& session, LiveWords* live, qint64 nowUs, QByteArray& unsent);

// Reads what is waiting on standard input (and throws it away); true once
// it has reached its end. Never blocks.
bool stdinEnded();

// Writes as much of `pending` as the descriptor takes and removes it;
// false on a write error other than "try again".
bool writeSome(int fd, QByteArray& pending, bool socket);

void setNonBlocking(int fd);

}  // namespace xgtsim

#endif

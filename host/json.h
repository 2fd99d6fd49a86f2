// The JSON objects of a variable, of the statistics and of a trace line:
// written here only, so that every outlet (the panel, a later gateway)
// says the same thing the same way.
#ifndef XGT_HOST_JSON_H
#define XGT_HOST_JSON_H

#include <QtCore/QJsonObject>

#include "host/board.h"
#include "host/journal.h"

namespace host {

enum class Quality { Unread, Good, Stale, Bad };

// "unread", "good", "stale", "bad".
QString qualityName(Quality q);

// Unread: never read whole; Bad: the last exchange touching it failed, or
// the link is down; Stale: its last accepted read is older than
// staleAfterUs, or some exchange was given up since (at lastGiveUpUs);
// Good otherwise. Times on the loop's scale.
Quality qualityOf(const VarState& s, qint64 nowUs, qint64 staleAfterUs, bool linkUp,
                  qint64 lastGiveUpUs);

// {"name", "type", "area", "address", "count", "station", "values",
//  "quality", "age_ms", "result", "result_text"}. bytes: the variable's
// image as GetRegisterData fills it; ageMs < 0 gives null.
QJsonObject varJson(const VarState& s, const QByteArray& bytes, Quality q, qint64 ageMs);

// {"exchanges", "attempts", "retries", "given_up", "codes", "link",
//  "exchange_ms_last", "exchange_ms_max", "pass_ms_last", "reconnects",
//  "exchanges_per_s", ...}
QJsonObject statsJson(const Stats& s, double exchangesPerS);

// {"seq", "t_us", "dir" ("tx" or "rx"), "hex", "text"}
QJsonObject traceJson(qint64 seq, qint64 tUs, bool tx, const QByteArray& bytes, const QString& text);

}  // namespace host

#endif

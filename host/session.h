// The set-up that turns the options into what the driver is handed.
#ifndef XGT_HOST_SESSION_H
#define XGT_HOST_SESSION_H

#include <memory>

#include "host/options.h"
#include "host/var_file.h"

namespace host {

// A ComInfo for the options, with the link running (runMode 2).
ComInfo comInfoFor(const HostOptions& o);

// The variables as the driver's HOST_VAR list; a variable without a station
// takes defaultStation.
QList<HOST_VAR> hostVarList(const QVector<HostVariable>& vars, int defaultStation);

// The words in one screen write request, as the driver splits them.
int maxWriteWords(const HostOptions& o);

std::unique_ptr<Link> makeLink(const HostOptions& o, const QString& programDir);

// What to check when nothing at all answers: the settings of this run that
// decide whether a PLC hears and answers its frames.
QString silenceHint(const HostOptions& o);

}  // namespace host

#endif

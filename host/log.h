// The host's log for unattended runs: a file of lines with wall-clock time
// and level, and/or syslog. Written on the main thread only: the exchange
// loop hands its events over through the journal and never waits on a disk.
#ifndef XGT_HOST_LOG_H
#define XGT_HOST_LOG_H

#include <QtCore/QFile>
#include <QtCore/QString>

#include "host/journal.h"

namespace host {

// "info", "warn", "error".
QString levelName(Level level);

// One line of the log file: "2024-05-01T12:34:56.789+02:00 warn text", in
// local time with its offset from UTC.
QString logLine(qint64 wallMs, Level level, const QString& text);

class Log {
public:
    Log() = default;
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // Appends to path, creating it; false with a message naming it.
    bool openFile(const QString& path, QString* error);
    // Sends every line to syslog(3) as well, facility daemon.
    void useSyslog();
    bool active() const { return file_.isOpen() || syslog_; }

    // wallMs < 0: now. A text of several lines makes several log lines.
    void write(Level level, const QString& text, qint64 wallMs = -1);

private:
    QFile file_;
    bool syslog_ = false;
};

}  // namespace host

#endif

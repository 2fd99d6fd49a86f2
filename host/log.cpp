#include "host/log.h"

#include <QtCore/QDateTime>
#include <QtCore/QStringList>
#include <syslog.h>

namespace host {

QString levelName(Level level)
{
    switch (level) {
    case Level::Info: return QStringLiteral("info");
    case Level::Warn: return QStringLiteral("warn");
    case Level::Error: return QStringLiteral("error");
    }
    return QString();
}

QString logLine(qint64 wallMs, Level level, const QString& text)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(wallMs);
    // With its offset, so that lines from two machines or either side of a
    // clock change can be put in order.
    const QDateTime stamped = local.toOffsetFromUtc(local.offsetFromUtc());
    return stamped.toString(Qt::ISODateWithMs) + QLatin1Char(' ') + levelName(level) +
           QLatin1Char(' ') + text;
}

Log::~Log()
{
    if (syslog_)
        closelog();
}

bool Log::openFile(const QString& path, QString* error)
{
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        *error = QStringLiteral("cannot open the log file %1: %2").arg(path, file_.errorString());
        return false;
    }
    return true;
}

void Log::useSyslog()
{
    if (!syslog_)
        openlog("xgt-host", LOG_PID, LOG_DAEMON);
    syslog_ = true;
}

void Log::write(Level level, const QString& text, qint64 wallMs)
{
    if (!active())
        return;
    const qint64 at = wallMs >= 0 ? wallMs : QDateTime::currentMSecsSinceEpoch();
    const int priority = level == Level::Error ? LOG_ERR : level == Level::Warn ? LOG_WARNING : LOG_INFO;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (file_.isOpen()) {
            file_.write((logLine(at, level, line) + QLatin1Char('\n')).toUtf8());
            // A line at a time: a run that is killed loses nothing it told.
            file_.flush();
        }
        if (syslog_)
            syslog(priority, "%s", line.toUtf8().constData());
    }
}

}  // namespace host

// The log of unattended runs: ISO 8601 wall-clock times with milliseconds
// and the offset from UTC, levels, a file that is appended to a line at a
// time, and a file that cannot be opened named in the error.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <cstdlib>

#include "host/log.h"

using namespace host;

namespace {

// Sets TZ for one test and puts it back.
class Zone {
public:
    explicit Zone(const char* tz) : had_(std::getenv("TZ") != nullptr), old_(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~Zone()
    {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool had_;
    QByteArray old_;
};

TEST(LogLine, IsoTimeWithMillisecondsOffsetAndLevel)
{
    struct Case {
        const char* tz;
        Level level;
        const char* line;
    } cases[] = {
        {"UTC0", Level::Info, "2023-11-14T22:13:20.123Z info text"},
        {"CET-1", Level::Warn, "2023-11-14T23:13:20.123+01:00 warn text"},
        {"EST5", Level::Error, "2023-11-14T17:13:20.123-05:00 error text"},
    };
    for (const Case& c : cases) {
        Zone zone(c.tz);
        EXPECT_EQ(logLine(1700000000123, c.level, QStringLiteral("text")).toStdString(), c.line) << c.tz;
    }
}

TEST(LogFile, AppendsALineForEachLineOfText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("host.log");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("from before\n");
    }
    Log log;
    QString error;
    ASSERT_TRUE(log.openFile(path, &error)) << error.toStdString();
    EXPECT_TRUE(log.active());
    log.write(Level::Error, QStringLiteral("first\nsecond\n"), 1700000000123);
    log.write(Level::Info, QStringLiteral("now"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    ASSERT_EQ(lines.size(), 5) << lines.join('|').toStdString();
    EXPECT_EQ(lines[0], "from before");
    EXPECT_EQ(lines[1], logLine(1700000000123, Level::Error, "first"));
    EXPECT_EQ(lines[2], logLine(1700000000123, Level::Error, "second"));
    const QRegularExpression stamped(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d) info now$");
    EXPECT_TRUE(stamped.match(lines[3]).hasMatch()) << lines[3].toStdString();
    EXPECT_EQ(lines[4], "");
}

TEST(LogFile, ThatCannotBeOpenedIsNamed)
{
    Log log;
    QString error;
    EXPECT_FALSE(log.openFile("/nonexistent/dir/host.log", &error));
    EXPECT_FALSE(log.active());
    EXPECT_TRUE(error.startsWith("cannot open the log file /nonexistent/dir/host.log: ")) << error.toStdString();
    log.write(Level::Info, "nowhere");  // no sink: nothing happens
}

}  // namespace

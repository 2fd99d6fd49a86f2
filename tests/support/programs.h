// Programs that a test starts and must stop: each carries a tag in its
// environment, so a test can tell that none of its own was left behind.
#ifndef XGT_TEST_PROGRAMS_H
#define XGT_TEST_PROGRAMS_H

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <unistd.h>

namespace testprograms {

// Processes (other than this one) whose environment holds the tag.
inline QStringList processesWithTag(const QString& tag)
{
    const QByteArray needle = "XGT_TEST_TAG=" + tag.toLatin1();
    QStringList found;
    const QStringList pids = QDir("/proc").entryList(QStringList{"[0-9]*"}, QDir::Dirs);
    for (const QString& pid : pids) {
        if (pid.toLongLong() == getpid())
            continue;
        QFile env("/proc/" + pid + "/environ");
        if (!env.open(QIODevice::ReadOnly))
            continue;
        if (env.readAll().split('\0').contains(needle)) {
            QFile cmd("/proc/" + pid + "/cmdline");
            cmd.open(QIODevice::ReadOnly);
            found << pid + ": " + QString::fromLocal8Bit(cmd.readAll().replace('\0', ' '));
        }
    }
    return found;
}

// A tag for the running test's programs, unique within this test program.
inline QString testTag()
{
    static int n = 0;
    return QStringLiteral("%1-%2-%3")
        .arg(getpid())
        .arg(++n)
        .arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// A started program whose output is collected, stopped exactly on
// destruction: stdin closed, then terminate, then kill.
class Program {
public:
    Program(const QString& tag, const QString& program, const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XGT_TEST_TAG", tag);
        p_.setProcessEnvironment(env);
        p_.start(program, args);
        started_ = p_.waitForStarted(5000);
    }
    ~Program() { stop(); }

    bool started() const { return started_; }

    // Waits until the output (or the error output) matches re (or the
    // program ended, or timeout).
    QRegularExpressionMatch waitFor(const QRegularExpression& re, int timeoutMs, bool inErr = false)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            collect();
            const QRegularExpressionMatch m = re.match(inErr ? err : out);
            if (m.hasMatch() || t.elapsed() > timeoutMs || p_.state() == QProcess::NotRunning)
                return m;
            p_.waitForReadyRead(50);
        }
    }

    // Waits for the end; false if it did not come within the bound (then the
    // program is killed).
    bool finish(int timeoutMs)
    {
        const bool done = p_.waitForFinished(timeoutMs);
        collect();
        if (!done)
            stop();
        return done;
    }

    void stop()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.closeWriteChannel();
            if (!p_.waitForFinished(3000)) {
                p_.terminate();
                if (!p_.waitForFinished(3000)) {
                    p_.kill();
                    p_.waitForFinished(3000);
                }
            }
        }
        collect();
    }

    void terminate() { p_.terminate(); }
    // For a program that does not end when its input does: SIGTERM at once.
    void end()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.terminate();
            if (!p_.waitForFinished(5000)) {
                p_.kill();
                p_.waitForFinished(3000);
            }
        }
        collect();
    }
    qint64 pid() const { return p_.processId(); }
    int exitCode() const { return p_.exitStatus() == QProcess::NormalExit ? p_.exitCode() : -1; }

    QString out, err;

private:
    void collect()
    {
        out += QString::fromLocal8Bit(p_.readAllStandardOutput());
        err += QString::fromLocal8Bit(p_.readAllStandardError());
    }

    QProcess p_;
    bool started_ = false;
};

}  // namespace testprograms

#endif

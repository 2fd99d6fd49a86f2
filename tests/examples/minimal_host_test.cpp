// examples/minimal_host against xgt-sim on a pseudo-terminal: it reads a
// preset word, writes another that a second run reads back from the PLC, and
// finds its replies among stray bytes on the line. Both programs carry a tag
// in their environment; none may be left behind.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <unistd.h>

namespace {

const QString kTag = QStringLiteral("minimal_host_test_%1").arg(getpid());

QStringList processesWithTag()
{
    const QByteArray needle = "XGT_EXAMPLE_TAG=" + kTag.toLatin1();
    QStringList found;
    for (const QString& pid : QDir("/proc").entryList(QStringList{"[0-9]*"}, QDir::Dirs)) {
        QFile env("/proc/" + pid + "/environ");
        if (pid.toLongLong() != getpid() && env.open(QIODevice::ReadOnly) &&
            env.readAll().split('\0').contains(needle))
            found << pid;
    }
    return found;
}

// A started program, stopped on destruction: stdin closed, then terminate,
// then kill.
struct Program {
    Program(const QString& program, const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XGT_EXAMPLE_TAG", kTag);
        p.setProcessEnvironment(env);
        p.start(program, args);
        EXPECT_TRUE(p.waitForStarted(5000)) << program.toStdString();
    }
    ~Program()
    {
        p.closeWriteChannel();
        if (!p.waitForFinished(3000)) {
            p.terminate();
            if (!p.waitForFinished(3000)) {
                p.kill();
                p.waitForFinished(3000);
            }
        }
    }
    QProcess p;
};

class MinimalHost : public ::testing::Test {
protected:
    void TearDown() override
    {
        sim.reset();
        EXPECT_EQ(processesWithTag(), QStringList());
    }

    // Starts the simulator with a preset h-word 100; its pty goes to pty.
    void startSim(const QStringList& more)
    {
        sim.reset(new Program(XGT_SIM, QStringList{"--pty", "--no-live", "--set", "h:100=0x1234",
                                                   "--exit-on-stdin-eof"} + more));
        QString out;
        const QRegularExpression line("^xgt-sim: pty (\\S+)\\n");
        while (!line.match(out).hasMatch() && sim->p.waitForReadyRead(5000))
            out += QString::fromLocal8Bit(sim->p.readAllStandardOutput());
        pty = line.match(out).captured(1);
        ASSERT_FALSE(pty.isEmpty()) << out.toStdString();
    }

    // Runs the example to its end; its output, or "" if it did not end.
    QString run(const QStringList& args, int* status)
    {
        Program host(XGT_MINIMAL_HOST, QStringList{pty} + args);
        const bool ended = host.p.waitForFinished(20000);
        EXPECT_TRUE(ended) << "minimal_host did not end";
        *status = ended && host.p.exitStatus() == QProcess::NormalExit ? host.p.exitCode() : -1;
        return QString::fromLocal8Bit(host.p.readAllStandardOutput() + host.p.readAllStandardError());
    }

    std::unique_ptr<Program> sim;
    QString pty;
};

TEST_F(MinimalHost, ReadsAPresetWordAndWritesOneThatTheNextRunReadsBack)
{
    startSim({});
    int status = 0;
    QString out = run({"4321"}, &status);
    EXPECT_EQ(status, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("h100 = 4660 (0x1234)\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("write h101 = 4321: accepted (result 1)\n")) << out.toStdString();
    EXPECT_FALSE(out.contains("attempt failed")) << out.toStdString();

    // A new process starts with an image of zeros: 4321 can come only from the PLC.
    out = run({}, &status);
    EXPECT_EQ(status, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("h101 = 4321 (0x10E1)\n")) << out.toStdString();
}

// A stray byte ahead of reply 1 and behind reply 3 is framed away; the one
// inside reply 2 spoils it, so that attempt fails and is repeated once.
TEST_F(MinimalHost, FindsItsRepliesAmongStrayBytes)
{
    startSim({"--stray-before-at", "1", "--stray-inside-at", "2", "--stray-after-at", "3"});
    int status = 0;
    const QString out = run({"7"}, &status);
    EXPECT_EQ(status, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("h100 = 4660 (0x1234)\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("write h101 = 7: accepted (result 1)\n")) << out.toStdString();
    EXPECT_EQ(out.count("attempt failed, repeating"), 1) << out.toStdString();
    EXPECT_FALSE(out.contains("given up")) << out.toStdString();
}

}  // namespace

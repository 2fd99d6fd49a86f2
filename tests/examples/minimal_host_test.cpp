// examples/minimal_host against xgt-sim on a pseudo-terminal: it reads a
// preset word, writes another that a second run reads back from the PLC, and
// finds its replies among stray bytes on the line. Both programs carry a tag
// in their environment; none may be left behind.
#include <gtest/gtest.h>

#include <unistd.h>

#include "support/programs.h"

namespace {

using testprograms::Program;
using testprograms::processesWithTag;

const QString kTag = QStringLiteral("minimal_host_test_%1").arg(getpid());

class MinimalHost : public ::testing::Test {
protected:
    void TearDown() override
    {
        sim.reset();
        EXPECT_EQ(processesWithTag(kTag), QStringList());
    }

    // Starts the simulator with a preset h-word 100; its pty goes to pty.
    void startSim(const QStringList& more)
    {
        sim.reset(new Program(kTag, XGT_SIM, QStringList{"--pty", "--no-live", "--set", "h:100=0x1234",
                                                         "--exit-on-stdin-eof"} + more));
        ASSERT_TRUE(sim->started());
        const QRegularExpressionMatch m = sim->waitFor(QRegularExpression("^xgt-sim: pty (\\S+)\\n"), 5000);
        pty = m.captured(1);
        ASSERT_FALSE(pty.isEmpty()) << sim->out.toStdString() << sim->err.toStdString();
    }

    // Runs the example to its end; its output, or "" if it did not end.
    QString run(const QStringList& args, int* status)
    {
        Program host(kTag, XGT_MINIMAL_HOST, QStringList{pty} + args);
        EXPECT_TRUE(host.started());
        const bool ended = host.finish(20000);
        EXPECT_TRUE(ended) << "minimal_host did not end";
        *status = ended ? host.exitCode() : -1;
        return host.out + host.err;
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

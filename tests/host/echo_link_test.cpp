// Dropping the echo of a 2-wire adapter: over an in-memory link on a virtual
// clock for every way the echo can go wrong, through the loop against a
// fake PLC, and over a pseudo-terminal pair from the options on, with and
// without --echo.
#include <QtCore/QCoreApplication>
#include <poll.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

#include "fakes.h"
#include "host/exchange_loop.h"
#include "host/links.h"
#include "host/session.h"
#include "host/var_file.h"
#include "support/driver_fixture.h"

using namespace host;

namespace {

const qint64 ms = 1000;
const QByteArray kFrame("\x05" "00RSS0106%MW100\x04", 17);
const QByteArray kReply("\x06" "00RSS01020102\x03", 15);

// Reads from link until n bytes came or a read returns nothing.
QByteArray readUpTo(Link* link, int n, qint64 deadlineUs, QString* error)
{
    QByteArray got;
    char buf[64];
    while (got.size() < n) {
        const int r = link->read(buf, qMin(int(sizeof buf), n - got.size()), deadlineUs, error);
        if (r <= 0)
            break;
        got.append(buf, r);
    }
    return got;
}

struct EchoCase {
    const char* name;
    QVector<FakeLink::Chunk> answer;   // what comes after the frame went out
    QByteArray reply;                  // what reads return after the write
    qint64 writeEndsUs;                // when write returns, from the frame
};

// The echo bound in these cases: 17 bytes of 100 us and 5 ms.
const qint64 kBoundUs = 17 * 100 + 5 * ms;

QVector<EchoCase> echoCases()
{
    const QByteArray bad = QByteArray(kFrame).replace(6, 1, "X");
    return {
        {"whole echo, then the reply", {{2 * ms, kFrame}, {4 * ms, kReply}}, kReply, 2 * ms},
        {"echo in pieces", {{1 * ms, kFrame.left(3)}, {2 * ms, kFrame.mid(3, 9)},
                            {3 * ms, kFrame.mid(12)}, {4 * ms, kReply}}, kReply, 3 * ms},
        {"echo and reply in one piece", {{2 * ms, kFrame + kReply}}, kReply, 2 * ms},
        // The adapter gives no echo: the reply is taken for what it is at once.
        {"no echo", {{3 * ms, kReply}}, kReply, 3 * ms},
        // From the first differing byte on, the bytes go to the reply's framing.
        {"echo that differs", {{2 * ms, bad}, {4 * ms, kReply}}, bad.mid(6) + kReply, 2 * ms},
        {"nothing at all", {}, QByteArray(), kBoundUs},
        // A late tail is dropped by the reads that follow, a lost one is not waited for.
        {"echo tail after the bound", {{1 * ms, kFrame.left(5)}, {kBoundUs + ms, kFrame.mid(5)},
                                       {kBoundUs + 3 * ms, kReply}}, kReply, kBoundUs},
        {"echo tail lost", {{1 * ms, kFrame.left(5)}, {kBoundUs + 3 * ms, kReply}}, kReply, kBoundUs},
    };
}

TEST(EchoLinkTest, DropsTheEchoAndHandsOnTheReply)
{
    for (const EchoCase& c : echoCases()) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        auto* fake = new FakeLink(&clock, [&](const QByteArray&) { return c.answer; });
        EchoLink link(std::unique_ptr<Link>(fake), 100, 5 * ms, &clock);
        QString error;
        ASSERT_TRUE(link.open(&error));
        const qint64 sent = clock.t;
        ASSERT_TRUE(link.write(kFrame, &error)) << error.toStdString();
        EXPECT_EQ(clock.t - sent, c.writeEndsUs);
        EXPECT_EQ(fake->sent, QVector<QByteArray>{kFrame});
        EXPECT_EQ(readUpTo(&link, 64, sent + 100 * ms, &error), c.reply);
    }
}

TEST(EchoLinkTest, StrayBytesOfOneFrameAreNotTheReplyToTheNext)
{
    FakeClock clock;
    int frames = 0;
    auto* fake = new FakeLink(&clock, [&](const QByteArray& f) {
        // The first echo goes wrong; the second frame gets its echo and no reply.
        return ++frames == 1 ? QVector<FakeLink::Chunk>{{1 * ms, f.left(4) + "??"}}
                             : QVector<FakeLink::Chunk>{{1 * ms, f}};
    });
    EchoLink link(std::unique_ptr<Link>(fake), 0, 5 * ms, &clock);
    QString error;
    ASSERT_TRUE(link.open(&error));
    char buf[16];
    ASSERT_TRUE(link.write(kFrame, &error));
    link.discardInput();
    EXPECT_EQ(link.read(buf, sizeof buf, clock.t + 10 * ms, &error), 0);

    frames = 0;
    ASSERT_TRUE(link.write(kFrame, &error));
    ASSERT_TRUE(link.write(kFrame, &error));
    EXPECT_EQ(link.read(buf, sizeof buf, clock.t + 10 * ms, &error), 0);
}

class EchoLoopTest : public DriverTest {};

// The whole loop through an adapter that echoes: reads reach the image,
// and no exchange is retried or waits for a quiet line.
TEST_F(EchoLoopTest, TheLoopReadsThroughAnEchoingAdapter)
{
    FakeClock clock;
    FakePlc plc;
    plc.word('h', 10) = 0x1234;
    QVector<HostVariable> vars;
    QStringList errors;
    ASSERT_TRUE(parseVariables("w h-word 10 1\n", "test.vars", &vars, &errors));
    info.runMode = 2;
    QList<HOST_VAR> list = hostVarList(vars, 0);
    ReCreatReadVarList(&list);
    auto* fake = new FakeLink(&clock, [&](const QByteArray& f) {
        return QVector<FakeLink::Chunk>{{1 * ms, f}, {3 * ms, plc.answer(f)}};
    });
    EchoLink link(std::unique_ptr<Link>(fake), 0, 50 * ms, &clock);
    Journal journal;
    LoopTiming timing;
    timing.timeoutMs = 100;
    timing.gapMs = 10;
    ExchangeLoop loop(staticDriverApi(), &info, &link, &clock, &journal, timing);
    QString error;
    ASSERT_TRUE(loop.open(&error));
    for (int i = 0; i < 5; ++i)
        loop.step();
    QByteArray out;
    GetRegisterData(vars[0].name, vars[0].type, vars[0].addrText, 0, &out, 1);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(uchar(out[0]) | (uchar(out[1]) << 8), 0x1234);
    const Stats s = journal.stats();
    EXPECT_EQ(s.attempts, 5);
    EXPECT_EQ(s.retries, 0);
    EXPECT_EQ(s.settles, 0);
}

// A pty pair whose far side plays a 2-wire adapter and the PLC behind it:
// it hands back each frame, then the reply.
class PtyAdapter {
public:
    PtyAdapter()
    {
        char name[128] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    ~PtyAdapter()
    {
        if (thread_.joinable())
            thread_.join();
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }
    // Waits for one frame of n bytes and answers it.
    void answerOne(int n, QByteArray reply)
    {
        thread_ = std::thread([this, n, reply] {
            QByteArray frame;
            char buf[64];
            while (frame.size() < n) {
                pollfd p{master_, POLLIN, 0};
                if (::poll(&p, 1, 10000) <= 0)
                    return;
                const ssize_t r = ::read(master_, buf, size_t(qMin(int(sizeof buf), n - frame.size())));
                if (r <= 0)
                    return;
                frame.append(buf, int(r));
            }
            const QByteArray back = frame + reply;
            if (::write(master_, back.constData(), size_t(back.size())) != back.size())
                return;
        });
    }

    QString path;

private:
    int master_ = -1;
    int slave_ = -1;   // held open so the pair stays up between the link's opens
    std::thread thread_;
};

TEST(EchoLinkPtyTest, WithEchoOnlyTheReplyIsRead)
{
    // QSerialPort's notifiers want a thread with an event dispatcher.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    struct Case {
        QStringList args;
        QByteArray read;
    } cases[] = {
        {{"--tty"}, kFrame + kReply},
        {{"--tty", "--echo"}, kReply},
        {{"--serial"}, kFrame + kReply},
        {{"--serial", "--echo"}, kReply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        PtyAdapter pty;
        ASSERT_FALSE(pty.path.isEmpty());
        HostOptions o;
        QString text;
        QStringList args{"xgt-host", "--vars", "v"};
        args << c.args;
        args.insert(args.indexOf(c.args[0]) + 1, pty.path);
        ASSERT_EQ(parseOptions(args, &o, &text), ParseResult::Run) << text.toStdString();
        std::unique_ptr<Link> link = makeLink(o, QString());
        QString error;
        ASSERT_TRUE(link->open(&error)) << error.toStdString();
        pty.answerOne(kFrame.size(), kReply);
        ASSERT_TRUE(link->write(kFrame, &error)) << error.toStdString();
        SteadyClock steady;
        EXPECT_EQ(readUpTo(link.get(), c.read.size(), steady.nowUs() + 10000 * ms, &error), c.read);
    }
}

}  // namespace

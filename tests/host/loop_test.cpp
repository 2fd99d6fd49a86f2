// The host's exchange loop over an in-memory link with a fake PLC, on a
// virtual clock: reads reach the image, writes reach the PLC, timeouts lead
// to retries and give-ups, a late reply is never taken for the next frame's,
// and a vanished device is reopened with a growing back-off.
#include <memory>

#include "fakes.h"
#include "host/board.h"
#include "host/exchange_loop.h"
#include "host/session.h"
#include "host/var_file.h"
#include "support/driver_fixture.h"
#include "support/replies.h"

using namespace host;

namespace {

const qint64 ms = 1000;

class HostLoopTest : public DriverTest {
protected:
    void start(const char* varText, FakeLink::Responder responder, LoopTiming timing = quick())
    {
        QStringList errors;
        ASSERT_TRUE(parseVariables(QString::fromLatin1(varText), "test.vars", &vars, &errors))
            << errors.join('\n').toStdString();
        info.runMode = 2;
        QList<HOST_VAR> list = hostVarList(vars, 0);
        ReCreatReadVarList(&list);
        link.reset(new FakeLink(&clock, std::move(responder)));
        loop.reset(new ExchangeLoop(staticDriverApi(), &info, link.get(), &clock, &journal, timing));
        QString error;
        ASSERT_TRUE(loop->open(&error)) << error.toStdString();
    }

    static LoopTiming quick()
    {
        LoopTiming t;
        t.timeoutMs = 100;
        t.gapMs = 10;
        t.settleMs = 100;
        return t;
    }

    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            loop->step();
    }

    QVector<Attempt> attempts()
    {
        for (const JournalEntry& e : journal.take())
            if (e.note.isEmpty())
                log.append(e.attempt);
        return log;
    }

    // The first word (or bit) of a variable as a screen reads it.
    int value(const char* name)
    {
        for (const HostVariable& v : vars) {
            if (v.name != QLatin1String(name))
                continue;
            QByteArray out;
            GetRegisterData(v.name, v.type, v.addrText, 0, &out, v.count);
            if (v.isBit())
                return out.isEmpty() ? -1 : uchar(out[0]);
            return out.size() < 2 ? -1 : uchar(out[0]) | (uchar(out[1]) << 8);
        }
        ADD_FAILURE() << "no variable " << name;
        return -1;
    }

    FakeClock clock;
    FakePlc plc;
    Journal journal;
    QVector<HostVariable> vars;
    QVector<Attempt> log;
    std::unique_ptr<FakeLink> link;
    std::unique_ptr<ExchangeLoop> loop;
};

TEST_F(HostLoopTest, CyclicReadsBringThePlcMemoryIntoTheImage)
{
    plc.word('h', 10) = 0x1234;
    plc.word('h', 11) = 0xABCD;
    plc.word('a', 5) = 7;
    start("w h-word 10 2\n"
          "top h-bit 0011F 1\n"
          "aw a-word 5 1\n",
          answerAfter(&plc, 3 * ms));
    steps(10);
    EXPECT_EQ(value("w"), 0x1234);
    EXPECT_EQ(value("top"), 1);  // bit 15 of 0xABCD
    EXPECT_EQ(value("aw"), 7);
    const Stats s = journal.stats();
    EXPECT_EQ(s.attempts, 10);
    EXPECT_EQ(s.exchanges, 10);
    EXPECT_EQ(s.retries, 0);
    EXPECT_EQ(s.givenUp, 0);
    EXPECT_EQ(s.perCode.value(1), 10);
    EXPECT_EQ(s.lastExchangeUs, 3 * ms);
    for (const Attempt& a : attempts()) {
        EXPECT_EQ(a.reply.size(), a.replyLength);
        EXPECT_EQ(a.attemptUs, 3 * ms);
    }
}

TEST_F(HostLoopTest, ScreenWritesOfWordsAndBitsReachThePlc)
{
    plc.word('h', 11) = 0x8000;
    start("w h-word 10 2\n"
          "top h-bit 0011F 1\n"
          "low h-bit 00110 1\n",
          answerAfter(&plc, 2 * ms));
    Board board(vars, false, 0);
    for (const char* order : {"w=0x1234", "top=0", "low=1"}) {
        QString error;
        ASSERT_TRUE(board.addWrite(QString::fromLatin1(order), 32, &error)) << error.toStdString();
    }
    for (WriteOrder& w : board.writes()) {
        const VarState& s = board.vars()[w.var];
        QByteArray data = w.data;
        ASSERT_GT(SetRegisterData(s.var.name, s.var.type, s.var.addrText, 0, &data, w.count,
                                  kWriteConnNo, w.tag),
                  0);
        w.queued = true;
        w.queuedUs = -1;
    }
    steps(6);
    for (const Attempt& a : attempts())
        board.apply(a);
    EXPECT_EQ(plc.word('h', 10), 0x1234);
    EXPECT_EQ(plc.word('h', 11), 0x0001);  // bit 15 cleared, bit 0 set
    EXPECT_TRUE(board.writesDone());
    EXPECT_TRUE(board.writesOk());
    EXPECT_TRUE(board.allRead());
    EXPECT_EQ(value("w"), 0x1234);
    EXPECT_EQ(value("top"), 0);
    EXPECT_EQ(value("low"), 1);
}

TEST_F(HostLoopTest, SilentPlcGivesRetriesThenAGiveUpTimedByTheTimeouts)
{
    info.retryLimit = 2;
    start("w h-word 0 1\n", [](const QByteArray&) { return QVector<FakeLink::Chunk>(); });
    steps(3);
    const QVector<Attempt> a = attempts();
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[0].result, 0);
    EXPECT_EQ(a[1].result, 0);
    EXPECT_EQ(a[2].result, 41);  // no reply, connNo 0
    for (const Attempt& x : a) {
        EXPECT_TRUE(x.reply.isEmpty());
        EXPECT_EQ(x.attemptUs, 100 * ms);
    }
    // After a missed reply the line must stay quiet for settleMs first.
    EXPECT_FALSE(a[0].settled);
    EXPECT_TRUE(a[1].settled);
    EXPECT_EQ(a[1].atUs - a[0].atUs, 200 * ms);
    EXPECT_EQ(a[2].exchangeUs, 3 * 100 * ms + 2 * 100 * ms);
    const Stats s = journal.stats();
    EXPECT_EQ(s.retries, 2);
    EXPECT_EQ(s.givenUp, 1);
    EXPECT_EQ(notifyCalls.size(), 1u);
}

// Replies to every other frame come 150 ms late, after the 100 ms response
// timeout. Without a quiet line before the next frame, such a reply lands in
// the next frame's window, and the blocks have equal lengths, so one block's
// words would be stored as another's.
struct LateCase {
    const char* name;
    int settleMs;
    bool wrongValueSeen;
};

void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }

class LateReplyTest : public HostLoopTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateReplyTest, LateReplyIsNeverTakenForTheNextFrames)
{
    plc.word('h', 0) = 1111;
    plc.word('h', 100) = 2222;
    plc.word('h', 200) = 3333;
    int frames = 0;
    LoopTiming t = quick();
    t.settleMs = GetParam().settleMs;
    info.retryLimit = 3;
    start("a h-word 0 1\nb h-word 100 1\nc h-word 200 1\n",
          [&](const QByteArray& f) {
              const QByteArray r = plc.answer(f);
              return QVector<FakeLink::Chunk>{{++frames % 2 ? 150 * ms : 5 * ms, r}};
          },
          t);
    bool wrong = false;
    for (int i = 0; i < 60; ++i) {
        loop->step();
        const int a = value("a"), b = value("b"), c = value("c");
        wrong = wrong || (a != 0 && a != 1111) || (b != 0 && b != 2222) || (c != 0 && c != 3333);
    }
    EXPECT_EQ(wrong, GetParam().wrongValueSeen);
    if (!GetParam().wrongValueSeen) {
        EXPECT_EQ(value("a"), 1111);
        EXPECT_EQ(value("b"), 2222);
        EXPECT_EQ(value("c"), 3333);
        EXPECT_GT(journal.stats().discardedBytes, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Settle, LateReplyTest,
                         ::testing::Values(LateCase{"quietLineFirst", 100, false},
                                           LateCase{"noWaitShowsTheHazard", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A reply that arrives in two pieces: within the gap timeout they make one
// reply; past it the first piece is judged alone (wrong length) and retried.
struct SplitCase {
    const char* name;
    qint64 gapUs;
    int firstResult;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitReplyTest : public HostLoopTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitReplyTest, PiecesOfAReplyJoinOnlyWithinTheGapTimeout)
{
    plc.word('h', 0) = 0x55AA;
    const qint64 gap = GetParam().gapUs;
    info.retryLimit = 2;
    start("w h-word 0 1\n", [&](const QByteArray& f) {
        const QByteArray r = plc.answer(f);
        return QVector<FakeLink::Chunk>{{2 * ms, r.left(4)}, {2 * ms + gap, r.mid(4)}};
    });
    steps(1);
    const QVector<Attempt> a = attempts();
    ASSERT_EQ(a.size(), 1);
    EXPECT_EQ(a[0].result, GetParam().firstResult);
    EXPECT_EQ(value("w"), GetParam().firstResult == 1 ? 0x55AA : 0);
}

INSTANTIATE_TEST_SUITE_P(Gap, SplitReplyTest,
                         ::testing::Values(SplitCase{"withinGap", 9 * ms, 1},
                                           SplitCase{"pastGap", 11 * ms, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostLoopTest, StrayBytesBeforeAFrameAreDiscarded)
{
    plc.word('h', 0) = 42;
    start("w h-word 0 1\n", answerAfter(&plc, 2 * ms));
    steps(1);
    // Noise on the line between two exchanges, shaped like a reply.
    link->inject(clock.t, readReply({999}));
    steps(1);
    EXPECT_EQ(attempts().last().result, 1);
    EXPECT_EQ(value("w"), 42);
    EXPECT_EQ(link->discarded, readReply({999}).size());
}

TEST_F(HostLoopTest, VanishedDeviceIsReopenedWithGrowingBackOffWhileExchangesFail)
{
    plc.word('h', 0) = 5;
    info.retryLimit = 1;
    LoopTiming t = quick();
    t.timeoutMs = 500;
    start("w h-word 0 1\n", answerAfter(&plc, 2 * ms), t);
    steps(2);
    link->present = false;
    const qint64 lostAt = clock.t;
    while (clock.t < lostAt + 20000 * ms)
        loop->step();
    // While down: attempts go on, each paced, and exchanges are given up.
    int down = 0, givenUp = 0;
    for (const Attempt& a : attempts()) {
        if (a.linkUp)
            continue;
        ++down;
        givenUp += a.result == 41;
        EXPECT_GE(a.attemptUs, 1 * ms);
    }
    EXPECT_GT(givenUp, 10);
    EXPECT_LT(down, 20000 / 50);
    // Reopen attempts: 100 ms after the loss, then 200, 400, ... up to 5 s.
    const QVector<qint64>& opens = link->openTimes;
    ASSERT_GE(opens.size(), 8);
    qint64 expected = 100 * ms;
    qint64 previous = lostAt;
    for (int i = 1; i < opens.size(); ++i) {
        EXPECT_GE(opens[i] - previous, expected) << "reopen " << i;
        EXPECT_LE(opens[i] - previous, expected + 20 * ms) << "reopen " << i;
        previous = opens[i];
        expected = qMin(expected * 2, 5000 * ms);
    }
    link->present = true;
    plc.word('h', 0) = 6;
    const qint64 back = clock.t;
    while (clock.t < back + 6000 * ms)
        loop->step();
    EXPECT_TRUE(loop->linkUp());
    EXPECT_EQ(value("w"), 6);
    const Stats s = journal.stats();
    EXPECT_EQ(s.linkLosses, 1);
    EXPECT_EQ(s.reopens, 1);
}

TEST_F(HostLoopTest, FullPassTimeComesFromCycleDone)
{
    start("a h-word 0 1\nb h-word 100 1\nc h-word 200 1\n", answerAfter(&plc, 2 * ms));
    steps(20);
    const Stats s = journal.stats();
    // cycleDone turns 1 after more accepted exchanges than the read list's
    // three blocks: a pass is four exchanges of 2 ms.
    EXPECT_GE(s.passes, 4);
    EXPECT_EQ(s.lastPassUs, 4 * 2 * ms);
    EXPECT_EQ(info.cycleDone, 0);  // re-armed by the host
}

}  // namespace

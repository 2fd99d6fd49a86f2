// The host's exchange loop over an in-memory link with a fake PLC, on a
// virtual clock: reads reach the image, writes reach the PLC, timeouts lead
// to retries and give-ups, a late reply is never taken for the next frame's,
// a vanished device is reopened with a growing back-off, passes count every
// variable read, --once ends at the attempt that completes it, and a line
// where nothing ever answers gets a hint.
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
        loop->countPasses(ReadCoverage(vars, false, 0));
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
        for (const JournalEntry& e : journal.take()) {
            if (e.note.isEmpty())
                log.append(e.attempt);
            else
                notes.append(e);
        }
        return log;
    }

    // The notes so far that contain text.
    QVector<JournalEntry> notesWith(const char* text)
    {
        attempts();
        QVector<JournalEntry> out;
        for (const JournalEntry& e : notes)
            if (e.note.contains(QLatin1String(text)))
                out.append(e);
        return out;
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
    QVector<JournalEntry> notes;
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

// Stray bytes on a real line: ahead of a reply, inside it, or after it so
// that they land in the next frame's window. The host must frame replies by
// what they are: back in step within two attempts, and never a value the
// PLC did not hold.
struct StrayCase {
    const char* name;
    // The chunks of the first reply, built from the good reply r.
    QVector<FakeLink::Chunk> (*first)(const QByteArray& r);
    int firstResult;
    int strayBytes;
};

void PrintTo(const StrayCase& c, std::ostream* os) { *os << c.name; }

QVector<FakeLink::Chunk> ahead(char c, const QByteArray& r) { return {{2 * ms, QByteArray(1, c) + r}}; }

const StrayCase kStrayCases[] = {
    {"zeroAhead", [](const QByteArray& r) { return ahead('\0', r); }, 1, 1},
    {"ackAhead", [](const QByteArray& r) { return ahead('\x06', r); }, 1, 1},
    {"etxAhead", [](const QByteArray& r) { return ahead('\x03', r); }, 1, 1},
    {"threeAhead",
     [](const QByteArray& r) { return QVector<FakeLink::Chunk>{{2 * ms, QByteArray("\x06\x00\x03", 3) + r}}; },
     1, 3},
    {"aheadInItsOwnChunk",
     [](const QByteArray& r) { return QVector<FakeLink::Chunk>{{1 * ms, QByteArray(1, '\0')}, {2 * ms, r}}; },
     1, 1},
    {"insideAReply",
     [](const QByteArray& r) {
         QByteArray b = r;
         b.insert(4, '7');
         return QVector<FakeLink::Chunk>{{2 * ms, b}};
     },
     0, 0},
    {"afterAReplyInTheNextWindow",
     [](const QByteArray& r) { return QVector<FakeLink::Chunk>{{2 * ms, r}, {3 * ms, QByteArray(1, '\0')}}; },
     1, 0},
    {"etxAfterAReplyInTheNextWindow",
     [](const QByteArray& r) { return QVector<FakeLink::Chunk>{{2 * ms, r}, {3 * ms, QByteArray(1, '\x03')}}; },
     1, 0},
};

class StrayByteTest : public HostLoopTest, public ::testing::WithParamInterface<StrayCase> {};

TEST_P(StrayByteTest, HostIsBackInStepWithinTwoAttemptsAndShowsNoWrongValue)
{
    plc.word('h', 0) = 1111;
    plc.word('h', 100) = 2222;
    int frames = 0;
    info.retryLimit = 2;
    start("a h-word 0 1\nb h-word 100 1\n", [&](const QByteArray& f) {
        const QByteArray r = plc.answer(f);
        return ++frames == 1 ? GetParam().first(r) : QVector<FakeLink::Chunk>{{2 * ms, r}};
    });
    for (int i = 0; i < 12; ++i) {
        loop->step();
        const int a = value("a"), b = value("b");
        ASSERT_TRUE(a == 0 || a == 1111) << "a " << a << " after step " << i;
        ASSERT_TRUE(b == 0 || b == 2222) << "b " << b << " after step " << i;
    }
    const QVector<Attempt> log = attempts();
    EXPECT_EQ(log[0].result, GetParam().firstResult);
    for (int i = 2; i < log.size(); ++i)
        EXPECT_EQ(log[i].result, 1) << "attempt " << i;
    EXPECT_EQ(value("a"), 1111);
    EXPECT_EQ(value("b"), 2222);
    const Stats s = journal.stats();
    EXPECT_EQ(s.givenUp, 0);
    EXPECT_EQ(s.strayBytes, GetParam().strayBytes + (log[1].strayBytes));
}

INSTANTIATE_TEST_SUITE_P(Line, StrayByteTest, ::testing::ValuesIn(kStrayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stray byte ahead of a reply whose last byte is lost leaves exactly the
// expected number of bytes, a window shifted by one. The words are chosen so
// that the window passes the SUM check: judged by count and SUM alone it
// would be stored as a wrong value.
TEST_F(HostLoopTest, ShiftedWindowThatPassesTheSumIsNeverAccepted)
{
    // Find a word whose one-word reply, shifted by one stray byte, passes.
    quint16 word = 0;
    QByteArray shifted;
    for (int w = 1; w < 0x10000 && shifted.isEmpty(); ++w) {
        const QByteArray r = readReply({quint16(w)});
        const QByteArray win = QByteArray(1, '\0') + r.left(r.size() - 1);
        const QByteArray covered = win.mid(1, win.size() - 4);
        if (sumDigits(covered) == win.mid(win.size() - 3, 2)) {
            word = quint16(w);
            shifted = win;
        }
    }
    ASSERT_FALSE(shifted.isEmpty());
    plc.word('h', 0) = word;
    info.retryLimit = 3;
    int frames = 0;
    start("a h-word 0 1\n", [&](const QByteArray& f) {
        const QByteArray r = plc.answer(f);
        return QVector<FakeLink::Chunk>{{2 * ms, ++frames == 1 ? shifted : r}};
    });
    steps(1);
    EXPECT_EQ(value("a"), 0);
    const Attempt first = attempts().first();
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(first.received, shifted);
    EXPECT_EQ(first.reply.size(), shifted.size() - 1);  // the real window is no reply
    steps(1);
    EXPECT_EQ(value("a"), word);
}

// The driver counts failures since its last give-up. Cleared after each
// accepted exchange, retryLimit means failures in a row; kept, sporadic
// single failures add up to give-ups that drop pending writes.
struct CountingCase {
    const char* name;
    bool inARow;
    bool givesUp;
};

void PrintTo(const CountingCase& c, std::ostream* os) { *os << c.name; }

class FailureCountingTest : public HostLoopTest, public ::testing::WithParamInterface<CountingCase> {};

TEST_P(FailureCountingTest, SporadicFailuresGiveUpOnlyWithTheDriversPlainCount)
{
    LoopTiming t = quick();
    t.failuresInARow = GetParam().inARow;
    info.retryLimit = 1;
    int frames = 0;
    start("a h-word 0 1\n", [&](const QByteArray& f) {
        const QByteArray r = plc.answer(f);
        // Every fifth frame goes unanswered: one failure, then success.
        return ++frames % 5 == 0 ? QVector<FakeLink::Chunk>() : QVector<FakeLink::Chunk>{{2 * ms, r}};
    }, t);
    steps(40);
    EXPECT_EQ(journal.stats().givenUp > 0, GetParam().givesUp);
    EXPECT_GE(journal.stats().retries, 4);
}

INSTANTIATE_TEST_SUITE_P(Retries, FailureCountingTest,
                         ::testing::Values(CountingCase{"inARow", true, false},
                                           CountingCase{"driversPlainCount", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// After a missed reply the loop waits for a quiet line before the next frame.
// Until the link has shown a reply that wait is the response timeout; after,
// twice the slowest reply plus the gap time. After a reply that came and was
// bad, only the gap time.
TEST_F(HostLoopTest, QuietWaitAfterAFailureIsLearnedFromTheLink)
{
    LoopTiming t = quick();
    t.settleMs = -1;
    info.retryLimit = 5;
    int frames = 0;
    start("a h-word 0 1\n", [&](const QByteArray& f) {
        QByteArray r = plc.answer(f);
        ++frames;
        if (frames == 1 || frames == 3)
            return QVector<FakeLink::Chunk>();  // missed
        if (frames == 5)
            r[3] = r[3] == '0' ? '1' : '0';     // bad SUM, well framed
        return QVector<FakeLink::Chunk>{{4 * ms, r}};
    }, t);
    steps(6);
    const QVector<Attempt> a = attempts();
    ASSERT_EQ(a.size(), 6);
    // Nothing learned yet: timeout 100 + quiet 100.
    EXPECT_EQ(a[1].atUs - a[0].atUs, 200 * ms);
    EXPECT_EQ(a[2].atUs - a[1].atUs, 4 * ms);
    // Learned: timeout 100 + 2 x 4 + gap 10.
    EXPECT_EQ(a[3].atUs - a[2].atUs, 100 * ms + 18 * ms);
    // A bad reply that came: the gap time only.
    EXPECT_EQ(a[4].atUs - a[3].atUs, 4 * ms);
    EXPECT_EQ(a[4].result, 0);
    EXPECT_EQ(a[5].atUs - a[4].atUs, 4 * ms + 10 * ms);
    EXPECT_EQ(a[5].result, 1);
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

TEST_F(HostLoopTest, FullPassIsEveryVariableReadOnce)
{
    start("a h-word 0 1\nb h-word 100 1\nc h-word 200 1\n", answerAfter(&plc, 2 * ms));
    steps(21);
    const Stats s = journal.stats();
    // Three blocks of one variable each: a pass is three exchanges of 2 ms.
    EXPECT_EQ(s.passes, 7);
    EXPECT_EQ(s.lastPassUs, 3 * 2 * ms);
    EXPECT_EQ(s.longestPassUs, 3 * 2 * ms);
    EXPECT_EQ(info.cycleDone, 0);  // still re-armed by the host
}

// On a noisy line a pass ends when the last unread variable is read, however
// many exchanges failed in between; the driver's cycleDone, which needs an
// unbroken run of accepted exchanges, would count none here.
TEST_F(HostLoopTest, PassesCountOnALineWhereEveryOtherReplyIsLost)
{
    info.retryLimit = 0;  // each loss gives the exchange up
    int frames = 0;
    start("a h-word 0 1\nb h-word 100 1\nc h-word 200 1\n", [&](const QByteArray& f) {
        const QByteArray r = plc.answer(f);
        return ++frames % 2 == 0 ? QVector<FakeLink::Chunk>() : QVector<FakeLink::Chunk>{{2 * ms, r}};
    });
    bool cycleDoneSeen = false;
    for (int i = 0; i < 30; ++i) {
        loop->step();
        cycleDoneSeen = cycleDoneSeen || info.cycleDone != 0;
    }
    const Stats s = journal.stats();
    EXPECT_EQ(s.givenUp, 15);
    EXPECT_FALSE(cycleDoneSeen);
    // Accepted a, c, b, a, c, b, ...: a pass is every third accepted read,
    // six attempts; the first ends with the fifth.
    EXPECT_EQ(s.passes, 5);
    int accepted = 0;
    for (const Attempt& a : attempts())
        accepted += a.result == 1;
    EXPECT_EQ(accepted, 15);
}

// --once: run() ends on the loop's thread at the attempt with which every
// variable has been read and every write has ended, not a pass later; a read
// that was given up does not count and is read again.
struct OnceCase {
    const char* name;
    QVector<int> lostFrames;   // frames (from 1) that get no reply
    int attempts;              // attempts when run() ends
};

void PrintTo(const OnceCase& c, std::ostream* os) { *os << c.name; }

class OnceTest : public HostLoopTest, public ::testing::WithParamInterface<OnceCase> {};

TEST_P(OnceTest, RunEndsAtTheAttemptThatReadsTheLastVariable)
{
    plc.word('h', 0) = 1;
    plc.word('h', 100) = 2;
    info.retryLimit = 0;
    int frames = 0;
    start("a h-word 0 1\nb h-word 100 1\n", [&](const QByteArray& f) {
        const QByteArray r = plc.answer(f);
        return GetParam().lostFrames.contains(++frames) ? QVector<FakeLink::Chunk>()
                                                        : QVector<FakeLink::Chunk>{{2 * ms, r}};
    });
    Board board(vars, false, 0);
    int seen = 0;
    loop->endWhen([&](const Attempt& a) {
        board.apply(a);
        return board.onceDone() || ++seen > 50;  // the bound only keeps a fault from hanging
    });
    std::atomic<bool> stop{false};
    loop->run(stop);
    EXPECT_TRUE(loop->ended());
    EXPECT_TRUE(board.allRead());
    EXPECT_EQ(attempts().size(), GetParam().attempts);
    EXPECT_EQ(value("a"), 1);
    EXPECT_EQ(value("b"), 2);
}

INSTANTIATE_TEST_SUITE_P(Once, OnceTest,
                         ::testing::Values(OnceCase{"cleanLine", {}, 2},
                                           OnceCase{"secondReadGivenUp", {2}, 4},
                                           OnceCase{"bothGivenUpTwice", {1, 2, 3, 4}, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// A peer that takes the connection and drops it at once (a device server
// whose serial side is busy): the reopen wait grows across the losses, and
// only an accepted exchange starts it afresh.
TEST_F(HostLoopTest, BackOffGrowsAcrossLossesUntilAnExchangeIsAccepted)
{
    info.retryLimit = 1;
    start("w h-word 0 1\n", answerAfter(&plc, 2 * ms));
    steps(2);
    link->dropsOnWrite = true;
    const qint64 from = clock.t;
    while (clock.t < from + 12000 * ms)
        loop->step();
    const QVector<qint64> opens = link->openTimes.mid(1);  // the first open was at the start
    ASSERT_GE(opens.size(), 5);
    const qint64 waits[] = {100, 200, 400, 800, 1600, 3200, 5000, 5000};
    qint64 previous = from;
    for (int i = 0; i < opens.size() && i < 8; ++i) {
        EXPECT_GE(opens[i] - previous, waits[i] * ms) << "reopen " << i;
        EXPECT_LE(opens[i] - previous, waits[i] * ms + 20 * ms) << "reopen " << i;
        previous = opens[i];
    }
    EXPECT_EQ(notesWith("reopening in 100 ms").size(), 1);
    EXPECT_EQ(notesWith("reopening in 1600 ms").size(), 1);

    // The peer answers again: one accepted exchange, then a loss waits the
    // shortest time.
    link->dropsOnWrite = false;
    while (journal.stats().perCode.value(1) < 3)
        loop->step();
    link->dropsOnWrite = true;
    const int before = link->openTimes.size();
    const qint64 lostAt = clock.t;
    while (link->openTimes.size() == before)
        loop->step();
    EXPECT_LE(link->openTimes.last() - lostAt, 100 * ms + 20 * ms);
    EXPECT_EQ(notesWith("reopening in 100 ms").size(), 2);
    for (const JournalEntry& e : notesWith("link lost"))
        EXPECT_EQ(e.level, Level::Warn);
}

// Nothing at all coming back is most often a set-up fault, not noise: after
// three given-up exchanges without one byte since the link opened (or since
// the last accepted reply) the loop says once what to check.
struct SilenceCase {
    const char* name;
    QVector<FakeLink::Chunk> (*answer)(int frame, const QByteArray& reply);
    int hints;
    const char* since;        // what the hint counts from
};

void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }

class SilenceTest : public HostLoopTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(SilenceTest, HintComesOnceAfterThreeSilentGiveUps)
{
    info.retryLimit = 1;
    int frames = 0;
    start("w h-word 0 1\n", [&](const QByteArray& f) {
        return GetParam().answer(++frames, plc.answer(f));
    });
    loop->hintOnSilence(QStringLiteral("check the speed"));
    steps(40);
    const QVector<JournalEntry> hints = notesWith("no reply at all");
    ASSERT_EQ(hints.size(), GetParam().hints);
    if (!hints.isEmpty()) {
        EXPECT_EQ(hints[0].note, QStringLiteral("no reply at all to 3 exchanges since %1: check the speed")
                                     .arg(QLatin1String(GetParam().since)));
        EXPECT_EQ(hints[0].level, Level::Warn);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Line, SilenceTest,
    ::testing::Values(
        SilenceCase{"silentFromTheStart",
                    [](int, const QByteArray&) { return QVector<FakeLink::Chunk>(); }, 1,
                    "the link opened"},
        SilenceCase{"silentAfterTwoReplies",
                    [](int n, const QByteArray& r) {
                        return n <= 2 ? QVector<FakeLink::Chunk>{{2 * ms, r}} : QVector<FakeLink::Chunk>();
                    },
                    1, "the last accepted reply"},
        SilenceCase{"garbageComes",
                    [](int, const QByteArray&) {
                        return QVector<FakeLink::Chunk>{{2 * ms, QByteArray("HTTP/1.1 400")}};
                    },
                    0, ""},
        SilenceCase{"twoSilentGiveUpsBetweenReplies",
                    [](int n, const QByteArray& r) {
                        // Four silent frames (two give-ups), then a reply, again and again.
                        return n % 5 == 0 ? QVector<FakeLink::Chunk>{{2 * ms, r}} : QVector<FakeLink::Chunk>();
                    },
                    0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

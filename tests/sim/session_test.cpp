// A session on a clock of the test's own: framing across chunks, noise, the
// half-duplex order, delays, pacing, seeded faults and stray bytes.
#include <gtest/gtest.h>

#include <QtCore/QSet>
#include <QtCore/QVector>

#include "sim/session.h"
#include "tests/sim/frames.h"

using namespace xgtsim;
using namespace simtest;

namespace {

const qint64 kMs = 1000;
const QByteArray kReadH0 = linkFrame("rh00000002");  // word 0 of h
const QByteArray kReplyH0 = replyFrame("r3412");

class SessionTest : public ::testing::Test {
protected:
    SessionTest() { plc.station(0).setWord('h', 0, 0x1234); }
    Plc plc;
};

TEST_F(SessionTest, RequestsInOneChunkAreAnsweredInOrder)
{
    Session s(plc, SessionConfig());
    s.receive(kReadH0 + linkFrame("wh000000020100") + kReadH0, 0);
    EXPECT_EQ(s.takeDue(0), kReplyH0 + "\x06w77\x03" + replyFrame("r0100"));
    EXPECT_EQ(s.stats().requests, 3u);
    EXPECT_EQ(s.stats().replies, 3u);
    EXPECT_EQ(s.nextEventUs(), -1);
}

TEST_F(SessionTest, RequestByteByByte)
{
    Session s(plc, SessionConfig());
    for (int i = 0; i < kReadH0.size(); ++i) {
        EXPECT_TRUE(s.takeDue(i * kMs).isEmpty()) << i;
        s.receive(kReadH0.mid(i, 1), i * kMs);
    }
    EXPECT_EQ(s.takeDue(20 * kMs), kReplyH0);
}

TEST_F(SessionTest, NoiseAndBadRequestsAreSkipped)
{
    Session s(plc, SessionConfig());
    s.receive(QByteArray("\x00\x01\x7f\x05", 4) + linkFrame("rh00000002", "00") + kReadH0, 0);
    EXPECT_EQ(s.takeDue(0), kReplyH0);
    EXPECT_EQ(s.stats().skipped, 4u);
    EXPECT_EQ(s.stats().requests, 2u);
    EXPECT_EQ(s.stats().unanswered, 1u);
}

// A start of a request that stops is dropped after the gap, and the next
// request is answered.
TEST_F(SessionTest, StalePartialRequestIsDroppedAfterGap)
{
    SessionConfig c;
    c.gapMs = 100;
    Session s(plc, c);
    s.receive(kReadH0.left(6), 0);
    EXPECT_EQ(s.nextEventUs(), 100 * kMs);
    EXPECT_TRUE(s.takeDue(99 * kMs).isEmpty());
    EXPECT_TRUE(s.takeDue(100 * kMs).isEmpty());
    EXPECT_EQ(s.stats().skipped, 6u);
    EXPECT_EQ(s.nextEventUs(), -1);
    s.receive(kReadH0, 200 * kMs);
    EXPECT_EQ(s.takeDue(200 * kMs), kReplyH0);
}

// A delayed reply holds back the answer to the request after it.
TEST_F(SessionTest, DelayedReplyKeepsOrder)
{
    SessionConfig c;
    c.faults.delay = 1;
    c.faults.delayMs = 300;
    Session s(plc, c);
    s.receive(kReadH0 + kReadH0, 0);
    EXPECT_TRUE(s.takeDue(299 * kMs).isEmpty());
    EXPECT_EQ(s.nextEventUs(), 300 * kMs);
    EXPECT_EQ(s.takeDue(300 * kMs), kReplyH0);
    EXPECT_TRUE(s.takeDue(599 * kMs).isEmpty());
    EXPECT_EQ(s.takeDue(600 * kMs), kReplyH0);
    EXPECT_EQ(s.stats().delayed, 2u);
}

// At 1000 baud a byte takes 10 ms on the wire.
TEST_F(SessionTest, PacedReplyGoesOutByteByByte)
{
    SessionConfig c;
    c.paceBaud = 1000;
    Session s(plc, c);
    s.receive(kReadH0, 0);
    EXPECT_TRUE(s.takeDue(9 * kMs).isEmpty());
    EXPECT_EQ(s.nextEventUs(), 10 * kMs);
    EXPECT_EQ(s.takeDue(10 * kMs), kReplyH0.left(1));
    EXPECT_EQ(s.takeDue(45 * kMs), kReplyH0.mid(1, 3));
    EXPECT_EQ(s.takeDue(90 * kMs), kReplyH0.mid(4));
    EXPECT_EQ(s.nextEventUs(), -1);
}

TEST_F(SessionTest, ResetForgetsInputAndOutput)
{
    SessionConfig c;
    c.faults.delay = 1;
    Session s(plc, c);
    s.receive(kReadH0 + kReadH0.left(3), 0);
    s.reset();
    EXPECT_TRUE(s.takeDue(10000 * kMs).isEmpty());
    EXPECT_EQ(s.nextEventUs(), -1);
}

// --- fault injection -----------------------------------------------------

QVector<FaultOutcome> run(const FaultConfig& c, int n)
{
    FaultInjector f(c);
    QVector<FaultOutcome> out;
    for (int i = 0; i < n; ++i)
        out.append(f.apply(kReplyH0));
    return out;
}

bool same(const QVector<FaultOutcome>& a, const QVector<FaultOutcome>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].bytes != b[i].bytes || a[i].delayMs != b[i].delayMs || a[i].faults != b[i].faults)
            return false;
    return true;
}

FaultConfig mixed(std::uint32_t seed)
{
    FaultConfig c;
    c.seed = seed;
    c.drop = 0.1;
    c.garbage = 0.1;
    c.corrupt = 0.1;
    c.truncate = 0.1;
    c.delay = 0.1;
    c.delayMs = 250;
    return c;
}

TEST(Faults, SameSeedSameFaults)
{
    EXPECT_TRUE(same(run(mixed(42), 500), run(mixed(42), 500)));
    EXPECT_FALSE(same(run(mixed(42), 500), run(mixed(43), 500)));
}

TEST(Faults, NoneByDefault)
{
    for (const FaultOutcome& o : run(FaultConfig(), 200)) {
        ASSERT_EQ(o.bytes, kReplyH0);
        ASSERT_EQ(o.faults, 0u);
        ASSERT_EQ(o.delayMs, 0);
    }
}

// Each fault changes the reply the way its name says, at about its rate.
TEST(Faults, EachFaultHasItsShapeAndRate)
{
    const int n = 4000;
    QVector<FaultOutcome> out = run(mixed(7), n);
    int hits[5] = {};
    for (const FaultOutcome& o : out) {
        for (int k = 0; k < 5; ++k)
            hits[k] += (o.faults >> k) & 1;
        if (o.faults & FaultDrop) {
            EXPECT_EQ(o.faults, unsigned(FaultDrop));
            EXPECT_TRUE(o.bytes.isEmpty());
            continue;
        }
        EXPECT_FALSE(o.bytes.isEmpty());
        EXPECT_EQ(o.delayMs, (o.faults & FaultDelay) ? 250 : 0);
        if (o.faults & FaultTruncate) {
            EXPECT_LT(o.bytes.size(), kReplyH0.size());
        }
        if (o.faults == FaultTruncate) {
            EXPECT_TRUE(kReplyH0.startsWith(o.bytes));
        }
        if (o.faults == FaultCorrupt) {
            ASSERT_EQ(o.bytes.size(), kReplyH0.size());
            int differ = 0;
            for (int i = 0; i < o.bytes.size(); ++i)
                differ += o.bytes[i] != kReplyH0[i];
            EXPECT_EQ(differ, 1);
        }
        if (o.faults & FaultGarbage) {
            EXPECT_LE(o.bytes.size(), kReplyH0.size());
        }
        if (!(o.faults & (FaultGarbage | FaultCorrupt | FaultTruncate))) {
            EXPECT_EQ(o.bytes, kReplyH0);
        }
    }
    // Drop is tried first; the rest only on replies that were not dropped.
    EXPECT_NEAR(hits[0], n * 0.1, n * 0.03);
    for (int k = 1; k < 5; ++k)
        EXPECT_NEAR(hits[k], n * 0.9 * 0.1, n * 0.03) << "fault bit " << k;
}

// A fault left at 0 does not move which replies the others hit.
TEST(Faults, OtherFaultsDoNotShiftDrops)
{
    FaultConfig a;
    a.seed = 9;
    a.drop = 0.3;
    FaultConfig b = a;
    b.delay = 0.5;
    QVector<FaultOutcome> x = run(a, 300), y = run(b, 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(x[i].faults & FaultDrop, y[i].faults & FaultDrop) << i;
}

TEST_F(SessionTest, FaultsAreCounted)
{
    SessionConfig c;
    c.faults.drop = 1;
    Session s(plc, c);
    s.receive(kReadH0 + kReadH0, 0);
    EXPECT_TRUE(s.takeDue(0).isEmpty());
    EXPECT_EQ(s.stats().replies, 2u);
    EXPECT_EQ(s.stats().dropped, 2u);
    EXPECT_EQ(statsLine(s.stats()),
              "xgt-sim: requests 2 replies 2 unanswered 0 skipped-bytes 0 dropped 2 garbage 0 "
              "corrupted 0 truncated 0 delayed 0 stray-before 0 stray-inside 0 stray-after 0 "
              "stray-bytes 0");
}

// The reply between the stray bytes: lead and trail cut off, and the inside
// ones taken out where they went in, after the first byte and before the last.
bool intactAround(const FaultOutcome& o, const QByteArray& r)
{
    QByteArray mid = o.bytes.mid(o.lead, o.bytes.size() - o.lead - o.trail);
    int extra = mid.size() - r.size();
    if (!(o.faults & FaultStrayInside))
        return extra == 0 && mid == r;
    if (extra < 1 || extra > 3)
        return false;
    for (int at = 1; at < r.size(); ++at)
        if (mid.left(at) == r.left(at) && mid.mid(at + extra) == r.mid(at))
            return true;
    return false;
}

// Hosts' tests pick seeds for the faults they show; new faults must not move
// them. The first 40 outcomes of seed 7 as they have always been.
TEST(Faults, SeedsKeepTheirFaults)
{
    const unsigned bits[40] = {1, 0, 24, 2, 0, 8, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 8,
                               0, 0, 2,  0, 0, 1, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 1, 0, 2, 2};
    FaultConfig withStrays = mixed(7);
    withStrays.strayBefore = withStrays.strayInside = withStrays.strayAfter = 0.5;
    withStrays.strayAfterAt = {{3, 0x06}};
    for (const FaultConfig& c : {mixed(7), withStrays}) {
        QVector<FaultOutcome> out = run(c, 40);
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(out[i].faults & 0x1Fu, bits[i]) << "reply " << i + 1;
        EXPECT_TRUE(intactAround(out[2], hex("06 72 33 34")));
        EXPECT_EQ(out[2].delayMs, 250);
    }
}

// --- stray bytes ---------------------------------------------------------

FaultConfig stray(std::uint32_t seed, double p)
{
    FaultConfig c;
    c.seed = seed;
    c.strayBefore = c.strayInside = c.strayAfter = p;
    return c;
}

// One given byte at one given reply, in each place; its neighbours untouched.
TEST(Strays, AtReplyNumber)
{
    const QByteArray r = kReplyH0;  // 9 bytes: the middle is before byte 4
    struct Row {
        const char* name;
        QVector<StrayAt> before, inside, after;
        QByteArray bytes;
        int lead, trail;
    } rows[] = {
        {"before", {{2, 0x06}}, {}, {}, "\x06" + r, 1, 0},
        {"two before", {{2, 0x00}, {2, 0x03}}, {}, {}, QByteArray("\x00\x03", 2) + r, 2, 0},
        {"inside", {}, {{2, 0x03}}, {}, r.left(4) + "\x03" + r.mid(4), 0, 0},
        {"after", {}, {}, {{2, 0xFF}}, r + "\xFF", 0, 1},
        {"all three", {{2, 0x00}}, {{2, 0x06}}, {{2, 0x02}},
         QByteArray(1, '\0') + r.left(4) + "\x06" + r.mid(4) + "\x02", 1, 1},
    };
    for (const Row& row : rows) {
        FaultConfig c;
        c.strayBeforeAt = row.before;
        c.strayInsideAt = row.inside;
        c.strayAfterAt = row.after;
        QVector<FaultOutcome> out = run(c, 3);
        EXPECT_EQ(out[0].bytes, r) << row.name;
        EXPECT_EQ(out[2].bytes, r) << row.name;
        EXPECT_EQ(out[1].bytes, row.bytes) << row.name;
        EXPECT_EQ(out[1].lead, row.lead) << row.name;
        EXPECT_EQ(out[1].trail, row.trail) << row.name;
        EXPECT_EQ(out[1].strays, row.bytes.size() - r.size()) << row.name;
        EXPECT_TRUE(intactAround(out[1], r)) << row.name;
    }
}

// A dropped reply sends nothing, its stray bytes neither; a reply cut to one
// byte has no inside.
TEST(Strays, NothingAroundWhatIsNotSent)
{
    FaultConfig c;
    c.drop = 1;
    c.strayBeforeAt = c.strayAfterAt = c.strayInsideAt = {{1, 0x06}};
    FaultOutcome o = FaultInjector(c).apply(kReplyH0);
    EXPECT_TRUE(o.bytes.isEmpty());
    EXPECT_EQ(o.faults, unsigned(FaultDrop));

    FaultConfig one;
    one.strayInsideAt = {{1, 0x03}};
    one.strayInside = 1;
    FaultOutcome tiny = FaultInjector(one).apply("\x06");
    EXPECT_EQ(tiny.bytes, "\x06");
    EXPECT_EQ(tiny.faults, 0u);
    EXPECT_EQ(tiny.strays, 0);
}

// Random stray bytes: 1..3 in each place at about its rate, the reply intact
// around them, and among them the bytes that mislead a framer.
TEST(Strays, RandomShapesAndRates)
{
    const int n = 3000;
    QVector<FaultOutcome> out = run(stray(5, 0.2), n);
    int hits[3] = {}, counts[4] = {};
    QSet<int> values;
    for (const FaultOutcome& o : out) {
        ASSERT_TRUE(intactAround(o, kReplyH0)) << o.bytes.toHex().constData();
        for (int k = 0; k < 3; ++k)
            hits[k] += (o.faults >> (5 + k)) & 1;
        EXPECT_EQ(o.lead > 0, (o.faults & FaultStrayBefore) != 0);
        EXPECT_EQ(o.trail > 0, (o.faults & FaultStrayAfter) != 0);
        EXPECT_LE(o.lead, 3);
        EXPECT_LE(o.trail, 3);
        EXPECT_EQ(o.strays, o.bytes.size() - kReplyH0.size());
        ++counts[o.lead];
        ++counts[o.trail];
        for (int i = 0; i < o.lead; ++i)
            values.insert(quint8(o.bytes[i]));
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(hits[k], n * 0.2, n * 0.03) << "place " << k;
    for (int len = 1; len <= 3; ++len)
        EXPECT_GT(counts[len], 50) << len << " stray bytes";
    for (int b : {0x00, 0x03, 0x06, 0xFF})
        EXPECT_TRUE(values.contains(b)) << b;
    EXPECT_GT(values.size(), 50);
}

TEST(Strays, SameSeedSameBytesAndNoShift)
{
    EXPECT_TRUE(same(run(stray(42, 0.1), 500), run(stray(42, 0.1), 500)));
    EXPECT_FALSE(same(run(stray(42, 0.1), 500), run(stray(43, 0.1), 500)));

    // Which replies get stray bytes in one place does not depend on the
    // others, nor on how many bytes earlier replies got.
    FaultConfig before = stray(9, 0);
    before.strayBefore = 0.3;
    FaultConfig all = stray(9, 0.3);
    QVector<FaultOutcome> x = run(before, 300), y = run(all, 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(x[i].faults & FaultStrayBefore, y[i].faults & FaultStrayBefore) << i;
}

// Stray bytes take wire time like reply bytes; those after the reply come
// the gap later, and the next reply only behind them.
TEST_F(SessionTest, StrayBytesArePacedAndHoldTheNextReply)
{
    const QByteArray r = kReplyH0;
    const QByteArray first = QByteArray(1, '\0') + r.left(4) + "\x03" + r.mid(4) + "\x06";
    struct Row {
        int baud, gapUs;
    } rows[] = {{1000, 0}, {9600, 0}, {9600, 3000}, {115200, 0}, {115200, 500}};
    for (const Row& row : rows) {
        SessionConfig c;
        c.paceBaud = row.baud;
        c.faults.strayGapUs = row.gapUs;
        c.faults.strayBeforeAt = {{1, 0x00}};
        c.faults.strayInsideAt = {{1, 0x03}};
        c.faults.strayAfterAt = {{1, 0x06}};
        Session s(plc, c);
        s.receive(kReadH0 + kReadH0, 0);
        const QByteArray expected = first + r;
        QByteArray wire;
        qint64 start = 0;
        for (int i = 0; i < expected.size(); ++i) {
            int k = i < first.size() ? i : i - first.size();
            qint64 due = start + (k + 1) * 10000000ll / row.baud;
            if (i == first.size() - 1)
                due += row.gapUs;
            ASSERT_EQ(s.nextEventUs(), due) << row.baud << " baud, byte " << i;
            ASSERT_TRUE(s.takeDue(due - 1).isEmpty()) << row.baud << " baud, byte " << i;
            wire += s.takeDue(due);
            if (i == first.size() - 1)
                start = due;  // the second reply starts once the first has gone
        }
        EXPECT_EQ(wire, expected) << row.baud;
        EXPECT_EQ(s.nextEventUs(), -1);
    }
}

TEST_F(SessionTest, UnpacedStrayAfterComesTheGapLater)
{
    SessionConfig c;
    c.faults.strayGapUs = 2000;
    c.faults.strayAfterAt = {{1, 0x06}};
    Session s(plc, c);
    s.receive(kReadH0 + kReadH0, 0);
    EXPECT_EQ(s.takeDue(0), kReplyH0);
    EXPECT_EQ(s.nextEventUs(), 2000);
    EXPECT_TRUE(s.takeDue(1999).isEmpty());
    EXPECT_EQ(s.takeDue(2000), "\x06" + kReplyH0);
}

// Stray bytes are counted, and what the session sends never comes back as a
// request, however much it looks like the start of one.
TEST_F(SessionTest, StraysAreCountedAndOutputOnly)
{
    SessionConfig c;
    c.faults.strayBeforeAt = {{1, 0x02}};
    c.faults.strayInsideAt = {{2, 0x02}, {2, 0x02}};
    c.faults.strayAfterAt = {{2, 0x02}};
    Session s(plc, c);
    s.receive(kReadH0 + kReadH0 + kReadH0, 0);
    EXPECT_EQ(s.takeDue(0).size(), 3 * kReplyH0.size() + 4);
    EXPECT_EQ(s.stats().requests, 3u);
    EXPECT_EQ(s.stats().skipped, 0u);
    EXPECT_EQ(s.stats().strayBefore, 1u);
    EXPECT_EQ(s.stats().strayInside, 1u);
    EXPECT_EQ(s.stats().strayAfter, 1u);
    EXPECT_EQ(s.stats().strayBytes, 4u);
    EXPECT_TRUE(statsLine(s.stats())
                    .endsWith(" delayed 0 stray-before 1 stray-inside 1 stray-after 1 "
                              "stray-bytes 4"));
}

}  // namespace

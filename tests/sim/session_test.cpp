// A session on a clock of the test's own: framing across chunks, noise, the
// half-duplex order, delays, pacing, and seeded faults.
#include <gtest/gtest.h>

#include <QtCore/QVector>

#include "sim/session.h"
#include "tests/sim/frames.h"

using namespace xgtsim;
using namespace simtest;

namespace {

const qint64 kMs = 1000;
const QByteArray kReadH0 = linkFrame("rh00000002");  // word 0 of h
const QByteArray kReplyH0 = reply("r3412");

class SessionTest : public ::testing::Test {
protected:
    SessionTest() { plc.station(0).setWord('h', 0, 0x1234); }
    Plc plc;
};

TEST_F(SessionTest, RequestsInOneChunkAreAnsweredInOrder)
{
    Session s(plc, SessionConfig());
    s.receive(kReadH0 + linkFrame("wh000000020100") + kReadH0, 0);
    EXPECT_EQ(s.takeDue(0), kReplyH0 + "\x06w77\x03" + reply("r0100"));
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
              "corrupted 0 truncated 0 delayed 0");
}

}  // namespace

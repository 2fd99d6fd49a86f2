// The communication cycle: which request goes out next, the burst limits,
// the idle turn, the frame in flight, and requests that no builder frames.
#include "support/driver_fixture.h"
#include "support/exchange.h"
#include "support/replies.h"

namespace {

class Cycle : public DriverTest {
protected:
    // A turn with nothing to send: no frame, both burst counters reset,
    // cycleDone set.
    void expectIdleTurn()
    {
        info.cycleDone = 0;
        EXPECT_EQ(ComCommunication(), nullptr);
        EXPECT_EQ(PLC_driver.writeBurst, 0);
        EXPECT_EQ(PLC_driver.onceBurst, 0);
        EXPECT_EQ(info.cycleDone, 1);
    }
};

TEST_F(Cycle, SevenWritesTwoOnceReadsThreeReadsGoOutInOrder)
{
    const char* writes[] = {"W1", "W2", "W3", "W4", "W5", "W6", "W7"};
    for (int i = 0; i < 7; ++i)
        queueWrite(writes[i], i + 1);
    queueOnceRead("O1", 101, 1, 0, 1);
    queueOnceRead("O2", 102, 1, 0, 2);
    queueRead("R1", 201);
    queueRead("R2", 202);
    queueRead("R3", 203);

    EXPECT_EQ(goodExchanges(14), "W1 W2 W3 W4 W5 O1 O2 R1 W6 W7 R2 R3 R1 R2");
    EXPECT_TRUE(PLC_driver.writeList.isEmpty());
    EXPECT_TRUE(PLC_driver.onceReadList.isEmpty());
    EXPECT_EQ(names(PLC_driver.readList), "R3 R1 R2");
}

TEST_F(Cycle, IdleTurnResetsCountersAndKeepsCurrentList)
{
    info.cycleDone = 0;
    EXPECT_EQ(ComCommunication(), nullptr);
    EXPECT_EQ(info.cycleDone, 1);
    EXPECT_EQ(PLC_driver.currentList, 100);

    queueWrite("W1", 1);
    queueWrite("W2", 2);
    queueWrite("W3", 3);
    queueOnceRead("O1", 10, 1, 0, 1);
    queueOnceRead("O2", 11, 1, 0, 2);
    EXPECT_EQ(goodExchanges(5), "W1 W2 W3 O1 O2");
    EXPECT_EQ(PLC_driver.writeBurst, 3);
    EXPECT_EQ(PLC_driver.onceBurst, 2);

    expectIdleTurn();
    EXPECT_EQ(PLC_driver.currentList, 2);
    EXPECT_TRUE(PLC_driver.protocolList.isEmpty());
}

TEST_F(Cycle, FrameInFlightIsReturnedAgainUntilTheExchangeEnds)
{
    info.retryLimit = 3;
    queueWrite("W1", 1);
    queueRead("R1", 2);
    Protocol* first = ComCommunication();
    ASSERT_NE(first, nullptr);
    const QByteArray frame = first->frame;
    EXPECT_EQ(ComCommunication(), first);
    EXPECT_EQ(ComCommunication(), first);
    EXPECT_EQ(PLC_driver.writeBurst, 1);
    EXPECT_EQ(PLC_driver.currentList, 1);

    QByteArray bad = writeReply();
    bad[2] = 'X';
    EXPECT_EQ(DataCom(&bad, bad.size())->result, 0);
    Protocol* again = ComCommunication();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->frame, frame);
    EXPECT_EQ(PLC_driver.protocolList.size(), 1);
    EXPECT_EQ(PLC_driver.writeBurst, 1);
    EXPECT_EQ(PLC_driver.writeList.size(), 1);

    QByteArray good = writeReply();
    EXPECT_EQ(DataCom(&good, good.size())->result, 1);
    EXPECT_EQ(goodExchange(), "R1");
}

TEST_F(Cycle, FullWriteBurstWithNothingElseGivesOneIdleTurn)
{
    const char* writes[] = {"W1", "W2", "W3", "W4", "W5", "W6"};
    for (int i = 0; i < 6; ++i)
        queueWrite(writes[i], i + 1);
    EXPECT_EQ(goodExchanges(5), "W1 W2 W3 W4 W5");
    EXPECT_EQ(PLC_driver.writeBurst, 5);

    expectIdleTurn();
    EXPECT_EQ(names(PLC_driver.writeList), "W6");
    EXPECT_EQ(goodExchange(), "W6");
}

TEST_F(Cycle, FullOnceReadBurstGivesWayToOneCyclicRead)
{
    const char* reads[] = {"O1", "O2", "O3", "O4", "O5", "O6"};
    for (int i = 0; i < 6; ++i)
        queueOnceRead(reads[i], 10 + i, 1, 0, i);
    queueRead("R1", 100);
    EXPECT_EQ(goodExchanges(5), "O1 O2 O3 O4 O5");
    EXPECT_EQ(PLC_driver.onceBurst, 5);

    Protocol* p = ComCommunication();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->var.name, "R1");
    EXPECT_EQ(PLC_driver.currentList, 0);
    EXPECT_EQ(PLC_driver.onceBurst, 0);
    EXPECT_EQ(PLC_driver.writeBurst, 0);
    QByteArray r = replyTo(*p, Reply::Good);
    DataCom(&r, r.size());
    EXPECT_EQ(goodExchange(), "O6");
}

// The builder follows ComInfo.remoteMode at the moment of the choice; the
// request's own remoteMode field plays no part.
struct BuilderCase {
    const char* name;
    int remoteMode;
    int rwMode;
    bool linkFrame;
    size_t notifies;
};
void PrintTo(const BuilderCase& c, std::ostream* os) { *os << c.name; }

const BuilderCase kBuilderCases[] = {
    {"link_write", 0, 1, true, 1},
    {"relay_write", 1, 1, false, 0},
    {"link_read", 0, 0, true, 0},
    {"relay_read", 1, 0, false, 0},
};

class Builder : public DriverTest, public ::testing::WithParamInterface<BuilderCase> {};

TEST_P(Builder, FollowsTheCurrentRemoteMode)
{
    const BuilderCase& c = GetParam();
    info.remoteMode = c.remoteMode;
    RW_VAR v = request(c.name, c.rwMode, 4, 1, 2);
    v.remoteMode = !c.remoteMode;
    if (c.rwMode == 1)
        AddListWriteVar(&v, 0);
    else
        AddListReadVar(&v);
    Protocol* p = ComCommunication();
    ASSERT_NE(p, nullptr);
    if (c.linkFrame) {
        EXPECT_EQ(p->frame.at(0), '\x02');
        EXPECT_EQ(p->frame.at(1), c.rwMode ? 'w' : 'r');
    } else {
        EXPECT_EQ(static_cast<unsigned char>(p->frame.at(0)), p->frame.size());
    }
    EXPECT_EQ(notifyCalls.size(), c.notifies);
}

INSTANTIATE_TEST_SUITE_P(Cycle, Builder, ::testing::ValuesIn(kBuilderCases),
                         [](const ::testing::TestParamInfo<BuilderCase>& i) { return i.param.name; });

TEST_F(Cycle, UnframedWriteIsRetiredAndTheNextOneGoesOut)
{
    RW_VAR bad = request("W17", 1, 3, 1, 7);
    bad.type = 17;
    AddListWriteVar(&bad, 0);
    queueWrite("W1", 1, 3);

    Protocol* p = ComCommunication();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->var.name, "W1");
    EXPECT_EQ(names(PLC_driver.writeList), "W1");
    EXPECT_EQ(PLC_driver.writeBurst, 2);
    // On the link a write's turn tells the host, framed or not, so its
    // retirement adds no second call.
    EXPECT_EQ(notifiedConnNos(), (std::vector<int>{7, 3}));
}

TEST_F(Cycle, UnframedWritesStillCountAsTurns)
{
    for (int i = 0; i < 6; ++i) {
        RW_VAR bad = request("W17", 1, i, 1, i);
        bad.type = 17;
        AddListWriteVar(&bad, 1);
    }
    info.cycleDone = 0;
    EXPECT_EQ(ComCommunication(), nullptr);
    EXPECT_EQ(PLC_driver.writeList.size(), 1);
    EXPECT_EQ(PLC_driver.writeBurst, 0);
    EXPECT_EQ(info.cycleDone, 1);
    EXPECT_EQ(ComCommunication(), nullptr);
    EXPECT_TRUE(PLC_driver.writeList.isEmpty());
}

TEST_F(Cycle, UnframedOnceReadIsRetiredWithItsCompletion)
{
    info.callbackArg = 77;
    RW_VAR bad = request("O17", 0, 0, 40, 4);
    bad.type = 17;
    bad.addrText = "5";
    bad.userTag = 9;
    ASSERT_EQ(AddListOnceReadVar(&bad, 0), 2);  // pieces (0, 32) and (32, 8)
    queueOnceRead("O1", 10, 1, 0, 1);

    Protocol* p = ComCommunication();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->var.name, "O1");
    EXPECT_EQ(onceCalls, (std::vector<OnceReadDoneCall>{{77, 4, 9, 2}}));
    EXPECT_EQ(notifiedConnNos(), (std::vector<int>{4, 4}));
    EXPECT_EQ(names(PLC_driver.onceReadList), "O1");
}

TEST_F(Cycle, UnframedRemoteOnceReadGetsNoCompletion)
{
    RW_VAR bad = request("O17", 0, 0, 1, 4);
    bad.type = 17;
    bad.addrText = "5";
    bad.linkId = 2;
    AddListOnceReadVar(&bad, 0);
    EXPECT_EQ(ComCommunication(), nullptr);
    EXPECT_TRUE(onceCalls.empty());
    EXPECT_EQ(notifiedConnNos(), (std::vector<int>{4}));
    EXPECT_TRUE(PLC_driver.onceReadList.isEmpty());
}

struct UnframedReadCase {
    const char* name;
    int type;
    int count;
};
void PrintTo(const UnframedReadCase& c, std::ostream* os) { *os << c.name; }

const UnframedReadCase kUnframedReads[] = {
    {"type_17", 17, 1},
    {"count_past_127", 8, 128},
};

class UnframedRead : public DriverTest, public ::testing::WithParamInterface<UnframedReadCase> {};

TEST_P(UnframedRead, MovesToTheEnd)
{
    const UnframedReadCase& c = GetParam();
    RW_VAR bad = request("Rx", 0, 0, c.count, 5);
    bad.type = c.type;
    AddListReadVar(&bad);
    queueRead("R1", 1);
    Protocol* p = ComCommunication();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->var.name, "R1");
    EXPECT_EQ(names(PLC_driver.readList), "R1 Rx");
    EXPECT_EQ(notifiedConnNos(), (std::vector<int>{5}));
    QByteArray r = replyTo(*p, Reply::Good);
    DataCom(&r, r.size());
    EXPECT_EQ(goodExchange(), "R1");
    EXPECT_EQ(notifiedConnNos(), (std::vector<int>{5, 5}));
}

INSTANTIATE_TEST_SUITE_P(Cycle, UnframedRead, ::testing::ValuesIn(kUnframedReads),
                         [](const ::testing::TestParamInfo<UnframedReadCase>& i) { return i.param.name; });

TEST_F(Cycle, LoneUnframedCyclicReadGivesNullOncePerCall)
{
    RW_VAR bad = request("Rx", 0, 0, 1, 5);
    bad.type = 17;
    AddListReadVar(&bad);
    EXPECT_EQ(ComCommunication(), nullptr);
    EXPECT_EQ(ComCommunication(), nullptr);
    EXPECT_EQ(notifiedConnNos(), (std::vector<int>{5, 5}));
    EXPECT_EQ(names(PLC_driver.readList), "Rx");
}

TEST_F(Cycle, RelayFramesEveryTypeButRetiresAnOverlongWrite)
{
    info.remoteMode = 1;
    RW_VAR read17 = request("R17", 0, 0, 1);
    read17.type = 17;
    AddListReadVar(&read17);
    RW_VAR tooLong = request("Wlong", 1, 0, 117, 6);  // 234 data bytes
    AddListWriteVar(&tooLong, 0);

    Protocol* p = ComCommunication();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->var.name, "R17");
    EXPECT_TRUE(PLC_driver.writeList.isEmpty());
    EXPECT_EQ(notifiedConnNos(), (std::vector<int>{6}));
    EXPECT_EQ(PLC_driver.areaH[0], 0);  // the unsent write never reached the image
}

}  // namespace

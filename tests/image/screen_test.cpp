// Screen access: reads come out of the image; writes go into it, and while
// the link runs they are queued in pieces of at most maxWords words.
#include "support/driver_fixture.h"
#include "support/exchange.h"

namespace {

// Word i of the pattern is 0x8000 + 0x101 * i, so every chunk is told apart
// by its data and no word is 0.
QByteArray wordPattern(int words)
{
    // Each word goes out low byte first, so i = 3 gives the bytes 03 83, the word 0x8303. From i =
    // 128 on the high byte no longer fits a char and wraps to 0x00, so callers that compare values
    // stay below 128 words.
    QByteArray out;
    for (int i = 0; i < words; ++i) {
        out.append(char(i));
        out.append(char(0x80 + i));
    }
    return out;
}

using Screen = DriverTest;

TEST_F(Screen, WordReadGivesLowByteFirst)
{
    PLC_driver.areaH[10] = 0x1234;
    PLC_driver.areaH[11] = 0xABCD;
    QByteArray out;
    // Word address text is decimal: "10" is index 10.
    EXPECT_EQ(GetRegisterData("", 8, "10", 0, &out, 2), 1);
    EXPECT_EQ(out, bytes({0x34, 0x12, 0xCD, 0xAB}));
}

TEST_F(Screen, BitReadGivesOneByteABit)
{
    PLC_driver.areaH[2] = 0x000A;  // bits 33 and 35
    QByteArray out;
    // Bit address text is a word number followed by one hex bit digit, so "21" is 2 * 16 + 1 = 33.
    // The three bits 33 to 35 of 0x000A come out as 1, 0, 1.
    EXPECT_EQ(GetRegisterData("", 0, "21", 0, &out, 3), 1);
    EXPECT_EQ(out, bytes({1, 0, 1}));
}

TEST_F(Screen, ReadKeepsTheBytesPastThoseItStores)
{
    PLC_driver.areaI[0] = 0x0201;
    // The buffer is longer than the two bytes read, which shows that the read neither shortens nor
    // clears it.
    QByteArray out(6, '\x77');
    EXPECT_EQ(GetRegisterData("", 9, "0", 0, &out, 1), 1);
    EXPECT_EQ(out, bytes({0x01, 0x02, 0x77, 0x77, 0x77, 0x77}));
}

TEST_F(Screen, ReadsThatStoreNothing)
{
    // Text that gives no address returns 0. A type without an area, a count below 1 or a start
    // past the area returns 1, and the buffer is still left as it was.
    struct Case {
        const char* name;
        int type;
        const char* addrText;
        int count;
        int result;
    } const cases[] = {
        {"empty_address_text", 0, "", 1, 0},
        {"negative_address", 8, "-4", 1, 0},
        {"type_17", 17, "0", 2, 1},
        {"count_0", 8, "0", 0, 1},
        {"count_negative", 8, "0", -3, 1},
        {"start_past_the_area", 16, "128", 2, 1},
    };
    // Nonzero words at the two ends would show up in the output if a bad address were moved to the
    // nearest valid word instead of being refused.
    PLC_driver.areaH[0] = 0x1111;
    PLC_driver.areaO[127] = 0x2222;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out("keep");
        EXPECT_EQ(GetRegisterData("", c.type, c.addrText, 0, &out, c.count), c.result);
        EXPECT_EQ(out, "keep");
    }
    EXPECT_EQ(GetRegisterData("", 8, "0", 0, nullptr, 1), 0);
}

TEST_F(Screen, WriteWithTheLinkStoppedGoesOnlyIntoTheImage)
{
    info.runMode = 0;
    QByteArray data = bytes({0x34, 0x12, 0xCD, 0xAB});
    EXPECT_EQ(SetRegisterData("s", 9, "0", 0, &data, 2, 1, 2), 1);
    EXPECT_EQ(PLC_driver.areaI[0], 0x1234);
    EXPECT_EQ(PLC_driver.areaI[1], 0xABCD);
    EXPECT_TRUE(PLC_driver.writeList.isEmpty());

    // The byte 2 does not set its bit, so bits 0 and 2 of word 2 give 0x0005.
    QByteArray bits = bytes({1, 2, 1});
    EXPECT_EQ(SetRegisterData("s", 1, "20", 0, &bits, 3, 1, 2), 1);  // bit positions 32..34
    EXPECT_EQ(PLC_driver.areaI[2], 0x0005);

    QByteArray three = bytes({0x01, 0x02, 0x03});
    EXPECT_EQ(SetRegisterData("s", 9, "5", 0, &three, 2, 1, 2), 1);
    EXPECT_EQ(PLC_driver.areaI[5], 0x0201);
    EXPECT_EQ(PLC_driver.areaI[6], 0);  // its second byte is missing
    // Here a type without an area still returns 1; while the link runs the same write returns 0.
    EXPECT_EQ(SetRegisterData("s", 17, "0", 0, &data, 2, 1, 2), 1);
    EXPECT_EQ(SetRegisterData("s", 0, "", 0, &data, 2, 1, 2), 0);
}

TEST_F(Screen, WriteWithTheLinkRunningIsQueuedInChunksOfMaxWords)
{
    info.runMode = 2;
    info.maxWords = 16;
    info.defaultStation = 1;
    QByteArray data = wordPattern(40);
    // A call that queues something returns the length of writeList after it, which is 3 here
    // because the list was empty: 40 words make chunks of 16, 16 and 8.
    EXPECT_EQ(SetRegisterData("name", 13, "100", 7, &data, 40, 3, 4), 3);

    const QList<RW_VAR>& w = PLC_driver.writeList;
    ASSERT_EQ(w.size(), 3);
    const int addrs[] = {100, 116, 132};
    const int counts[] = {16, 16, 8};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w[i].addr, addrs[i]);
        EXPECT_EQ(w[i].count, counts[i]);
        // A full chunk is 16 words or 32 bytes, so chunk i starts at byte 32 * i of the caller's
        // data.
        EXPECT_EQ(w[i].data, data.mid(32 * i, 2 * counts[i]));
        EXPECT_EQ(w[i].type, 13);
        EXPECT_EQ(w[i].rwMode, 1);
        EXPECT_EQ(w[i].connNo, 3);
        EXPECT_EQ(w[i].userTag, 4);
        EXPECT_EQ(w[i].linkId, 1);
        // The station passed was 7; the request carries defaultStation instead.
        EXPECT_EQ(w[i].station, 1);
        EXPECT_EQ(w[i].relayTarget, 0);
        EXPECT_EQ(w[i].name, "name");
        EXPECT_EQ(w[i].addrText, "100");
    }
    // With the link healthy the image waits for the frame to be built.
    EXPECT_EQ(PLC_driver.areaA[100], 0);
    // Building the frame for the first request copies that chunk alone into the image, words 100
    // to 115. Word 116 belongs to the second chunk and is still 0.
    Protocol* p = ComCommunication();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PLC_driver.areaA[100], 0x8000);
    EXPECT_EQ(PLC_driver.areaA[116], 0);
}

struct ChunkCase {
    const char* name;
    int maxWords;
    int remoteMode;
    int count;
    std::vector<int> counts;
};
void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

// The limit is forced into 1 to 127, and to at most 116 when remoteMode is 1. So 130 words at a
// setting of 200 become 127 + 3, and 120 relayed words become 116 + 4.
const ChunkCase kChunkCases[] = {
    {"exact_multiple", 16, 0, 32, {16, 16}},
    {"max_words_0_is_1", 0, 0, 3, {1, 1, 1}},
    {"max_words_above_127", 200, 0, 130, {127, 3}},
    {"relay_at_most_116", 127, 1, 120, {116, 4}},
};

class ScreenChunks : public DriverTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(ScreenChunks, FollowTheCutMaxWords)
{
    const ChunkCase& c = GetParam();
    info.runMode = 2;
    info.maxWords = c.maxWords;
    info.remoteMode = c.remoteMode;
    QByteArray data = wordPattern(c.count);
    // Just the chunk sizes are checked below, so it does not matter that the 130-word pattern
    // wraps in its last words.
    SetRegisterData("", 8, "0", 0, &data, c.count, 0, 0);
    std::vector<int> counts;
    for (const RW_VAR& v : PLC_driver.writeList)
        counts.push_back(v.count);
    EXPECT_EQ(counts, c.counts);
}

// The case name becomes part of the test name, so names must be unique and keep to letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Screen, ScreenChunks, ::testing::ValuesIn(kChunkCases),
                         [](const ::testing::TestParamInfo<ChunkCase>& i) { return i.param.name; });

TEST_F(Screen, BitWriteWithTheLinkRunningIsOneRequestPerBit)
{
    info.runMode = 2;
    QByteArray data = bytes({1, 0, 1});
    // "14" is word 1, bit digit 4, so 1 * 16 + 4 = 20. A bit whose byte is 0 gets its request too,
    // as it has to be cleared at the other end.
    EXPECT_EQ(SetRegisterData("", 3, "14", 0, &data, 3, 0, 0), 3);  // bit positions 20..22
    const QList<RW_VAR>& w = PLC_driver.writeList;
    ASSERT_EQ(w.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w[i].addr, 20 + i);
        EXPECT_EQ(w[i].count, 1);
        EXPECT_EQ(w[i].data, data.mid(i, 1));
    }
    // Bits 20 to 22 lie in word 1, which stays unchanged while the link is healthy.
    EXPECT_EQ(PLC_driver.areaK[1], 0);
}

TEST_F(Screen, MissingBytesAreQueuedAsZero)
{
    info.runMode = 2;
    QByteArray three = bytes({0x01, 0x02, 0x03});
    // A queued request must carry all its bytes, so the fourth is filled with 0. With the link
    // stopped, the incomplete word is skipped instead.
    EXPECT_EQ(SetRegisterData("", 8, "0", 0, &three, 2, 0, 0), 1);
    EXPECT_EQ(PLC_driver.writeList[0].data, bytes({0x01, 0x02, 0x03, 0x00}));
    // The result 3 counts the word request still in the list plus the two new bit requests. Null
    // data queues zeros.
    EXPECT_EQ(SetRegisterData("", 0, "0", 0, nullptr, 2, 0, 0), 3);
    EXPECT_EQ(PLC_driver.writeList[1].data, bytes({0}));
    EXPECT_EQ(PLC_driver.writeList[2].data, bytes({0}));
}

TEST_F(Screen, QueuesOnlyThePartInsideTheArea)
{
    info.runMode = 2;
    QByteArray data = wordPattern(20);
    // The area has 128 words, so 120 + 20 is cut to the 8 words 120 to 127, with the first 16
    // bytes of data.
    EXPECT_EQ(SetRegisterData("", 16, "120", 0, &data, 20, 0, 0), 1);
    ASSERT_EQ(PLC_driver.writeList.size(), 1);
    EXPECT_EQ(PLC_driver.writeList[0].addr, 120);
    EXPECT_EQ(PLC_driver.writeList[0].count, 8);
    EXPECT_EQ(PLC_driver.writeList[0].data, data.left(16));
    // A call that queues nothing returns 0, even though the list still holds the earlier request.
    EXPECT_EQ(SetRegisterData("", 16, "128", 0, &data, 2, 0, 0), 0);
}

TEST_F(Screen, RunningWritesThatQueueNothing)
{
    info.runMode = 2;
    QByteArray data = wordPattern(2);
    EXPECT_EQ(SetRegisterData("", 8, "0", 0, &data, 0, 0, 0), 0);
    EXPECT_EQ(SetRegisterData("", 0, "0", 0, &data, -1, 0, 0), 0);
    EXPECT_EQ(SetRegisterData("", 17, "0", 0, &data, 2, 0, 0), 0);
    EXPECT_EQ(SetRegisterData("", 0, "", 0, &data, 2, 0, 0), 0);
    EXPECT_TRUE(PLC_driver.writeList.isEmpty());
    EXPECT_EQ(PLC_driver.areaH[0], 0);
}

// After a failed attempt the screen sees its write at once, every chunk.
TEST_F(Screen, WriteWhileTheLinkHasFailedGoesIntoTheImageToo)
{
    info.runMode = 2;
    info.maxWords = 16;
    info.retryLimit = 5;
    queueRead("R", 0);
    ASSERT_NE(ComCommunication(), nullptr);
    QByteArray none;
    // One empty reply is enough to set commFailed, although retryLimit is 5. The writes below
    // depend on that flag to reach the image at once.
    ASSERT_EQ(DataCom(&none, 0)->result, 0);
    ASSERT_EQ(PLC_driver.commFailed, 1);

    QByteArray data = wordPattern(40);
    EXPECT_EQ(SetRegisterData("", 9, "100", 0, &data, 40, 0, 0), 3);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(PLC_driver.areaI[100 + i], 0x8000 + i * 0x101) << i;
    QByteArray bits = bytes({1, 1});
    // The three word chunks are still queued, so two bits bring the list to 5. Types 1 and 9 share
    // areaI, which is why the bits appear in its word 0.
    EXPECT_EQ(SetRegisterData("", 1, "0", 0, &bits, 2, 0, 0), 5);
    EXPECT_EQ(PLC_driver.areaI[0], 0x0003);
}

TEST_F(Screen, StationIsTheDefaultInSingleStationMode)
{
    info.runMode = 2;
    info.defaultStation = 1;
    QByteArray data = wordPattern(1);
    // A word write and a bit write are both tried, since both must replace the argument 7 with
    // defaultStation.
    SetRegisterData("", 8, "0", 7, &data, 1, 0, 0);
    SetRegisterData("", 0, "0", 7, &data, 1, 0, 0);
    ASSERT_EQ(PLC_driver.writeList.size(), 2);
    EXPECT_EQ(PLC_driver.writeList[0].station, 1);
    EXPECT_EQ(PLC_driver.writeList[1].station, 1);
}

}  // namespace

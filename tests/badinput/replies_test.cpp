// Bad replies through DataCom: every length the host may hand in (0, 1, 4,
// 5, 10 000, negative), buffers shorter or longer than the length claimed,
// null buffers and bad SUM digits, on the local and on the remote path. A
// failed attempt is repeated and then given up with its own code, and
// neither stores anything; only the bytes up to length are read.
#include "badinput/driver_state.h"
#include "support/driver_fixture.h"
#include "support/exchange.h"
#include "support/replies.h"

#include <climits>
#include <cstring>
#include <memory>

using namespace badinput;

namespace {

enum Outcome { Accepted, BadReply, NoReply, WrongLength };

struct ReplyCase {
    const char* name;
    QByteArray bytes;  // the buffer the host hands in
    int length;        // the length it claims; kSize: the buffer's size
    bool null;         // a null pointer in place of the buffer
    Outcome outcome;
};
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

constexpr int kSize = INT_MIN;
const QByteArray kGood = readReply({0x1234});  // 9 bytes, one word

const ReplyCase kReplies[] = {
    {"Good", kGood, kSize, false, Accepted},
    {"BufferLongerThanLength", kGood + "trailing junk", 9, false, Accepted},
    {"LengthZero", QByteArray(), 0, false, NoReply},
    {"LengthZeroWithBytes", kGood, 0, false, NoReply},
    {"NullLengthZero", QByteArray(), 0, true, NoReply},
    {"LengthOne", QByteArray("\x06", 1), kSize, false, WrongLength},
    {"LengthFour", QByteArray("\x06r34", 4), kSize, false, WrongLength},
    {"LengthFiveWriteReply", writeReply(), kSize, false, WrongLength},
    {"Length10000", replyFrame("r" + QByteArray(9995, '0')), kSize, false, WrongLength},
    {"LengthNegative", kGood, -9, false, WrongLength},
    {"LengthHuge", kGood, INT_MAX, false, WrongLength},
    {"BufferShorterThanLength", kGood.left(8), 9, false, BadReply},
    {"EmptyBufferFullLength", QByteArray(), 9, false, BadReply},
    {"NullFullLength", QByteArray(), 9, true, BadReply},
    {"LowerCaseSum", QByteArray("\x06r34123c\x03"), kSize, false, BadReply},  // SUM is 3C
    {"WrongSum", QByteArray("\x06r341200\x03"), kSize, false, BadReply},
    {"DataDigitChanged", QByteArray(kGood).replace(2, 1, "4"), kSize, false, BadReply},
    {"AllZeroBytes", QByteArray(9, '\0'), kSize, false, BadReply},
};

// The request in flight: a cyclic read of word 5 of area "h", connNo 3.
class HostReply : public DriverTest,
                 public ::testing::WithParamInterface<std::tuple<ReplyCase, bool>> {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        fillImage();
        queueRead("R", 5, 1, 3, remote() ? 2 : 1);
        ASSERT_NE(ComCommunication(), nullptr);
    }
    bool remote() const { return std::get<1>(GetParam()); }
    const ReplyCase& row() const { return std::get<0>(GetParam()); }

    // The row's bytes in a buffer of exactly their size, so that a read past
    // it shows under AddressSanitizer.
    int send()
    {
        const ReplyCase& c = row();
        buffer.reset(new char[size_t(c.bytes.size()) + 1]);
        std::memcpy(buffer.get(), c.bytes.constData(), size_t(c.bytes.size()));
        reply = QByteArray::fromRawData(buffer.get(), c.bytes.size());
        const int length = c.length == kSize ? c.bytes.size() : c.length;
        EXPECT_NE(ComCommunication(), nullptr);  // the same frame again after a repeat
        const int result = DataCom(c.null ? nullptr : &reply, length)->result;
        EXPECT_EQ(reply, c.bytes) << "the reply was changed";
        return result;
    }

    std::unique_ptr<char[]> buffer;
    QByteArray reply;
};

}  // namespace

TEST_P(HostReply, IsRepeatedThenGivenUpWithItsCode)
{
    const ReplyCase& c = row();
    info.retryLimit = 1;
    const DriverState before = captureState();
    const int result = send();
    if (c.outcome == Accepted) {
        EXPECT_EQ(result, remote() ? 100 : 1);
        EXPECT_EQ(PLC_driver.areaH[5], remote() ? before.image[5] : 0x1234);
        EXPECT_TRUE(notifyCalls.empty());
        return;
    }
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(sameImage(before));
    EXPECT_TRUE(sameLists(before));  // the frame stays in flight

    const int base[] = {0, 10, 40, 70};
    EXPECT_EQ(send(), base[c.outcome] + (remote() ? 100 : 0) + 1 + 3);
    EXPECT_TRUE(sameImage(before));
    EXPECT_TRUE(PLC_driver.protocolList.isEmpty());
    EXPECT_EQ(PLC_driver.readList.size(), 1);
    EXPECT_EQ(info.retryCount, 0);
    ASSERT_EQ(notifyCalls.size(), 1u);
    EXPECT_EQ(notifyCalls[0].connNo, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, HostReply, ::testing::Combine(::testing::ValuesIn(kReplies), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<ReplyCase, bool>>& i) {
        return std::string(std::get<0>(i.param).name) + (std::get<1>(i.param) ? "Remote" : "Local");
    });

// A record that accepts any length (replyLength -1, which no builder of this
// driver makes) leaves the length to the reply check: too short is a bad
// reply, and a long good reply stores no more words than were asked for.
TEST_F(DriverTest, AnyLengthRecordLeavesTheLengthToTheCheck)
{
    fillImage();
    RW_VAR r = request("R", 0, 2047, 1);
    r.type = 9;
    AddListReadVar(&r);
    const DriverState before = captureState();

    struct Row {
        QByteArray bytes;
        int result;
    } rows[] = {
        {QByteArray("\x06", 1), 11},
        {QByteArray("\x06r77", 4), 11},
        {QByteArray(5, '\0'), 11},
        {replyFrame("r3412" + QByteArray(9990, 'F')), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes.size());
        ASSERT_NE(ComCommunication(), nullptr);
        PLC_driver.protocolList.first().replyLength = -1;
        QByteArray reply = row.bytes;
        EXPECT_EQ(DataCom(&reply, reply.size())->result, row.result);
    }
    // Only word 2047 of areaI, the one word asked for, changed.
    EXPECT_EQ(PLC_driver.areaI[2047], 0x1234);
    PLC_driver.areaI[2047] = before.image[imageIndex('i', 2047)];
    EXPECT_TRUE(sameImage(before));
}

// Multi-station mode: a failed reply leaves the per-station image alone.
TEST_F(DriverTest, BadRepliesChangeNoStationRecord)
{
    info.multiStation = 1;
    RW_VAR r = request("R", 0, 11263, 2);  // the second word lies past the area
    r.type = 10;
    r.station = 4;
    AddListReadVar(&r);
    ASSERT_NE(ComCommunication(), nullptr);
    QByteArray good = readReply({0x0102, 0x0304});
    DataCom(&good, good.size());
    ASSERT_EQ(PLC_driver.extendList.size(), 1);  // nothing stored past the area

    info.retryLimit = 100;
    const DriverState before = captureState();
    for (const ReplyCase& c : kReplies) {
        if (c.outcome == Accepted)
            continue;
        SCOPED_TRACE(c.name);
        ASSERT_NE(ComCommunication(), nullptr);
        QByteArray reply = c.bytes;
        const int length = c.length == kSize ? reply.size() : c.length;
        EXPECT_EQ(DataCom(c.null ? nullptr : &reply, length)->result, 0);
        EXPECT_TRUE(sameImage(before));
    }
}

// The link read request: frame bytes, the record it goes into, the area
// letters, and the requests that build nothing.
#include <climits>

#include "support/areas.h"
#include "support/driver_fixture.h"
#include "support/records.h"
#include "support/replies.h"

namespace {

// Every field distinct, so a lost or swapped field shows.
RW_VAR request(int type, int addr, int count)
{
    return everyField(0, type, addr, count, bytes({1, 2}));
}

class ReadFrame : public DriverTest {
protected:
    // The frame ReadRegister builds for a request, or a null array if none.
    QByteArray build(int type, int addr, int count)
    {
        // Emptying the list first makes first() the frame of this very call, so a test that looks
        // at the list after build() finds at most the record of its last request.
        PLC_driver.protocolList.clear();
        RW_VAR v = request(type, addr, count);
        ReadRegister(&v);
        return PLC_driver.protocolList.isEmpty() ? QByteArray() : PLC_driver.protocolList.first().frame;
    }
};

// Word address 0x123 is byte address 0x246, sent low byte first as "460200"; four words are eight
// bytes, "08". The ten characters from 'r' on sum to 0x26E, of which the low byte goes out as
// "6E". The reply takes 4 * 4 + 5 = 21 bytes, with 16 data digits from offset 2.
TEST_F(ReadFrame, WorkedExampleFillsTheWholeRecord)
{
    info.framesExpected = 9;
    info.framesDone = 4;
    const RW_VAR v = request(8, 0x123, 4);
    RW_VAR in = v;
    ReadRegister(&in);

    ASSERT_EQ(PLC_driver.protocolList.size(), 1);
    const Protocol& p = PLC_driver.protocolList.first();
    const char expected[] = {0x02, 0x72, 0x68, 0x34, 0x36, 0x30, 0x32, 0x30,
                             0x30, 0x30, 0x38, 0x36, 0x45, 0x03};
    EXPECT_EQ(p.frame, QByteArray(expected, sizeof expected));
    EXPECT_EQ(p.sendLength, 14);
    expectFrameRecord(p, v, 21, 2, 16);
    expectSameRequest(in, v);  // the request itself is left alone
}

TEST_F(ReadFrame, AppendsAfterARecordAlreadyThere)
{
    // An empty record stands in for a request still waiting. The new frame must land behind it at
    // index 1, since a builder that cleared or prepended would upset the order of the queue.
    PLC_driver.protocolList.append(Protocol());
    RW_VAR v = request(9, 0, 1);
    ReadAnalog(&v);
    ASSERT_EQ(PLC_driver.protocolList.size(), 2);
    EXPECT_EQ(PLC_driver.protocolList.at(1).frame, linkFrame("ri00000002"));
}

TEST_F(ReadFrame, CarriesTheAreaLetterOfEveryType)
{
    for (int type = 0; type <= 16; ++type) {
        const QByteArray f = build(type, 0, 1);
        // The size is asserted before the letter is read, because a type that built nothing
        // returns an empty array and at(2) would be out of range. A read frame has 14 bytes
        // whatever its count: STX, ten characters, two SUM digits and ETX.
        ASSERT_EQ(f.size(), 14) << "type " << type;
        EXPECT_EQ(f.at(2), kTypeLetters[type]) << "type " << type;
    }
}

struct ReadCase {
    const char* name;
    int type, addr, count;
    const char* body;  // offsets 1..10
    int replyLength;
};

// Addresses are doubled and cut to three bytes: 0x12345 becomes 0x2468A, sent as "8A4602", and
// 0x800001 becomes 0x1000002, whose top bit is lost, leaving "020000". The largest count, 127,
// gives 254 bytes, "FE", and a reply of 4 * 127 + 5 = 513.
const ReadCase kReadCases[] = {
    {"WorkedExample", 8, 0x123, 4, "rh46020008", 21},
    {"BitTypeSharesWordLetter", 0, 0x123, 4, "rh46020008", 21},
    {"FirstWordOneWord", 8, 0, 1, "rh00000002", 9},
    {"ThreeAddressBytes", 9, 0x12345, 2, "ri8A460204", 13},
    {"HighestByteAddress", 10, 0x7FFFFF, 1, "rjFEFFFF02", 9},
    {"AddressBitsAbove23Dropped", 10, 0x800001, 1, "rj02000002", 9},
    {"CountZero", 8, 0, 0, "rh00000000", 5},
    {"CountLargest", 13, 0x10, 127, "ra200000FE", 513},
    {"TypeO", 16, 3, 1, "ro06000002", 9},
    {"TypeB", 14, 3, 1, "rb06000002", 9},
    {"TypeL", 6, 3, 1, "rl06000002", 9},
};

// ReadFrame is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ReadCases : public ReadFrame, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadCases, BuildsFrame)
{
    const ReadCase& c = GetParam();
    EXPECT_EQ(build(c.type, c.addr, c.count), linkFrame(c.body));
    ASSERT_EQ(PLC_driver.protocolList.size(), 1);
    EXPECT_EQ(PLC_driver.protocolList.first().replyLength, c.replyLength);
    // The five reply bytes that are not data stay the same for any count, so a count of 0 expects
    // 5 and no data.
    EXPECT_EQ(PLC_driver.protocolList.first().dataLength, c.replyLength - 5);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadCases, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& i) { return i.param.name; });

// The two requests differ only in station. It must stay in the stored request, though the frame
// bytes do not show it.
TEST_F(ReadFrame, StationDoesNotReachTheFrame)
{
    RW_VAR a = request(8, 0x40, 3);
    RW_VAR b = a;
    b.station = 200;
    ReadRegister(&a);
    ReadRegister(&b);
    ASSERT_EQ(PLC_driver.protocolList.size(), 2);
    EXPECT_EQ(PLC_driver.protocolList.at(0).frame, PLC_driver.protocolList.at(1).frame);
    EXPECT_EQ(PLC_driver.protocolList.at(1).var.station, 200);
}

struct NoFrameCase {
    const char* name;
    int type, count;
};

// Types without an area, and counts whose byte count would not fit one byte.
const NoFrameCase kNoFrame[] = {
    {"Type17", 17, 1},         {"TypeMinus1", -1, 1},    {"TypeIntMin", INT_MIN, 1},
    {"TypeIntMax", INT_MAX, 1}, {"Count128", 8, 128},     {"CountMinus1", 8, -1},
    {"Count1000", 9, 1000},    {"CountIntMax", 9, INT_MAX}, {"CountIntMin", 9, INT_MIN},
};

class ReadNoFrame : public ReadFrame, public ::testing::WithParamInterface<NoFrameCase> {};

TEST_P(ReadNoFrame, AppendsNothingAndLeavesComInfo)
{
    // Nonzero and different from each other, so a builder that reset, counted up or swapped these
    // before refusing the request would be caught.
    info.framesExpected = 9;
    info.framesDone = 4;
    RW_VAR v = request(GetParam().type, 0, GetParam().count);
    ReadRegister(&v);
    ReadAnalog(&v);
    EXPECT_TRUE(PLC_driver.protocolList.isEmpty());
    EXPECT_EQ(info.framesExpected, 9);
    EXPECT_EQ(info.framesDone, 4);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadNoFrame, ::testing::ValuesIn(kNoFrame),
                         [](const ::testing::TestParamInfo<NoFrameCase>& i) { return i.param.name; });

TEST_F(ReadFrame, NullRequestBuildsNothing)
{
    ReadRegister(nullptr);
    ReadAnalog(nullptr);
    EXPECT_TRUE(PLC_driver.protocolList.isEmpty());
}

TEST_F(ReadFrame, BuildsBeforeTheHostHandsItsSettings)
{
    // The same request as the worked example must give the same bytes here, so building a frame
    // may not depend on ComInfo being there.
    resetDriver();  // no ComInfo yet
    RW_VAR v = request(8, 0x123, 4);
    ReadRegister(&v);
    ASSERT_EQ(PLC_driver.protocolList.size(), 1);
    EXPECT_EQ(PLC_driver.protocolList.first().frame, linkFrame("rh46020008"));
}

}  // namespace

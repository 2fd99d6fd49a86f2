// Relay request frames: the worked examples byte for byte, the records, the
// narrow fields, the local write of Remote_WriteVar and the write that would
// not fit its length byte.
#include "driver/driver_private.h"
#include "support/driver_fixture.h"
#include "support/records.h"

namespace {

// The members stand in the order the frame carries them, so a braced list in a test reads like the
// frame after its length byte.
struct Fields {
    int connNo, rwMode, linkId, station, type, addr, count, relayTarget, relayParam;
};

// Every field distinct, the ones a relay frame carries as given.
RW_VAR request(const Fields& f, const QByteArray& data = QByteArray())
{
    // everyField gets only five of the values; the assignments after it replace the remaining ones
    // that reach the frame.
    RW_VAR v = everyField(f.rwMode, f.type, f.addr, f.count, data);
    v.connNo = f.connNo;
    v.remoteMode = 1;
    v.linkId = f.linkId;
    v.station = f.station;
    v.relayTarget = f.relayTarget;
    v.relayParam = f.relayParam;
    return v;
}

// Upper-case hexadecimal, a space between bytes.
std::string spaced(const QByteArray& b) { return b.toHex(' ').toUpper().toStdString(); }

class RelayFrame : public DriverTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first, so nothing it does to info can undo the remoteMode set after
        // it.
        DriverTest::SetUp();
        info.remoteMode = 1;
    }

    const Protocol& only()
    {
        // Stands in when the list is empty, where first() must not be called: the caller's own
        // checks then fail on an empty record and the test goes on. A fatal ASSERT is no choice
        // here, since it needs a function returning void. The reference returned points into the
        // list and holds only until the list changes.
        static const Protocol none;
        EXPECT_EQ(PLC_driver.protocolList.size(), 1);
        return PLC_driver.protocolList.isEmpty() ? none : PLC_driver.protocolList.first();
    }

};

TEST_F(RelayFrame, ReadWorkedExample)
{
    info.framesExpected = 9;
    info.framesDone = 4;
    const RW_VAR v = request({2, 0, 1, 0, 8, 0x123, 4, 0, 0});
    // The builder gets a copy, so v stays as the untouched reference for the checks below.
    RW_VAR in = v;
    Remote_ReadVar(&in);
    const Protocol& p = only();
    EXPECT_EQ(spaced(p.frame), "16 02 00 01 00 00 08 00 00 01 23 00 04 00 00 00 00 00 00 00 00 49");
    // Four words come back as 4 hex digits each: 16 characters from offset 2, and 5 more bytes
    // around them make 21.
    expectFrameRecord(p, v, 21, 2, 16);
    expectSameRequest(in, v);
}

TEST_F(RelayFrame, ReadWithEveryFieldSet)
{
    // 70000 is 0x11170 and goes out as 00 01 11 70, -1 as four FF bytes. The reply is 4 x 100 + 5
    // = 405 long.
    const RW_VAR v = request({2, 0, 3, 5, 13, 70000, 100, -1, 7});
    RW_VAR in = v;
    Remote_ReadVar(&in);
    const Protocol& p = only();
    EXPECT_EQ(spaced(p.frame), "16 02 00 03 05 00 0D 00 01 11 70 00 64 FF FF FF FF 00 00 00 07 16");
    expectFrameRecord(p, v, 405, 2, 400);
}

TEST_F(RelayFrame, WriteWorkedExample)
{
    info.framesExpected = 9;
    info.framesDone = 4;
    const RW_VAR v = request({1, 1, 1, 0, 9, 0x10, 2, 0, 0}, hex("3412CDAB"));
    RW_VAR in = v;
    Remote_WriteVar(&in);
    const Protocol& p = only();
    EXPECT_EQ(spaced(p.frame),
              "1A 01 01 01 00 00 09 00 00 00 10 00 02 00 00 00 00 00 00 00 00 34 12 CD AB F6");
    EXPECT_EQ(p.sendLength, 26);
    expectFrameRecord(p, v, 5, 0, 0);
    expectSameRequest(in, v);
    // The request is also carried out on the local image. Type 9 lands in areaI, addr counts
    // words, and each word comes low byte first: 34 12 becomes 0x1234.
    EXPECT_EQ(PLC_driver.areaI[0x10], 0x1234);
    EXPECT_EQ(PLC_driver.areaI[0x11], 0xABCD);
}

// write picks the function to call, while fields.rwMode is merely carried into the frame. That is
// how NarrowFieldsCut can go through Remote_ReadVar with rwMode 0x102 and send 02.
struct RelayCase {
    const char* name;
    bool write;
    Fields fields;
    const char* data;      // hex
    const char* frame;     // hex, spaces between bytes
    int replyLength;
};

// Cutting a field for the frame does not cut the reply length: a count of 70000 is sent as 0x1170,
// yet the reply expected is 4 x 70000 + 5 = 280005. A type of 17 is built like the others, for
// reads and writes alike.
const RelayCase kRelayCases[] = {
    {"ConnNo258SendsLowByte", false, {258, 0, 1, 0, 8, 0, 1, 0, 0}, "",
     "16 02 00 01 00 00 08 00 00 00 00 00 01 00 00 00 00 00 00 00 00 22", 9},
    {"Count70000SendsLow16Bits", false, {2, 0, 1, 0, 8, 0, 70000, 0, 0}, "",
     "16 02 00 01 00 00 08 00 00 00 00 11 70 00 00 00 00 00 00 00 00 A2", 280005},
    {"Type17ReadStillBuilt", false, {2, 0, 1, 0, 17, 0, 1, 0, 0}, "",
     "16 02 00 01 00 00 11 00 00 00 00 00 01 00 00 00 00 00 00 00 00 2B", 9},
    {"NegativeTypeAndAddr", false, {0, 0, 1, 0, -1, -2, 1, 0, 0}, "",
     "16 00 00 01 00 FF FF FF FF FF FE 00 01 00 00 00 00 00 00 00 00 11", 9},
    {"NarrowFieldsCut", false, {0x1FF, 0x102, 0x1234, 0x5678, 0x12345, 0, 0, 0, 0}, "",
     "16 FF 02 34 78 23 45 00 00 00 00 00 00 00 00 00 00 00 00 00 00 2B", 5},
    {"WideFieldsWhole", false, {0, 0, 0, 0, 0, 0x01020304, 0, 0x05060708, 0x090A0B0C}, "",
     "16 00 00 00 00 00 00 01 02 03 04 00 00 05 06 07 08 09 0A 0B 0C 64", 5},
    {"WriteEmptyData", true, {1, 1, 1, 0, 9, 0x10, 0, 0, 0}, "",
     "16 01 01 01 00 00 09 00 00 00 10 00 00 00 00 00 00 00 00 00 00 32", 5},
    {"WriteOneBitByte", true, {1, 1, 1, 0, 0, 37, 1, 0, 0}, "01",
     "17 01 01 01 00 00 00 00 00 00 25 00 01 00 00 00 00 00 00 00 00 01 41", 5},
    {"Type17WriteStillBuilt", true, {1, 1, 1, 0, 17, 0, 1, 0, 0}, "0102",
     "18 01 01 01 00 00 11 00 00 00 00 00 01 00 00 00 00 00 00 00 00 01 02 30", 5},
};

// Takes the remote set-up and only() from RelayFrame and adds the table row as parameter.
class RelayCases : public RelayFrame, public ::testing::WithParamInterface<RelayCase> {};

TEST_P(RelayCases, BuildsFrame)
{
    const RelayCase& c = GetParam();
    RW_VAR v = request(c.fields, hex(c.data));
    if (c.write)
        Remote_WriteVar(&v);
    else
        Remote_ReadVar(&v);
    const Protocol& p = only();
    EXPECT_EQ(spaced(p.frame), c.frame);
    EXPECT_EQ(p.replyLength, c.replyLength);
}

// The row's name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, RelayCases, ::testing::ValuesIn(kRelayCases),
                         [](const ::testing::TestParamInfo<RelayCase>& i) { return i.param.name; });

TEST_F(RelayFrame, WriteGoesLocalWhateverTheLinkState)
{
    xgt::setLinkFailed(true);
    RW_VAR v = request({1, 1, 1, 0, 0, 37, 1, 0, 0}, hex("01"));
    Remote_WriteVar(&v);
    EXPECT_EQ(PLC_driver.protocolList.size(), 1);
    // For type 0 addr counts bits: 37 = 2 x 16 + 5, so bit 5 of word 2 is set, 0x0020.
    EXPECT_EQ(PLC_driver.areaH[2], 0x0020);
    EXPECT_TRUE(notifyCalls.empty());  // unlike a link write, no notice
}

TEST_F(RelayFrame, WriteGoesToTheStationImageInMultiStationMode)
{
    info.multiStation = 1;
    RW_VAR v = request({1, 1, 1, 3, 9, 0x10, 2, 0, 0}, hex("3412CDAB"));
    Remote_WriteVar(&v);
    // The shared area must stay untouched; the data is read back from station 3 instead, where
    // "16" is the decimal form of addr 0x10.
    EXPECT_EQ(PLC_driver.areaI[0x10], 0);
    QByteArray out;
    ASSERT_NE(GetRegisterData("", 9, "16", 3, &out, 2), 0);
    EXPECT_EQ(spaced(out), "34 12 CD AB");
}

// A frame's length byte counts to 255: 233 data bytes fit, 234 do not.
TEST_F(RelayFrame, LongestWriteFitsItsLengthByte)
{
    // 117 words need 234 bytes, so 233 leave the last word with half its data. Words 0 to 115 take
    // the first 232 bytes.
    RW_VAR v = request({1, 1, 1, 0, 9, 0, 117, 0, 0}, QByteArray(233, '\x01'));
    Remote_WriteVar(&v);
    const Protocol& p = only();
    ASSERT_EQ(p.frame.size(), 255);
    EXPECT_EQ(quint8(p.frame.at(0)), 255);
    EXPECT_EQ(p.sendLength, 255);
    EXPECT_EQ(PLC_driver.areaI[115], 0x0101);
    EXPECT_EQ(PLC_driver.areaI[116], 0);  // its second byte is missing
}

class RelayTooLong : public RelayFrame, public ::testing::WithParamInterface<int> {};

TEST_P(RelayTooLong, WriteIsNotBuiltNorWrittenLocally)
{
    // Values other than zero show that a refused write leaves both counters alone, neither
    // counting up nor resetting them.
    info.framesExpected = 9;
    info.framesDone = 4;
    // The count stays at 127 while the data grows. With 234 bytes the frame would be 256 long and
    // its length byte would wrap to 0. Had the data gone to the local image, areaI[0] would read
    // 0x0101.
    RW_VAR v = request({1, 1, 1, 0, 9, 0, 127, 0, 0}, QByteArray(GetParam(), '\x01'));
    Remote_WriteVar(&v);
    EXPECT_TRUE(PLC_driver.protocolList.isEmpty());
    EXPECT_EQ(info.framesExpected, 9);
    EXPECT_EQ(info.framesDone, 4);
    EXPECT_EQ(PLC_driver.areaI[0], 0);
    EXPECT_TRUE(notifyCalls.empty());  // only the cycle retires it, and tells the host
}

INSTANTIATE_TEST_SUITE_P(DataBytes, RelayTooLong, ::testing::Values(234, 235, 254, 1000, 70000));

TEST_F(RelayFrame, NullRequestBuildsNothing)
{
    // Both calls have to come back without touching the pointer.
    Remote_ReadVar(nullptr);
    Remote_WriteVar(nullptr);
    EXPECT_TRUE(PLC_driver.protocolList.isEmpty());
}

TEST_F(RelayFrame, NegativeCountDoesNotOverflow)
{
    RW_VAR v = request({2, 0, 1, 0, 8, 0, -1, 0, 0});
    Remote_ReadVar(&v);
    const Protocol& p = only();
    // The frame carries the low 16 bits of -1, whereas the reply figures below use the full signed
    // value.
    EXPECT_EQ(spaced(p.frame.mid(11, 2)), "FF FF");
    EXPECT_EQ(p.replyLength, 1);   // 4 x -1 + 5
    EXPECT_EQ(p.dataLength, -4);
}

}  // namespace

// The link write requests: bit and word frames, their records, words missing
// from the data, counts that do not fit, and what WriteRegister does around
// the builders (host notice, local write).
#include <climits>
#include <vector>

#include "driver/driver_private.h"
#include "support/areas.h"
#include "support/driver_fixture.h"
#include "support/records.h"
#include "support/replies.h"

namespace {

// Every field distinct, so a lost or swapped field shows; connNo 3.
RW_VAR request(int type, int addr, int count, const QByteArray& data)
{
    return everyField(1, type, addr, count, data);
}

class WriteFrame : public DriverTest {
protected:
    // The newest record's frame, or a null array when nothing was built, which then fails the
    // comparison with an expected frame instead of reading from an empty list.
    QByteArray lastFrame() const
    {
        return PLC_driver.protocolList.isEmpty() ? QByteArray() : PLC_driver.protocolList.last().frame;
    }

    // Checks that v produced exactly one record with this frame. A write reply is five bytes and
    // carries no data, hence 5, 0, 0. A failed ASSERT leaves only this helper, and the calling
    // test runs on.
    void expectRecord(const RW_VAR& v, const QByteArray& frame)
    {
        ASSERT_EQ(PLC_driver.protocolList.size(), 1);
        const Protocol& p = PLC_driver.protocolList.first();
        EXPECT_EQ(p.frame, frame);
        expectFrameRecord(p, v, 5, 0, 0);
    }
};

// ---- bit writes ------------------------------------------------------------

TEST_F(WriteFrame, BitSetWorkedExample)
{
    info.framesExpected = 9;
    info.framesDone = 4;
    // Bit address 0x25 is 37, which is bit 5 of word 2. The word's byte address 4 goes out as
    // "040000" and the mask 0x0020, low byte first, as "2000". The characters after STX sum to
    // 0x2BD, so the SUM digits are "BD".
    const RW_VAR v = request(0, 0x25, 1, bytes({1}));
    RW_VAR in = v;
    WriteBool(&in);
    const QByteArray f = QByteArray("\x02") + "oh0400002000" + "BD" + "\x03";
    ASSERT_EQ(f.size(), 16);
    expectRecord(v, f);
}

TEST_F(WriteFrame, BitClearWorkedExample)
{
    // Clearing sends 'n' with the inverted mask: every bit but bit 5 is one, 0xFFDF, which goes
    // out as "DFFF".
    const RW_VAR v = request(0, 0x25, 1, bytes({0}));
    RW_VAR in = v;
    WriteBool(&in);
    expectRecord(v, QByteArray("\x02") + "nh040000DFFF" + "10" + "\x03");
}

struct BitCase {
    const char* name;
    int type, addr, count;
    QByteArray data;
    const char* body;  // offsets 1..12
};

// The address splits into word addr / 16 and bit addr % 16: 31 is bit 15 of word 1, so byte
// address 2 and mask 0x8000, sent as "0080". Only a first data byte of exactly 1 sets the bit; 2,
// 0xFF and empty data all clear it. The count plays no part, not even one that a word write would
// refuse.
const BitCase kBitCases[] = {
    {"SetBit15", 0, 31, 1, bytes({1}), "oh0200000080"},
    {"ClearBit0", 0, 0, 1, bytes({0}), "nh000000FEFF"},
    {"ClearBit15", 1, 31, 1, bytes({0}), "ni020000FF7F"},
    {"SetBit0", 1, 16, 1, bytes({1}), "oi0200000100"},
    {"SetBit8", 2, 8, 1, bytes({1}), "oj0000000001"},
    {"ByteTwoClears", 0, 0x25, 1, bytes({2}), "nh040000DFFF"},
    {"Byte0xFFClears", 0, 0x25, 1, bytes({0xFF}), "nh040000DFFF"},
    {"EmptyDataClears", 0, 0x25, 1, QByteArray(), "nh040000DFFF"},
    {"OnlyFirstByteCounts", 0, 0x25, 1, bytes({1, 0, 0}), "oh0400002000"},
    {"CountIgnored", 0, 0x25, 5, bytes({1}), "oh0400002000"},
    {"CountOutOfRangeIgnored", 0, 0x25, 1000, bytes({1}), "oh0400002000"},
    {"ThreeAddressBytes", 3, 0x12345 * 16 + 3, 1, bytes({1}), "ok8A46020800"},
    {"LetterL", 6, 3, 1, bytes({1}), "ol0000000800"},
    {"LetterM", 7, 3, 1, bytes({1}), "om0000000800"},
};

class BitCases : public WriteFrame, public ::testing::WithParamInterface<BitCase> {};

TEST_P(BitCases, BuildsFrame)
{
    const BitCase& c = GetParam();
    RW_VAR v = request(c.type, c.addr, c.count, c.data);
    // WriteBool is called directly, so these rows cover the frame alone; the notice and the local
    // write belong to WriteRegister and are tested further down.
    WriteBool(&v);
    EXPECT_EQ(lastFrame(), linkFrame(c.body));
}

INSTANTIATE_TEST_SUITE_P(Table, BitCases, ::testing::ValuesIn(kBitCases),
                         [](const ::testing::TestParamInfo<BitCase>& i) { return i.param.name; });

TEST_F(WriteFrame, LettersOfEveryType)
{
    for (int type = 0; type <= 16; ++type) {
        // Without this, a type that built nothing would be judged by the frame of the type before
        // it.
        PLC_driver.protocolList.clear();
        // The data suits both widths: the first byte 1 sets a bit for types 0 to 7, and the two
        // bytes together are the word 0x0001 for types 8 to 16. The word frame is then 4 * 1 + 14
        // = 18 bytes long.
        RW_VAR v = request(type, 0, 1, bytes({1, 0}));
        WriteRegister(&v);
        const QByteArray f = lastFrame();
        ASSERT_EQ(f.size(), type <= 7 ? 16 : 18) << "type " << type;
        EXPECT_EQ(f.at(1), type <= 7 ? 'o' : 'w') << "type " << type;
        EXPECT_EQ(f.at(2), kTypeLetters[type]) << "type " << type;
    }
}

TEST_F(WriteFrame, BuildersRefuseTheOtherWidth)
{
    // Types 8 and 7 lie on either side of the line between words and bits, so a limit that is off
    // by one in either builder lets a frame through.
    RW_VAR word = request(8, 0, 1, bytes({1, 0}));
    WriteBool(&word);
    RW_VAR bit = request(7, 0, 1, bytes({1}));
    WriteAnalog(&bit);
    WriteBool(nullptr);
    WriteAnalog(nullptr);
    EXPECT_TRUE(PLC_driver.protocolList.isEmpty());
}

// ---- word writes -----------------------------------------------------------

TEST_F(WriteFrame, WordWorkedExample)
{
    info.framesExpected = 9;
    info.framesDone = 4;
    // Word address 0x10 is byte address 0x20, and two words are four bytes, "04". The data is
    // already low byte first and goes out in its own order, so the words 0x1234 and 0xABCD appear
    // as "3412" and "CDAB".
    const RW_VAR v = request(9, 0x10, 2, bytes({0x34, 0x12, 0xCD, 0xAB}));
    RW_VAR in = v;
    WriteAnalog(&in);
    const QByteArray f = QByteArray("\x02") + "wi200000043412CDAB" + "3A" + "\x03";
    ASSERT_EQ(f.size(), 22);
    expectRecord(v, f);
}

struct WordCase {
    const char* name;
    int type, addr, count;
    QByteArray data;
    const char* body;  // offsets 1..4c+10
};

// The count, not the data, sets the frame length. Surplus bytes are dropped, and a word goes out
// only if both of its bytes are there: three bytes for two words send "3412" and then "0000", not
// "CD00". A count of 0 still builds a frame, with no words in it.
const WordCase kWordCases[] = {
    {"OneWord", 8, 0, 1, bytes({0x34, 0x12}), "wh000000023412"},
    {"ByteFFUnsigned", 8, 0, 1, bytes({0xFF, 0x80}), "wh00000002FF80"},
    {"LetterO", 16, 1, 1, bytes({1, 0}), "wo020000020100"},
    {"LetterB", 14, 1, 1, bytes({1, 0}), "wb020000020100"},
    {"LetterC", 15, 1, 1, bytes({1, 0}), "wc020000020100"},
    {"ThreeAddressBytes", 13, 0x12345, 1, bytes({0, 0}), "wa8A4602020000"},
    {"AddressBitsAbove23Dropped", 10, 0x800001, 1, bytes({0, 0}), "wj020000020000"},
    {"CountZero", 8, 5, 0, bytes({1, 2}), "wh0A000000"},
    {"ExtraDataIgnored", 8, 0, 1, bytes({1, 2, 3, 4}), "wh000000020102"},
    {"HalfWordGoesOutAsZeros", 9, 0x10, 2, bytes({0x34, 0x12, 0xCD}), "wi2000000434120000"},
    {"NoDataAllZeros", 9, 0x10, 3, QByteArray(), "wi20000006000000000000"},
};

class WordCases : public WriteFrame, public ::testing::WithParamInterface<WordCase> {};

TEST_P(WordCases, BuildsFrame)
{
    const WordCase& c = GetParam();
    RW_VAR v = request(c.type, c.addr, c.count, c.data);
    WriteAnalog(&v);
    const QByteArray f = lastFrame();
    EXPECT_EQ(f, linkFrame(c.body));
    EXPECT_EQ(f.size(), 4 * c.count + 14);
}

INSTANTIATE_TEST_SUITE_P(Table, WordCases, ::testing::ValuesIn(kWordCases),
                         [](const ::testing::TestParamInfo<WordCase>& i) { return i.param.name; });

TEST_F(WriteFrame, LargestCountFillsEveryWord)
{
    QByteArray data;
    // Each word has its own low byte and a high byte above 0x7F, so a repeated, shifted or
    // sign-extended word shows up in the digits.
    for (int i = 0; i < 127; ++i)
        data.append(char(i)).append(char(0xF0));
    RW_VAR v = request(8, 0, 127, data);
    WriteAnalog(&v);
    const QByteArray f = lastFrame();
    ASSERT_EQ(f.size(), 4 * 127 + 14);
    // The byte count follows STX, two letters and six address digits, so it sits at offset 9 and
    // the words start at 11. The last word, index 126, has the low byte 0x7E and reads "7EF0".
    EXPECT_EQ(f.mid(9, 2), QByteArray("FE"));
    EXPECT_EQ(f.mid(11 + 4 * 126, 4), QByteArray("7EF0"));
    // Taking off STX, the two SUM digits and ETX and framing the rest again checks the SUM over
    // the longest body; the body itself is covered by the lines above only in part.
    EXPECT_EQ(f, linkFrame(f.mid(1, f.size() - 4)));
}

// Data held in a buffer of exactly its own bytes, so the sanitizer sees any
// read past it (a QByteArray's own buffer has a terminator and slack).
TEST_F(WriteFrame, ShortDataIsNeverReadPastItsEnd)
{
    for (int have = 0; have <= 8; ++have) {
        // With no bytes one is still allocated, so data() gives a real pointer; the array made
        // from it has length 0 all the same.
        std::vector<char> raw(size_t(have) + (have == 0 ? 1 : 0), '\x11');
        {
            // fromRawData does not copy, so v and the request kept in the record may both point
            // into raw. The inner block ends v first, and the list is emptied before raw is
            // destroyed.
            RW_VAR v = request(9, 0, 4, QByteArray::fromRawData(raw.data(), have));
            WriteAnalog(&v);
        }
        const QByteArray f = lastFrame();
        ASSERT_EQ(f.size(), 30) << "bytes " << have;
        QByteArray words;
        for (int i = 0; i < 4; ++i)
            words += 2 * i + 1 < have ? "1111" : "0000";
        EXPECT_EQ(f.mid(11, 16), words) << "bytes " << have;
        PLC_driver.protocolList.clear();  // drops the copies before raw goes
    }
}

class WordNoFrame : public WriteFrame, public ::testing::WithParamInterface<int> {};

TEST_P(WordNoFrame, CountThatDoesNotFitBuildsNothing)
{
    info.framesExpected = 9;
    info.framesDone = 4;
    // 600 bytes are enough for 128 and even 300 words, so the refusal can only come from the
    // count: 128 words are 256 bytes, one more than the two count digits can express.
    RW_VAR v = request(8, 0, GetParam(), QByteArray(600, '\x01'));
    WriteAnalog(&v);
    EXPECT_TRUE(PLC_driver.protocolList.isEmpty());
    EXPECT_EQ(info.framesExpected, 9);
    EXPECT_EQ(info.framesDone, 4);
}

INSTANTIATE_TEST_SUITE_P(Counts, WordNoFrame, ::testing::Values(128, 300, -1, INT_MAX, INT_MIN));

// ---- WriteRegister ---------------------------------------------------------

struct RegisterCase {
    const char* name;
    int type, addr, count;
    QByteArray data;
    // The link state set before the call. It decides only whether the value is written locally; a
    // frame is appended in either state.
    bool commFailed;
    bool frame;     // a frame is appended
    bool local;     // the value reaches the local data area
};

// Area words touched below: areaH word 2 (bit 37) and areaI words 0x10..0x11.
const RegisterCase kRegisterCases[] = {
    {"BitLinkHealthy", 0, 37, 1, bytes({1}), false, true, true},
    {"BitLinkFailed", 0, 37, 1, bytes({1}), true, true, false},
    {"WordsLinkHealthy", 9, 0x10, 2, bytes({0x34, 0x12, 0xCD, 0xAB}), false, true, true},
    {"WordsLinkFailed", 9, 0x10, 2, bytes({0x34, 0x12, 0xCD, 0xAB}), true, true, false},
    {"Type17", 17, 0x10, 2, bytes({0x34, 0x12, 0xCD, 0xAB}), false, false, false},
    {"TypeMinus1", -1, 0x10, 2, bytes({0x34, 0x12, 0xCD, 0xAB}), false, false, false},
    {"Type17LinkFailed", 17, 0x10, 2, bytes({0x34, 0x12, 0xCD, 0xAB}), true, false, false},
    // No frame fits 128 words: a value that cannot go out is not shown.
    {"CountTooLargeLinkHealthy", 9, 0x10, 128, QByteArray(256, '\x22'), false, false, false},
    {"CountTooLargeLinkFailed", 9, 0x10, 128, QByteArray(256, '\x22'), true, false, false},
};

class RegisterCases : public WriteFrame, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(RegisterCases, NotifiesAndWritesLocallyByLinkState)
{
    const RegisterCase& c = GetParam();
    xgt::setLinkFailed(c.commFailed);
    RW_VAR v = request(c.type, c.addr, c.count, c.data);
    WriteRegister(&v);

    EXPECT_EQ(PLC_driver.protocolList.size(), c.frame ? 1 : 0);
    // One notice is due even when no frame was built. The assert also guards the indexing that
    // follows.
    ASSERT_EQ(notifyCalls.size(), 1u);
    EXPECT_EQ(notifyCalls[0].connNo, 3);
    EXPECT_EQ(notifyCalls[0].one, 1);
    EXPECT_TRUE(notifyCalls[0].listWasEmpty);
    EXPECT_TRUE(notifyCalls[0].driverWasGlobal);
    EXPECT_EQ(xgt::linkFailed(), c.commFailed);  // the builders leave it

    // Type 0 marks the two bit rows. Bit 37 is bit 5 of word 2, so the word becomes 0x0020 when
    // the value is shown.
    if (c.type == 0) {
        EXPECT_EQ(PLC_driver.areaH[2], c.local ? 0x0020 : 0);
    } else if (c.count == 2) {
        EXPECT_EQ(PLC_driver.areaI[0x10], c.local ? 0x1234 : 0);
        EXPECT_EQ(PLC_driver.areaI[0x11], c.local ? 0xABCD : 0);
    } else {
        // The 128-word rows: the first and the last word of the range are checked, so a local
        // write of only part of the refused value would show too.
        EXPECT_EQ(PLC_driver.areaI[0x10], c.local ? 0x2222 : 0);
        EXPECT_EQ(PLC_driver.areaI[0x10 + 127], c.local ? 0x2222 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RegisterCases, ::testing::ValuesIn(kRegisterCases),
                         [](const ::testing::TestParamInfo<RegisterCase>& i) { return i.param.name; });

// The host hears of the frame once it is in protocolList, before the value
// goes into the local data area.
struct Seen {
    // These starting values match none of the expected 1, 0 and 3, so the test fails if the
    // callback never runs.
    int frames = -1;
    unsigned short word = 0xFFFF;
    int connNo = 0;
};
// The callback captures nothing and so leaves its findings here, outside the test. The test resets
// it first, so that a repeated run does not see old results.
Seen seen;

TEST_F(WriteFrame, NoticeFollowsTheFrameAndPrecedesTheLocalWrite)
{
    seen = Seen();
    RegistCallBackFuncIntf(nullptr, [](QList<RW_VAR>*, int connNo, int, LG_XGT_CPU* d) {
        seen.frames = d->protocolList.size();
        // Taken while the callback runs: 0 here and 0x1234 after WriteRegister returns prove that
        // the local write comes second.
        seen.word = d->areaI[0x10];
        seen.connNo = connNo;
    });
    RW_VAR v = request(9, 0x10, 1, bytes({0x34, 0x12}));
    WriteRegister(&v);
    EXPECT_EQ(seen.frames, 1);
    EXPECT_EQ(seen.word, 0);
    EXPECT_EQ(seen.connNo, 3);
    EXPECT_EQ(PLC_driver.areaI[0x10], 0x1234);
}

TEST_F(WriteFrame, EveryCallNotifiesOnce)
{
    for (int i = 0; i < 3; ++i) {
        // The third request has type 40, which has no area, so it must be notified without a
        // frame. The separate connNo values show that the notices come in call order.
        RW_VAR v = request(i == 2 ? 40 : 8, 0, 1, bytes({1, 0}));
        v.connNo = 50 + i;
        WriteRegister(&v);
    }
    ASSERT_EQ(notifyCalls.size(), 3u);
    EXPECT_EQ(notifyCalls[0].connNo, 50);
    EXPECT_EQ(notifyCalls[1].connNo, 51);
    EXPECT_EQ(notifyCalls[2].connNo, 52);
}

TEST_F(WriteFrame, WithoutACallbackStillBuildsAndWrites)
{
    // With no callback registered the notice is skipped, but the frame and the local write must
    // not depend on it.
    RegistCallBackFuncIntf(nullptr, nullptr);
    RW_VAR v = request(9, 0x10, 1, bytes({0x34, 0x12}));
    WriteRegister(&v);
    EXPECT_EQ(PLC_driver.protocolList.size(), 1);
    EXPECT_EQ(PLC_driver.areaI[0x10], 0x1234);
    // A null request adds no record, so the count stays at the one from the call before.
    WriteRegister(nullptr);
    EXPECT_EQ(PLC_driver.protocolList.size(), 1);
}

}  // namespace

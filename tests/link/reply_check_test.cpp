// The reply check: SUM digits at the end of the reply, the kind of the
// request in flight, and replies too short or shorter than they claim.
#include <memory>

#include "support/driver_fixture.h"
#include "support/replies.h"

namespace {

class ReplyCheck : public DriverTest {
protected:
    // Puts a request in flight with the given rwMode.
    void inFlight(int rwMode)
    {
        PLC_driver.protocolList.clear();
        Protocol p;
        p.var.rwMode = rwMode;
        PLC_driver.protocolList.append(p);
    }

    int check(QByteArray reply) { return CheckGetData(&reply, reply.size()); }
};

// A one-word read reply as the worked example has it: "r3412" under the SUM.
const QByteArray kOneWord = QByteArray("\x06") + "r3412" + "3C" + "\x03";

struct ReplyCase {
    const char* name;
    QByteArray reply;
    int rwMode;
    int expected;
};

QByteArray with(QByteArray b, int at, char c)
{
    b[at] = c;
    return b;
}

const ReplyCase kReplyCases[] = {
    {"WriteReplyToWrite", QByteArray("\x06w77\x03"), 1, 2},
    {"WriteReplyToRead", QByteArray("\x06w77\x03"), 0, 1},
    {"ByteOneIsNotExamined", QByteArray("\x06" "Z5A\x03"), 1, 2},
    {"WriteReplyLowerCaseSum", QByteArray("\x06" "z7a\x03"), 1, 0},
    {"WriteReplyWrongDigits", QByteArray("\x06w78\x03"), 1, 0},
    {"OneWordRead", kOneWord, 0, 1},
    {"OneWordReadAsWrite", kOneWord, 1, 2},
    {"LowerCaseSumDigits", with(kOneWord, 7, 'c'), 0, 0},
    {"SumDigitsSwapped", with(with(kOneWord, 6, 'C'), 7, '3'), 0, 0},
    {"ChangedDataDigit", with(kOneWord, 3, '5'), 0, 0},
    {"ChangedByteOne", with(kOneWord, 1, 's'), 0, 0},
    {"SwappedDataDigits", QByteArray("\x06") + "r4312" + "3C" + "\x03", 0, 1},
    {"LeadingByteIgnored", with(kOneWord, 0, '\x15'), 0, 1},
    {"TrailingByteIgnored", with(kOneWord, 8, 'x'), 0, 1},
    {"RwModeTwo", kOneWord, 2, 0},
    {"RwModeMinus1", kOneWord, -1, 0},
    {"RwMode256", kOneWord, 256, 0},
    {"ThreeWords", readReply({0x1234, 0xABCD, 0x00FF}), 0, 1},
    {"NoWords", readReply({}), 0, 1},
};

class ReplyCases : public ReplyCheck, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyCases, Judges)
{
    inFlight(GetParam().rwMode);
    EXPECT_EQ(check(GetParam().reply), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ReplyCases, ::testing::ValuesIn(kReplyCases),
                         [](const ::testing::TestParamInfo<ReplyCase>& i) { return i.param.name; });

TEST_F(ReplyCheck, SumBytesAreCountedUnsigned)
{
    inFlight(0);
    QByteArray covered = "r";
    covered.append("\xF0\xF0", 2);  // 0x72 + 0x1E0 = 0x252
    EXPECT_EQ(check(QByteArray("\x06") + covered + "52" + "\x03"), 1);
}

TEST_F(ReplyCheck, LengthFourOrLessIsAlwaysBad)
{
    inFlight(1);
    // "x00y" would pass as a four-byte reply: its SUM over no bytes is 00.
    QByteArray r("x00y\x03");
    for (int length = -1; length <= 4; ++length)
        EXPECT_EQ(CheckGetData(&r, length), 0) << "length " << length;
}

TEST_F(ReplyCheck, NothingInFlightIsBad)
{
    QByteArray r = writeReply();
    EXPECT_EQ(CheckGetData(&r, r.size()), 0);
}

TEST_F(ReplyCheck, OnlyTheFirstLengthBytesCount)
{
    inFlight(0);
    QByteArray r = kOneWord + "garbage";
    EXPECT_EQ(CheckGetData(&r, kOneWord.size()), 1);
    EXPECT_EQ(CheckGetData(&r, r.size()), 0);
}

TEST_F(ReplyCheck, LeavesTheReplyAlone)
{
    inFlight(0);
    QByteArray r = kOneWord;
    CheckGetData(&r, r.size());
    EXPECT_EQ(r, kOneWord);
}

// Cut a good reply at every length: only its full length passes.
TEST_F(ReplyCheck, TruncationSweep)
{
    inFlight(0);
    const QByteArray good = readReply({0x1234, 0xABCD, 0x0F0F, 0x8001});
    for (int n = 0; n <= good.size(); ++n) {
        QByteArray cut = good.left(n);
        EXPECT_EQ(CheckGetData(&cut, n), n == good.size() ? 1 : 0) << "length " << n;
    }
}

// A buffer shorter than the length it is handed with is a bad reply, and is
// not read past its end. The bytes sit in a heap block of exactly their size
// so the address sanitizer sees any such read.
TEST_F(ReplyCheck, BufferShorterThanLengthIsBadAndNotOverread)
{
    inFlight(0);
    const QByteArray good = readReply({0x1234, 0xABCD});
    for (int n = 0; n <= good.size(); ++n) {
        std::unique_ptr<char[]> exact(new char[size_t(n) + 1]);
        std::copy(good.constData(), good.constData() + n, exact.get());
        QByteArray raw = QByteArray::fromRawData(exact.get(), n);
        EXPECT_EQ(CheckGetData(&raw, good.size()), n == good.size() ? 1 : 0) << "buffer " << n;
        EXPECT_EQ(CheckGetData(&raw, n), n == good.size() ? 1 : 0) << "buffer " << n;
    }
}

TEST_F(ReplyCheck, NullReplyIsBad)
{
    inFlight(0);
    QByteArray empty;
    EXPECT_EQ(CheckGetData(nullptr, 9), 0);
    EXPECT_EQ(CheckGetData(&empty, 9), 0);
    EXPECT_EQ(CheckGetData(&empty, 0), 0);
}

}  // namespace

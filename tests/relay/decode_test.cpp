// A second description of the relay frames: a decoder written here parses
// every frame back into its big-endian fields, over many random requests,
// and the fields must give back the request's low bits.
#include <random>

#include "support/driver_fixture.h"

namespace {

// A frame taken apart. One shorter than 22 bytes leaves these defaults; a longer one has its
// fields filled in even when ok is false, so ok needs checking too.
struct RelayFields {
    bool ok = false;  // length byte, size and SUM agree
    quint32 connNo = 0, rwMode = 0, linkId = 0, station = 0, type = 0, addr = 0, count = 0,
            relayTarget = 0, relayParam = 0;
    QByteArray data;
};

// Bytes enter from the most significant end: 00 01 11 70 gives 0x11170 = 70000. Without the quint8
// cast a byte such as FF could be sign-extended over the bytes before it. The caller keeps at +
// width inside f.
quint32 big(const QByteArray& f, int at, int width)
{
    quint32 v = 0;
    for (int i = 0; i < width; ++i)
        v = v << 8 | quint8(f.at(at + i));
    return v;
}

RelayFields decodeRelay(const QByteArray& f)
{
    RelayFields r;
    // 21 bytes of fixed fields plus SUM; with fewer, the reads below would run past the end.
    if (f.size() < 22)
        return r;
    unsigned sum = 0;
    // Stops before the last byte, which is the SUM itself.
    for (int i = 0; i + 1 < f.size(); ++i)
        sum += quint8(f.at(i));
    r.ok = quint8(f.at(0)) == (f.size() & 0xFF) && quint8(f.at(f.size() - 1)) == (sum & 0xFF);
    r.connNo = big(f, 1, 1);
    r.rwMode = big(f, 2, 1);
    r.linkId = big(f, 3, 1);
    r.station = big(f, 4, 1);
    r.type = big(f, 5, 2);
    r.addr = big(f, 7, 4);
    r.count = big(f, 11, 2);
    r.relayTarget = big(f, 13, 4);
    r.relayParam = big(f, 17, 4);
    r.data = f.mid(21, f.size() - 22);
    return r;
}

class RelayDecode : public DriverTest {
protected:
    // The seed is fixed and gtest builds a new fixture for each test, so a failing round comes up
    // again on the next run.
    std::mt19937 rng{7151u};

    int any()
    {
        // Half the time a small value, else any 32-bit pattern.
        if (std::uniform_int_distribution<int>(0, 1)(rng))
            return std::uniform_int_distribution<int>(-3, 300)(rng);
        return int(quint32(rng()));
    }

    RW_VAR randomRequest(bool write)
    {
        RW_VAR v;
        v.connNo = any();
        v.rwMode = write ? 1 : 0;
        v.linkId = any();
        v.station = any();
        v.type = any();
        v.addr = any();
        // Drawn apart from the data size, so a write's count and its data need not agree here.
        v.count = any();
        v.relayTarget = any();
        v.relayParam = any();
        if (write) {
            // 22 + 233 = 255, the most the length byte can say.
            const int n = std::uniform_int_distribution<int>(0, 233)(rng);
            for (int i = 0; i < n; ++i)
                v.data.append(char(rng() & 0xFF));
        }
        return v;
    }

    void expectFields(const RelayFields& d, const RW_VAR& v)
    {
        EXPECT_TRUE(d.ok);
        // The conversion to quint32 wraps negatives, so -3 in a one-byte field is expected as FD
        // and 300 (0x12C) as 2C.
        EXPECT_EQ(d.connNo, quint32(v.connNo) & 0xFF);
        EXPECT_EQ(d.rwMode, quint32(v.rwMode) & 0xFF);
        EXPECT_EQ(d.linkId, quint32(v.linkId) & 0xFF);
        EXPECT_EQ(d.station, quint32(v.station) & 0xFF);
        EXPECT_EQ(d.type, quint32(v.type) & 0xFFFF);
        EXPECT_EQ(d.addr, quint32(v.addr));
        EXPECT_EQ(d.count, quint32(v.count) & 0xFFFF);
        EXPECT_EQ(d.relayTarget, quint32(v.relayTarget));
        EXPECT_EQ(d.relayParam, quint32(v.relayParam));
        EXPECT_EQ(d.data, v.data);
    }
};

constexpr int kRounds = 3000;

TEST_F(RelayDecode, ReadFramesGiveBackTheRequest)
{
    for (int round = 0; round < kRounds; ++round) {
        // Without this the frames of earlier rounds would pile up and the size check would fail.
        PLC_driver.protocolList.clear();
        RW_VAR v = randomRequest(false);
        Remote_ReadVar(&v);
        ASSERT_EQ(PLC_driver.protocolList.size(), 1);
        const Protocol& p = PLC_driver.protocolList.first();
        SCOPED_TRACE(p.frame.toHex(' ').toStdString());
        ASSERT_EQ(p.frame.size(), 22);
        expectFields(decodeRelay(p.frame), v);
        EXPECT_EQ(p.sendLength, 22);
        // Worked out in unsigned arithmetic because a random count times 4 can overflow an int.
        // The whole count is used, not the 16 bits sent: -1 gives 0xFFFFFFFC + 5, which wraps to
        // 1.
        EXPECT_EQ(p.replyLength, int(4u * quint32(v.count) + 5u));
        EXPECT_EQ(p.dataOffset, 2);
        EXPECT_EQ(p.dataLength, int(4u * quint32(v.count)));
    }
}

TEST_F(RelayDecode, WriteFramesGiveBackTheRequest)
{
    // With multiStation 1 the local write goes to the image of the request's station, and the
    // stations drawn here can be any int.
    info.multiStation = 0;
    for (int round = 0; round < kRounds; ++round) {
        PLC_driver.protocolList.clear();
        RW_VAR v = randomRequest(true);
        Remote_WriteVar(&v);
        ASSERT_EQ(PLC_driver.protocolList.size(), 1);
        const Protocol& p = PLC_driver.protocolList.first();
        SCOPED_TRACE(p.frame.toHex(' ').toStdString());
        ASSERT_EQ(p.frame.size(), 22 + v.data.size());
        expectFields(decodeRelay(p.frame), v);
        EXPECT_EQ(p.sendLength, p.frame.size());
        EXPECT_EQ(p.replyLength, 5);
        EXPECT_EQ(p.dataLength, 0);
    }
}

TEST_F(RelayDecode, DecoderNoticesDamage)
{
    RW_VAR v = randomRequest(true);
    Remote_WriteVar(&v);
    ASSERT_EQ(PLC_driver.protocolList.size(), 1);
    const QByteArray f = PLC_driver.protocolList.first().frame;
    ASSERT_TRUE(decodeRelay(f).ok);
    QByteArray field = f;
    // One flipped bit in addr moves the sum by 16, which cannot vanish modulo 256. The appended
    // byte below breaks the length check instead.
    field[9] = char(field.at(9) ^ 0x10);
    EXPECT_FALSE(decodeRelay(field).ok);
    EXPECT_FALSE(decodeRelay(f + "x").ok);
}

}  // namespace

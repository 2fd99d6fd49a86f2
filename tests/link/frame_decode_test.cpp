// A second description of the link request frames: a small decoder of its
// own parses every frame the builders make back into fields, over many random
// requests, and the fields must give back the request.
#include <random>
#include <vector>

#include "support/areas.h"
#include "support/driver_fixture.h"

namespace {

// ---- the decoder: shares nothing with the driver's frame code ---------------

struct Decoded {
    bool ok = false;        // STX, ETX, every digit and the length were sound
    char command = 0;
    char letter = 0;
    quint32 byteAddr = 0;   // three bytes, least significant first
    int byteCount = -1;     // read and word write
    quint16 mask = 0;       // bit write
    std::vector<quint16> words;
    bool sumOk = false;
};

class Reader {
public:
    explicit Reader(const QByteArray& f) : f_(f) {}
    bool ok() const { return ok_; }
    char raw() { return pos_ < f_.size() ? f_.at(pos_++) : (ok_ = false, '\0'); }
    // One two-digit byte, high nibble first.
    unsigned byte()
    {
        const int hi = hexDigitValue(raw());
        const int lo = hexDigitValue(raw());
        if (hi < 0 || lo < 0) {
            ok_ = false;
            return 0;
        }
        return unsigned(hi << 4 | lo);
    }
    // n bytes, least significant first.
    quint32 little(int n)
    {
        quint32 v = 0;
        for (int i = 0; i < n; ++i)
            v |= quint32(byte()) << (8 * i);
        return v;
    }
    int pos() const { return pos_; }

private:
    const QByteArray& f_;
    int pos_ = 0;
    bool ok_ = true;
};

Decoded decode(const QByteArray& f)
{
    Decoded d;
    Reader r(f);
    const bool stx = r.raw() == '\x02';
    d.command = r.raw();
    d.letter = r.raw();
    d.byteAddr = r.little(3);
    if (d.command == 'o' || d.command == 'n') {
        d.mask = quint16(r.little(2));
    } else {
        d.byteCount = int(r.byte());
        if (d.command == 'w')
            for (int i = 0; i < d.byteCount / 2; ++i)
                d.words.push_back(quint16(r.little(2)));
    }
    const int sumAt = r.pos();
    const unsigned sum = r.byte();
    const bool etx = r.raw() == '\x03';
    unsigned s = 0;
    for (int i = 1; i < sumAt && i < f.size(); ++i)
        s += static_cast<unsigned char>(f.at(i));
    d.sumOk = (s & 0xFF) == sum;
    d.ok = stx && etx && r.ok() && r.pos() == f.size();
    return d;
}

// ---- random requests --------------------------------------------------------

class FrameDecode : public DriverTest {
protected:
    std::mt19937 rng{20240611u};
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    QByteArray randomData(int n)
    {
        QByteArray d;
        for (int i = 0; i < n; ++i)
            d.append(char(pick(0, 255)));
        return d;
    }

    // Builds through the entry point the cycle uses and returns the record.
    Protocol built(void (*builder)(RW_VAR*), RW_VAR v)
    {
        PLC_driver.protocolList.clear();
        builder(&v);
        EXPECT_EQ(PLC_driver.protocolList.size(), 1);
        return PLC_driver.protocolList.isEmpty() ? Protocol() : PLC_driver.protocolList.first();
    }
};

constexpr int kRounds = 3000;

TEST_F(FrameDecode, ReadFramesGiveBackTheRequest)
{
    for (int round = 0; round < kRounds; ++round) {
        RW_VAR v;
        v.type = pick(0, 16);
        v.addr = pick(0, 0x7FFFFF);  // byte address within three bytes
        v.count = pick(1, 127);
        v.station = pick(0, 255);
        const Protocol p = built(ReadRegister, v);
        const Decoded d = decode(p.frame);
        SCOPED_TRACE(p.frame.toStdString());
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.command, 'r');
        EXPECT_EQ(d.letter, kTypeLetters[v.type]);
        EXPECT_EQ(d.byteAddr, quint32(v.addr) * 2);
        EXPECT_EQ(d.byteCount, v.count * 2);
        EXPECT_TRUE(d.sumOk);
        EXPECT_EQ(p.sendLength, p.frame.size());
        EXPECT_EQ(p.replyLength, 4 * v.count + 5);
        EXPECT_EQ(p.dataOffset, 2);
        EXPECT_EQ(p.dataLength, 4 * v.count);
    }
}

TEST_F(FrameDecode, BitWriteFramesGiveBackTheRequest)
{
    for (int round = 0; round < kRounds; ++round) {
        RW_VAR v;
        v.rwMode = 1;
        v.type = pick(0, 7);
        v.addr = pick(0, 0x7FFFFF * 16 + 15);  // word of the bit within three bytes
        v.count = pick(-5, 200);                // not used by a bit write
        v.data = randomData(pick(0, 3));
        if (pick(0, 1))
            v.data = QByteArray(1, '\x01') + v.data;
        const Protocol p = built(WriteRegister, v);
        const Decoded d = decode(p.frame);
        SCOPED_TRACE(p.frame.toStdString());
        ASSERT_TRUE(d.ok);
        const bool set = !v.data.isEmpty() && v.data.at(0) == 1;
        const int bit = v.addr % 16;
        EXPECT_EQ(d.command, set ? 'o' : 'n');
        EXPECT_EQ(d.letter, kTypeLetters[v.type]);
        EXPECT_EQ(d.byteAddr, quint32(v.addr / 16) * 2);
        EXPECT_EQ(d.mask, set ? quint16(1u << bit) : quint16(~(1u << bit)));
        EXPECT_TRUE(d.sumOk);
        EXPECT_EQ(p.frame.size(), 16);
        EXPECT_EQ(p.replyLength, 5);
    }
}

TEST_F(FrameDecode, WordWriteFramesGiveBackTheRequest)
{
    for (int round = 0; round < kRounds; ++round) {
        RW_VAR v;
        v.rwMode = 1;
        v.type = pick(8, 16);
        v.addr = pick(0, 0x7FFFFF);
        v.count = pick(1, 127);
        // Mostly whole, sometimes short or long data.
        const int len = pick(0, 9) ? 2 * v.count : pick(0, 2 * v.count + 4);
        v.data = randomData(len);
        const Protocol p = built(WriteRegister, v);
        const Decoded d = decode(p.frame);
        SCOPED_TRACE(p.frame.toStdString());
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.command, 'w');
        EXPECT_EQ(d.letter, kTypeLetters[v.type]);
        EXPECT_EQ(d.byteAddr, quint32(v.addr) * 2);
        EXPECT_EQ(d.byteCount, v.count * 2);
        ASSERT_EQ(int(d.words.size()), v.count);
        for (int i = 0; i < v.count; ++i) {
            const bool whole = 2 * i + 1 < len;
            const quint16 w = whole ? quint16(quint8(v.data.at(2 * i)) |
                                              quint8(v.data.at(2 * i + 1)) << 8)
                                    : 0;
            EXPECT_EQ(d.words[size_t(i)], w) << "word " << i;
        }
        EXPECT_TRUE(d.sumOk);
        EXPECT_EQ(p.frame.size(), 4 * v.count + 14);
        EXPECT_EQ(p.replyLength, 5);
    }
}

// The decoder itself must notice a damaged frame, or the checks above prove
// little.
TEST_F(FrameDecode, DecoderNoticesDamage)
{
    RW_VAR v;
    v.type = 9;
    v.addr = 0x10;
    v.count = 2;
    v.data = QByteArray("\x34\x12\xCD\xAB", 4);
    const QByteArray f = built(WriteRegister, v).frame;
    ASSERT_TRUE(decode(f).ok && decode(f).sumOk);
    QByteArray digit = f;
    digit[12] = '5';
    EXPECT_FALSE(decode(digit).sumOk);
    QByteArray lower = f;
    lower[11] = 'c';  // "3412" -> "c412": no longer a digit
    EXPECT_FALSE(decode(lower).ok);
    EXPECT_FALSE(decode(f.left(f.size() - 1)).ok);
    EXPECT_FALSE(decode(f + "x").ok);
}

}  // namespace

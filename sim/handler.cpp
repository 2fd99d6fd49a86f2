#include "sim/handler.h"

namespace xgtsim {

namespace {

const char kHex[] = "0123456789ABCDEF";

void appendHexByte(QByteArray& out, unsigned value)
{
    out.append(kHex[(value >> 4) & 0xF]);
    out.append(kHex[value & 0xF]);
}

// `bytes` two-digit bytes from offset `at`, least significant first, into
// *value; false when a digit is bad or the frame too short.
bool parseDigitsLE(const QByteArray& f, int at, int bytes, quint32* value)
{
    if (at < 0 || at + 2 * bytes > f.size())
        return false;
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i) {
        int hi = upperHexValue(f[at + 2 * i]);
        int lo = upperHexValue(f[at + 2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        v |= quint32(hi * 16 + lo) << (8 * i);
    }
    *value = v;
    return true;
}

// STX at 0, ETX last, and SUM digits over 1 .. n - 4 at n - 3 and n - 2.
bool linkFrameSound(const QByteArray& f)
{
    int n = f.size();
    if (n < 5 || f[0] != kStx || f[n - 1] != kEtx)
        return false;
    QByteArray sum = sumDigits(f.constData() + 1, n - 4);
    return f[n - 3] == sum[0] && f[n - 2] == sum[1];
}

// Byte address at offset 3 as a word address; -1 when bad or odd.
qint64 linkWordAddress(const QByteArray& f)
{
    quint32 a;
    if (!parseDigitsLE(f, 3, 3, &a) || (a & 1u))
        return -1;
    return a / 2;
}

// Byte count at offset 9 as a word count; -1 when bad or odd.
int linkWordCount(const QByteArray& f)
{
    quint32 n;
    if (!parseDigitsLE(f, 9, 1, &n) || (n & 1u))
        return -1;
    return int(n / 2);
}

QByteArray handleRead(const QByteArray& f, Memory& m)
{
    if (f.size() != 14 || !findArea(f[2]))
        return {};
    qint64 addr = linkWordAddress(f);
    int count = linkWordCount(f);
    if (addr < 0 || count < 0)
        return {};
    return readReply(m, f[2], addr, count);
}

// 'o' ORs the mask into the word, 'n' ANDs it in: the driver's frames carry
// one set bit, or one clear bit, but any mask works the same way.
QByteArray handleBitMask(const QByteArray& f, Memory& m, bool set)
{
    const AreaSpec* a = findArea(f[2]);
    if (f.size() != 16 || !a || !a->bitWrites)
        return {};
    qint64 addr = linkWordAddress(f);
    quint32 mask;
    if (addr < 0 || !parseDigitsLE(f, 9, 2, &mask) || !m.wordsInside(a->letter, addr, 1))
        return {};
    quint16 w = m.word(a->letter, addr);
    m.setWord(a->letter, addr, set ? quint16(w | mask) : quint16(w & mask));
    return writeReply(f[1]);
}

QByteArray handleSetBit(const QByteArray& f, Memory& m) { return handleBitMask(f, m, true); }
QByteArray handleClearBit(const QByteArray& f, Memory& m) { return handleBitMask(f, m, false); }

QByteArray handleWordWrite(const QByteArray& f, Memory& m)
{
    const AreaSpec* a = findArea(f.size() > 2 ? f[2] : 0);
    if (!a || !a->wordWrites)
        return {};
    qint64 addr = linkWordAddress(f);
    int count = linkWordCount(f);
    if (addr < 0 || count < 0 || f.size() != 4 * count + 14 ||
        !m.wordsInside(a->letter, addr, count))
        return {};
    std::vector<quint16> words(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        quint32 w;
        if (!parseDigitsLE(f, 11 + 4 * i, 2, &w))
            return {};
        words[size_t(i)] = quint16(w);
    }
    for (int i = 0; i < count; ++i)
        m.setWord(a->letter, addr + i, words[size_t(i)]);
    return writeReply('w');
}

QByteArray handleLink(const QByteArray& f, Memory& m)
{
    if (!linkFrameSound(f))
        return {};
    switch (f[1]) {
    case 'r': return handleRead(f, m);
    case 'o': return handleSetBit(f, m);
    case 'n': return handleClearBit(f, m);
    case 'w': return handleWordWrite(f, m);
    default: return {};
    }
}

// The fixed fields of a relay frame.
struct RelayRequest {
    int rwMode;
    int station;
    int type;
    qint64 addr;
    qint64 count;
    QByteArray data;
};

quint32 bigEndian(const QByteArray& f, int at, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | quint8(f[at + i]);
    return v;
}

// False when the length byte or the SUM byte does not match.
bool parseRelay(const QByteArray& f, RelayRequest* r)
{
    int n = f.size();
    if (n < kRelayMinLength || quint8(f[0]) != n)
        return false;
    unsigned sum = 0;
    for (int i = 0; i < n - 1; ++i)
        sum += quint8(f[i]);
    if (quint8(f[n - 1]) != (sum & 0xFF))
        return false;
    r->rwMode = quint8(f[2]);
    r->station = quint8(f[4]);
    r->type = int(bigEndian(f, 5, 2));
    r->addr = bigEndian(f, 7, 4);
    r->count = bigEndian(f, 11, 2);
    r->data = f.mid(21, n - 22);
    return true;
}

// The read address is a word address for bit types too.
QByteArray handleRelayRead(const RelayRequest& r, Plc& plc)
{
    if (!r.data.isEmpty())
        return {};
    return readReply(plc.station(r.station), typeLetter(r.type), r.addr, r.count);
}

// Word types: 2 data bytes per word, low byte first, from word addr on.
// Bit types: addr is a bit position, 1 data byte per bit, 1 sets, else clears.
QByteArray handleRelayWrite(const RelayRequest& r, Plc& plc)
{
    char letter = typeLetter(r.type);
    Memory& m = plc.station(r.station);
    if (isBitType(r.type)) {
        if (r.data.size() != r.count || !m.bitsInside(letter, r.addr, r.count))
            return {};
        for (int i = 0; i < r.count; ++i)
            m.setBit(letter, r.addr + i, r.data[i] == 1);
        return writeReply(r.count > 0 && r.data[0] == 1 ? 'o' : 'n');
    }
    if (r.data.size() != 2 * r.count || !m.wordsInside(letter, r.addr, r.count))
        return {};
    for (int i = 0; i < r.count; ++i)
        m.setWord(letter, r.addr + i,
                  quint16(quint8(r.data[2 * i]) | (quint8(r.data[2 * i + 1]) << 8)));
    return writeReply('w');
}

QByteArray handleRelay(const QByteArray& f, Plc& plc)
{
    RelayRequest r;
    if (!parseRelay(f, &r) || !typeLetter(r.type))
        return {};
    switch (r.rwMode) {
    case 0: return handleRelayRead(r, plc);
    case 1: return handleRelayWrite(r, plc);
    default: return {};
    }
}

}  // namespace

// Only upper-case digits: that is all the PLC writes, and all it reads.
int upperHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArray sumDigits(const char* data, int length)
{
    unsigned sum = 0;
    for (int i = 0; i < length; ++i)
        sum += quint8(data[i]);
    QByteArray out;
    appendHexByte(out, sum & 0xFF);
    return out;
}

QByteArray readReply(const Memory& memory, char letter, qint64 addr, qint64 count)
{
    if (!memory.wordsInside(letter, addr, count))
        return {};
    QByteArray out;
    out.reserve(int(4 * count + 5));
    out.append(kAck);
    out.append('r');
    for (qint64 k = 0; k < count; ++k) {
        quint16 w = memory.word(letter, addr + k);
        appendHexByte(out, w & 0xFF);
        appendHexByte(out, w >> 8);
    }
    out.append(sumDigits(out.constData() + 1, out.size() - 1));
    out.append(kEtx);
    return out;
}

QByteArray writeReply(char command)
{
    QByteArray out;
    out.append(kAck);
    out.append(command);
    out.append(sumDigits(&command, 1));
    out.append(kEtx);
    return out;
}

QByteArray handleRequest(const QByteArray& request, Plc& plc)
{
    if (request.isEmpty())
        return {};
    if (request[0] == kStx)
        return handleLink(request, plc.linkMemory());
    if (quint8(request[0]) >= kRelayMinLength)
        return handleRelay(request, plc);
    return {};
}

}  // namespace xgtsim

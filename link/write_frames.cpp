// The link write requests: one bit ("o" set, "n" clear) or a block of words.
#include "driver/areas.h"
#include "driver/driver_private.h"
#include "link/link_private.h"

namespace xgt {

namespace {

// Bit write, 16 bytes; A = (addr / 16) x 2, b = addr % 16.
//
//   Offset  Width  Content
//   0       1      STX 0x02
//   1       1      'o' (data[0] == 1: set) or 'n' (otherwise: clear)
//   2       1      area letter of type
//   3..8    6      A, three two-digit bytes, least significant first
//   9..12   4      mask M, two two-digit bytes, least significant first:
//                  set 1 << b, clear ~(1 << b) & 0xFFFF
//   13..14  2      SUM digits over offsets 1..12
//   15      1      ETX 0x03
//
// Reply: 5 bytes, no data.
bool buildBitWrite(const RW_VAR& var)
{
    if (!isBitType(var.type))
        return false;
    const quint32 bitPos = quint32(var.addr);
    const unsigned b = bitPos % 16;
    const bool set = !var.data.isEmpty() && var.data.at(0) == 1;
    const unsigned mask = set ? (1u << b) : (~(1u << b) & 0xFFFF);
    QByteArray& f = frameBuffer(16);
    char* o = f.data();
    o[0] = STX;
    o[1] = set ? 'o' : 'n';
    o[2] = areaLetter(var.type);
    putDigitsLE(o + 3, bitPos / 16 * 2, 3);
    putDigitsLE(o + 9, mask, 2);
    putSumAndEtx(o, 1, 16);
    appendFrame(f, 5, 0, 0, var);
    return true;
}

// Word write, 4c + 14 bytes for c = count; A = addr x 2, N = c x 2.
//
//   Offset          Width  Content
//   0               1      STX 0x02
//   1               1      'w'
//   2               1      area letter of type
//   3..8            6      A, three two-digit bytes, least significant first
//   9..10           2      N, one two-digit byte
//   11+4i..14+4i    4      word i: data[2i], data[2i+1] as two-digit bytes
//   4c+11..4c+12    2      SUM digits over offsets 1..4c+10
//   4c+13           1      ETX 0x03
//
// A word whose two bytes are not both in data goes out as 0000. A count
// outside 0..127 would not fit N's byte: no frame is built.
// Reply: 5 bytes, no data.
bool buildWordWrite(const RW_VAR& var)
{
    if (!isWordType(var.type) || !countFits(var.count))
        return false;
    const int c = var.count;
    const QByteArray& data = var.data;
    // Words whose two bytes are both in data; the rest go out as 0000.
    const int present = qMin(c, data.size() / 2);
    const auto* d = reinterpret_cast<const unsigned char*>(data.constData());
    const int n = 4 * c + 14;
    QByteArray& f = frameBuffer(n);
    char* o = f.data();
    o[0] = STX;
    o[1] = 'w';
    o[2] = areaLetter(var.type);
    putDigitsLE(o + 3, quint32(var.addr) * 2u, 3);
    char* w = putByteDigits(o + 9, (quint32(c) * 2u) & 0xFF);
    for (int i = 0; i < present; ++i) {
        w = putByteDigits(w, d[2 * i]);
        w = putByteDigits(w, d[2 * i + 1]);
    }
    for (int i = present; i < c; ++i) {
        w[0] = w[1] = w[2] = w[3] = '0';
        w += 4;
    }
    putSumAndEtx(o, 1, n);
    appendFrame(f, 5, 0, 0, var);
    return true;
}

}  // namespace

bool buildLinkWrite(const RW_VAR& var)
{
    return buildBitWrite(var) || buildWordWrite(var);
}

}  // namespace xgt

using namespace xgt;

// Builds the frame, tells the host and writes the image as every link write
// at its turn does.
void WriteRegister(RW_VAR* var)
{
    if (var)
        takeWriteTurn(*var, Wire::Link);
}

void WriteBool(RW_VAR* var)
{
    if (var)
        buildBitWrite(*var);
}

void WriteAnalog(RW_VAR* var)
{
    if (var)
        buildWordWrite(*var);
}

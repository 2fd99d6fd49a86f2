// The link read request.
#include "driver/areas.h"
#include "driver/driver_private.h"
#include "link/link_private.h"

using namespace xgt;

void ReadRegister(RW_VAR* var)
{
    if (var && isAreaType(var->type))
        ReadAnalog(var);
}

// Read request, 14 bytes; A = addr x 2 (byte address), N = count x 2 (bytes).
//
//   Offset  Width  Content
//   0       1      STX 0x02
//   1       1      'r'
//   2       1      area letter of type
//   3..8    6      A, three two-digit bytes, least significant first
//   9..10   2      N, one two-digit byte
//   11..12  2      SUM digits over offsets 1..10
//   13      1      ETX 0x03
//
// Reply: 4 x count + 5 bytes, each word as four digits from offset 2.
// A count outside 0..127 would not fit N's byte: no frame is built.
void ReadAnalog(RW_VAR* var)
{
    if (!var || !isAreaType(var->type) || !countFits(var->count))
        return;
    QByteArray& f = frameBuffer(14);
    char* o = f.data();
    o[0] = STX;
    o[1] = 'r';
    o[2] = areaLetter(var->type);
    putDigitsLE(o + 3, quint32(var->addr) * 2u, 3);
    putByteDigits(o + 9, (quint32(var->count) * 2u) & 0xFF);
    putSumAndEtx(o, 1, 14);
    appendFrame(f, var->count * 4 + 5, 2, var->count * 4, *var);
}

// Relay frames: the request's own fields in binary, most significant byte
// first, between a length byte and a SUM byte. Replies have the shape of
// link replies.
#include "driver/driver_private.h"
#include "link/link_private.h"
#include "relay/relay_private.h"

#include <cstring>

using namespace xgt;

namespace {

constexpr int kRelayHeader = 21;
constexpr int kRelayMaxFrame = 255;

char* putBE(char* o, quint32 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        *o++ = char((value >> (8 * i)) & 0xFF);
    return o;
}

//   Offset  Width  Content
//   0       1      frame length, this byte and the SUM included
//   1       1      connNo
//   2       1      rwMode
//   3       1      linkId
//   4       1      station
//   5       2      type
//   7       4      addr
//   11      2      count
//   13      4      relayTarget
//   17      4      relayParam
//   21      n      write only: data as it stands
//   21+n    1      low 8 bits of the byte sum over offsets 0..20+n
// Built into the driver's reused frame buffer, like the link frames.
const QByteArray& relayFrame(const RW_VAR& v, const QByteArray& data)
{
    const int n = kRelayHeader + data.size() + 1;
    // The header is built apart and copied: gcc 12 for 32-bit ARM cannot see
    // that frameBuffer() has sized the buffer and warns of an overflow when
    // the bytes are written through data() one at a time.
    char head[kRelayHeader];
    char* o = head;
    *o++ = char(n);
    o = putBE(o, quint32(v.connNo), 1);
    o = putBE(o, quint32(v.rwMode), 1);
    o = putBE(o, quint32(v.linkId), 1);
    o = putBE(o, quint32(v.station), 1);
    o = putBE(o, quint32(v.type), 2);
    o = putBE(o, quint32(v.addr), 4);
    o = putBE(o, quint32(v.count), 2);
    o = putBE(o, quint32(v.relayTarget), 4);
    o = putBE(o, quint32(v.relayParam), 4);
    QByteArray& f = frameBuffer(n);
    std::memcpy(f.data(), head, sizeof head);
    if (!data.isEmpty())
        std::memcpy(f.data() + kRelayHeader, data.constData(), size_t(data.size()));
    f[n - 1] = char(sum8(f.constData(), n - 1));
    return f;
}

// More than 233 data bytes would not fit the length byte; such a write gets
// no frame, and the cycle retires it.
bool relayWriteFits(const RW_VAR& var)
{
    return var.data.size() <= kRelayMaxFrame - kRelayHeader - 1;
}

}  // namespace

bool xgt::buildRelayWrite(const RW_VAR& var)
{
    if (!relayWriteFits(var))
        return false;
    appendFrame(relayFrame(var, var.data), 5, 0, 0, var);
    return true;
}

void Remote_ReadVar(RW_VAR* var)
{
    if (!var)
        return;
    // The type, address and count go out untested; the lengths wrap like the
    // 32-bit integers they are rather than overflow.
    const unsigned words = unsigned(var->count);
    appendFrame(relayFrame(*var, QByteArray()), int(4u * words + 5u), 2, int(4u * words), *var);
}

// Builds the frame and writes the image as every relay write at its turn
// does. One that does not fit is left alone: only the cycle retires it.
void Remote_WriteVar(RW_VAR* var)
{
    if (var && relayWriteFits(*var))
        takeWriteTurn(*var, Wire::Relay);
}

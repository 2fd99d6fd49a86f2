// Local data area internals: the one clip that every access goes through,
// the bounded copies, the per-station image and the reply decoding. Not part
// of the host API.
#ifndef XGT_IMAGE_PRIVATE_H
#define XGT_IMAGE_PRIVATE_H

#include "driver/areas.h"
#include "driver/lg_xgt_cpu.h"

namespace xgt {

// The part of [start, start + count) that lies within [0, limit).
struct Span {
    qint64 first;  // first item inside
    qint64 count;  // items inside; 0 when none
};
inline Span clip(qint64 start, qint64 count, qint64 limit)
{
    // A negative start is an invalid address, not a range to cut.
    if (start < 0 || count <= 0 || start >= limit)
        return Span{start < 0 ? 0 : start, 0};
    // Compared as a distance so that no count, however large, overflows.
    return Span{start, count > limit - start ? limit - start : count};
}

// Bounded reads behind the exported copy functions: limit is the number of
// bits (getBits) or words (getWords) the array holds.
void getBits(QByteArray& out, const unsigned short* area, qint64 limit, int start, int count);
void getWords(QByteArray& out, const unsigned short* area, qint64 limit, int start, int count);

// Per-station image (caller holds dataMutex).
void storeStationReply(const Protocol& p, const QByteArray& reply);
void readStation(QByteArray& out, int station, int type, int addr, int count);
void writeStation(const RW_VAR& var);
// Empties d's per-station image: extendList and the index kept beside it.
void clearStationImage(LG_XGT_CPU& d = PLC_driver);

// Decodes the four data characters at c .. c + 3 of a reply into a word.
unsigned short decodeWord(const char* c);

}  // namespace xgt

#endif

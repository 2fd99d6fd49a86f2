// Storing the data of an accepted read reply into the image.
//
// Reply data: four characters a word, low byte first, each byte high nibble
// first: "3412" is the word 0x1234. Each character counts with the low four
// bits of ASCIIToDigital, so "a".."f" read like "A".."F".
#include "driver/driver_private.h"
#include "image/image_private.h"
#include "link/link_private.h"

namespace xgt {

// The nibbles come from a table of ASCIIToDigital's low four bits: a 127-word
// reply has 508 characters, and a call for each would be most of its cost.
unsigned short decodeWord(const char* c)
{
    return static_cast<unsigned short>((hexNibble(c[0]) << 4) | hexNibble(c[1]) |
                                       (hexNibble(c[2]) << 12) | (hexNibble(c[3]) << 8));
}

namespace {

// Words of the reply whose four characters are all present, cut at the end
// of the area (limit words).
void storeWords(const Protocol& p, const QByteArray& reply, unsigned short* area, qint64 limit)
{
    if (p.dataOffset < 0 || p.dataOffset >= reply.size())
        return;
    const qint64 present = (reply.size() - p.dataOffset) / 4;
    const Span s = clip(p.var.addr, qMin<qint64>(p.dataLength / 4, present), limit);
    const char* c = reply.constData() + p.dataOffset;
    for (qint64 w = s.first; w < s.first + s.count; ++w)
        area[w] = decodeWord(c + 4 * (w - p.var.addr));
}

}  // namespace

}  // namespace xgt

using namespace xgt;

void SaveToLocalDataErea(QByteArray* reply)
{
    LG_XGT_CPU& d = PLC_driver;
    if (!reply || d.protocolList.isEmpty())
        return;
    const Protocol& p = d.protocolList.first();
    if (settings().multiStation) {
        storeStationReply(p, *reply);
        return;
    }
    const Area a = areaOf(p.var.type);
    if (a.words)
        storeWords(p, *reply, a.words, a.size);
}

void SaveWordToUS(QByteArray* reply, unsigned short* area)
{
    if (!reply || !area || PLC_driver.protocolList.isEmpty())
        return;
    storeWords(PLC_driver.protocolList.first(), *reply, area, itemsToAreaEnd(area, 2));
}

// A raw byte copy of the reply's data characters, from byte addr div 8 on.
void SaveBitToUC(QByteArray* reply, unsigned char* area)
{
    if (!reply || !area || PLC_driver.protocolList.isEmpty())
        return;
    const Protocol& p = PLC_driver.protocolList.first();
    if (p.dataOffset < 0 || p.var.addr < 0 || p.dataOffset >= reply->size())
        return;
    const qint64 n = qMin<qint64>(p.dataLength, reply->size() - p.dataOffset);
    const qint64 first = p.var.addr / 8;
    const Span s = clip(first, n, itemsToAreaEnd(area, 1));
    for (qint64 b = s.first; b < s.first + s.count; ++b)
        area[b] = static_cast<unsigned char>(reply->at(int(p.dataOffset + b - first)));
}

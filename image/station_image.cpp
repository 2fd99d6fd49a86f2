// Per-station image of multi-station mode: one record per (station, type,
// word), appended in the order keys are first used, found through an index
// kept beside extendList. The caller holds dataMutex throughout.
#include "image/image_private.h"

namespace xgt {

namespace {

// Looking up a key also creates it: one not used before gets a new zeroed record, so even a read
// through here can lengthen extendList.
EXTENDVAR& record(int station, int type, int addr)
{
    return PLC_driver.extendList[ExtendFindSameVar(station, type, addr)];
}

}  // namespace

// Both go together because ExtendFindSameVar compares their sizes to judge whether the index still
// matches the list.
void clearStationImage(LG_XGT_CPU& d)
{
    d.extendList.clear();
    d.extendIndex.clear();
}

void storeStationReply(const Protocol& p, const QByteArray& reply)
{
    const RW_VAR& v = p.var;
    const Area a = areaOf(v.type);
    if (!a.words || p.dataOffset < 0)
        return;
    // dataLength counts characters, four to a word, so 8 characters cover two words.
    const Span s = clip(v.addr, p.dataLength / 4, a.size);
    for (qint64 w = s.first; w < s.first + s.count; ++w) {
        // With dataOffset 2 and v.addr 10, word 11 starts at character 6.
        const qint64 at = p.dataOffset + 4 * (w - v.addr);
        EXTENDVAR& r = record(v.station, v.type, int(w));
        // Emptied first, so a word the reply is too short for loses its old value: it then reads
        // as 0, and writeStation skips its bits.
        r.data.clear();
        if (at + 3 < reply.size()) {
            const unsigned short word = decodeWord(reply.constData() + at);
            r.data.append(char(word & 0xFF));
            r.data.append(char(word >> 8));
        }
    }
}

void readStation(QByteArray& out, int station, int type, int addr, int count)
{
    const Area a = areaOf(type);
    if (!a.words)
        return;
    const Span s = clip(addr, count, itemsOf(a));
    if (s.count == 0)
        return;
    // One byte per bit item, two per word: three bits need 3 bytes, three words need 6.
    const qint64 bytes = a.bit ? s.first + s.count - addr : 2 * (s.first + s.count - addr);
    if (out.size() < bytes)
        out.append(QByteArray(int(bytes - out.size()), '\0'));
    char* o = out.data();
    for (qint64 i = s.first; i < s.first + s.count; ++i) {
        const qint64 k = i - addr;
        if (a.bit) {
            // Bits live in word records: bit 27 is in word 1, byte 1, bit 3 of that byte.
            const QByteArray& d = record(station, type, int(i >> 4)).data;
            const int b = int((i & 15) >> 3);
            o[k] = d.size() > b ? char((d.at(b) >> (i & 7)) & 1) : 0;
        } else {
            const QByteArray& d = record(station, type, int(i)).data;
            o[2 * k] = d.size() >= 2 ? d.at(0) : 0;
            o[2 * k + 1] = d.size() >= 2 ? d.at(1) : 0;
        }
    }
}

void writeStation(const RW_VAR& v)
{
    const Area a = areaOf(v.type);
    if (!a.words)
        return;
    const QByteArray& in = v.data;
    if (!a.bit) {
        // Only whole words count: 5 bytes of data with a count of 4 store two words.
        const Span s = clip(v.addr, qMin(v.count, in.size() / 2), a.size);
        for (qint64 w = s.first; w < s.first + s.count; ++w) {
            const int k = int(w - v.addr);
            record(v.station, v.type, int(w)).data = in.mid(2 * k, 2);
        }
        return;
    }
    // A bit byte of 1 sets, 0 clears, anything else leaves the bit alone.
    const Span s = clip(v.addr, v.count, itemsOf(a));
    for (qint64 p = s.first; p < s.first + s.count; ++p) {
        QByteArray& d = record(v.station, v.type, int(p >> 4)).data;
        const qint64 i = p - v.addr;
        // A record emptied by a short reply stays empty here, and bits beyond the supplied data
        // are left as they are.
        if (d.size() < 2 || i >= in.size())
            continue;
        const int b = int((p & 15) >> 3);
        const char m = char(1 << (p & 7));
        if (in.at(int(i)) == 1)
            d[b] = char(d.at(b) | m);
        else if (in.at(int(i)) == 0)
            d[b] = char(d.at(b) & ~m);
    }
}

}  // namespace xgt

namespace {

bool hasKey(const EXTENDVAR& r, const ExtendKey& k)
{
    return r.station == k.station && r.type == k.type && r.addr == k.addr;
}

// extendList is exported data: should it change behind the index, the index
// is built again from it, so a stale entry never points past the list.
void rebuildIndex(LG_XGT_CPU& d)
{
    d.extendIndex.clear();
    for (int i = 0; i < d.extendList.size(); ++i) {
        const EXTENDVAR& r = d.extendList.at(i);
        const ExtendKey key{r.station, r.type, r.addr};
        // If the list holds a key twice, the first position wins.
        if (!d.extendIndex.contains(key))
            d.extendIndex.insert(key, i);
    }
}

}  // namespace

// Returns the key's position in extendList, appending a record if there is none. An index hit is
// used only after the record there proves to carry the key.
int ExtendFindSameVar(int station, int type, int addr)
{
    LG_XGT_CPU& d = PLC_driver;
    const ExtendKey key{station, type, addr};
    auto it = d.extendIndex.constFind(key);
    if (it != d.extendIndex.constEnd()) {
        const int i = it.value();
        if (i < d.extendList.size() && hasKey(d.extendList.at(i), key))
            return i;
    }
    // A stale hit or differing sizes mean the list changed behind the index; a miss with equal
    // sizes is taken as a new key without a rebuild.
    if (it != d.extendIndex.constEnd() || d.extendIndex.size() != d.extendList.size()) {
        rebuildIndex(d);
        it = d.extendIndex.constFind(key);
        if (it != d.extendIndex.constEnd())
            return it.value();
    }
    EXTENDVAR r;
    r.station = station;
    r.type = type;
    r.addr = addr;
    // Starting with zero bytes rather than empty lets writeStation set bits before any reply has
    // been stored.
    r.data = QByteArray(4, '\0');
    d.extendList.append(r);
    const int index = d.extendList.size() - 1;
    d.extendIndex.insert(key, index);
    return index;
}

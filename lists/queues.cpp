// The write, once-read and cyclic read queues.
#include "driver/driver_private.h"
#include "image/image_private.h"
#include "lists/lists_private.h"

using namespace xgt;

namespace xgt {

void bitsToWords(int bitPos, int count, bool exact, int* wordAddr, int* words)
{
    const qint64 t = qint64(bitPos & 15) + count;
    *wordAddr = bitPos >> 4;
    *words = int(exact ? t / 16 + (t % 16 != 0) : t / 16 + 1);
}

// No lock: the rebuild appends while it holds listMutex.
int addRead(const RW_VAR& var)
{
    PLC_driver.readList.append(var);
    return PLC_driver.readList.size();
}

}  // namespace xgt

int AddListReadVar(RW_VAR* var)
{
    return var ? addRead(*var) : PLC_driver.readList.size();
}

namespace {

bool sameBlock(const RW_VAR& a, const RW_VAR& b)
{
    return a.station == b.station && a.type == b.type && a.addr == b.addr && a.count == b.count;
}

bool sameOnceRead(const RW_VAR& a, const RW_VAR& b)
{
    return a.connNo == b.connNo && a.userTag == b.userTag && sameBlock(a, b);
}

// The words a write touches in its area's array: [first, last], none when
// last < first. A bit write's frame always carries the bit at addr, whatever
// its count says.
struct WordSpan {
    qint64 first, last;
};

// The bit positions a bit write touches.
WordSpan bitsWritten(const RW_VAR& v)
{
    const qint64 bits = v.count > 1 ? v.count : 1;
    return {v.addr, qint64(v.addr) + bits - 1};
}

WordSpan wordsWritten(const RW_VAR& v)
{
    if (isBitType(v.type)) {
        const WordSpan b = bitsWritten(v);
        return {b.first >> 4, b.last >> 4};
    }
    return {v.addr, qint64(v.addr) + v.count - 1};
}

// Whether two writes can change the same PLC word. A type without an area
// has no known addressing, so it meets every write of its own type.
bool overlap(const RW_VAR& a, const RW_VAR& b)
{
    if (a.station != b.station)
        return false;
    if (!isAreaType(a.type) || !isAreaType(b.type))
        return a.type == b.type;
    if (areaOf(a.type).words != areaOf(b.type).words)
        return false;
    // Bit writes set or clear their own bits only, so two of them meet only
    // on a shared bit; a word write meets every bit of its words.
    const WordSpan x = isBitType(a.type) && isBitType(b.type) ? bitsWritten(a) : wordsWritten(a);
    const WordSpan y = isBitType(a.type) && isBitType(b.type) ? bitsWritten(b) : wordsWritten(b);
    return x.first <= x.last && y.first <= y.last && x.first <= y.last && y.first <= x.last;
}

bool overlappedAfter(const QList<RW_VAR>& list, int i)
{
    for (int j = i + 1; j < list.size(); ++j)
        if (overlap(list.at(i), list.at(j)))
            return true;
    return false;
}

}  // namespace

int AddListWriteVar(RW_VAR* var, int direct)
{
    LG_XGT_CPU& d = PLC_driver;
    QMutexLocker lock(&d.listMutex);
    QList<RW_VAR>& list = d.writeList;
    if (!var)
        return list.size();
    if (direct == 1 || list.size() < 2) {
        list.append(*var);
        return list.size();
    }
    // A newer write to the same block replaces the first queued one in place;
    // the head may already be on the wire, so it is never replaced. When a
    // later entry shares a word with that one, the newer value would go out
    // first and the later entry's older value would stay in the PLC, so the
    // newer write is appended instead.
    for (int i = 1; i < list.size(); ++i) {
        if (!sameBlock(list.at(i), *var))
            continue;
        if (!overlappedAfter(list, i)) {
            list[i] = *var;
            return list.size();
        }
        break;
    }
    if (list.size() < kQueueLimit)
        list.append(*var);
    return list.size();
}

int AddListOnceReadVar(RW_VAR* var, int direct)
{
    LG_XGT_CPU& d = PLC_driver;
    if (!var)
        return 0;
    if (direct == 1) {
        QMutexLocker lock(&d.listMutex);
        d.onceReadList.append(*var);
        return d.onceReadList.size();
    }
    const int a = StringAddressToInt(var->type, var->addrText);
    if (a < 0)
        return 0;
    const ComInfo& c = settings();
    var->relayTarget = 0;
    var->relayParam = 0;
    if (!c.multiStation)
        var->station = c.defaultStation;

    int w = var->addr;
    int words = var->count;
    if (isBitType(var->type)) {
        bitsToWords(a, var->count, false, &w, &words);
    } else if (isWordType(var->type)) {
        w = a;
    }
    if (isAreaType(var->type)) {
        // Words past the end of the area could not be stored.
        words = int(clip(w, words, areaOf(var->type).size).count);
    }
    var->addr = w;
    var->count = words;
    const int m = maxWords();

    QMutexLocker lock(&d.listMutex);
    QList<RW_VAR>& list = d.onceReadList;
    forEachPiece(w, words, m, [&](int at, int n) {
        var->addr = at;
        var->count = n;
        for (const RW_VAR& e : list)
            if (sameOnceRead(e, *var))
                return true;
        if (list.size() >= kQueueLimit)
            return false;  // every later piece would be dropped too
        list.append(*var);
        return true;
    });
    if (words > 0) {
        // *var ends as the last piece, even when a full queue ended the walk.
        const int last = (words - 1) / m * m;
        var->addr = int(qint64(w) + last);
        var->count = words - last;
    }
    return list.size();
}

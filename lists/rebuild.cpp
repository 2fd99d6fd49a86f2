// The cyclic read list rebuild: the host's displayed variables become merged
// blocks of at most maxWords words, read again and again.
//
// Four stages: convert each variable to words, cut it into pieces of at most
// maxWords, sort the pieces of one area (single-station) or one pair of type
// and station (multi-station) by address, merge neighbours into blocks.
#include "driver/driver_private.h"
#include "image/image_private.h"
#include "lists/lists_private.h"

#include <algorithm>

using namespace xgt;

namespace {

constexpr int kAreaLists = 11;

// Single-station working list of each type, in the order readList gets them:
// "a", "h", "i", "j", "k", "n", "b", "c", "l", "m", "o".
const int kAreaListOfType[kTypeCount] = {
    1, 2, 3, 4, 5, 0, 8, 9,     // bit types 0..7
    1, 2, 3, 4, 5, 0, 6, 7, 10  // word types 8..16
};

// No area is larger; a type without an area is cut to the same bound, so no
// host count can make the list grow without end.
constexpr int kMaxVarWords = 32768;

// Converts v to its word address and word count. False when the variable is
// skipped: an invalid address, a negative count, a start outside its area.
bool toWords(const HOST_VAR& v, bool exactBits, bool keepNoArea, int* addr, int* words)
{
    const int a = StringAddressToInt(v.type, v.addrText);
    if (a < 0 || v.count < 0)
        return false;
    if (isBitType(v.type)) {
        bitsToWords(a, v.count, exactBits, addr, words);
    } else if (isAreaType(v.type) || keepNoArea) {
        *addr = a;
        *words = v.count;
    } else {
        return false;
    }
    const qint64 limit = isAreaType(v.type) ? areaOf(v.type).size : qint64(*addr) + kMaxVarWords;
    if (*addr >= limit)
        return false;
    *words = int(qMin<qint64>(*words, limit - *addr));
    return true;
}

}  // namespace

namespace xgt {

RW_VAR readBlockTemplate(const HOST_VAR& v, int station)
{
    const ComInfo& c = settings();
    RW_VAR t;
    t.connNo = 0;
    t.userTag = -1;
    t.rwMode = 0;
    t.remoteMode = c.remoteMode;
    t.linkId = c.localLinkId;
    t.name = v.name;
    t.addrText = v.addrText;
    t.type = v.type;
    t.station = station;
    return t;
}

}  // namespace xgt

void WhetherGroup(int count, int maxWords, RW_VAR* var, QList<RW_VAR>* list)
{
    if (!var || !list)
        return;
    if (count <= maxWords) {
        list->append(*var);
        return;
    }
    const int m = maxWords < 1 ? 1 : maxWords;
    forEachPiece(var->addr, count, m, [&](int at, int n) {
        var->addr = at;
        var->count = n;
        list->append(*var);
        return true;
    });
}

// A stable sort by address: entries with equal addresses keep their order,
// exactly as an exchange sort that swaps only on "less than" leaves them.
void Bubble_Sort(QList<RW_VAR>* list)
{
    if (!list || list->size() < 2)
        return;
    std::stable_sort(list->begin(), list->end(),
                     [](const RW_VAR& a, const RW_VAR& b) { return a.addr < b.addr; });
}

// Appends the sorted entries as merged blocks of at most maxWords words.
// A later entry inside the block changes nothing; one that reaches past it
// lengthens the block while it stays within maxWords, else opens a new one.
int WordVarReCreat(QList<RW_VAR>* list, int maxWords, int start)
{
    if (!list)
        return start;
    QList<RW_VAR>& read = PLC_driver.readList;
    int k = start;
    int block = -1;  // index in readList of the block this call appended last
    qint64 s = 0, n = 0;
    for (const RW_VAR& e : *list) {
        const qint64 f = qint64(e.addr) + e.count;
        if (block >= 0) {
            const qint64 end = s + n;
            if (e.addr < end && f <= end)
                continue;
            if (f - s <= maxWords) {
                n = f - s;
                read[block].count = int(n);
                continue;
            }
        }
        AddListReadVar(const_cast<RW_VAR*>(&e));
        block = read.size() - 1;
        s = e.addr;
        n = e.count;
        ++k;
    }
    return k;
}

// The byte-granular merge: entries hold bit positions and bit counts; blocks
// hold a bit position cut to a multiple of 8 and a count of bytes.
int BitVarReCreat(QList<RW_VAR>* list, int limit, int start)
{
    if (!list)
        return start;
    QList<RW_VAR>& read = PLC_driver.readList;
    int k = start;
    int block = -1;
    qint64 s = 0, n = 0;
    auto open = [&](const RW_VAR& e, bool exact) {
        RW_VAR b = e;
        const qint64 t = qint64(e.addr % 8) + e.count;
        b.addr = e.addr / 8 * 8;
        b.count = int(exact ? t / 8 + (t % 8 != 0) : t / 8 + 1);
        AddListReadVar(&b);
        block = read.size() - 1;
        s = b.addr;
        n = b.count;
        ++k;
    };
    for (const RW_VAR& e : *list) {
        if (block < 0) {
            open(e, true);
            continue;
        }
        const qint64 f = qint64(e.addr) + e.count;
        const qint64 end = s + n;  // the block's first bit plus its byte count
        if (e.addr < end && f <= end)
            continue;
        if (f - s <= limit) {
            n = (f - s) / 8 + 1;
            read[block].count = int(n);
        } else {
            open(e, false);
        }
    }
    return k;
}

namespace {

void rebuildSingleStation(const QList<HOST_VAR>& vars, int m)
{
    QList<RW_VAR> lists[kAreaLists];
    const int station = settings().defaultStation;
    for (const HOST_VAR& v : vars) {
        int addr, words;
        if (!isAreaType(v.type) || !toWords(v, true, false, &addr, &words))
            continue;
        RW_VAR t = readBlockTemplate(v, station);
        t.addr = addr;
        t.count = words;
        WhetherGroup(t.count, m, &t, &lists[kAreaListOfType[v.type]]);
    }
    int k = 0;
    for (QList<RW_VAR>& list : lists) {
        Bubble_Sort(&list);
        k = WordVarReCreat(&list, m, k);
    }
}

// Groups are keyed by the pair (type, station), in the order each pair first
// occurs; within a group, pieces of equal address come newest first.
void rebuildMultiStation(const QList<HOST_VAR>& vars, int m)
{
    const bool keepNoArea = settings().remoteMode != 0;  // only relay frames carry them
    QHash<quint32, int> groupOf;
    QList<QList<RW_VAR>> groups;
    for (const HOST_VAR& v : vars) {
        int addr, words;
        if (!toWords(v, false, keepNoArea, &addr, &words))
            continue;
        RW_VAR t = readBlockTemplate(v, v.station);
        const quint32 key = (quint32(v.type) << 8) | v.station;
        forEachPiece(addr, words, m, [&](int at, int n) {
            auto it = groupOf.constFind(key);
            if (it == groupOf.constEnd()) {
                it = groupOf.insert(key, groups.size());
                groups.append(QList<RW_VAR>());
            }
            t.addr = at;
            t.count = n;
            groups[it.value()].append(t);
            return true;
        });
    }
    int k = 0;
    for (QList<RW_VAR>& group : groups) {
        std::reverse(group.begin(), group.end());
        Bubble_Sort(&group);
        k = WordVarReCreat(&group, m, k);
    }
}

}  // namespace

int ReCreatReadVarList(QList<HOST_VAR>* vars)
{
    LG_XGT_CPU& d = PLC_driver;
    QMutexLocker lock(&d.listMutex);
    d.readList.clear();
    if (!vars || vars->isEmpty())
        return 0;
    d.readPass = 0;
    ComInfo& c = settings();
    c.cycleDone = 0;
    if (!c.multiStation) {
        rebuildSingleStation(*vars, maxWords());
        return 0;
    }
    rebuildMultiStation(*vars, maxWords());
    return d.readList.size();
}

// The cyclic read list rebuild: the host's displayed variables become merged
// blocks of at most maxWords words, read again and again.
//
// Four stages: convert each variable to words, cut it into pieces of at most
// maxWords, sort the pieces of one area (single-station) or one pair of type
// and station (multi-station) by address, merge neighbours into blocks.
//
// The rebuild runs with listMutex held, so it must stay fast for long host
// lists: its pieces are small records naming their host variable, sorted by
// a stable sort, and only the blocks become RW_VAR entries. The exported
// WhetherGroup, Bubble_Sort and WordVarReCreat share its cut, order and merge.
#include "driver/driver_private.h"
#include "image/image_private.h"
#include "lists/lists_private.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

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

// One piece of a host variable: its words and the variable's index.
struct Piece {
    int addr;
    int count;
    int var;
};

// Ascending addresses; equal addresses keep their order, exactly as an
// exchange sort that swaps only on "less than" leaves them.
template <class It>
void sortByAddr(It begin, It end)
{
    using T = typename std::iterator_traits<It>::value_type;
    std::stable_sort(begin, end, [](const T& a, const T& b) { return a.addr < b.addr; });
}

// The merge walk over sorted entries (anything with addr and count): an
// entry inside the current block changes nothing; one that reaches past it
// lengthens the block while it stays within maxWords, else opens a new one.
// open(e) appends a block for e; grow(n) sets the last block's count to n.
// Returns the number of blocks opened.
template <class Seq, class Open, class Grow>
int mergeBlocks(const Seq& entries, int maxWords, Open open, Grow grow)
{
    int opened = 0;
    qint64 s = 0, n = 0;  // first word and length of the current block
    for (const auto& e : entries) {
        const qint64 f = qint64(e.addr) + e.count;
        if (opened) {
            const qint64 end = s + n;
            if (e.addr < end && f <= end)
                continue;
            if (f - s <= maxWords) {
                n = f - s;
                grow(int(n));
                continue;
            }
        }
        open(e);
        s = e.addr;
        n = e.count;
        ++opened;
    }
    return opened;
}

// start + added as the exported functions return it, wrapping rather than
// overflowing for a start near INT_MAX.
int advance(int start, int added)
{
    return int(unsigned(start) + unsigned(added));
}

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
    // A type without an area also stops short of INT_MAX, so that addr + count
    // of every piece and block is still an int.
    const qint64 limit = isAreaType(v.type) ? areaOf(v.type).size
                                            : qMin<qint64>(qint64(*addr) + kMaxVarWords, INT_MAX);
    if (*addr >= limit)
        return false;
    *words = int(qMin<qint64>(*words, limit - *addr));
    return true;
}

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

}  // namespace

void WhetherGroup(int count, int maxWords, RW_VAR* var, QList<RW_VAR>* list)
{
    if (!var || !list)
        return;
    // A maxWords below 1 cuts into single words; a count past the largest
    // area is cut there, so a caller's count cannot exhaust memory.
    const int m = maxWords < 1 ? 1 : maxWords;
    if (count <= m) {
        list->append(*var);
        return;
    }
    forEachPiece(var->addr, qMin(count, kMaxVarWords), m, [&](int at, int n) {
        var->addr = at;
        var->count = n;
        list->append(*var);
        return true;
    });
}

void Bubble_Sort(QList<RW_VAR>* list)
{
    if (!list || list->size() < 2)
        return;
    sortByAddr(list->begin(), list->end());
}

int WordVarReCreat(QList<RW_VAR>* list, int maxWords, int start)
{
    if (!list)
        return start;
    QList<RW_VAR>& read = PLC_driver.readList;
    const QList<RW_VAR> in = *list;  // shared copy: list may be readList itself
    // Only blocks appended here are lengthened, whatever start says.
    const int added = mergeBlocks(
        in, maxWords, [](const RW_VAR& e) { addRead(e); },
        [&](int n) { read.last().count = n; });
    return advance(start, added);
}

// The byte-granular merge: entries hold bit positions and bit counts; blocks
// hold a bit position cut to a multiple of 8 and a count of bytes.
int BitVarReCreat(QList<RW_VAR>* list, int limit, int start)
{
    if (!list)
        return start;
    QList<RW_VAR>& read = PLC_driver.readList;
    const QList<RW_VAR> in = *list;  // shared copy: list may be readList itself
    int added = 0;
    qint64 s = 0, n = 0;
    auto open = [&](const RW_VAR& e, bool exact) {
        RW_VAR b = e;
        const qint64 t = qint64(e.addr % 8) + e.count;
        b.addr = e.addr / 8 * 8;
        b.count = int(exact ? t / 8 + (t % 8 != 0) : t / 8 + 1);
        addRead(b);
        s = b.addr;
        n = b.count;
        ++added;
    };
    for (const RW_VAR& e : in) {
        if (!added) {
            open(e, true);
            continue;
        }
        const qint64 f = qint64(e.addr) + e.count;
        const qint64 end = s + n;  // the block's first bit plus its byte count
        if (e.addr < end && f <= end)
            continue;
        if (f - s <= limit) {
            n = (f - s) / 8 + 1;
            read.last().count = int(n);
        } else {
            open(e, false);
        }
    }
    return advance(start, added);
}

namespace {

// Sorts one working list and appends its merged blocks to readList.
void appendBlocks(std::vector<Piece>& pieces, const QList<HOST_VAR>& vars, bool multi, int m)
{
    sortByAddr(pieces.begin(), pieces.end());
    QList<RW_VAR>& read = PLC_driver.readList;
    const int station = settings().defaultStation;
    mergeBlocks(
        pieces, m,
        [&](const Piece& p) {
            const HOST_VAR& v = vars.at(p.var);
            RW_VAR b = readBlockTemplate(v, multi ? v.station : station);
            b.addr = p.addr;
            b.count = p.count;
            addRead(b);
        },
        [&](int n) { read.last().count = n; });
}

void rebuildSingleStation(const QList<HOST_VAR>& vars, int m)
{
    std::vector<Piece> lists[kAreaLists];
    for (int i = 0; i < vars.size(); ++i) {
        const HOST_VAR& v = vars.at(i);
        int addr, words;
        if (!isAreaType(v.type) || !toWords(v, true, false, &addr, &words))
            continue;
        std::vector<Piece>& list = lists[kAreaListOfType[v.type]];
        // As WhetherGroup cuts: up to maxWords (0 included) one piece as it is.
        if (words <= m) {
            list.push_back(Piece{addr, words, i});
            continue;
        }
        forEachPiece(addr, words, m, [&](int at, int n) {
            list.push_back(Piece{at, n, i});
            return true;
        });
    }
    for (std::vector<Piece>& list : lists)
        appendBlocks(list, vars, false, m);
}

// Groups are keyed by the pair (type, station), in the order each pair first
// occurs; within a group, pieces of equal address come newest first.
void rebuildMultiStation(const QList<HOST_VAR>& vars, int m)
{
    const bool keepNoArea = settings().remoteMode != 0;  // only relay frames carry them
    // (type << 8 | station) -> group. Kept from one rebuild to the next, with
    // only the keys used set back, so a small rebuild does not pay for
    // clearing the whole table; listMutex, held by the caller, guards it.
    static std::vector<int> groupOf(1 << 16, -1);
    std::vector<size_t> keys;
    std::vector<std::vector<Piece>> groups;
    for (int i = 0; i < vars.size(); ++i) {
        const HOST_VAR& v = vars.at(i);
        int addr, words;
        if (!toWords(v, false, keepNoArea, &addr, &words))
            continue;
        const size_t key = size_t(v.type) << 8 | size_t(v.station);
        int& group = groupOf[key];
        forEachPiece(addr, words, m, [&](int at, int n) {
            if (group < 0) {
                group = int(groups.size());
                groups.emplace_back();
                keys.push_back(key);
            }
            groups[size_t(group)].push_back(Piece{at, n, i});
            return true;
        });
    }
    for (size_t key : keys)
        groupOf[key] = -1;
    for (std::vector<Piece>& group : groups) {
        std::reverse(group.begin(), group.end());
        appendBlocks(group, vars, true, m);
    }
}

}  // namespace

int ReCreatReadVarList(QList<HOST_VAR>* vars)
{
    LG_XGT_CPU& d = PLC_driver;
    QMutexLocker lock(&d.listMutex);
    d.readList.clear();
    readListReplaced = true;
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

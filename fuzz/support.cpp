#include "support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/driver_private.h"
#include "image/image_private.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XGT_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(XGT_FUZZ_ASAN)
#define XGT_FUZZ_ASAN 1
#endif
#ifdef XGT_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace fuzz {

namespace {

struct Array {
    unsigned short* words;
    int size;
    char letter;
};

constexpr int kArrays = 11;

// The eleven arrays of the image, in member order.
const Array* arrays()
{
    LG_XGT_CPU& d = PLC_driver;
    static const Array all[kArrays] = {
        {d.areaH, 2048, 'h'}, {d.areaI, 2048, 'i'}, {d.areaJ, 11264, 'j'}, {d.areaK, 2048, 'k'},
        {d.areaN, 2048, 'n'}, {d.areaO, 128, 'o'},  {d.areaA, 32768, 'a'}, {d.areaB, 2048, 'b'},
        {d.areaC, 2048, 'c'}, {d.areaL, 2048, 'l'}, {d.areaM, 2048, 'm'},
    };
    return all;
}

// Array of an area type, -1 for a type without one.
int arrayOf(int type)
{
    const unsigned short* w = xgt::areaOf(type).words;
    for (int k = 0; w && k < kArrays; ++k)
        if (arrays()[k].words == w)
            return k;
    return -1;
}

// Words [first, end) of array k.
struct Words {
    int k;
    qint64 first;
    qint64 end;
};

// The words of r in its array, cut to it; false when there are none.
bool wordsOf(const Range& r, Words* w)
{
    const int k = arrayOf(r.type);
    if (k < 0)
        return false;
    *w = Words{k, std::max<qint64>(r.first, 0), std::min<qint64>(r.end, arrays()[k].size)};
    return w->first < w->end;
}

// ASan tracks addressability in 8-byte granules.
std::uintptr_t at(int k, qint64 word)
{
    return reinterpret_cast<std::uintptr_t>(arrays()[k].words + word);
}
std::uintptr_t down(std::uintptr_t a) { return a & ~std::uintptr_t(7); }
std::uintptr_t up(std::uintptr_t a) { return (a + 7) & ~std::uintptr_t(7); }

// A per-station record as the checks last saw it.
struct Record {
    int station;
    int type;
    int addr;
    QByteArray data;  // shares the driver's bytes, so a write detaches them
};

// What the checks know of the image, kept across inputs so that an input
// costs what it touched: model equals the image after every check, and
// equals pattern outside [dirtyFirst, dirtyEnd) of each array.
//
// During an input the arrays are poisoned but for what the last watch()
// opened and the words at their unaligned ends (in granules they share with
// their neighbours), which every check compares instead.
struct State {
    std::vector<unsigned short> pattern[kArrays];
    std::vector<unsigned short> model[kArrays];
    qint64 dirtyFirst[kArrays];
    qint64 dirtyEnd[kArrays];
    qint64 head[kArrays];  // words [0, head) and [tail, size) are never poisoned
    qint64 tail[kArrays];
    // What the last watch() made addressable, widened to whole granules and
    // cut to the array: compared at its check, poisoned again at the next.
    std::vector<Words> open;
    bool watching = false;
    bool clean = true;  // the driver as resetDriver() leaves it
    std::vector<Record> records;

    State()
    {
        unsigned v = 0x5A5A;
        for (int k = 0; k < kArrays; ++k) {
            const qint64 size = arrays()[k].size;
            pattern[k].resize(size_t(size));
            for (unsigned short& w : pattern[k])
                w = static_cast<unsigned short>(v += 0x9E37);
            model[k] = pattern[k];
            dirtyFirst[k] = dirtyEnd[k] = 0;
#ifdef XGT_FUZZ_ASAN
            head[k] = std::min<qint64>(size, qint64(up(at(k, 0)) - at(k, 0)) / 2);
            tail[k] = std::max<qint64>(head[k], size - qint64(at(k, size) - down(at(k, size))) / 2);
#else
            head[k] = tail[k] = size;  // nothing is poisoned: every check compares all
#endif
        }
    }
};

State& state()
{
    static State s;
    return s;
}

void poison(int k, qint64 first, qint64 end, bool on)
{
#ifdef XGT_FUZZ_ASAN
    const State& s = state();
    first = std::max(first, s.head[k]);
    end = std::min(end, s.tail[k]);
    if (first >= end)
        return;
    char* b = reinterpret_cast<char*>(at(k, first));
    const size_t n = size_t(at(k, end) - at(k, first));
    if (on)
        ASAN_POISON_MEMORY_REGION(b, n);
    else
        ASAN_UNPOISON_MEMORY_REGION(b, n);
#else
    (void)k, (void)first, (void)end, (void)on;
#endif
}

bool same(const unsigned short* a, const unsigned short* b, qint64 n)
{
    // A loop for the few words of a typical range; memcmp for long ones.
    if (n > 64)
        return std::memcmp(a, b, size_t(n) * sizeof(unsigned short)) == 0;
    for (qint64 i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Compares words [first, end) of array k with the model; a word that changed
// must lie in allowed (never in multi-station mode) and goes into the model.
void compare(State& s, int k, qint64 first, qint64 end, bool multi, const Range* allowed,
             size_t n)
{
    unsigned short* now = arrays()[k].words;
    unsigned short* model = s.model[k].data();
    if (first >= end || same(now + first, model + first, end - first))
        return;
    FUZZ_CHECK(!multi);  // the arrays are left alone in multi-station mode
    for (qint64 i = first; i < end; ++i) {
        if (now[i] == model[i])
            continue;
        bool ok = false;
        for (size_t j = 0; j < n && !ok; ++j)
            ok = arrayOf(allowed[j].type) == k && i >= allowed[j].first && i < allowed[j].end;
        if (!ok)
            std::fprintf(stderr, "word %lld of area %c changed from 0x%04x to 0x%04x\n",
                         static_cast<long long>(i), arrays()[k].letter, model[i], now[i]);
        FUZZ_CHECK(ok && "a word outside what the call may change");
        model[i] = now[i];
        if (s.dirtyFirst[k] == s.dirtyEnd[k]) {
            s.dirtyFirst[k] = i;
            s.dirtyEnd[k] = i + 1;
        } else {
            s.dirtyFirst[k] = std::min(s.dirtyFirst[k], i);
            s.dirtyEnd[k] = std::max(s.dirtyEnd[k], i + 1);
        }
    }
}

bool recordInRange(const Range& r, const EXTENDVAR& e)
{
    return e.type == r.type && e.station == r.station && e.addr >= r.first && e.addr < r.end;
}

bool allowedRecord(const Range* allowed, size_t n, const EXTENDVAR& e)
{
    for (size_t j = 0; j < n; ++j)
        if (recordInRange(allowed[j], e))
            return true;
    return false;
}

// The index entry of e, read directly: ExtendFindSameVar would rebuild a
// stale index and so hide it.
int indexOf(const EXTENDVAR& e)
{
    const LG_XGT_CPU& d = PLC_driver;
    const auto it = d.extendIndex.constFind(ExtendKey{e.station, e.type, e.addr});
    return it == d.extendIndex.constEnd() ? -1 : it.value();
}

// Records: the old ones keep their place and key, and change only inside
// allowed; new ones lie inside allowed; each one that changed is where the
// index says (all of them, once an input, in endImageInput). A compare per
// record, and no copy of the list.
void checkRecords(State& s, bool multi, const Range* allowed, size_t n)
{
    const LG_XGT_CPU& d = PLC_driver;
    const QList<EXTENDVAR>& now = d.extendList;
    const int old = int(s.records.size());
    FUZZ_CHECK(now.size() >= old);
    FUZZ_CHECK(d.extendIndex.size() == now.size());
    for (int i = 0; i < old; ++i) {
        const EXTENDVAR& e = now.at(i);
        Record& o = s.records[size_t(i)];
        FUZZ_CHECK(o.station == e.station && o.type == e.type && o.addr == e.addr);
        // Bytes still shared were not written: a write would have detached them.
        if (o.data.constData() == e.data.constData() && o.data.size() == e.data.size())
            continue;
        if (o.data != e.data) {
            FUZZ_CHECK(multi);  // no record is made or changed in single-station mode
            FUZZ_CHECK(allowedRecord(allowed, n, e));
            FUZZ_CHECK(indexOf(e) == i);
        }
        o.data = e.data;
    }
    for (int i = old; i < now.size(); ++i) {
        const EXTENDVAR& e = now.at(i);
        FUZZ_CHECK(multi);
        FUZZ_CHECK(allowedRecord(allowed, n, e));
        FUZZ_CHECK(indexOf(e) == i);
        s.records.push_back(Record{e.station, e.type, e.addr, e.data});
    }
}

void closeOpen(State& s)
{
    for (const Words& w : s.open)
        poison(w.k, w.first, w.end, true);
    s.open.clear();
}

}  // namespace

void fail(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

QByteArray Reader::bytes(size_t n)
{
    if (n > left())
        n = left();
    QByteArray b(reinterpret_cast<const char*>(p_), int(n));
    p_ += n;
    return b;
}

QString Reader::text(size_t n)
{
    return QString::fromLatin1(bytes(n));
}

Range itemRange(int type, int station, qint64 start, qint64 count, bool bitItems)
{
    if (start < 0 || count <= 0)
        return Range{type, station, 0, 0};
    if (bitItems && xgt::isBitType(type))
        return Range{type, station, start >> 4, ((start + count - 1) >> 4) + 1};
    return Range{type, station, start, start + count};
}

void beginImageInput()
{
    State& s = state();
    // endImageInput() resets on the way out; only an input that did not get
    // there leaves something to reset.
    if (!s.clean) {
        for (int k = 0; k < kArrays; ++k)
            poison(k, 0, arrays()[k].size, false);
        resetDriver();
    }
    s.clean = false;
    for (int k = 0; k < kArrays; ++k) {
        std::copy(s.pattern[k].begin(), s.pattern[k].end(), arrays()[k].words);
        poison(k, 0, arrays()[k].size, true);
    }
    s.records.clear();
    s.open.clear();
    s.watching = false;
}

void endImageInput()
{
    State& s = state();
    FUZZ_CHECK(!s.watching);
    s.open.clear();
    for (int k = 0; k < kArrays; ++k)
        poison(k, 0, arrays()[k].size, false);
    // One full compare an input, not one a call: it catches a store made
    // outside any watched call, and keeps the next input's start exact.
    for (int k = 0; k < kArrays; ++k)
        FUZZ_CHECK(std::memcmp(arrays()[k].words, s.model[k].data(),
                               s.model[k].size() * sizeof(unsigned short)) == 0);
    const QList<EXTENDVAR>& now = PLC_driver.extendList;
    FUZZ_CHECK(now.size() == int(s.records.size()));
    for (int i = 0; i < now.size(); ++i)
        FUZZ_CHECK(indexOf(now.at(i)) == i);
    for (int k = 0; k < kArrays; ++k) {
        const qint64 f = s.dirtyFirst[k], e = s.dirtyEnd[k];
        if (f < e)
            std::copy(s.pattern[k].begin() + f, s.pattern[k].begin() + e, s.model[k].begin() + f);
        s.dirtyFirst[k] = s.dirtyEnd[k] = 0;
    }
    s.records.clear();
    resetDriver();
    s.clean = true;
}

void watch(const Range* mayTouch, size_t n)
{
    State& s = state();
    FUZZ_CHECK(!s.watching);
    s.watching = true;
    closeOpen(s);
    if (xgt::settings().multiStation)
        return;
    for (size_t j = 0; j < n; ++j) {
        Words w;
        if (!wordsOf(mayTouch[j], &w))
            continue;
        // Whole granules: the words beside the range that share them are
        // compared with it.
        const qint64 base = qint64(at(w.k, 0));
        w.first = std::max<qint64>(0, (qint64(down(at(w.k, w.first))) - base) / 2);
        w.end = std::min<qint64>(arrays()[w.k].size, (qint64(up(at(w.k, w.end))) - base + 1) / 2);
        poison(w.k, w.first, w.end, false);
        s.open.push_back(w);
    }
}

void checkChangedOnlyIn(const Range* allowed, size_t n)
{
    State& s = state();
    FUZZ_CHECK(s.watching);
    s.watching = false;
    const bool multi = xgt::settings().multiStation != 0;
    for (const Words& w : s.open)
        compare(s, w.k, w.first, w.end, multi, allowed, n);
    for (int k = 0; k < kArrays; ++k) {
        compare(s, k, 0, s.head[k], multi, allowed, n);
        compare(s, k, s.tail[k], arrays()[k].size, multi, allowed, n);
    }
    checkRecords(s, multi, allowed, n);
}

}  // namespace fuzz

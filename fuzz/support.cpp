#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/driver_private.h"
#include "image/image_private.h"

namespace fuzz {

namespace {

struct Array {
    unsigned short* words;
    int size;
};

// The eleven arrays of the image, in member order.
const std::vector<Array>& arrays()
{
    LG_XGT_CPU& d = PLC_driver;
    static const std::vector<Array> all = {
        {d.areaH, 2048}, {d.areaI, 2048}, {d.areaJ, 11264}, {d.areaK, 2048},
        {d.areaN, 2048}, {d.areaO, 128},  {d.areaA, 32768}, {d.areaB, 2048},
        {d.areaC, 2048}, {d.areaL, 2048}, {d.areaM, 2048},
    };
    return all;
}

bool sameRecord(const EXTENDVAR& a, const EXTENDVAR& b)
{
    return a.station == b.station && a.type == b.type && a.addr == b.addr && a.data == b.data;
}

bool inRange(const Range& r, const unsigned short* words, qint64 index)
{
    return xgt::areaOf(r.type).words == words && index >= r.first && index < r.end;
}

bool recordInRange(const Range& r, const EXTENDVAR& e)
{
    return e.type == r.type && e.station == r.station && e.addr >= r.first && e.addr < r.end;
}

bool allowedRecord(const std::vector<Range>& allowed, const EXTENDVAR& e)
{
    for (const Range& r : allowed)
        if (recordInRange(r, e))
            return true;
    return false;
}

}  // namespace


void fillImage()
{
    unsigned v = 0x5A5A;
    for (const Array& a : arrays())
        for (int i = 0; i < a.size; ++i)
            a.words[i] = static_cast<unsigned short>(v += 0x9E37);
}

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

Snapshot takeSnapshot()
{
    Snapshot s;
    for (const Array& a : arrays())
        s.words.insert(s.words.end(), a.words, a.words + a.size);
    s.records = PLC_driver.extendList;
    return s;
}

void checkChangedOnlyIn(const Snapshot& before, const std::vector<Range>& allowed)
{
    const bool multi = xgt::settings().multiStation != 0;
    size_t at = 0;
    for (const Array& a : arrays()) {
        const unsigned short* old = before.words.data() + at;
        at += size_t(a.size);
        if (std::memcmp(old, a.words, sizeof(unsigned short) * size_t(a.size)) == 0)
            continue;
        FUZZ_CHECK(!multi);  // the arrays are left alone in multi-station mode
        for (int i = 0; i < a.size; ++i) {
            if (old[i] == a.words[i])
                continue;
            bool ok = false;
            for (const Range& r : allowed)
                ok = ok || inRange(r, a.words, i);
            if (!ok)
                std::fprintf(stderr, "word %d of the array at %p changed\n", i,
                             static_cast<const void*>(a.words));
            FUZZ_CHECK(ok);
        }
    }

    const QList<EXTENDVAR>& now = PLC_driver.extendList;
    FUZZ_CHECK(now.size() >= before.records.size());
    FUZZ_CHECK(PLC_driver.extendIndex.size() == now.size());
    for (int i = 0; i < now.size(); ++i) {
        const EXTENDVAR& e = now.at(i);
        FUZZ_CHECK(ExtendFindSameVar(e.station, e.type, e.addr) == i);
        if (i < before.records.size() && sameRecord(before.records.at(i), e))
            continue;
        FUZZ_CHECK(multi);  // no record is made or changed in single-station mode
        if (i < before.records.size()) {
            const EXTENDVAR& o = before.records.at(i);
            FUZZ_CHECK(o.station == e.station && o.type == e.type && o.addr == e.addr);
        }
        FUZZ_CHECK(allowedRecord(allowed, e));
    }
}

}  // namespace fuzz

/*
 * Tallies which words of each variable accepted reads have touched. The constructor files one span
 * per variable under area letter and station; apply turns a request into a word range through
 * requestWords and marks the overlap in the spans of that key. left_ falls as spans fill, and
 * reset starts a new pass.
 */
#include "host/read_coverage.h"

#include "host/areas.h"

namespace host {

bool requestWords(const RW_VAR& r, char* letter, int* first, int* count)
{
    const AreaType* a = areaType(r.type);
    if (!a || r.count < 0)
        return false;
    *letter = a->letter;
    // Bit 35, for example, lies in word 35 / 16 = 2.
    if (r.rwMode == 1 && a->bit) {
        *first = r.addr / 16;
        *count = 1;
    } else {
        *first = r.addr;
        *count = r.count;
    }
    return true;
}

ReadCoverage::ReadCoverage(const QVector<HostVariable>& vars, bool multiStation, int defaultStation)
    : multiStation_(multiStation)
{
    for (const HostVariable& v : vars) {
        Span s;
        s.first = v.firstWord();
        s.words = v.wordCount();
        s.seen = QBitArray(s.words);
        const int station = multiStation && v.station >= 0 ? v.station : defaultStation;
        // Without multiStation both this key and the one in apply use station 0, so stations
        // cannot cause a miss.
        byArea_[key(areaType(v.type)->letter, multiStation ? station : 0)].append(spans_.size());
        spans_.append(s);
    }
    left_ = spans_.size();
}

bool ReadCoverage::apply(const Attempt& a)
{
    const RW_VAR& r = a.request;
    char letter = 0;
    int first = 0, count = 0;
    if (r.rwMode != 0 || !accepted(a.result) || !requestWords(r, &letter, &first, &count))
        return complete();
    const auto it = byArea_.constFind(key(letter, multiStation_ ? r.station : 0));
    if (it == byArea_.constEnd())
        return complete();
    for (int i : *it) {
        Span& s = spans_[i];
        // A full span must be skipped, or left_ would be decremented for it twice.
        if (s.seenCount == s.words)
            continue;
        // Pieces add up: for words 100 to 103, a read of four from 102 gives lo 102 and hi 104,
        // marking two.
        const int lo = qMax(first, s.first);
        const int hi = qMin(first + count, s.first + s.words);
        for (int w = lo; w < hi; ++w) {
            if (!s.seen.testBit(w - s.first)) {
                s.seen.setBit(w - s.first);
                ++s.seenCount;
            }
        }
        if (s.seenCount == s.words)
            --left_;
    }
    return complete();
}

void ReadCoverage::reset()
{
    for (Span& s : spans_) {
        s.seen.fill(false);
        s.seenCount = 0;
    }
    left_ = spans_.size();
}

}  // namespace host

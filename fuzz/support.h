// What every fuzz target shares: a reset of the driver object between
// inputs, a reader that takes fields from the front of an input, snapshots of
// the image and the checks that compare against them.
#ifndef XGT_FUZZ_SUPPORT_H
#define XGT_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/lg_xgt_cpu.h"
#include "support/reset_driver.h"

namespace fuzz {

// Back to the state right after loading (shared with the test fixture).
using ::resetDriver;

// Fills every area with a pattern, so that a store of any value shows.
void fillImage();

// A failed invariant: says which and where, then aborts so libFuzzer keeps
// the input.
[[noreturn]] void fail(const char* what, const char* file, int line);
#define FUZZ_CHECK(cond)                                 \
    do {                                                 \
        if (!(cond))                                     \
            ::fuzz::fail(#cond, __FILE__, __LINE__);     \
    } while (0)

// Fields from the front of the input, little-endian; 0 once it is used up.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ == end_; }
    size_t left() const { return size_t(end_ - p_); }
    uint8_t u8() { return p_ == end_ ? 0 : *p_++; }
    int i8() { return int(int8_t(u8())); }
    int u16()
    {
        const int lo = u8();
        return lo | (u8() << 8);
    }
    int i16() { return int(int16_t(uint16_t(u16()))); }
    int i32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(u8()) << (8 * i);
        return int32_t(v);
    }
    // Up to n bytes, fewer when the input ends first.
    QByteArray bytes(size_t n);
    // Address text of up to n bytes, read as Latin-1.
    QString text(size_t n);

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// Words a request or screen call may change in one area: area type, station
// (per-station image) and the word range [first, end).
struct Range {
    int type;
    int station;
    qint64 first;
    qint64 end;
};
// Words that hold count items from start: bit positions for bit types when
// bitItems, otherwise words.
Range itemRange(int type, int station, qint64 start, qint64 count, bool bitItems);

// A copy of the image: every area and the per-station records.
struct Snapshot {
    std::vector<unsigned short> words;
    QList<EXTENDVAR> records;
};
Snapshot takeSnapshot();

// Aborts unless every word outside the given ranges is as in the snapshot:
// in the arrays in single-station mode, in the records in multi-station mode
// (where the arrays may not change at all). Records may be added, never
// removed or moved; the index beside them must stay in step.
void checkChangedOnlyIn(const Snapshot& before, const std::vector<Range>& allowed);
inline void checkUnchanged(const Snapshot& before) { checkChangedOnlyIn(before, {}); }

}  // namespace fuzz

#endif

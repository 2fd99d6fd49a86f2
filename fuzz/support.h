// What every fuzz target shares: a reset of the driver object between
// inputs, a reader that takes fields from the front of an input, and the
// checks that a call changes the image only where it may.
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

// One input that works on the image: the driver as resetDriver() leaves it,
// every area filled with a fixed pattern (so that a store of any value
// shows) and poisoned for ASan until endImageInput().
void beginImageInput();
// Aborts unless the image is exactly what the checked calls left (a store
// no check saw) and the per-station index is in step, then resetDriver().
void endImageInput();

// Each driver call that may touch the image goes between the two:
//     watch(mayTouch); call; checkChangedOnlyIn(allowed);
// with allowed within mayTouch. watch() unpoisons the words of mayTouch
// (widened to ASan's 8-byte granules; none in multi-station mode) until the
// next watch(), so an access anywhere else, during the call or outside any,
// stops right there with the driver's own stack. The check compares only
// those words and the few at the arrays' unaligned ends, so it costs what
// the call could change, not the 118 KiB of the image: in single-station
// mode no word outside allowed changed; in multi-station mode the arrays are
// left alone and the per-station records change only inside allowed;
// records may be added, never removed or moved, and the index beside them
// stays in step.
void watch(const Range* mayTouch, size_t n);
void checkChangedOnlyIn(const Range* allowed, size_t n);
inline void watch(const std::vector<Range>& r) { watch(r.data(), r.size()); }
inline void watch(const Range& r) { watch(&r, 1); }
inline void checkChangedOnlyIn(const std::vector<Range>& r)
{
    checkChangedOnlyIn(r.data(), r.size());
}
inline void checkChangedOnlyIn(const Range& r) { checkChangedOnlyIn(&r, 1); }
inline void checkUnchanged() { checkChangedOnlyIn(nullptr, 0); }

}  // namespace fuzz

#endif

// Bit and word copies between an area and a screen byte string.
//
// Every copy is cut at the end of the array it works on: an item outside
// [0, limit) is neither written nor read, and a negative start touches
// nothing. Reads store byte i for item start + i, so the cut part of `out`
// keeps what it held and `out` grows only as far as the last item inside.
#include "driver/driver_private.h"
#include "image/image_private.h"

#include <cstring>

namespace xgt {

namespace {

// A QByteArray holds less than 2 GiB; a read that would need more (only
// possible on memory outside the driver's image) stores nothing.
constexpr qint64 kMaxOutBytes = qint64(1) << 30;

// Bytes of out up to index n - 1 exist; new ones are 0 until stored. Null
// when n is beyond what a byte string can hold.
char* grownTo(QByteArray& out, qint64 n)
{
    if (n > kMaxOutBytes)
        return nullptr;
    if (out.size() < n)
        out.append(QByteArray(int(n - out.size()), '\0'));
    return out.data();
}

// An exported copy on one of the driver's arrays is cut at that array's end;
// on any other memory the caller answers for its size.
qint64 bitLimit(const unsigned short* area) { return itemsToAreaEnd(area, 2) * 16; }
qint64 wordLimit(const unsigned short* area) { return itemsToAreaEnd(area, 2); }

// Bit p of an array of B-bit cells (the driver's words, or the bytes of a
// caller's array) is bit p mod B of cell p div B; limit is the number of
// bits the array holds.
template <class Cell>
constexpr int cellShift()
{
    static_assert(sizeof(Cell) == 1 || sizeof(Cell) == 2, "cells of 8 or 16 bits");
    return sizeof(Cell) == 1 ? 3 : 4;
}
template <class Cell>
qint64 cellOf(qint64 p) { return p >> cellShift<Cell>(); }
template <class Cell>
unsigned bitOf(qint64 p) { return unsigned(p & ((1 << cellShift<Cell>()) - 1)); }

template <class Cell>
void setCellBits(Cell* area, qint64 limit, int start, const QByteArray& bits, int count)
{
    const int n = count < bits.size() ? count : bits.size();
    const Span s = clip(start, n, limit);
    const char* b = bits.constData();
    for (qint64 p = s.first; p < s.first + s.count; ++p) {
        const Cell m = static_cast<Cell>(1u << bitOf<Cell>(p));
        if (b[p - start] == 1)
            area[cellOf<Cell>(p)] |= m;
        else
            area[cellOf<Cell>(p)] &= static_cast<Cell>(~m);
    }
}

template <class Cell>
void getCellBits(QByteArray& out, const Cell* area, qint64 limit, int start, int count)
{
    const Span s = clip(start, count, limit);
    if (s.count == 0)
        return;
    char* o = grownTo(out, s.first + s.count - start);
    if (!o)
        return;
    for (qint64 p = s.first; p < s.first + s.count; ++p)
        o[p - start] = char((area[cellOf<Cell>(p)] >> bitOf<Cell>(p)) & 1);
}

void setWords(unsigned short* area, qint64 limit, int start, const QByteArray& bytes, int count)
{
    const int whole = bytes.size() / 2;
    const Span s = clip(start, count < whole ? count : whole, limit);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // Low byte first is the words' own layout here: one copy, so that the
    // caller's dataMutex is held no longer than the bytes take.
    if (s.count > 0)
        std::memmove(area + s.first, b + 2 * (s.first - start), size_t(2 * s.count));
#else
    for (qint64 w = s.first; w < s.first + s.count; ++w) {
        const qint64 k = w - start;
        area[w] = static_cast<unsigned short>(b[2 * k] | (b[2 * k + 1] << 8));
    }
#endif
}

}  // namespace

void getBits(QByteArray& out, const unsigned short* area, qint64 limit, int start, int count)
{
    getCellBits(out, area, limit, start, count);
}

void getWords(QByteArray& out, const unsigned short* area, qint64 limit, int start, int count)
{
    const Span s = clip(start, count, limit);
    if (s.count == 0)
        return;
    char* o = grownTo(out, 2 * (s.first + s.count - start));
    if (!o)
        return;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    std::memmove(o + 2 * (s.first - start), area + s.first, size_t(2 * s.count));
#else
    for (qint64 w = s.first; w < s.first + s.count; ++w) {
        const qint64 k = w - start;
        o[2 * k] = char(area[w] & 0xFF);
        o[2 * k + 1] = char(area[w] >> 8);
    }
#endif
}

}  // namespace xgt

using namespace xgt;

void SetBitToUS(int start, unsigned short* area, QByteArray* bits, int count)
{
    if (area && bits)
        setCellBits(area, bitLimit(area), start, *bits, count);
}

void SetWordToUS(int start, unsigned short* area, QByteArray* bytes, int count)
{
    if (area && bytes)
        setWords(area, wordLimit(area), start, *bytes, count);
}

void GetBitFromUS(QByteArray& out, unsigned short* area, int start, int count)
{
    if (area)
        getBits(out, area, bitLimit(area), start, count);
}

void GetWordFromUS(QByteArray& out, unsigned short* area, int start, int count)
{
    if (area)
        getWords(out, area, wordLimit(area), start, count);
}

// Bits of bytes: bit p is bit p mod 8 of byte p div 8.
void SetBitToUC(int start, unsigned char* area, QByteArray* bits, int count)
{
    if (area && bits)
        setCellBits(area, itemsToAreaEnd(area, 1) * 8, start, *bits, count);
}

void GetBitFromUC(QByteArray& out, unsigned char* area, int start, int count)
{
    if (area)
        getCellBits(out, area, itemsToAreaEnd(area, 1) * 8, start, count);
}

// Word pairs: the second word of a pair comes first in the byte string.
// Only pairs whose two words both lie inside the area are handled.
void SetWordToUI(int start, unsigned short* area, QByteArray* bytes, int count)
{
    if (!area || !bytes || count < 2)
        return;
    const int pairs = qMin(count / 2, bytes->size() / 4);
    const Span s = clip(start, 2 * qint64(pairs), wordLimit(area));
    if (s.first != start)
        return;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes->constData());
    for (qint64 q = 0; q < s.count / 2; ++q) {
        area[start + 2 * q + 1] = static_cast<unsigned short>(b[4 * q] | (b[4 * q + 1] << 8));
        area[start + 2 * q] = static_cast<unsigned short>(b[4 * q + 2] | (b[4 * q + 3] << 8));
    }
}

void GetWordFromUI(QByteArray& out, unsigned short* area, int start, int count)
{
    if (!area || count < 1)
        return;
    const qint64 limit = wordLimit(area);
    if (count == 1) {
        // A lone word: the second of its pair, word start + 1.
        const Span s = clip(qint64(start) + 1, 1, limit);
        if (start >= 0 && s.count == 1) {
            char* o = grownTo(out, 2);
            o[0] = char(area[s.first] & 0xFF);
            o[1] = char(area[s.first] >> 8);
        }
        return;
    }
    const Span s = clip(start, 2 * qint64(count / 2), limit);
    if (s.first != start || s.count < 2)
        return;
    const qint64 pairs = s.count / 2;
    char* o = grownTo(out, 4 * pairs);
    if (!o)
        return;
    for (qint64 q = 0; q < pairs; ++q) {
        const unsigned short second = area[start + 2 * q + 1];
        const unsigned short first = area[start + 2 * q];
        o[4 * q] = char(second & 0xFF);
        o[4 * q + 1] = char(second >> 8);
        o[4 * q + 2] = char(first & 0xFF);
        o[4 * q + 3] = char(first >> 8);
    }
}

void WriteDataToLocal(RW_VAR* var)
{
    if (!var)
        return;
    QMutexLocker lock(&PLC_driver.dataMutex);
    if (settings().multiStation) {
        writeStation(*var);
        return;
    }
    const Area a = areaOf(var->type);
    if (!a.words)
        return;
    if (a.bit)
        setCellBits(a.words, itemsOf(a), var->addr, var->data, var->count);
    else
        setWords(a.words, itemsOf(a), var->addr, var->data, var->count);
}

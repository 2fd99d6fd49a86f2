// The one table of areas and the one clip.
#include <climits>

#include "image/image_private.h"
#include "support/driver_fixture.h"

namespace {

// Holds the area table against the arrays of PLC_driver itself, so that a type number, its letter,
// its access and its size cannot drift apart from the memory they describe. The clip tests then
// check the arithmetic that cuts an access to a limit, and itemsToAreaEnd, which finds such a
// limit from a bare pointer.
struct TypeRow {
    int type;
    char letter;
    bool bit;
    // Compared as an address, which catches two areas of equal size being swapped.
    const unsigned short* words;
    size_t bytes;  // sizeof the member array
};

// Types 0 to 5 and 8 to 13 reach the same six arrays, by bit and by word, so type t and t + 8
// share memory. Areas l and m have bit access only; b, c and o have word access only.
const TypeRow kTypes[] = {
    {0, 'h', true, PLC_driver.areaH, sizeof PLC_driver.areaH},
    {1, 'i', true, PLC_driver.areaI, sizeof PLC_driver.areaI},
    {2, 'j', true, PLC_driver.areaJ, sizeof PLC_driver.areaJ},
    {3, 'k', true, PLC_driver.areaK, sizeof PLC_driver.areaK},
    {4, 'n', true, PLC_driver.areaN, sizeof PLC_driver.areaN},
    {5, 'a', true, PLC_driver.areaA, sizeof PLC_driver.areaA},
    {6, 'l', true, PLC_driver.areaL, sizeof PLC_driver.areaL},
    {7, 'm', true, PLC_driver.areaM, sizeof PLC_driver.areaM},
    {8, 'h', false, PLC_driver.areaH, sizeof PLC_driver.areaH},
    {9, 'i', false, PLC_driver.areaI, sizeof PLC_driver.areaI},
    {10, 'j', false, PLC_driver.areaJ, sizeof PLC_driver.areaJ},
    {11, 'k', false, PLC_driver.areaK, sizeof PLC_driver.areaK},
    {12, 'n', false, PLC_driver.areaN, sizeof PLC_driver.areaN},
    {13, 'a', false, PLC_driver.areaA, sizeof PLC_driver.areaA},
    {14, 'b', false, PLC_driver.areaB, sizeof PLC_driver.areaB},
    {15, 'c', false, PLC_driver.areaC, sizeof PLC_driver.areaC},
    {16, 'o', false, PLC_driver.areaO, sizeof PLC_driver.areaO},
};

}  // namespace

TEST(AreaTable, EveryTypeNamesItsArray)
{
    for (const TypeRow& r : kTypes) {
        SCOPED_TRACE(r.type);
        const xgt::Area a = xgt::areaOf(r.type);
        EXPECT_EQ(a.words, r.words);
        EXPECT_EQ(a.letter, r.letter);
        EXPECT_EQ(xgt::areaLetter(r.type), r.letter);
        EXPECT_EQ(a.bit, r.bit);
        EXPECT_EQ(xgt::isBitType(r.type), r.bit);
        EXPECT_EQ(xgt::isWordType(r.type), !r.bit);
        EXPECT_TRUE(xgt::isAreaType(r.type));
        // The table's size must never exceed the array it names.
        EXPECT_EQ(size_t(a.size) * 2, r.bytes);
        // size is in words for both kinds of type; only itemsOf turns it into bits.
        EXPECT_EQ(xgt::itemsOf(a), r.bit ? qint64(a.size) * 16 : a.size);
    }
}

TEST(AreaTable, SizesAreThoseOfThePlc)
{
    EXPECT_EQ(xgt::areaOf(10).size, 11264);
    EXPECT_EQ(xgt::areaOf(16).size, 128);
    EXPECT_EQ(xgt::areaOf(13).size, 32768);
    EXPECT_EQ(xgt::itemsOf(xgt::areaOf(0)), 32768);  // bit positions of a 2048-word area
    qint64 total = 0;
    // Areas h, i, j, k, n and a are counted through their word types alone, as adding the bit
    // types would count them twice. Areas l and m have only types 6 and 7.
    for (int type : {8, 9, 10, 11, 12, 16, 13, 14, 15, 6, 7})  // each array once
        total += xgt::areaOf(type).size;
    EXPECT_EQ(total, 60544);
}

TEST(AreaTable, TypesOutsideTheTableNameNothing)
{
    // -1 and 17 are the nearest misses on either side, and the int limits catch an index
    // calculation that wraps.
    for (int type : {-1, 17, 18, 255, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(type);
        const xgt::Area a = xgt::areaOf(type);
        EXPECT_EQ(a.words, nullptr);
        EXPECT_EQ(a.size, 0);
        EXPECT_EQ(a.letter, 0);
        EXPECT_EQ(xgt::areaLetter(type), 0);
        EXPECT_FALSE(xgt::isAreaType(type));
        EXPECT_FALSE(xgt::isBitType(type));
        // Both questions are answered with no here, so isWordType cannot be written as the
        // opposite of isBitType.
        EXPECT_FALSE(xgt::isWordType(type));
    }
}

TEST(Clip, CutsToTheLimit)
{
    // A negative start refuses the whole access and does not trim it: -2 with count 10 would reach
    // items 0 to 7, yet nothing is inside. The end must be found by subtracting, 128 - 1 = 127,
    // because 1 + LLONG_MAX overflows.
    struct Row {
        const char* name;
        qint64 start, count, limit, first, inside;
    } const rows[] = {
        {"inside", 10, 5, 128, 10, 5},
        {"up to the end", 120, 8, 128, 120, 8},
        {"cut at the end", 126, 10, 128, 126, 2},
        {"last item", 127, 1000, 128, 127, 1},
        {"at the end", 128, 1, 128, 128, 0},
        {"past the end", 500, 1, 128, 500, 0},
        {"negative start touches nothing", -2, 10, 128, 0, 0},
        {"negative start reaching far", -1, 1000, 128, 0, 0},
        {"count 0", 5, 0, 128, 5, 0},
        {"negative count", 5, -3, 128, 5, 0},
        {"largest int start and count", INT_MAX, INT_MAX, qint64(INT_MAX) + 5, INT_MAX, 5},
        {"count that would overflow", 1, LLONG_MAX, 128, 1, 127},
        {"empty limit", 0, 1, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const xgt::Span s = xgt::clip(r.start, r.count, r.limit);
        EXPECT_EQ(s.first, r.first);
        EXPECT_EQ(s.count, r.inside);
    }
}

TEST(Clip, ItemsToTheEndOfTheArrayHoldingAPointer)
{
    unsigned short elsewhere[4] = {};
    // areaO is 128 words or 256 bytes, so from byte 200 there are 56 one-byte items left.
    const auto* bytesO = reinterpret_cast<const unsigned char*>(PLC_driver.areaO);
    // The end of one array is the start of the next, and such a pointer counts as belonging to the
    // next: areaO + 128 gives all 32768 words of areaA. Past areaM no area follows, so the answer
    // is kUnbounded.
    struct Row {
        const char* name;
        const void* p;
        int itemSize;
        qint64 items;
    } const rows[] = {
        {"start of areaO", PLC_driver.areaO, 2, 128},
        {"last word of areaO", PLC_driver.areaO + 127, 2, 1},
        {"areaO end is areaA start", PLC_driver.areaO + 128, 2, 32768},
        {"byte view of areaO", bytesO + 200, 1, 56},
        {"last word of areaM", PLC_driver.areaM + 2047, 2, 1},
        {"middle of areaJ", PLC_driver.areaJ + 264, 2, 11000},
        {"past areaM", PLC_driver.areaM + 2048, 2, xgt::kUnbounded},
        {"other memory", elsewhere, 2, xgt::kUnbounded},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(xgt::itemsToAreaEnd(r.p, r.itemSize), r.items);
    }
}

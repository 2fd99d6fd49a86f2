// The one table of areas, against the tests' own.
#include <climits>

#include "driver/areas.h"
#include "support/areas.h"
#include "support/driver_fixture.h"

TEST(AreaTable, EveryTypeNamesItsArray)
{
    for (int type = 0; type <= 16; ++type) {
        SCOPED_TRACE(type);
        const TestArea want = testAreaOfType(type);
        const bool bit = type <= 7;
        const xgt::Area a = xgt::areaOf(type);
        ASSERT_NE(want.words, nullptr);
        EXPECT_EQ(a.words, want.words);
        EXPECT_EQ(a.letter, want.letter);
        EXPECT_EQ(xgt::areaLetter(type), want.letter);
        EXPECT_EQ(a.bit, bit);
        EXPECT_EQ(xgt::isBitType(type), bit);
        EXPECT_EQ(xgt::isWordType(type), !bit);
        EXPECT_TRUE(xgt::isAreaType(type));
        // The table's size must never exceed the array it names.
        EXPECT_EQ(a.size, want.size);
        EXPECT_EQ(xgt::itemsOf(a), bit ? qint64(a.size) * 16 : a.size);
    }
}

TEST(AreaTable, SizesAreThoseOfThePlc)
{
    EXPECT_EQ(xgt::areaOf(10).size, 11264);
    EXPECT_EQ(xgt::areaOf(16).size, 128);
    EXPECT_EQ(xgt::areaOf(13).size, 32768);
    EXPECT_EQ(xgt::itemsOf(xgt::areaOf(0)), 32768);  // bit positions of a 2048-word area
    qint64 total = 0;
    for (int type : {8, 9, 10, 11, 12, 16, 13, 14, 15, 6, 7})  // each array once
        total += xgt::areaOf(type).size;
    EXPECT_EQ(total, 60544);
}

TEST(AreaTable, TypesOutsideTheTableNameNothing)
{
    for (int type : {-1, 17, 18, 255, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(type);
        const xgt::Area a = xgt::areaOf(type);
        EXPECT_EQ(a.words, nullptr);
        EXPECT_EQ(a.size, 0);
        EXPECT_EQ(a.letter, 0);
        EXPECT_EQ(xgt::areaLetter(type), 0);
        EXPECT_FALSE(xgt::isAreaType(type));
        EXPECT_FALSE(xgt::isBitType(type));
        EXPECT_FALSE(xgt::isWordType(type));
    }
}

TEST(AreaTable, ItemsToTheEndOfTheArrayHoldingAPointer)
{
    unsigned short elsewhere[4] = {};
    const auto* bytesO = reinterpret_cast<const unsigned char*>(PLC_driver.areaO);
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

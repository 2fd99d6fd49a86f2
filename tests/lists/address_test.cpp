// Address text: the integer an address names within its area.
#include <climits>

#include <gtest/gtest.h>

#include "driver/lg_xgt_cpu.h"

namespace {

// One row drives both converters. The type selects how the text is read, so the same text can give
// different integers: "100" is 100 for type 6.
struct Row {
    const char* name;
    int type;
    const char* text;
    int expected;
};

// For types 0 to 5 the last character is a hex bit digit and the rest a decimal word number:
// "0010A" gives 10 * 16 + 10 = 170, and "-1F" gives -16 + 15 = -1, the same value as the invalid
// empty text. Other types read the whole text as one decimal number, and text that does not parse
// counts as 0.
const Row kRows[] = {
    {"word 10 bit A", 0, "0010A", 170},
    {"bit digit alone", 0, "A", 10},
    {"word 1 bit 0", 0, "10", 16},
    {"word 1 bit F", 5, "1F", 31},
    {"word 1 bit 5", 5, "15", 21},
    {"bit 5 of word 0", 5, "5", 5},
    {"lower-case bit digit", 3, "2f", 47},
    {"negative word number", 5, "-1F", -1},
    {"empty bit text is invalid", 0, "", -1},
    {"empty word text is word 0", 8, "", 0},
    {"bad bit digit counts as 0", 2, "12G", 192},
    {"bad word number counts as 0", 1, "XY3", 3},
    {"bad lone bit digit counts as 0", 4, "G", 0},
    {"type 6 is a decimal bit position", 6, "100", 100},
    {"type 7 is a decimal bit position", 7, "100", 100},
    {"type 6 takes no bit digit", 6, "1A", 0},
    {"word address", 8, "100", 100},
    {"word 0 of areaO", 16, "0", 0},
    {"negative word address", 8, "-3", -3},
    {"hex is not a word address", 8, "1A", 0},
    {"type -1 takes the decimal path", -1, "25", 25},
    {"type 17 takes the decimal path", 17, "25", 25},
    {"smallest type", INT_MIN, "25", 25},
    {"largest word address", 13, "2147483647", INT_MAX},
    {"word address past int is 0", 13, "2147483648", 0},
    // The word number times 16 wraps in 32 bits, as two's complement.
    {"wraps to -1", 0, "2147483647F", -1},
    {"wraps to the smallest int", 0, "1342177280", INT_MIN},
    {"wraps to 0", 0, "2684354560", 0},
    {"smallest word number wraps to 0", 0, "-21474836480", 0},
    {"largest positive result", 0, "134217727F", INT_MAX},
    {"word number past int is 0", 0, "99999999999F", 15},
};

}  // namespace

TEST(AddressText, Grammar)
{
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        // Both functions must agree on each row. EXPECT rather than ASSERT lets the second check
        // and the later rows still run after a mismatch.
        EXPECT_EQ(StringAddressToInt(r.type, QString(r.text)), r.expected);
        EXPECT_EQ(PLCAddressChangeIntef(r.type, QString(r.text)), r.expected);
    }
}

// Check codes and hexadecimal digits: standard check values, wrap-around and
// the digit tables in both directions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "driver/lg_xgt_cpu.h"

namespace {

using CheckFn = int (*)(unsigned char*, unsigned short);

// One row of the table below: fn runs over bytes and must return expected. The bytes are a
// std::string so that a row can hold a NUL, and expected is an int because CalLRC can return 256,
// one more than a byte holds.
struct CheckCase {
    const char* name;
    CheckFn fn;
    std::string bytes;
    int expected;
};

std::string repeat(char c, size_t n) { return std::string(n, c); }

// CalSUM keeps the low 16 bits: 300 bytes of 0xFF add up to 0x12AD4 and give 0x2AD4. CalLRC takes
// the low byte of the sum from 256: "abc" sums to 0x126 and gives 0x100 - 0x26 = 0xDA, while a low
// byte of 0 leaves 256 itself.
const CheckCase kChecks[] = {
    {"SumAbc", CalSUM, "abc", 0x126},
    {"SumEmpty", CalSUM, "", 0},
    {"SumWrapsAt16Bits", CalSUM, repeat('\xFF', 300), 0x2AD4},
    {"SumJustBelowWrap", CalSUM, repeat('\xFF', 257), 0xFFFF},
    {"SumJustPastWrap", CalSUM, repeat('\xFF', 258), 0x00FE},
    {"SumLongestLength", CalSUM, repeat('\xFF', 65535), 0xFF01},
    {"CrcCheckString", CalCRC, "123456789", 0x4B37},
    {"CrcAbc", CalCRC, "abc", 0x5749},
    {"CrcEmpty", CalCRC, "", 0xFFFF},
    {"CrcOneZeroByte", CalCRC, std::string(1, '\0'), 0x40BF},
    {"CrcHighBytes", CalCRC, repeat('\xFF', 300), 0xDB30},
    {"LrcAbc", CalLRC, "abc", 0xDA},
    {"LrcLowByteZeroGives256", CalLRC, "\x80\x80", 256},
    {"LrcEmptyGives256", CalLRC, "", 256},
    {"LrcOne", CalLRC, "\x01", 0xFF},
    {"LrcIgnoresHighSumBits", CalLRC, repeat('\xFF', 300), 0x2C},
    {"XorAbc", CalXOR, "abc", 0x60},
    {"XorOneByte", CalXOR, "\x5A", 0x5A},
    {"XorHighBytes", CalXOR, "\xFF\x0F", 0xF0},
};

class CheckCodes : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckCodes, GivesStandardValue)
{
    const CheckCase& c = GetParam();
    std::string buf = c.bytes;
    // A copy on the heap of exactly the bytes, so a read past them shows up
    // under the address sanitizer.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[buf.size() + (buf.empty() ? 1 : 0)]);
    std::copy(buf.begin(), buf.end(), exact.get());
    // 65535 bytes is the longest row this cast can carry; a length of 65536 would arrive as 0.
    EXPECT_EQ(c.fn(exact.get(), static_cast<unsigned short>(buf.size())), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Values, CheckCodes, ::testing::ValuesIn(kChecks),
                         [](const ::testing::TestParamInfo<CheckCase>& i) { return i.param.name; });

TEST(CheckCodes, SumCountsBytesAsUnsigned)
{
    // Taken as signed chars these would add up to -128 + 127 + 1 = 0 instead of 0x100.
    unsigned char b[] = {0x80, 0x7F, 0x01};
    EXPECT_EQ(CalSUM(b, 3), 0x100);
    EXPECT_EQ(CalSUM(b, 0), 0);  // length, not the buffer, decides
}

TEST(DigitalToASCII, GivesUpperCaseDigitForEveryNibble)
{
    const char kDigits[] = "0123456789ABCDEF";
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(DigitalToASCII(v), kDigits[v]) << "value " << v;
}

TEST(DigitalToASCII, DoesNotMaskItsValue)
{
    // Values from ten up are offset by 0x37, and 0x37 + 16 = 0x47.
    EXPECT_EQ(DigitalToASCII(16), 0x47);  // 'G'
}

struct DigitCase {
    const char* name;
    int character;
    int value;
};

// Codes 0x30 to 0x3F lose 0x30, so ':' gives 10 just as 'A' does. From 0x41 up 0x37 is taken off,
// which makes 'a' 0x61 - 0x37 = 42. The rows outside both ranges, 0x40 among them, give 0.
const DigitCase kDigitCases[] = {
    {"Zero", '0', 0},
    {"Nine", '9', 9},
    {"UpperA", 'A', 10},
    {"UpperF", 'F', 15},
    {"Colon", ':', 10},
    {"Question", '?', 15},
    {"At", 0x40, 0},
    {"Space", ' ', 0},
    {"Slash", 0x2F, 0},
    {"Nul", 0x00, 0},
    {"Negative", -5, 0},
    {"UpperG", 'G', 16},
    {"LowerA", 'a', 42},
    {"LowerF", 'f', 47},
    {"Byte255", 0xFF, 0xFF - 0x37},
};

class ASCIIToDigitalCases : public ::testing::TestWithParam<DigitCase> {};

TEST_P(ASCIIToDigitalCases, MapsByRange)
{
    EXPECT_EQ(ASCIIToDigital(GetParam().character), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Table, ASCIIToDigitalCases, ::testing::ValuesIn(kDigitCases),
                         [](const ::testing::TestParamInfo<DigitCase>& i) { return i.param.name; });

TEST(ASCIIToDigital, InvertsDigitalToASCII)
{
    // The round trip holds from value to digit only: ':' also maps to 10 but comes back as 'A'.
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(ASCIIToDigital(DigitalToASCII(v)), v) << "value " << v;
}

}  // namespace

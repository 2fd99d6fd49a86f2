// The eight bit/word copy functions and WriteDataToLocal: their rules on
// plain memory, and their cut at the end of each of the driver's areas.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/areas.h"
#include "support/driver_fixture.h"

namespace {

// Runs the copy functions through one dispatcher, apply, so that tables can name a function as
// data. The rule rows work on guarded memory of the test's own and fix bit order, byte order and
// short data. The cut rows run on real areas of PLC_driver, with the bytes around each area
// recorded first and compared afterwards. WriteDataToLocal joins the same cut rows, and has tests
// of its own for how a type picks its array.
enum class Fn { SetBitUS, SetWordUS, GetBitUS, GetWordUS, SetBitUC, GetBitUC, SetWordUI, GetWordUI };

// Decides which side of a row is checked: a get must leave memory alone and fill io, a set must
// change memory.
bool isGet(Fn f)
{
    return f == Fn::GetBitUS || f == Fn::GetWordUS || f == Fn::GetBitUC || f == Fn::GetWordUI;
}
// These two see memory as bytes and put bit p in byte p / 8, so their rows list bytes where the
// others list words.
bool onBytes(Fn f) { return f == Fn::SetBitUC || f == Fn::GetBitUC; }

// io is the byte string written from (sets) or the `out` read into (gets).
void apply(Fn f, void* mem, int start, int count, QByteArray& io)
{
    // Both views are made here, but only the one that fits f is used; mem must really hold
    // elements of that kind.
    auto* us = static_cast<unsigned short*>(mem);
    auto* uc = static_cast<unsigned char*>(mem);
    switch (f) {
    case Fn::SetBitUS: SetBitToUS(start, us, &io, count); break;
    case Fn::SetWordUS: SetWordToUS(start, us, &io, count); break;
    // Gets take the byte string by reference and first, sets take its address third, which is why
    // one io can serve both.
    case Fn::GetBitUS: GetBitFromUS(io, us, start, count); break;
    case Fn::GetWordUS: GetWordFromUS(io, us, start, count); break;
    case Fn::SetBitUC: SetBitToUC(start, uc, &io, count); break;
    case Fn::GetBitUC: GetBitFromUC(io, uc, start, count); break;
    case Fn::SetWordUI: SetWordToUI(start, us, &io, count); break;
    case Fn::GetWordUI: GetWordFromUI(io, us, start, count); break;
    }
}

// --- The rules, on memory of the caller's (words, or bytes for UC) -------

struct RuleCase {
    const char* name;
    Fn fn;
    int start, count;
    const char* io;                // hex: data of a set, `out` before a get
    std::vector<unsigned> before;  // memory before
    std::vector<unsigned> after;   // memory after (sets)
    const char* out;               // hex: `out` after (gets)
};

// Bits travel as one byte each, and only the value 1 sets a bit. A short string leaves the
// remaining items as they were: two bytes for 4 bits on 0x0008 set bits 0 and 1, giving 0x000B
// with bit 3 kept. The UI functions work in pairs and swap them, so bytes 34 12 78 56 put 0x5678
// in the first word and 0x1234 in the second.
const RuleCase kRules[] = {
    {"bit 17 set by byte 1", Fn::SetBitUS, 17, 1, "01", {0, 0, 0}, {0, 0x0002, 0}, ""},
    {"bit 17 cleared by byte 0", Fn::SetBitUS, 17, 1, "00", {0, 0x0002, 0}, {0, 0, 0}, ""},
    {"byte 2 clears like 0", Fn::SetBitUS, 17, 1, "02", {0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFD}, ""},
    {"bits past the string are skipped", Fn::SetBitUS, 0, 4, "0101", {0x0008}, {0x000B}, ""},
    {"bits: count 0 writes nothing", Fn::SetBitUS, 0, 0, "01", {0}, {0}, ""},
    {"bits: negative count", Fn::SetBitUS, 0, -4, "01010101", {0}, {0}, ""},
    {"word low byte first", Fn::SetWordUS, 1, 1, "3412", {0, 0, 0}, {0, 0x1234, 0}, ""},
    {"word without its high byte is kept", Fn::SetWordUS, 0, 2, "341278", {0, 0xAAAA}, {0x1234, 0xAAAA}, ""},
    {"words past count are not written", Fn::SetWordUS, 0, 1, "34127856", {0, 0}, {0x1234, 0}, ""},
    {"words: negative count", Fn::SetWordUS, 0, -1, "3412", {0}, {0}, ""},
    {"byte bits: bit p of byte p/8", Fn::SetBitUC, 9, 2, "0101", {0, 0}, {0, 0x06}, ""},
    {"byte bits: byte 2 clears", Fn::SetBitUC, 7, 1, "02", {0xFF}, {0x7F}, ""},
    {"pair: second word comes first", Fn::SetWordUI, 0, 2, "34127856", {0, 0}, {0x5678, 0x1234}, ""},
    {"pair: count 1 changes nothing", Fn::SetWordUI, 0, 1, "34127856", {0, 0}, {0, 0}, ""},
    {"pair: odd last word not handled", Fn::SetWordUI, 1, 3, "34127856AABB", {0, 0, 0, 0}, {0, 0x5678, 0x1234, 0}, ""},
    {"pair without byte 4q+3 is kept", Fn::SetWordUI, 0, 4, "34127856AABBCC", {0, 0, 0, 0}, {0x5678, 0x1234, 0, 0}, ""},
    {"word read low byte first", Fn::GetWordUS, 1, 1, "", {0, 0x1234}, {}, "3412"},
    {"2 words into a 10-byte out", Fn::GetWordUS, 0, 2, "EEEEEEEEEEEEEEEEEEEE", {0x1234, 0x5678}, {}, "34127856EEEEEEEEEEEE"},
    {"words: count 0 reads nothing", Fn::GetWordUS, 0, 0, "EE", {0x1234}, {}, "EE"},
    {"bit 15 then bit 0 of the next word", Fn::GetBitUS, 15, 2, "", {0x8000, 0x0002}, {}, "0100"},
    {"bits read as exactly 0 or 1", Fn::GetBitUS, 0, 4, "", {0x000A}, {}, "00010001"},
    {"bits into a longer out", Fn::GetBitUS, 3, 2, "EEEEEE", {0x0008}, {}, "0100EE"},
    {"byte bits read", Fn::GetBitUC, 6, 3, "", {0x40, 0x01}, {}, "010001"},
    {"pair read: second word first", Fn::GetWordUI, 0, 2, "", {0x5678, 0x1234}, {}, "34127856"},
    {"pair read: count 1 gives word start+1", Fn::GetWordUI, 1, 1, "", {0, 0x5678, 0x1234}, {}, "3412"},
    {"pair read: count 3 gives one pair", Fn::GetWordUI, 0, 3, "", {0x5678, 0x1234, 0x9ABC}, {}, "34127856"},
};

// Elements placed on each side of the memory under test, so a write that strays by up to four is
// seen and does not hit foreign memory.
constexpr int kGuard = 4;
// Both bytes are equal, so cutting the value down to unsigned char gives the same pattern, 0xA5.
constexpr unsigned kGuardWord = 0xA5A5;

template <class T>
void runRule(const RuleCase& c)
{
    std::vector<T> mem(c.before.size() + 2 * kGuard, T(kGuardWord));
    for (size_t i = 0; i < c.before.size(); ++i)
        mem[kGuard + i] = T(c.before[i]);
    QByteArray io = hex(c.io);
    // The function gets a pointer past the front guard, so start 0 in a row is element 4 of mem.
    apply(c.fn, mem.data() + kGuard, c.start, c.count, io);

    // A get has to leave memory as it was, so its before column is also the expected result and
    // its after column stays empty.
    const std::vector<unsigned>& want = isGet(c.fn) ? c.before : c.after;
    for (size_t i = 0; i < mem.size(); ++i) {
        const bool inside = i >= size_t(kGuard) && i < kGuard + want.size();
        const unsigned expected = inside ? want[i - kGuard] : unsigned(T(kGuardWord));
        // The index is shifted back by the guard: -1 is the element just before the row's memory.
        EXPECT_EQ(unsigned(mem[i]), expected) << "element " << int(i) - kGuard;
    }
    if (isGet(c.fn)) {
        // toHex gives lower case while the table is written in upper case.
        EXPECT_EQ(io.toHex().toUpper(), QByteArray(c.out));
    }
}

// --- The cut at the end of the driver's areas -----------------------------

struct AreaUnderTest {
    char letter;
    int wordType, bitType;  // -1: no such access
    // False for the last area: what follows it in the object may be something other than area
    // words and must not be overwritten with a marker.
    bool arrayAfter;        // the member after it is another area
};
// googletest finds this by its name and argument; without it a failing parameter is printed as raw
// bytes.
void PrintTo(const AreaUnderTest& a, std::ostream* os) { *os << testArea(a.letter).name; }

const AreaUnderTest kAreas[] = {
    {'o', 16, -1, true},
    {'j', 10, 2, true},
    {'m', -1, 7, false},
};

// Copy calls fn on the area's pointer; the other two send the same access through WriteDataToLocal
// by type number.
enum class Op { Copy, LocalWords, LocalBits };
constexpr bool kFromEnd = true, kAt = false;

struct CutCase {
    const char* name;
    Op op;
    // Local rows must fill this in too: the test takes the unit of start and the shape of the data
    // from it, so LocalBits goes with SetBitUS and LocalWords with SetWordUS.
    Fn fn;          // for Op::Copy
    bool fromEnd;   // start = end of the area (in the call's items) + at
    int at, count;
    const char* outBefore;                       // hex, gets
    // Offsets are negative, -1 being the last word. Words not listed are expected to stay 0, so an
    // empty list means that nothing may be written.
    std::vector<std::pair<int, unsigned>> set;   // sets: word (from the end) -> value
    const char* out;                             // hex, gets
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

// Sets write all-ones data into a zero area; gets read an area whose word
// k from the end is 0xA000 + k.
const CutCase kCuts[] = {
    {"words cut at the end", Op::Copy, Fn::SetWordUS, kFromEnd, -2, 10, "", {{-2, 0xFFFF}, {-1, 0xFFFF}}, ""},
    {"words from the end", Op::Copy, Fn::SetWordUS, kFromEnd, 0, 5, "", {}, ""},
    {"words far past the end", Op::Copy, Fn::SetWordUS, kAt, INT_MAX, 5, "", {}, ""},
    {"words at a negative start", Op::Copy, Fn::SetWordUS, kAt, -2, 10, "", {}, ""},
    {"bits cut at the end", Op::Copy, Fn::SetBitUS, kFromEnd, -3, 10, "", {{-1, 0xE000}}, ""},
    {"bits from the end", Op::Copy, Fn::SetBitUS, kFromEnd, 0, 4, "", {}, ""},
    {"bits far past the end", Op::Copy, Fn::SetBitUS, kAt, INT_MAX, 3, "", {}, ""},
    {"bits at a negative start", Op::Copy, Fn::SetBitUS, kAt, -3, 10, "", {}, ""},
    {"byte bits cut at the end", Op::Copy, Fn::SetBitUC, kFromEnd, -3, 10, "", {{-1, 0xE000}}, ""},
    {"byte bits at a negative start", Op::Copy, Fn::SetBitUC, kAt, -1, 4, "", {}, ""},
    {"pairs cut at the end", Op::Copy, Fn::SetWordUI, kFromEnd, -2, 4, "", {{-2, 0xFFFF}, {-1, 0xFFFF}}, ""},
    {"pair across the end", Op::Copy, Fn::SetWordUI, kFromEnd, -1, 2, "", {}, ""},
    {"pairs at a negative start", Op::Copy, Fn::SetWordUI, kAt, -1, 4, "", {}, ""},
    {"local words cut at the end", Op::LocalWords, Fn::SetWordUS, kFromEnd, -2, 10, "", {{-2, 0xFFFF}, {-1, 0xFFFF}}, ""},
    {"local words at a negative start", Op::LocalWords, Fn::SetWordUS, kAt, -1, 3, "", {}, ""},
    {"local bits cut at the end", Op::LocalBits, Fn::SetBitUS, kFromEnd, -3, 10, "", {{-1, 0xE000}}, ""},
    {"local bits far past the end", Op::LocalBits, Fn::SetBitUS, kAt, INT_MAX, 2, "", {}, ""},
    {"local bits at a negative start", Op::LocalBits, Fn::SetBitUS, kAt, -5, 8, "", {}, ""},
    {"words read cut at the end", Op::Copy, Fn::GetWordUS, kFromEnd, -2, 10, "", {}, "01A000A0"},
    {"words read into a longer out", Op::Copy, Fn::GetWordUS, kFromEnd, -2, 10, "EEEEEEEEEEEEEEEE", {}, "01A000A0EEEEEEEE"},
    {"words read from the end", Op::Copy, Fn::GetWordUS, kFromEnd, 0, 3, "", {}, ""},
    {"words read at a negative start", Op::Copy, Fn::GetWordUS, kAt, -1, 10, "EE", {}, "EE"},
    {"bits read cut at the end", Op::Copy, Fn::GetBitUS, kFromEnd, -3, 10, "", {}, "010001"},
    {"bits read at a negative start", Op::Copy, Fn::GetBitUS, kAt, -5, 10, "", {}, ""},
    {"bits read far past the end", Op::Copy, Fn::GetBitUS, kAt, INT_MAX, 10, "", {}, ""},
    {"byte bits read cut at the end", Op::Copy, Fn::GetBitUC, kFromEnd, -3, 10, "", {}, "010001"},
    {"pairs read cut at the end", Op::Copy, Fn::GetWordUI, kFromEnd, -4, 8, "", {}, "02A003A000A001A0"},
    {"pair read across the end", Op::Copy, Fn::GetWordUI, kFromEnd, -1, 2, "", {}, ""},
    {"lone word read at the end", Op::Copy, Fn::GetWordUI, kFromEnd, -2, 1, "", {}, "00A0"},
    {"lone word read past the end", Op::Copy, Fn::GetWordUI, kFromEnd, -1, 1, "", {}, ""},
    {"lone word read at a negative start", Op::Copy, Fn::GetWordUI, kAt, -1, 1, "", {}, ""},
    {"pairs read at a negative start", Op::Copy, Fn::GetWordUI, kAt, -1, 4, "", {}, ""},
};

// Items the call counts in: bits of words, bits of bytes, or words.
qint64 itemsPerWord(Fn f)
{
    // The byte functions also count bits but are not handled here; the caller works out their 16
    // per word before it asks.
    if (f == Fn::SetBitUS || f == Fn::GetBitUS)
        return 16;
    return 1;
}

// Bytes just before and just after an area, inside the driver object.
struct Neighbours {
    unsigned char* before;
    unsigned char* after;
    // Less than kNeighbourBytes when the object ends sooner, so the check does not read beyond
    // PLC_driver.
    size_t afterBytes;
    QByteArray beforeWas, afterWas;
};
// Enough for the widest word overrun in the table: 10 words starting 2 before the end would spill
// 8 words, which is 16 bytes.
constexpr size_t kNeighbourBytes = 16;

Neighbours markNeighbours(const TestArea& a, bool arrayAfter)
{
    Neighbours n;
    // These bytes are overwritten without a test, so an area added to kAreas needs at least 16
    // bytes of other area memory in front of it.
    n.before = reinterpret_cast<unsigned char*>(a.words) - kNeighbourBytes;
    n.after = reinterpret_cast<unsigned char*>(a.words + a.size);
    auto* objectEnd = reinterpret_cast<unsigned char*>(&PLC_driver) + sizeof PLC_driver;
    n.afterBytes = std::min<size_t>(kNeighbourBytes, size_t(objectEnd - n.after));
    std::memset(n.before, 0x5A, kNeighbourBytes);
    // Without a marker the bytes are still recorded below, so a change is noticed either way.
    if (arrayAfter)
        std::memset(n.after, 0x5A, n.afterBytes);
    n.beforeWas = QByteArray(reinterpret_cast<char*>(n.before), kNeighbourBytes);
    n.afterWas = QByteArray(reinterpret_cast<char*>(n.after), int(n.afterBytes));
    return n;
}

void expectNeighboursKept(const Neighbours& n)
{
    // Compared as hex so that a failure shows which bytes changed.
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(n.before), kNeighbourBytes).toHex(),
              n.beforeWas.toHex());
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(n.after), int(n.afterBytes)).toHex(),
              n.afterWas.toHex());
}

using CutOnArea = std::tuple<AreaUnderTest, CutCase>;

// Every cut on every area that has the access the cut makes.
std::vector<CutOnArea> cutsOnAreas()
{
    std::vector<CutOnArea> out;
    // Copy rows need only a pointer and run on every area. Local rows need a type number, so
    // LocalWords is left out for m and LocalBits for o.
    for (const AreaUnderTest& a : kAreas)
        for (const CutCase& c : kCuts)
            if (!(c.op == Op::LocalWords && a.wordType < 0) && !(c.op == Op::LocalBits && a.bitType < 0))
                out.emplace_back(a, c);
    return out;
}

class CopyCut : public DriverTest, public ::testing::WithParamInterface<CutOnArea> {};

}  // namespace

// Each cut on each of three areas: the smallest, one in the middle of the
// object, and the last.
TEST_P(CopyCut, AccessesStopAtTheEndOfTheArea)
{
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    // Byte bit p equals word bit p only when the low byte of a word is stored first.
    GTEST_SKIP() << "the byte-bit rows assume a little-endian word layout";
#endif
    const AreaUnderTest& under = std::get<0>(GetParam());
    const CutCase& c = std::get<1>(GetParam());
    const TestArea a = testArea(under.letter);
    const bool get = c.op == Op::Copy && isGet(c.fn);
    // The mask keeps the top digit at A however large the area is. The last word is then 0xA000,
    // whose top three bits are 1, 0, 1 from bit 13 up, which is the 010001 the bit rows expect.
    if (get)
        for (int k = 0; k < a.size; ++k)
            a.words[a.size - 1 - k] = static_cast<unsigned short>(0xA000 + (k & 0xFFF));
    const Neighbours n = markNeighbours(a, under.arrayAfter);

    const qint64 bitsOfBytes = onBytes(c.fn) ? 8 * 2 : 0;
    const qint64 perWord = bitsOfBytes ? bitsOfBytes : itemsPerWord(c.fn);
    // Turns the row's offset into a start in the call's own unit: 3 bits before the end of area o
    // is 128 * 16 - 3 = 2045, and 2 words before the end of area j is 11264 - 2 = 11262.
    const int start = c.fromEnd ? int(qint64(a.size) * perWord + c.at) : c.at;
    // A bit needs one byte of value 1, a word two bytes of 0xFF; the data always covers the full
    // count, so only the cut can shorten the write.
    const bool bits = c.fn == Fn::SetBitUS || c.fn == Fn::SetBitUC;
    QByteArray io = get ? hex(c.outBefore)
                        : bits ? QByteArray(c.count, '\x01') : QByteArray(2 * c.count, '\xFF');

    if (c.op == Op::Copy) {
        apply(c.fn, a.words, start, c.count, io);
    } else {
        RW_VAR v;
        v.type = c.op == Op::LocalWords ? under.wordType : under.bitType;
        v.addr = start;
        v.count = c.count;
        v.data = io;
        WriteDataToLocal(&v);
    }

    // Placed before the early return so that reads are held to it as well.
    expectNeighboursKept(n);
    if (get) {
        EXPECT_EQ(io.toHex().toUpper(), QByteArray(c.out));
        return;
    }
    // Relies on the area being all zero when the test starts, because only the words named by the
    // row are filled in.
    std::vector<unsigned> want(size_t(a.size), 0);
    for (const auto& s : c.set)
        want[size_t(a.size + s.first)] = s.second;
    int wrong = 0;
    // Every word is compared, but only the first four differences are reported, as a wrong write
    // could otherwise produce thousands of lines.
    for (int i = 0; i < a.size; ++i)
        if (a.words[i] != want[size_t(i)] && ++wrong <= 4)
            ADD_FAILURE() << "word " << i << " is " << a.words[i] << ", want " << want[size_t(i)];
}

INSTANTIATE_TEST_SUITE_P(
    Areas, CopyCut, ::testing::ValuesIn(cutsOnAreas()),
    [](const ::testing::TestParamInfo<CutOnArea>& i) {
        // The area is part of the name because the same cut runs on several areas and googletest
        // requires unique names.
        return testNameOf(std::string(testArea(std::get<0>(i.param).letter).name) + " " +
                          std::get<1>(i.param).name);
    });

TEST(CopyRules, OnCallersMemory)
{
    for (const RuleCase& c : kRules) {
        SCOPED_TRACE(c.name);
        // The element type must match the view apply will take, or the row's values would land at
        // the wrong places.
        if (onBytes(c.fn))
            runRule<unsigned char>(c);
        else
            runRule<unsigned short>(c);
    }
}

// A pointer into the middle of an area is cut at that area's end too.
TEST_F(DriverTest, PointerIntoAnAreaIsCutAtItsEnd)
{
    // areaA starts right after areaO, so a write that is not cut would turn this marker into
    // 0xFFFF.
    PLC_driver.areaA[0] = 0x5A5A;
    QByteArray ones(40, '\xFF');
    // Twenty words are offered from word 120, but only 128 - 120 = 8 belong to areaO.
    SetWordToUS(0, PLC_driver.areaO + 120, &ones, 20);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(PLC_driver.areaO[i], i >= 120 ? 0xFFFF : 0) << i;
    EXPECT_EQ(PLC_driver.areaA[0], 0x5A5A);

    QByteArray bits(32, '\x01');
    // Starts at the last word of areaL: 16 of the 32 bits fit, and the other 16 would land in
    // areaM[0].
    SetBitToUS(0, PLC_driver.areaL + 2047, &bits, 32);
    EXPECT_EQ(PLC_driver.areaL[2047], 0xFFFF);
    EXPECT_EQ(PLC_driver.areaM[0], 0);

    QByteArray out;
    GetWordFromUS(out, PLC_driver.areaM + 2040, 0, 20);
    // 2048 - 2040 = 8 words, two bytes each.
    EXPECT_EQ(out.size(), 16);
    out.clear();
    GetBitFromUC(out, reinterpret_cast<unsigned char*>(PLC_driver.areaO) + 255, 0, 16);
    // Byte 255 is the last of areaO, so 8 bits remain and each gives one byte.
    EXPECT_EQ(out.size(), 8);
    out.clear();
    GetWordFromUI(out, PLC_driver.areaO + 124, 0, 10);
    // Four words remain, which makes two whole pairs.
    EXPECT_EQ(out.size(), 8);
}

TEST(CopyRules, NullPointersDoNothing)
{
    // Every byte is 1, so a set that went ahead would leave a trace in w.
    QByteArray data("\x01\x01", 2);
    QByteArray out("kept");
    unsigned short w[2] = {};
    SetBitToUS(0, nullptr, &data, 2);
    SetWordToUS(0, nullptr, &data, 1);
    SetBitToUC(0, nullptr, &data, 2);
    SetWordToUI(0, nullptr, &data, 2);
    SetBitToUS(0, w, nullptr, 2);
    SetWordToUS(0, w, nullptr, 1);
    SetBitToUC(0, reinterpret_cast<unsigned char*>(w), nullptr, 2);
    SetWordToUI(0, w, nullptr, 2);
    GetBitFromUS(out, nullptr, 0, 2);
    GetWordFromUS(out, nullptr, 0, 2);
    GetBitFromUC(out, nullptr, 0, 2);
    GetWordFromUI(out, nullptr, 0, 2);
    WriteDataToLocal(nullptr);
    EXPECT_EQ(out, QByteArray("kept"));
    EXPECT_EQ(w[0] | w[1], 0);
}

// On the caller's memory nothing cuts a read, but a count whose bytes no
// byte string could hold is refused before any word is read.
TEST(CopyRules, ReadTooLargeForAByteStringReadsNothing)
{
    unsigned short w[4] = {1, 2, 3, 4};
    QByteArray out("kept");
    // Would need 2 * 2147483647 bytes, more than an int can count, while w holds only 4 words; the
    // refusal has to come before the first read.
    GetWordFromUS(out, w, 0, INT_MAX);
    GetBitFromUS(out, w, 0, INT_MAX);
    GetBitFromUC(out, reinterpret_cast<unsigned char*>(w), 0, INT_MAX);
    GetWordFromUI(out, w, 0, INT_MAX);
    EXPECT_EQ(out, QByteArray("kept"));
}

struct LocalCase {
    const char* name;
    // addr counts in the type's own unit, bits for types 0 to 7 and words for 8 to 16.
    int type, addr, count;
    const char* data;
    char area;
    int word;
    unsigned expected;
};
void PrintTo(const LocalCase& c, std::ostream* os) { *os << c.name; }

// Bit addresses are split by 16: type 6 at 33 is word 2, bit 1, so 0x0002, and type 7 at 32767 is
// word 2047, bit 15, so 0x8000. The last row offers three bytes for two words, and the half word
// must leave word 1 at 0.
const LocalCase kLocalCases[] = {
    {"type 16 writes areaO", 16, 127, 1, "3412", 'o', 127, 0x1234},
    {"type 6 writes areaL", 6, 33, 1, "01", 'l', 2, 0x0002},
    {"type 13 writes areaA", 13, 32767, 1, "CDAB", 'a', 32767, 0xABCD},
    {"type 10 writes areaJ", 10, 11263, 1, "0100", 'j', 11263, 0x0001},
    {"type 7 writes areaM", 7, 32767, 1, "01", 'm', 2047, 0x8000},
    {"type 14 writes areaB", 14, 0, 1, "FFFF", 'b', 0, 0xFFFF},
    {"type 15 writes areaC", 15, 1, 1, "0080", 'c', 1, 0x8000},
    {"short data: only whole words", 12, 0, 2, "341278", 'n', 1, 0},
};

class WriteDataToLocalArea : public DriverTest, public ::testing::WithParamInterface<LocalCase> {};

TEST_P(WriteDataToLocalArea, PicksTheTypesArray)
{
    const LocalCase& c = GetParam();
    RW_VAR v;
    v.type = c.type;
    v.addr = c.addr;
    v.count = c.count;
    v.data = hex(c.data);
    WriteDataToLocal(&v);
    EXPECT_EQ(testArea(c.area).words[c.word], c.expected);
}

INSTANTIATE_TEST_SUITE_P(Types, WriteDataToLocalArea, ::testing::ValuesIn(kLocalCases),
                         [](const ::testing::TestParamInfo<LocalCase>& i) {
                             return testNameOf(i.param.name);
                         });

TEST_F(DriverTest, BitAndWordTypesShareTheArray)
{
    RW_VAR v;
    v.type = 8;
    v.addr = 5;
    v.count = 1;
    v.data = hex("0180");  // 0x8001
    WriteDataToLocal(&v);
    QByteArray bits;
    // Word 5 begins at bit 5 * 16 = 80; 0x8001 reads back as a 1 at each end with fourteen zeros
    // between.
    GetBitFromUS(bits, PLC_driver.areaH, 80, 16);
    EXPECT_EQ(bits.toHex(), QByteArray("01000000000000000000000000000001"));

    v.type = 0;
    // Bit 81 is bit 1 of the same word. count is still 1 from above, and the result must be 0x8001
    // with 0x0002 added, the other bits kept.
    v.addr = 81;
    v.data = hex("01");
    WriteDataToLocal(&v);
    EXPECT_EQ(PLC_driver.areaH[5], 0x8003);
}

TEST_F(DriverTest, WriteDataToLocalIgnoresTypesWithoutArea)
{
    // The whole image is compared, since a type taken wrongly could write into whichever array its
    // number happened to reach.
    const Image before = imageNow();
    for (int type : {17, -1, INT_MAX}) {
        RW_VAR v;
        v.type = type;
        v.count = 4;
        // Eight bytes are enough for 4 words or 4 bits, so short data cannot be the reason that
        // nothing changes.
        v.data = QByteArray(8, '\x01');
        WriteDataToLocal(&v);
    }
    EXPECT_EQ(firstDifference(before), "");
}

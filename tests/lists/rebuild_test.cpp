// The cyclic read list rebuild: host variables in, merged read blocks out.
#include "support/driver_fixture.h"
#include "support/exchange.h"

#include <string>
#include <vector>

namespace {

// Feeds lists of host variables to ReCreatReadVarList and compares the resulting
// PLC_driver.readList, block by block, with a table of expectations, then drives the helpers that
// cut and merge blocks on their own. A RebuildCase pairs input variables with wanted blocks, and
// the index in a wanted block picks the variable whose name and address text the entry must carry.
// Settings go in through the shared info object, and results come back partly as a return value
// and partly in PLC_driver and info. A test therefore sets that state before the call and reads it
// afterwards.
struct Var {
    int type;
    int station;
    const char* addrText;
    int count;
};

// One expected readList entry; name and addrText are those of vars[from].
struct Block {
    int type;
    int station;
    int addr;
    int count;
    int from;
};

struct RebuildCase {
    const char* label;
    // Selects info.multiStation and also what the call must return: the number of entries when
    // true, 0 when false.
    bool multi;
    std::vector<Var> vars;
    std::vector<Block> want;
    // The rows with 200 and 0 expect blocks of 127 words and 1 word, so values outside 1 to 127
    // are clamped.
    int maxWords = 32;
    // With 1, multi-station mode keeps variables of type 17; single-station mode drops them either
    // way.
    int remoteMode = 0;
};

// The index goes into the name (v0, v1 and so on), so the name on a merged block shows which
// variable it was taken from.
HOST_VAR hostVar(const Var& v, int i)
{
    return ::hostVar(v.type, v.addrText, v.count, QString("v%1").arg(i), v.station);
}

QList<HOST_VAR> hostList(const std::vector<Var>& vars)
{
    QList<HOST_VAR> list;
    for (size_t i = 0; i < vars.size(); ++i)
        list.append(hostVar(vars[i], int(i)));
    return list;
}

// Text for the failure trace, so that a mismatch in one field shows the whole entry.
std::string describe(const RW_VAR& e)
{
    return "type " + std::to_string(e.type) + " station " + std::to_string(e.station) + " (" +
           std::to_string(e.addr) + ", " + std::to_string(e.count) + ") " +
           e.name.toStdString() + " \"" + e.addrText.toStdString() + "\"";
}

// Two variables share a block while the span from the first word to the last fits maxWords: 0+10
// and 20+5 span 25 words and become one block, gap included, while 0+10 and 40+5 span 45 and stay
// apart. Longer variables are cut, 70 words from 100 giving 32, 32 and 6. Bit variables are read
// as words, "0010A" being bit A of word 10; 16 bits from 0 take one word in single-station mode
// and two in multi-station mode.
const RebuildCase kCases[] = {
    // Single-station mode.
    {"GapBridged", false, {{8, 0, "0", 10}, {8, 0, "20", 5}}, {{8, 0, 0, 25, 0}}},
    {"GapTooWide", false, {{8, 0, "0", 10}, {8, 0, "40", 5}}, {{8, 0, 0, 10, 0}, {8, 0, 40, 5, 1}}},
    {"Inside", false, {{8, 0, "0", 20}, {8, 0, "5", 5}}, {{8, 0, 0, 20, 0}}},
    {"OverlapTooLong", false, {{8, 0, "0", 30}, {8, 0, "20", 20}}, {{8, 0, 0, 30, 0}, {8, 0, 20, 20, 1}}},
    {"NeverPastMaxWords", false, {{8, 0, "0", 32}, {8, 0, "32", 1}}, {{8, 0, 0, 32, 0}, {8, 0, 32, 1, 1}}},
    {"CutAtMaxWords", false, {{8, 0, "100", 70}}, {{8, 0, 100, 32, 0}, {8, 0, 132, 32, 0}, {8, 0, 164, 6, 0}}},
    {"BitJoinsWord", false, {{0, 0, "0010A", 3}, {8, 0, "11", 2}}, {{0, 0, 10, 3, 0}}},
    {"BitExactWords", false, {{0, 0, "0", 16}}, {{0, 0, 0, 1, 0}}},
    {"BitOneMoreBit", false, {{0, 0, "0", 17}}, {{0, 0, 0, 2, 0}}},
    {"AreaAFirst", false, {{8, 0, "0", 1}, {13, 0, "0", 1}}, {{13, 0, 0, 1, 1}, {8, 0, 0, 1, 0}}},
    {"AreasInFixedOrder", false,
     {{16, 0, "0", 1}, {7, 0, "0", 1}, {6, 0, "0", 1}, {15, 0, "0", 1}, {14, 0, "0", 1}, {12, 0, "0", 1},
      {11, 0, "0", 1}, {10, 0, "0", 1}, {9, 0, "0", 1}, {8, 0, "0", 1}, {13, 0, "0", 1}},
     {{13, 0, 0, 1, 10}, {8, 0, 0, 1, 9}, {9, 0, 0, 1, 8}, {10, 0, 0, 1, 7}, {11, 0, 0, 1, 6}, {12, 0, 0, 1, 5},
      {14, 0, 0, 1, 4}, {15, 0, 0, 1, 3}, {6, 0, 0, 1, 2}, {7, 0, 0, 1, 1}, {16, 0, 0, 1, 0}}},
    {"OtherAreaNeverMerges", false, {{8, 0, "0", 1}, {9, 0, "1", 1}}, {{8, 0, 0, 1, 0}, {9, 0, 1, 1, 1}}},
    {"SortedByAddress", false, {{8, 0, "90", 1}, {8, 0, "10", 1}, {8, 0, "50", 1}},
     {{8, 0, 10, 1, 1}, {8, 0, 50, 1, 2}, {8, 0, 90, 1, 0}}},
    {"EqualAddressFirstName", false, {{8, 0, "5", 3}, {8, 0, "5", 6}}, {{8, 0, 5, 6, 0}}},
    {"EmptyText", false, {{0, 0, "", 4}, {8, 0, "", 1}}, {{8, 0, 0, 1, 1}}},
    {"CountZeroOneEntry", false, {{8, 0, "7", 0}}, {{8, 0, 7, 0, 0}}},
    {"Type17Skipped", false, {{17, 0, "0", 1}}, {}},
    {"Type17SkippedInRelay", false, {{17, 0, "0", 1}}, {}, 32, 1},
    {"StationIgnored", false, {{8, 3, "0", 1}, {8, 4, "1", 1}}, {{8, 0, 0, 2, 0}}},
    {"MaxWordsAbove127", false, {{8, 0, "0", 200}}, {{8, 0, 0, 127, 0}, {8, 0, 127, 73, 0}}, 200},
    {"MaxWordsBelow1", false, {{8, 0, "0", 3}}, {{8, 0, 0, 1, 0}, {8, 0, 1, 1, 0}, {8, 0, 2, 1, 0}}, 0},

    // Multi-station mode: the result is the number of entries.
    {"GroupsInFirstOrder", true, {{8, 1, "0", 1}, {8, 2, "1", 1}, {8, 1, "1", 1}},
     {{8, 1, 0, 2, 0}, {8, 2, 1, 1, 1}}},
    {"MultiBitOneMoreWord", true, {{0, 0, "0", 16}}, {{0, 0, 0, 2, 0}}},
    {"MultiBitNotWithWord", true, {{0, 3, "0", 16}, {8, 3, "2", 1}}, {{0, 3, 0, 2, 0}, {8, 3, 2, 1, 1}}},
    {"EqualAddressNewestName", true, {{8, 1, "5", 3}, {8, 1, "5", 6}}, {{8, 1, 5, 6, 1}}},
    {"EqualAddressNewestFirst", true, {{8, 1, "5", 6}, {8, 1, "5", 3}}, {{8, 1, 5, 6, 1}}},
    {"CountZeroNoEntry", true, {{8, 1, "7", 0}}, {}},
    {"MultiCutAtMaxWords", true, {{8, 1, "100", 70}}, {{8, 1, 100, 32, 0}, {8, 1, 132, 32, 0}, {8, 1, 164, 6, 0}}},
    {"Station255NotNextType", true, {{8, 255, "0", 1}, {9, 0, "1", 1}}, {{8, 255, 0, 1, 0}, {9, 0, 1, 1, 1}}},
    {"GroupAfterZeroCount", true, {{9, 1, "0", 0}, {8, 1, "0", 1}, {9, 1, "0", 1}},
     {{8, 1, 0, 1, 1}, {9, 1, 0, 1, 2}}},
    {"Type17DroppedOutsideRelay", true, {{17, 1, "0", 4}}, {}},
    {"Type17KeptInRelay", true, {{17, 1, "100", 40}, {8, 1, "0", 1}},
     {{17, 1, 100, 32, 0}, {17, 1, 132, 8, 0}, {8, 1, 0, 1, 1}}, 32, 1},
    {"Type17CutBeforeIntMax", true, {{17, 1, "2147483640", 100}, {18, 1, "2147483647", 1}},
     {{17, 1, 2147483640, 7, 0}}, 32, 1},

    // Both modes: inputs that would reach outside an area or grow the list.
    {"NegativeCountSkipped", false, {{8, 0, "0", -1}, {8, 0, "1", 1}}, {{8, 0, 1, 1, 1}}},
    {"MultiNegativeCountSkipped", true, {{8, 1, "0", -1}, {8, 1, "1", 1}}, {{8, 1, 1, 1, 1}}},
    {"NegativeAddressSkipped", false, {{8, 0, "-3", 1}, {0, 0, "-1F", 1}}, {}},
    {"StartOutsideAreaSkipped", false, {{16, 0, "128", 1}, {16, 0, "127", 5}}, {{16, 0, 127, 1, 1}}},
    {"MultiStartOutsideAreaSkipped", true, {{16, 1, "128", 1}, {16, 1, "127", 5}}, {{16, 1, 127, 1, 1}}},
    {"CountCutAtAreaEnd", false, {{8, 0, "2040", 20}}, {{8, 0, 2040, 8, 0}}},
    {"BitCountCutAtAreaEnd", false, {{6, 0, "32767", 5}}, {{6, 0, 2047, 1, 0}}},
    {"MultiBitCountCutAtAreaEnd", true, {{6, 2, "32767", 1}}, {{6, 2, 2047, 1, 0}}},
};

class RebuildExamples : public DriverTest, public ::testing::WithParamInterface<RebuildCase> {};

TEST_P(RebuildExamples, ReadList)
{
    const RebuildCase& c = GetParam();
    info.multiStation = c.multi ? 1 : 0;
    info.maxWords = c.maxWords;
    info.remoteMode = c.remoteMode;
    // The counters and the list start out dirty, so the checks at the end prove that the rebuild
    // resets them and does not merely find them at zero.
    info.cycleDone = 3;
    PLC_driver.readPass = 7;
    RW_VAR stale;
    stale.addr = 999;
    PLC_driver.readList.append(stale);

    QList<HOST_VAR> vars = hostList(c.vars);
    const int result = ReCreatReadVarList(&vars);

    const QList<RW_VAR>& got = PLC_driver.readList;
    // Fatal on a mismatch, because the loop below indexes c.want by the position in the list.
    ASSERT_EQ(got.size(), int(c.want.size()));
    for (int i = 0; i < got.size(); ++i) {
        const Block& w = c.want[size_t(i)];
        // Builds the source variable again from the same index, which gives the same name and
        // address text as the one passed in.
        const HOST_VAR from = hostVar(c.vars[size_t(w.from)], w.from);
        SCOPED_TRACE("entry " + std::to_string(i) + ": " + describe(got[i]));
        EXPECT_EQ(got[i].type, w.type);
        EXPECT_EQ(got[i].station, w.station);
        EXPECT_EQ(got[i].addr, w.addr);
        EXPECT_EQ(got[i].count, w.count);
        EXPECT_EQ(got[i].name, from.name);
        EXPECT_EQ(got[i].addrText, from.addrText);
    }
    EXPECT_EQ(result, c.multi ? int(c.want.size()) : 0);
    EXPECT_EQ(PLC_driver.readPass, 0);
    EXPECT_EQ(info.cycleDone, 0);
}

// The label becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(, RebuildExamples, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RebuildCase>& i) { return std::string(i.param.label); });

// A count near the top of int must be cut to the area before any end address is computed, in both
// modes.
TEST_F(DriverTest, RebuildCutsHugeCountAtAreaEnd)
{
    info.maxWords = 127;
    for (int multi : {0, 1}) {
        info.multiStation = multi;
        QList<HOST_VAR> vars = hostList({{13, 1, "0", 2147483647}});
        ReCreatReadVarList(&vars);
        // 32768 words of area "a" in blocks of 127, nothing past the area.
        ASSERT_EQ(PLC_driver.readList.size(), 259);
        EXPECT_EQ(PLC_driver.readList.last().addr, 258 * 127);
        // 258 full blocks cover 32766 words, which leaves 2 for the last one.
        EXPECT_EQ(PLC_driver.readList.last().count, 32768 - 258 * 127);
    }
}

TEST_F(DriverTest, RebuildFillsTheTemplate)
{
    // These three settings get distinct nonzero values, so a field copied from the wrong place
    // shows up.
    info.remoteMode = 1;
    info.localLinkId = 9;
    info.defaultStation = 4;
    for (int multi : {0, 1}) {
        info.multiStation = multi;
        QList<HOST_VAR> vars = hostList({{8, 6, "3", 2}});
        ReCreatReadVarList(&vars);
        ASSERT_EQ(PLC_driver.readList.size(), 1);
        const RW_VAR& e = PLC_driver.readList.first();
        EXPECT_EQ(e.connNo, 0);
        EXPECT_EQ(e.userTag, -1);
        EXPECT_EQ(e.rwMode, 0);
        EXPECT_EQ(e.remoteMode, 1);
        EXPECT_EQ(e.linkId, 9);
        EXPECT_EQ(e.result, 0);
        // Multi-station mode keeps the variable's own station; single-station mode puts in
        // info.defaultStation.
        EXPECT_EQ(e.station, multi ? 6 : 4);
        EXPECT_EQ(e.relayTarget, 0);
        EXPECT_EQ(e.relayParam, 0);
        EXPECT_TRUE(e.data.isEmpty());
    }
}

// With no variables at all, or a null list, the old entries go but the pass counters stay as they
// were.
TEST_F(DriverTest, RebuildOfEmptyListKeepsPassCounters)
{
    for (int multi : {0, 1}) {
        info.multiStation = multi;
        PLC_driver.readList.append(RW_VAR());
        PLC_driver.readPass = 7;
        info.cycleDone = 3;
        QList<HOST_VAR> empty;
        EXPECT_EQ(ReCreatReadVarList(&empty), 0);
        EXPECT_TRUE(PLC_driver.readList.isEmpty());
        EXPECT_EQ(PLC_driver.readPass, 7);
        EXPECT_EQ(info.cycleDone, 3);

        // Filled again so that the null call has something to clear.
        PLC_driver.readList.append(RW_VAR());
        EXPECT_EQ(ReCreatReadVarList(nullptr), 0);
        EXPECT_TRUE(PLC_driver.readList.isEmpty());
        EXPECT_EQ(PLC_driver.readPass, 7);
    }
}

// What counts is whether the input list has elements, not whether any block results: the variable
// with no address text yields no entry, yet the counters are reset.
TEST_F(DriverTest, RebuildOfSkippedVariablesStillStartsNewPass)
{
    PLC_driver.readPass = 7;
    info.cycleDone = 3;
    QList<HOST_VAR> vars = hostList({{0, 0, "", 1}});
    EXPECT_EQ(ReCreatReadVarList(&vars), 0);
    EXPECT_TRUE(PLC_driver.readList.isEmpty());
    EXPECT_EQ(PLC_driver.readPass, 0);
    EXPECT_EQ(info.cycleDone, 0);
}

RW_VAR piece(int addr, int count, const char* name = "")
{
    RW_VAR v;
    v.addr = addr;
    v.count = count;
    v.name = QString::fromLatin1(name);
    return v;
}

// Reduces entries to address and count pairs; from skips entries that earlier calls left in the
// list.
std::vector<std::pair<int, int>> spans(const QList<RW_VAR>& list, int from = 0)
{
    std::vector<std::pair<int, int>> s;
    for (int i = from; i < list.size(); ++i)
        s.emplace_back(list[i].addr, list[i].count);
    return s;
}

using Spans = std::vector<std::pair<int, int>>;

TEST(WhetherGroup, CutsIntoPiecesAndLeavesTheLastInVar)
{
    struct Row {
        int count, maxWords;
        // The pieces in order; the last one is also what var must hold after the call.
        Spans want;
    };
    const Row rows[] = {
        // Up to maxWords, var is appended unchanged, its own count included.
        {10, 32, {{100, 7}}},
        {32, 32, {{100, 7}}},
        {0, 32, {{100, 7}}},
        {-4, 32, {{100, 7}}},
        {0, -5, {{100, 7}}},
        {70, 32, {{100, 32}, {132, 32}, {164, 6}}},
        {64, 32, {{100, 32}, {132, 32}}},
        {3, 0, {{100, 1}, {101, 1}, {102, 1}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("count " + std::to_string(r.count) + " maxWords " + std::to_string(r.maxWords));
        // The count of 7 differs from each row's count, so the rows that need no cut show that
        // var's own count is kept and not replaced by the argument.
        RW_VAR var = piece(100, 7, "x");
        QList<RW_VAR> list;
        WhetherGroup(r.count, r.maxWords, &var, &list);
        EXPECT_EQ(spans(list), r.want);
        EXPECT_EQ(var.addr, r.want.back().first);
        EXPECT_EQ(var.count, r.want.back().second);
        for (const RW_VAR& e : list)
            EXPECT_EQ(e.name, "x");
    }
}

// At one word per piece the count is cut to 32768, so the pieces run from address 0 to 32767. The
// calls with a null pointer must then leave the list as it is.
TEST(WhetherGroup, CountPastLargestAreaIsCut)
{
    RW_VAR var = piece(0, 0);
    QList<RW_VAR> list;
    WhetherGroup(2147483647, 1, &var, &list);
    EXPECT_EQ(list.size(), 32768);
    EXPECT_EQ(list.last().addr, 32767);
    WhetherGroup(5, 1, nullptr, &list);
    WhetherGroup(5, 1, &var, nullptr);
    EXPECT_EQ(list.size(), 32768);
}

TEST_F(DriverTest, WordVarReCreatChangesOnlyWhatItAppended)
{
    PLC_driver.readList.append(piece(0, 5, "old0"));
    PLC_driver.readList.append(piece(7, 5, "old1"));
    // The first two overlap and join into 0+15. The third would stretch the block to 42 words,
    // over the limit of 32, so it stands alone. Neither joins the old entries, although their
    // addresses overlap.
    QList<RW_VAR> list{piece(0, 10), piece(5, 10), piece(40, 2)};

    // start 0 is wrong here (the list holds 2): the old entries stay, the
    // result still counts from start.
    EXPECT_EQ(WordVarReCreat(&list, 32, 0), 2);
    EXPECT_EQ(spans(PLC_driver.readList), (Spans{{0, 5}, {7, 5}, {0, 15}, {40, 2}}));
    // The result is start plus the number of blocks appended, here 100 + 2, whatever the real size
    // of the list.
    EXPECT_EQ(WordVarReCreat(&list, 32, 100), 102);
    EXPECT_EQ(spans(PLC_driver.readList, 4), (Spans{{0, 15}, {40, 2}}));
    EXPECT_EQ(WordVarReCreat(nullptr, 32, 6), 6);
    QList<RW_VAR> none;
    EXPECT_EQ(WordVarReCreat(&none, 32, 6), 6);
    EXPECT_EQ(PLC_driver.readList.size(), 6);
}

// Source and destination are the same list here, so the entries appended during the merge must not
// be taken as further input. The three originals stay, and 0+4 with 2+4 becomes 0+6.
TEST_F(DriverTest, WordVarReCreatOnReadListItself)
{
    PLC_driver.readList = {piece(0, 4), piece(2, 4), piece(50, 1)};
    EXPECT_EQ(WordVarReCreat(&PLC_driver.readList, 32, 3), 5);
    EXPECT_EQ(spans(PLC_driver.readList), (Spans{{0, 4}, {2, 4}, {50, 1}, {0, 6}, {50, 1}}));
}

// Block sizes are rounded differently by case. A first block covers just the bytes it touches:
// bits 3 to 12 lie in bytes 0 and 1, so 2. A block that grows, or a later new one, gets bits / 8 +
// 1, so 16 bits give 3 bytes and 8 bits give 2.
TEST_F(DriverTest, BitVarReCreatMergesByBytes)
{
    struct Row {
        const char* label;
        Spans in;  // bit position, bit count
        int limit;
        Spans want;  // bit position cut to a byte, byte count
    };
    const Row rows[] = {
        {"FirstBlockExactBytes", {{3, 10}}, 32, {{0, 2}}},
        {"FirstBlockWholeByte", {{8, 8}}, 32, {{8, 1}}},
        {"Inside", {{0, 16}, {1, 1}}, 32, {{0, 2}}},
        {"GrowsToBitsDiv8Plus1", {{0, 8}, {8, 8}}, 32, {{0, 3}}},
        {"NewBlockOneMoreByte", {{0, 8}, {40, 8}}, 32, {{0, 1}, {40, 2}}},
        {"NewBlockCutToByte", {{0, 8}, {45, 2}}, 32, {{0, 1}, {40, 1}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // BitVarReCreat appends to the shared list, so without this a row would also see the
        // blocks of the rows before it.
        PLC_driver.readList.clear();
        QList<RW_VAR> list;
        for (const auto& s : r.in)
            list.append(piece(s.first, s.second));
        EXPECT_EQ(BitVarReCreat(&list, r.limit, 0), int(r.want.size()));
        EXPECT_EQ(spans(PLC_driver.readList), r.want);
    }
    EXPECT_EQ(BitVarReCreat(nullptr, 32, 4), 4);
}

}  // namespace

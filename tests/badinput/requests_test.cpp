// Bad requests at the screen calls, the queues and the rebuild: empty and
// junk address texts, negative and huge addresses and counts, types -1 and
// 17, maxWords 0 and 1000. Each gives its documented result, stays inside
// its area and changes nothing else.
#include "badinput/driver_state.h"
#include "image/image_private.h"
#include "support/driver_fixture.h"
#include "support/exchange.h"

#include <climits>
#include <utility>
#include <vector>

using namespace badinput;

namespace {

using Pieces = std::vector<std::pair<int, int>>;  // (addr, count)

// Reduces a queue to address and length pairs in queue order, so one comparison checks where a
// request was split, how long each piece is and that the pieces stand in sequence.
Pieces piecesOf(const QList<RW_VAR>& list)
{
    Pieces p;
    for (const RW_VAR& v : list)
        p.emplace_back(v.addr, v.count);
    return p;
}

// ---- GetRegisterData -------------------------------------------------------

struct GetCase {
    const char* name;
    int type;
    // For bit types such as 0, 1 and 5 the last character is the bit's hex digit and the rest is
    // the word number, so "x7" is bit 7 behind an unreadable word part, which counts as word 0.
    // Types 6 and 7 take a decimal bit number instead: 32760 is bit 8 of word 2047.
    const char* text;
    int count;
    // 0 means the address text was refused. A call that is accepted but finds nothing to store,
    // such as one with count 0 or type 17, still gives 1.
    int result;
    int stored;  // bytes stored from the start of out; out starts as 3 bytes 0xEE
};
// Googletest finds this by argument type, so it must stay in the namespace of the struct. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const GetCase& c, std::ostream* os) { *os << c.name; }

// Bits are stored one byte each, words two bytes each. From word 2040 of an area of 2048 words 8
// words remain, hence 16 bytes; from bit 32760 of the same 32768 bits 8 bits remain, hence 8
// bytes. Type 16 has 128 words, so address 127 still gives one word and 128 none.
const GetCase kGets[] = {
    {"EmptyTextBitType", 0, "", 1, 0, 0},
    {"NegativeWordAddress", 8, "-3", 1, 0, 0},
    {"NegativeBitText", 5, "-1F", 1, 0, 0},
    {"JunkTextIsWordZero", 8, "zz", 1, 1, 2},
    {"JunkWordPartIsWordZero", 1, "x7", 2, 1, 2},
    {"WordPartPastIntIsZero", 0, "99999999999F", 2, 1, 2},
    {"TypeMinusOne", -1, "5", 4, 1, 0},
    {"Type17", 17, "5", 4, 1, 0},
    {"CountZero", 8, "0", 0, 1, 0},
    {"CountNegative", 8, "0", -4, 1, 0},
    {"CountMin", 12, "0", INT_MIN, 1, 0},
    {"CountHugeStopsAtAreaEnd", 8, "2040", INT_MAX, 1, 16},
    {"BitCountHugeStopsAtAreaEnd", 6, "32760", INT_MAX, 1, 8},
    {"FirstWordPastArea", 16, "128", 1, 1, 0},
    {"LastWordOfArea", 16, "127", 5, 1, 2},
    {"AddressIntMax", 8, "2147483647", 2, 1, 0},
    {"AddressPastIntIsZero", 9, "99999999999", 1, 1, 2},
};

class BadGet : public DriverTest, public ::testing::WithParamInterface<GetCase> {};

}  // namespace

TEST_P(BadGet, ReadsOnlyInsideTheArea)
{
    const GetCase& c = GetParam();
    fillImage();
    const DriverState before = captureState();
    // Three marker bytes show both ways of storing: a 2-byte result must leave the third marker
    // alone, while a 16-byte result must make the array grow.
    QByteArray out(3, char(0xEE));
    EXPECT_EQ(GetRegisterData(QString(), c.type, c.text, 0, &out, c.count), c.result);
    // The array grows to fit but is not cut down to the stored bytes, so a call that stores
    // nothing leaves its size at 3.
    EXPECT_EQ(out.size(), std::max(3, c.stored));
    for (int i = c.stored; i < 3; ++i)
        EXPECT_EQ(out.at(i), char(0xEE)) << "byte " << i;
    EXPECT_TRUE(nothingChanged(before));

    // The same call in multi-station mode stores as many bytes, all 0.
    info.multiStation = 1;
    QByteArray station(3, char(0xEE));
    EXPECT_EQ(GetRegisterData(QString(), c.type, c.text, 9, &station, c.count), c.result);
    EXPECT_EQ(station.size(), out.size());
    EXPECT_EQ(station.left(c.stored), QByteArray(c.stored, '\0'));
}

// The name field becomes part of the test's name, so within a table names must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Screen, BadGet, ::testing::ValuesIn(kGets),
                         [](const ::testing::TestParamInfo<GetCase>& i) { return i.param.name; });

// ---- SetRegisterData -------------------------------------------------------

namespace {

struct SetCase {
    const char* name;
    int type;
    const char* text;
    int count;
    QByteArray data;
    int maxWords;
    int relay;
    int localResult;  // link not running: result
    // An upper limit for the image comparison, and the exact number of items read back afterwards.
    int changed;      // and the number of items written into the image
    // Equals the number of requests queued. An accepted call that queues nothing therefore gives 0
    // here, though it gives 1 on the local path.
    int runResult;    // link running: result
    Pieces queued;    // and the requests queued
};
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

// The explicit length is needed because the data holds zero bytes; without it the array would end
// after the first byte. It must also stay above kSets, which copies it during static
// initialisation.
const QByteArray k4("\x01\x00\x01\x00", 4);

// A maxWords of 0 or less works as 1, and a large one is capped at 127 words, or 116 with relay
// set: 300 words go out as 127 + 127 + 46 or as 116 + 116 + 68. With 3 bytes for 3 words, the
// local path writes the one complete word, while the queued request keeps all 3 words.
const SetCase kSets[] = {
    {"EmptyTextBitType", 0, "", 1, k4, 32, 0, 0, 0, 0, {}},
    {"NegativeAddress", 8, "-1", 1, k4, 32, 0, 0, 0, 0, {}},
    {"TypeMinusOne", -1, "0", 1, k4, 32, 0, 1, 0, 0, {}},
    {"Type17", 17, "0", 1, k4, 32, 0, 1, 0, 0, {}},
    {"CountZero", 8, "0", 0, k4, 32, 0, 1, 0, 0, {}},
    {"CountNegative", 8, "0", -7, k4, 32, 0, 1, 0, 0, {}},
    {"FirstWordPastArea", 16, "128", 2, k4, 32, 0, 1, 0, 0, {}},
    {"AddressIntMax", 9, "2147483647", 2, k4, 32, 0, 1, 0, 0, {}},
    {"CountHugeStopsAtAreaEnd", 8, "2040", INT_MAX, QByteArray(20, '\x07'), 32, 0, 1, 8, 1, {{2040, 8}}},
    {"DataShorterThanCount", 9, "0", 3, QByteArray("\x01\x02\x03", 3), 32, 0, 1, 1, 1, {{0, 3}}},
    {"BitsPastAreaEnd", 7, "32766", 5, k4, 32, 0, 1, 2, 2, {{32766, 1}, {32767, 1}}},
    {"MaxWordsZero", 10, "0", 3, QByteArray(6, '\x01'), 0, 0, 1, 3, 3, {{0, 1}, {1, 1}, {2, 1}}},
    {"MaxWordsNegative", 10, "0", 2, QByteArray(4, '\x01'), -5, 0, 1, 2, 2, {{0, 1}, {1, 1}}},
    {"MaxWords1000", 13, "0", 300, QByteArray(600, '\x01'), 1000, 0, 1, 300, 3,
     {{0, 127}, {127, 127}, {254, 46}}},
    {"MaxWords1000Relay", 13, "0", 300, QByteArray(600, '\x01'), 1000, 1, 1, 300, 3,
     {{0, 116}, {116, 116}, {232, 68}}},
};

class BadSet : public DriverTest, public ::testing::WithParamInterface<SetCase> {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        const SetCase& c = GetParam();
        info.maxWords = c.maxWords;
        info.remoteMode = c.relay;
        fillImage();
    }
    int set()
    {
        const SetCase& c = GetParam();
        // SetRegisterData takes a pointer to non-const data, so it gets a copy and the shared
        // table row stays as it is.
        QByteArray data = c.data;
        return SetRegisterData("screen", c.type, c.text, 0, &data, c.count, 1, 2);
    }
};

// Items that changed, in the type's own units (bits or words), or -1 when a
// word outside the area that type names changed.
int changedItems(const DriverState& before, int type)
{
    const xgt::Area area = xgt::areaOf(type);
    int n = 0;
    // Runs on across the areas, because the captured image is one flat row of words in the order
    // of testAreas(). It advances in the loop header, so the continue below cannot put it out of
    // step.
    size_t at = 0;
    for (const TestArea& a : testAreas()) {
        for (int i = 0; i < a.size; ++i, ++at) {
            const unsigned diff = before.image[at] ^ a.words[i];
            if (!diff)
                continue;
            if (a.words != area.words)
                return -1;
            // For a bit type each differing bit counts: if bits 32766 and 32767 both change, word
            // 2047 differs by 0xC000, which gives 2. For a word type the same difference counts as
            // 1.
            n += area.bit ? __builtin_popcount(diff) : 1;
        }
    }
    return n;
}

}  // namespace

TEST_P(BadSet, WritesOnlyInsideTheArea)
{
    const SetCase& c = GetParam();
    const DriverState before = captureState();
    EXPECT_EQ(set(), c.localResult);
    EXPECT_TRUE(sameLists(before));
    const int changed = changedItems(before, c.type);
    EXPECT_GE(changed, 0) << "a word outside the area changed";
    // Not an equality, since a written value may match what the image already held. The read-back
    // below checks the values themselves.
    EXPECT_LE(changed, c.changed);
    QByteArray back;
    // Rows that write nothing are left out, among them those with a refused address text, for
    // which the read would return 0 and fail the assertion.
    if (c.changed > 0) {
        ASSERT_EQ(GetRegisterData(QString(), c.type, c.text, 0, &back, c.changed), 1);
        // Type -1 would pass this test too, but its row changes nothing and so does not get here.
        const bool bit = c.type <= 7;
        for (int i = 0; i < c.changed; ++i) {
            if (bit)
                EXPECT_EQ(back.at(i), char(c.data.at(i) == 1)) << "bit " << i;
            else
                EXPECT_EQ(back.mid(2 * i, 2), c.data.mid(2 * i, 2)) << "word " << i;
        }
    }
}

TEST_P(BadSet, QueuesOnlyInsideTheAreaWhileRunning)
{
    const SetCase& c = GetParam();
    // Switches SetRegisterData from writing the image to queuing requests.
    info.runMode = 2;
    const DriverState before = captureState();
    EXPECT_EQ(set(), c.runResult);
    EXPECT_TRUE(sameImage(before));  // the link is healthy: the frames write it
    EXPECT_EQ(piecesOf(PLC_driver.writeList), c.queued);
    // The pieces must take up the caller's data one after another without gap or overlap. With 300
    // words they start at bytes 0, 254 and 508, and the last 92 bytes end at 600.
    int offset = 0;
    for (const RW_VAR& w : PLC_driver.writeList) {
        const int bytes = c.type <= 7 ? 1 : 2 * w.count;
        QByteArray expected = c.data.mid(offset, bytes);
        // mid() returns fewer bytes when the data runs out, and the request must carry 0 for the
        // rest: 3 bytes given for 3 words are followed by 3 zero bytes.
        expected.append(QByteArray(bytes - expected.size(), '\0'));
        EXPECT_EQ(w.data, expected) << "piece at " << w.addr;
        offset += bytes;
    }
}

INSTANTIATE_TEST_SUITE_P(Screen, BadSet, ::testing::ValuesIn(kSets),
                         [](const ::testing::TestParamInfo<SetCase>& i) { return i.param.name; });

// Each bit is a request of its own; a bit write far past the queue's limit
// fills it and stops there.
TEST_F(DriverTest, HugeBitWriteFillsTheQueueAndNoMore)
{
    info.runMode = 2;
    QByteArray data(4, '\x01');
    EXPECT_EQ(SetRegisterData("s", 0, "0", 0, &data, INT_MAX, 0, 0), 1024);
    EXPECT_EQ(PLC_driver.writeList.size(), 1024);
    // The last address shows that the first 1024 bits were kept, in order, and the later ones
    // dropped.
    EXPECT_EQ(PLC_driver.writeList.last().addr, 1023);
}

// ---- AddListOnceReadVar --------------------------------------------------

namespace {

struct OnceCase {
    const char* name;
    int type;
    const char* text;
    int addr;  // the caller's own, kept for a type without an area
    int count;
    int maxWords;
    // The number of pieces queued, so 0 covers both a refused address and a range with nothing in
    // it.
    int result;
    Pieces queued;
};
void PrintTo(const OnceCase& c, std::ostream* os) { *os << c.name; }

// From word 2000 there are 48 words to the area's end, queued as 32 + 16. Types 17 and -1 have no
// area to cut against, so their 40 words from address 9 are split by maxWords alone, into 32 at 9
// and 8 at 41.
const OnceCase kOnce[] = {
    {"EmptyTextBitType", 0, "", 0, 3, 32, 0, {}},
    {"NegativeAddress", 8, "-3", 0, 1, 32, 0, {}},
    {"CountZero", 8, "5", 0, 0, 32, 0, {}},
    {"CountNegative", 8, "5", 0, -3, 32, 0, {}},
    {"CountHugeCutAtAreaEnd", 8, "2000", 0, INT_MAX, 32, 2, {{2000, 32}, {2032, 16}}},
    {"FirstWordPastArea", 16, "128", 0, 1, 32, 0, {}},
    {"AddressIntMax", 9, "2147483647", 0, 1, 32, 0, {}},
    {"Type17KeepsCallersAddress", 17, "0", 9, 5, 32, 1, {{9, 5}}},
    {"TypeMinusOneKeepsCallersAddress", -1, "0", 9, 40, 32, 2, {{9, 32}, {41, 8}}},
    {"MaxWordsZero", 9, "0", 0, 3, 0, 3, {{0, 1}, {1, 1}, {2, 1}}},
    {"MaxWords1000", 9, "0", 0, 300, 1000, 3, {{0, 127}, {127, 127}, {254, 46}}},
};

class BadOnceRead : public DriverTest, public ::testing::WithParamInterface<OnceCase> {};

}  // namespace

TEST_P(BadOnceRead, QueuesOnlyWordsInsideTheArea)
{
    const OnceCase& c = GetParam();
    info.maxWords = c.maxWords;
    RW_VAR v;
    v.type = c.type;
    v.addrText = c.text;
    v.addr = c.addr;
    v.count = c.count;
    v.linkId = 1;
    EXPECT_EQ(AddListOnceReadVar(&v, 0), c.result);
    EXPECT_EQ(piecesOf(PLC_driver.onceReadList), c.queued);
}

INSTANTIATE_TEST_SUITE_P(Queues, BadOnceRead, ::testing::ValuesIn(kOnce),
                         [](const ::testing::TestParamInfo<OnceCase>& i) { return i.param.name; });

// A request that no frame can carry does not hold its queue up: it leaves
// at its turn, the host hears of it, and the next request goes out.
TEST_F(DriverTest, UnbuildableRequestsAreRetiredAtTheirTurn)
{
    // 1000 words exceed the 127 that a frame carries, and AddListWriteVar, unlike SetRegisterData,
    // queues the request unsplit.
    RW_VAR tooLong;
    tooLong.type = 8;
    tooLong.count = 1000;
    tooLong.rwMode = 1;
    tooLong.connNo = 4;
    AddListWriteVar(&tooLong, 1);
    // A type without an area is accepted into the queue, as the table above shows, so it fails
    // when its frame is due to be built.
    RW_VAR noArea;
    noArea.type = 17;
    noArea.addrText = "0";
    noArea.count = 1;
    noArea.connNo = 5;
    noArea.userTag = 6;
    noArea.linkId = 1;
    AddListOnceReadVar(&noArea, 0);
    // Gives the single ComCommunication call below something to send once it has dropped both bad
    // requests.
    RW_VAR good;
    good.type = 8;
    good.count = 1;
    AddListReadVar(&good);

    Protocol* p = ComCommunication();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->var.count, 1);  // the cyclic read
    EXPECT_TRUE(PLC_driver.writeList.isEmpty());
    EXPECT_TRUE(PLC_driver.onceReadList.isEmpty());
    // The once callback reports the once-read alone, not the write; status 2 stands for failure, 1
    // for success.
    ASSERT_EQ(onceCalls.size(), 1u);
    EXPECT_EQ(onceCalls[0].status, 2);
    ASSERT_FALSE(notifyCalls.empty());
    EXPECT_EQ(notifyCalls.back().connNo, 5);
}

// ---- ReCreatReadVarList --------------------------------------------------

namespace {

struct HostVar {
    int type;
    const char* text;
    int count;
};

struct RebuildCase {
    const char* name;
    int multi;
    int relay;
    int maxWords;
    std::vector<HostVar> vars;
    Pieces blocks;
};
void PrintTo(const RebuildCase& c, std::ostream* os) { *os << c.name; }

// Blocks are in words even for bit variables: bit 32752 / 16 is word 2047, the last of its area,
// so a huge count still gives one block of one word. A skipped variable does not stop the ones
// after it. In multi-station mode type 17 is dropped without relay but kept at its own address
// with it.
const RebuildCase kRebuilds[] = {
    {"MaxWordsZero", 0, 0, 0, {{8, "0", 3}}, {{0, 1}, {1, 1}, {2, 1}}},
    {"MaxWordsNegative", 0, 0, -1, {{8, "0", 2}}, {{0, 1}, {1, 1}}},
    {"MaxWords1000", 0, 0, 1000, {{9, "0", 300}}, {{0, 127}, {127, 127}, {254, 46}}},
    {"NegativeCountSkipped", 0, 0, 32, {{8, "0", -5}, {8, "9", 1}}, {{9, 1}}},
    {"Type17Skipped", 0, 0, 32, {{17, "0", 1}}, {}},
    {"Type200Skipped", 0, 0, 32, {{200, "0", 1}}, {}},
    {"EmptyTextBitTypeSkipped", 0, 0, 32, {{0, "", 3}}, {}},
    {"JunkTextWordTypeIsZero", 0, 0, 32, {{8, "zz", 1}}, {{0, 1}}},
    {"NegativeAddressSkipped", 0, 0, 32, {{8, "-1", 1}}, {}},
    {"FirstWordPastAreaSkipped", 0, 0, 32, {{16, "128", 1}}, {}},
    {"CountHugeCutAtAreaEnd", 0, 0, 32, {{16, "120", INT_MAX}}, {{120, 8}}},
    {"BitCountHugeCutAtAreaEnd", 0, 0, 32, {{7, "32752", INT_MAX}}, {{2047, 1}}},
    {"MultiNegativeCountSkipped", 1, 0, 32, {{8, "0", -5}}, {}},
    {"MultiType17Dropped", 1, 0, 32, {{17, "0", 2}}, {}},
    {"MultiType17KeptForRelay", 1, 1, 32, {{17, "7", 2}}, {{7, 2}}},
    {"MultiMaxWordsZero", 1, 0, 0, {{9, "4", 2}}, {{4, 1}, {5, 1}}},
};

class BadRebuild : public DriverTest, public ::testing::WithParamInterface<RebuildCase> {};

}  // namespace

TEST_P(BadRebuild, BuildsBlocksInsideTheAreas)
{
    const RebuildCase& c = GetParam();
    // The rebuild reads these settings while it forms the blocks, so they must be in place before
    // the call.
    info.multiStation = c.multi;
    info.remoteMode = c.relay;
    info.maxWords = c.maxWords;
    QList<HOST_VAR> vars;
    for (const HostVar& h : c.vars)
        vars.append(hostVar(h.type, h.text, h.count));
    const int r = ReCreatReadVarList(&vars);
    // Multi-station mode returns the number of blocks; single-station mode returns 0 even when it
    // has built some.
    EXPECT_EQ(r, c.multi ? int(c.blocks.size()) : 0);
    EXPECT_EQ(piecesOf(PLC_driver.readList), c.blocks);
}

INSTANTIATE_TEST_SUITE_P(Rebuild, BadRebuild, ::testing::ValuesIn(kRebuilds),
                         [](const ::testing::TestParamInfo<RebuildCase>& i) { return i.param.name; });

// The write, once-read and cyclic read queues.
#include <algorithm>
#include <chrono>
#include <climits>
#include <future>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QtCore/QStringList>

#include "support/driver_fixture.h"
#include "support/records.h"
#include "support/replies.h"

namespace {

// The four values that must all be equal for a queued write to count as a match. For the bit types
// addr is a bit position, for the word types a word address.
struct Block {
    int station, type, addr, count;
};

// Builds a write whose connNo serves as its label, so a test can read the queue order back from
// connNos. The payload holds two bytes per unit of count, each with the value of connNo cut to a
// char, and a count of 0 leaves it empty.
RW_VAR writeOf(Block b, int connNo)
{
    RW_VAR v;
    v.connNo = connNo;
    v.userTag = connNo * 10;
    v.rwMode = 1;
    v.linkId = 1;
    v.name = QString("w%1").arg(connNo);
    v.station = b.station;
    v.type = b.type;
    v.addr = b.addr;
    v.count = b.count;
    v.data = QByteArray(2 * b.count, char(connNo));
    return v;
}

// Reduces a queue to its labels in queue order, so one comparison shows what was replaced,
// appended or dropped.
std::vector<int> connNos(const QList<RW_VAR>& list)
{
    std::vector<int> out;
    for (const RW_VAR& e : list)
        out.push_back(e.connNo);
    return out;
}

using Piece = std::pair<int, int>;  // word address, words

// Keeps only address and length, in queue order, to compare how a request was split.
std::vector<Piece> piecesOf(const QList<RW_VAR>& list)
{
    std::vector<Piece> out;
    for (const RW_VAR& e : list)
        out.emplace_back(e.addr, e.count);
    return out;
}

// Leaves addr and station alone, since the checked path works addr out from the text for types
// that have an area. Tests that depend on a starting value set it after this call.
RW_VAR onceRead(int type, const char* text, int count, int connNo = 1, int userTag = 2)
{
    RW_VAR v;
    v.connNo = connNo;
    v.userTag = userTag;
    v.linkId = 1;
    v.name = "once";
    v.type = type;
    v.addrText = text;
    v.count = count;
    return v;
}

// The three blocks cover words 10 to 11, 20 to 21 and 30 to 31, so they never share a word. A
// later entry blocks a replacement only where a row queues the same block twice.
const Block A{0, 8, 10, 2}, B{0, 8, 20, 2}, C{0, 8, 30, 2};

}  // namespace

// --- Write queue --------------------------------------------------------

TEST_F(DriverTest, WriteQueueReplacesInPlace)
{
    // The entry at index 0 is exempt from matching, so a write equal to the head alone is queued
    // behind it. Only the first match after the head is considered: with B queued twice, the
    // second copy covers the same words, and the new write has to go to the end.
    struct Row {
        const char* name;
        std::vector<std::pair<Block, int>> queued;  // block, connNo
        Block incoming;                             // connNo 99
        std::vector<int> after;                     // connNo per entry
    } const rows[] = {
        {"empty queue: appended", {}, B, {99}},
        {"head only: queued behind it", {{A, 1}}, A, {1, 99}},
        {"the head is never replaced", {{A, 1}, {B, 2}}, A, {1, 2, 99}},
        {"a match replaces it in place", {{A, 1}, {B, 2}, {C, 3}}, B, {1, 99, 3}},
        {"first match only, and a later copy shares it: appended", {{A, 1}, {B, 2}, {B, 3}}, B, {1, 2, 3, 99}},
        {"count differs: appended", {{A, 1}, {B, 2}}, {0, 8, 20, 3}, {1, 2, 99}},
        {"address differs: appended", {{A, 1}, {B, 2}}, {0, 8, 21, 2}, {1, 2, 99}},
        {"type differs: appended", {{A, 1}, {B, 2}}, {0, 9, 20, 2}, {1, 2, 99}},
        {"station differs: appended", {{A, 1}, {B, 2}}, {1, 8, 20, 2}, {1, 2, 99}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The rows share one fixture, so entries left from the row before would shift the head and
        // change the matches.
        PLC_driver.writeList.clear();
        for (const auto& q : r.queued)
            PLC_driver.writeList.append(writeOf(q.first, q.second));
        RW_VAR in = writeOf(r.incoming, 99);
        // The second argument 0 selects the checked path. The return value is the queue length
        // after the call, whether the write was replaced or appended.
        EXPECT_EQ(AddListWriteVar(&in, 0), int(r.after.size()));
        EXPECT_EQ(connNos(PLC_driver.writeList), r.after);
    }
}

// In the old entry's place the newer value would go out before a later
// write that shares a word with it, which would leave its older value there.
TEST_F(DriverTest, WriteQueueAppendsWhenALaterWriteSharesAWord)
{
    // X takes the head position in most rows, which makes P an entry that may be replaced. Word
    // 100 lies far from the words the other writes use.
    const Block X{0, 8, 100, 1}, P{0, 8, 0, 2};  // the head and words 0..1 of "h"
    const Block P13{0, 13, 0, 2}, P17{0, 17, 0, 2};
    const Block B3{0, 0, 3, 1};  // bit 3 of word 0 of "h"
    // A bit write covers the word addr / 16: bit 31 lies in word 1 and blocks P, while bit 32 lies
    // in word 2 and does not. Two bit writes collide only on the same bit, but a bit write and a
    // word write collide on the whole word. Only entries behind the match count, because earlier
    // ones are sent first in either case.
    struct Row {
        const char* name;
        std::vector<std::pair<Block, int>> queued;  // block, connNo
        Block incoming;                             // connNo 99
        std::vector<int> after;                     // connNo per entry, fillers left out
        bool full = false;  // filled to 1024 behind the head with another station's writes
    } const rows[] = {
        {"later word write on word 1", {{X, 1}, {P, 2}, {{0, 8, 1, 1}, 3}}, P, {1, 2, 3, 99}},
        {"later word write on word 2 only", {{X, 1}, {P, 2}, {{0, 8, 2, 1}, 3}}, P, {1, 99, 3}},
        {"later word write of no words", {{X, 1}, {P, 2}, {{0, 8, 1, 0}, 3}}, P, {1, 99, 3}},
        {"later bit write on word 1, bit 15", {{X, 1}, {P, 2}, {{0, 0, 31, 1}, 3}}, P, {1, 2, 3, 99}},
        {"later bit write on word 2, bit 0", {{X, 1}, {P, 2}, {{0, 0, 32, 1}, 3}}, P, {1, 99, 3}},
        {"later bit write of count 0: its bit all the same", {{X, 1}, {P, 2}, {{0, 0, 16, 0}, 3}}, P, {1, 2, 3, 99}},
        {"bit type 5 and word type 13 share area a", {{X, 1}, {P13, 2}, {{0, 5, 20, 1}, 3}}, P13, {1, 2, 3, 99}},
        {"bit type 1 is another area", {{X, 1}, {P, 2}, {{0, 1, 16, 1}, 3}}, P, {1, 99, 3}},
        {"word type 9 is another area", {{X, 1}, {P, 2}, {{0, 9, 1, 1}, 3}}, P, {1, 99, 3}},
        {"other station", {{X, 1}, {P, 2}, {{1, 8, 1, 1}, 3}}, P, {1, 99, 3}},
        {"an earlier overlapping write goes first anyway", {{X, 1}, {{0, 8, 1, 1}, 2}, {P, 3}}, P, {1, 2, 99}},
        {"an overlapping head goes first anyway", {{{0, 8, 1, 1}, 1}, {P, 2}, {X, 3}}, P, {1, 99, 3}},
        {"later bit write on another bit of the bit's word", {{X, 1}, {B3, 2}, {{0, 0, 4, 1}, 3}}, B3, {1, 99, 3}},
        {"later bit write on the same bit", {{X, 1}, {B3, 2}, {{0, 8, 0, 1}, 3}, {B3, 4}}, B3, {1, 2, 3, 4, 99}},
        {"later word write on the bit's word", {{X, 1}, {B3, 2}, {{0, 8, 0, 1}, 3}}, B3, {1, 2, 3, 99}},
        {"type 17 meets type 17 anywhere", {{X, 1}, {P17, 2}, {{0, 17, 500, 1}, 3}}, P17, {1, 2, 3, 99}},
        {"type 17 meets no area type", {{X, 1}, {P17, 2}, {P, 3}}, P17, {1, 99, 3}},
        {"full queue: the append is dropped", {{X, 1}, {P, 2}, {{0, 0, 17, 1}, 3}}, P, {1, 2, 3}, true},
        {"full queue: a free match is still replaced", {{X, 1}, {P, 2}, {{0, 8, 2, 1}, 3}}, P, {1, 99, 3}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QList<RW_VAR>& list = PLC_driver.writeList;
        list.clear();
        // The head goes in before the fillers, because index 0 has its own rule. The remaining
        // entries follow the fillers and keep their order relative to each other.
        list.append(writeOf(r.queued.front().first, r.queued.front().second));
        // With three queued entries this adds 1021 fillers, for a total of 1024. Station 9 appears
        // in no row, so a filler can neither match nor block the incoming write.
        for (int i = 0; r.full && i < 1024 - int(r.queued.size()); ++i)
            list.append(writeOf({9, 8, 0, 2}, 1000));
        for (size_t i = 1; i < r.queued.size(); ++i)
            list.append(writeOf(r.queued[i].first, r.queued[i].second));
        RW_VAR in = writeOf(r.incoming, 99);
        // A full queue stays at 1024 both when the append is dropped and when a match is replaced,
        // so the labels below have to tell the two apart.
        const int size = r.full ? 1024 : int(r.after.size());

        EXPECT_EQ(AddListWriteVar(&in, 0), size);
        std::vector<int> seen = connNos(list);
        // Takes out the fillers by their label 1000, which leaves only the entries the row names,
        // still in order.
        seen.erase(std::remove(seen.begin(), seen.end(), 1000), seen.end());
        EXPECT_EQ(seen, r.after);
    }
}

// The PLC's side of word and bit write frames on area "h": the words it holds.
class PlcWords {
public:
    // Numbers in a frame are pairs of hex digits, low byte first. The length check comes first
    // because the fixed offsets below read up to index 15. A failed ASSERT leaves only this
    // method, with the words unchanged.
    void apply(const QByteArray& f)
    {
        ASSERT_GE(f.size(), 16);
        ASSERT_EQ(f.at(2), 'h');
        // The frame carries a byte address, so it is halved to get the word. The digits C80000
        // give 200, which is word 100.
        const int word = (byteAt(f, 3) | byteAt(f, 5) << 8 | byteAt(f, 7) << 16) / 2;
        // Read before the command is known, and meaningful only for 'o' and 'n'. In a 'w' frame
        // the same digits are the byte count and the start of the data.
        const quint16 mask = quint16(byteAt(f, 9) | byteAt(f, 11) << 8);
        switch (f.at(1)) {
        case 'w':
            // The count at offset 9 is in bytes. Each word takes four digits from offset 11 on, so
            // word 1 has its low byte at 15 and its high byte at 17.
            for (int i = 0; i < byteAt(f, 9) / 2; ++i)
                words[word + i] = quint16(byteAt(f, 11 + 4 * i) | byteAt(f, 13 + 4 * i) << 8);
            break;
        // A word not seen before starts at 0 in the map. Setting ors the mask in and clearing ands
        // it, so the other bits of the word keep their values.
        case 'o': words[word] |= mask; break;
        case 'n': words[word] &= mask; break;
        default: ADD_FAILURE() << "not a write frame: " << f.toStdString();
        }
    }

    // Holds just the words that some frame touched, so comparing the whole map also exposes a
    // write to a wrong address.
    std::map<int, quint16> words;

private:
    // The index counts characters of the frame, not bytes of data. Digits that are not hex give 0.
    static int byteAt(const QByteArray& f, int i) { return f.mid(i, 2).toInt(nullptr, 16); }
};

TEST_F(DriverTest, OverlappingWritesReachThePlcNewestLast)
{
    // Queues through the checked path, so each call may replace an older entry instead of adding
    // one.
    auto write = [](const char* name, int type, int addr, int count, QByteArray data) {
        RW_VAR v;
        v.name = name;
        v.rwMode = 1;
        v.linkId = 1;
        v.type = type;
        v.addr = addr;
        v.count = count;
        v.data = data;
        AddListWriteVar(&v, 0);
    };
    write("X", 8, 100, 1, QByteArray::fromHex("0100"));
    write("A", 8, 0, 2, QByteArray::fromHex("11111111"));
    write("B", 8, 1, 1, QByteArray::fromHex("2222"));
    // Bit 17 is bit 1 of word 17 / 16 = 1. It turns the 0x2222 from B into 0x2220 until A'
    // overwrites the word.
    write("Bbit", 0, 17, 1, QByteArray::fromHex("00"));  // clears bit 1 of word 1
    write("C", 8, 5, 1, QByteArray::fromHex("5555"));
    // B and Bbit both lie behind A and share word 1 with it, so A' has to be appended. In A's
    // place it would go out first and word 1 would end as 0x2220.
    write("A'", 8, 0, 2, QByteArray::fromHex("33333333"));
    write("C'", 8, 5, 1, QByteArray::fromHex("6666"));  // nothing later shares word 5

    PlcWords plc;
    QStringList sent;
    // A burst of five writes ends in an idle turn.
    for (int turn = 0; turn < 20 && !PLC_driver.writeList.isEmpty(); ++turn) {
        // A null result is an idle turn with nothing to send. The limit of 20 turns ends the loop
        // if the queue never drains, and the order check below then reports what was sent.
        Protocol* p = ComCommunication();
        if (!p)
            continue;
        sent << p->var.name;
        // The model takes the frame before the reply is handed to the driver, the order in which a
        // real PLC would store the words and then answer.
        plc.apply(p->frame);
        QByteArray r = writeReply();
        // Each write is answered before the next turn, so there is one frame per reply. A result
        // other than 1 stops the test, as the later order would say little.
        ASSERT_EQ(DataCom(&r, r.size())->result, 1);
    }
    // C' stands before A' although it was queued after it, because it took over C's place. A and
    // A' both go out.
    EXPECT_EQ(sent.join(' ').toStdString(), "X A B Bbit C' A'");
    // The data bytes are low byte first, so "0100" for word 100 reads as 1.
    EXPECT_EQ(plc.words, (std::map<int, quint16>{{0, 0x3333}, {1, 0x3333}, {5, 0x6666}, {100, 1}}));
    // The driver's own copy of the area has to end with the same values as the PLC.
    EXPECT_EQ(PLC_driver.areaH[0], 0x3333);
    EXPECT_EQ(PLC_driver.areaH[1], 0x3333);
    EXPECT_EQ(PLC_driver.areaH[5], 0x6666);
}

TEST_F(DriverTest, WriteQueueReplacementTakesEveryField)
{
    PLC_driver.writeList.append(writeOf(A, 1));
    PLC_driver.writeList.append(writeOf(B, 2));
    // Station, type, address and count stay equal to B, since a match needs them. The fields set
    // below get values that a partial copy would lose.
    RW_VAR in = writeOf(B, 7);
    in.remoteMode = 1;
    in.linkId = 4;
    in.result = 3;
    in.addrText = "20";
    in.relayTarget = -1;
    in.relayParam = 5;
    in.data = QByteArray::fromHex("AABBCCDD");
    // Taken before the call, so one string can check both the queued entry and the caller's
    // record.
    const std::string sent = fieldsWithData(in);

    EXPECT_EQ(AddListWriteVar(&in, 0), 2);
    EXPECT_EQ(fieldsWithData(PLC_driver.writeList.at(1)), sent);
    EXPECT_EQ(fieldsWithData(in), sent);  // the caller's record is not changed
    EXPECT_EQ(PLC_driver.writeList.at(0).connNo, 1);
}

TEST_F(DriverTest, WriteQueueLimit)
{
    // Entry i writes word i alone, so no two entries overlap and a match is always free to be
    // replaced.
    for (int i = 0; i < 1024; ++i)
        PLC_driver.writeList.append(writeOf({0, 8, i, 1}, i));

    RW_VAR none = writeOf({0, 8, 5000, 1}, 9001);
    // Word 5000 matches nothing, and at 1024 entries the append is dropped. The unchanged length
    // is the only sign of that in the return value.
    EXPECT_EQ(AddListWriteVar(&none, 0), 1024);
    EXPECT_EQ(PLC_driver.writeList.last().connNo, 1023);

    // A replacement does not lengthen the queue, so the limit does not stop it.
    RW_VAR match = writeOf({0, 8, 500, 1}, 9002);
    EXPECT_EQ(AddListWriteVar(&match, 0), 1024);
    EXPECT_EQ(PLC_driver.writeList.at(500).connNo, 9002);

    // The direct path ignores the limit and takes the queue to 1025. The calls below show that the
    // checked path treats a length above 1024 as full too.
    EXPECT_EQ(AddListWriteVar(&none, 1), 1025);
    EXPECT_EQ(PLC_driver.writeList.last().connNo, 9001);
    RW_VAR other = writeOf({0, 8, 6000, 1}, 9003);
    EXPECT_EQ(AddListWriteVar(&other, 0), 1025);
    RW_VAR again = writeOf({0, 8, 501, 1}, 9004);
    EXPECT_EQ(AddListWriteVar(&again, 0), 1025);
    EXPECT_EQ(PLC_driver.writeList.at(501).connNo, 9004);
    EXPECT_EQ(AddListWriteVar(&other, 1), 1026);
}

TEST_F(DriverTest, WriteQueueDirectAppendsWithoutChecks)
{
    PLC_driver.writeList.append(writeOf(A, 1));
    PLC_driver.writeList.append(writeOf(B, 2));
    // The checked path would replace the entry at index 1 here and return 2.
    RW_VAR in = writeOf(B, 3);
    EXPECT_EQ(AddListWriteVar(&in, 1), 3);
    EXPECT_EQ(connNos(PLC_driver.writeList), (std::vector<int>{1, 2, 3}));
}

TEST_F(DriverTest, WriteQueueKeepsTheCallersStation)
{
    // A default that differs from the caller's station shows that a write is not redirected,
    // unlike a once-read in single-station mode.
    info.defaultStation = 1;
    RW_VAR in = writeOf({7, 8, 0, 1}, 1);
    AddListWriteVar(&in, 0);
    EXPECT_EQ(PLC_driver.writeList.at(0).station, 7);
}

TEST_F(DriverTest, NullRecordsAreIgnored)
{
    PLC_driver.writeList.append(writeOf(A, 1));
    // A null record leaves the queue alone and returns its current length, which is 1 here and 0
    // for the two empty lists below.
    EXPECT_EQ(AddListWriteVar(nullptr, 0), 1);
    EXPECT_EQ(AddListWriteVar(nullptr, 1), 1);
    EXPECT_EQ(AddListOnceReadVar(nullptr, 0), 0);
    EXPECT_EQ(AddListOnceReadVar(nullptr, 1), 0);
    EXPECT_EQ(AddListReadVar(nullptr), 0);
}

// --- Once-read queue ----------------------------------------------------

TEST_F(DriverTest, OnceReadConvertsAndSplits)
{
    // A bit read becomes a word read of (bit % 16 + count) / 16 + 1 words, so 16 bits from bit 0
    // take 2 words. The length is then cut at the end of the area and split by maxWords, which is
    // held to 1 to 127: 300 words at a setting of 1000 give 127, 127 and 46. Type 17 has no area,
    // so its text does not set addr and its length is not cut.
    struct Row {
        const char* name;
        int type;
        const char* text;
        int addr, count, maxWords;
        std::vector<Piece> pieces;
        Piece var;  // addr and count left in *var
    } const rows[] = {
        {"3 bits from word 10 bit A", 0, "0010A", 0, 3, 32, {{10, 1}}, {10, 1}},
        {"16 bits from bit 0 take 2 words", 0, "0", 0, 16, 32, {{0, 2}}, {0, 2}},
        {"15 bits from bit 0 take 1 word", 3, "00", 0, 15, 32, {{0, 1}}, {0, 1}},
        {"decimal bit position of type 6", 6, "100", 0, 20, 32, {{6, 2}}, {6, 2}},
        {"640 bits split into words", 1, "0", 0, 640, 32, {{0, 32}, {32, 9}}, {32, 9}},
        {"70 words by 32", 8, "100", 0, 70, 32, {{100, 32}, {132, 32}, {164, 6}}, {164, 6}},
        {"64 words by 32", 8, "100", 0, 64, 32, {{100, 32}, {132, 32}}, {132, 32}},
        {"count 0 queues nothing", 8, "100", 0, 0, 32, {}, {100, 0}},
        {"negative count queues nothing", 12, "100", 0, -5, 32, {}, {100, 0}},
        {"maxWords 0 counts as 1", 8, "0", 0, 3, 0, {{0, 1}, {1, 1}, {2, 1}}, {2, 1}},
        {"negative maxWords counts as 1", 9, "5", 0, 2, -7, {{5, 1}, {6, 1}}, {6, 1}},
        {"maxWords 1000 counts as 127", 8, "0", 0, 300, 1000, {{0, 127}, {127, 127}, {254, 46}}, {254, 46}},
        {"cut at the end of areaO", 16, "120", 0, 20, 32, {{120, 8}}, {120, 8}},
        {"start at the end of areaO", 16, "128", 0, 5, 32, {}, {128, 0}},
        {"cut at the end of areaJ", 10, "11260", 0, 10, 32, {{11260, 4}}, {11260, 4}},
        {"bits cut at the end of areaM", 7, "32760", 0, 100, 32, {{2047, 1}}, {2047, 1}},
        {"largest word address", 13, "2147483647", 0, 5, 32, {}, {INT_MAX, 0}},
        {"type 17 keeps the caller's addr and count", 17, "5", 40, 70, 32, {{40, 32}, {72, 32}, {104, 6}}, {104, 6}},
        {"type 17 is not cut", 17, "0", 100000, 2, 32, {{100000, 2}}, {100000, 2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Several rows ask for the same pieces under the same connNo and userTag. Without the
        // clear they would be dropped as duplicates.
        PLC_driver.onceReadList.clear();
        info.maxWords = r.maxWords;
        RW_VAR v = onceRead(r.type, r.text, r.count);
        // Matters for type 17, which reads from this value. For the other types the converted text
        // overwrites it.
        v.addr = r.addr;

        EXPECT_EQ(AddListOnceReadVar(&v, 0), int(r.pieces.size()));
        EXPECT_EQ(piecesOf(PLC_driver.onceReadList), r.pieces);
        // The caller's record is used as the working copy and ends up holding the last piece. With
        // nothing to queue it keeps the start address and a count of 0.
        EXPECT_EQ(Piece(v.addr, v.count), r.var);
        for (const RW_VAR& e : PLC_driver.onceReadList) {
            EXPECT_EQ(e.type, r.type);
            EXPECT_EQ(e.connNo, 1);
            EXPECT_EQ(e.userTag, 2);
            EXPECT_EQ(e.addrText, QString(r.text));
        }
    }
}

TEST_F(DriverTest, OnceReadSetsStationAndRelayFields)
{
    // The mode decides whether the caller's station 7 survives. The relay fields are reset to 0 in
    // both modes.
    struct Row {
        const char* name;
        int multiStation, station;
    } const rows[] = {
        {"single station: default station forced", 0, 1},
        {"multi station: caller's station kept", 1, 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PLC_driver.onceReadList.clear();
        info.multiStation = r.multiStation;
        info.defaultStation = 1;
        RW_VAR v = onceRead(8, "10", 40);
        v.station = 7;
        v.relayTarget = -1;
        v.relayParam = 9;
        // ASSERT is needed because the next line reads entries 0 and 1. Forty words make two
        // pieces, so the test can see that the second one gets the fields too.
        ASSERT_EQ(AddListOnceReadVar(&v, 0), 2);
        const RW_VAR* all[] = {&PLC_driver.onceReadList.at(0), &PLC_driver.onceReadList.at(1), &v};
        for (const RW_VAR* e : all) {
            EXPECT_EQ(e->station, r.station);
            EXPECT_EQ(e->relayTarget, 0);
            EXPECT_EQ(e->relayParam, 0);
        }
    }
}

TEST_F(DriverTest, OnceReadIsNotQueuedTwice)
{
    // A piece is a duplicate when connNo, userTag, address and count all agree with a queued one.
    // Each call here varies one of these. Unlike in the write queue, the head is compared as well.
    RW_VAR x = onceRead(8, "10", 2, 1, 2);
    EXPECT_EQ(AddListOnceReadVar(&x, 0), 1);
    RW_VAR same = onceRead(8, "10", 2, 1, 2);
    EXPECT_EQ(AddListOnceReadVar(&same, 0), 1) << "equal to the head";
    RW_VAR otherTag = onceRead(8, "10", 2, 1, 3);
    EXPECT_EQ(AddListOnceReadVar(&otherTag, 0), 2);
    RW_VAR otherConn = onceRead(8, "10", 2, 5, 2);
    EXPECT_EQ(AddListOnceReadVar(&otherConn, 0), 3);
    RW_VAR again = onceRead(8, "10", 2, 1, 3);
    EXPECT_EQ(AddListOnceReadVar(&again, 0), 3) << "equal to a later entry";
    RW_VAR otherCount = onceRead(8, "10", 3, 1, 2);
    EXPECT_EQ(AddListOnceReadVar(&otherCount, 0), 4);

    // Piece by piece: of 40 words from 100 only (132, 8) is new after 70.
    PLC_driver.onceReadList.clear();
    RW_VAR seventy = onceRead(8, "100", 70);
    EXPECT_EQ(AddListOnceReadVar(&seventy, 0), 3);
    RW_VAR seventyAgain = onceRead(8, "100", 70);
    EXPECT_EQ(AddListOnceReadVar(&seventyAgain, 0), 3);
    // The piece (100, 32) is already queued. (132, 8) starts where a queued piece does, but that
    // one has 32 words, so the different count makes it new.
    RW_VAR forty = onceRead(8, "100", 40);
    EXPECT_EQ(AddListOnceReadVar(&forty, 0), 4);
    EXPECT_EQ(PLC_driver.onceReadList.last().addr, 132);
    EXPECT_EQ(PLC_driver.onceReadList.last().count, 8);
}

TEST_F(DriverTest, OnceReadLimit)
{
    for (int i = 0; i < 1022; ++i) {
        // Each filler has its own connNo from 500 up, so none of them equals the pieces of connNo
        // 1 below.
        RW_VAR e = onceRead(8, "", 1, 500 + i);
        AddListOnceReadVar(&e, 1);
    }
    RW_VAR v = onceRead(8, "100", 70);
    // Two places are free for the three pieces of 70 words, so the last one, (164, 6), is dropped
    // while the first two stay.
    EXPECT_EQ(AddListOnceReadVar(&v, 0), 1024);
    EXPECT_EQ(PLC_driver.onceReadList.at(1022).addr, 100);
    EXPECT_EQ(PLC_driver.onceReadList.at(1023).addr, 132);
    EXPECT_EQ(Piece(v.addr, v.count), Piece(164, 6)) << "as if every piece had been tried";

    RW_VAR dup = onceRead(8, "100", 40);
    // Here (100, 32) is a duplicate and (132, 8) finds no room, so both pieces leave the length at
    // 1024 for different reasons.
    EXPECT_EQ(AddListOnceReadVar(&dup, 0), 1024);
    RW_VAR direct = onceRead(8, "100", 6);
    EXPECT_EQ(AddListOnceReadVar(&direct, 1), 1025);
    RW_VAR more = onceRead(8, "200", 1);
    EXPECT_EQ(AddListOnceReadVar(&more, 0), 1025);
}

TEST_F(DriverTest, OnceReadWithInvalidAddressChangesNothing)
{
    struct Row {
        const char* name;
        int type;
        const char* text;
    } const rows[] = {
        {"empty bit text", 0, ""},
        {"negative bit text", 5, "-1F"},
        {"negative word address", 8, "-3"},
        {"negative text of a type without area", 17, "-1"},
    };
    // With one entry queued, a return value of 0 can be told from the queue length, which stays 1.
    RW_VAR queued = onceRead(8, "10", 2, 4, 4);
    AddListOnceReadVar(&queued, 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RW_VAR v = onceRead(r.type, r.text, 3);
        // These are the fields a valid request would overwrite. Setting them shows that the
        // address is checked before the record is touched.
        v.addr = 33;
        v.station = 7;
        v.relayTarget = -1;
        v.relayParam = 9;
        const std::string before = fieldsWithData(v);
        // An invalid address returns 0, not the current length as a null or duplicate request
        // does.
        EXPECT_EQ(AddListOnceReadVar(&v, 0), 0);
        EXPECT_EQ(fieldsWithData(v), before);
        ASSERT_EQ(PLC_driver.onceReadList.size(), 1);
    }
}

TEST_F(DriverTest, OnceReadDirectAppendsTheRecordAsItIs)
{
    // The checked path would turn this into words from word 10, split it and reset the relay
    // field. The direct path has to keep bit 170 and the count of 100.
    RW_VAR v = onceRead(0, "0010A", 100);
    v.addr = 170;
    v.station = 7;
    v.relayTarget = -1;
    const std::string before = fieldsWithData(v);
    EXPECT_EQ(AddListOnceReadVar(&v, 1), 1);
    // The same record goes in a second time, since the direct path does not look for duplicates.
    EXPECT_EQ(AddListOnceReadVar(&v, 1), 2);
    EXPECT_EQ(fieldsWithData(PLC_driver.onceReadList.at(0)), before);
    EXPECT_EQ(fieldsWithData(PLC_driver.onceReadList.at(1)), before);
    EXPECT_EQ(fieldsWithData(v), before);
}

// --- Cyclic read list ---------------------------------------------------

TEST_F(DriverTest, ReadListAppendsCopiesWithoutLimit)
{
    RW_VAR v = writeOf(A, 1);
    const std::string before = fieldsWithData(v);
    // Goes past the 1024 entries at which the other two queues stop, with the same record each
    // time, so neither a limit nor a duplicate check may apply.
    for (int i = 0; i < 1100; ++i)
        ASSERT_EQ(AddListReadVar(&v), i + 1);
    EXPECT_EQ(fieldsWithData(PLC_driver.readList.at(1099)), before);
    EXPECT_EQ(fieldsWithData(v), before);
}

// The rebuild appends while it holds listMutex, so the append must not take it.
TEST_F(DriverTest, ReadListAppendTakesNoLock)
{
    PLC_driver.listMutex.lock();
    RW_VAR v = writeOf(A, 1);
    // The append runs on another thread, so that one which waits for the mutex shows up as a
    // timeout instead of hanging the test here.
    auto done = std::async(std::launch::async, [&] { return AddListReadVar(&v); });
    const bool returned = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // The unlock has to come before get. If the append did wait for the mutex, get would otherwise
    // block forever.
    PLC_driver.listMutex.unlock();
    EXPECT_TRUE(returned);
    EXPECT_EQ(done.get(), 1);
}

// The request handler on its own: requests in, replies and memory out.
#include <gtest/gtest.h>

#include <QtCore/QVector>

#include "sim/handler.h"
#include "tests/sim/frames.h"

using namespace xgtsim;
using namespace simtest;

namespace {

// The memory every case starts from.
void preset(Plc& plc)
{
    // The words are chosen to suit the table: 0x91 and 0x92 are byte address 0x122 in the link
    // reads, word 2 has bits 0 and 15 set for the bit writes, word 3 is all ones for clearing, and
    // 0x123 on holds the data of the relay read example.
    Memory& m = plc.station(0);
    m.setWord('h', 0x91, 0x1234);
    m.setWord('h', 0x92, 0xABCD);
    m.setWord('h', 2, 0x8001);
    m.setWord('h', 3, 0xFFFF);
    m.setWord('h', 0x123, 0x1122);
    m.setWord('h', 0x124, 0x3344);
}

// One request and what it must lead to. A row looks at a single run of words, so a request whose
// effect matters in two places takes two rows, as the relay write to station 3 does.
struct Case {
    const char* name;
    QByteArray request;
    QByteArray reply;  // empty: no reply
    // Words expected afterwards from `addr` of `letter` at `station`; no
    // check when letter is 0.
    char letter;
    int station;
    int addr;
    // Unused when letter is 0. The first entry belongs to addr, the next to addr + 1 and so on.
    QVector<quint16> words;
};

// A refused request gets no error reply, just silence.
const QByteArray none;
// An accepted write is answered with ACK, the command letter, the sum digits and ETX. The sum
// covers the letter alone, so the digits are its own code: "o" is 0x6F.
const QByteArray okO("\x06o6F\x03");
const QByteArray okN("\x06n6E\x03");
const QByteArray okW("\x06w77\x03");

// Link addresses are six hex digits, low byte first, and count bytes: 220100 is 0x122, which is
// word 0x91. The two digits after them are the byte count, or in bit writes four digits give the
// mask, also low byte first: 2000 is 0x0020, and 0x8001 becomes 0x8021. Relay bit writes name the
// bit instead, so 0x25 = 37 is bit 5 of word 2. Each data byte stands for one bit and 01 sets it;
// the row with 02 shows another value clearing it.
const Case kCases[] = {
    // Reads: A is the byte address, N the byte count, low byte first.
    {"read one word", linkFrame("rh22010002"), "\x06r34123C\x03", 0, 0, 0, {}},
    {"read two words", linkFrame("rh22010004"), replyFrame("r3412CDAB"), 0, 0, 0, {}},
    {"read zero words", linkFrame("rh22010000"), "\x06r72\x03", 0, 0, 0, {}},
    {"read upper SUM", linkFrame("rh00000002", "5C"), replyFrame("r0000"), 0, 0, 0, {}},
    {"read last word of o", linkFrame("roFE000002"), replyFrame("r0000"), 0, 0, 0, {}},
    {"read word 11263 of j", linkFrame("rjFE570002"), replyFrame("r0000"), 0, 0, 0, {}},
    {"read word 32767 of a", linkFrame("raFEFF0002"), replyFrame("r0000"), 0, 0, 0, {}},
    {"read word 32768 of a", linkFrame("ra00000102"), none, 0, 0, 0, {}},
    {"read bit-only area l", linkFrame("rl00000002"), replyFrame("r0000"), 0, 0, 0, {}},
    {"read past end of o", linkFrame("roFE000004"), none, 0, 0, 0, {}},
    {"read word 2048 of h", linkFrame("rh00100002"), none, 0, 0, 0, {}},
    {"read odd byte address", linkFrame("rh23010002"), none, 0, 0, 0, {}},
    {"read odd byte count", linkFrame("rh22010003"), none, 0, 0, 0, {}},
    {"read lower-case SUM", linkFrame("rh00000002", "5c"), none, 0, 0, 0, {}},
    {"read lower-case address", linkFrame("rha0000002"), none, 0, 0, 0, {}},
    {"read bad SUM", linkFrame("rh22010002", "62"), none, 0, 0, 0, {}},
    {"read without ETX", QByteArray("\x02rh2201000261\x04"), none, 0, 0, 0, {}},
    {"read unknown area", linkFrame("rx00000002"), none, 0, 0, 0, {}},
    {"unknown command", linkFrame("qh00000002"), none, 0, 0, 0, {}},
    {"read one byte too long", linkFrame("rh220100020"), none, 0, 0, 0, {}},

    // Bit writes: 'o' ORs the mask into the word, 'n' ANDs it.
    {"set bit 5 of h word 2", "\x02oh0400002000BD\x03", okO, 'h', 0, 2, {0x8021}},
    {"set bit 0 of h word 2, already set", linkFrame("oh0400000100"), okO, 'h', 0, 2, {0x8001}},
    {"clear bit 0 of h word 2", linkFrame("nh040000FEFF"), okN, 'h', 0, 2, {0x8000}},
    {"clear bit 5 of h word 3", linkFrame("nh060000DFFF"), okN, 'h', 0, 3, {0xFFDF}},
    {"set bit 15 of l word 0", linkFrame("ol0000000080"), okO, 'l', 0, 0, {0x8000}},
    {"set bit in word-only b", linkFrame("ob0000000100"), none, 'b', 0, 0, {0}},
    {"set bit in word-only o", linkFrame("oo0000000100"), none, 'o', 0, 0, {0}},
    {"set bit past end of h", linkFrame("oh0010000100"), none, 0, 0, 0, {}},
    {"set bit at odd address", linkFrame("oh0500000100"), none, 'h', 0, 2, {0x8001}},
    {"set bit bad SUM", linkFrame("oh0400002000", "BE"), none, 'h', 0, 2, {0x8001}},

    // Word writes: N bytes of data, each word low byte first.
    {"write two words to i", "\x02wi200000043412CDAB3A\x03", okW, 'i', 0, 0x10, {0x1234, 0xABCD}},
    {"write word-only b", linkFrame("wb000000020102"), okW, 'b', 0, 0, {0x0201}},
    {"write last word of o", linkFrame("woFE0000023412"), okW, 'o', 0, 127, {0x1234}},
    {"write past end of o", linkFrame("woFE0000043412CDAB"), none, 'o', 0, 127, {0}},
    {"write bit-only l", linkFrame("wl000000023412"), none, 'l', 0, 0, {0}},
    {"write lower-case data", linkFrame("wi200000043412cdab"), none, 'i', 0, 0x10, {0, 0}},
    {"write fewer words than N", linkFrame("wi200000043412"), none, 'i', 0, 0x10, {0}},
    {"write zero words", linkFrame("wi20000000"), okW, 0, 0, 0, {}},

    // Relay frames: binary fields, the station byte picks the memory.
    {"relay read, example frame",
     hex("16 02 00 01 00 00 08 00 00 01 23 00 04 00 00 00 00 00 00 00 00 49"),
     replyFrame("r2211443300000000"), 0, 0, 0, {}},
    {"relay read outside a",
     hex("16 02 00 03 05 00 0D 00 01 11 70 00 64 FF FF FF FF 00 00 00 07 16"), none, 0, 0, 0, {}},
    {"relay write, example frame",
     hex("1A 01 01 01 00 00 09 00 00 00 10 00 02 00 00 00 00 00 00 00 00 34 12 CD AB F6"), okW,
     'i', 0, 0x10, {0x1234, 0xABCD}},
    {"relay write to station 3", relay(1, 3, 9, 0x10, 2, hex("3412CDAB")), okW, 'i', 3, 0x10,
     {0x1234, 0xABCD}},
    {"relay write leaves station 0", relay(1, 3, 9, 0x10, 2, hex("3412CDAB")), okW, 'i', 0, 0x10,
     {0, 0}},
    {"relay read of a fresh station", relay(0, 7, 8, 0x91, 1), replyFrame("r0000"), 0, 0, 0, {}},
    {"relay read bit type by word", relay(0, 0, 0, 0x91, 2), replyFrame("r3412CDAB"), 0, 0, 0, {}},
    {"relay read type 16 last word", relay(0, 0, 16, 127, 1), replyFrame("r0000"), 0, 0, 0, {}},
    {"relay read type 17", relay(0, 0, 17, 0, 1), none, 0, 0, 0, {}},
    {"relay set bit 37", relay(1, 0, 0, 0x25, 1, hex("01")), okO, 'h', 0, 2, {0x8021}},
    {"relay clear bit 32", relay(1, 0, 0, 0x20, 1, hex("00")), okN, 'h', 0, 2, {0x8000}},
    {"relay bit byte 2 clears", relay(1, 0, 0, 0x2F, 1, hex("02")), okN, 'h', 0, 2, {0x0001}},
    {"relay two bits of l", relay(1, 0, 6, 0, 2, hex("0101")), okO, 'l', 0, 0, {0x0003}},
    {"relay bit past end of h", relay(1, 0, 0, 32768, 1, hex("01")), none, 0, 0, 0, {}},
    {"relay word data odd", relay(1, 0, 8, 0, 2, hex("010203")), none, 'h', 0, 0, {0}},
    {"relay bit data short", relay(1, 0, 0, 0, 2, hex("01")), none, 'h', 0, 0, {0}},
    {"relay rwMode 2", relay(2, 0, 8, 0, 1), none, 0, 0, 0, {}},
    {"relay read carrying data", relay(0, 0, 8, 0, 1, hex("00")), none, 0, 0, 0, {}},
    {"relay bad SUM",
     hex("16 02 00 01 00 00 08 00 00 01 23 00 04 00 00 00 00 00 00 00 00 48"), none, 0, 0, 0, {}},
    {"relay length byte too big",
     hex("17 02 00 01 00 00 08 00 00 01 23 00 04 00 00 00 00 00 00 00 00 4A"), none, 0, 0, 0, {}},

    {"empty request", QByteArray(), none, 0, 0, 0, {}},
    {"first byte neither STX nor length", hex("0102030405"), none, 0, 0, 0, {}},
};

TEST(Handler, RepliesAndMemory)
{
    for (const Case& c : kCases) {
        // A new memory for each row keeps one row's writes out of the next, so rows can be moved
        // or added freely.
        Plc plc;
        preset(plc);
        EXPECT_EQ(handleRequest(c.request, plc), c.reply) << c.name;
        // The test on c.letter comes first and skips the memory check for rows that have none.
        for (int k = 0; c.letter && k < c.words.size(); ++k)
            EXPECT_EQ(plc.station(c.station).word(c.letter, c.addr + k), c.words[k])
                << c.name << ", word " << k;
    }
}

// Sum digits of every read reply cover offsets 1 .. 4c + 1, upper case.
TEST(Handler, ReadReplyLayout)
{
    Plc plc;
    Memory& m = plc.station(0);
    // 127 words are 254 bytes, FE, the largest even count two hex digits can hold. The values step
    // by 0x0101 so that both bytes change from word to word and a swapped or repeated word would
    // show. From k = 16 on the sum passes 0xFFFF and the cast wraps it, 0x1001F to 0x001F.
    for (int k = 0; k < 127; ++k)
        m.setWord('a', k, quint16(0xF00F + k * 0x0101));
    QByteArray r = handleRequest(linkFrame("ra000000FE"), plc);
    // ACK, letter, 4 digits a word, 2 sum digits and ETX: 508 + 5 = 513 bytes.
    ASSERT_EQ(r.size(), 4 * 127 + 5);
    EXPECT_EQ(r[0], '\x06');
    EXPECT_EQ(r[1], 'r');
    EXPECT_EQ(r.mid(2, 8), QByteArray("0FF010F1"));  // 0xF00F, 0xF110
    // The summed part runs from the letter to the last data digit. Its length is the size less
    // ACK, two sum digits and ETX, which is where the 4 comes from.
    EXPECT_EQ(r.mid(r.size() - 3, 2), sumDigits(r.mid(1, r.size() - 4)));
    EXPECT_EQ(r.back(), '\x03');
}

// Link frames reach the default station's memory, relay frames their own.
TEST(Handler, LinkFramesUseDefaultStation)
{
    // The argument names the station that link frames work on, since they carry no station of
    // their own.
    Plc plc(4);
    EXPECT_EQ(handleRequest(linkFrame("wh000000023412"), plc), okW);
    EXPECT_EQ(plc.station(4).word('h', 0), 0x1234);
    // A handler that always used station 0 would pass with a default Plc; here the word must be
    // missing from station 0 and present in station 4.
    EXPECT_EQ(plc.station(0).word('h', 0), 0);
    EXPECT_EQ(handleRequest(relay(0, 4, 8, 0, 1), plc), replyFrame("r3412"));
    EXPECT_EQ(handleRequest(relay(0, 0, 8, 0, 1), plc), replyFrame("r0000"));
}

// Every prefix of a good request is silent, and so is the request with any
// one byte changed.
TEST(Handler, TruncatedAndFlippedRequestsAreSilent)
{
    // The same four requests are answered in kCases, so silence here comes from the damage and not
    // from the request. A request added to this list should have such a row as well.
    const QByteArray good[] = {linkFrame("rh22010004"), linkFrame("oh0400002000"),
                               linkFrame("wi200000043412CDAB"),
                               relay(1, 0, 9, 0x10, 2, hex("3412CDAB"))};
    for (const QByteArray& g : good) {
        // n starts at 0, the empty request, and stops one byte short of the whole.
        for (int n = 0; n < g.size(); ++n) {
            Plc plc;
            EXPECT_TRUE(handleRequest(g.left(n), plc).isEmpty())
                << g.toHex().constData() << " cut at " << n;
        }
        for (int i = 0; i < g.size(); ++i) {
            QByteArray bad = g;
            // Flipping the lowest bit moves a byte by exactly 1, so a change in the summed part
            // cannot cancel out modulo 256. A change in the sum itself, or in STX or ETX, breaks
            // the frame directly.
            bad[i] = char(bad[i] ^ 0x01);
            // The memory is new for each damaged request, so none can depend on what an earlier
            // one did.
            Plc plc;
            EXPECT_TRUE(handleRequest(bad, plc).isEmpty())
                << g.toHex().constData() << " byte " << i;
        }
    }
}

}  // namespace

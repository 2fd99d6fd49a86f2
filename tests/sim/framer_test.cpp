// Finding where the next request ends in a stream of bytes.
#include <gtest/gtest.h>

#include <QtCore/QList>

#include "sim/framer.h"
#include "tests/sim/frames.h"

using namespace xgtsim;
using namespace simtest;

namespace {

// These come before kCases because the table is built from them, and objects in one source file
// are initialised in the order they are written.
const QByteArray kRead = linkFrame("rh22010002");                        // 14 bytes
const QByteArray kSet = linkFrame("oh0400002000");                       // 16 bytes
const QByteArray kWrite = linkFrame("wi200000043412CDAB");               // 22 bytes
const QByteArray kRelayRead = relay(0, 0, 8, 0, 1);                 // 22 bytes
const QByteArray kRelayWrite = relay(1, 0, 9, 0x10, 2, hex("3412CDAB"));  // 26 bytes

// What length means depends on kind: the size of the request when Complete, the number of bytes to
// drop when Garbage, and when Incomplete the size it will have, or 0 while that is not yet known.
struct Case {
    const char* name;
    QByteArray bytes;
    FrameScan::Kind kind;
    int length;
};

const FrameScan::Kind In = FrameScan::Incomplete;
const FrameScan::Kind Done = FrameScan::Complete;
const FrameScan::Kind Junk = FrameScan::Garbage;

// A word write's size is known once its two count digits are in, at 11 bytes: 04 means 4 data
// bytes, so 11 + 8 digits + 2 sum digits + ETX = 22. A broken frame gives up just its first byte,
// because a good one may start at the next. Relay frames are refused as soon as a field rules them
// out, hence the rows cut to 3 or 7 bytes.
const Case kCases[] = {
    {"nothing", QByteArray(), In, 0},
    {"STX alone", "\x02", In, 0},
    {"read, first 5 bytes", kRead.left(5), In, 14},
    {"read, all but ETX", kRead.left(13), In, 14},
    {"read", kRead, Done, 14},
    {"read then more", kRead + kSet, Done, 14},
    {"read with a wrong last byte", kRead.left(13) + "\x04", Junk, 1},
    {"set bit", kSet, Done, 16},
    {"clear bit", linkFrame("nh040000FEFF"), Done, 16},
    {"word write before its count", kWrite.left(10), In, 0},
    {"word write, count known", kWrite.left(11), In, 22},
    {"word write", kWrite, Done, 22},
    {"word write of 127 words", linkFrame("wh000000FE" + QByteArray(508, '0')), Done, 522},
    {"word write, lower-case count", linkFrame("wi200000" "0a" "3412CDAB3412CDAB3412"), Junk, 1},
    {"word write, odd count", linkFrame("wi20000003341234"), Junk, 1},
    {"unknown command", "\x02xh000000", Junk, 1},
    {"noise before a read", QByteArray("\x00\x01\x05", 3) + kRead, Junk, 3},
    {"noise before a relay frame", "\x15" + kRelayRead, Junk, 1},
    {"noise to the end", QByteArray("\x00\x01\x03\x04", 4), Junk, 4},
    {"relay, length byte alone", "\x16", In, 22},
    {"relay read", kRelayRead, Done, 22},
    {"relay write, first 20 bytes", kRelayWrite.left(20), In, 26},
    {"relay write", kRelayWrite, Done, 26},
    {"relay rwMode 2", relay(2, 0, 8, 0, 1).left(3), Junk, 1},
    {"relay read that is not 22 long", relay(0, 0, 8, 0, 1, hex("00")).left(3), Junk, 1},
    {"relay write, length not fitting count", relay(1, 0, 9, 0x10, 3, hex("3412CDAB")), Junk, 1},
    {"relay type 17", relay(0, 0, 17, 0, 1).left(7), Junk, 1},
    {"text", "hello", Junk, 1},
};

TEST(Framer, Scan)
{
    for (const Case& c : kCases) {
        FrameScan s = scanRequest(c.bytes);
        EXPECT_EQ(s.kind, c.kind) << c.name;
        EXPECT_EQ(s.length, c.length) << c.name;
    }
}

// Any mix of noise and requests, fed to the scanner as a stream, comes
// apart into exactly the requests.
TEST(Framer, StreamSplitsIntoRequests)
{
    // The "o" ending "hello" is 0x6F and could pass for a relay length byte of 111. Read one place
    // off, the bytes after it even give a valid rwMode and type; only the count, 0x1000 against 89
    // data bytes, rules it out.
    const QByteArray stream = QByteArray("\x00\x07", 2) + kRead + "hello" + kRelayWrite + "\x01" +
                              kWrite + kSet + "\x02q" + kRelayRead;
    QByteArray rest = stream;
    QList<QByteArray> found;
    while (!rest.isEmpty()) {
        FrameScan s = scanRequest(rest);
        // The whole stream is already here, so nothing could complete the frame. The break leaves
        // rest filled and the check below fails.
        if (s.kind == FrameScan::Incomplete)
            break;
        if (s.kind == FrameScan::Complete)
            found.append(rest.left(s.length));
        // Requests and noise are both taken off by their length. A length of 0 here would keep the
        // loop from ending.
        rest.remove(0, s.length);
    }
    EXPECT_TRUE(rest.isEmpty());
    EXPECT_EQ(found, (QList<QByteArray>{kRead, kRelayWrite, kWrite, kSet, kRelayRead}));
}

}  // namespace

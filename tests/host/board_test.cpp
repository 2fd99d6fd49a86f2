// What the screens make of finished exchanges: which variables a read block
// covers, when a variable counts as read, and how screen writes end.
#include <gtest/gtest.h>

#include "host/board.h"

using namespace host;

namespace {

// Turns variable-file text into the list a Board is built from. The parse is checked with EXPECT
// because an ASSERT needs a void function, so after a failure the test goes on with whatever was
// parsed.
QVector<HostVariable> parse(const char* text)
{
    QVector<HostVariable> vars;
    QStringList errors;
    EXPECT_TRUE(parseVariables(QString::fromLatin1(text), "t", &vars, &errors))
        << errors.join('\n').toStdString();
    return vars;
}

// Builds a finished exchange. The defaults describe a read at station 0 that carries no write's
// tag. The end time is fixed at 1000 us, which matters where a write's queuing time is compared
// with it.
Attempt attempt(int type, int addr, int count, int result, int rwMode = 0, int station = 0,
                int connNo = 0, int userTag = -1)
{
    Attempt a;
    a.request.type = type;
    a.request.addr = addr;
    a.request.count = count;
    a.request.rwMode = rwMode;
    a.request.station = station;
    a.request.connNo = connNo;
    a.request.userTag = userTag;
    a.result = result;
    a.endUs = 1000;
    return a;
}

struct CoverCase {
    const char* name;
    Attempt a;
    bool read;      // the variable counts as read afterwards
    bool passed;    // its read ended (accepted or given up)
    // Stays -1 when the attempt misses v's words or is only a retry.
    int lastResult;
};

// A block must hold all of v's words for a read to count. Eight words from 8 cover 8..15 and so
// 10..13, while ten words from 0 stop at 9. Five words from 12 touch only 12 and 13: the result is
// recorded, but v is neither read nor passed.
TEST(Board, ReadBlocksCoverVariablesByAreaAndWords)
{
    // "v" holds words 10..13 of area h.
    const CoverCase cases[] = {
        {"wholeBlock", attempt(8, 8, 8, 1), true, true, 1},
        {"sameAreaThroughBitType", attempt(0, 10, 4, 1), true, true, 1},
        {"otherArea", attempt(9, 10, 4, 1), false, false, -1},
        {"endsBefore", attempt(8, 0, 10, 1), false, false, -1},
        {"partOnly", attempt(8, 12, 5, 1), false, false, 1},
        {"givenUp", attempt(8, 10, 4, 41), false, true, 41},
        {"retryIsNotAnEnd", attempt(8, 10, 4, 0), false, false, -1},
        {"remoteAccepted", attempt(8, 10, 4, 100), true, true, 100},
        {"writeIsNoRead", attempt(8, 10, 4, 1, 1), false, false, 1},
    };
    for (const CoverCase& c : cases) {
        // A new board for each case, so no state carries over from the previous attempt.
        Board b(parse("v h-word 10 4\n"), false, 0);
        b.apply(c.a);
        const VarState& s = b.vars()[0];
        EXPECT_EQ(s.everRead(), c.read) << c.name;
        EXPECT_EQ(s.passed(), c.passed) << c.name;
        EXPECT_EQ(s.lastResult, c.lastResult) << c.name;
    }
}

// The 70 words arrive as 0..31, 32..63 and 64..69, and only the last block completes them. The bit
// gets no exchange of its own; the word blocks cover it.
TEST(Board, VariableSplitOverBlocksIsReadWhenEveryPieceIs)
{
    Board b(parse("v h-word 0 70\nbit h-bit 0010A 1\n"), false, 0);
    b.apply(attempt(8, 0, 32, 1));
    b.apply(attempt(8, 32, 32, 1));
    EXPECT_FALSE(b.allPassed());
    b.apply(attempt(8, 64, 6, 1));
    EXPECT_TRUE(b.allRead());
    EXPECT_TRUE(b.unread().isEmpty());
}

// Both variables name word 0 and differ only in station, 1 and 2. In single-station mode an
// attempt at station 0 reads both; in multi-station mode station 2 reads only its own.
TEST(Board, StationsCountOnlyInMultiStationMode)
{
    const char* text = "one h-word 0 1 1\ntwo h-word 0 1 2\n";
    Board single(parse(text), false, 0);
    single.apply(attempt(8, 0, 1, 1, 0, 0));
    EXPECT_TRUE(single.allRead());

    Board multi(parse(text), true, 0);
    multi.apply(attempt(8, 0, 1, 1, 0, 2));
    EXPECT_FALSE(multi.vars()[0].everRead());
    EXPECT_TRUE(multi.vars()[1].everRead());
    EXPECT_EQ(multi.unread(), QStringList{"one"});
}

TEST(Board, WriteEndsWhenAllItsPiecesAreAccepted)
{
    Board b(parse("w h-word 0 40\nbits h-bit 00000 3\n"), false, 0);
    QString error;
    QStringList values;
    for (int i = 0; i < 40; ++i)
        values << QString::number(i);
    ASSERT_TRUE(b.addWrite("w=" + values.join(','), 16, &error)) << error.toStdString();
    ASSERT_TRUE(b.addWrite("bits=1,0,1", 16, &error));
    // With at most 16 words a piece, 40 words go as 16 + 16 + 8, and their data takes two bytes a
    // word.
    EXPECT_EQ(b.writes()[0].pieces, 3);
    EXPECT_EQ(b.writes()[0].data.size(), 80);
    // Bits are not grouped: each is a piece of its own, with one byte of data.
    EXPECT_EQ(b.writes()[1].pieces, 3);
    // The length is given because the literal holds a zero byte, which would otherwise end the
    // array after one byte.
    EXPECT_EQ(b.writes()[1].data, QByteArray("\x01\x00\x01", 3));
    for (WriteOrder& w : b.writes())
        w.queued = true;
    const int tag = b.writes()[0].tag;
    EXPECT_TRUE(b.apply(attempt(8, 0, 16, 1, 1, 0, kWriteConnNo, tag)).isEmpty());
    EXPECT_TRUE(b.apply(attempt(8, 16, 16, 1, 1, 0, kWriteConnNo, tag)).isEmpty());
    // apply returns the indexes of the writes that this attempt ended, so the first two pieces
    // return nothing and the third returns 0.
    EXPECT_EQ(b.apply(attempt(8, 32, 8, 1, 1, 0, kWriteConnNo, tag)), QVector<int>{0});
    EXPECT_TRUE(b.writes()[0].ok);
    EXPECT_FALSE(b.writesDone());
}

TEST(Board, GivenUpExchangeDropsThePendingWritesOfItsStation)
{
    for (bool multi : {false, true}) {
        Board b(parse("a h-word 0 1 1\nb h-word 5 1 2\n"), multi, 0);
        QString error;
        ASSERT_TRUE(b.addWrite("a=1", 32, &error));
        ASSERT_TRUE(b.addWrite("b=2", 32, &error));
        for (WriteOrder& w : b.writes())
            w.queued = true;
        // A read of station 1 is given up.
        b.apply(attempt(8, 0, 1, 41, 0, 1));
        EXPECT_TRUE(b.writes()[0].done) << multi;
        EXPECT_FALSE(b.writes()[0].ok) << multi;
        // Without multi-station mode the give-up drops both writes; with it, station 2's write
        // stays pending.
        EXPECT_EQ(b.writes()[1].done, !multi) << multi;
    }
}

TEST(Board, WriteQueuedAfterTheGiveUpIsNotDropped)
{
    Board b(parse("a h-word 0 1\n"), false, 0);
    QString error;
    ASSERT_TRUE(b.addWrite("a=1", 32, &error));
    b.writes()[0].queued = true;
    // Queued at 5000 us, after the failed exchange ended at 1000, so that failure says nothing
    // about this write.
    b.writes()[0].queuedUs = 5000;
    b.apply(attempt(8, 0, 1, 41));  // ended at 1000
    EXPECT_FALSE(b.writes()[0].done);
}

TEST(Board, BadWriteSpecs)
{
    struct {
        const char* order;
        const char* message;
    } cases[] = {
        {"a", "expected NAME=VALUE"},
        {"=1", "expected NAME=VALUE"},
        {"zz=1", "no variable named 'zz'"},
        {"a=1,2,3", "3 values for a variable of 2"},
        {"a=70000", "bad value '70000'"},
        {"a=-32769", "bad value '-32769'"},
        {"a=x", "bad value 'x'"},
        {"bit=2", "bad value '2' (0 or 1)"},
    };
    // The values sit just past a limit or are malformed: -32769 is one below the signed 16-bit
    // range, and 70000 exceeds the unsigned maximum of 65535.
    for (const auto& c : cases) {
        Board b(parse("a h-word 0 2\nbit h-bit 0 1\n"), false, 0);
        QString error;
        EXPECT_FALSE(b.addWrite(c.order, 32, &error)) << c.order;
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << c.order << ": " << error.toStdString();
    }
    Board b(parse("a h-word 0 2\n"), false, 0);
    QString error;
    ASSERT_TRUE(b.addWrite("a=-1,0xBEEF", 32, &error));
    // Words are stored low byte first: -1 becomes FF FF and 0xBEEF becomes EF BE.
    EXPECT_EQ(b.writes()[0].data, QByteArray("\xFF\xFF\xEF\xBE", 4));
}

}  // namespace

// The trace decoder on frames and replies of known bytes.
#include <gtest/gtest.h>

#include "host/frame_decode.h"
#include "support/replies.h"

using namespace host;

namespace {

QByteArray framed(const char* body) { return "\x02" + QByteArray(body) + "\x03"; }

QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int x : b)
        out.append(char(x));
    return out;
}

struct FrameCase {
    const char* name;
    QByteArray frame;
    bool relay;
    const char* decoded;
};

TEST(FrameDecode, RequestFrames)
{
    const FrameCase cases[] = {
        {"read", framed("rh460200086E"), false, "read area h word 291 count 4, sum 6E ok"},
        {"readBadSum", framed("rh460200086F"), false,
         "read area h word 291 count 4, sum 6F BAD (want 6E)"},
        {"setBit", framed("oh0400002000BD"), false, "set bit area h word 2 mask 0020, sum BD ok"},
        {"clearBit", framed("nh040000DFFF10"), false, "clear bit area h word 2 mask FFDF, sum 10 ok"},
        {"writeWords", framed("wi200000043412CDAB3A"), false,
         "write area i word 16 count 2 data 1234 ABCD, sum 3A ok"},
        {"noEtx", QByteArray("\x02rh460200086E\x04"), false,
         "read area h word 291 count 4, sum 6E ok [no ETX]"},
        {"unknownLetter", framed("rz460200087F"), false, "read unknown area 'z' word 291 count 4"},
        {"relayRead",
         bytes({0x16, 0x02, 0x00, 0x01, 0x00, 0x00, 0x08, 0x00, 0x00, 0x01, 0x23, 0x00, 0x04, 0x00,
                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x49}),
         true, "relay read conn 2 link 1 station 0 type h-word addr 291 count 4, sum 49 ok"},
        {"relayWrite",
         bytes({0x1A, 0x01, 0x01, 0x01, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x10, 0x00, 0x02,
                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34, 0x12, 0xCD, 0xAB, 0xF6}),
         true,
         "relay write conn 1 link 1 station 0 type i-word addr 16 count 2 data 34 12 CD AB, sum F6 ok"},
        {"relayTarget",
         bytes({0x16, 0x02, 0x00, 0x03, 0x05, 0x00, 0x0D, 0x00, 0x01, 0x11, 0x70, 0x00, 0x64, 0xFF,
                0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x07, 0x16}),
         true,
         "relay read conn 2 link 3 station 5 type a-word addr 70000 count 100 target -1 param 7, "
         "sum 16 ok"},
        {"short", QByteArray("\x02r"), false, "short frame, 2 bytes"},
    };
    for (const FrameCase& c : cases) {
        const QString got = decodeFrame(c.frame, c.relay);
        EXPECT_TRUE(got.startsWith(QLatin1String(c.decoded)))
            << c.name << ": " << got.toStdString();
    }
}

TEST(FrameDecode, Replies)
{
    struct ReplyCase {
        const char* name;
        QByteArray reply;
        int expected;
        const char* decoded;
    } cases[] = {
        {"read", readReply({0x1234, 0xABCD}), 13, "read reply 'r' 2 words 1234 ABCD, sum "},
        {"write", writeReply(), 5, "write reply 'w', sum 77 ok"},
        {"lowerCaseSum", QByteArray("\x06r3412") + "3c\x03", 9, "read reply 'r' 1 word 1234, sum 3c BAD (want 3C)"},
        {"nothing", QByteArray(), 9, "no reply"},
        {"short", QByteArray("\x06r3"), 9, "3 of 9 bytes, too short to check"},
        {"wrongLength", writeReply(), 9, "5 of 9 bytes, write reply 'w', sum 77 ok"},
    };
    for (const ReplyCase& c : cases) {
        const QString got = decodeReply(c.reply, c.expected);
        EXPECT_TRUE(got.startsWith(QLatin1String(c.decoded)))
            << c.name << ": " << got.toStdString();
    }
    EXPECT_TRUE(decodeReply(readReply({1}), 9).endsWith("ok"));
}

}  // namespace

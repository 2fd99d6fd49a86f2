// The trace decoder on frames and replies of known bytes: every area the
// driver and the simulator know, the access each command takes, data words
// cut or all shown, and the bytes as text beside the hex.
#include <gtest/gtest.h>

#include "host/frame_decode.h"
#include "support/replies.h"

using namespace host;

namespace {

// Adds only STX and ETX. The body brings its own SUM digits, so a case can carry a wrong one.
QByteArray framed(const char* body) { return "\x02" + QByteArray(body) + "\x03"; }

// Relay frames hold zero bytes, at which a QByteArray made from a plain string literal would end.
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
    // The start of the decoded text; what follows it is not compared.
    const char* decoded;
};

TEST(FrameDecode, RequestFrames)
{
    // A link frame gives address and count in bytes, as hex digits with the low byte first: 460200
    // is 0x246, 582, so word 291, and 08 is 4 words. Its SUM is the low byte of the added
    // characters between STX and SUM: rh46020008 makes 0x26E, hence 6E. A relay frame has the
    // address high byte first, so 00 01 23 is 291 as it stands, and ends with the low byte of the
    // sum of the bytes before it.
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
        // The length the request calls for: five fixed bytes and four digits a word, so 13 for two
        // words, 9 for one and 5 for a write.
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
    // The SUM is compared as text, so 3c fails where 3C passes. A whole reply of the wrong length
    // is still decoded, after its byte count.
    for (const ReplyCase& c : cases) {
        const QString got = decodeReply(c.reply, c.expected);
        EXPECT_TRUE(got.startsWith(QLatin1String(c.decoded)))
            << c.name << ": " << got.toStdString();
    }
    // The prefixes above cannot show that nothing follows the verdict.
    EXPECT_TRUE(decodeReply(readReply({1}), 9).endsWith("ok"));
}

// Reads take every one of the eleven areas, bit areas l and m too; each
// write command only the areas with its access.
TEST(FrameDecode, EveryAreaByTheAccessOfItsCommand)
{
    for (char letter : QByteArray("hijknoabclm")) {
        // Word 6, one word: byte address 12, 2 bytes.
        const QByteArray read = linkFrame(QByteArray("r") + letter + "0C000002");
        // The SUM changes with the letter, so the prefix stops before its digits and the search
        // for BAD checks them.
        EXPECT_TRUE(decodeFrame(read, false).startsWith(QStringLiteral("read area %1 word 6 count 1, sum ")
                                                            .arg(QLatin1Char(letter))))
            << letter << ": " << decodeFrame(read, false).toStdString();
        EXPECT_FALSE(decodeFrame(read, false).contains("BAD")) << letter;
    }
    // The bodies have no SUM; linkFrame completes them. Masks and data are low byte first: FEFF is
    // FFFE, which clears bit 0. An area without the access gets a remark, yet its address is still
    // decoded.
    struct WriteCase {
        QByteArray body;
        const char* decoded;
    } cases[] = {
        {"ol0C00000100", "set bit area l word 6 mask 0001"},
        {"nm0C0000FEFF", "clear bit area m word 6 mask FFFE"},
        {"ob0C00000100", "set bit area b (takes no bit writes) word 6"},
        {"wc0C0000023412", "write area c word 6 count 1 data 1234"},
        {"wl0C0000023412", "write area l (takes no word writes) word 6"},
        {"wz0C0000023412", "write unknown area 'z' word 6"},
    };
    for (const WriteCase& c : cases) {
        const QString got = decodeFrame(linkFrame(c.body), false);
        EXPECT_TRUE(got.startsWith(QLatin1String(c.decoded))) << c.body.constData() << ": " << got.toStdString();
    }
}

TEST(FrameDecode, DataWordsAreCutAtEightUnlessAllAreAsked)
{
    QVector<quint16> words;
    for (int i = 1; i <= 10; ++i)
        words << quint16(i);
    const QByteArray reply = readReply(words);
    EXPECT_TRUE(decodeReply(reply, reply.size()).contains(
        "10 words 0001 0002 0003 0004 0005 0006 0007 0008 ..., sum"));
    // A limit of -1 lifts the cut, so words 9 and 10 appear.
    EXPECT_TRUE(decodeReply(reply, reply.size(), -1).contains(
        "10 words 0001 0002 0003 0004 0005 0006 0007 0008 0009 000A, sum"));
    QByteArray body("wh000000");
    // Ten words are 20 bytes, 14 in hex. Here and below toUpper is needed because number() gives
    // lower-case digits.
    body += QByteArray::number(2 * 10, 16).rightJustified(2, '0').toUpper();
    // Low byte first, so 10 becomes 0A00; the fixed high byte limits this to values up to 255.
    for (int i = 1; i <= 10; ++i)
        body += QByteArray::number(i, 16).rightJustified(2, '0').toUpper() + "00";
    const QByteArray write = linkFrame(body);
    EXPECT_TRUE(decodeFrame(write, false).contains("0007 0008 ..., sum")) << decodeFrame(write, false).toStdString();
    EXPECT_TRUE(decodeFrame(write, false, -1).contains("0008 0009 000A, sum"));
}

TEST(FrameDecode, PrintableBytesShowTextAndDotsForTheRest)
{
    // Space and ~ are the two ends of the printable range and stay; 0x7F, just past it, becomes a
    // dot like the control bytes. The explicit length 5 is needed because that literal starts with
    // a zero byte.
    struct Case {
        QByteArray bytes;
        const char* text;
    } cases[] = {
        {readReply({0x1234}), "|.r34123C.|"},
        {"HTTP/1.1 400 Bad Request\r\n", "|HTTP/1.1 400 Bad Request..|"},
        {QByteArray("\x00\x7f\xff~ ", 5), "|...~ |"},
        {QByteArray(), "||"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printableBytes(c.bytes).toStdString(), c.text);
}

}  // namespace

/*
 * Turns one request frame or reply into a single line of text that names its parts and says
 * whether its check digits or byte hold. decodeFrame() picks between two layouts: the link's, with
 * numbers as upper-case hexadecimal characters between STX and ETX, and the relay's, in plain
 * binary with a length byte in front and a sum byte at the end. Replies are read in the character
 * form. Each decoder tests the length before it reads at fixed offsets, and damage is written into
 * the line instead of being reported as an error. Nothing is kept between calls.
 */
#include "host/frame_decode.h"

#include <QtCore/QStringList>

#include "host/areas.h"

namespace host {
namespace {

const char STX = 0x02;
const char ETX = 0x03;

// Through uchar because plain char may be signed: a byte 0xFF would then count as -1 in a sum.
uchar at(const QByteArray& b, int i) { return uchar(b[i]); }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;  // lower case is not a link digit
}

// n two-digit bytes from offset i, least significant byte first; -1 if any
// character is not an upper-case hexadecimal digit.
qint64 lsbFirst(const QByteArray& b, int i, int n)
{
    // Starts at the last byte, the most significant one: "3412" gives 0x12 first, then 0x1234.
    // Callers ask for at most three bytes, so a valid value never collides with -1.
    qint64 v = 0;
    for (int k = n - 1; k >= 0; --k) {
        const int hi = hexValue(b[i + 2 * k]);
        const int lo = hexValue(b[i + 2 * k + 1]);
        if (hi < 0 || lo < 0)
            return -1;
        v = (v << 8) | (hi << 4) | lo;
    }
    return v;
}

unsigned byteSum(const QByteArray& b, int from, int to)
{
    unsigned s = 0;
    for (int i = from; i < to; ++i)
        s += at(b, i);
    return s & 0xFF;
}

// The SUM digits at offset i against the byte sum of [from, to).
QString sumVerdict(const QByteArray& b, int from, int to, int i)
{
    // The comparison is by text, with the wanted digits in upper case and padded to two, so a
    // right value sent in lower case still shows as BAD.
    const unsigned want = byteSum(b, from, to);
    const QString wanted = QStringLiteral("%1").arg(want, 2, 16, QLatin1Char('0')).toUpper();
    // A byte that is no character shows as its code, not raw on a terminal.
    QString have;
    for (const char c : b.mid(i, 2))
        have += uchar(c) >= 0x20 && uchar(c) < 0x7F ? QString(QLatin1Char(c))
                                                     : QStringLiteral("\\x") + QStringLiteral("%1").arg(uchar(c), 2, 16, QLatin1Char('0')).toUpper();
    return have == wanted ? QStringLiteral("sum %1 ok").arg(have)
                          : QStringLiteral("sum %1 BAD (want %2)").arg(have, wanted);
}

// A byte where a letter is expected: itself when printable, else its code.
QString letterText(char c)
{
    return uchar(c) >= 0x20 && uchar(c) < 0x7F ? QString(QLatin1Char(c))
                                               : QStringLiteral("0x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
}

// Reads take every area; bit writes only areas with bit access, word
// writes only those with word access.
enum class Access { Read, BitWrite, WordWrite };

QString areaName(char letter, Access access)
{
    if (!isAreaLetter(letter))
        return QStringLiteral("unknown area '%1'").arg(letterText(letter));
    if (access == Access::BitWrite && !areaOfLetter(letter, true))
        return QStringLiteral("area %1 (takes no bit writes)").arg(QLatin1Char(letter));
    if (access == Access::WordWrite && !areaOfLetter(letter, false))
        return QStringLiteral("area %1 (takes no word writes)").arg(QLatin1Char(letter));
    return QStringLiteral("area %1").arg(QLatin1Char(letter));
}

// A negative maxWords means no limit. Asked about the last word, this also tells whether "..." is
// due.
bool shown(int i, int maxWords) { return maxWords < 0 || i < maxWords; }

QString framing(const QByteArray& f, int etxAt)
{
    QStringList bad;
    if (f[0] != STX)
        bad << QStringLiteral("no STX");
    if (f[etxAt] != ETX)
        bad << QStringLiteral("no ETX");
    return bad.isEmpty() ? QString() : QStringLiteral(" [") + bad.join(", ") + QStringLiteral("]");
}

QString decodeLinkFrame(const QByteArray& f, int maxWords)
{
    if (f.size() < 5)
        return QStringLiteral("short frame, %1 bytes").arg(f.size());
    const char cmd = f[1];
    const int n = f.size();
    // A read request has one length: address digits at 3, count digits at 9, SUM at 11 and ETX at
    // 13, 14 bytes in all. SUM leaves out STX. Address and count are in bytes and shown in words:
    // count digits "0A" are 10 bytes, so 5 words.
    if (cmd == 'r' && n == 14) {
        const qint64 a = lsbFirst(f, 3, 3);
        const qint64 bytes = lsbFirst(f, 9, 1);
        if (a < 0 || bytes < 0)
            return QStringLiteral("read with bad digits");
        return QStringLiteral("read %1 word %2 count %3, %4%5")
            .arg(areaName(f[2], Access::Read))
            .arg(a / 2)
            .arg(bytes / 2)
            .arg(sumVerdict(f, 1, 11, 11), framing(f, 13));
    }
    // Both bit commands carry a 16-bit mask in four digits at offset 9, low byte first: "0100" is
    // mask 0001. That moves SUM to 13 and ETX to 15.
    if ((cmd == 'o' || cmd == 'n') && n == 16) {
        const qint64 a = lsbFirst(f, 3, 3);
        const qint64 mask = lsbFirst(f, 9, 2);
        if (a < 0 || mask < 0)
            return QStringLiteral("bit write with bad digits");
        return QStringLiteral("%1 bit %2 word %3 mask %4, %5%6")
            .arg(cmd == 'o' ? "set" : "clear", areaName(f[2], Access::BitWrite))
            .arg(a / 2)
            .arg(QStringLiteral("%1").arg(mask, 4, 16, QLatin1Char('0')).toUpper())
            .arg(sumVerdict(f, 1, 13, 13), framing(f, 15));
    }
    if (cmd == 'w' && n >= 18 && (n - 14) % 4 == 0) {
        const qint64 a = lsbFirst(f, 3, 3);
        const qint64 bytes = lsbFirst(f, 9, 1);
        // Fourteen bytes are fixed and each word takes four digits, so 22 bytes hold two words.
        // This number comes from the frame's length, not from its count field, which the line
        // shows separately.
        const int words = (n - 14) / 4;
        QStringList data;
        for (int i = 0; i < words && shown(i, maxWords); ++i) {
            const qint64 w = lsbFirst(f, 11 + 4 * i, 2);
            data << (w < 0 ? QStringLiteral("????")
                           : QStringLiteral("%1").arg(w, 4, 16, QLatin1Char('0')).toUpper());
        }
        if (!shown(words - 1, maxWords))
            data << QStringLiteral("...");
        if (a < 0 || bytes < 0)
            return QStringLiteral("word write with bad digits");
        return QStringLiteral("write %1 word %2 count %3 data %4, %5%6")
            .arg(areaName(f[2], Access::WordWrite))
            .arg(a / 2)
            .arg(bytes / 2)
            .arg(data.join(' '), sumVerdict(f, 1, n - 3, n - 3), framing(f, n - 1));
    }
    return QStringLiteral("unknown frame, command '%1', %2 bytes").arg(letterText(cmd)).arg(n);
}

qint64 msbFirst(const QByteArray& b, int i, int n)
{
    qint64 v = 0;
    for (int k = 0; k < n; ++k)
        v = (v << 8) | at(b, i + k);
    return v;
}

QString decodeRelayFrame(const QByteArray& f, int maxWords)
{
    const int n = f.size();
    // The header takes 21 bytes and the sum one; the fixed offsets below all lie within them.
    if (n < 22)
        return QStringLiteral("short relay frame, %1 bytes").arg(n);
    const int rw = at(f, 2);
    const int type = int(msbFirst(f, 5, 2));
    // Signed fields go through quint32 to qint32, so that FF FF FF FF comes out as -1 and not as
    // 4294967295.
    const qint32 target = qint32(quint32(msbFirst(f, 13, 4)));
    const qint32 param = qint32(quint32(msbFirst(f, 17, 4)));
    // Unlike the link's SUM, this covers the frame from its very first byte, the length byte
    // included.
    const unsigned sum = byteSum(f, 0, n - 1);
    QString line = QStringLiteral("relay %1 conn %2 link %3 station %4 type %5 addr %6 count %7")
                       .arg(rw == 0 ? "read" : rw == 1 ? "write" : "rw?")
                       .arg(at(f, 1))
                       .arg(at(f, 3))
                       .arg(at(f, 4))
                       .arg(typeAlias(type).isEmpty() ? QString::number(type) : typeAlias(type))
                       .arg(qint32(quint32(msbFirst(f, 7, 4))))
                       .arg(msbFirst(f, 11, 2));
    if (target || param)
        line += QStringLiteral(" target %1 param %2").arg(target).arg(param);
    const int dataBytes = n - 22;
    // The limit is in words and the data in bytes: maxWords 8 shows at most 16 bytes.
    const int shownBytes = maxWords < 0 ? dataBytes : qMin(dataBytes, 2 * maxWords);
    if (dataBytes > 0)
        line += QStringLiteral(" data %1").arg(hexBytes(f.mid(21, shownBytes)));
    if (shownBytes < dataBytes)
        line += QStringLiteral(" ...");
    // One byte holds only the low 8 bits of the length: a frame of 300 bytes has 44 there.
    if (at(f, 0) != (n & 0xFF))
        line += QStringLiteral(", length byte %1 BAD (frame is %2)").arg(at(f, 0)).arg(n);
    auto hex2 = [](unsigned v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); };
    line += at(f, n - 1) == sum
                ? QStringLiteral(", sum %1 ok").arg(hex2(sum))
                : QStringLiteral(", sum %1 BAD (want %2)").arg(hex2(at(f, n - 1)), hex2(sum));
    return line;
}

}  // namespace

QString hexBytes(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString printableBytes(const QByteArray& bytes)
{
    // Filled with bars, two longer than the input; the loop overwrites all but the first and the
    // last.
    QString text(bytes.size() + 2, QLatin1Char('|'));
    for (int i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes[i]);
        text[i + 1] = c >= 0x20 && c < 0x7F ? QLatin1Char(char(c)) : QLatin1Char('.');
    }
    return text;
}

QString decodeFrame(const QByteArray& frame, bool relay, int maxWords)
{
    return relay ? decodeRelayFrame(frame, maxWords) : decodeLinkFrame(frame, maxWords);
}

QString decodeReply(const QByteArray& r, int expectedLength, int maxWords)
{
    const int n = r.size();
    if (n == 0)
        return QStringLiteral("no reply");
    QString line;
    if (expectedLength >= 0 && n != expectedLength)
        line = QStringLiteral("%1 of %2 bytes, ").arg(n).arg(expectedLength);
    // SUM starts at n-3 and needs at least one byte before it to cover, which 5 bytes are the
    // first to give.
    if (n <= 4)
        return line + QStringLiteral("too short to check");
    // Every reply puts its SUM digits over offsets 1..n-4 at n-3 and n-2.
    const QString sum = sumVerdict(r, 1, n - 3, n - 3);
    if (n == 5)
        return line + QStringLiteral("write reply '%1', %2").arg(letterText(r[1])).arg(sum);
    // Beyond five fixed bytes a read reply has four digits a word, so 13 bytes hold two words.
    // Another length cannot be split into words and gets only its letter and the sum verdict.
    if ((n - 5) % 4 != 0)
        return line + QStringLiteral("reply '%1', %2").arg(letterText(r[1])).arg(sum);
    const int words = (n - 5) / 4;
    QStringList data;
    for (int i = 0; i < words && shown(i, maxWords); ++i) {
        const qint64 w = lsbFirst(r, 2 + 4 * i, 2);
        data << (w < 0 ? QStringLiteral("????")
                       : QStringLiteral("%1").arg(w, 4, 16, QLatin1Char('0')).toUpper());
    }
    if (!shown(words - 1, maxWords))
        data << QStringLiteral("...");
    return line + QStringLiteral("read reply '%1' %2 word%3 %4, %5")
                      .arg(letterText(r[1]))
                      .arg(words)
                      .arg(words == 1 ? "" : "s")
                      .arg(data.join(' '), sum);
}

}  // namespace host

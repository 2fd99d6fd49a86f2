/*
 * Wraps a body in its start byte, two sum digits and ETX; the sum leaves out the control bytes.
 */
#include "support/replies.h"

namespace {
const char kHex[] = "0123456789ABCDEF";

void hexByte(QByteArray& out, unsigned v)
{
    out.append(kHex[(v >> 4) & 0xF]);
    out.append(kHex[v & 0xF]);
}
}  // namespace

QByteArray sumDigits(const QByteArray& s)
{
    unsigned sum = 0;
    for (char c : s)
        sum += static_cast<unsigned char>(c);
    QByteArray out;
    // Only the low byte of the sum is kept: "r2143" adds up to 0x13C and gives "3C".
    hexByte(out, sum & 0xFF);
    return out;
}

QByteArray linkFrame(const QByteArray& body)
{
    return linkFrame(body, sumDigits(body));
}

QByteArray linkFrame(const QByteArray& body, const QByteArray& sum)
{
    // The given sum goes in unchecked, so a frame with a wrong one can be built.
    return QByteArray(1, '\x02') + body + sum + QByteArray(1, '\x03');
}

QByteArray replyFrame(const QByteArray& body)
{
    return QByteArray(1, '\x06') + body + sumDigits(body) + QByteArray(1, '\x03');
}

QByteArray readReply(const QVector<quint16>& words)
{
    QByteArray covered("r");
    for (quint16 w : words) {
        // Low byte first: 0x4321 becomes "2143".
        hexByte(covered, w & 0xFF);
        hexByte(covered, w >> 8);
    }
    return replyFrame(covered);
}

QByteArray writeReply(char letter)
{
    return replyFrame(QByteArray(1, letter));
}

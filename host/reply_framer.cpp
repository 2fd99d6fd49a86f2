/*
 * Derives from a sent frame what its reply must look like, then slides a window of that length
 * over the received bytes until one place fits the shape.
 */
#include "host/reply_framer.h"

namespace host {
namespace {

const char STX = 0x02;
const char ETX = 0x03;
const char ACK = 0x06;

bool isWriteLetter(char c) { return c == 'w' || c == 'o' || c == 'n'; }

}  // namespace

ReplyShape replyShapeFor(const QByteArray& frame, const RW_VAR& request, int replyLength,
                         bool relay)
{
    ReplyShape s;
    s.length = replyLength;
    if (!relay && frame.size() >= 2 && frame[0] == STX)
        s.letter = frame[1];
    else
        s.letter = request.rwMode == 0 ? 'r' : 0;
    return s;
}

bool isWellFormed(const char* b, int n, const ReplyShape& shape)
{
    if (n != shape.length)
        return false;
    if (n < 3)
        return true;
    const bool letterOk = shape.letter ? b[1] == shape.letter : isWriteLetter(b[1]);
    return b[0] == ACK && letterOk && b[n - 1] == ETX;
}

int locateReply(const QByteArray& received, const ReplyShape& shape)
{
    const int n = shape.length;
    // Under 3 bytes isWellFormed() looks at length alone, so each offset would match.
    if (n < 3)
        return -1;
    int found = -1;
    // With a length of 8 and 10 bytes received, offsets 0 to 2 are tried.
    for (int i = 0; i + n <= received.size(); ++i) {
        if (!isWellFormed(received.constData() + i, n, shape))
            continue;
        if (found >= 0)
            return -1;
        found = i;
    }
    return found;
}

}  // namespace host

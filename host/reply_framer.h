// Telling a reply by what it is rather than by how many bytes came: the
// leading ACK, the command letter and the ETX at the length the frame
// expects. The loop hands the driver a located reply, or what came with its
// real length, so the driver never judges a shifted window by its SUM alone.
#ifndef XGT_HOST_REPLY_FRAMER_H
#define XGT_HOST_REPLY_FRAMER_H

#include <QtCore/QByteArray>

#include "driver/lg_xgt_cpu.h"

namespace host {

struct ReplyShape {
    int length = 0;     // bytes, from the frame's replyLength
    char letter = 0;    // the command letter it answers; 0: any write letter
};

// The reply a frame asks for. Link frames carry their command letter; a
// relay write's reply letter depends on what the station makes of it, so
// any write letter is taken there.
ReplyShape replyShapeFor(const QByteArray& frame, const RW_VAR& request, int replyLength,
                         bool relay);

// True when the n bytes at b are a whole reply of that shape. Shapes too
// short to carry framing bytes (under 3) are judged by length alone.
bool isWellFormed(const char* b, int n, const ReplyShape& shape);

// Where the one well-formed reply lies in what came; -1 when there is none,
// or more than one, since then nothing says which answers this frame.
int locateReply(const QByteArray& received, const ReplyShape& shape);

}  // namespace host

#endif

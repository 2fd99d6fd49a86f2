// The trace's reading of frames and replies, written from the link's rules on
// its own (it shares no code with the driver's frame builders).
#ifndef XGT_HOST_FRAME_DECODE_H
#define XGT_HOST_FRAME_DECODE_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace host {

// "02 72 68 ...": the bytes in hexadecimal.
QString hexBytes(const QByteArray& bytes);

// One line saying what a request frame asks: command, area, address, count
// or mask, data, and whether its check byte or digits are right.
QString decodeFrame(const QByteArray& frame, bool relay);

// One line saying what a reply holds, judged against the length its frame
// expects: the data words of a read reply, the SUM verdict.
QString decodeReply(const QByteArray& reply, int expectedLength);

}  // namespace host

#endif

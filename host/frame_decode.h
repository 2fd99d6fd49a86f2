// The trace's reading of frames and replies, written from the link's rules on
// its own (it shares no code with the driver's frame builders).
#ifndef XGT_HOST_FRAME_DECODE_H
#define XGT_HOST_FRAME_DECODE_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace host {

// "02 72 68 ...": the bytes in hexadecimal.
QString hexBytes(const QByteArray& bytes);

// "|.r3412..|": the bytes as text, '.' for each byte outside printable
// ASCII, so that an answer from something that is not a PLC (an HTTP
// server, a modem) can be read.
QString printableBytes(const QByteArray& bytes);

// The data words a decoded line shows by default; more are cut to "...".
constexpr int kDecodedWords = 8;

// One line saying what a request frame asks: command, area, address, count
// or mask, data, and whether its check byte or digits are right. maxWords
// bounds the data words shown (<0: all).
QString decodeFrame(const QByteArray& frame, bool relay, int maxWords = kDecodedWords);

// One line saying what a reply holds, judged against the length its frame
// expects: the data words of a read reply, the SUM verdict.
QString decodeReply(const QByteArray& reply, int expectedLength, int maxWords = kDecodedWords);

}  // namespace host

#endif

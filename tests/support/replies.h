// Link frames as the driver and the PLC send them, built here from the
// link's rules on their own rather than with the driver's frame code.
#ifndef XGT_TEST_REPLIES_H
#define XGT_TEST_REPLIES_H

#include <QtCore/QByteArray>
#include <QtCore/QVector>

// Upper-case SUM digits of the byte sum of s.
QByteArray sumDigits(const QByteArray& s);
// STX, body, the SUM digits of body (or the ones given), ETX: a request.
QByteArray linkFrame(const QByteArray& body);
QByteArray linkFrame(const QByteArray& body, const QByteArray& sum);
// ACK, body, the SUM digits of body, ETX: the shape of every reply.
QByteArray replyFrame(const QByteArray& body);
// A good reply to a read of words.size() words: ACK, 'r', the words (low
// byte first, four digits each), SUM over offset 1..n-4, ETX.
QByteArray readReply(const QVector<quint16>& words);
// A good five-byte reply to a write: ACK, the command letter it answers
// ('w' a word write, 'o' or 'n' a bit write), its SUM, ETX.
QByteArray writeReply(char letter = 'w');

#endif

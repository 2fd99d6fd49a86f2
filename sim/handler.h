// The PLC's answer to one request: bytes of a whole request in, bytes of its
// reply out, or an empty array when the PLC stays silent.
//
// Link requests (ASCII, STX 0x02 ... ETX 0x03, SUM = low byte of the byte sum
// over everything between STX and the SUM digits, two upper-case digits):
//   read       STX 'r' area A(6) N(2) SUM(2) ETX          14 bytes
//   set bit    STX 'o' area A(6) M(4) SUM(2) ETX          16 bytes, word |= M
//   clear bit  STX 'n' area A(6) M(4) SUM(2) ETX          16 bytes, word &= M
//   word write STX 'w' area A(6) N(2) data(2N) SUM(2) ETX 2N + 14 bytes
// A is a byte address and N a byte count, both even; every multi-byte value
// goes least significant byte first, each byte as two upper-case digits.
//
// Relay requests (binary, multi-byte fields most significant byte first):
//   0 length L (>= 22), 1 connNo, 2 rwMode (0 read, 1 write), 3 linkId,
//   4 station, 5 type (2), 7 addr (4), 11 count (2), 13 relayTarget (4),
//   17 relayParam (4), 21 data (L - 22 bytes, writes only), L - 1 SUM byte
//   (low byte of the byte sum over offsets 0 .. L - 2).
//
// Replies, for both kinds:
//   read  (4c + 5 bytes): ACK 0x06, 'r', each word as four digits low byte
//         first (0x1234 is "3412"), SUM digits over offsets 1 .. 4c + 1, ETX.
//   write (5 bytes): ACK 0x06, the command letter ('o', 'n' or 'w'), its SUM
//         digits (the letter's own code, "6F", "6E" or "77"), ETX.
// A relay write answers 'w' for a word type; for a bit type 'o' when its
// first data byte is 1, else 'n'.
//
// No reply: a wrong STX, ETX, length or SUM; a lower-case or non-hex digit;
// an unknown command, or an area letter the command does not take; an odd
// byte address or count; words or bits outside the area; a relay rwMode
// other than 0 or 1, or a type above 16; a relay word write whose data is
// not 2 bytes per word, or a bit write whose data is not 1 byte per bit.
#ifndef XGT_SIM_HANDLER_H
#define XGT_SIM_HANDLER_H

#include <QtCore/QByteArray>

#include "sim/memory.h"

namespace xgtsim {

const char kStx = 0x02;
const char kEtx = 0x03;
const char kAck = 0x06;
// The shortest relay frame, and so the smallest first byte of one.
const int kRelayMinLength = 22;

// Link frames go to plc.linkMemory(), relay frames to their station's memory.
QByteArray handleRequest(const QByteArray& request, Plc& plc);

// The replies, built from memory (a read outside the area gives an empty
// array) and from a command letter.
QByteArray readReply(const Memory& memory, char letter, qint64 addr, qint64 count);
QByteArray writeReply(char command);

// Two upper-case hex digits of the low byte of the byte sum of data.
QByteArray sumDigits(const char* data, int length);
// The value of an upper-case hex digit, -1 for any other byte.
int upperHexValue(char c);

}  // namespace xgtsim

#endif

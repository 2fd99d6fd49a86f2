// Records printed field by field, so a mismatch in a test shows which field
// differs.
#ifndef XGT_TEST_RECORDS_H
#define XGT_TEST_RECORDS_H

#include <string>

#include "driver/lg_xgt_cpu.h"

// Every field of the request but data, in the record's order.
std::string fieldsOf(const RW_VAR& v);
// The same, followed by data in hexadecimal.
std::string fieldsWithData(const RW_VAR& v);
// Every field equal, data included.
void expectSameRequest(const RW_VAR& a, const RW_VAR& b);

// A request whose every field is set, each to a value of its own (connNo 3,
// name "pump speed", station 4, ...), so that a field lost or swapped on the
// way shows.
RW_VAR everyField(int rwMode, int type, int addr, int count, const QByteArray& data = QByteArray());

// A frame record as a builder leaves it: sendLength the frame's size, the
// lengths given, a copy of the request, the three trailing integers 0, and
// the host's ComInfo expecting that one frame.
void expectFrameRecord(const Protocol& p, const RW_VAR& request, int replyLength, int dataOffset,
                       int dataLength);

#endif

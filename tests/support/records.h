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

#endif

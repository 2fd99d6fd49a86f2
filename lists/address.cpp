// Address text: the integer a screen's address names within its area.
//
//   types 0..5    "<decimal word><one hex bit digit>"  -> word * 16 + bit
//                 "<hex bit digit>"                    -> bit of word 0
//                 ""                                   -> -1 (invalid)
//   other types   "<decimal>"                          -> bit position (6, 7)
//                                                         or word address
// A piece that does not convert counts as 0; a negative result is invalid.
#include "driver/lg_xgt_cpu.h"

int StringAddressToInt(int type, QString text)
{
    if (unsigned(type) >= 6)
        return text.toInt(nullptr, 10);
    const int length = text.size();
    if (length == 1)
        return text.toInt(nullptr, 16);
    if (length == 0)
        return -1;
    const int word = text.leftRef(length - 1).toInt(nullptr, 10);
    const int bit = text.rightRef(1).toInt(nullptr, 16);
    // word * 16 + bit in 32-bit two's complement, without signed overflow.
    return int(unsigned(word) * 16u + unsigned(bit));
}

int PLCAddressChangeIntef(int type, QString text)
{
    return StringAddressToInt(type, text);
}

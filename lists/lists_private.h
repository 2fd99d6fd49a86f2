// Request list internals shared with the image and the driver core.
#ifndef XGT_LISTS_PRIVATE_H
#define XGT_LISTS_PRIVATE_H

#include "driver/lg_xgt_cpu.h"

namespace xgt {

// Whole words that hold count bits from bit position bitPos. exact gives the
// words the bits need; otherwise one more when they end on bit 15 of a word,
// as the once-read queue and the per-station rebuild count.
void bitsToWords(int bitPos, int count, bool exact, int* wordAddr, int* words);

// AddListReadVar for a record the caller holds as const: appends a copy and
// returns the list's size, without a lock.
int addRead(const RW_VAR& var);

}  // namespace xgt

#endif

// Puts the one global driver object back in its state right after loading:
// lists empty, areas zeroed, counters and flags reset, no ComInfo and no
// callbacks, the per-station image empty. Shared by the test fixture and the
// fuzz targets.
#ifndef XGT_TEST_RESET_DRIVER_H
#define XGT_TEST_RESET_DRIVER_H

void resetDriver();

#endif

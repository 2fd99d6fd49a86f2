// The cyclic read list rebuild (to be written).
#include "driver/driver_private.h"
#include "lists/lists_private.h"

int ReCreatReadVarList(QList<HOST_VAR>*) { return 0; }
void WhetherGroup(int, int, RW_VAR*, QList<RW_VAR>*) {}
void Bubble_Sort(QList<RW_VAR>*) {}
int WordVarReCreat(QList<RW_VAR>*, int, int start) { return start; }
int BitVarReCreat(QList<RW_VAR>*, int, int start) { return start; }

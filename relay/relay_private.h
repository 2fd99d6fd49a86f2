// Relay frame internals the driver core calls. Not part of the host API.
#ifndef XGT_RELAY_PRIVATE_H
#define XGT_RELAY_PRIVATE_H

#include "driver/lg_xgt_cpu.h"

namespace xgt {

// Appends the relay write frame of var, or nothing when it does not fit.
// Returns whether it appended one.
bool buildRelayWrite(const RW_VAR& var);

}  // namespace xgt

#endif

// Everything of the simulator library in one include.
#ifndef XGT_SIM_XGT_SIM_H
#define XGT_SIM_XGT_SIM_H

#include "sim/faults.h"
#include "sim/framer.h"
#include "sim/handler.h"
#include "sim/live.h"
#include "sim/memory.h"
#include "sim/options.h"
#include "sim/session.h"
#include "sim/transport.h"

#endif

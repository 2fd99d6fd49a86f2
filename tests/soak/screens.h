// The soak's screens: each writes its own blocks of words and bits through
// the driver and samples the image meanwhile, checking every value it sees.
#ifndef XGT_SOAK_SCREENS_H
#define XGT_SOAK_SCREENS_H

#include <QtCore/QtGlobal>

#include <atomic>

#include "host/driver_api.h"
#include "layout.h"
#include "problems.h"

namespace soak {

struct ScreenCounts {
    std::atomic<qint64> wordWrites{0}, bitWrites{0}, samples{0}, notQueued{0};
};

// Screen t's thread, until stop is set; seed makes its choices repeatable.
void runScreen(int t, quint32 seed, const host::DriverApi& api, Layout* layout,
               const std::atomic<bool>* stop, ScreenCounts* counts, Problems* problems);

}  // namespace soak

#endif

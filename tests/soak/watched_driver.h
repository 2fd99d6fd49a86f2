// The driver as the soak sees it: loaded by file name, as the host does,
// with DataCom and notifyCallback watched, so that a give-up is told apart
// from the notice after a write frame and the writes it drops are recorded.
#ifndef XGT_SOAK_WATCHED_DRIVER_H
#define XGT_SOAK_WATCHED_DRIVER_H

#include <QtCore/QLibrary>
#include <QtCore/QString>

#include <mutex>
#include <vector>

#include "host/driver_api.h"

namespace soak {

// What the give-ups took with them: the writes still queued when the
// driver told of one, just before it drops the queues.
struct DropLog {
    std::mutex m;
    std::vector<int> tags;
    qint64 giveUps = 0;       // notifyCallback from DataCom
    qint64 frameNotices = 0;  // notifyCallback from ComCommunication
    qint64 onceReads = 0;     // once-reads in the queue at a give-up (none queued)
};

// Loads the driver; *api is its table with DataCom watched. One driver at a
// time: the watch reaches the last one loaded.
bool loadWatchedDriver(const QString& file, QLibrary* library, host::DriverApi* api,
                       QString* error);

// The notifyCallback to register: the host's, and a record in the drop log.
void notifyWatched(QList<RW_VAR>* list, int connNo, int one, LG_XGT_CPU* driver);

// Where notifyWatched records; nullptr: nowhere.
void logDropsTo(DropLog* log);

}  // namespace soak

#endif

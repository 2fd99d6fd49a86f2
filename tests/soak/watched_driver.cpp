#include "watched_driver.h"

#include <atomic>

#include "host/exchange_loop.h"

namespace soak {

namespace {

host::DriverApi realApi;
// On the communication thread: inside DataCom, where notifyCallback means an
// exchange was given up (inside ComCommunication it follows a write frame).
thread_local bool inDataCom = false;
std::atomic<DropLog*> dropLog{nullptr};

RW_VAR* dataComWatched(QByteArray* reply, int length)
{
    inDataCom = true;
    RW_VAR* answer = realApi.DataCom(reply, length);
    inDataCom = false;
    return answer;
}

}  // namespace

bool loadWatchedDriver(const QString& file, QLibrary* library, host::DriverApi* api,
                       QString* error)
{
    if (!host::loadDriver(file, library, &realApi, error))
        return false;
    *api = realApi;
    api->DataCom = &dataComWatched;
    return true;
}

// With listMutex held by the driver on this thread; reads only.
void notifyWatched(QList<RW_VAR>* list, int connNo, int one, LG_XGT_CPU* driver)
{
    host::notify(list, connNo, one, driver);
    DropLog* log = dropLog.load();
    if (!log || !driver)
        return;
    std::lock_guard<std::mutex> lock(log->m);
    if (!inDataCom) {
        ++log->frameNotices;
        return;
    }
    ++log->giveUps;
    for (const RW_VAR& w : driver->writeList)
        log->tags.push_back(w.userTag);
    log->onceReads += driver->onceReadList.size();
}

void logDropsTo(DropLog* log) { dropLog = log; }

}  // namespace soak

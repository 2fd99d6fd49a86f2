// A hang (a deadlock in the driver, a loop that never returns) ends the soak
// instead of waiting for the suite's timeout.
#ifndef XGT_SOAK_WATCHDOG_H
#define XGT_SOAK_WATCHDOG_H

#include <condition_variable>
#include <mutex>
#include <thread>

namespace soak {

class Watchdog {
public:
    // Ends the process with status 1 unless destroyed within the seconds.
    explicit Watchdog(double seconds);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread t_;
};

}  // namespace soak

#endif

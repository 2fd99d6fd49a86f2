/*
 * A second thread sleeps until the destructor sets done_ or the time runs out.
 */
#include "watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace soak {

Watchdog::Watchdog(double seconds)
{
    t_ = std::thread([this, seconds] {
        std::unique_lock<std::mutex> lock(m_);
        if (!cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return done_; })) {
            std::fprintf(stderr, "soak: no end after %.0f s, taken for a hang\n", seconds);
            // Skips destructors and exit handlers, which could block on whatever hangs.
            std::_Exit(1);
        }
    });
}

Watchdog::~Watchdog()
{
    {
        // Holding m_ keeps the wake-up from falling between the waiter's check and its sleep.
        std::lock_guard<std::mutex> lock(m_);
        done_ = true;
    }
    cv_.notify_all();
    t_.join();
}

}  // namespace soak

/*
 * Provides the monotonic microsecond time, the sleep to a point on it, and the conversion of a
 * deadline into a millisecond wait.
 */
#include <chrono>
#include <thread>

#include "host/link.h"

namespace host {

qint64 SteadyClock::nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::sleepUntil(qint64 us)
{
    using namespace std::chrono;
    std::this_thread::sleep_until(steady_clock::time_point(microseconds(us)));
}

int msUntil(qint64 deadlineUs)
{
    SteadyClock clock;
    const qint64 left = deadlineUs - clock.nowUs();
    // Rounded up, so 1 us left waits 1 ms instead of looking expired; capped at one minute.
    return left <= 0 ? 0 : int(qMin<qint64>((left + 999) / 1000, 60 * 1000));
}

}  // namespace host

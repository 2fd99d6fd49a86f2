// A thread that is stopped and joined however the test leaves.
#ifndef XGT_SOAK_JOINED_H
#define XGT_SOAK_JOINED_H

#include <functional>
#include <thread>
#include <utility>

namespace soak {

class Joined {
public:
    Joined(std::function<void()> stop, std::thread t) : stop_(std::move(stop)), t_(std::move(t)) {}
    ~Joined() { join(); }
    Joined(const Joined&) = delete;
    Joined& operator=(const Joined&) = delete;

    void join()
    {
        if (t_.joinable()) {
            stop_();
            t_.join();
        }
    }

private:
    std::function<void()> stop_;
    std::thread t_;
};

}  // namespace soak

#endif

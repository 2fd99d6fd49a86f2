/*
 * Runs servePty on a thread of its own and ends it through a stop flag.
 */
#include "sim_server.h"

namespace soak {

SimServer::SimServer(const xgtsim::PtyPair& pty, xgtsim::Plc& plc,
                     const xgtsim::SessionConfig& config)
    : session_(plc, config)
{
    thread_ = std::thread([this, pty] {
        xgtsim::LoopControl control;
        control.stop = [this] { return stop_.load(); };
        xgtsim::servePty(pty, session_, nullptr, control);
    });
}

void SimServer::stop()
{
    stop_ = true;
    // False on a second call, as when the destructor follows an explicit stop().
    if (thread_.joinable())
        thread_.join();
}

}  // namespace soak

// The simulator serving the pseudo-terminal on a thread of the soak's
// process, so that its faults can be switched off on the same memory (the
// program xgt-sim cannot change its faults while it runs) and its memory
// read directly at the end.
#ifndef XGT_SOAK_SIM_SERVER_H
#define XGT_SOAK_SIM_SERVER_H

#include <atomic>
#include <thread>

#include "sim/xgt_sim.h"

namespace soak {

class SimServer {
public:
    SimServer(const xgtsim::PtyPair& pty, xgtsim::Plc& plc, const xgtsim::SessionConfig& config);
    ~SimServer() { stop(); }
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Ends the loop within its 50 ms bound; what it still held is lost, as
    // with a dropped reply.
    void stop();
    // After stop() only.
    const xgtsim::SessionStats& stats() const { return session_.stats(); }

private:
    xgtsim::Session session_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace soak

#endif

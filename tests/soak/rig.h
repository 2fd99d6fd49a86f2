// The soak's parts wired together: the driver loaded and watched, the
// simulator serving a pseudo-terminal on a thread, the host's exchange loop
// on another, the screens on theirs, and the journal read into the ledger.
#ifndef XGT_SOAK_RIG_H
#define XGT_SOAK_RIG_H

#include <QtCore/QLibrary>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QVector>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "host/board.h"
#include "host/driver_api.h"
#include "host/exchange_loop.h"
#include "host/journal.h"
#include "host/links.h"
#include "host/var_file.h"
#include "joined.h"
#include "layout.h"
#include "ledger.h"
#include "problems.h"
#include "screens.h"
#include "sim/xgt_sim.h"
#include "sim_server.h"
#include "watched_driver.h"

namespace soak {

using Steady = std::chrono::steady_clock;

double secondsSince(Steady::time_point t0);

class Rig {
public:
    // seed: the screens' choices.
    explicit Rig(quint32 seed);
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Loads the driver and the variables, fills the simulator's memory,
    // gives the driver info, and starts the simulator with sim, the loop with
    // timing, and the screens. Fails fatally on the way: call it under
    // ASSERT_NO_FATAL_FAILURE.
    void start(const ComInfo& info, const xgtsim::SessionConfig& sim,
               const host::LoopTiming& timing);

    // Reads the journal for the seconds given, or until done holds, or until
    // the loop could not open its link; what done gives at the end (false
    // without one). The pause between looks paces the reader.
    bool runFor(double seconds, const std::function<bool()>& done = nullptr);
    // The simulator serves the same memory again with another config; the
    // statistics of the one stopped.
    xgtsim::SessionStats restartSim(const xgtsim::SessionConfig& config);
    void stopScreens();
    // Every block's newest write has ended, so nothing of the screens is
    // queued any more.
    bool writesEnded();
    // From now on the board follows the reads, so that allRead() means read
    // again since.
    void followReads() { feedBoard_ = true; }
    bool allRead() const { return board_->allRead(); }
    // Stops the loop and the simulator, takes the rest of the journal and
    // closes the pseudo-terminal; the simulator's last statistics.
    xgtsim::SessionStats stop();

    // What the run leaves for the checks.
    Problems& problems() { return problems_; }
    const Layout& layout() const { return layout_; }
    const host::DriverApi& api() const { return api_; }
    const QVector<host::HostVariable>& vars() const { return vars_; }
    const xgtsim::Memory& memory() { return plc_.linkMemory(); }
    host::Stats journalStats() const { return journal_.stats(); }
    const DropLog& drops() const { return drops_; }
    const ScreenCounts& counts() const { return counts_; }
    const Ledger& ledger() const { return ledger_; }
    const std::vector<int>& droppedTags() const { return droppedTags_; }
    const QSet<int>& dropped() const { return dropped_; }
    QStringList unread() const { return board_->unread(); }
    qint64 notes() const { return notes_; }
    bool loopOpened() const { return loopOpened_; }

private:
    void loadDriver();
    void loadVariables();
    void openSim(const xgtsim::SessionConfig& sim);
    void setUpDriver(const ComInfo& info);
    void startLoop(const host::LoopTiming& timing);
    void startScreens();
    void drain();
    void collectDropped();

    // Declared in the order of their start: each is stopped before what it uses.
    quint32 seed_;
    Problems problems_;
    Layout layout_;
    QLibrary library_;
    host::DriverApi api_;
    QVector<host::HostVariable> vars_;
    xgtsim::Plc plc_{0};
    xgtsim::PtyPair pty_;
    std::unique_ptr<SimServer> sim_;
    host::Journal journal_;
    DropLog drops_;
    QList<HOST_VAR> hostVars_;
    std::unique_ptr<host::TtyLink> link_;
    host::SteadyClock clock_;
    std::unique_ptr<host::ExchangeLoop> loop_;
    std::atomic<bool> loopStop_{false}, loopOpened_{false}, loopFailed_{false};
    std::unique_ptr<Joined> comm_;
    ScreenCounts counts_;
    std::atomic<bool> screensStop_{false};
    std::vector<std::unique_ptr<Joined>> screens_;
    Ledger ledger_;
    std::vector<int> droppedTags_;
    QSet<int> dropped_;
    qint64 notes_ = 0;
    std::unique_ptr<host::Board> board_;
    bool feedBoard_ = false;
};

}  // namespace soak

#endif

/*
 * Starts the driver, the simulator, the exchange loop and the screens in dependency order, and
 * takes them down again. While they run, the calling thread repeatedly drains the journal and the
 * drop log into the ledger, either for a set time or until a condition holds. To finish, stop the
 * screens, run until writesEnded, then call stop. The ledger and the dropped tags belong to the
 * calling thread alone; other threads reach it through the journal, the locked drop log, Problems
 * and atomics.
 */
#include "rig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "host/session.h"

namespace soak {

namespace {

// The driver lives on past the test (the library stays loaded), so its
// settings record does too.
ComInfo comInfo{};

}  // namespace

double secondsSince(Steady::time_point t0)
{
    return std::chrono::duration<double>(Steady::now() - t0).count();
}

Rig::Rig(quint32 seed) : seed_(seed), ledger_(&layout_, &problems_) {}

void Rig::start(const ComInfo& info, const xgtsim::SessionConfig& sim,
                const host::LoopTiming& timing)
{
    // A failed ASSERT only leaves the helper it stands in. The wrapper makes start return too, so
    // later steps never run on a half-built rig.
    ASSERT_NO_FATAL_FAILURE(loadDriver());
    ASSERT_NO_FATAL_FAILURE(loadVariables());
    ASSERT_NO_FATAL_FAILURE(openSim(sim));
    setUpDriver(info);
    startLoop(timing);
    startScreens();
}

void Rig::loadDriver()
{
    QString error;
    ASSERT_TRUE(loadWatchedDriver(QStringLiteral(XGT_DRIVER_FILE), &library_, &api_, &error))
        << error.toStdString();
}

void Rig::loadVariables()
{
    QStringList errors;
    ASSERT_TRUE(host::parseVariables(QString::fromLatin1(kVariables), QStringLiteral("soak.vars"),
                                     &vars_, &errors))
        << errors.join('\n').toStdString();
    board_.reset(new host::Board(vars_, false, 0));
}

// The words nobody writes hold their own value.
void Rig::openSim(const xgtsim::SessionConfig& sim)
{
    // Filled before the server exists, so no reply can show these words still at 0.
    for (const SelfArea& s : kSelfAreas)
        for (int a = 0; a < s.words; ++a)
            plc_.linkMemory().setWord(s.letter, a, selfValue(s.letter, a));
    QString error;
    ASSERT_TRUE(xgtsim::openPty(&pty_, &error)) << error.toStdString();
    sim_.reset(new SimServer(pty_, plc_, sim));
}

void Rig::setUpDriver(const ComInfo& info)
{
    // The driver and the loop both get the address of this copy, so the caller's info may go away.
    comInfo = info;
    logDropsTo(&drops_);
    host::setCallbackJournal(&journal_);
    api_.SetComInfo(&comInfo);
    api_.RegistCallBackFuncIntf(&host::onceReadDone, &notifyWatched);
    // Kept in a member because the driver is handed a pointer to the list.
    hostVars_ = host::hostVarList(vars_, 0);
    api_.ReCreatReadVarList(&hostVars_);
}

void Rig::startLoop(const host::LoopTiming& timing)
{
    link_.reset(new host::TtyLink(pty_.path));
    loop_.reset(new host::ExchangeLoop(api_, &comInfo, link_.get(), &clock_, &journal_, timing));
    // The link is opened, used and closed on this one thread; close runs even when open failed.
    comm_.reset(new Joined([this] { loopStop_ = true; }, std::thread([this] {
                               QString openError;
                               if (loop_->open(&openError)) {
                                   loopOpened_ = true;
                                   loop_->run(loopStop_);
                               } else {
                                   // Recorded before the flag is raised, so that whoever sees
                                   // runFor end early also finds the reason.
                                   problems_.add(QStringLiteral("link: ") + openError);
                                   loopFailed_ = true;
                               }
                               loop_->close();
                           })));
}

void Rig::startScreens()
{
    for (int t = 0; t < kScreens; ++t)
        screens_.emplace_back(new Joined([this] { screensStop_ = true; },
                                         std::thread(runScreen, t, seed_, api_, &layout_,
                                                     &screensStop_, &counts_, &problems_)));
}

bool Rig::runFor(double seconds, const std::function<bool()>& done)
{
    const auto t0 = Steady::now();
    for (;;) {
        // Drained before done is asked, so the condition judges fresh entries; even 0 seconds
        // gives one drain.
        drain();
        if ((done && done()) || secondsSince(t0) >= seconds || loopFailed_)
            return done && done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

xgtsim::SessionStats Rig::restartSim(const xgtsim::SessionConfig& config)
{
    // An explicit stop is needed: reset builds the new server before it destroys the old one, and
    // both would serve the same pseudo-terminal.
    sim_->stop();
    const xgtsim::SessionStats stats = sim_->stats();
    sim_.reset(new SimServer(pty_, plc_, config));
    return stats;
}

void Rig::stopScreens()
{
    for (std::unique_ptr<Joined>& s : screens_)
        s->join();
}

// Meaningful only once the screens are stopped, as issued would move on otherwise. A block that
// was never written passes.
bool Rig::writesEnded()
{
    collectDropped();
    for (const std::unique_ptr<Block>& b : layout_.blocks) {
        const int last = b->issued.load();
        // A dropped write keeps the fate Open in the ledger, so its tag is looked up as well.
        if (last > 0 && ledger_.fate(b->id, last) == Ledger::Open &&
            !dropped_.contains(writeTag(b->id, last)))
            return false;
    }
    return true;
}

xgtsim::SessionStats Rig::stop()
{
    // The loop ends first, so the last drain finds a journal that no longer grows. The screens are
    // not stopped here.
    comm_->join();
    sim_->stop();
    const xgtsim::SessionStats stats = sim_->stats();
    drain();
    collectDropped();
    logDropsTo(nullptr);
    host::setCallbackJournal(nullptr);
    xgtsim::closePty(&pty_);
    return stats;
}

// The journal into the ledger (and the board, once it follows the reads),
// and the writes the give-ups dropped.
void Rig::drain()
{
    for (const host::JournalEntry& e : journal_.take()) {
        if (!e.note.isEmpty()) {
            ++notes_;
            std::printf("soak: link event at %.3f s: %s\n", double(e.atUs) / 1e6,
                        e.note.toLocal8Bit().constData());
            // A link event carries no attempt, so it must not reach the ledger.
            continue;
        }
        ledger_.absorb(e.attempt);
        if (feedBoard_)
            board_->apply(e.attempt);
    }
    // The log is filled elsewhere under this lock. Clearing it after the copy hands each entry to
    // the ledger once.
    std::lock_guard<std::mutex> lock(drops_.m);
    for (int tag : drops_.tags)
        ledger_.dropped(tag);
    droppedTags_.insert(droppedTags_.end(), drops_.tags.begin(), drops_.tags.end());
    drops_.tags.clear();
}

void Rig::collectDropped()
{
    // The list keeps repeats and the set does not, so adding the whole list again on a later call
    // does no harm.
    for (int tag : droppedTags_)
        dropped_.insert(tag);
}

}  // namespace soak

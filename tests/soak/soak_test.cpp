// The fault-injection soak. The host's exchange loop talks to the simulator
// over a pseudo-terminal while the simulator drops, corrupts, truncates,
// garbles and delays its replies and puts stray bytes around and inside them
// (delays longer than the loop's response timeout among them), and screen
// threads write words and bits and read the image. Then the faults are
// switched off, the screens write a little longer and stop, and the loop runs
// until every write has ended and every variable has been read again. What
// must hold:
//
// - every screen write reached the simulator, or was dropped with the queues
//   when an exchange was given up (seen in notifyCallback), or was replaced
//   in the queue by a newer write of the same block; none vanished;
// - each block in the simulator's memory holds the newest accepted write, or
//   a newer one that was sent but given up (its reply may have been lost);
// - the image equals the simulator's memory for every variable;
// - no reply was accepted with a wrong value: words that nobody writes hold
//   a value made from their own address, and every accepted reply and every
//   screen sample shows that value, 0, or a value a screen wrote there.
//
// The simulator runs on a thread of this process (sim_server.h), the driver
// is loaded by file name as the host does (watched_driver.h), and rig.h wires
// them to the loop and the screens.
//
// XGT_SOAK_SECONDS (or --seconds=N) sets the faulty stretch, XGT_SOAK_SEED
// (or --seed=N) the simulator's fault seed.
#include <gtest/gtest.h>

#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "host/areas.h"
#include "layout.h"
#include "ledger.h"
#include "rig.h"
#include "settings.h"
#include "watchdog.h"

namespace soak {

namespace {

Settings settings;

// --- The scenario's settings ---------------------------------------------------

ComInfo driverSettings()
{
    ComInfo info{};
    info.maxWords = 16;
    info.retryLimit = 2;
    info.localLinkId = 1;
    info.runMode = 2;
    return info;
}

// The reply timeout is shorter than the simulator's delay, and the quiet-line
// wait after a miss is long enough that a delayed reply ends inside it, with
// room to spare on a loaded machine: no late reply can pass for the next
// frame's. Failures count as the driver counts them, since its last give-up:
// counted in a row, these fault rates would hardly ever give an exchange up,
// and the give-ups and the writes they drop are half of what is checked.
host::LoopTiming loopTiming()
{
    host::LoopTiming t;
    t.timeoutMs = 30;
    t.gapMs = 20;
    t.settleMs = 120;
    t.idleMs = 5;
    t.failuresInARow = false;
    return t;
}

// Every fault of a real line, stray bytes around and inside replies
// included. Garbage can be on: the host hands the driver only a reply framed
// by its ACK, command letter and ETX, so random bytes would have to hit all
// three and the SUM digits before they could be stored.
xgtsim::SessionConfig faultySim(quint32 seed)
{
    xgtsim::SessionConfig c;
    c.faults.seed = seed;
    c.faults.drop = 0.02;
    c.faults.garbage = 0.01;
    c.faults.corrupt = 0.03;
    c.faults.truncate = 0.02;
    c.faults.delay = 0.02;
    c.faults.delayMs = 50;
    c.faults.strayBefore = 0.01;
    c.faults.strayInside = 0.01;
    c.faults.strayAfter = 0.01;
    c.paceBaud = 460800;  // replies arrive in pieces, as on a line
    return c;
}

xgtsim::SessionConfig cleanSim()
{
    xgtsim::SessionConfig c;
    c.paceBaud = 460800;
    return c;
}

// --- The checks --------------------------------------------------------------

struct WriteTally {
    qint64 accepted = 0, givenUp = 0, dropped = 0, superseded = 0, paced = 0;
};

// Which writes a block's final memory may come from: the newest accepted one
// (0: none, the memory may be untouched) and any newer one that went out but
// was given up, since the write may have arrived and its reply been lost.
bool memoryAllowed(const Block& b, const QSet<int>& allowed, const xgtsim::Memory& mem,
                   QString* found)
{
    if (b.bit) {
        const int bit = mem.bit(b.letter, b.addr) ? 1 : 0;
        *found = QStringLiteral("bit %1").arg(bit);
        for (int s : allowed)
            if (bitValue(s) == bit)
                return true;
        return false;
    }
    // A block's words come from one write: one frame carries them all.
    QSet<int> seqs;
    for (int k = 0; k < b.count; ++k) {
        const quint16 v = mem.word(b.letter, b.addr + k);
        seqs.insert(v == 0 ? 0 : seqOf(b.id, k, v));
    }
    QStringList l;
    for (int s : seqs)
        l << QString::number(s);
    *found = QStringLiteral("write(s) %1").arg(l.join(','));
    return seqs.size() == 1 && allowed.contains(*seqs.begin());
}

// Each write's fate, and each block's final value in the simulator.
WriteTally checkWrites(const Layout& layout, const Ledger& ledger, const QSet<int>& dropped,
                       const xgtsim::Memory& mem, Problems* problems)
{
    WriteTally tally;
    for (const std::unique_ptr<Block>& bp : layout.blocks) {
        const Block& b = *bp;
        const int issued = b.issued.load();
        if (b.paced)
            tally.paced += issued;
        const int last = ledger.lastAccepted(b.id);
        QSet<int> allowed{last};
        for (int s = 1; s <= issued; ++s) {
            const Ledger::Fate fate = ledger.fate(b.id, s);
            const bool wasDropped = dropped.contains(writeTag(b.id, s));
            if (wasDropped && (fate != Ledger::Open || ledger.sent(b.id, s)))
                problems->add(
                    QStringLiteral("block %1: write %2 was dropped yet went out").arg(b.id).arg(s));
            if (fate == Ledger::Accepted)
                ++tally.accepted;
            else if (fate == Ledger::GivenUp)
                ++tally.givenUp;
            else if (wasDropped)
                ++tally.dropped;
            else if (ledger.sent(b.id, s))
                problems->add(
                    QStringLiteral("block %1: write %2 went out and never ended").arg(b.id).arg(s));
            else if (s == issued || b.paced)
                problems->add(QStringLiteral("block %1: write %2 vanished").arg(b.id).arg(s));
            else
                ++tally.superseded;
            if (s > last && fate == Ledger::GivenUp)
                allowed.insert(s);
        }
        QString found;
        if (!memoryAllowed(b, allowed, mem, &found))
            problems->add(QStringLiteral("block %1 (%2 %3): memory holds %4, newest accepted %5")
                              .arg(b.id)
                              .arg(b.letter)
                              .arg(b.addr)
                              .arg(found)
                              .arg(last));
    }
    return tally;
}

// A dropped write never comes back, so it is never dropped again.
void checkDroppedOnce(std::vector<int> tags)
{
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(std::adjacent_find(tags.begin(), tags.end()), tags.end())
        << "a write was dropped twice";
}

// The image against the simulator's memory, and the words nobody wrote.
void checkImage(const host::DriverApi& api, const QVector<host::HostVariable>& vars,
                const Layout& layout, const xgtsim::Memory& mem)
{
    for (const host::HostVariable& v : vars) {
        const host::AreaType* area = host::areaType(v.type);
        QByteArray out;
        api.GetRegisterData(v.name, v.type, v.addrText, 0, &out, v.count);
        ASSERT_EQ(out.size(), v.isBit() ? v.count : 2 * v.count) << v.name.toStdString();
        for (int i = 0; i < v.count; ++i) {
            const int image = v.isBit() ? uchar(out.at(i)) : wordAt(out, i);
            const int memory = v.isBit() ? int(mem.bit(area->letter, v.position + i))
                                         : mem.word(area->letter, v.position + i);
            EXPECT_EQ(image, memory) << v.name.toStdString() << " item " << i;
            if (!v.isBit() && layout.role(area->letter, v.position + i).kind == Role::Self) {
                EXPECT_EQ(memory, selfValue(area->letter, v.position + i)) << v.name.toStdString();
            }
        }
    }
}

// Nothing wrong was seen, and the counts of the journal, the drop log, the
// ledger and the simulator agree.
void checkAccounting(Rig& rig, const host::Stats& stats, const WriteTally& tally,
                     const xgtsim::SessionStats& faultStats, const xgtsim::SessionStats& cleanStats)
{
    const Ledger& ledger = rig.ledger();
    const DropLog& drops = rig.drops();
    EXPECT_EQ(rig.problems().count(), 0) << rig.problems().text();
    EXPECT_EQ(rig.counts().notQueued.load(), 0);
    EXPECT_EQ(stats.dropped, 0) << "journal entries lost: the accounting is incomplete";
    EXPECT_EQ(stats.linkLosses, 0);
    EXPECT_EQ(rig.notes(), 0);
    EXPECT_EQ(ledger.attempts, stats.attempts);
    // One notice per give-up, from DataCom; one per write frame otherwise.
    EXPECT_EQ(drops.giveUps, stats.givenUp);
    EXPECT_EQ(drops.frameNotices, ledger.writeExchanges);
    EXPECT_EQ(drops.onceReads, 0);
    EXPECT_EQ(tally.accepted + tally.givenUp, ledger.writeExchanges);
    EXPECT_EQ(faultStats.unanswered + cleanStats.unanswered, 0u)
        << "the host sent frames the PLC refuses";
    EXPECT_GT(ledger.readWordsChecked, 0);
    EXPECT_GT(rig.counts().samples.load(), 0);
}

// Long enough a faulty stretch has every kind of fault, give-ups and drops.
void checkEveryFaultOccurred(const host::Stats& stats, const WriteTally& tally,
                             const xgtsim::SessionStats& faultStats)
{
    EXPECT_GT(faultStats.dropped, 0u);
    EXPECT_GT(faultStats.corrupted, 0u);
    EXPECT_GT(faultStats.truncated, 0u);
    EXPECT_GT(faultStats.delayed, 0u);
    EXPECT_GT(stats.givenUp, 0);
    EXPECT_GT(tally.dropped, 0);
}

void printSummary(Rig& rig, double runSeconds, const host::Stats& stats, const WriteTally& tally,
                  const xgtsim::SessionStats& faultStats)
{
    const ScreenCounts& counts = rig.counts();
    QStringList codes;
    for (auto it = stats.perCode.begin(); it != stats.perCode.end(); ++it)
        if (it.key() != 0 && !host::accepted(it.key()))
            codes << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
    std::printf(
        "soak: %.1f s (%.1f s of faults, seed %u): %lld attempts, %lld exchanges, %lld retries, "
        "%lld given up (%s), %lld quiet-line waits\n",
        runSeconds, settings.faultSeconds, unsigned(settings.seed), qint64(stats.attempts),
        qint64(stats.exchanges), qint64(stats.retries), qint64(stats.givenUp),
        codes.join(", ").toLocal8Bit().constData(), qint64(stats.settles));
    std::printf(
        "soak: faults injected: %llu replies dropped, %llu garbage, %llu corrupted, %llu truncated, "
        "%llu delayed (%d ms; reply timeout %d ms), stray bytes %llu ahead, %llu inside, %llu "
        "after, of %llu replies; %lld stray bytes dropped around located replies\n",
        faultStats.dropped, faultStats.garbage, faultStats.corrupted, faultStats.truncated,
        faultStats.delayed, faultySim(0).faults.delayMs, loopTiming().timeoutMs,
        faultStats.strayBefore, faultStats.strayInside, faultStats.strayAfter, faultStats.replies,
        qint64(stats.strayBytes));
    std::printf(
        "soak: screen writes %lld (%lld of word blocks, %lld of bits; %lld to paced blocks): "
        "%lld accepted, %lld given up, %lld dropped with a given-up exchange, %lld replaced in "
        "the queue by a newer write\n",
        qint64(counts.wordWrites + counts.bitWrites), qint64(counts.wordWrites),
        qint64(counts.bitWrites), tally.paced, tally.accepted, tally.givenUp, tally.dropped,
        tally.superseded);
    std::printf(
        "soak: values checked: %lld words of accepted replies, %lld screen samples; %d wrong\n",
        rig.ledger().readWordsChecked, qint64(counts.samples), rig.problems().count());
}

// --- The scenario --------------------------------------------------------------

TEST(Soak, FaultsScreensAndNothingLost)
{
    Watchdog watchdog(settings.faultSeconds + settings.cleanSeconds + settings.settleLimitSeconds +
                      60);
    Rig rig(settings.seed);
    ASSERT_NO_FATAL_FAILURE(rig.start(driverSettings(), faultySim(settings.seed), loopTiming()));
    const auto start = Steady::now();

    // The faulty stretch.
    rig.runFor(settings.faultSeconds);

    // The clean stretch: faults off on the same memory, the screens still
    // writing, then stopped.
    const xgtsim::SessionStats faultStats = rig.restartSim(cleanSim());
    rig.runFor(settings.cleanSeconds);
    rig.stopScreens();

    // Settling: every block's newest write ends, then every variable is read
    // once more.
    const bool ended = rig.runFor(settings.settleLimitSeconds, [&] { return rig.writesEnded(); });
    rig.followReads();
    const bool reread =
        ended && rig.runFor(settings.settleLimitSeconds, [&] { return rig.allRead(); });
    const double runSeconds = secondsSince(start);
    const xgtsim::SessionStats cleanStats = rig.stop();

    // The checks.
    ASSERT_TRUE(rig.loopOpened()) << rig.problems().text();
    EXPECT_TRUE(ended) << "writes still open after " << settings.settleLimitSeconds << " s";
    EXPECT_TRUE(reread) << "variables not read again: " << rig.unread().join(' ').toStdString();
    const WriteTally tally =
        checkWrites(rig.layout(), rig.ledger(), rig.dropped(), rig.memory(), &rig.problems());
    checkDroppedOnce(rig.droppedTags());
    checkImage(rig.api(), rig.vars(), rig.layout(), rig.memory());
    const host::Stats stats = rig.journalStats();
    checkAccounting(rig, stats, tally, faultStats, cleanStats);
    if (settings.faultSeconds >= 10)
        checkEveryFaultOccurred(stats, tally, faultStats);

    printSummary(rig, runSeconds, stats, tally, faultStats);
}

}  // namespace

}  // namespace soak

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!soak::readSettings(argc, argv, &soak::settings)) {
        std::fprintf(stderr, "usage: %s [gtest options] [--seconds=N] [--seed=N]\n", argv[0]);
        return 2;
    }
    return RUN_ALL_TESTS();
}

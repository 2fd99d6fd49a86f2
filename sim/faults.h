// Seeded fault injection on the replies: the same seed and the same sequence
// of replies give the same faults, run after run.
#ifndef XGT_SIM_FAULTS_H
#define XGT_SIM_FAULTS_H

#include <QtCore/QByteArray>
#include <QtCore/QVector>

#include <cstdint>
#include <random>

namespace xgtsim {

// One stray byte on one reply, by the reply's number (from 1).
struct StrayAt {
    qint64 reply = 0;
    quint8 byte = 0;
};

// Each probability is 0..1 and is tried on every reply, in this order:
// drop (nothing is sent, the rest is skipped), garbage (random bytes of a
// random length 1..n in place of the reply), corrupt (one byte XORed with a
// random non-zero value), truncate (a prefix of 1..n-1 bytes), delay (sent
// delayMs late). Several may hit the same reply.
//
// Then the stray bytes, on what those left: 1..3 of them ahead of the reply,
// inside it (after its first byte, before its last) and after its last byte,
// each with its own probability. The *At lists add one given byte to the
// given reply: ahead of it, in its middle (before byte size / 2), or behind
// it. Stray bytes after the reply go out strayGapUs after its last byte.
struct FaultConfig {
    std::uint32_t seed = 1;
    double drop = 0;
    double garbage = 0;
    double corrupt = 0;
    double truncate = 0;
    double delay = 0;
    int delayMs = 500;
    double strayBefore = 0;
    double strayInside = 0;
    double strayAfter = 0;
    QVector<StrayAt> strayBeforeAt;
    QVector<StrayAt> strayInsideAt;
    QVector<StrayAt> strayAfterAt;
    int strayGapUs = 0;
};

enum FaultKind : unsigned {
    FaultDrop = 1u << 0,
    FaultGarbage = 1u << 1,
    FaultCorrupt = 1u << 2,
    FaultTruncate = 1u << 3,
    FaultDelay = 1u << 4,
    FaultStrayBefore = 1u << 5,
    FaultStrayInside = 1u << 6,
    FaultStrayAfter = 1u << 7,
};

struct FaultOutcome {
    QByteArray bytes;   // what to send; empty when dropped
    int delayMs = 0;    // how late to send it
    unsigned faults = 0;  // FaultKind bits that hit
    int lead = 0;       // stray bytes at the start of `bytes`
    int trail = 0;      // stray bytes at the end of `bytes`, sent after the gap
    int strays = 0;     // all stray bytes in `bytes`
};

class FaultInjector {
public:
    explicit FaultInjector(const FaultConfig& config);
    FaultOutcome apply(const QByteArray& reply);

private:
    // Uniform in [0, 1) from the raw 32-bit output, the same on every platform.
    static double uniform(std::mt19937& rng);
    // Uniform in lo..hi.
    static int between(std::mt19937& rng, int lo, int hi);
    double uniform() { return uniform(rng_); }
    int between(int lo, int hi) { return between(rng_, lo, hi); }
    bool hit(double p) { return uniform() < p; }

    QByteArray strayBytes();
    void addStrays(FaultOutcome& out, bool before, bool inside, bool after);

    FaultConfig config_;
    std::mt19937 rng_;
    // The stray bytes draw from streams of their own, so turning them on
    // leaves every other fault of a seed where it was; their chances have
    // one apart from their bytes, so which replies get them does not depend
    // on how many bytes earlier replies got.
    std::mt19937 strayChance_;
    std::mt19937 strayRng_;
    qint64 replies_ = 0;
};

}  // namespace xgtsim

#endif

// Seeded fault injection on the replies: the same seed and the same sequence
// of replies give the same faults, run after run.
#ifndef XGT_SIM_FAULTS_H
#define XGT_SIM_FAULTS_H

#include <QtCore/QByteArray>

#include <cstdint>
#include <random>

namespace xgtsim {

// Each probability is 0..1 and is tried on every reply, in this order:
// drop (nothing is sent, the rest is skipped), garbage (random bytes of a
// random length 1..n in place of the reply), corrupt (one byte XORed with a
// random non-zero value), truncate (a prefix of 1..n-1 bytes), delay (sent
// delayMs late). Several may hit the same reply.
struct FaultConfig {
    std::uint32_t seed = 1;
    double drop = 0;
    double garbage = 0;
    double corrupt = 0;
    double truncate = 0;
    double delay = 0;
    int delayMs = 500;
};

enum FaultKind : unsigned {
    FaultDrop = 1u << 0,
    FaultGarbage = 1u << 1,
    FaultCorrupt = 1u << 2,
    FaultTruncate = 1u << 3,
    FaultDelay = 1u << 4,
};

struct FaultOutcome {
    QByteArray bytes;   // what to send; empty when dropped
    int delayMs = 0;    // how late to send it
    unsigned faults = 0;  // FaultKind bits that hit
};

class FaultInjector {
public:
    explicit FaultInjector(const FaultConfig& config);
    FaultOutcome apply(const QByteArray& reply);

private:
    // Uniform in [0, 1) from the raw 32-bit output, the same on every platform.
    double uniform();
    // Uniform in lo..hi.
    int between(int lo, int hi);
    bool hit(double p) { return uniform() < p; }

    FaultConfig config_;
    std::mt19937 rng_;
};

}  // namespace xgtsim

#endif

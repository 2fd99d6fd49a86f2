#include "sim/faults.h"

namespace xgtsim {

FaultInjector::FaultInjector(const FaultConfig& config) : config_(config), rng_(config.seed) {}

double FaultInjector::uniform() { return double(rng_()) / 4294967296.0; }

int FaultInjector::between(int lo, int hi)
{
    if (hi <= lo)
        return lo;
    return lo + int(std::uint64_t(rng_()) * std::uint64_t(hi - lo + 1) >> 32);
}

// All five chances are drawn for every reply, so a fault left at 0 does not
// change which replies the others hit.
FaultOutcome FaultInjector::apply(const QByteArray& reply)
{
    FaultOutcome out;
    out.bytes = reply;
    if (reply.isEmpty())
        return out;
    bool drop = hit(config_.drop);
    bool garbage = hit(config_.garbage);
    bool corrupt = hit(config_.corrupt);
    bool truncate = hit(config_.truncate);
    bool delay = hit(config_.delay);
    if (drop) {
        out.bytes.clear();
        out.faults = FaultDrop;
        return out;
    }
    if (garbage) {
        out.bytes = QByteArray(between(1, reply.size()), '\0');
        for (char& c : out.bytes)
            c = char(rng_() & 0xFF);
        out.faults |= FaultGarbage;
    }
    if (corrupt) {
        int at = between(0, out.bytes.size() - 1);
        out.bytes[at] = char(quint8(out.bytes[at]) ^ quint8(between(1, 255)));
        out.faults |= FaultCorrupt;
    }
    if (truncate && out.bytes.size() > 1) {
        out.bytes.truncate(between(1, out.bytes.size() - 1));
        out.faults |= FaultTruncate;
    }
    if (delay) {
        out.delayMs = config_.delayMs;
        out.faults |= FaultDelay;
    }
    return out;
}

}  // namespace xgtsim

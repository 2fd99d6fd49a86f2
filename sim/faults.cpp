#include "sim/faults.h"

namespace xgtsim {

FaultInjector::FaultInjector(const FaultConfig& config)
    : config_(config), rng_(config.seed)
{
    std::seed_seq chanceSeed{config.seed, 1u};
    std::seed_seq byteSeed{config.seed, 2u};
    strayChance_.seed(chanceSeed);
    strayRng_.seed(byteSeed);
}

double FaultInjector::uniform(std::mt19937& rng) { return double(rng()) / 4294967296.0; }

int FaultInjector::between(std::mt19937& rng, int lo, int hi)
{
    if (hi <= lo)
        return lo;
    return lo + int(std::uint64_t(rng()) * std::uint64_t(hi - lo + 1) >> 32);
}

// What a line shows between frames: mostly zeros (a line held low at
// power-up, a break), an idle-line glitch read as 0xFF, ACK and ETX (the
// bytes a reply framer keys on), and any byte at all.
QByteArray FaultInjector::strayBytes()
{
    QByteArray b(between(strayRng_, 1, 3), '\0');
    for (char& c : b) {
        switch (between(strayRng_, 0, 7)) {
        case 0:
        case 1: c = '\x00'; break;
        case 2: c = '\xFF'; break;
        case 3: c = '\x06'; break;
        case 4: c = '\x03'; break;
        default: c = char(strayRng_() & 0xFF); break;
        }
    }
    return b;
}

void FaultInjector::addStrays(FaultOutcome& out, bool before, bool inside, bool after)
{
    auto given = [this](const QVector<StrayAt>& list) {
        QByteArray b;
        for (const StrayAt& s : list)
            if (s.reply == replies_)
                b.append(char(s.byte));
        return b;
    };
    // Inside needs a first and a last byte to go between.
    QByteArray middle = given(config_.strayInsideAt);
    if (!middle.isEmpty() && out.bytes.size() > 1)
        out.bytes.insert(out.bytes.size() / 2, middle);
    else
        middle.clear();
    if (inside && out.bytes.size() > 1) {
        QByteArray b = strayBytes();
        out.bytes.insert(between(strayRng_, 1, out.bytes.size() - 1), b);
        middle.append(b);
    }
    QByteArray lead = before ? strayBytes() : QByteArray();
    lead.append(given(config_.strayBeforeAt));
    QByteArray trail = given(config_.strayAfterAt);
    if (after)
        trail.append(strayBytes());

    out.bytes = lead + out.bytes + trail;
    out.lead = lead.size();
    out.trail = trail.size();
    out.strays = lead.size() + middle.size() + trail.size();
    if (!lead.isEmpty())
        out.faults |= FaultStrayBefore;
    if (!middle.isEmpty())
        out.faults |= FaultStrayInside;
    if (!trail.isEmpty())
        out.faults |= FaultStrayAfter;
}

// All chances are drawn for every reply, so a fault left at 0 does not
// change which replies the others hit.
FaultOutcome FaultInjector::apply(const QByteArray& reply)
{
    FaultOutcome out;
    out.bytes = reply;
    if (reply.isEmpty())
        return out;
    ++replies_;
    bool drop = hit(config_.drop);
    bool garbage = hit(config_.garbage);
    bool corrupt = hit(config_.corrupt);
    bool truncate = hit(config_.truncate);
    bool delay = hit(config_.delay);
    bool before = uniform(strayChance_) < config_.strayBefore;
    bool inside = uniform(strayChance_) < config_.strayInside;
    bool after = uniform(strayChance_) < config_.strayAfter;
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
    addStrays(out, before, inside, after);
    return out;
}

}  // namespace xgtsim

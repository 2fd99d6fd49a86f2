/*
 * Fills three words of area b from the number of whole ticks since the start; a late call jumps to
 * the current tick and skips the missed ones.
 */
#include "sim/live.h"

#include <cmath>

namespace xgtsim {

quint16 LiveWords::counter(qint64 ticks) { return quint16(ticks & 0xFFFF); }

quint16 LiveWords::sine(qint64 ticks)
{
    const double kPi = 3.14159265358979323846;
    double phase = 2 * kPi * double(ticks % 100) / 100.0;
    return quint16(std::lround(1000.0 + 1000.0 * std::sin(phase)));
}

quint16 LiveWords::triangle(qint64 ticks)
{
    qint64 p = ticks % 200;
    return quint16(p <= 100 ? p : 200 - p);
}

void LiveWords::update(Plc& plc, qint64 nowUs)
{
    if (nowUs < nextUs_)
        return;
    qint64 ticks = (nowUs - startUs_) / kTickUs;
    for (int s : plc.stations()) {
        Memory& m = plc.station(s);
        m.setWord('b', 0, counter(ticks));
        m.setWord('b', 1, sine(ticks));
        m.setWord('b', 2, triangle(ticks));
    }
    // Counted from the start, not from nowUs, so lateness never adds up: a call at 250 ms gives
    // tick 2 and next falls due at 300 ms.
    nextUs_ = startUs_ + (ticks + 1) * kTickUs;
}

}  // namespace xgtsim

// Words that change on their own, so a screen shows the link is alive:
// area 'b' word 0 counts up every 100 ms, word 1 is a sine wave 0..2000 with
// a period of 10 s, word 2 a triangle wave 0..100..0 over 20 s. Every
// station's memory gets them; writes to those words are overwritten.
#ifndef XGT_SIM_LIVE_H
#define XGT_SIM_LIVE_H

#include <QtCore/QtGlobal>

#include "sim/memory.h"

namespace xgtsim {

class LiveWords {
public:
    static const qint64 kTickUs = 100000;

    explicit LiveWords(qint64 startUs) : startUs_(startUs), nextUs_(startUs) {}

    // Writes the words for the current tick once it is due.
    void update(Plc& plc, qint64 nowUs);
    qint64 nextUpdateUs() const { return nextUs_; }

    // The three words after `ticks` ticks.
    static quint16 counter(qint64 ticks);
    static quint16 sine(qint64 ticks);
    static quint16 triangle(qint64 ticks);

private:
    qint64 startUs_;
    qint64 nextUs_;
};

}  // namespace xgtsim

#endif

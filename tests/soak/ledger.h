// The soak's ledger: every attempt of the loop, in order, read from the
// journal; each write's fate, and the values of every accepted read checked
// against what the simulator can have held.
#ifndef XGT_SOAK_LEDGER_H
#define XGT_SOAK_LEDGER_H

#include <QtCore/QtGlobal>

#include <vector>

#include "host/journal.h"
#include "layout.h"
#include "problems.h"

namespace soak {

class Ledger {
public:
    enum Fate : char { Open, Accepted, GivenUp };

    Ledger(Layout* layout, Problems* problems);

    void absorb(const host::Attempt& a);
    // A write seen in the queue at a give-up.
    void dropped(int tag);

    Fate fate(int block, int seq) const;
    bool sent(int block, int seq) const;
    int lastAccepted(int block) const { return lastAccepted_[size_t(block)]; }

    qint64 attempts = 0;
    qint64 writeExchanges = 0;  // write exchanges that ended
    qint64 readWordsChecked = 0;

private:
    void absorbWrite(const host::Attempt& a);
    void absorbRead(const host::Attempt& a);
    bool plausible(char letter, int word, quint16 v) const;
    static void ended(Block& b, int seq);
    void grow(int b, int s);

    Layout* layout_;
    Problems* problems_;
    std::vector<std::vector<Fate>> fate_;
    std::vector<std::vector<char>> sent_;
    std::vector<int> lastAccepted_;
    std::vector<bool> sentOne_;
};

}  // namespace soak

#endif

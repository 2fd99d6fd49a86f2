// What the outlets (the panel, the gateway) show of the variables and the
// link, worked out once a round on the main thread from the journal, the
// board, the driver's image and the statistics, so that every outlet judges
// freshness and change the same way.
#ifndef XGT_HOST_VIEW_H
#define XGT_HOST_VIEW_H

#include <QtCore/QJsonObject>
#include <QtCore/QVector>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "host/board.h"
#include "host/driver_api.h"
#include "host/journal.h"
#include "host/json.h"

namespace host {

struct VarView {
    QByteArray bytes;         // as GetRegisterData fills it; empty until read whole
    Quality quality = Quality::Unread;
    int lastResult = -1;
    qint64 ageMs = -1;        // since its last accepted read; -1: none
    qint64 lastOkUs = -1;     // loop time of that read
    bool changed = false;     // value, quality or result differ from the round before
};

class View {
public:
    explicit View(int vars) : vars_(std::size_t(qMax(0, vars))) {}

    // One round: the journal's entries since the last, the board after them.
    // The board must outlive the view's use of it.
    void update(const QVector<JournalEntry>& entries, const Board& board, const DriverApi& api,
                const Stats& stats, qint64 nowUs);

    const std::vector<VarView>& vars() const { return vars_; }
    // The variable's object, with its age: built when asked, as most rounds
    // change few variables.
    QJsonObject json(std::size_t i) const;
    bool anyChanged() const { return anyChanged_; }
    const QJsonObject& stats() const { return stats_; }
    bool linkUp() const { return linkUp_; }
    qint64 nowUs() const { return nowUs_; }

private:
    std::vector<VarView> vars_;
    const Board* board_ = nullptr;
    bool first_ = true;
    bool anyChanged_ = false;
    QJsonObject stats_;
    bool linkUp_ = false;
    qint64 nowUs_ = 0;
    qint64 lastGiveUpUs_ = -1;
    std::deque<std::pair<qint64, qint64>> rate_;  // (loop us, exchanges) over the last second
};

// A compact JSON text of o.
std::string compactJson(const QJsonObject& o);

}  // namespace host

#endif

/*
 * Works out once a round what the outlets show, and keeps it until the next round. update() first
 * settles the facts that concern the whole link, namely its state, the latest give-up and the
 * exchange rate, because the quality of each variable is judged against them. It then fetches the
 * variables' bytes and compares them with the round before. json() combines these stored results
 * with the board from the last update() and gives an empty object before the first.
 */
#include "host/view.h"

#include <QtCore/QJsonDocument>

namespace host {

std::string compactJson(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

void View::update(const QVector<JournalEntry>& entries, const Board& board, const DriverApi& api,
                  const Stats& stats, qint64 nowUs)
{
    nowUs_ = nowUs;
    linkUp_ = stats.linkUp;
    for (const JournalEntry& e : entries) {
        const Attempt& a = e.attempt;
        // Entries with a note, a result of 0 or an accepted result do not count. The latest time
        // is kept from round to round.
        if (e.note.isEmpty() && a.result != 0 && !accepted(a.result))
            lastGiveUpUs_ = qMax(lastGiveUpUs_, a.endUs);
    }
    // Exchanges a second, over the last second or so.
    rate_.emplace_back(nowUs, stats.exchanges);
    // Looks at the second sample so that the front one stays about a second old: with samples at
    // 0, 400, 900 and 1400 ms, the first is dropped and the rate spans 1000 ms.
    while (rate_.size() > 2 && nowUs - rate_[1].first >= 1000000)
        rate_.pop_front();
    const qint64 spanUs = nowUs - rate_.front().first;
    // The first round has a single sample and no span, so it reports 0 instead of dividing by
    // zero.
    const double perS =
        spanUs > 0 ? double(stats.exchanges - rate_.front().second) * 1e6 / double(spanUs) : 0;
    stats_ = statsJson(stats, perS);

    // A few passes, but never less than a second: a short list passes in
    // milliseconds, and an outlet's own pace must not make it stale.
    const qint64 staleUs = qMax<qint64>(1000000, 3 * stats.lastPassUs);
    anyChanged_ = false;
    board_ = &board;
    // The view's size is fixed at construction, so the smaller count keeps both lists within
    // bounds.
    const int n = qMin(board.vars().size(), int(vars_.size()));
    QByteArray bytes;
    for (int i = 0; i < n; ++i) {
        const VarState& s = board.vars()[i];
        VarView& v = vars_[std::size_t(i)];
        // The buffer is shared by the whole loop; clearing it keeps a variable that was never read
        // from showing its neighbour's bytes.
        bytes.clear();
        if (s.everRead())
            api.GetRegisterData(s.var.name, s.var.type, s.var.addrText, s.station, &bytes, s.var.count);
        const Quality q = qualityOf(s, nowUs, staleUs, stats.linkUp, lastGiveUpUs_);
        // The first round tells every variable.
        v.changed = first_ || bytes != v.bytes || q != v.quality || s.lastResult != v.lastResult;
        if (bytes != v.bytes)
            v.bytes = bytes;
        // The old quality and result may be overwritten only now, after the comparison above has
        // used them.
        v.quality = q;
        v.lastResult = s.lastResult;
        v.lastOkUs = s.lastOkUs;
        // A read stamped later than nowUs counts as age 0, since -1 is kept for no accepted read.
        v.ageMs = s.lastOkUs < 0 ? -1 : qMax<qint64>(0, (nowUs - s.lastOkUs) / 1000);
        anyChanged_ = anyChanged_ || v.changed;
    }
    first_ = false;
}

QJsonObject View::json(std::size_t i) const
{
    if (!board_ || i >= vars_.size() || int(i) >= board_->vars().size())
        return {};
    const VarView& v = vars_[i];
    return varJson(board_->vars()[int(i)], v.bytes, v.quality, v.ageMs);
}

}  // namespace host

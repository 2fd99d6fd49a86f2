/*
 * Collects under one mutex what happens on the line: running counters and a bounded list of
 * timestamped entries. The recording methods take the lock, then update counters, append an entry
 * through push, or both. Readers get the data by value: stats leaves the counters running, while
 * take empties the list and so makes room for new entries. The free functions at the end word
 * counts and result codes for display.
 */
#include "host/journal.h"

#include <QtCore/QDateTime>

namespace host {

// Runs with mutex_ already held by the caller; locking again here would deadlock, as std::mutex is
// not recursive. A full list turns away the new entry and keeps the old ones until take empties
// it.
void Journal::push(JournalEntry e)
{
    if (entries_.size() >= max_) {
        ++stats_.dropped;
        return;
    }
    // Taken here, when it happened: the reader may come a while later.
    e.wallMs = QDateTime::currentMSecsSinceEpoch();
    entries_.append(std::move(e));
}

void Journal::attempt(const Attempt& a)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Stats& s = stats_;
    ++s.attempts;
    // Code 0 is counted here too, so the counts in perCode add up to attempts, which in turn
    // equals retries plus exchanges.
    ++s.perCode[a.result];
    s.strayBytes += a.strayBytes;
    if (a.result == 0) {
        ++s.retries;
    } else {
        ++s.exchanges;
        if (!accepted(a.result))
            ++s.givenUp;
        s.lastExchangeUs = a.exchangeUs;
        s.longestExchangeUs = qMax(s.longestExchangeUs, a.exchangeUs);
    }
    JournalEntry e;
    e.attempt = a;
    e.atUs = a.atUs;
    push(std::move(e));
}

void Journal::note(qint64 atUs, const QString& text, Level level)
{
    std::lock_guard<std::mutex> lock(mutex_);
    JournalEntry e;
    e.note = text;
    e.level = level;
    e.atUs = atUs;
    push(std::move(e));
}

void Journal::pass(qint64 us)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.passes;
    stats_.lastPassUs = us;
    stats_.longestPassUs = qMax(stats_.longestPassUs, us);
}

void Journal::link(bool up, bool reopened)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a change from up to down is a loss: repeated down reports add nothing, nor does one
    // before the first up.
    if (stats_.linkUp && !up)
        ++stats_.linkLosses;
    if (up && reopened)
        ++stats_.reopens;
    stats_.linkUp = up;
}

void Journal::settled(qint64 bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.settles;
    stats_.discardedBytes += bytes;
}

void Journal::notified()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.notifies;
}

void Journal::onceDone()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.onceDone;
}

Stats Journal::stats() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    Stats s = stats_;
    // A copy of its own, made under the lock: a shared map would be written
    // in place by the loop's next attempt once the reader let go of it,
    // with nothing ordering that after the reader's last look.
    s.perCode.detach();
    return s;
}

QVector<JournalEntry> Journal::take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    QVector<JournalEntry> out;
    out.swap(entries_);
    return out;
}

QString counted(qint64 n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

QString resultName(int code)
{
    if (code == 0)
        return QStringLiteral("retry");
    if (code == 1)
        return QStringLiteral("accepted");
    if (code == 100)
        return QStringLiteral("accepted, remote");
    struct Block {
        int base;
        const char* name;
    };
    static const Block blocks[] = {
        {10, "bad reply"},          {40, "no reply"},          {70, "wrong length"},
        {110, "remote bad reply"},  {140, "remote no reply"},  {170, "remote wrong length"},
    };
    // The base itself lies outside its block: 41 to 52 give "no reply", while 40 and 53 fall
    // through to "other".
    for (const Block& b : blocks)
        if (code > b.base && code <= b.base + 12)
            return QString::fromLatin1(b.name);
    return QStringLiteral("other");
}

}  // namespace host

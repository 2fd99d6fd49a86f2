#include "sim/session.h"

#include <chrono>

#include "sim/framer.h"
#include "sim/handler.h"

namespace xgtsim {

namespace {
// A peer that streams without reading replies cannot make the buffer grow
// without end: the oldest input goes first.
const int kMaxBuffered = 1 << 16;
}  // namespace

qint64 monotonicUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

Session::Session(Plc& plc, const SessionConfig& config)
    : plc_(plc), config_(config), faults_(config.faults)
{
}

void Session::receive(const QByteArray& bytes, qint64 nowUs)
{
    if (bytes.isEmpty())
        return;
    rx_.append(bytes);
    if (rx_.size() > kMaxBuffered) {
        stats_.skipped += quint64(rx_.size() - kMaxBuffered);
        rx_.remove(0, rx_.size() - kMaxBuffered);
    }
    quietSinceUs_ = nowUs;
    process(nowUs);
}

void Session::count(unsigned faults)
{
    stats_.dropped += (faults & FaultDrop) != 0;
    stats_.garbage += (faults & FaultGarbage) != 0;
    stats_.corrupted += (faults & FaultCorrupt) != 0;
    stats_.truncated += (faults & FaultTruncate) != 0;
    stats_.delayed += (faults & FaultDelay) != 0;
}

// Frame and answer requests until one reply is waiting to go out.
void Session::process(qint64 nowUs)
{
    while (tx_.isEmpty() && !rx_.isEmpty()) {
        FrameScan scan = scanRequest(rx_);
        if (scan.kind == FrameScan::Garbage) {
            stats_.skipped += quint64(scan.length);
            rx_.remove(0, scan.length);
            continue;
        }
        if (scan.kind == FrameScan::Incomplete) {
            if (nowUs - quietSinceUs_ >= qint64(config_.gapMs) * 1000) {
                stats_.skipped += quint64(rx_.size());
                rx_.clear();
            }
            return;
        }
        QByteArray request = rx_.left(scan.length);
        rx_.remove(0, scan.length);
        ++stats_.requests;
        QByteArray reply = handleRequest(request, plc_);
        if (reply.isEmpty()) {
            ++stats_.unanswered;
            continue;
        }
        ++stats_.replies;
        FaultOutcome out = faults_.apply(reply);
        count(out.faults);
        if (out.bytes.isEmpty())
            continue;
        tx_ = out.bytes;
        txSent_ = 0;
        txStartUs_ = nowUs + qint64(out.delayMs) * 1000;
    }
}

// Byte i of a paced reply is written when it would have fully arrived.
qint64 Session::dueUs(int index) const
{
    if (config_.paceBaud <= 0)
        return txStartUs_;
    return txStartUs_ + (qint64(index) + 1) * 10000000 / config_.paceBaud;
}

QByteArray Session::takeDue(qint64 nowUs)
{
    QByteArray out;
    for (;;) {
        process(nowUs);
        if (tx_.isEmpty())
            break;
        int end = txSent_;
        while (end < tx_.size() && dueUs(end) <= nowUs)
            ++end;
        if (end == txSent_)
            break;
        out.append(tx_.constData() + txSent_, end - txSent_);
        txSent_ = end;
        if (txSent_ < tx_.size())
            break;
        tx_.clear();
        txSent_ = 0;
        quietSinceUs_ = qMax(quietSinceUs_, nowUs);
    }
    return out;
}

qint64 Session::nextEventUs() const
{
    if (!tx_.isEmpty())
        return dueUs(txSent_);
    if (!rx_.isEmpty())
        return quietSinceUs_ + qint64(config_.gapMs) * 1000;
    return -1;
}

void Session::reset()
{
    rx_.clear();
    tx_.clear();
    txSent_ = 0;
}

QByteArray statsLine(const SessionStats& s)
{
    return QByteArray("xgt-sim: requests ") + QByteArray::number(s.requests) + " replies " +
           QByteArray::number(s.replies) + " unanswered " + QByteArray::number(s.unanswered) +
           " skipped-bytes " + QByteArray::number(s.skipped) + " dropped " +
           QByteArray::number(s.dropped) + " garbage " + QByteArray::number(s.garbage) +
           " corrupted " + QByteArray::number(s.corrupted) + " truncated " +
           QByteArray::number(s.truncated) + " delayed " + QByteArray::number(s.delayed);
}

}  // namespace xgtsim

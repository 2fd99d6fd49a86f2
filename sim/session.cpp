/*
 * Turns a stream of input bytes into timed reply bytes for one link. receive collects input in
 * rx_, and process cuts requests from it, has them answered, passes each reply through the fault
 * injector and parks the result in tx_. takeDue hands out the part of tx_ whose time has come and
 * calls process again once a reply is finished, so a request that waited is answered then.
 * nextEventUs tells the caller when to come back. The times passed in must all come from one
 * clock, since they are compared with stored ones.
 */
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
    // With 65530 bytes held and 10 more arriving, the oldest 4 are removed and counted as skipped.
    if (rx_.size() > kMaxBuffered) {
        stats_.skipped += quint64(rx_.size() - kMaxBuffered);
        rx_.remove(0, rx_.size() - kMaxBuffered);
    }
    // Set before process runs, so a partial request is measured from its newest byte.
    quietSinceUs_ = nowUs;
    process(nowUs);
}

void Session::count(const FaultOutcome& out)
{
    // The faults are bits, so one reply can raise several counters; each comparison adds 0 or 1.
    // Stray bytes are added by their number.
    const unsigned faults = out.faults;
    stats_.dropped += (faults & FaultDrop) != 0;
    stats_.garbage += (faults & FaultGarbage) != 0;
    stats_.corrupted += (faults & FaultCorrupt) != 0;
    stats_.truncated += (faults & FaultTruncate) != 0;
    stats_.delayed += (faults & FaultDelay) != 0;
    stats_.strayBefore += (faults & FaultStrayBefore) != 0;
    stats_.strayInside += (faults & FaultStrayInside) != 0;
    stats_.strayAfter += (faults & FaultStrayAfter) != 0;
    stats_.strayBytes += quint64(out.strays);
}

// Frame and answer requests until one reply is waiting to go out.
void Session::process(qint64 nowUs)
{
    while (tx_.isEmpty() && !rx_.isEmpty()) {
        FrameScan scan = scanRequest(rx_);
        // The scan must give garbage a length above zero, or this loop would not advance.
        if (scan.kind == FrameScan::Garbage) {
            stats_.skipped += quint64(scan.length);
            rx_.remove(0, scan.length);
            continue;
        }
        if (scan.kind == FrameScan::Incomplete) {
            // With gapMs at 100, a partial request is thrown away once 100000 us have passed since
            // quietSinceUs_; until then it stays for more bytes to complete it.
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
        // Counted before the faults are applied, so a reply that is then dropped still counts as a
        // reply.
        ++stats_.replies;
        FaultOutcome out = faults_.apply(reply);
        count(out);
        if (out.bytes.isEmpty())
            continue;
        tx_ = out.bytes;
        txSent_ = 0;
        // For 12 bytes with a trail of 2, the trailing strays start at index 10.
        txTrailFrom_ = out.bytes.size() - out.trail;
        txStartUs_ = nowUs + qint64(out.delayMs) * 1000;
    }
}

// Byte i of a paced reply is written when it would have fully arrived.
// Stray bytes after the reply come behind it after the gap, the way a
// transmitter that lets go of the line late puts them there.
qint64 Session::dueUs(int index) const
{
    qint64 us = txStartUs_;
    if (index >= txTrailFrom_)
        us += config_.faults.strayGapUs;
    // At 9600 baud byte 0 is due 1041 us after the start and byte 1 after 2083 us. Working from
    // the index keeps rounding from adding up, and the 64-bit product is needed because an int
    // would overflow from the 215th byte on.
    if (config_.paceBaud > 0)
        us += (qint64(index) + 1) * 10000000 / config_.paceBaud;
    return us;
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
        // A partial request that came in during the reply gets a fresh gap from here, rather than
        // being dropped at once for its age. The loop then goes on to the next request, whose
        // reply may be due in the same call.
        quietSinceUs_ = qMax(quietSinceUs_, nowUs);
    }
    return out;
}

qint64 Session::nextEventUs() const
{
    // Pending output comes first, because process does not look at rx_ until tx_ is empty.
    if (!tx_.isEmpty())
        return dueUs(txSent_);
    if (!rx_.isEmpty())
        return quietSinceUs_ + qint64(config_.gapMs) * 1000;
    return -1;
}

void Session::reset()
{
    // The counters are kept, so they run on across clients. The two time stamps need no reset:
    // each is set again before it is next used.
    rx_.clear();
    tx_.clear();
    txSent_ = 0;
    txTrailFrom_ = 0;
}

QByteArray statsLine(const SessionStats& s)
{
    return QByteArray("xgt-sim: requests ") + QByteArray::number(s.requests) + " replies " +
           QByteArray::number(s.replies) + " unanswered " + QByteArray::number(s.unanswered) +
           " skipped-bytes " + QByteArray::number(s.skipped) + " dropped " +
           QByteArray::number(s.dropped) + " garbage " + QByteArray::number(s.garbage) +
           " corrupted " + QByteArray::number(s.corrupted) + " truncated " +
           QByteArray::number(s.truncated) + " delayed " + QByteArray::number(s.delayed) +
           " stray-before " + QByteArray::number(s.strayBefore) + " stray-inside " +
           QByteArray::number(s.strayInside) + " stray-after " + QByteArray::number(s.strayAfter) +
           " stray-bytes " + QByteArray::number(s.strayBytes);
}

}  // namespace xgtsim

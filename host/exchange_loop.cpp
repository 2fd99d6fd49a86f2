#include "host/exchange_loop.h"

#include <limits>

namespace host {
namespace {

std::atomic<Journal*> callbackJournal{nullptr};

}  // namespace

void setCallbackJournal(Journal* journal) { callbackJournal.store(journal); }

// Both run on the communication thread with the driver's listMutex held:
// they only count, and never call back into the driver.
void onceReadDone(int, int, int, int)
{
    if (Journal* j = callbackJournal.load())
        j->onceDone();
}

void notify(QList<RW_VAR>*, int, int, LG_XGT_CPU*)
{
    if (Journal* j = callbackJournal.load())
        j->notified();
}

ExchangeLoop::ExchangeLoop(const DriverApi& api, ComInfo* info, Link* link, Clock* clock,
                           Journal* journal, LoopTiming timing)
    : api_(api), info_(info), link_(link), clock_(clock), journal_(journal), t_(timing)
{
    backoffMs_ = t_.reopenMinMs;
    startUs_ = clock_->nowUs();
    passStartUs_ = startUs_;
}

bool ExchangeLoop::open(QString* error)
{
    up_ = link_->open(error);
    journal_->link(up_, false);
    // Told once: a reopen finds the same device as it was.
    for (const QString& note : up_ ? link_->openNotes() : QStringList())
        journal_->note(elapsed(), note, Level::Warn);
    if (up_)
        linkOpened();
    passStartUs_ = clock_->nowUs();
    return up_;
}

void ExchangeLoop::close()
{
    link_->close();
    up_ = false;
}

void ExchangeLoop::run(const std::atomic<bool>& stop)
{
    while (!stop.load() && !ended_)
        step();
}

void ExchangeLoop::step()
{
    if (!up_ && clock_->nowUs() >= nextReopenUs_)
        reopen();
    Protocol* p = api_.ComCommunication();
    const qint64 now = clock_->nowUs();
    if (!p) {
        clock_->sleepUntil(now + qint64(t_.idleMs) * 1000);
        return;
    }
    // The record stays valid only until DataCom ends its exchange: copy first.
    Attempt a;
    a.frame = p->frame.left(qMax(0, p->sendLength));
    a.replyLength = p->replyLength;
    a.request = p->var;
    if (exchangeStartUs_ < 0)
        exchangeStartUs_ = now;
    QByteArray reply;
    if (!sendAndCollect(&a, &reply))
        failWithoutLink(&a);
    a.reply = reply;
    RW_VAR* answer = api_.DataCom(&reply, reply.size());
    a.result = answer ? answer->result : 200;
    finish(&a);
}

bool ExchangeLoop::sendAndCollect(Attempt* a, QByteArray* reply)
{
    if (up_ && settleUs_ >= 0) {
        a->settled = true;
        settle();
    }
    if (!up_)
        return false;
    link_->discardInput();
    const qint64 at = clock_->nowUs();
    a->atUs = at - startUs_;
    QString error;
    if (!link_->write(a->frame, &error)) {
        lost(error);
        return false;
    }
    collect(a, at, reply);
    a->attemptUs = clock_->nowUs() - at;
    return true;
}

// No link: the attempt fails as with a silent PLC, paced by the response
// timeout (or the next reopen), so the driver's retries and give-ups go on
// and the loop never spins.
void ExchangeLoop::failWithoutLink(Attempt* a)
{
    const qint64 at = clock_->nowUs();
    a->linkUp = false;
    a->atUs = at - startUs_;
    clock_->sleepUntil(qMin(at + qint64(t_.timeoutMs) * 1000, qMax(nextReopenUs_, at + 1000)));
    a->attemptUs = clock_->nowUs() - at;
}

void ExchangeLoop::finish(Attempt* a)
{
    const qint64 end = clock_->nowUs();
    a->endUs = end - startUs_;
    if (a->result != 0) {
        a->exchangeUs = end - exchangeStartUs_;
        exchangeStartUs_ = -1;
    }
    if (accepted(a->result)) {
        // The driver counts failures since its last give-up; cleared here,
        // retryLimit counts failures in a row, so sporadic noise hours
        // apart never adds up to a give-up.
        if (t_.failuresInARow)
            info_->retryCount = 0;
        // cycleDone turns 1 after a run of accepted exchanges longer than
        // the read list; set back to 0 it is armed for others to watch. The
        // host's passes are counted by coverage instead: on a noisy line
        // that run may never come while every variable is read.
        if (info_->cycleDone == 1)
            info_->cycleDone = 0;
        // The peer answers: a later loss starts its back-off afresh.
        backoffMs_ = t_.reopenMinMs;
    }
    if (coverage_.apply(*a)) {
        journal_->pass(end - passStartUs_);
        passStartUs_ = end;
        coverage_.reset();
    }
    // A missed or short reply may still be on its way; after any other
    // failure the bytes that came are over once the line is quiet.
    if (!accepted(a->result) && up_ && a->linkUp)
        settleUs_ = a->noReply || a->shortReply ? missQuietUs() : qint64(t_.gapMs) * 1000;
    journal_->attempt(*a);
    watchSilence(*a);
    if (endWhen_ && !ended_)
        ended_ = endWhen_(*a);
}

void ExchangeLoop::linkOpened()
{
    heard_ = false;
    acceptedSinceOpen_ = false;
    silentGiveUps_ = 0;
}

// A line where nothing at all ever answers is most often set up wrong (the
// speed, relay frames or not, the station), not noisy: say what to check.
void ExchangeLoop::watchSilence(const Attempt& a)
{
    if (!a.linkUp)
        return;
    if (!a.received.isEmpty() || !a.reply.isEmpty())
        heard_ = true;
    if (accepted(a.result)) {
        heard_ = false;
        acceptedSinceOpen_ = true;
        silentGiveUps_ = 0;
        return;
    }
    if (a.result == 0 || heard_ || hinted_ || silenceHint_.isEmpty())
        return;
    if (++silentGiveUps_ < silenceLimit_)
        return;
    hinted_ = true;
    journal_->note(elapsed(),
                   QStringLiteral("no reply at all to %1 exchanges since %2: %3")
                       .arg(silentGiveUps_)
                       .arg(acceptedSinceOpen_ ? QStringLiteral("the last accepted reply")
                                               : QStringLiteral("the link opened"),
                            silenceHint_),
                   Level::Warn);
}

// The first replyLength bytes are read as they come, each within the gap
// timeout of the one before; a well-formed reply goes to the driver at once,
// so a clean line runs at its own pace. Anything else is read on until the
// line has been quiet for the gap time, and the reply is looked for in all
// that came.
void ExchangeLoop::collect(Attempt* a, qint64 sentUs, QByteArray* reply)
{
    const int want = a->replyLength;
    if (want < 0) {
        // -1 accepts any length: read until the line goes quiet.
        reply->resize(kMaxReceived);
        const int got = readUntilQuiet(reply->data(), 0, kMaxReceived,
                                       sentUs + qint64(t_.timeoutMs) * 1000);
        reply->truncate(got);
        a->noReply = got == 0;
        return;
    }
    const ReplyShape shape = replyShapeFor(a->frame, a->request, want, info_->remoteMode != 0);
    QByteArray buf(qMax(kMaxReceived, 2 * want + 64), '\0');
    int got = readUntilQuiet(buf.data(), 0, want, sentUs + qint64(t_.timeoutMs) * 1000,
                             std::numeric_limits<qint64>::max());
    if (got == want && isWellFormed(buf.constData(), got, shape)) {
        noteReplyTime(clock_->nowUs() - sentUs);
        *reply = buf.left(got);
        return;
    }
    // The gap timeout already ended a short reply; only a reply of the
    // full length that is not one needs the line to go quiet first.
    if (got == want && up_)
        got = readUntilQuiet(buf.data(), got, buf.size(), clock_->nowUs() + qint64(t_.gapMs) * 1000);
    a->noReply = got == 0;
    a->shortReply = got > 0 && got < want;
    a->received = buf.left(got);
    const int at = locateReply(a->received, shape);
    if (at >= 0) {
        *reply = a->received.mid(at, want);
        a->strayBytes = got - want;
    } else {
        // No reply in it: the driver gets the real length, and never a
        // window of the expected length that is not a reply.
        *reply = a->received.left(got == want ? want - 1 : got);
    }
}

// Reads into buf from `from` on until the line has been quiet for the gap
// time after the last byte (or nothing came by firstDeadline), the buffer is
// full, or hardEnd passes.
int ExchangeLoop::readUntilQuiet(char* buf, int from, int cap, qint64 firstDeadline, qint64 hardEnd)
{
    if (hardEnd < 0)
        hardEnd = firstDeadline + qint64(t_.timeoutMs) * 1000;
    int got = from;
    qint64 deadline = firstDeadline;
    QString error;
    while (got < cap) {
        const int n = link_->read(buf + got, cap - got, qMin(deadline, hardEnd), &error);
        if (n < 0) {
            lost(error);
            break;
        }
        if (n == 0)
            break;
        got += n;
        deadline = clock_->nowUs() + qint64(t_.gapMs) * 1000;
    }
    return got;
}

void ExchangeLoop::noteReplyTime(qint64 us) { longestReplyUs_ = qMax(longestReplyUs_, us); }

// How long the line must stay quiet after a missed or short reply, so that a
// reply still on its way is drained rather than taken for the next frame's.
// --settle-ms fixes it; otherwise twice the slowest whole reply the link has
// shown plus the gap time, never more than the response timeout, and the
// response timeout itself until the link has shown a reply.
qint64 ExchangeLoop::missQuietUs() const
{
    if (t_.settleMs >= 0)
        return qint64(t_.settleMs) * 1000;
    const qint64 timeout = qint64(t_.timeoutMs) * 1000;
    if (longestReplyUs_ < 0)
        return timeout;
    return qMin(timeout, 2 * longestReplyUs_ + qint64(t_.gapMs) * 1000);
}

// Reads and drops bytes until the line has been quiet for the wait chosen
// after the failed attempt, so that whatever was still on its way is never
// taken for the reply to the next frame. A line that never goes quiet is
// given up on after four times that wait.
void ExchangeLoop::settle()
{
    const qint64 wait = settleUs_;
    settleUs_ = -1;
    const qint64 hardEnd = clock_->nowUs() + 4 * wait;
    qint64 quietUntil = clock_->nowUs() + wait;
    qint64 dropped = 0;
    char buf[256];
    QString error;
    while (true) {
        const int n = link_->read(buf, sizeof buf, qMin(quietUntil, hardEnd), &error);
        if (n < 0) {
            lost(error);
            break;
        }
        if (n == 0)
            break;
        dropped += n;
        quietUntil = clock_->nowUs() + wait;
        if (clock_->nowUs() >= hardEnd)
            break;
    }
    if (dropped > 0)
        heard_ = true;
    journal_->settled(dropped);
}

void ExchangeLoop::lost(const QString& why)
{
    link_->close();
    up_ = false;
    settleUs_ = -1;
    // The wait grows across losses until an exchange is accepted, so a peer
    // that takes the connection and drops it at once is not hammered.
    const int wait = backoffMs_;
    backoffMs_ = qMin(backoffMs_ * 2, t_.reopenMaxMs);
    nextReopenUs_ = clock_->nowUs() + qint64(wait) * 1000;
    journal_->link(false, false);
    journal_->note(elapsed(), QStringLiteral("link lost: %1; reopening in %2 ms").arg(why).arg(wait),
                   Level::Warn);
}

void ExchangeLoop::reopen()
{
    QString error;
    if (link_->open(&error)) {
        up_ = true;
        linkOpened();
        journal_->link(true, true);
        journal_->note(elapsed(), QStringLiteral("link reopened: %1").arg(link_->describe()));
        return;
    }
    const int wait = backoffMs_;
    backoffMs_ = qMin(backoffMs_ * 2, t_.reopenMaxMs);
    nextReopenUs_ = clock_->nowUs() + qint64(wait) * 1000;
    journal_->note(elapsed(), QStringLiteral("reopen failed: %1; next try in %2 ms").arg(error).arg(wait),
                   Level::Warn);
}

}  // namespace host

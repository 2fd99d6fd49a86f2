#include "host/exchange_loop.h"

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
    if (t_.settleMs < 0)
        t_.settleMs = t_.timeoutMs;
    backoffMs_ = t_.reopenMinMs;
    startUs_ = clock_->nowUs();
    passStartUs_ = startUs_;
}

bool ExchangeLoop::open(QString* error)
{
    up_ = link_->open(error);
    journal_->link(up_, false);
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
    while (!stop.load())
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
    if (up_ && settleDue_) {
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
    collect(a->replyLength, at, reply);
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
    // cycleDone turns 1 after a run of accepted exchanges longer than the
    // read list; setting it back to 0 arms the count for the next pass.
    if (accepted(a->result)) {
        if (info_->cycleDone == 1) {
            journal_->pass(end - passStartUs_);
            passStartUs_ = end;
            info_->cycleDone = 0;
        }
    } else {
        passStartUs_ = end;
    }
    journal_->attempt(*a);
}

void ExchangeLoop::collect(int replyLength, qint64 sentUs, QByteArray* reply)
{
    // -1 accepts any length: read until the line goes quiet.
    const int cap = replyLength >= 0 ? replyLength : 1024;
    reply->resize(cap);
    int got = 0;
    qint64 deadline = sentUs + qint64(t_.timeoutMs) * 1000;
    QString error;
    while (got < cap) {
        const int n = link_->read(reply->data() + got, cap - got, deadline, &error);
        if (n < 0) {
            lost(error);
            break;
        }
        if (n == 0)
            break;
        got += n;
        deadline = clock_->nowUs() + qint64(t_.gapMs) * 1000;
    }
    reply->truncate(got);
    // A reply that did not arrive in time may still be on its way, and the
    // protocol cannot tell it from the reply to the next frame.
    if (up_ && (got == 0 || (replyLength >= 0 && got < cap)))
        settleDue_ = true;
}

// Reads and drops bytes until the line has been quiet for settleMs, so that
// a reply arriving up to timeoutMs + settleMs after its frame is never taken
// for the reply to the next one. A line that never goes quiet is given up on
// after four times that wait.
void ExchangeLoop::settle()
{
    settleDue_ = false;
    const qint64 wait = qint64(t_.settleMs) * 1000;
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
    journal_->settled(dropped);
}

void ExchangeLoop::lost(const QString& why)
{
    link_->close();
    up_ = false;
    settleDue_ = false;
    backoffMs_ = t_.reopenMinMs;
    nextReopenUs_ = clock_->nowUs() + qint64(backoffMs_) * 1000;
    journal_->link(false, false);
    journal_->note(elapsed(), QStringLiteral("link lost: %1; reopening in %2 ms").arg(why).arg(backoffMs_));
}

void ExchangeLoop::reopen()
{
    QString error;
    if (link_->open(&error)) {
        up_ = true;
        backoffMs_ = t_.reopenMinMs;
        journal_->link(true, true);
        journal_->note(elapsed(), QStringLiteral("link reopened: %1").arg(link_->describe()));
        return;
    }
    backoffMs_ = qMin(backoffMs_ * 2, t_.reopenMaxMs);
    nextReopenUs_ = clock_->nowUs() + qint64(backoffMs_) * 1000;
    journal_->note(elapsed(),
                   QStringLiteral("reopen failed: %1; next try in %2 ms").arg(error).arg(backoffMs_));
}

}  // namespace host

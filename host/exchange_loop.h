// The host's communication loop: ComCommunication, send, collect the reply
// by its timeouts, DataCom, and so on, over any Link. It runs on one thread.
#ifndef XGT_HOST_EXCHANGE_LOOP_H
#define XGT_HOST_EXCHANGE_LOOP_H

#include <atomic>

#include "host/driver_api.h"
#include "host/journal.h"
#include "host/link.h"
#include "host/reply_framer.h"

namespace host {

struct LoopTiming {
    int timeoutMs = 500;      // wait for the first byte of a reply
    int gapMs = 50;           // wait for each further byte
    int settleMs = -1;        // quiet line wanted after a missed reply; <0: learned
    bool failuresInARow = true;  // clear ComInfo.retryCount after each accepted exchange
    int idleMs = 10;          // wait when there is nothing to send
    int reopenMinMs = 100;    // first wait before reopening a lost link
    int reopenMaxMs = 5000;   // the wait doubles up to this
};

class ExchangeLoop {
public:
    ExchangeLoop(const DriverApi& api, ComInfo* info, Link* link, Clock* clock, Journal* journal,
                 LoopTiming timing);

    // The first opening of the link. A failure here is final: the caller
    // reports it and stops; later losses are reopened by step().
    bool open(QString* error);
    // One attempt, or one short idle wait when there is nothing to send.
    void step();
    void run(const std::atomic<bool>& stop);
    void close();

    bool linkUp() const { return up_; }
    // The loop's time origin on its clock; Attempt times count from it.
    qint64 startUs() const { return startUs_; }

private:
    bool sendAndCollect(Attempt* a, QByteArray* reply);
    void failWithoutLink(Attempt* a);
    void finish(Attempt* a);
    void collect(Attempt* a, qint64 sentUs, QByteArray* reply);
    int readUntilQuiet(char* buf, int from, int cap, qint64 firstDeadline);
    void noteReplyTime(qint64 us);
    qint64 missQuietUs() const;
    void settle();
    void lost(const QString& why);
    void reopen();
    qint64 elapsed() { return clock_->nowUs() - startUs_; }

    DriverApi api_;
    ComInfo* info_;
    Link* link_;
    Clock* clock_;
    Journal* journal_;
    LoopTiming t_;
    qint64 startUs_;
    bool up_ = false;
    int backoffMs_;
    qint64 nextReopenUs_ = 0;
    qint64 settleUs_ = -1;          // quiet wanted before the next frame; -1: none
    qint64 longestReplyUs_ = -1;    // slowest well-formed reply, send to last byte
    qint64 exchangeStartUs_ = -1;
    qint64 passStartUs_;

    // What one attempt reads at most beyond its reply.
    static constexpr int kMaxReceived = 1024;
};

// The two driver callbacks, reporting into one journal (null: none).
void setCallbackJournal(Journal* journal);
void onceReadDone(int callbackArg, int connNo, int userTag, int status);
void notify(QList<RW_VAR>* list, int connNo, int one, LG_XGT_CPU* driver);

}  // namespace host

#endif

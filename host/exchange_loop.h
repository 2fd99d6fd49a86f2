// The host's communication loop: ComCommunication, send, collect the reply
// by its timeouts, DataCom, and so on, over any Link. It runs on one thread.
#ifndef XGT_HOST_EXCHANGE_LOOP_H
#define XGT_HOST_EXCHANGE_LOOP_H

#include <atomic>
#include <functional>

#include "host/driver_api.h"
#include "host/journal.h"
#include "host/link.h"
#include "host/read_coverage.h"
#include "host/reply_framer.h"

namespace host {

struct LoopTiming {
    int timeoutMs = 500;      // wait for the first byte of a reply
    int gapMs = 50;           // wait for each further byte
    int settleMs = -1;        // quiet line wanted after a missed reply; <0: learned
    bool failuresInARow = true;  // clear ComInfo.retryCount after each accepted exchange
    int idleMs = 10;          // wait when there is nothing to send
    int reopenMinMs = 100;    // first wait before reopening a lost link
    int reopenMaxMs = 5000;   // the wait doubles up to this, until an exchange is accepted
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
    // Steps until stop is set or the end condition holds.
    void run(const std::atomic<bool>& stop);
    void close();

    // Counts a pass each time every variable has been read at least once;
    // without it no passes are counted. Call before run().
    void countPasses(ReadCoverage coverage) { coverage_ = std::move(coverage); }
    // Called on the loop's thread with each attempt; once it returns true,
    // run() returns and ended() holds. Call before run().
    void endWhen(std::function<bool(const Attempt&)> done) { endWhen_ = std::move(done); }
    bool ended() const { return ended_; }
    // Told once, as a warning, when `exchanges` exchanges in a row were
    // given up with not one byte received since the link opened or since the
    // last accepted reply: what to check. Empty: never told.
    void hintOnSilence(QString hint, int exchanges = 3)
    {
        silenceHint_ = std::move(hint);
        silenceLimit_ = exchanges;
    }

    bool linkUp() const { return up_; }
    // The loop's time origin on its clock; Attempt times count from it.
    qint64 startUs() const { return startUs_; }

private:
    bool sendAndCollect(Attempt* a, QByteArray* reply);
    void failWithoutLink(Attempt* a);
    void finish(Attempt* a);
    void collect(Attempt* a, qint64 sentUs, QByteArray* reply);
    // hardEnd defaults to one response timeout after firstDeadline, which cuts
    // a line that never goes quiet.
    int readUntilQuiet(char* buf, int from, int cap, qint64 firstDeadline, qint64 hardEnd = -1);
    void noteReplyTime(qint64 us);
    qint64 missQuietUs() const;
    void settle();
    void lost(const QString& why);
    void reopen();
    void linkOpened();
    void watchSilence(const Attempt& a);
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
    ReadCoverage coverage_;
    std::function<bool(const Attempt&)> endWhen_;
    bool ended_ = false;

    QString silenceHint_;
    int silenceLimit_ = 3;
    bool heard_ = false;            // a byte came since the link opened or the last accepted reply
    bool acceptedSinceOpen_ = false;
    int silentGiveUps_ = 0;
    bool hinted_ = false;

    // What one attempt reads at most beyond its reply.
    static constexpr int kMaxReceived = 1024;
};

// The two driver callbacks, reporting into one journal (null: none).
void setCallbackJournal(Journal* journal);
void onceReadDone(int callbackArg, int connNo, int userTag, int status);
void notify(QList<RW_VAR>* list, int connNo, int one, LG_XGT_CPU* driver);

}  // namespace host

#endif

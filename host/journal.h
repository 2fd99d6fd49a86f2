// What the exchange loop records: every attempt with its frame, reply and
// result, link events, and the running statistics. The loop writes it on
// the communication thread; screens, the trace and the summary read it.
#ifndef XGT_HOST_JOURNAL_H
#define XGT_HOST_JOURNAL_H

#include <QtCore/QMap>
#include <QtCore/QVector>
#include <mutex>

#include "driver/lg_xgt_cpu.h"

namespace host {

struct Attempt {
    qint64 atUs = 0;          // when the frame went out, from the loop's start
    qint64 endUs = 0;         // when DataCom returned, from the loop's start
    QByteArray frame;         // the bytes sent
    QByteArray reply;         // the bytes handed to DataCom
    int replyLength = 0;      // what the frame expected
    RW_VAR request;           // the frame's copy of its request
    int result = 0;           // answer.result of DataCom
    qint64 attemptUs = 0;     // send to the end of the reply (or its timeout)
    qint64 exchangeUs = -1;   // first send of the exchange to its end; -1 while it repeats
    bool linkUp = true;       // false: the link was down, nothing was sent
    bool settled = false;     // the line was let go quiet before this frame
    bool noReply = false;     // nothing came
    bool shortReply = false;  // fewer bytes than a reply, then silence
    QByteArray received;      // all that came, when it was not one clean reply
    int strayBytes = 0;       // bytes of received around the reply located in it
};

// How much a message matters, for logs: an event, something to look at, a
// failure.
enum class Level { Info, Warn, Error };

struct JournalEntry {
    Attempt attempt;          // valid when note is empty
    QString note;             // a link event
    Level level = Level::Info;  // of the note
    qint64 atUs = 0;
    qint64 wallMs = 0;        // wall clock when recorded, ms since the epoch
};

struct Stats {
    qint64 attempts = 0;      // frames handed out by ComCommunication
    qint64 exchanges = 0;     // exchanges that ended (accepted or given up)
    qint64 retries = 0;       // attempts answered with result 0
    qint64 givenUp = 0;       // exchanges that ended with an error code
    QMap<int, qint64> perCode;
    qint64 lastExchangeUs = -1;
    qint64 longestExchangeUs = -1;
    qint64 passes = 0;        // passes in which every variable was read at least once
    qint64 lastPassUs = -1;
    qint64 longestPassUs = -1;
    qint64 linkLosses = 0;
    qint64 reopens = 0;
    bool linkUp = false;
    qint64 settles = 0;       // waits for a quiet line after a missed reply
    qint64 discardedBytes = 0;  // late or stray bytes dropped by those waits
    qint64 strayBytes = 0;    // bytes around a reply, dropped when it was located
    qint64 notifies = 0;      // notifyCallback calls
    qint64 onceDone = 0;      // onceReadDoneCallback calls
    qint64 dropped = 0;       // entries the readers did not take in time
};

class Journal {
public:
    explicit Journal(int maxEntries = 100000) : max_(maxEntries) {}

    void attempt(const Attempt& a);
    void note(qint64 atUs, const QString& text, Level level = Level::Info);
    void pass(qint64 us);
    void link(bool up, bool reopened);
    void settled(qint64 bytes);
    void notified();
    void onceDone();

    Stats stats() const;
    QVector<JournalEntry> take();

private:
    void push(JournalEntry e);

    mutable std::mutex mutex_;
    Stats stats_;
    QVector<JournalEntry> entries_;
    int max_;
};

// True for the result codes that accept an exchange.
inline bool accepted(int code) { return code == 1 || code == 100; }

// A short name for a result code: "accepted", "no reply", ...
QString resultName(int code);

// "1 word", "2 words": a count with its noun in the right number.
QString counted(qint64 n, const char* one, const char* many);

}  // namespace host

#endif

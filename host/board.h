// What the screens know about each variable and each screen write: which
// exchanges covered it and how they ended. It is fed the journal's attempts
// in order and never takes part in an exchange.
#ifndef XGT_HOST_BOARD_H
#define XGT_HOST_BOARD_H

#include <QtCore/QBitArray>
#include <QtCore/QVector>

#include "host/journal.h"
#include "host/var_file.h"

namespace host {

// Screen writes carry this requester number; their result codes therefore
// read 12, 42, 72 when given up, apart from the cyclic reads' 11, 41, 71.
constexpr int kWriteConnNo = 1;

struct VarState {
    HostVariable var;
    int station = 0;          // the station its requests carry
    QBitArray readOk;         // per word: an accepted read covered it
    QBitArray readEnded;      // per word: a read covering it ended at least once
    int lastResult = -1;      // last final code of an exchange touching it
    qint64 lastOkUs = -1;     // end of the last accepted read of all of it, loop time; -1: none
    bool everRead() const { return readOk.count(true) == readOk.size(); }
    bool passed() const { return readEnded.count(true) == readEnded.size(); }
};

struct WriteOrder {
    QString text;             // "name=value" as given
    int var = -1;             // index into the board's variables
    QByteArray data;          // screen byte string for SetRegisterData
    int count = 0;            // words or bits written
    int tag = 0;              // userTag of its requests
    int pieces = 0;           // requests the driver makes of it
    int acceptedPieces = 0;
    bool queued = false;
    qint64 queuedUs = 0;      // on the loop's time scale
    bool done = false;
    bool ok = false;
    int lastResult = -1;
    QString outcome;          // "accepted", "given up (42 no reply)", ...
};

class Board {
public:
    Board(QVector<HostVariable> vars, bool multiStation, int defaultStation);

    // Parses "NAME=VALUE[,VALUE...]" into a write order; false with a message.
    // maxWriteWords is the driver's split of screen writes.
    bool addWrite(const QString& order, int maxWriteWords, QString* error);

    // Feeds one attempt; returns the indexes of writes that ended with it.
    QVector<int> apply(const Attempt& a);

    bool allPassed() const;   // every variable's read ended at least once
    bool allRead() const;     // every variable read successfully
    bool writesDone() const;
    bool writesOk() const;
    // Where --once ends: every variable read (a given-up read does not
    // count) and every write ended.
    bool onceDone() const { return allRead() && writesDone(); }
    QStringList unread() const;

    bool multiStation() const { return multiStation_; }
    QVector<VarState>& vars() { return vars_; }
    const QVector<VarState>& vars() const { return vars_; }
    // Drops an ended write order (the panel's, once answered), so that a long
    // run of writes does not grow the list every attempt walks.
    void forgetWrite(int index) { writes_.remove(index); }
    QVector<WriteOrder>& writes() { return writes_; }
    const QVector<WriteOrder>& writes() const { return writes_; }

private:
    bool multiStation_;
    QVector<VarState> vars_;
    QVector<WriteOrder> writes_;
    int nextTag_ = 1;         // userTags stay unique when orders are forgotten
};

}  // namespace host

#endif

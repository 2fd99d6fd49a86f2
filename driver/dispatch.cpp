// Reply dispatch: judge the reply to the frame in flight, store its data,
// and decide between accepted, repeat and given up.
#include "driver/driver_private.h"
#include "link/link_private.h"

#include <algorithm>
#include <climits>

using namespace xgt;

namespace {

// The result codes of an accepted exchange, on the local and remote paths.
constexpr int kAcceptedCode = 1;
constexpr int kRemoteAcceptedCode = 100;

// The relayTarget of a remote request whose reply is stored like a local one.
constexpr int kRelayTargetStores = -1;

// Outcomes, turned into result codes by GetDriverReturnValue.
enum Outcome {
    Accepted = 0,
    BadReply = 1,
    NoReply = 2,
    WrongLength = 3,
    RemoteAccepted = 4,
    RemoteBadReply = 5,
    RemoteNoReply = 6,
    RemoteWrongLength = 7,
};

// The length tests both paths make before the reply check; -1 if they pass.
int lengthOutcome(int length, int noReply, int wrongLength)
{
    const int expected = PLC_driver.protocolList.first().replyLength;
    if (length == 0 && expected != 0)
        return noReply;
    if (length != expected && expected != -1)
        return wrongLength;
    return -1;
}

void storeReply(QByteArray* reply)
{
    QMutexLocker lock(&PLC_driver.dataMutex);
    SaveToLocalDataErea(reply);
}

template <class Pred>
void removeWhere(QList<RW_VAR>& list, Pred pred)
{
    list.erase(std::remove_if(list.begin(), list.end(), pred), list.end());
}

// The list the request in flight came from, or null before the first.
QList<RW_VAR>* listInFlight()
{
    LG_XGT_CPU& d = PLC_driver;
    switch (d.currentList) {
    case kReadList: return &d.readList;
    case kWriteList: return &d.writeList;
    case kOnceReadList: return &d.onceReadList;
    default: return nullptr;
    }
}

// Ends the request at the head of the list it came from (listMutex held).
// When that list was emptied or, for readList, rebuilt meanwhile, its head is
// not the request in flight: the answer is filled from the frame's own copy,
// so it and notifyCallback still name the exchange that ended, and the new
// list keeps its order.
void finishRequest(bool local, bool givenUp, const RW_VAR& inFlight)
{
    LG_XGT_CPU& d = PLC_driver;
    QList<RW_VAR>* list = listInFlight();
    if (!list)
        return;
    const bool cyclic = d.currentList == kReadList;
    if (list->isEmpty() || (cyclic && readListReplaced)) {
        passRetValue(inFlight, d.answer);
        return;
    }
    if (d.currentList == kOnceReadList && local)
        reportIfLastPiece(*list, givenUp ? kOnceReadFailed : kOnceReadDone);
    passRetValue(list->first(), d.answer);
    if (cyclic)
        rotateHead(*list);
    else
        list->removeFirst();
}

// After a give-up: the failed station's pending writes and once-reads go
// (multi-station), or all of them.
void dropPending(int station)
{
    LG_XGT_CPU& d = PLC_driver;
    if (settings().multiStation) {
        auto ofStation = [station](const RW_VAR& v) { return v.station == station; };
        removeWhere(d.onceReadList, ofStation);
        removeWhere(d.writeList, ofStation);
    } else {
        d.onceReadList.clear();
        d.writeList.clear();
    }
}

}  // namespace

int GetDriverReturnValue(int outcome)
{
    switch (outcome) {
    case Accepted: return kAcceptedCode;
    case BadReply: return SwitchErrorReturn(10);
    case NoReply: return SwitchErrorReturn(40);
    case WrongLength: return SwitchErrorReturn(70);
    case RemoteAccepted: return kRemoteAcceptedCode;
    case RemoteBadReply: return SwitchErrorReturn(110);
    case RemoteNoReply: return SwitchErrorReturn(140);
    case RemoteWrongLength: return SwitchErrorReturn(170);
    default: return 200;
    }
}

// base + 1 + the connNo of the request in flight when it lies in 0..11.
int SwitchErrorReturn(int base)
{
    const QList<Protocol>& p = PLC_driver.protocolList;
    const int connNo = p.isEmpty() ? 0 : p.first().var.connNo;
    return base + 1 + (connNo >= 0 && connNo <= 11 ? connNo : 0);
}

int DealDataOfLocalArea(QByteArray* reply, int length)
{
    if (PLC_driver.protocolList.isEmpty())
        return GetDriverReturnValue(BadReply);
    int outcome = lengthOutcome(length, NoReply, WrongLength);
    if (outcome < 0) {
        switch (CheckGetData(reply, length)) {
        case kGoodReadReply: storeReply(reply); outcome = Accepted; break;
        case kGoodWriteReply: outcome = Accepted; break;
        default: outcome = BadReply; break;
        }
    }
    return GetDriverReturnValue(outcome);
}

int DealDataOfRemoteArea(QByteArray* reply, int length)
{
    if (PLC_driver.protocolList.isEmpty())
        return GetDriverReturnValue(RemoteBadReply);
    int outcome = lengthOutcome(length, RemoteNoReply, RemoteWrongLength);
    if (outcome < 0) {
        const int check = CheckGetData(reply, length);
        if (check != kGoodReadReply && check != kGoodWriteReply) {
            outcome = RemoteBadReply;
        } else if (PLC_driver.protocolList.first().var.relayTarget == kRelayTargetStores) {
            storeReply(reply);
            outcome = Accepted;
        } else {
            outcome = RemoteAccepted;
        }
    }
    return GetDriverReturnValue(outcome);
}

RW_VAR* DataCom(QByteArray* reply, int length)
{
    LG_XGT_CPU& d = PLC_driver;
    d.answer.result = kAcceptedCode;  // what a call with nothing in flight answers
    if (d.protocolList.isEmpty())
        return &d.answer;

    ComInfo& c = settings();
    const bool local = d.protocolList.first().var.linkId == c.localLinkId;
    const int code = local ? DealDataOfLocalArea(reply, length) : DealDataOfRemoteArea(reply, length);

    // Up to listMutex only state of this thread changes.
    const bool accepted = code == kAcceptedCode || code == kRemoteAcceptedCode;
    Protocol inFlight;  // kept until the exchange is over
    if (accepted) {
        setLinkFailed(false);
        inFlight = std::move(d.protocolList.first());
        d.protocolList.removeFirst();
        ++c.framesDone;
    } else {
        setLinkFailed(true);
        if (c.retryCount < INT_MAX)
            ++c.retryCount;
    }

    QMutexLocker lock(&d.listMutex);
    if (accepted) {
        if (c.framesDone < c.framesExpected) {
            d.answer.result = code;
            return &d.answer;
        }
        if (c.cycleDone == 0 && local && ++d.readPass > d.readList.size()) {
            d.readPass = 0;
            c.cycleDone = 1;
        }
    } else {
        d.readPass = 0;
        c.cycleDone = 0;
        if (c.retryCount <= c.retryLimit) {
            d.answer.result = 0;
            return &d.answer;
        }
        c.retryCount = 0;
        inFlight = std::move(d.protocolList.first());
        d.protocolList.clear();
    }

    // The exchange is over: accepted, or given up once the retries ran out.
    const bool givenUp = !accepted;
    finishRequest(local, givenUp, inFlight.var);
    if (givenUp) {
        notifyHost(d.answer.connNo);
        dropPending(d.answer.station);
    }
    d.answer.result = code;
    return &d.answer;
}

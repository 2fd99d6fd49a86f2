// The communication cycle: which request goes out next.
#include "driver/driver_private.h"

using namespace xgt;

bool xgt::readListReplaced = false;

void xgt::rotateHead(QList<RW_VAR>& list)
{
    // Moving the element's pointer copies nothing, but QList shifts every
    // pointer once its array is full, so long lists take the head out and
    // append it instead: a copy, but a constant cost.
    if (list.size() <= 64)
        list.move(0, list.size() - 1);
    else
        list.append(list.takeFirst());
}

namespace {

constexpr int kBurst = 4;  // a burst may go on while its counter is 0..4

void buildRead(RW_VAR* head)
{
    if (settings().remoteMode)
        Remote_ReadVar(head);
    else
        ReadRegister(head);
}

// A request that no builder turns into a frame (a type without an area
// outside relay mode, a count that does not fit the frame) would hold up its
// queue for ever. It is retired at its turn and the host hears of it as of a
// given-up exchange: a write or once-read leaves its queue, a cyclic read
// moves to the end of readList. Returns false when the walk should stop.
bool retireUnbuilt(int& readsTried)
{
    LG_XGT_CPU& d = PLC_driver;
    switch (d.currentList) {
    case kWriteList:
        // Its turn has told the host already.
        d.writeList.removeFirst();
        return true;
    case kOnceReadList: {
        const int connNo = d.onceReadList.first().connNo;
        if (d.onceReadList.first().linkId == settings().localLinkId)
            reportIfLastPiece(d.onceReadList, kOnceReadFailed);
        d.onceReadList.removeFirst();
        notifyHost(connNo);
        return true;
    }
    default: {
        const int connNo = d.readList.first().connNo;
        rotateHead(d.readList);
        notifyHost(connNo);
        return ++readsTried < d.readList.size();
    }
    }
}

// Picks the next request and has it built; caller holds listMutex.
void chooseAndBuild()
{
    LG_XGT_CPU& d = PLC_driver;
    int readsTried = 0;
    for (;;) {
        if (!d.writeList.isEmpty() && d.writeBurst <= kBurst) {
            d.currentList = kWriteList;
            takeWriteTurn(d.writeList.first(), settings().remoteMode ? Wire::Relay : Wire::Link);
            ++d.writeBurst;
        } else if (!d.onceReadList.isEmpty() && d.onceBurst <= kBurst) {
            d.currentList = kOnceReadList;
            buildRead(&d.onceReadList.first());
            ++d.onceBurst;
        } else if (!d.readList.isEmpty()) {
            d.currentList = kReadList;
            readListReplaced = false;
            buildRead(&d.readList.first());
            d.onceBurst = 0;
            d.writeBurst = 0;
        } else {
            d.onceBurst = 0;
            d.writeBurst = 0;
            settings().cycleDone = 1;
            return;
        }
        if (!d.protocolList.isEmpty() || !retireUnbuilt(readsTried))
            return;
    }
}

}  // namespace

Protocol* ComCommunication()
{
    LG_XGT_CPU& d = PLC_driver;
    // Only this thread changes protocolList: no lock for the frame in flight.
    if (!d.protocolList.isEmpty())
        return &d.protocolList.first();
    QMutexLocker lock(&d.listMutex);
    chooseAndBuild();
    return d.protocolList.isEmpty() ? nullptr : &d.protocolList.first();
}

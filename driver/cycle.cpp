// The communication cycle: which request goes out next.
#include "driver/driver_private.h"

using namespace xgt;

bool xgt::readListReplaced = false;

namespace {

constexpr int kBurst = 4;  // a burst may go on while its counter is 0..4

void buildWrite(RW_VAR* head)
{
    if (settings().remoteMode)
        Remote_WriteVar(head);
    else
        WriteRegister(head);
}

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
    case 1: {
        const int connNo = d.writeList.first().connNo;
        d.writeList.removeFirst();
        // WriteRegister has told the host already; the relay builder has not.
        if (settings().remoteMode)
            notifyHost(connNo);
        return true;
    }
    case 2: {
        const int connNo = d.onceReadList.first().connNo;
        if (d.onceReadList.first().linkId == settings().localLinkId)
            reportIfLastPiece(d.onceReadList, 2);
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
            d.currentList = 1;
            buildWrite(&d.writeList.first());
            ++d.writeBurst;
        } else if (!d.onceReadList.isEmpty() && d.onceBurst <= kBurst) {
            d.currentList = 2;
            buildRead(&d.onceReadList.first());
            ++d.onceBurst;
        } else if (!d.readList.isEmpty()) {
            d.currentList = 0;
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

// The driver object, the host's set-up calls and the calls back to the host.
#include "driver/driver_private.h"
#include "image/image_private.h"

#include <cstring>

LG_XGT_CPU PLC_driver;
void* LB = nullptr;
int LW = 0;
int RWI = 0;

LG_XGT_CPU::LG_XGT_CPU() : listMutex(QMutex::NonRecursive), dataMutex(QMutex::NonRecursive)
{
    xgt::resetObject(*this);
}

// Sends nothing and leaves the host's ComInfo alone; members clean up.
LG_XGT_CPU::~LG_XGT_CPU() = default;

namespace {

template <size_t N>
void zero(unsigned short (&area)[N])
{
    std::memset(area, 0, sizeof area);
}

}  // namespace

void xgt::resetObject(LG_XGT_CPU& d)
{
    d.comInfo = nullptr;
    d.readList.clear();
    d.writeList.clear();
    d.onceReadList.clear();
    d.spareList.clear();
    d.protocolList.clear();
    clearStationImage(d);
    d.onceReadDoneCallback = nullptr;
    d.notifyCallback = nullptr;
    d.answer = RW_VAR();
    d.currentList = kNoListYet;
    d.writeBurst = 0;
    d.onceBurst = 0;
    d.readPass = 0;
    d.commFailed = 0;
    d.spareByte = 0;
    zero(d.areaH);
    zero(d.areaI);
    zero(d.areaJ);
    zero(d.areaK);
    zero(d.areaN);
    zero(d.areaO);
    zero(d.areaA);
    zero(d.areaB);
    zero(d.areaC);
    zero(d.areaL);
    zero(d.areaM);
}

void passRetValue(const RW_VAR& from, RW_VAR& to)
{
    if (&from != &to)
        to = from;
    to.data.clear();
}

void SetComInfo(ComInfo* info)
{
    PLC_driver.comInfo = info;
    if (info) {
        info->hostWord11 = 0;
        info->hostWord14 = 0;
    }
}

void RegistCallBackFuncIntf(OnceReadDoneCallback onceReadDone, NotifyCallback notify)
{
    PLC_driver.onceReadDoneCallback = onceReadDone;
    PLC_driver.notifyCallback = notify;
}

void FlashLocalRegister(void* lb, int lw, int rwi)
{
    LB = lb;
    LW = lw;
    RWI = rwi;
}

int QueryFinishFlag()
{
    return 1;
}

namespace xgt {

void notifyHost(int connNo)
{
    if (NotifyCallback cb = PLC_driver.notifyCallback) {
        QList<RW_VAR> empty;
        cb(&empty, connNo, 1, &PLC_driver);
    }
}

void reportIfLastPiece(const QList<RW_VAR>& list, int status)
{
    const RW_VAR& head = list.first();
    for (int i = 1; i < list.size(); ++i)
        if (list.at(i).connNo == head.connNo && list.at(i).userTag == head.userTag)
            return;
    if (OnceReadDoneCallback cb = PLC_driver.onceReadDoneCallback)
        cb(settings().callbackArg, head.connNo, head.userTag, status);
}

}  // namespace xgt

// The driver object and the host's set-up calls.
#include "driver/driver_private.h"

#include <cstring>

LG_XGT_CPU PLC_driver;
void* LB = nullptr;
int LW = 0;
int RWI = 0;

LG_XGT_CPU::LG_XGT_CPU()
    : comInfo(nullptr),
      onceReadDoneCallback(nullptr),
      notifyCallback(nullptr),
      listMutex(QMutex::NonRecursive),
      dataMutex(QMutex::NonRecursive),
      currentList(100),
      writeBurst(0),
      onceBurst(0),
      readPass(0),
      commFailed(0),
      spareByte(0)
{
    spareList.clear();
    std::memset(areaH, 0, sizeof areaH);
    std::memset(areaI, 0, sizeof areaI);
    std::memset(areaJ, 0, sizeof areaJ);
    std::memset(areaK, 0, sizeof areaK);
    std::memset(areaN, 0, sizeof areaN);
    std::memset(areaO, 0, sizeof areaO);
    std::memset(areaA, 0, sizeof areaA);
    std::memset(areaB, 0, sizeof areaB);
    std::memset(areaC, 0, sizeof areaC);
    std::memset(areaL, 0, sizeof areaL);
    std::memset(areaM, 0, sizeof areaM);
}

// Sends nothing and leaves the host's ComInfo alone; members clean up.
LG_XGT_CPU::~LG_XGT_CPU() = default;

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

#include "support/reset_driver.h"

#include <cstring>

#include "driver/driver_private.h"
#include "image/image_private.h"

void resetDriver()
{
    LG_XGT_CPU& d = PLC_driver;
    d.comInfo = nullptr;
    d.readList.clear();
    d.writeList.clear();
    d.onceReadList.clear();
    d.spareList.clear();
    d.protocolList.clear();
    xgt::clearStationImage();
    d.onceReadDoneCallback = nullptr;
    d.notifyCallback = nullptr;
    d.answer = RW_VAR();
    d.currentList = 100;
    xgt::readListReplaced = false;
    d.writeBurst = 0;
    d.onceBurst = 0;
    d.readPass = 0;
    d.commFailed = 0;
    d.spareByte = 0;
    std::memset(d.areaH, 0, sizeof d.areaH);
    std::memset(d.areaI, 0, sizeof d.areaI);
    std::memset(d.areaJ, 0, sizeof d.areaJ);
    std::memset(d.areaK, 0, sizeof d.areaK);
    std::memset(d.areaN, 0, sizeof d.areaN);
    std::memset(d.areaO, 0, sizeof d.areaO);
    std::memset(d.areaA, 0, sizeof d.areaA);
    std::memset(d.areaB, 0, sizeof d.areaB);
    std::memset(d.areaC, 0, sizeof d.areaC);
    std::memset(d.areaL, 0, sizeof d.areaL);
    std::memset(d.areaM, 0, sizeof d.areaM);
    LB = nullptr;
    LW = 0;
    RWI = 0;
    xgt::resetBuiltInSettings();
}

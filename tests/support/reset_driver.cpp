#include "support/reset_driver.h"

#include "driver/driver_private.h"

void resetDriver()
{
    xgt::resetObject(PLC_driver);
    // The library's state outside the object, as loading leaves it.
    xgt::readListReplaced = false;
    xgt::builtInSettings = xgt::builtInDefaults();
    LB = nullptr;
    LW = 0;
    RWI = 0;
}

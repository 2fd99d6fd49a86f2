// A fixture that puts the one global driver object back in its constructed
// state before each test, hands it a fresh ComInfo and records callbacks.
#ifndef XGT_TEST_DRIVER_FIXTURE_H
#define XGT_TEST_DRIVER_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "driver/lg_xgt_cpu.h"
#include "support/reset_driver.h"

struct OnceReadDoneCall {
    int callbackArg, connNo, userTag, status;
    bool operator==(const OnceReadDoneCall& o) const
    {
        return callbackArg == o.callbackArg && connNo == o.connNo && userTag == o.userTag &&
               status == o.status;
    }
};

struct NotifyCall {
    int connNo, one;
    bool listWasEmpty;
    bool driverWasGlobal;
};


// A ComInfo with all words 0 but maxWords 32, localLinkId 1, defaultStation 0.
ComInfo defaultComInfo();

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ComInfo info{};
    static std::vector<OnceReadDoneCall> onceCalls;
    static std::vector<NotifyCall> notifyCalls;
};

#endif

// A fixture that puts the one global driver object back in its constructed
// state before each test, hands it a fresh ComInfo and records callbacks.
#ifndef XGT_TEST_DRIVER_FIXTURE_H
#define XGT_TEST_DRIVER_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/lg_xgt_cpu.h"
#include "support/bytes.h"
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

// A case's name as a test name: every character but a letter or digit
// becomes '_'.
std::string testNameOf(const std::string& name);

// A ComInfo with all words 0 but maxWords 32, localLinkId 1, defaultStation 0.
ComInfo defaultComInfo();

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The connNo of every notifyCallback call so far, in order.
    static std::vector<int> notifiedConnNos();

    ComInfo info{};
    static std::vector<OnceReadDoneCall> onceCalls;
    static std::vector<NotifyCall> notifyCalls;
};

#endif

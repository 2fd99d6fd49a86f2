#include "support/driver_fixture.h"


std::vector<OnceReadDoneCall> DriverTest::onceCalls;
std::vector<NotifyCall> DriverTest::notifyCalls;


ComInfo defaultComInfo()
{
    ComInfo c{};
    c.maxWords = 32;
    c.localLinkId = 1;
    return c;
}

void DriverTest::SetUp()
{
    resetDriver();
    onceCalls.clear();
    notifyCalls.clear();
    info = defaultComInfo();
    SetComInfo(&info);
    RegistCallBackFuncIntf(
        [](int arg, int connNo, int userTag, int status) {
            onceCalls.push_back({arg, connNo, userTag, status});
        },
        [](QList<RW_VAR>* list, int connNo, int one, LG_XGT_CPU* driver) {
            notifyCalls.push_back({connNo, one, list && list->isEmpty(), driver == &PLC_driver});
        });
}

void DriverTest::TearDown()
{
    resetDriver();
}

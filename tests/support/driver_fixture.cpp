/*
 * Each test starts from a reset driver with fresh settings and recording callbacks, and leaves it
 * reset. The records are static, so they outlive a test and SetUp must clear them.
 */
#include "support/driver_fixture.h"

#include <cctype>

std::vector<OnceReadDoneCall> DriverTest::onceCalls;
std::vector<NotifyCall> DriverTest::notifyCalls;

std::string testNameOf(const std::string& name)
{
    // "read j-5" becomes "read_j_5"; names that differ only in punctuation come out the same.
    std::string out = name;
    for (char& c : out)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return out;
}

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
    // The lambdas capture nothing, so they can reach only static members.
    RegistCallBackFuncIntf(
        [](int arg, int connNo, int userTag, int status) {
            onceCalls.push_back({arg, connNo, userTag, status});
        },
        [](QList<RW_VAR>* list, int connNo, int one, LG_XGT_CPU* driver) {
            // A null list is recorded as not empty.
            notifyCalls.push_back({connNo, one, list && list->isEmpty(), driver == &PLC_driver});
        });
}

void DriverTest::TearDown()
{
    resetDriver();
}

std::vector<int> DriverTest::notifiedConnNos()
{
    std::vector<int> out;
    for (const NotifyCall& c : notifyCalls)
        out.push_back(c.connNo);
    return out;
}

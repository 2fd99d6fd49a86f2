// The set-up calls, and the entry points used before any set-up.
#include <cstring>

#include "driver/driver_private.h"
#include "support/driver_fixture.h"
#include "support/replies.h"

namespace {

// Word numbers in the tests below count from 1 and array indexes from 0, so word 11 is index 10.
constexpr int kWords = 19;
// The tests copy ComInfo to and from an int array with memcpy, so a field of another size or any
// padding must stop the build here.
static_assert(sizeof(ComInfo) == kWords * sizeof(int), "ComInfo is nineteen integers");

void toWords(const ComInfo& c, int (&w)[kWords]) { std::memcpy(w, &c, sizeof w); }

// Two pairs of callbacks that count their calls, to tell them apart.
int pairCalls[2][2];
// Each value of P gives a separate function with its own address and its own row of pairCalls.
template <int P>
void onceDone(int, int, int, int) { ++pairCalls[P][0]; }
template <int P>
void notify(QList<RW_VAR>*, int, int, LG_XGT_CPU*) { ++pairCalls[P][1]; }

// One link write and one once-read through the whole cycle: the write's
// frame calls notifyCallback, the once-read's good reply onceReadDoneCallback.
void runWriteAndOnceRead()
{
    // The write is queued first and is also sent first: the first frame is answered with a write
    // reply, the second with a read reply.
    RW_VAR w;
    w.connNo = 6;
    w.rwMode = 1;
    w.linkId = 1;
    w.type = 8;
    w.count = 1;
    w.data = QByteArray::fromHex("3412");
    AddListWriteVar(&w, 0);
    RW_VAR r;
    r.connNo = 4;
    r.userTag = 9;
    r.linkId = 1;
    r.type = 8;
    r.addrText = "7";
    r.count = 1;
    AddListOnceReadVar(&r, 0);

    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's own
    // checks still run.
    ASSERT_NE(ComCommunication(), nullptr);
    QByteArray reply = writeReply();
    ASSERT_EQ(DataCom(&reply, reply.size())->result, 1);
    // The first reply must be handed to DataCom before this call, since the driver handles one
    // exchange at a time here.
    ASSERT_NE(ComCommunication(), nullptr);
    reply = readReply({0x1234});
    ASSERT_EQ(DataCom(&reply, reply.size())->result, 1);
}

}  // namespace

TEST_F(DriverTest, SetComInfoZeroesWordsElevenAndFourteenOnly)
{
    ComInfo host;
    int words[kWords];
    // Every word gets a different nonzero value, so a word that is cleared, moved or swapped shows
    // up under its own number.
    for (int i = 0; i < kWords; ++i)
        words[i] = 100 + i;
    words[10] = 5;  // word 11
    words[13] = 7;  // word 14
    std::memcpy(&host, words, sizeof host);

    SetComInfo(&host);

    int after[kWords];
    toWords(host, after);
    for (int i = 0; i < kWords; ++i) {
        const int expected = (i == 10 || i == 13) ? 0 : words[i];
        EXPECT_EQ(after[i], expected) << "word " << i + 1;
    }
    // The driver keeps the address of the host's record and zeroes the two words in place, so the
    // record must outlive its use.
    EXPECT_EQ(PLC_driver.comInfo, &host);
    EXPECT_EQ(&xgt::settings(), &host);
}

TEST_F(DriverTest, SetComInfoResetsNothingElse)
{
    // Each piece of driver state is set to something other than its idle value first, or a reset
    // would go unnoticed.
    RW_VAR v;
    v.type = 8;
    v.count = 1;
    AddListWriteVar(&v, 1);
    AddListOnceReadVar(&v, 1);
    AddListReadVar(&v);
    PLC_driver.currentList = 2;
    PLC_driver.readPass = 4;
    PLC_driver.commFailed = 1;
    PLC_driver.areaB[3] = 0x1234;
    info.retryCount = 2;

    ComInfo other = defaultComInfo();
    SetComInfo(&other);

    EXPECT_EQ(PLC_driver.writeList.size(), 1);
    EXPECT_EQ(PLC_driver.onceReadList.size(), 1);
    EXPECT_EQ(PLC_driver.readList.size(), 1);
    EXPECT_EQ(PLC_driver.currentList, 2);
    EXPECT_EQ(PLC_driver.readPass, 4);
    EXPECT_EQ(PLC_driver.commFailed, 1);
    EXPECT_EQ(PLC_driver.areaB[3], 0x1234);
    EXPECT_NE(PLC_driver.notifyCallback, nullptr);
    EXPECT_EQ(info.retryCount, 2);  // the old record is not touched either
}

TEST_F(DriverTest, CallbacksReachTheHostWithTheirArguments)
{
    // The value 55 comes back as the first argument of the once-read callback, ahead of connNo 4
    // and userTag 9 from the queued request.
    info.callbackArg = 55;
    runWriteAndOnceRead();
    ASSERT_EQ(notifyCalls.size(), 1u);
    EXPECT_EQ(notifyCalls[0].connNo, 6);
    EXPECT_EQ(notifyCalls[0].one, 1);
    EXPECT_TRUE(notifyCalls[0].listWasEmpty);
    EXPECT_TRUE(notifyCalls[0].driverWasGlobal);
    ASSERT_EQ(onceCalls.size(), 1u);
    EXPECT_EQ(onceCalls[0], (OnceReadDoneCall{55, 4, 9, 1}));
}

TEST_F(DriverTest, SecondRegistrationReplacesBothCallbacks)
{
    // The counters are global and keep their values between tests in one process, so they start
    // from zero here.
    std::memset(pairCalls, 0, sizeof pairCalls);
    RegistCallBackFuncIntf(onceDone<0>, notify<0>);
    RegistCallBackFuncIntf(onceDone<1>, notify<1>);
    EXPECT_EQ(PLC_driver.onceReadDoneCallback, &onceDone<1>);
    EXPECT_EQ(PLC_driver.notifyCallback, &notify<1>);

    runWriteAndOnceRead();

    EXPECT_EQ(pairCalls[0][0], 0);
    EXPECT_EQ(pairCalls[0][1], 0);
    EXPECT_EQ(pairCalls[1][0], 1);
    EXPECT_EQ(pairCalls[1][1], 1);
    // The fixture's own recording callbacks were replaced as well and must stay silent.
    EXPECT_TRUE(onceCalls.empty());
    EXPECT_TRUE(notifyCalls.empty());
}

TEST_F(DriverTest, UnregisteredCallbacksAreSkipped)
{
    RegistCallBackFuncIntf(nullptr, nullptr);
    runWriteAndOnceRead();
    EXPECT_TRUE(PLC_driver.writeList.isEmpty());
    EXPECT_TRUE(PLC_driver.onceReadList.isEmpty());
    // The once-read asked for address "7", so the reply's word must reach areaH[7] even with
    // nobody to tell.
    EXPECT_EQ(PLC_driver.areaH[7], 0x1234);
}

TEST_F(DriverTest, FlashLocalRegisterStoresItsArguments)
{
    int host[4] = {};
    FlashLocalRegister(host, 12, -3);
    EXPECT_EQ(LB, static_cast<void*>(host));
    EXPECT_EQ(LW, 12);
    EXPECT_EQ(RWI, -3);

    // A second call with null and zero shows that these are stored like other values and do not
    // mean "keep the old one".
    FlashLocalRegister(nullptr, 0, 7);
    EXPECT_EQ(LB, nullptr);
    EXPECT_EQ(LW, 0);
    EXPECT_EQ(RWI, 7);
}

// This test has no fixture, so it resets the driver itself, before and after. The last reset also
// drops the pointer to the local record c.
TEST(SetUp, QueryFinishFlagIsAlwaysOne)
{
    resetDriver();
    EXPECT_EQ(QueryFinishFlag(), 1);
    ComInfo c = defaultComInfo();
    SetComInfo(&c);
    EXPECT_EQ(QueryFinishFlag(), 1);
    resetDriver();
}

// Entry points the host calls before SetComInfo: no null record is ever
// read; the driver works with its built-in settings (all 0 but maxWords 32).
class BeforeSetUp : public DriverTest {
protected:
    // The fixture's normal set-up runs first, then the reset takes the record away again and
    // leaves comInfo null.
    void SetUp() override
    {
        DriverTest::SetUp();
        resetDriver();
    }
};

TEST_F(BeforeSetUp, BuiltInSettingsAreUsed)
{
    ASSERT_EQ(PLC_driver.comInfo, nullptr);
    const ComInfo& c = xgt::settings();
    EXPECT_EQ(c.maxWords, 32);
    EXPECT_EQ(c.multiStation, 0);
    EXPECT_EQ(c.defaultStation, 0);
    EXPECT_EQ(c.runMode, 0);
    EXPECT_EQ(xgt::maxWords(), 32);
}

TEST_F(BeforeSetUp, QueuesWork)
{
    RW_VAR r;
    r.type = 8;
    r.addrText = "100";
    r.count = 70;
    r.station = 7;
    // 70 words at 32 a request make 32 + 32 + 6, hence three entries. The station 7 asked for
    // becomes 0, the built-in defaultStation.
    EXPECT_EQ(AddListOnceReadVar(&r, 0), 3);  // split by the built-in 32 words
    for (const RW_VAR& e : PLC_driver.onceReadList)
        EXPECT_EQ(e.station, 0);

    RW_VAR w;
    w.type = 8;
    w.count = 1;
    EXPECT_EQ(AddListWriteVar(&w, 0), 1);
    EXPECT_EQ(AddListReadVar(&w), 1);
}

TEST_F(BeforeSetUp, ScreenCallsWork)
{
    QByteArray in = QByteArray::fromHex("3412");
    EXPECT_EQ(SetRegisterData("w", 8, "5", 3, &in, 1, 0, 0), 1);
    EXPECT_TRUE(PLC_driver.writeList.isEmpty());  // runMode 0: image only
    QByteArray out;
    EXPECT_EQ(GetRegisterData("w", 8, "5", 3, &out, 1), 1);
    EXPECT_EQ(out, in);
    // Type 0 is refused with 0, in contrast to the accepted calls above.
    EXPECT_EQ(GetRegisterData("w", 0, "", 0, &out, 1), 0);
}

TEST_F(BeforeSetUp, CycleWithNothingQueued)
{
    EXPECT_EQ(ComCommunication(), nullptr);
    // No frame is outstanding, yet both a null reply and a well-formed one that nobody asked for
    // are answered with result 1.
    RW_VAR* answer = DataCom(nullptr, 0);
    ASSERT_EQ(answer, &PLC_driver.answer);
    EXPECT_EQ(answer->result, 1);
    QByteArray reply = writeReply();
    EXPECT_EQ(DataCom(&reply, reply.size())->result, 1);
    EXPECT_EQ(PLC_driver.currentList, 100);
}

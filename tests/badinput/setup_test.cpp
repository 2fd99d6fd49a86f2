// Bad input at the set-up calls and null pointers at every entry point: the
// driver works on its built-in settings before SetComInfo (and after
// SetComInfo(nullptr)), and a null pointer is refused without touching the
// image, the lists or the frame in flight.
#include "badinput/driver_state.h"
#include "driver/driver_private.h"
#include "support/driver_fixture.h"
#include "support/exchange.h"
#include "support/replies.h"

#include <cstring>
#include <functional>

using namespace badinput;

namespace {

// A read of words of "h" that also names its address in text.
RW_VAR wordRead(int addr, int count)
{
    RW_VAR v = request("", 0, addr, count);
    v.addrText = QString::number(addr);
    return v;
}

class BeforeSetUp : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        resetDriver();  // no ComInfo and no callbacks
        fillImage();
    }
};

}  // namespace

// Built-in settings: maxWords 32 and every other word 0 (runMode 0,
// localLinkId 0, retryLimit 0, single station, link frames).
TEST_F(BeforeSetUp, EveryEntryPointWorksOnTheBuiltInSettings)
{
    ASSERT_EQ(PLC_driver.comInfo, nullptr);
    EXPECT_EQ(QueryFinishFlag(), 1);

    QByteArray out;
    EXPECT_EQ(GetRegisterData(QString(), 8, "3", 0, &out, 1), 1);
    EXPECT_EQ(out, QByteArray(1, char(PLC_driver.areaH[3] & 0xFF)) +
                       QByteArray(1, char(PLC_driver.areaH[3] >> 8)));

    QByteArray data("\x34\x12", 2);
    EXPECT_EQ(SetRegisterData("s", 8, "3", 0, &data, 1, 0, 0), 1);  // runMode 0: local only
    EXPECT_EQ(PLC_driver.areaH[3], 0x1234);
    EXPECT_TRUE(PLC_driver.writeList.isEmpty());

    RW_VAR once = wordRead(100, 40);
    once.type = 13;
    once.linkId = 0;
    EXPECT_EQ(AddListOnceReadVar(&once, 0), 2);  // 32 + 8 words
    EXPECT_EQ(PLC_driver.onceReadList.at(1).count, 8);

    QList<HOST_VAR> vars{hostVar(9, "0", 40)};
    EXPECT_EQ(ReCreatReadVarList(&vars), 0);
    ASSERT_EQ(PLC_driver.readList.size(), 2);
    EXPECT_EQ(PLC_driver.readList.at(0).linkId, 0);

    // linkId 0 is the built-in localLinkId: the local path, which stores.
    Protocol* p = ComCommunication();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->var.addr, 100);
    QByteArray reply = readReply(QVector<quint16>(32, 0xBEEF));
    EXPECT_EQ(DataCom(&reply, reply.size())->result, 1);
    EXPECT_EQ(PLC_driver.areaA[131], 0xBEEF);

    // retryLimit 0: the first failure gives the exchange up and drops the rest.
    ASSERT_NE(ComCommunication(), nullptr);
    QByteArray bad("\x06r00", 4);
    EXPECT_EQ(DataCom(&bad, bad.size())->result, 71);
    EXPECT_TRUE(PLC_driver.onceReadList.isEmpty());
    EXPECT_EQ(xgt::settings().retryCount, 0);
    EXPECT_EQ(PLC_driver.readList.size(), 2);
}

// What the driver wrote into its built-in record stays there: the host's
// record starts as the host filled it.
TEST_F(BeforeSetUp, TheHostRecordIsNotTouchedByEarlierExchanges)
{
    RW_VAR r = wordRead(0, 1);
    r.linkId = 0;
    AddListReadVar(&r);
    ASSERT_NE(ComCommunication(), nullptr);
    QByteArray bad("\x06", 1);
    DataCom(&bad, 1);

    ComInfo host = defaultComInfo();
    host.framesExpected = 7;
    host.retryCount = 3;
    host.cycleDone = 5;
    SetComInfo(&host);
    EXPECT_EQ(host.framesExpected, 7);
    EXPECT_EQ(host.retryCount, 3);
    EXPECT_EQ(host.cycleDone, 5);
}

TEST_F(DriverTest, SetComInfoNullReturnsToTheBuiltInSettings)
{
    info.maxWords = 4;
    info.retryLimit = 5;
    SetComInfo(nullptr);
    ASSERT_EQ(PLC_driver.comInfo, nullptr);

    RW_VAR once = wordRead(0, 40);
    EXPECT_EQ(AddListOnceReadVar(&once, 0), 2);  // maxWords 32 again, not 4

    // A failure now gives up at once (built-in retryLimit 0) and leaves the
    // host's record alone.
    const ComInfo copy = info;
    ASSERT_NE(ComCommunication(), nullptr);
    DataCom(nullptr, 0);
    EXPECT_TRUE(PLC_driver.protocolList.isEmpty());
    EXPECT_EQ(std::memcmp(&copy, &info, sizeof info), 0);
}

TEST_F(DriverTest, UnregisteredCallbacksAreSkipped)
{
    RegistCallBackFuncIntf(nullptr, nullptr);
    RW_VAR once = wordRead(0, 1);
    AddListOnceReadVar(&once, 0);
    ASSERT_NE(ComCommunication(), nullptr);
    EXPECT_EQ(DataCom(nullptr, 0)->result, 41);  // given up: both callbacks would be due
    EXPECT_TRUE(onceCalls.empty());
    EXPECT_TRUE(notifyCalls.empty());
    FlashLocalRegister(nullptr, -1, INT_MIN);
    EXPECT_EQ(LB, nullptr);
    EXPECT_EQ(LW, -1);
    EXPECT_EQ(RWI, INT_MIN);
}

namespace {

struct NullCase {
    const char* name;
    std::function<int()> call;
    int result;  // what the call returns; 0 for those without a result
};
void PrintTo(const NullCase& c, std::ostream* os) { *os << c.name; }

QByteArray goodReply = readReply({0x1111, 0x2222});

int none(const std::function<void()>& f)
{
    f();
    return 0;
}

// Each call gets one null pointer. A cyclic read (type 8, words 5 and 6) is
// in flight, a write and a once-read are queued behind it.
const NullCase kNullCases[] = {
    {"GetRegisterDataNullOut", [] { return GetRegisterData("n", 8, "5", 0, nullptr, 2); }, 0},
    {"SetRegisterDataNullDataLocal",
     [] { return SetRegisterData("n", 8, "5", 0, nullptr, 2, 0, 0); }, 1},
    {"AddListWriteVarNull", [] { return AddListWriteVar(nullptr, 0); }, 1},
    {"AddListWriteVarNullDirect", [] { return AddListWriteVar(nullptr, 1); }, 1},
    {"AddListOnceReadVarNull", [] { return AddListOnceReadVar(nullptr, 0); }, 0},
    {"AddListOnceReadVarNullDirect", [] { return AddListOnceReadVar(nullptr, 1); }, 0},
    {"AddListReadVarNull", [] { return AddListReadVar(nullptr); }, 1},
    {"CheckGetDataNull", [] { return CheckGetData(nullptr, 13); }, 0},
    {"SaveToLocalDataEreaNull", [] { return none([] { SaveToLocalDataErea(nullptr); }); }, 0},
    {"SaveWordToUSNullReply",
     [] { return none([] { SaveWordToUS(nullptr, PLC_driver.areaH); }); }, 0},
    {"SaveWordToUSNullArea", [] { return none([] { SaveWordToUS(&goodReply, nullptr); }); }, 0},
    {"SaveBitToUCNullArea", [] { return none([] { SaveBitToUC(&goodReply, nullptr); }); }, 0},
    {"SaveBitToUCNullReply",
     [] {
         return none([] {
             SaveBitToUC(nullptr, reinterpret_cast<unsigned char*>(PLC_driver.areaH));
         });
     },
     0},
    {"WriteDataToLocalNull", [] { return none([] { WriteDataToLocal(nullptr); }); }, 0},
    {"ReadRegisterNull", [] { return none([] { ReadRegister(nullptr); }); }, 0},
    {"ReadAnalogNull", [] { return none([] { ReadAnalog(nullptr); }); }, 0},
    {"WriteRegisterNull", [] { return none([] { WriteRegister(nullptr); }); }, 0},
    {"WriteBoolNull", [] { return none([] { WriteBool(nullptr); }); }, 0},
    {"WriteAnalogNull", [] { return none([] { WriteAnalog(nullptr); }); }, 0},
    {"RemoteReadVarNull", [] { return none([] { Remote_ReadVar(nullptr); }); }, 0},
    {"RemoteWriteVarNull", [] { return none([] { Remote_WriteVar(nullptr); }); }, 0},
    {"WhetherGroupNullVar",
     [] {
         QList<RW_VAR> l;
         WhetherGroup(5, 2, nullptr, &l);
         return l.size();
     },
     0},
    {"WhetherGroupNullList",
     [] {
         RW_VAR v = wordRead(0, 5);
         return none([&] { WhetherGroup(5, 2, &v, nullptr); });
     },
     0},
    {"BubbleSortNull", [] { return none([] { Bubble_Sort(nullptr); }); }, 0},
    {"WordVarReCreatNull", [] { return WordVarReCreat(nullptr, 32, 1); }, 1},
    {"BitVarReCreatNull", [] { return BitVarReCreat(nullptr, 32, 1); }, 1},
    {"SetBitToUSNullArea",
     [] {
         QByteArray b("\x01", 1);
         return none([&] { SetBitToUS(0, nullptr, &b, 1); });
     },
     0},
    {"SetBitToUSNullBits", [] { return none([] { SetBitToUS(0, PLC_driver.areaH, nullptr, 4); }); }, 0},
    {"SetWordToUSNullBytes",
     [] { return none([] { SetWordToUS(0, PLC_driver.areaH, nullptr, 4); }); }, 0},
    {"SetWordToUINullBytes",
     [] { return none([] { SetWordToUI(0, PLC_driver.areaH, nullptr, 4); }); }, 0},
    {"SetBitToUCNullArea",
     [] {
         QByteArray b("\x01", 1);
         return none([&] { SetBitToUC(0, nullptr, &b, 1); });
     },
     0},
    {"GetFromNullAreas",
     [] {
         QByteArray out("ab");
         GetBitFromUS(out, nullptr, 0, 4);
         GetWordFromUS(out, nullptr, 0, 4);
         GetBitFromUC(out, nullptr, 0, 4);
         GetWordFromUI(out, nullptr, 0, 4);
         return out == "ab" ? 0 : 1;
     },
     0},
    {"CalSUMNull", [] { return CalSUM(nullptr, 5); }, 0},
    {"CalCRCNull", [] { return CalCRC(nullptr, 5); }, 0xFFFF},
    {"CalLRCNull", [] { return CalLRC(nullptr, 5); }, 256},
    {"CalXORNull", [] { return CalXOR(nullptr, 5); }, 0},
};

class NullPointer : public DriverTest, public ::testing::WithParamInterface<NullCase> {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        fillImage();
        RW_VAR read = wordRead(5, 2);
        AddListReadVar(&read);
        ASSERT_NE(ComCommunication(), nullptr);
        RW_VAR write = wordRead(9, 1);
        write.rwMode = 1;
        write.data = QByteArray("\x01\x02", 2);
        AddListWriteVar(&write, 0);
        RW_VAR once = wordRead(20, 1);
        AddListOnceReadVar(&once, 0);
        notifyCalls.clear();
    }
};

}  // namespace

TEST_P(NullPointer, IsRefusedAndChangesNothing)
{
    const DriverState before = captureState();
    EXPECT_EQ(GetParam().call(), GetParam().result);
    EXPECT_TRUE(nothingChanged(before));
    EXPECT_TRUE(notifyCalls.empty() && onceCalls.empty());
}

INSTANTIATE_TEST_SUITE_P(EntryPoints, NullPointer, ::testing::ValuesIn(kNullCases),
                         [](const ::testing::TestParamInfo<NullCase>& i) { return i.param.name; });

// A null reply is no reply at all (length 0), or a reply that fails its
// check when the host claims bytes for it.
TEST_F(NullPointer, DataComWithANullReply)
{
    info.retryLimit = 1;
    const DriverState before = captureState();
    EXPECT_EQ(DataCom(nullptr, 13)->result, 0);  // repeated
    EXPECT_TRUE(sameImage(before));
    EXPECT_TRUE(sameLists(before));
    EXPECT_EQ(DataCom(nullptr, 0)->result, 41);  // given up
    EXPECT_TRUE(sameImage(before));
    EXPECT_TRUE(PLC_driver.protocolList.isEmpty());
    EXPECT_TRUE(PLC_driver.writeList.isEmpty() && PLC_driver.onceReadList.isEmpty());
    EXPECT_EQ(notifyCalls.size(), 1u);
}

TEST_F(DriverTest, DataComWithNothingInFlightChangesNothing)
{
    fillImage();
    const DriverState before = captureState();
    for (int length : {0, 5, -1, INT_MAX}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(DataCom(nullptr, length)->result, 1);
        EXPECT_EQ(DataCom(&goodReply, length)->result, 1);
    }
    EXPECT_TRUE(nothingChanged(before));
    EXPECT_EQ(info.retryCount, 0);
}

// With the link running a null data is an empty one: the write still goes
// out, its missing bytes as 0.
TEST_F(DriverTest, SetRegisterDataNullDataWhileRunningQueuesZeros)
{
    fillImage();
    info.runMode = 2;
    const DriverState before = captureState();
    EXPECT_EQ(SetRegisterData("n", 9, "4", 0, nullptr, 2, 1, 1), 1);
    ASSERT_EQ(PLC_driver.writeList.size(), 1);
    EXPECT_EQ(PLC_driver.writeList.at(0).data, QByteArray(4, '\0'));
    EXPECT_EQ(PLC_driver.writeList.at(0).count, 2);
    EXPECT_TRUE(sameImage(before));
    EXPECT_EQ(SetRegisterData("n", 1, "4", 0, nullptr, 1, 1, 1), 2);
    EXPECT_EQ(PLC_driver.writeList.at(1).data, QByteArray(1, '\0'));
}

// A null host list is an empty one: readList is cleared, the pass counters
// stay.
TEST_F(DriverTest, ReCreatReadVarListNull)
{
    RW_VAR r = wordRead(0, 1);
    AddListReadVar(&r);
    PLC_driver.readPass = 3;
    info.cycleDone = 1;
    EXPECT_EQ(ReCreatReadVarList(nullptr), 0);
    EXPECT_TRUE(PLC_driver.readList.isEmpty());
    EXPECT_EQ(PLC_driver.readPass, 3);
    EXPECT_EQ(info.cycleDone, 1);
}

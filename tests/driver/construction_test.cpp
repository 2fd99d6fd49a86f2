// The driver object as loading leaves it, and the two record copies.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "support/areas.h"
#include "support/driver_fixture.h"
#include "support/records.h"

namespace {

RW_VAR sampleRequest()
{
    return everyField(1, 13, 170, 2, hex("34127856"));
}

void expectConstructedState(LG_XGT_CPU& d)
{
    EXPECT_EQ(d.comInfo, nullptr);
    EXPECT_TRUE(d.readList.isEmpty());
    EXPECT_TRUE(d.writeList.isEmpty());
    EXPECT_TRUE(d.onceReadList.isEmpty());
    EXPECT_TRUE(d.spareList.isEmpty());
    EXPECT_TRUE(d.protocolList.isEmpty());
    EXPECT_TRUE(d.extendList.isEmpty());
    EXPECT_TRUE(d.extendIndex.isEmpty());
    EXPECT_EQ(d.onceReadDoneCallback, nullptr);
    EXPECT_EQ(d.notifyCallback, nullptr);
    EXPECT_FALSE(d.listMutex.isRecursive());
    EXPECT_FALSE(d.dataMutex.isRecursive());
    EXPECT_EQ(fieldsOf(d.answer), fieldsOf(RW_VAR()));
    EXPECT_TRUE(d.answer.data.isEmpty());
    EXPECT_EQ(d.currentList, 100);
    EXPECT_EQ(d.writeBurst, 0);
    EXPECT_EQ(d.onceBurst, 0);
    EXPECT_EQ(d.readPass, 0);
    EXPECT_EQ(d.commFailed, 0);
    EXPECT_EQ(d.spareByte, 0);
    for (const TestArea& a : testAreas(d)) {
        int nonZero = 0;
        for (int i = 0; i < a.size; ++i)
            nonZero += a.words[i] != 0;
        EXPECT_EQ(nonZero, 0) << a.name;
    }
}

}  // namespace

// The constructor itself, run on memory full of garbage, so nothing passes
// merely because fresh pages happen to be zero.
TEST(Construction, ConstructorLeavesTheLoadedState)
{
    void* raw = ::operator new(sizeof(LG_XGT_CPU));
    std::memset(raw, 0xA5, sizeof(LG_XGT_CPU));
    LG_XGT_CPU* d = new (raw) LG_XGT_CPU;
    expectConstructedState(*d);
    d->~LG_XGT_CPU();
    ::operator delete(raw);
}

TEST(Construction, DestructionLeavesTheHostRecordAlone)
{
    ComInfo host;
    std::memset(&host, 0x5C, sizeof host);
    ComInfo before = host;
    {
        auto d = std::make_unique<LG_XGT_CPU>();
        d->comInfo = &host;
        d->writeList.append(sampleRequest());
        d->answer = sampleRequest();
    }
    EXPECT_EQ(std::memcmp(&host, &before, sizeof host), 0);
}

// The fixture's reset stands in for loading the library: after any use of
// the global object it must give the same state as the constructor.
TEST_F(DriverTest, ResetGivesTheLoadedState)
{
    RW_VAR v = sampleRequest();
    AddListWriteVar(&v, 1);
    AddListOnceReadVar(&v, 1);
    PLC_driver.readList.append(sampleRequest());
    PLC_driver.protocolList.append(Protocol());
    PLC_driver.answer = sampleRequest();
    PLC_driver.currentList = 2;
    PLC_driver.writeBurst = PLC_driver.onceBurst = PLC_driver.readPass = 3;
    PLC_driver.commFailed = 1;
    PLC_driver.areaJ[11263] = 0xBEEF;
    PLC_driver.areaM[0] = 1;

    resetDriver();
    expectConstructedState(PLC_driver);
}

TEST(Records, PassRetValueCopiesAllButData)
{
    const RW_VAR from = sampleRequest();
    RW_VAR to;
    to.data = QByteArray("old values");
    to.name = "old";

    passRetValue(from, to);

    EXPECT_EQ(fieldsOf(to), fieldsOf(from));
    EXPECT_TRUE(to.data.isEmpty());
    EXPECT_EQ(from.data, QByteArray::fromHex("34127856"));
}

TEST(Records, PassRetValueOntoItselfClearsOnlyData)
{
    RW_VAR v = sampleRequest();
    const std::string fields = fieldsOf(v);
    passRetValue(v, v);
    EXPECT_EQ(fieldsOf(v), fields);
    EXPECT_TRUE(v.data.isEmpty());
}

TEST(Records, RwVarCopiesAreIndependent)
{
    const RW_VAR source = sampleRequest();

    RW_VAR constructed(source);
    RW_VAR assigned;
    assigned = source;
    for (RW_VAR* copy : {&constructed, &assigned}) {
        EXPECT_EQ(fieldsOf(*copy), fieldsOf(source));
        EXPECT_EQ(copy->data, source.data);
        copy->data[0] = 'x';
        copy->data.append("more");
        copy->name[0] = 'P';
    }
    EXPECT_EQ(source.data, QByteArray::fromHex("34127856"));
    EXPECT_EQ(source.name, QString("pump speed"));
}

TEST(Records, ProtocolCopiesEveryFieldAndStaysIndependent)
{
    Protocol p;
    p.frame = QByteArray("\x05" "0123456789ABCD\x04", 16);
    p.sendLength = 16;
    p.replyLength = -1;
    p.dataOffset = 10;
    p.dataLength = 8;
    p.var = sampleRequest();
    p.reserved1 = 11;
    p.reserved2 = -12;
    p.reserved3 = 13;

    Protocol copy = p;
    EXPECT_EQ(copy.frame, p.frame);
    EXPECT_EQ(copy.sendLength, 16);
    EXPECT_EQ(copy.replyLength, -1);
    EXPECT_EQ(copy.dataOffset, 10);
    EXPECT_EQ(copy.dataLength, 8);
    EXPECT_EQ(fieldsOf(copy.var), fieldsOf(p.var));
    EXPECT_EQ(copy.var.data, p.var.data);
    EXPECT_EQ(copy.reserved1, 11);
    EXPECT_EQ(copy.reserved2, -12);
    EXPECT_EQ(copy.reserved3, 13);

    copy.frame[1] = 'Z';
    copy.var.data[0] = 0;
    EXPECT_EQ(p.frame, QByteArray("\x05" "0123456789ABCD\x04", 16));
    EXPECT_EQ(p.var.data, QByteArray::fromHex("34127856"));
}

TEST(Records, NewRecordsStartAtZero)
{
    const Protocol p;
    EXPECT_TRUE(p.frame.isEmpty());
    EXPECT_EQ(p.sendLength, 0);
    EXPECT_EQ(p.replyLength, 0);
    EXPECT_EQ(p.dataOffset, 0);
    EXPECT_EQ(p.dataLength, 0);
    EXPECT_EQ(p.reserved1 | p.reserved2 | p.reserved3, 0);
    EXPECT_EQ(fieldsOf(p.var), fieldsOf(RW_VAR()));
    EXPECT_EQ(fieldsOf(RW_VAR()), "0 0 0 0 0 0 '' '' 0 0 0 0 0 0");
}

// The per-station image of multi-station mode: one record per station, area
// type and word, filled by replies and screen writes, read by screens.
#include "support/driver_fixture.h"

#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

class StationImage : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        info.multiStation = 1;
    }

    // Stores the data characters as the reply to a read of (station, type,
    // addr) that expects dataLength characters from offset 2.
    void store(int station, int type, int addr, const QByteArray& data, int dataLength = -1)
    {
        Protocol p;
        p.var.station = station;
        p.var.type = type;
        p.var.addr = addr;
        p.dataOffset = 2;
        p.dataLength = dataLength < 0 ? data.size() : dataLength;
        PLC_driver.protocolList.clear();
        PLC_driver.protocolList.append(p);
        QByteArray reply = "\x06r" + data;  // nothing after the data characters
        SaveToLocalDataErea(&reply);
        PLC_driver.protocolList.clear();
    }

    static QByteArray read(int station, int type, const char* addrText, int count,
                           QByteArray out = QByteArray())
    {
        EXPECT_EQ(GetRegisterData(QString(), type, addrText, station, &out, count), 1);
        return out;
    }

    static void write(int station, int type, int addr, const QByteArray& data, int count)
    {
        RW_VAR v;
        v.station = station;
        v.type = type;
        v.addr = addr;
        v.count = count;
        v.data = data;
        WriteDataToLocal(&v);
    }

    static QByteArray recordData(int station, int type, int addr)
    {
        for (const EXTENDVAR& r : PLC_driver.extendList)
            if (r.station == station && r.type == type && r.addr == addr)
                return r.data;
        ADD_FAILURE() << "no record for " << station << "/" << type << "/" << addr;
        return QByteArray();
    }

    static int records() { return PLC_driver.extendList.size(); }
};

TEST_F(StationImage, FirstReadCreatesZeroRecord)
{
    EXPECT_EQ(read(3, 9, "7", 1), bytes({0, 0}));
    ASSERT_EQ(records(), 1);
    const EXTENDVAR& r = PLC_driver.extendList.first();
    EXPECT_EQ(r.station, 3);
    EXPECT_EQ(r.type, 9);
    EXPECT_EQ(r.addr, 7);
    EXPECT_EQ(r.data, bytes({0, 0, 0, 0}));
}

TEST_F(StationImage, ReplyIsSeenByItsStationOnly)
{
    store(3, 9, 7, "3412");
    EXPECT_EQ(recordData(3, 9, 7), bytes({0x34, 0x12}));
    EXPECT_EQ(read(3, 9, "7", 1), bytes({0x34, 0x12}));
    EXPECT_EQ(read(4, 9, "7", 1), bytes({0, 0}));
    store(3, 9, 8, "CDAB");
    EXPECT_EQ(recordData(3, 9, 8), bytes({0xCD, 0xAB}));
    store(3, 9, 9, "cdab");
    EXPECT_EQ(read(3, 9, "7", 3), bytes({0x34, 0x12, 0xCD, 0xAB, 0xCD, 0xAB}));
}

TEST_F(StationImage, ReplyEndingInsideAWordEmptiesItsRecord)
{
    write(2, 8, 1, bytes({0x11, 0x22}), 1);
    // Two words expected, the reply ends two characters into word 1.
    store(2, 8, 0, "341256", 8);
    EXPECT_EQ(recordData(2, 8, 0), bytes({0x34, 0x12}));
    EXPECT_TRUE(recordData(2, 8, 1).isEmpty());
    EXPECT_EQ(read(2, 8, "0", 2), bytes({0x34, 0x12, 0, 0}));

    // A bit write to an empty record is ignored, through its own type only.
    store(2, 0, 1, "34", 4);
    write(2, 0, 16, bytes({1}), 1);
    EXPECT_TRUE(recordData(2, 0, 1).isEmpty());
    EXPECT_EQ(read(2, 0, "10", 1), bytes({0}));
    // A word write or later reply refills it.
    store(2, 0, 1, "0000");
    write(2, 0, 16, bytes({1}), 1);
    EXPECT_EQ(recordData(2, 0, 1), bytes({0x01, 0x00}));
}

TEST_F(StationImage, ShortReplyCreatesNoRecord)
{
    store(1, 8, 0, "", 0);
    store(1, 8, 0, "341", 3);
    store(1, 8, -1, "3412");
    EXPECT_EQ(records(), 0);
    // Only whole words count: six characters store one word.
    store(1, 8, 0, "341256", 6);
    EXPECT_EQ(records(), 1);
}

TEST_F(StationImage, BitsOfTheRecordWord)
{
    store(5, 0, 1, "1010");  // word 1 of type 0: bytes 0x10 0x10
    struct Row {
        const char* addrText;  // bit position as word and bit digit
        int bit;
    };
    const Row rows[] = {{"13", 0}, {"14", 1}, {"15", 0}, {"1B", 0}, {"1C", 1}, {"1D", 0}};
    for (const Row& r : rows)
        EXPECT_EQ(read(5, 0, r.addrText, 1), bytes({r.bit})) << r.addrText;
    EXPECT_EQ(read(5, 0, "13", 11), bytes({0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
    store(5, 0, 1, "1000");
    EXPECT_EQ(read(5, 0, "1C", 1), bytes({0}));
}

TEST_F(StationImage, BitWrites)
{
    write(6, 2, 20, bytes({1, 1, 1}), 3);
    EXPECT_EQ(recordData(6, 2, 1), bytes({0x70, 0, 0, 0}));
    write(6, 2, 28, bytes({1}), 1);
    EXPECT_EQ(recordData(6, 2, 1), bytes({0x70, 0x10, 0, 0}));

    // 0 clears, any other byte leaves the bit alone, a missing byte too.
    write(6, 2, 20, bytes({0, 2, 2}), 3);
    write(6, 2, 28, bytes({}), 1);
    EXPECT_EQ(recordData(6, 2, 1), bytes({0x60, 0x10, 0, 0}));
    write(6, 2, 29, bytes({2}), 1);
    EXPECT_EQ(recordData(6, 2, 1), bytes({0x60, 0x10, 0, 0}));
    EXPECT_EQ(read(6, 2, "14", 3), bytes({0, 1, 1}));
    // A bit write looks up (and creates) its word's record even without data.
    write(6, 2, 48, bytes({}), 1);
    EXPECT_EQ(recordData(6, 2, 3), bytes({0, 0, 0, 0}));
}

TEST_F(StationImage, WordWrites)
{
    write(1, 16, 5, bytes({0x34, 0x12, 0xCD, 0xAB}), 2);
    EXPECT_EQ(read(1, 16, "5", 2), bytes({0x34, 0x12, 0xCD, 0xAB}));
    EXPECT_EQ(recordData(1, 16, 5), bytes({0x34, 0x12}));

    // Three bytes for two words: the second word is not looked up at all.
    const int before = records();
    write(1, 8, 0, bytes({0x01, 0x02, 0x03}), 2);
    EXPECT_EQ(records(), before + 1);
    EXPECT_EQ(recordData(1, 8, 0), bytes({0x01, 0x02}));

    // Word and bit types of one area are separate records here.
    EXPECT_EQ(read(1, 0, "0", 16), QByteArray(16, '\0'));
}

TEST_F(StationImage, ScreenWriteUsesItsStationArgument)
{
    info.defaultStation = 1;
    QByteArray data = bytes({0x34, 0x12});
    EXPECT_EQ(SetRegisterData("s", 9, "4", 7, &data, 1, 0, 0), 1);
    EXPECT_EQ(recordData(7, 9, 4), bytes({0x34, 0x12}));
    EXPECT_EQ(read(1, 9, "4", 1), bytes({0, 0}));
    EXPECT_EQ(PLC_driver.areaI[4], 0);
}

TEST_F(StationImage, SingleStationArraysUntouched)
{
    store(0, 8, 0, "3412");
    write(0, 9, 0, bytes({1, 2}), 1);
    write(0, 1, 0, bytes({1}), 1);
    EXPECT_EQ(PLC_driver.areaH[0], 0);
    EXPECT_EQ(PLC_driver.areaI[0], 0);

    // The records stay when the mode is turned off and on again.
    info.multiStation = 0;
    PLC_driver.areaH[0] = 0x5678;
    EXPECT_EQ(read(0, 8, "0", 1), bytes({0x78, 0x56}));
    info.multiStation = 1;
    EXPECT_EQ(read(0, 8, "0", 1), bytes({0x34, 0x12}));
}

TEST_F(StationImage, NoAreaTypeDoesNothing)
{
    store(1, 17, 0, "3412");
    write(1, 17, 0, bytes({1, 2}), 1);
    const QByteArray out = bytes({9, 9});
    EXPECT_EQ(read(1, 17, "0", 1, out), out);
    EXPECT_EQ(records(), 0);
}

TEST_F(StationImage, ReadsGrowOutOnlyAsFarAsTheArea)
{
    // Bytes after the ones read keep their values.
    EXPECT_EQ(read(1, 8, "0", 1, QByteArray(4, 'x')), bytes({0, 0, 'x', 'x'}));
    // Area "o" holds 128 words: a read from 126 stops after word 127.
    EXPECT_EQ(read(1, 16, "126", 4), QByteArray(4, '\0'));
    EXPECT_EQ(read(1, 16, "128", 4), QByteArray());
    EXPECT_EQ(read(1, 16, "0", 0), QByteArray());
    EXPECT_EQ(GetRegisterData(QString(), 16, "1", 1, nullptr, 1), 0);
    const int before = records();
    write(1, 16, 127, bytes({1, 2, 3, 4}), 2);
    store(1, 16, 127, "11112222");
    EXPECT_EQ(records(), before);
    EXPECT_EQ(recordData(1, 16, 127), bytes({0x11, 0x11}));
}

TEST_F(StationImage, LookupReturnsCreationOrder)
{
    // Keys first used in a random order, each looked up several times.
    std::mt19937 rng(11);
    std::vector<ExtendKey> order;
    std::map<std::tuple<int, int, int>, int> first;
    for (int i = 0; i < 20000; ++i) {
        const ExtendKey k{int(rng() % 12) - 2, int(rng() % 20), int(rng() % 60) - 2};
        const auto at = first.emplace(std::make_tuple(k.station, k.type, k.addr), int(order.size()));
        if (at.second)
            order.push_back(k);
        ASSERT_EQ(ExtendFindSameVar(k.station, k.type, k.addr), at.first->second) << i;
    }
    ASSERT_EQ(records(), int(order.size()));
    for (size_t j = 0; j < order.size(); ++j) {
        const EXTENDVAR& r = PLC_driver.extendList.at(int(j));
        EXPECT_TRUE(r.station == order[j].station && r.type == order[j].type && r.addr == order[j].addr);
    }
}

TEST_F(StationImage, LookupSurvivesListChangedBehindIt)
{
    EXPECT_EQ(ExtendFindSameVar(1, 8, 0), 0);
    EXPECT_EQ(ExtendFindSameVar(1, 8, 1), 1);
    PLC_driver.extendList.clear();
    EXPECT_EQ(ExtendFindSameVar(1, 8, 1), 0);
    EXPECT_EQ(read(1, 8, "0", 2), QByteArray(4, '\0'));
    EXPECT_EQ(records(), 2);

    EXTENDVAR r;
    r.station = 2;
    r.type = 9;
    r.addr = 3;
    r.data = bytes({0x34, 0x12});
    PLC_driver.extendList.prepend(r);
    EXPECT_EQ(ExtendFindSameVar(2, 9, 3), 0);
    EXPECT_EQ(ExtendFindSameVar(1, 8, 1), 1);
    EXPECT_EQ(ExtendFindSameVar(1, 8, 0), 2);
}

}  // namespace

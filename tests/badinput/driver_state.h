// The driver's whole observable state, to show that a bad input changed
// nothing: the image (arrays and per-station records), the three request
// lists, the frame in flight and the cycle's counters.
#ifndef XGT_TEST_BADINPUT_DRIVER_STATE_H
#define XGT_TEST_BADINPUT_DRIVER_STATE_H

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/lg_xgt_cpu.h"

namespace badinput {

struct Array {
    unsigned short* words;
    int size;
    const char* name;
};

inline std::vector<Array> arrays()
{
    LG_XGT_CPU& d = PLC_driver;
    return {{d.areaH, 2048, "areaH"}, {d.areaI, 2048, "areaI"}, {d.areaJ, 11264, "areaJ"},
            {d.areaK, 2048, "areaK"}, {d.areaN, 2048, "areaN"}, {d.areaO, 128, "areaO"},
            {d.areaA, 32768, "areaA"}, {d.areaB, 2048, "areaB"}, {d.areaC, 2048, "areaC"},
            {d.areaL, 2048, "areaL"}, {d.areaM, 2048, "areaM"}};
}

// A pattern in every word, so that a stray write of any value shows.
inline void fillImage()
{
    unsigned v = 0x1234;
    for (const Array& a : arrays())
        for (int i = 0; i < a.size; ++i)
            a.words[i] = static_cast<unsigned short>(v += 0x9E37);
}

inline bool sameVar(const RW_VAR& a, const RW_VAR& b)
{
    return a.connNo == b.connNo && a.userTag == b.userTag && a.rwMode == b.rwMode &&
           a.remoteMode == b.remoteMode && a.linkId == b.linkId && a.result == b.result &&
           a.name == b.name && a.addrText == b.addrText && a.type == b.type && a.addr == b.addr &&
           a.station == b.station && a.count == b.count && a.relayTarget == b.relayTarget &&
           a.relayParam == b.relayParam && a.data == b.data;
}

inline bool sameList(const QList<RW_VAR>& a, const QList<RW_VAR>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!sameVar(a.at(i), b.at(i)))
            return false;
    return true;
}

struct DriverState {
    std::vector<unsigned short> image;
    QList<EXTENDVAR> records;
    QList<RW_VAR> readList, writeList, onceReadList;
    QList<Protocol> protocolList;
    int currentList, writeBurst, onceBurst, readPass, commFailed;
};

inline DriverState captureState()
{
    const LG_XGT_CPU& d = PLC_driver;
    DriverState s;
    for (const Array& a : arrays())
        s.image.insert(s.image.end(), a.words, a.words + a.size);
    s.records = d.extendList;
    s.readList = d.readList;
    s.writeList = d.writeList;
    s.onceReadList = d.onceReadList;
    s.protocolList = d.protocolList;
    s.currentList = d.currentList;
    s.writeBurst = d.writeBurst;
    s.onceBurst = d.onceBurst;
    s.readPass = d.readPass;
    s.commFailed = d.commFailed;
    return s;
}

// Names the first word of the image that differs, if any.
inline ::testing::AssertionResult sameImage(const DriverState& before)
{
    size_t at = 0;
    for (const Array& a : arrays()) {
        for (int i = 0; i < a.size; ++i, ++at)
            if (before.image[at] != a.words[i])
                return ::testing::AssertionFailure()
                       << "word " << i << " of " << a.name << " changed from " << before.image[at]
                       << " to " << a.words[i];
    }
    const QList<EXTENDVAR>& now = PLC_driver.extendList;
    if (now.size() != before.records.size())
        return ::testing::AssertionFailure() << "the per-station image went from "
                                             << before.records.size() << " to " << now.size()
                                             << " records";
    for (int i = 0; i < now.size(); ++i) {
        const EXTENDVAR& o = before.records.at(i);
        const EXTENDVAR& e = now.at(i);
        if (o.station != e.station || o.type != e.type || o.addr != e.addr || o.data != e.data)
            return ::testing::AssertionFailure() << "per-station record " << i << " changed";
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult sameLists(const DriverState& before)
{
    const LG_XGT_CPU& d = PLC_driver;
    if (!sameList(before.readList, d.readList))
        return ::testing::AssertionFailure() << "readList changed";
    if (!sameList(before.writeList, d.writeList))
        return ::testing::AssertionFailure() << "writeList changed";
    if (!sameList(before.onceReadList, d.onceReadList))
        return ::testing::AssertionFailure() << "onceReadList changed";
    if (before.protocolList.size() != d.protocolList.size())
        return ::testing::AssertionFailure() << "protocolList changed";
    return ::testing::AssertionSuccess();
}

// Image, lists and the cycle's counters all as they were.
inline ::testing::AssertionResult nothingChanged(const DriverState& before)
{
    ::testing::AssertionResult image = sameImage(before);
    if (!image)
        return image;
    ::testing::AssertionResult lists = sameLists(before);
    if (!lists)
        return lists;
    const LG_XGT_CPU& d = PLC_driver;
    if (before.currentList != d.currentList || before.writeBurst != d.writeBurst ||
        before.onceBurst != d.onceBurst || before.readPass != d.readPass ||
        before.commFailed != d.commFailed)
        return ::testing::AssertionFailure() << "a counter of the cycle changed";
    return ::testing::AssertionSuccess();
}

}  // namespace badinput

#endif

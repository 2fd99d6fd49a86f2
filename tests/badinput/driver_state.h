// The driver's whole observable state, to show that a bad input changed
// nothing: the image (arrays and per-station records), the three request
// lists, the frame in flight and the cycle's counters.
#ifndef XGT_TEST_BADINPUT_DRIVER_STATE_H
#define XGT_TEST_BADINPUT_DRIVER_STATE_H

#include <gtest/gtest.h>

#include <string>

#include "driver/lg_xgt_cpu.h"
#include "support/areas.h"

namespace badinput {

// Compares field by field. A field added to RW_VAR has to be added here too, or a change in it
// goes unnoticed by the tests that rely on this.
inline bool sameVar(const RW_VAR& a, const RW_VAR& b)
{
    return a.connNo == b.connNo && a.userTag == b.userTag && a.rwMode == b.rwMode &&
           a.remoteMode == b.remoteMode && a.linkId == b.linkId && a.result == b.result &&
           a.name == b.name && a.addrText == b.addrText && a.type == b.type && a.addr == b.addr &&
           a.station == b.station && a.count == b.count && a.relayTarget == b.relayTarget &&
           a.relayParam == b.relayParam && a.data == b.data;
}

// Order counts: the same requests in another order are a difference. The sizes are compared first
// so that at(i) stays in range for both lists.
inline bool sameList(const QList<RW_VAR>& a, const QList<RW_VAR>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!sameVar(a.at(i), b.at(i)))
            return false;
    return true;
}

// A copy of the driver's state at one moment, held by value so that it stays as it was while the
// driver runs on. The check functions below compare it with the live PLC_driver, not with a second
// snapshot.
struct DriverState {
    Image image;
    QList<EXTENDVAR> records;
    QList<RW_VAR> readList, writeList, onceReadList;
    QList<Protocol> protocolList;
    int currentList, writeBurst, onceBurst, readPass, commFailed;
};

// Reads the global PLC_driver, so call it after the setup and just before the input under test;
// whatever changed earlier counts as the starting state.
inline DriverState captureState()
{
    const LG_XGT_CPU& d = PLC_driver;
    DriverState s;
    s.image = imageNow();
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
    // An empty string means that no word differs; otherwise the text becomes the failure message.
    const std::string changed = firstDifference(before.image);
    if (!changed.empty())
        return ::testing::AssertionFailure() << changed;
    const QList<EXTENDVAR>& now = PLC_driver.extendList;
    // A different number of records is reported before the loop, which indexes both lists by the
    // same i.
    if (now.size() != before.records.size())
        return ::testing::AssertionFailure() << "the per-station image went from "
                                             << before.records.size() << " to " << now.size()
                                             << " records";
    for (int i = 0; i < now.size(); ++i) {
        const EXTENDVAR& o = before.records.at(i);
        const EXTENDVAR& e = now.at(i);
        // Records are matched by position, so one that moved within the list is reported as
        // changed even if its contents are the same.
        if (o.station != e.station || o.type != e.type || o.addr != e.addr || o.data != e.data)
            return ::testing::AssertionFailure() << "per-station record " << i << " changed";
    }
    return ::testing::AssertionSuccess();
}

// Stops at the first list that differs and names it. The three request lists are compared entry by
// entry, protocolList by its number of entries. The cycle's counters are left to nothingChanged,
// so a test can use this check where they are allowed to move.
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
    // The failed result is returned as it is, which keeps its message about the word or record
    // that differs.
    if (!image)
        return image;
    ::testing::AssertionResult lists = sameLists(before);
    if (!lists)
        return lists;
    const LG_XGT_CPU& d = PLC_driver;
    // Reached only when the image and the lists match, so this message means that just one or more
    // of these five values moved.
    if (before.currentList != d.currentList || before.writeBurst != d.writeBurst ||
        before.onceBurst != d.onceBurst || before.readPass != d.readPass ||
        before.commFailed != d.commFailed)
        return ::testing::AssertionFailure() << "a counter of the cycle changed";
    return ::testing::AssertionSuccess();
}

}  // namespace badinput

#endif

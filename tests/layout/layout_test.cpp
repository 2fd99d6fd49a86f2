// Sizes and field offsets of the public records and of the driver object on
// the architecture this runs on. A host built with another compiler or other
// flags reads and writes these records in place, so any change of layout on
// any architecture breaks hosts built before it: each architecture has its
// table here, and a failure prints the measured one.
#include <lg_xgt_cpu.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// One line per record: "NAME size S align A: field offset, ...".
class Layout {
public:
    // Starts a line and keeps the object's address as the base for the field calls that follow, so
    // it must come before them and the object must outlive them.
    template <typename T>
    Layout& record(const char* name, const T& object)
    {
        base_ = reinterpret_cast<const char*>(&object);
        // The newline goes in front of each record but the first, which leaves no newline at the
        // end, just as in the tables.
        text_ += std::string(text_.empty() ? "" : "\n") + name + " size " +
                 std::to_string(sizeof(T)) + " align " + std::to_string(alignof(T)) + ":";
        first_ = true;
        return *this;
    }
    // The offset is the distance in bytes from the base to the member itself, which also works for
    // types where offsetof is not guaranteed. The member must belong to the object last given to
    // record. A bit-field cannot be measured this way, because the reference would bind to a
    // temporary copy.
    template <typename F>
    Layout& field(const char* name, const F& member)
    {
        const auto at = reinterpret_cast<const char*>(&member) - base_;
        text_ += std::string(first_ ? " " : ", ") + name + " " + std::to_string(at);
        first_ = false;
        return *this;
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
    // A char pointer, so that the subtraction in field counts bytes.
    const char* base_ = nullptr;
    // True until the current record has its first field, which is preceded by a space instead of a
    // comma.
    bool first_ = true;
};

// The result is compared with a table as one string, so the order of records and fields and the
// names given here must match the table text exactly. A field added here needs an entry in both
// tables.
std::string measured()
{
    Layout l;
    // Addresses and sizes are all that is taken from these objects; the values in them play no
    // part.
    const RW_VAR v;
    l.record("RW_VAR", v)
        .field("connNo", v.connNo).field("userTag", v.userTag).field("rwMode", v.rwMode)
        .field("remoteMode", v.remoteMode).field("linkId", v.linkId).field("result", v.result)
        .field("name", v.name).field("addrText", v.addrText).field("type", v.type)
        .field("addr", v.addr).field("station", v.station).field("count", v.count)
        .field("relayTarget", v.relayTarget).field("relayParam", v.relayParam)
        .field("data", v.data);
    const Protocol p;
    l.record("Protocol", p)
        .field("frame", p.frame).field("sendLength", p.sendLength)
        .field("replyLength", p.replyLength).field("dataOffset", p.dataOffset)
        .field("dataLength", p.dataLength).field("var", p.var).field("reserved1", p.reserved1)
        .field("reserved2", p.reserved2).field("reserved3", p.reserved3);
    const ComInfo c{};
    // Bytes between listed fields are covered as well: multiStation is at 36 and framesExpected at
    // 44, so a change in size of what lies between them would move the later offsets.
    l.record("ComInfo", c)
        .field("hostWord1", c.hostWord1).field("maxWords", c.maxWords)
        .field("defaultStation", c.defaultStation).field("retryLimit", c.retryLimit)
        .field("retryCount", c.retryCount).field("multiStation", c.multiStation)
        .field("framesExpected", c.framesExpected).field("framesDone", c.framesDone)
        .field("remoteMode", c.remoteMode).field("localLinkId", c.localLinkId)
        .field("runMode", c.runMode).field("cycleDone", c.cycleDone)
        .field("callbackArg", c.callbackArg);
    const EXTENDVAR e;
    l.record("EXTENDVAR", e)
        .field("station", e.station).field("type", e.type).field("addr", e.addr)
        .field("data", e.data);
    const HOST_VAR h{};
    l.record("HOST_VAR", h)
        .field("hostByte0", h.hostByte0).field("type", h.type).field("station", h.station)
        .field("hostBytes", h.hostBytes).field("addrText", h.addrText).field("name", h.name)
        .field("count", h.count);
    // The driver is measured on the global object itself, through a reference, so no second object
    // of about 120 KB is made on the stack.
    const LG_XGT_CPU& d = PLC_driver;
    l.record("LG_XGT_CPU", d)
        .field("comInfo", d.comInfo).field("readList", d.readList)
        .field("writeList", d.writeList).field("onceReadList", d.onceReadList)
        .field("spareList", d.spareList).field("protocolList", d.protocolList)
        .field("extendList", d.extendList).field("onceReadDoneCallback", d.onceReadDoneCallback)
        .field("notifyCallback", d.notifyCallback).field("listMutex", d.listMutex)
        .field("dataMutex", d.dataMutex).field("answer", d.answer)
        .field("currentList", d.currentList).field("writeBurst", d.writeBurst)
        .field("onceBurst", d.onceBurst).field("readPass", d.readPass)
        .field("commFailed", d.commFailed).field("spareByte", d.spareByte)
        .field("areaH", d.areaH).field("areaI", d.areaI).field("areaJ", d.areaJ)
        .field("areaK", d.areaK).field("areaN", d.areaN).field("areaO", d.areaO)
        .field("areaA", d.areaA).field("areaB", d.areaB).field("areaC", d.areaC)
        .field("areaL", d.areaL).field("areaM", d.areaM).field("extendIndex", d.extendIndex);
    return l.text();
}

// The tables, as the test prints them. amd64 and arm64 share one: both are
// LP64 with the same alignment rules.
#define EXPECTED_LP64 \
    "RW_VAR size 72 align 8: connNo 0, userTag 4, rwMode 8, remoteMode 12, linkId 16, " \
    "result 20, name 24, addrText 32, type 40, addr 44, station 48, count 52, relayTarget 56, " \
    "relayParam 60, data 64\n" \
    "Protocol size 112 align 8: frame 0, sendLength 8, replyLength 12, dataOffset 16, " \
    "dataLength 20, var 24, reserved1 96, reserved2 100, reserved3 104\n" \
    "ComInfo size 76 align 4: hostWord1 0, maxWords 16, defaultStation 24, retryLimit 28, " \
    "retryCount 32, multiStation 36, framesExpected 44, framesDone 48, remoteMode 56, " \
    "localLinkId 60, runMode 64, cycleDone 68, callbackArg 72\n" \
    "EXTENDVAR size 24 align 8: station 0, type 4, addr 8, data 16\n" \
    "HOST_VAR size 32 align 8: hostByte0 0, type 1, station 2, hostBytes 3, addrText 8, " \
    "name 16, count 24\n" \
    "LG_XGT_CPU size 121280 align 8: comInfo 0, readList 8, writeList 16, onceReadList 24, " \
    "spareList 32, protocolList 40, extendList 48, onceReadDoneCallback 56, notifyCallback 64, " \
    "listMutex 72, dataMutex 80, answer 88, currentList 160, writeBurst 164, onceBurst 168, " \
    "readPass 172, commFailed 176, spareByte 177, areaH 178, areaI 4274, areaJ 8370, " \
    "areaK 30898, areaN 34994, areaO 39090, areaA 39346, areaB 104882, areaC 108978, " \
    "areaL 113074, areaM 117170, extendIndex 121272"
// Pointers take 4 bytes here instead of 8. RW_VAR has three members that shrink this way, name,
// addrText and data, so 72 - 3 * 4 = 60. ComInfo has the same size and offsets in both tables. The
// word arrays keep their sizes but start earlier: areaM at 117114 plus 4096 bytes ends at 121210,
// and extendIndex is aligned up to 121212.
#define EXPECTED_ARMHF \
    "RW_VAR size 60 align 4: connNo 0, userTag 4, rwMode 8, remoteMode 12, linkId 16, " \
    "result 20, name 24, addrText 28, type 32, addr 36, station 40, count 44, relayTarget 48, " \
    "relayParam 52, data 56\n" \
    "Protocol size 92 align 4: frame 0, sendLength 4, replyLength 8, dataOffset 12, " \
    "dataLength 16, var 20, reserved1 80, reserved2 84, reserved3 88\n" \
    "ComInfo size 76 align 4: hostWord1 0, maxWords 16, defaultStation 24, retryLimit 28, " \
    "retryCount 32, multiStation 36, framesExpected 44, framesDone 48, remoteMode 56, " \
    "localLinkId 60, runMode 64, cycleDone 68, callbackArg 72\n" \
    "EXTENDVAR size 16 align 4: station 0, type 4, addr 8, data 12\n" \
    "HOST_VAR size 20 align 4: hostByte0 0, type 1, station 2, hostBytes 3, addrText 8, " \
    "name 12, count 16\n" \
    "LG_XGT_CPU size 121216 align 4: comInfo 0, readList 4, writeList 8, onceReadList 12, " \
    "spareList 16, protocolList 20, extendList 24, onceReadDoneCallback 28, notifyCallback 32, " \
    "listMutex 36, dataMutex 40, answer 44, currentList 104, writeBurst 108, onceBurst 112, " \
    "readPass 116, commFailed 120, spareByte 121, areaH 122, areaI 4218, areaJ 8314, " \
    "areaK 30842, areaN 34938, areaO 39034, areaA 39290, areaB 104826, areaC 108922, " \
    "areaL 113018, areaM 117114, extendIndex 121212"
#if defined(__x86_64__)
// The compiler's macros choose the table, so it follows the architecture built for, not the
// machine that builds.
const char* const kArch = "amd64";
const char* const kExpected = EXPECTED_LP64;
#elif defined(__aarch64__)
const char* const kArch = "arm64";
const char* const kExpected = EXPECTED_LP64;
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
// __ARM_PCS_VFP is defined for the hard-float calling convention; other 32-bit ARM builds fall
// through to the branch without a table.
const char* const kArch = "armhf";
const char* const kExpected = EXPECTED_ARMHF;
#else
// Both stay null together: kArch affects the printed text alone, while a null kExpected makes the
// test skip.
const char* const kArch = nullptr;
const char* const kExpected = nullptr;
#endif

TEST(Layout, RecordsAndDriverObjectMatchThisArchitecturesTable)
{
    const std::string got = measured();
    // Printed before the skip and the comparison, so the measured text is there in every outcome,
    // also on an architecture that still needs a table.
    std::printf("layout on %s:\n%s\n", kArch ? kArch : "an architecture without a table",
                got.c_str());
    // The skip returns from the test here, which matters because comparing a std::string with a
    // null pointer is undefined.
    if (!kExpected)
        GTEST_SKIP() << "no layout table for this architecture";
    // Any difference in the text fails, so a member that moves and shifts those after it appears
    // at the first offset that differs.
    EXPECT_EQ(got, kExpected);
}

}  // namespace

// The screen calls GetRegisterData and SetRegisterData with fuzzed type,
// address text, station, count, data and settings.
//
// Input: flags u8 (bit 0 multi-station, bit 1 relay mode, bit 2 link failed,
// bit 3 runMode 2, else runMode = bits 4-5), maxWords i16, defaultStation u8,
// then calls until the input ends (at most 16), each:
//   op u8      bit 0 SetRegisterData, else GetRegisterData; bit 1 null data;
//              0xFF no call: before the next write the link carries, the
//              write queue is filled behind its head to kPrefill short of
//              its limit with writes of a station no call names (once an
//              input), and what is left of the request budget is cut to
//              kAfterPrefill
//   type u8    taken as u8 % 20 - 2, so -2..17
//   station i8, count i32, text length u8 (% 16), the text
//   Set:       data length u16, the data bytes
//   Get:       initial out length u8, filled with 0xEE
// Counts are cut to a budget an input (see Budget below).
//
// A read changes no word of the image, grows out only as far as the items
// inside the area (never past 2 bytes a word or 1 a bit of the area), keeps
// the bytes it does not store and gives the image's values; an invalid
// address leaves out alone. A write changes only the words it names; with
// the link running it queues pieces inside the area of at most
// maxWriteWords() words (one bit a request for bit types) and the result is
// the write list's size, and the image changes only while the link is
// failed.
#include <algorithm>

#include "driver/driver_private.h"
#include "image/image_private.h"
#include "support.h"

using namespace fuzz;

namespace {

void get(Reader& in, int type, int station, int count, const QString& text, bool nullOut)
{
    QByteArray out(in.u8(), char(0xEE));
    const QByteArray before = out;
    const int addr = StringAddressToInt(type, text);
    const xgt::Area a = xgt::areaOf(type);
    const Range named = itemRange(type, station, addr, count, true);

    watch(named);
    const int r = GetRegisterData(QString(), type, text, station, nullOut ? nullptr : &out, count);
    checkChangedOnlyIn(named);

    FUZZ_CHECK(r == (addr >= 0 && !nullOut ? 1 : 0));
    if (r == 0 || !a.words) {
        FUZZ_CHECK(out == before);
        return;
    }
    const qint64 items = xgt::itemsOf(a);
    const int width = a.bit ? 1 : 2;
    const qint64 inside = std::max<qint64>(0, std::min<qint64>(qint64(addr) + count, items) - addr);
    const int grown = int(std::max<qint64>(before.size(), width * inside));
    FUZZ_CHECK(out.size() == grown);
    FUZZ_CHECK(out.size() <= std::max<qint64>(before.size(), width * items));
    for (int i = int(width * inside); i < before.size(); ++i)
        FUZZ_CHECK(out.at(i) == before.at(i));
    if (xgt::settings().multiStation)
        return;
    for (qint64 i = 0; i < inside; ++i) {
        const qint64 item = addr + i;
        if (a.bit) {
            FUZZ_CHECK(out.at(int(i)) == char((a.words[item >> 4] >> (item & 15)) & 1));
        } else {
            const unsigned short w = a.words[item];
            FUZZ_CHECK(out.at(int(2 * i)) == char(w & 0xFF) && out.at(int(2 * i + 1)) == char(w >> 8));
        }
    }
}

void set(Reader& in, int type, int station, int count, const QString& text, bool nullData)
{
    LG_XGT_CPU& d = PLC_driver;
    const ComInfo& c = xgt::settings();
    QByteArray values = in.bytes(size_t(in.u16()));
    const int addr = StringAddressToInt(type, text);
    const int queued = d.writeList.size();
    const bool running = c.runMode == 2;
    const int st = c.multiStation ? station : c.defaultStation;
    const Range named = itemRange(type, st, addr, count, true);

    watch(named);
    const int r = SetRegisterData(QStringLiteral("screen"), type, text, station,
                                  nullData ? nullptr : &values, count, 7, 9);
    // The image changes only while no link carries the write.
    checkChangedOnlyIn(&named, addr >= 0 && (!running || xgt::linkFailed()) ? 1 : 0);

    if (addr < 0) {
        FUZZ_CHECK(r == 0 && d.writeList.size() == queued);
        return;
    }
    if (!running) {
        FUZZ_CHECK(r == 1 && d.writeList.size() == queued);
        return;
    }
    const xgt::Area a = xgt::areaOf(type);
    FUZZ_CHECK(d.writeList.size() <= 1024);
    const qint64 items = a.words ? xgt::itemsOf(a) : 0;
    const qint64 inside = std::max<qint64>(0, std::min<qint64>(qint64(addr) + count, items) - addr);
    if (inside == 0)
        FUZZ_CHECK(r == 0 && d.writeList.size() == queued);
    else
        FUZZ_CHECK(r == d.writeList.size());
    for (int i = queued; i < d.writeList.size(); ++i) {
        const RW_VAR& w = d.writeList.at(i);
        FUZZ_CHECK(a.words && w.type == type && w.station == st && w.rwMode == 1);
        FUZZ_CHECK(w.connNo == 7 && w.userTag == 9 && w.linkId == c.localLinkId);
        FUZZ_CHECK(w.addr >= addr && w.count >= 1 && qint64(w.addr) + w.count <= items);
        if (a.bit)
            FUZZ_CHECK(w.count == 1 && w.data.size() == 1);
        else
            FUZZ_CHECK(w.count <= xgt::maxWriteWords() && w.data.size() == 2 * w.count);
    }
}

// What one input's calls may cost. Each item inside an area is a loop step
// (in multi-station mode a record lookup, and a new record), each request a
// running write queues is a scan of the write queue: uncut, a count of
// 500 000 bits took seconds. A call whose part inside its area already fits
// keeps its count, however large, so the cut at an area's end still meets
// huge counts.
struct Budget {
    static constexpr qint64 kItems = 256;        // single-station
    static constexpr qint64 kStationItems = 64;  // multi-station
    static constexpr qint64 kRequests = 32;
    static constexpr qint64 kAfterPrefill = 4;   // each scans a full queue
    qint64 items, requests;

    // The count to pass: count, or what is left of the budget inside the area.
    int cut(int type, const QString& text, int count, bool queued)
    {
        const int addr = StringAddressToInt(type, text);
        const xgt::Area a = xgt::areaOf(type);
        if (addr < 0 || !a.words || count <= 0)
            return count;
        const qint64 inside = xgt::clip(addr, count, xgt::itemsOf(a)).count;
        qint64 take = std::min(inside, std::max<qint64>(items, 1));
        if (queued) {
            const qint64 per = a.bit ? 1 : xgt::maxWriteWords();
            const qint64 left = std::max<qint64>(requests, 1);
            take = std::min(take, left * per);
            requests -= std::min(left, (take + per - 1) / per);
        }
        items -= std::min(take, std::max<qint64>(items, 1));
        return take < inside ? int(take) : count;
    }
};

// Filling the queue costs most of a millisecond (a thousand RW_VARs made
// and freed, and a scan of them for each later request), so it is an op of
// its own, not a flag that a quarter of all inputs would set, and is done
// only when a write would meet the queue.
constexpr int kPrefillOp = 0xFF;
constexpr int kPrefill = 2;

void prefill()
{
    QList<RW_VAR>& l = PLC_driver.writeList;
    RW_VAR w;
    w.type = 8;
    w.station = 1000;  // outside the i8 and u8 stations the calls name
    w.count = 1;
    w.rwMode = 1;
    w.data = QByteArray(2, '\0');
    l.reserve(xgt::kQueueLimit);
    for (int i = l.size(); i < xgt::kQueueLimit - kPrefill; ++i) {
        w.addr = i;
        l.append(w);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    beginImageInput();
    Reader in(data, size);
    ComInfo info{};
    const int flags = in.u8();
    info.multiStation = flags & 1;
    info.remoteMode = (flags >> 1) & 1;
    info.runMode = (flags & 8) ? 2 : (flags >> 4) & 3;
    info.maxWords = in.i16();
    info.defaultStation = in.u8();
    info.localLinkId = 1;
    SetComInfo(&info);
    xgt::setLinkFailed(flags & 4);
    Budget budget{info.multiStation ? Budget::kStationItems : Budget::kItems, Budget::kRequests};
    bool fill = false, filled = false;

    for (int i = 0; i < 16 && !in.empty(); ++i) {
        const int op = in.u8();
        if (op == kPrefillOp) {
            fill = !filled;
            budget.requests = std::min(budget.requests, Budget::kAfterPrefill);
            continue;
        }
        const int type = int(in.u8() % 20) - 2;
        const int station = in.i8();
        const int given = in.i32();
        const QString text = in.text(in.u8() % 16);
        const bool queued = (op & 1) && info.runMode == 2;
        const int count = budget.cut(type, text, given, queued);
        if (queued && fill) {
            prefill();
            fill = false;
            filled = true;
        }
        if (op & 1)
            set(in, type, station, count, text, op & 2);
        else
            get(in, type, station, count, text, op & 2);
    }
    endImageInput();
    return 0;
}

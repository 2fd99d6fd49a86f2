// The screen calls GetRegisterData and SetRegisterData with fuzzed type,
// address text, station, count, data and settings.
//
// Input: flags u8 (bit 0 multi-station, bit 1 relay mode, bit 2 link failed,
// bit 3 runMode 2, else runMode = bits 4-5), maxWords i16, defaultStation u8,
// then calls until the input ends (at most 16), each:
//   op u8      bit 0 SetRegisterData, else GetRegisterData; bit 1 null data
//   type u8    taken as u8 % 20 - 2, so -2..17
//   station i8, count i32, text length u8 (% 16), the text
//   Set:       data length u16, the data bytes
//   Get:       initial out length u8, filled with 0xEE
// With the link running a write's count is cut to 1100 (see below).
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
    const Snapshot image = takeSnapshot();
    const int addr = StringAddressToInt(type, text);
    const xgt::Area a = xgt::areaOf(type);

    const int r = GetRegisterData(QString(), type, text, station, nullOut ? nullptr : &out, count);

    FUZZ_CHECK(r == (addr >= 0 && !nullOut ? 1 : 0));
    checkChangedOnlyIn(image, {itemRange(type, station, addr, count, true)});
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
    const Snapshot image = takeSnapshot();
    const int addr = StringAddressToInt(type, text);
    const int queued = d.writeList.size();
    const bool running = c.runMode == 2;
    const int st = c.multiStation ? station : c.defaultStation;

    const int r = SetRegisterData(QStringLiteral("screen"), type, text, station,
                                  nullData ? nullptr : &values, count, 7, 9);

    if (addr < 0) {
        FUZZ_CHECK(r == 0 && d.writeList.size() == queued);
        checkUnchanged(image);
        return;
    }
    if (!running) {
        FUZZ_CHECK(r == 1 && d.writeList.size() == queued);
        checkChangedOnlyIn(image, {itemRange(type, st, addr, count, true)});
        return;
    }
    if (xgt::linkFailed())
        checkChangedOnlyIn(image, {itemRange(type, st, addr, count, true)});
    else
        checkUnchanged(image);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    resetDriver();
    fillImage();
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

    for (int i = 0; i < 16 && !in.empty(); ++i) {
        const int op = in.u8();
        const int type = int(in.u8() % 20) - 2;
        const int station = in.i8();
        int count = in.i32();
        const QString text = in.text(in.u8() % 16);
        // With the link running every bit, or every maxWords words, is a
        // request, and each request scans the write queue: a count of
        // 500 000 bits takes seconds. 1100 requests overfill the queue.
        if ((op & 1) && info.runMode == 2)
            count = std::min(count, 1100);
        if (op & 1)
            set(in, type, station, count, text, op & 2);
        else
            get(in, type, station, count, text, op & 2);
    }
    resetDriver();
    return 0;
}

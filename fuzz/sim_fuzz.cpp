// The simulator's request parser: its framer and handler, on a fuzzed byte
// stream and on frames that the driver builds.
//
// Input: mode u8 (bit 0 round trip, else a stream; bit 1 relay mode).
//   Stream: the rest of the input is the bytes received. Each scan says
//     Complete or Garbage with 1..size bytes, or Incomplete with a length of
//     0 or more than it has; every reply is empty or a well-formed reply
//     (ACK, 'r' with four digits a word or a write letter, upper-case SUM
//     digits over 1..n-4, ETX).
//   Round trip: kind u8 (% 3: read, word write, bit write), type u8, station
//     u8, addr u16 (taken % the area's items + 16, so a few lie past the
//     end), count u8, then words u16 that seed the PLC's memory (reads) or
//     the data bytes (writes). The driver builds the frame; the framer finds
//     it whole, also with bytes behind it; the handler answers it exactly
//     when it lies inside the area; the driver accepts the answer, and
//     afterwards the driver's image and the PLC's memory agree on it.
#include <algorithm>

#include "driver/driver_private.h"
#include "image/image_private.h"
#include "sim/framer.h"
#include "sim/handler.h"
#include "sim/memory.h"
#include "support.h"

using namespace fuzz;

namespace {

const char kHex[] = "0123456789ABCDEF";

void checkReplyShape(const QByteArray& r)
{
    if (r.isEmpty())
        return;
    const int n = r.size();
    FUZZ_CHECK(n >= 5 && r.at(0) == 0x06 && r.at(n - 1) == 0x03);
    unsigned sum = 0;
    for (int i = 1; i <= n - 4; ++i)
        sum += static_cast<unsigned char>(r.at(i));
    FUZZ_CHECK(r.at(n - 3) == kHex[(sum >> 4) & 0xF] && r.at(n - 2) == kHex[sum & 0xF]);
    if (r.at(1) == 'r')
        FUZZ_CHECK((n - 5) % 4 == 0);
    else
        FUZZ_CHECK(n == 5 && (r.at(1) == 'w' || r.at(1) == 'o' || r.at(1) == 'n'));
}

void stream(Reader& in)
{
    xgtsim::Plc plc;
    QByteArray buffer = in.bytes(in.left());
    for (;;) {
        const xgtsim::FrameScan s = xgtsim::scanRequest(buffer);
        if (s.kind == xgtsim::FrameScan::Incomplete) {
            FUZZ_CHECK(s.length == 0 || s.length > buffer.size());
            return;
        }
        FUZZ_CHECK(s.length > 0 && s.length <= buffer.size());
        if (s.kind == xgtsim::FrameScan::Complete)
            checkReplyShape(xgtsim::handleRequest(buffer.left(s.length), plc));
        buffer.remove(0, s.length);
    }
}

void roundTrip(Reader& in, bool relay)
{
    resetDriver();
    ComInfo info{};
    info.maxWords = 127;
    info.localLinkId = 1;
    info.remoteMode = relay;
    SetComInfo(&info);

    const int kind = in.u8() % 3;
    RW_VAR v;
    v.linkId = 1;
    v.type = kind == 0 ? in.u8() % 17 : kind == 1 ? 8 + in.u8() % 9 : in.u8() % 8;
    const int station = in.u8();
    v.station = relay ? station : 0;  // link frames reach the default station
    const xgt::Area a = xgt::areaOf(v.type);
    const bool bitItems = kind == 2;
    const qint64 items = bitItems ? xgt::itemsOf(a) : a.size;
    v.addr = int(in.u16() % (items + 16));
    const int countByte = in.u8();
    v.count = kind == 0 ? countByte : kind == 1 ? 1 + countByte % (relay ? 116 : 127) : 1;
    v.rwMode = kind == 0 ? 0 : 1;

    xgtsim::Plc plc;
    xgtsim::Memory& memory = plc.station(v.station);
    const char letter = a.letter;
    if (kind == 0) {
        for (int k = 0; k < v.count && !in.empty(); ++k)
            memory.setWord(letter, v.addr + k, quint16(in.u16()));
        AddListReadVar(&v);
    } else {
        v.data = in.bytes(size_t(kind == 1 ? 2 * v.count : 1));
        v.data.append(QByteArray(kind == 1 ? 2 * v.count - v.data.size() : 1 - v.data.size(), '\0'));
        if (kind == 2)
            v.data[0] = char(v.data.at(0) & 1);
        AddListWriteVar(&v, 1);
    }

    Protocol* p = ComCommunication();
    if (!p)
        return;  // a read of more words than a link frame carries
    const QByteArray frame = p->frame;
    xgtsim::FrameScan s = xgtsim::scanRequest(frame);
    FUZZ_CHECK(s.kind == xgtsim::FrameScan::Complete && s.length == frame.size());
    s = xgtsim::scanRequest(frame + QByteArray(3, '\x02'));
    FUZZ_CHECK(s.kind == xgtsim::FrameScan::Complete && s.length == frame.size());

    QByteArray reply = xgtsim::handleRequest(frame, plc);
    checkReplyShape(reply);
    const bool inside = v.addr + qint64(v.count) <= items;
    FUZZ_CHECK(reply.isEmpty() == !inside);
    if (reply.isEmpty())
        return;
    FUZZ_CHECK(DataCom(&reply, reply.size())->result == 1);

    if (kind == 2) {
        FUZZ_CHECK(memory.bit(letter, v.addr) == (v.data.at(0) == 1));
        FUZZ_CHECK(((a.words[v.addr >> 4] >> (v.addr & 15)) & 1) == (v.data.at(0) == 1));
        return;
    }
    for (int k = 0; k < v.count; ++k) {
        const quint16 plcWord = memory.word(letter, v.addr + k);
        FUZZ_CHECK(a.words[v.addr + k] == plcWord);
        if (kind == 1)
            FUZZ_CHECK(plcWord == quint16(quint8(v.data.at(2 * k)) | quint8(v.data.at(2 * k + 1)) << 8));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    const int mode = in.u8();
    if (mode & 1)
        roundTrip(in, mode & 2);
    else
        stream(in);
    resetDriver();
    return 0;
}

// The reply path: scripted requests in the queues, then for each exchange
// ComCommunication and DataCom with fuzzed reply bytes and length.
//
// Input, fields little-endian:
//   flags u8          bit 0 multi-station, bit 1 relay mode, bits 2-3 retryLimit,
//                     bit 4 link failed at the start
//   defaultStation u8, maxWords i16
//   n u8              1 + n % 4 requests follow, each:
//     how u8          bits 0-1 queue: 0 write, 1 once-read, 2 and 3 cyclic read
//                     bit 2 remote linkId (2, the driver's own is 1)
//                     bit 3 through the queue function's checks, else a plain append
//                     bits 4-5 rwMode: the queue's own, 0, 1 or 2
//     type u8         area type u8 % 20 - 2, so -2..17
//     station u8, connNo i8, userTag i8, relayTarget i8, addr i32, count i32
//     dataLength u8, then that many data bytes
//                     (the counts of writes and of checked once-reads are
//                     cut to a budget: see kWriteItems and kOncePieces)
//   exchanges, until the input ends (at most 24), each:
//     mode u8         bit 0 a good reply built for the frame in flight, else raw bytes
//                     bit 1 an explicit length i32 follows, else the buffer's size
//                     bit 2 a null reply pointer
//                     bit 3 the buffer loses its last byte (shorter than a good length)
//                     bit 4 data characters taken raw, not as hexadecimal digits
//                     bit 5 the host rebuilds readList while the frame is out:
//                           bit 6 with one variable (type u8, count u8, address
//                           u16 as decimal text; from the third such rebuild
//                           of an input on, the fields are read and the list
//                           is left alone), else with an empty list
//                     bit 7 a screen writes while the frame is out: type u8
//                           (% 17), address u16 as decimal text, count u8 % 8,
//                           then count data bytes for a bit type, twice as many
//                           for a word type
//     [rebuild fields] [screen write fields], in that order
//     good reply:     k u8, then k bytes used in turn as the data characters
//     raw reply:      length u16, then that many bytes
//     [length i32]
//
// After every call: protocolList holds at most one record, a new frame
// belongs to the head of its queue, the result code is the one the
// reply's length and SUM call for, retryCount stays within retryLimit, the
// queues shrink only as the outcome says, both callbacks run with listMutex
// held and dataMutex free, and the image changes only where the exchange
// that ended may store (nowhere after a failed check), a write being built
// may store or a screen write names, nowhere else at any time. XGT_FUZZ_TRACE
// set in the environment prints each exchange, to check what a seed reaches.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "driver/driver_private.h"
#include "image/image_private.h"
#include "support.h"

using namespace fuzz;

namespace {

int notifyCount = 0;
int onceDoneCount = 0;
int lastOnceStatus = 0;
const bool trace = std::getenv("XGT_FUZZ_TRACE") != nullptr;

void checkCallbackLocks()
{
    // listMutex held by the caller, dataMutex free (lock order).
    FUZZ_CHECK(!PLC_driver.listMutex.tryLock());
    FUZZ_CHECK(PLC_driver.dataMutex.tryLock());
    PLC_driver.dataMutex.unlock();
}

void onNotify(QList<RW_VAR>* list, int, int one, LG_XGT_CPU* driver)
{
    FUZZ_CHECK(list && list->isEmpty() && one == 1 && driver == &PLC_driver);
    checkCallbackLocks();
    ++notifyCount;
}

void onOnceDone(int, int, int, int status)
{
    FUZZ_CHECK(status == 1 || status == 2);
    checkCallbackLocks();
    ++onceDoneCount;
    lastOnceStatus = status;
}

// Pieces of maxWords words, at most, that checked once-reads may queue in one
// input. Each piece scans the queue for a duplicate, so filling the queue to
// its limit costs 20 ms here; the limit itself is the queue tests' business.
constexpr qint64 kOncePieces = 32;
qint64 oncePiecesLeft = kOncePieces;

// The count of a checked once-read cut so that its pieces, worked out as
// AddListOnceReadVar cuts them, stay within what is left of kOncePieces. A
// request whose part inside its area is small keeps its count, however large.
int cutOnceRead(const RW_VAR& v)
{
    const int a = StringAddressToInt(v.type, v.addrText);
    if (a < 0 || v.count <= 0)
        return v.count;
    qint64 w = v.addr, words = v.count;
    if (xgt::isBitType(v.type)) {
        w = a >> 4;
        words = ((a & 15) + qint64(v.count)) / 16 + 1;
    } else if (xgt::isWordType(v.type)) {
        w = a;
    }
    if (xgt::isAreaType(v.type))
        words = xgt::clip(w, words, xgt::areaOf(v.type).size).count;
    const qint64 m = xgt::maxWords();
    const qint64 pieces = (words + m - 1) / m;
    const qint64 left = std::max<qint64>(oncePiecesLeft, 1);
    oncePiecesLeft -= std::min(pieces, left);
    if (pieces <= left)
        return v.count;
    if (!xgt::isBitType(v.type))
        return int(left * m);
    return int(std::max<qint64>(0, 16 * (left * m - 1) - (a & 15)));
}

// Items inside its area a write may span: in multi-station mode the local
// copy of a bit write makes a record for every word its count spans. A
// write whose part inside the area fits keeps its count, however large.
constexpr qint64 kWriteItems = 256;

int cutWrite(const RW_VAR& v)
{
    const xgt::Area a = xgt::areaOf(v.type);
    if (!a.words || v.addr < 0 || v.count <= 0)
        return v.count;
    const qint64 inside = xgt::clip(v.addr, v.count, xgt::itemsOf(a)).count;
    return inside > kWriteItems ? int(kWriteItems) : v.count;
}

void queueRequest(Reader& in)
{
    const int how = in.u8();
    RW_VAR v;
    v.type = int(in.u8() % 20) - 2;
    v.station = in.u8();
    v.connNo = in.i8();
    v.userTag = in.i8();
    v.relayTarget = in.i8();
    v.addr = in.i32();
    v.count = in.i32();
    v.data = in.bytes(in.u8());
    v.linkId = (how & 4) ? 2 : 1;
    v.addrText = QString::number(v.addr);
    v.name = QStringLiteral("fuzz");
    const int queue = how & 3;
    const int rw = (how >> 4) & 3;
    v.rwMode = rw == 0 ? (queue == 0 ? 1 : 0) : rw - 1;
    const int direct = (how & 8) ? 0 : 1;
    if (queue == 0) {
        v.count = cutWrite(v);
        AddListWriteVar(&v, direct);
    } else if (queue == 1) {
        if (!direct)
            v.count = cutOnceRead(v);
        AddListOnceReadVar(&v, direct);
    } else {
        AddListReadVar(&v);
    }
}

struct Sizes {
    int read, write, once;
};
Sizes sizes()
{
    const LG_XGT_CPU& d = PLC_driver;
    return Sizes{d.readList.size(), d.writeList.size(), d.onceReadList.size()};
}

const char kHex[] = "0123456789ABCDEF";

// A reply of the expected length with correct SUM digits.
std::vector<char> goodReply(const Protocol& p, Reader& in, bool rawDigits)
{
    std::vector<char> r;
    const int n = p.replyLength;
    const QByteArray seed = in.bytes(in.u8());
    if (n < 5 || n > 4096)
        return r;
    r.assign(size_t(n), 0);
    r[0] = 0x06;
    r[1] = p.var.rwMode == 0 ? 'r' : 'w';
    for (int i = 2; i < n - 3; ++i) {
        const char c = seed.isEmpty() ? '0' : seed.at((i - 2) % seed.size());
        r[size_t(i)] = rawDigits ? c : kHex[c & 0xF];
    }
    unsigned sum = 0;
    for (int i = 1; i <= n - 4; ++i)
        sum += static_cast<unsigned char>(r[size_t(i)]);
    r[size_t(n - 3)] = kHex[(sum >> 4) & 0xF];
    r[size_t(n - 2)] = kHex[sum & 0xF];
    r[size_t(n - 1)] = 0x03;
    return r;
}

// The reply check, worked out here on its own.
bool passesCheck(const QByteArray* reply, int length, int rwMode)
{
    if (!reply || length <= 4 || reply->size() < length || (rwMode != 0 && rwMode != 1))
        return false;
    unsigned sum = 0;
    for (int i = 1; i <= length - 4; ++i)
        sum += static_cast<unsigned char>(reply->at(i));
    return reply->at(length - 3) == kHex[(sum >> 4) & 0xF] && reply->at(length - 2) == kHex[sum & 0xF];
}

const RW_VAR* headOf(int currentList)
{
    const LG_XGT_CPU& d = PLC_driver;
    const QList<RW_VAR>* l = currentList == 0   ? &d.readList
                             : currentList == 1 ? &d.writeList
                             : currentList == 2 ? &d.onceReadList
                                                : nullptr;
    return l && !l->isEmpty() ? &l->first() : nullptr;
}

// Rebuilds with a variable an input makes: in multi-station mode each one
// allocates a 256 KiB table, which ASan maps and faults in afresh every
// time (a third of the run time when every exchange asked for one), and a
// third rebuild adds nothing the first two did not.
constexpr int kRebuilds = 2;
int rebuildsLeft = kRebuilds;

// The host hands over a new variable list while a frame is out.
void rebuildReadList(Reader& in, bool oneVariable)
{
    QList<HOST_VAR> vars;
    if (oneVariable) {
        HOST_VAR v{};
        v.type = in.u8();
        v.count = in.u8();
        v.addrText = QString::number(in.u16());
        if (rebuildsLeft == 0)
            return;
        --rebuildsLeft;
        vars.append(v);
    }
    ReCreatReadVarList(&vars);
}

// A screen write, queued while the link runs (and written into the image
// at once while it is failed).
void screenWrite(Reader& in)
{
    const int type = in.u8() % 17;
    const QString text = QString::number(in.u16());
    const int count = in.u8() % 8;
    QByteArray data = in.bytes(size_t(type <= 7 ? count : 2 * count));
    const ComInfo& c = xgt::settings();
    const int station = c.multiStation ? 0 : c.defaultStation;
    const Range named = itemRange(type, station, StringAddressToInt(type, text), count, true);
    watch(named);
    SetRegisterData(QStringLiteral("screen"), type, text, 0, &data, count, 1, 1);
    checkChangedOnlyIn(named);
}

// Words ComCommunication may write: those of every write it could build.
std::vector<Range> writeRanges()
{
    std::vector<Range> r;
    for (const RW_VAR& w : PLC_driver.writeList)
        r.push_back(itemRange(w.type, w.station, w.addr, w.count, true));
    return r;
}

void exchange(Reader& in, ComInfo& info)
{
    LG_XGT_CPU& d = PLC_driver;

    const std::vector<Range> writable = writeRanges();
    const bool build = d.protocolList.isEmpty();
    watch(writable);
    Protocol* p = ComCommunication();
    checkChangedOnlyIn(writable);
    FUZZ_CHECK(d.protocolList.size() <= 1);
    if (!p)
        return;
    FUZZ_CHECK(p == &d.protocolList.first());
    FUZZ_CHECK(p->sendLength == p->frame.size() && p->sendLength > 0);
    // A new frame is made for the head of its queue (which a rebuild may
    // replace while the frame is out).
    const RW_VAR* head = headOf(d.currentList);
    FUZZ_CHECK(!build || (head && head->type == p->var.type && head->addr == p->var.addr &&
                          head->count == p->var.count));

    const int mode = in.u8();
    const Protocol inFlight = *p;
    if (mode & 32) {
        watch(nullptr, 0);
        rebuildReadList(in, mode & 64);
        checkUnchanged();
    }
    if (mode & 128)
        screenWrite(in);
    std::vector<char> buffer;
    if (mode & 1) {
        buffer = goodReply(inFlight, in, mode & 16);
    } else {
        const QByteArray raw = in.bytes(size_t(in.u16()));
        buffer.assign(raw.constData(), raw.constData() + raw.size());
    }
    if ((mode & 8) && !buffer.empty())
        buffer = std::vector<char>(buffer.begin(), buffer.end() - 1);  // no spare capacity
    // The bytes sit in a buffer of exactly their size, so any read past it
    // is caught.
    QByteArray reply = QByteArray::fromRawData(buffer.data(), int(buffer.size()));
    const int length = (mode & 2) ? in.i32() : int(buffer.size());
    QByteArray* replyArg = (mode & 4) ? nullptr : &reply;

    const bool local = inFlight.var.linkId == info.localLinkId;
    const Sizes before = sizes();
    const int listBefore = d.currentList;
    const int retriesBefore = info.retryCount;
    notifyCount = 0;
    onceDoneCount = 0;

    // What the reply's length and check call for.
    int kind;  // 0 accepted, 1 bad reply, 2 no reply, 3 wrong length
    if (length == 0 && inFlight.replyLength != 0)
        kind = 2;
    else if (length != inFlight.replyLength && inFlight.replyLength != -1)
        kind = 3;
    else
        kind = passesCheck(replyArg, length, inFlight.var.rwMode) ? 0 : 1;
    // Only an accepted read reply stores, and only the words it carries; a
    // failed attempt stores nothing, whether it is repeated or given up.
    const RW_VAR& sent = inFlight.var;
    const bool stores = kind == 0 && (local ? sent.rwMode == 0 : sent.relayTarget == -1);
    const Range stored =
        itemRange(sent.type, sent.station, sent.addr, inFlight.dataLength / 4, false);

    watch(stored);
    const RW_VAR* answer = DataCom(replyArg, length);
    checkChangedOnlyIn(&stored, stores ? 1 : 0);
    if (trace)
        std::fprintf(stderr, "queue %d, frame of %d bytes, reply of %d bytes, length %d: result %d\n",
                     listBefore, inFlight.sendLength, int(buffer.size()), length, answer->result);

    FUZZ_CHECK(answer == &d.answer && answer->data.isEmpty());
    FUZZ_CHECK(d.protocolList.size() <= 1);
    FUZZ_CHECK(info.retryCount >= 0 && info.retryCount <= info.retryLimit);
    FUZZ_CHECK(d.currentList == listBefore);
    // The reply is only read.
    FUZZ_CHECK(reply.size() == int(buffer.size()) &&
               std::equal(buffer.begin(), buffer.end(), reply.constData()));

    const int c = inFlight.var.connNo >= 0 && inFlight.var.connNo <= 11 ? inFlight.var.connNo : 0;
    const Sizes after = sizes();
    FUZZ_CHECK(after.read == before.read);

    if (kind == 0) {
        FUZZ_CHECK(answer->result == (local || inFlight.var.relayTarget == -1 ? 1 : 100));
        FUZZ_CHECK(d.protocolList.isEmpty() && !xgt::linkFailed());
        FUZZ_CHECK(notifyCount == 0 && (onceDoneCount == 0 || lastOnceStatus == 1));
        FUZZ_CHECK(after.write == before.write - (listBefore == 1 && before.write > 0));
        FUZZ_CHECK(after.once == before.once - (listBefore == 2 && before.once > 0));
        return;
    }

    FUZZ_CHECK(xgt::linkFailed());
    FUZZ_CHECK(onceDoneCount == 0 || lastOnceStatus == 2);
    if (retriesBefore + 1 <= info.retryLimit) {
        FUZZ_CHECK(answer->result == 0);
        FUZZ_CHECK(d.protocolList.size() == 1 && d.protocolList.first().frame == inFlight.frame);
        FUZZ_CHECK(after.write == before.write && after.once == before.once);
        FUZZ_CHECK(notifyCount == 0 && onceDoneCount == 0);
        return;
    }
    static const int kBase[2][4] = {{0, 110, 140, 170}, {0, 10, 40, 70}};
    FUZZ_CHECK(answer->result == kBase[local][kind] + 1 + c);
    FUZZ_CHECK(d.protocolList.isEmpty() && info.retryCount == 0);
    FUZZ_CHECK(notifyCount == 1 && onceDoneCount <= 1);
    if (info.multiStation) {
        for (const RW_VAR& v : d.writeList)
            FUZZ_CHECK(v.station != answer->station);
        for (const RW_VAR& v : d.onceReadList)
            FUZZ_CHECK(v.station != answer->station);
        FUZZ_CHECK(after.write <= before.write && after.once <= before.once);
    } else {
        FUZZ_CHECK(after.write == 0 && after.once == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    beginImageInput();
    oncePiecesLeft = kOncePieces;
    rebuildsLeft = kRebuilds;
    Reader in(data, size);

    ComInfo info{};
    const int flags = in.u8();
    info.multiStation = flags & 1;
    info.remoteMode = (flags >> 1) & 1;
    info.retryLimit = (flags >> 2) & 3;
    info.defaultStation = in.u8();
    info.maxWords = in.i16();
    info.localLinkId = 1;
    info.runMode = 2;
    SetComInfo(&info);
    RegistCallBackFuncIntf(onOnceDone, onNotify);
    xgt::setLinkFailed(flags & 16);

    const int requests = 1 + in.u8() % 4;
    for (int i = 0; i < requests; ++i)
        queueRequest(in);

    for (int i = 0; i < 24 && !in.empty(); ++i) {
        const Sizes s = sizes();
        if (PLC_driver.protocolList.isEmpty() && s.read + s.write + s.once == 0)
            break;
        exchange(in, info);
    }
    endImageInput();
    return 0;
}

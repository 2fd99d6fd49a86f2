#include "host/record/taps.h"

#include <atomic>
#include <mutex>

namespace host {
namespace record {
namespace {

// The driver's entry points are plain function pointers: the wrappers find
// the real ones and the recorder here.
struct Tap {
    DriverApi real;
    std::atomic<Recorder*> rec{nullptr};
    bool relay = false;
    // Orders SetRegisterData against ComCommunication, so that a write's
    // record says exactly how many frames were built before it: a replay
    // makes it at the same point. Held only for the length of either call,
    // each of which takes the driver's own lock anyway.
    std::mutex order;
    quint32 calls = 0;
    // Between a call that built a frame and its DataCom: a write made then
    // is made there in a replay, as that DataCom may act on it.
    bool frameOut = false;
    // The loop's thread only: the frame of the last call, and whether the
    // link sent it.
    QByteArray frame;
    int replyLength = 0;
    quint32 frameCall = 0;
    bool sent = false;
};

thread_local QString nextOrder;

Tap& tap()
{
    static Tap t;
    return t;
}

quint8 relayFlag() { return tap().relay ? RelayFrames : 0; }

Protocol* tapComCommunication()
{
    Tap& t = tap();
    Protocol* p;
    quint32 call;
    {
        std::lock_guard<std::mutex> lock(t.order);
        p = t.real.ComCommunication();
        call = ++t.calls;
        t.frameOut = p != nullptr;
    }
    if (p) {
        t.frame = p->frame.left(qMax(0, p->sendLength));
        t.replyLength = p->replyLength;
        t.frameCall = call;
        t.sent = false;
    }
    return p;
}

RW_VAR* tapDataCom(QByteArray* reply, int length)
{
    Tap& t = tap();
    DataComBody b;
    b.call = t.frameCall;
    b.replyLength = t.replyLength;
    b.frame = t.frame;
    b.reply = reply ? reply->left(qMax(0, length)) : QByteArray();
    RW_VAR* answer;
    {
        std::lock_guard<std::mutex> lock(t.order);
        answer = t.real.DataCom(reply, length);
        t.frameOut = false;
    }
    b.result = answer ? answer->result : 200;
    if (Recorder* r = t.rec.load())
        r->add(DataCom, Host, quint8(relayFlag() | (t.sent ? 0 : NotSent)), encodeDataCom(b));
    return answer;
}

int tapSetRegisterData(QString name, int type, QString addrText, int station, QByteArray* data,
                       int count, int connNo, int userTag)
{
    Tap& t = tap();
    WriteBody b;
    b.type = type;
    b.station = station;
    b.count = count;
    b.connNo = connNo;
    b.userTag = userTag;
    b.name = name;
    b.addrText = addrText;
    b.data = data ? *data : QByteArray();
    b.order = nextOrder;
    nextOrder.clear();
    std::lock_guard<std::mutex> lock(t.order);
    b.returned = t.real.SetRegisterData(name, type, addrText, station, data, count, connNo, userTag);
    b.call = t.calls;
    if (Recorder* r = t.rec.load())
        r->add(Write, Host, t.frameOut ? FrameOut : 0, encodeWrite(b));
    return b.returned;
}

}  // namespace

bool RecordingLink::open(QString* error)
{
    const bool ok = inner_->open(error);
    rec_->add(Open, Host, ok ? 0 : Failed, (ok ? inner_->describe() : *error).toUtf8());
    return ok;
}

bool RecordingLink::write(const QByteArray& bytes, QString* error)
{
    const bool ok = inner_->write(bytes, error);
    tap().sent = ok;
    rec_->add(Tx, ToPlc, quint8((relay_ ? RelayFrames : 0) | (ok ? 0 : Failed)), bytes);
    return ok;
}

int RecordingLink::read(char* buf, int max, qint64 deadlineUs, QString* error)
{
    const int n = inner_->read(buf, max, deadlineUs, error);
    if (n > 0)
        rec_->add(Rx, FromPlc, 0, QByteArray(buf, n));
    else
        rec_->add(Rx, FromPlc, n == 0 ? Timeout : LinkLost, n < 0 ? error->toUtf8() : QByteArray());
    return n;
}

DriverApi recordingApi(const DriverApi& real, Recorder* recorder, bool relay)
{
    Tap& t = tap();
    t.real = real;
    t.relay = relay;
    t.rec.store(recorder);
    DriverApi api = real;
    api.ComCommunication = &tapComCommunication;
    api.DataCom = &tapDataCom;
    api.SetRegisterData = &tapSetRegisterData;
    return api;
}

void stopRecordingApi() { tap().rec.store(nullptr); }

void nameNextWrite(const QString& order) { nextOrder = order; }

}  // namespace record
}  // namespace host

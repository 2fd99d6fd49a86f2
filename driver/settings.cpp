// One reading of the host's settings, and the steps every frame builder and
// every finished exchange share.
#include "driver/driver_private.h"

namespace xgt {

namespace {
constexpr ComInfo builtInDefaults()
{
    ComInfo c{};
    c.maxWords = 32;
    return c;
}

}  // namespace

// Constant-initialised, so it is ready before any other static initialiser.
ComInfo builtInSettings = builtInDefaults();

void resetBuiltInSettings()
{
    builtInSettings = builtInDefaults();
}

int maxWords()
{
    const int m = settings().maxWords;
    return m < 1 ? 1 : (m > kMaxFrameWords ? kMaxFrameWords : m);
}

int maxWriteWords()
{
    const int m = maxWords();
    return settings().remoteMode && m > kMaxRelayWriteWords ? kMaxRelayWriteWords : m;
}

void notifyHost(int connNo)
{
    if (NotifyCallback cb = PLC_driver.notifyCallback) {
        QList<RW_VAR> empty;
        cb(&empty, connNo, 1, &PLC_driver);
    }
}

void reportOnceReadDone(int connNo, int userTag, int status)
{
    if (OnceReadDoneCallback cb = PLC_driver.onceReadDoneCallback)
        cb(settings().callbackArg, connNo, userTag, status);
}

void reportIfLastPiece(const QList<RW_VAR>& list, int status)
{
    const RW_VAR& head = list.first();
    for (int i = 1; i < list.size(); ++i)
        if (list.at(i).connNo == head.connNo && list.at(i).userTag == head.userTag)
            return;
    reportOnceReadDone(head.connNo, head.userTag, status);
}

void rotateHead(QList<RW_VAR>& list)
{
    // Moving the element's pointer copies nothing, but QList shifts every
    // pointer once its array is full, so long lists take the head out and
    // append it instead: a copy, but a constant cost.
    if (list.size() <= 64)
        list.move(0, list.size() - 1);
    else
        list.append(list.takeFirst());
}

void appendFrame(const QByteArray& frame, int replyLength, int dataOffset, int dataLength,
                 const RW_VAR& var)
{
    // Filled in place: appending a filled record would copy it once more.
    QList<Protocol>& list = PLC_driver.protocolList;
    list.append(Protocol());
    Protocol& p = list.last();
    p.frame = frame;
    p.sendLength = frame.size();
    p.replyLength = replyLength;
    p.dataOffset = dataOffset;
    p.dataLength = dataLength;
    p.var = var;
    ComInfo& c = settings();
    c.framesExpected = 1;
    c.framesDone = 0;
}

namespace {
QByteArray builtFrame;
}  // namespace

QByteArray& frameBuffer(int n)
{
    // Room for the longest link frame, a word write of 127 words.
    constexpr int kLongest = 4 * kMaxFrameWords + 14;
    if (!builtFrame.isDetached() || builtFrame.capacity() < kLongest) {
        builtFrame = QByteArray();  // whoever shares the old bytes keeps them
        builtFrame.reserve(kLongest);
    }
    builtFrame.resize(n);
    return builtFrame;
}

}  // namespace xgt

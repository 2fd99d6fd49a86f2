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

// Constant-initialised, so it is ready before any other static initialiser.
ComInfo builtIn = builtInDefaults();
}  // namespace

ComInfo& settings()
{
    ComInfo* c = PLC_driver.comInfo;
    if (c)
        return *c;
    return builtIn;
}

void resetBuiltInSettings()
{
    builtIn = builtInDefaults();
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

void appendFrame(const QByteArray& frame, int replyLength, int dataOffset, int dataLength,
                 const RW_VAR& var)
{
    Protocol p;
    p.frame = frame;
    p.sendLength = frame.size();
    p.replyLength = replyLength;
    p.dataOffset = dataOffset;
    p.dataLength = dataLength;
    p.var = var;
    PLC_driver.protocolList.append(p);
    ComInfo& c = settings();
    c.framesExpected = 1;
    c.framesDone = 0;
}

}  // namespace xgt

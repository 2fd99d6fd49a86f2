// The record of a newly built frame, and the buffer every builder writes its
// frame into.
#include "driver/driver_private.h"

namespace xgt {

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

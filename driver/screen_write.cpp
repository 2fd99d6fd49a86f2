// A screen write: when its value reaches the image and when the host hears
// of it. The one rule, for every way a write can go:
//
//   link stopped (runMode not 2)  SetRegisterData writes the image itself and
//                                 queues nothing; the host hears nothing.
//   queued while the link runs    into the image at once when the link has
//                                 failed, so that the screen shows its value.
//   at its turn in the cycle      into the image once its frame is built: in
//                                 relay mode always, on the link only while
//                                 the link is healthy. A write that gets no
//                                 frame never shows as written.
//                                 The host hears of it on the link at every
//                                 turn, framed or not; in relay mode only when
//                                 no frame was built and the cycle retires
//                                 it. A framed relay write is heard of when
//                                 its exchange ends.
#include "driver/driver_private.h"
#include "link/link_private.h"
#include "relay/relay_private.h"

namespace xgt {

int queueScreenWrite(RW_VAR& var)
{
    const int r = AddListWriteVar(&var, 0);
    if (linkFailed())
        WriteDataToLocal(&var);
    return r;
}

bool takeWriteTurn(RW_VAR& var, Wire wire)
{
    const bool relay = wire == Wire::Relay;
    const bool framed = relay ? buildRelayWrite(var) : buildLinkWrite(var);
    if (!relay || !framed)
        notifyHost(var.connNo);
    if (framed && (relay || !linkFailed()))
        WriteDataToLocal(&var);
    return framed;
}

}  // namespace xgt

// The reply check.
//
// In a reply of n bytes the SUM covers offsets 1..n-4 and its digits stand
// at n-3 and n-2; offset 0 and the last byte are not inspected.
//   read reply:  lead, byte 1, 4 digits a word (low byte first), SUM, trail
//   write reply: lead, byte 1, SUM (= byte 1), trail
#include "link/link_private.h"

using namespace xgt;

// 0 bad reply, 1 good reply to a read, 2 good reply to a write. A reply
// buffer shorter than length is a bad reply: nothing past it is read.
int CheckGetData(QByteArray* reply, int length)
{
    if (!reply || length <= 4 || reply->size() < length)
        return kBadReply;
    const char* r = reply->constData();
    const unsigned sum = sum8(r + 1, length - 4);
    if (r[length - 3] != kDigits[sum >> 4] || r[length - 2] != kDigits[sum & 0xF])
        return kBadReply;
    if (PLC_driver.protocolList.isEmpty())
        return kBadReply;
    switch (PLC_driver.protocolList.first().var.rwMode) {
    case 0: return kGoodReadReply;
    case 1: return kGoodWriteReply;
    default: return kBadReply;
    }
}

/*
 * Finds the next request at the head of a receive buffer, keeping no state between calls.
 * scanRequest picks the link or relay scanner from the first byte, and that scanner tests the
 * fields received so far. A failed field test gives up one byte only; the SUM is not tested here.
 */
#include "sim/framer.h"

#include "sim/handler.h"

namespace xgtsim {

namespace {

bool canStartFrame(quint8 b) { return b == quint8(kStx) || b >= kRelayMinLength; }

FrameScan incomplete(int length) { return {FrameScan::Incomplete, length}; }
FrameScan garbage(int length) { return {FrameScan::Garbage, length}; }

// A frame of known length ends with ETX.
FrameScan linkOfLength(const QByteArray& b, int length)
{
    if (b.size() < length)
        return incomplete(length);
    // Dropping only the STX keeps the later bytes, among which a real request may already have
    // begun.
    return b[length - 1] == kEtx ? FrameScan{FrameScan::Complete, length} : garbage(1);
}

FrameScan scanLink(const QByteArray& b)
{
    if (b.size() < 2)
        return incomplete(0);
    switch (b[1]) {
    case 'r': return linkOfLength(b, 14);
    case 'o':
    case 'n': return linkOfLength(b, 16);
    case 'w': {
        if (b.size() < 11)
            return incomplete(0);
        int hi = upperHexValue(b[9]), lo = upperHexValue(b[10]);
        if (hi < 0 || lo < 0 || (lo & 1))
            return garbage(1);
        // Digits 04 give N = 4, two words as eight hex digits, so 22 bytes in all.
        return linkOfLength(b, 2 * (hi * 16 + lo) + 14);
    }
    default: return garbage(1);
    }
}

FrameScan scanRelay(const QByteArray& b)
{
    int length = quint8(b[0]);
    if (b.size() > 2) {
        quint8 rwMode = quint8(b[2]);
        if (rwMode > 1 || (rwMode == 0 && length != kRelayMinLength))
            return garbage(1);
    }
    if (b.size() > 6 && (b[5] != 0 || quint8(b[6]) > 16))
        return garbage(1);
    // A write carries one data byte per bit or two per word.
    if (b.size() > 12 && quint8(b[2]) == 1) {
        int count = quint8(b[11]) << 8 | quint8(b[12]);
        // Type 8 with count 3 carries 6 data bytes, so its length byte must be 28.
        int data = quint8(b[6]) <= 7 ? count : 2 * count;
        if (kRelayMinLength + data != length)
            return garbage(1);
    }
    if (b.size() < length)
        return incomplete(length);
    return {FrameScan::Complete, length};
}

}  // namespace

FrameScan scanRequest(const QByteArray& buffer)
{
    if (buffer.isEmpty())
        return incomplete(0);
    quint8 first = quint8(buffer[0]);
    if (first == quint8(kStx))
        return scanLink(buffer);
    if (first >= kRelayMinLength)
        return scanRelay(buffer);
    // The first byte is already ruled out, so the skip is at least 1 and a rescan moves forward.
    int skip = 1;
    while (skip < buffer.size() && !canStartFrame(quint8(buffer[skip])))
        ++skip;
    return garbage(skip);
}

}  // namespace xgtsim

// Where the next request ends in the bytes received so far.
//
// Link frames start with STX and their command letter gives the length:
// 'r' 14, 'o' and 'n' 16, 'w' 2N + 14 with N the byte count at offsets 9..10.
// Relay frames start with their own length byte, which is at least 22, so
// the first byte tells the two apart. Any other first byte is line noise.
#ifndef XGT_SIM_FRAMER_H
#define XGT_SIM_FRAMER_H

#include <QtCore/QByteArray>

namespace xgtsim {

struct FrameScan {
    enum Kind {
        Incomplete,  // wait for more bytes; length is the whole frame's, or 0 if not known yet
        Complete,    // the first `length` bytes are one request
        Garbage,     // skip the first `length` bytes and scan again
    };
    Kind kind;
    int length;
};

// Plausibility checks let the framer give up early on a start that cannot be
// a request (an unknown command, a bad count digit, a missing ETX, a relay
// rwMode other than 0 or 1, a relay read that is not 22 bytes, a type above
// 16, a relay write whose length does not fit its count), so that it finds
// the next request after noise quickly. Whether a complete frame is
// answered is the handler's business.
FrameScan scanRequest(const QByteArray& buffer);

}  // namespace xgtsim

#endif

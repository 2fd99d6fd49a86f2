// Driver core internals shared by the subsystems. Not part of the host API.
#ifndef XGT_DRIVER_PRIVATE_H
#define XGT_DRIVER_PRIVATE_H

#include "driver/lg_xgt_cpu.h"

namespace xgt {

// The words the link carries a count in: one byte of bytes, so 127 words.
constexpr int kMaxFrameWords = 127;
// A relay frame's length byte counts 22 + n bytes; n = 2 x 116 keeps it <= 255.
constexpr int kMaxRelayWriteWords = 116;
constexpr int kQueueLimit = 1024;

// What PLC_driver.currentList holds: the list the request in flight came from.
enum RequestList : int {
    kReadList = 0,
    kWriteList = 1,
    kOnceReadList = 2,
    kNoListYet = 100,  // until the first request is built
};

// ComInfo.runMode while the host runs the link: screen writes are queued.
constexpr int kLinkRunning = 2;

// Puts d back in its constructed state: no ComInfo and no callbacks, the
// lists and the per-station image empty, the counters and flags reset, every
// area zero. The mutexes are left as they are.
void resetObject(LG_XGT_CPU& d);

// The settings record the driver reads: the host's, or before SetComInfo a
// built-in one (all zero but maxWords 32), so no entry point meets a null.
// Inline: every exchange reads it several times.
constexpr ComInfo builtInDefaults()
{
    ComInfo c{};
    c.maxWords = 32;
    return c;
}
extern ComInfo builtInSettings;
inline ComInfo& settings()
{
    ComInfo* c = PLC_driver.comInfo;
    return c ? *c : builtInSettings;
}

// Words per request for every split: maxWords cut to 1..127.
int maxWords();
// Words per screen write request: in relay mode also at most 116, so a relay
// write frame always fits its length byte.
int maxWriteWords();

// commFailed is written on the communication thread and read by screens.
inline bool linkFailed()
{
    return __atomic_load_n(&PLC_driver.commFailed, __ATOMIC_RELAXED) != 0;
}
inline void setLinkFailed(bool failed)
{
    __atomic_store_n(&PLC_driver.commFailed, static_cast<unsigned char>(failed), __ATOMIC_RELAXED);
}

// The status onceReadDoneCallback passes for a finished once-read.
constexpr int kOnceReadDone = 1;
constexpr int kOnceReadFailed = 2;

// Calls a registered host callback; an unregistered one is skipped.
void notifyHost(int connNo);
// For the once-read at the head of list: when no later entry has its connNo
// and userTag, its requester's read is complete and the host hears status.
void reportIfLastPiece(const QList<RW_VAR>& list, int status);

// Moves the head of a non-empty cyclic read list to its end.
void rotateHead(QList<RW_VAR>& list);

// Set by every rebuild of readList and cleared when the cycle takes the head
// of readList for a frame. While it is set, the cyclic read in flight came
// from a list that has been replaced since: its reply must neither rotate
// nor name the new list's head. Guarded by listMutex.
extern bool readListReplaced;

// Appends the record of a newly built frame as the frame in flight.
void appendFrame(const QByteArray& frame, int replyLength, int dataOffset, int dataLength,
                 const RW_VAR& var);

// One buffer that the frame builders write their frames into, n bytes long
// and not shared, so that building a frame allocates nothing once it has
// grown. The record then shares it; a record or a host copy that still holds
// an earlier frame keeps its bytes, since the buffer detaches before it is
// written again. Used on the communication thread only.
QByteArray& frameBuffer(int n);

// A screen write: when it reaches the image and when the host hears of it,
// decided in one place (driver/screen_write.cpp). The screen calls queue
// through the first; the cycle and the two exported write builders take a
// write's turn through the second, which builds its frame for the wire and
// returns whether it built one.
int queueScreenWrite(RW_VAR& var);
enum class Wire { Link, Relay };
bool takeWriteTurn(RW_VAR& var, Wire wire);

// Cuts count items from start into pieces of at most m and calls f(start, n)
// for each piece in order until f returns false. A count of 0 or less gives
// no piece.
template <class F>
void forEachPiece(int start, int count, int m, F f)
{
    for (int done = 0; done < count;) {
        const int n = count - done < m ? count - done : m;
        if (!f(int(qint64(start) + done), n))
            return;
        done += n;
    }
}

}  // namespace xgt

#endif

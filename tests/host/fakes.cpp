/*
 * Answers the host's link frames from a word memory and carries the replies back on virtual time.
 * Writing hands the frame to the responder at once, and the chunks it returns wait in a queue
 * until they are due. Reading moves the shared clock on to the next due chunk or the deadline, so
 * waiting costs no real time. The link must be open before bytes can pass.
 */
#include "fakes.h"

#include "support/replies.h"

host::DriverApi staticDriverApi()
{
    host::DriverApi api;
    api.SetComInfo = &SetComInfo;
    api.RegistCallBackFuncIntf = &RegistCallBackFuncIntf;
    api.QueryFinishFlag = &QueryFinishFlag;
    api.ComCommunication = &ComCommunication;
    api.DataCom = &DataCom;
    api.ReCreatReadVarList = &ReCreatReadVarList;
    api.GetRegisterData = &GetRegisterData;
    api.SetRegisterData = &SetRegisterData;
    return api;
}

namespace {

int hex(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// n bytes as two-digit bytes from offset i, least significant first.
long lsb(const QByteArray& f, int i, int n)
{
    long v = 0;
    // The last pair is the most significant, so it goes in first: 460200 gives 0x000246, 582.
    for (int k = n - 1; k >= 0; --k) {
        const int hi = hex(f[i + 2 * k]), lo = hex(f[i + 2 * k + 1]);
        if (hi < 0 || lo < 0)
            return -1;
        v = (v << 8) | (hi << 4) | lo;
    }
    return v;
}

}  // namespace

FakePlc::FakePlc()
{
    for (char c : QByteArray("hijknabclmo"))
        areas[c] = QVector<quint16>(c == 'j' ? 11264 : c == 'a' ? 32768 : c == 'o' ? 128 : 2048);
}

QByteArray FakePlc::answer(const QByteArray& f)
{
    ++requests;
    const int n = f.size();
    // The length test must come first, as the indexing relies on it; contains() keeps areas[] from
    // adding an empty area for an unknown letter.
    if (n < 14 || f[0] != '\x02' || f[n - 1] != '\x03' || !areas.contains(f[2]))
        return QByteArray();
    if (sumDigits(f.mid(1, n - 4)) != f.mid(n - 3, 2))
        return QByteArray();
    QVector<quint16>& area = areas[f[2]];
    // Addresses and counts travel in bytes, two to a word: 582 is word 291.
    const long addr = lsb(f, 3, 3) / 2;
    if (f[1] == 'r' && n == 14) {
        const long count = lsb(f, 9, 1) / 2;
        if (addr < 0 || count < 0 || addr + count > area.size())
            return QByteArray();
        return readReply(area.mid(int(addr), int(count)));
    }
    // Fourteen bytes hold a write without data and each word adds four digits, so 22 bytes must
    // announce 2 words.
    if (f[1] == 'w' && (n - 14) % 4 == 0) {
        const long count = lsb(f, 9, 1) / 2;
        if (addr < 0 || count != (n - 14) / 4 || addr + count > area.size())
            return QByteArray();
        for (long i = 0; i < count; ++i)
            area[int(addr + i)] = quint16(lsb(f, 11 + 4 * int(i), 2));
        return writeReply();
    }
    if ((f[1] == 'o' || f[1] == 'n') && n == 16) {
        const long mask = lsb(f, 9, 2);
        if (addr < 0 || mask < 0 || addr >= area.size())
            return QByteArray();
        quint16& w = area[int(addr)];
        // A clear sends its mask inverted: FFDF keeps every bit but bit 5.
        w = f[1] == 'o' ? quint16(w | mask) : quint16(w & mask);
        return writeReply(f[1]);
    }
    return QByteArray();
}

bool FakeLink::open(QString* error)
{
    // Failed opens are recorded too, so tests can measure the waits between tries.
    openTimes.append(clock_->t);
    if (!present) {
        *error = QStringLiteral("fake device gone");
        return false;
    }
    isOpen = true;
    return true;
}

bool FakeLink::write(const QByteArray& bytes, QString* error)
{
    if (!present || !isOpen) {
        *error = QStringLiteral("fake write failed");
        return false;
    }
    if (dropsOnWrite) {
        isOpen = false;
        *error = QStringLiteral("fake peer closed the connection");
        return false;
    }
    sent.append(bytes);
    for (const Chunk& c : responder_(bytes))
        pending_.append({clock_->t + c.at, c.bytes});
    return true;
}

void FakeLink::deliver()
{
    // Removal shifts the next chunk into place i, so i advances only past a chunk that stays.
    for (int i = 0; i < pending_.size();) {
        if (pending_[i].at <= clock_->t) {
            rx_ += pending_[i].bytes;
            pending_.remove(i);
        } else {
            ++i;
        }
    }
}

int FakeLink::read(char* buf, int max, qint64 deadlineUs, QString* error)
{
    for (;;) {
        if (!present || !isOpen) {
            *error = QStringLiteral("fake read failed");
            return -1;
        }
        deliver();
        if (!rx_.isEmpty()) {
            const int n = qMin(max, rx_.size());
            memcpy(buf, rx_.constData(), size_t(n));
            rx_.remove(0, n);
            return n;
        }
        qint64 next = deadlineUs;
        for (const Chunk& c : pending_)
            next = qMin(next, c.at);
        // A deadline already past must not turn the clock back.
        if (next > clock_->t)
            clock_->t = next;
        deliver();
        // Tested after delivery, so a chunk due exactly at the deadline still counts.
        if (rx_.isEmpty() && clock_->t >= deadlineUs)
            return 0;
    }
}

void FakeLink::discardInput()
{
    // Only what has arrived by now is dropped; later chunks still come.
    deliver();
    discarded += rx_.size();
    rx_.clear();
}

// The PLC acts when the frame is written; only its reply is delayed. An empty answer becomes no
// chunk, which the host sees as silence. plc must outlive the responder.
FakeLink::Responder answerAfter(FakePlc* plc, qint64 delayUs)
{
    return [plc, delayUs](const QByteArray& frame) {
        const QByteArray r = plc->answer(frame);
        return r.isEmpty() ? QVector<FakeLink::Chunk>() : QVector<FakeLink::Chunk>{{delayUs, r}};
    };
}

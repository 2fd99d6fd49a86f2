/*
 * Turns session records and their bodies into bytes and back. encode and decode handle the
 * four-byte header and carry the body unread; each kind of body shown here has its own encoder and
 * decoder pair. Call, write and loss bodies are binary and go through Writer and Reader, which
 * must visit the fields in the same order because nothing in the bytes names them. Settings and
 * variables are text lines instead. A decoder that returns false may already have filled part of
 * its output, so the result has to be checked before the values are used.
 */
#include "host/record/record_format.h"

#include <QtCore/QStringList>

namespace host {
namespace record {
namespace {

// Numbers in bodies are big-endian, as Wireshark reads them by default.
class Writer {
public:
    void u32(quint32 v)
    {
        for (int s = 24; s >= 0; s -= 8)
            out.append(char((v >> s) & 0xFF));
    }
    void i32(qint32 v) { u32(quint32(v)); }
    // A length of two bytes, then the bytes; longer ones are cut, which no
    // frame, reply or name of ours ever is.
    void bytes(const QByteArray& b)
    {
        // The length field holds 16 bits, so 65535 is the most it can state; the cut keeps length
        // and bytes in step and the following fields readable.
        const int n = qMin(b.size(), 0xFFFF);
        out.append(char(n >> 8));
        out.append(char(n & 0xFF));
        out.append(b.constData(), n);
    }
    void text(const QString& s) { bytes(s.toUtf8()); }
    QByteArray out;
};

// Every read is checked against what is left; one short read spoils the
// rest, and ok() tells.
class Reader {
public:
    // Keeps a reference, not a copy: the array must outlive the Reader.
    explicit Reader(const QByteArray& b) : b_(b) {}
    quint32 u32()
    {
        if (!need(4))
            return 0;
        quint32 v = 0;
        // The uchar cast stops a byte of 0x80 or more from being sign-extended and overwriting the
        // higher bytes. The bytes 00 00 01 02 give 258.
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | uchar(b_[at_++]);
        return v;
    }
    qint32 i32() { return qint32(u32()); }
    QByteArray bytes()
    {
        if (!need(2))
            return {};
        const int n = (uchar(b_[at_]) << 8) | uchar(b_[at_ + 1]);
        at_ += 2;
        // A length that runs past the end spoils the whole read; no partial field is returned.
        if (!need(n))
            return {};
        const QByteArray v = b_.mid(at_, n);
        at_ += n;
        return v;
    }
    QString text() { return QString::fromUtf8(bytes()); }
    // Every byte read, and nothing past the end.
    bool ok() const { return ok_ && at_ == b_.size(); }

private:
    // Once ok_ is false it stays false, so later reads return zero or empty without moving at_.
    // Decoders can therefore read all their fields in a row and test ok() once at the end.
    // Comparing n with what is left, rather than adding it to at_, avoids an overflow.
    bool need(int n)
    {
        if (!ok_ || n > b_.size() - at_)
            ok_ = false;
        return ok_;
    }
    const QByteArray& b_;
    int at_ = 0;
    bool ok_ = true;
};

// ComInfo in the order of its declaration, by the names the header gives.
struct InfoField {
    const char* key;
    int ComInfo::*field;
};
// Both encodeSettings and decodeSettings walk this table, so one entry serves both directions. The
// keys are stored in recordings: renaming one makes existing files fail as lacking it, and so does
// adding one.
const InfoField kInfoFields[] = {
    {"hostWord1", &ComInfo::hostWord1},         {"hostWord2", &ComInfo::hostWord2},
    {"hostWord3", &ComInfo::hostWord3},         {"hostWord4", &ComInfo::hostWord4},
    {"maxWords", &ComInfo::maxWords},           {"hostWord6", &ComInfo::hostWord6},
    {"defaultStation", &ComInfo::defaultStation}, {"retryLimit", &ComInfo::retryLimit},
    {"retryCount", &ComInfo::retryCount},       {"multiStation", &ComInfo::multiStation},
    {"hostWord11", &ComInfo::hostWord11},       {"framesExpected", &ComInfo::framesExpected},
    {"framesDone", &ComInfo::framesDone},       {"hostWord14", &ComInfo::hostWord14},
    {"remoteMode", &ComInfo::remoteMode},       {"localLinkId", &ComInfo::localLinkId},
    {"runMode", &ComInfo::runMode},             {"cycleDone", &ComInfo::cycleDone},
    {"callbackArg", &ComInfo::callbackArg},
};

struct TimingField {
    const char* key;
    int LoopTiming::*field;
};
// The same holds for these keys. failuresInARow is not an int field and is handled by hand in both
// functions.
const TimingField kTimingFields[] = {
    {"timeoutMs", &LoopTiming::timeoutMs},     {"gapMs", &LoopTiming::gapMs},
    {"settleMs", &LoopTiming::settleMs},       {"idleMs", &LoopTiming::idleMs},
    {"reopenMinMs", &LoopTiming::reopenMinMs}, {"reopenMaxMs", &LoopTiming::reopenMaxMs},
};

}  // namespace

QByteArray encode(const Record& r)
{
    QByteArray out;
    out.reserve(kHeaderBytes + r.body.size());
    out.append(char(kVersion));
    out.append(char(r.kind));
    out.append(char(r.dir));
    out.append(char(r.flags));
    out.append(r.body);
    return out;
}

bool decode(const QByteArray& bytes, qint64 us, Record* r, QString* error)
{
    if (bytes.size() < kHeaderBytes) {
        *error = QStringLiteral("%1 bytes, shorter than a record header").arg(bytes.size());
        return false;
    }
    // Checked before the other header bytes, since their meaning depends on the version.
    if (uchar(bytes[0]) != kVersion) {
        *error = QStringLiteral("record format %1, not %2").arg(uchar(bytes[0])).arg(kVersion);
        return false;
    }
    r->us = us;
    r->kind = uchar(bytes[1]);
    r->dir = uchar(bytes[2]);
    r->flags = uchar(bytes[3]);
    r->body = bytes.mid(kHeaderBytes);
    // An empty name marks an unknown kind. By this point r is already filled in, although the call
    // fails.
    if (kindName(r->kind).isEmpty()) {
        *error = QStringLiteral("unknown record kind %1").arg(r->kind);
        return false;
    }
    return true;
}

// Twelve bytes of numbers, then two fields with a length of two bytes each: a frame of 20 bytes
// and a reply of 30 make 12 + 22 + 32 = 66 bytes.
QByteArray encodeDataCom(const DataComBody& b)
{
    Writer w;
    w.u32(b.call);
    w.i32(b.result);
    w.i32(b.replyLength);
    w.bytes(b.frame);
    w.bytes(b.reply);
    return w.out;
}

bool decodeDataCom(const QByteArray& body, DataComBody* b)
{
    Reader r(body);
    b->call = r.u32();
    b->result = r.i32();
    b->replyLength = r.i32();
    b->frame = r.bytes();
    b->reply = r.bytes();
    // ok() also demands that nothing is left over, so a body with extra bytes at the end is
    // refused, not just a short one.
    return r.ok();
}

// The order here is the format and must match decodeWrite line for line. Even a field appended at
// the end changes it: a decoder that does not know the field finds bytes left over and refuses the
// record.
QByteArray encodeWrite(const WriteBody& b)
{
    Writer w;
    w.u32(b.call);
    w.i32(b.returned);
    w.i32(b.type);
    w.i32(b.station);
    w.i32(b.count);
    w.i32(b.connNo);
    w.i32(b.userTag);
    w.text(b.name);
    w.text(b.addrText);
    w.bytes(b.data);
    w.text(b.order);
    return w.out;
}

bool decodeWrite(const QByteArray& body, WriteBody* b)
{
    Reader r(body);
    b->call = r.u32();
    b->returned = r.i32();
    b->type = r.i32();
    b->station = r.i32();
    b->count = r.i32();
    b->connNo = r.i32();
    b->userTag = r.i32();
    b->name = r.text();
    b->addrText = r.text();
    b->data = r.bytes();
    b->order = r.text();
    return r.ok();
}

QByteArray encodeLost(quint32 count)
{
    Writer w;
    w.u32(count);
    return w.out;
}

bool decodeLost(const QByteArray& body, quint32* count)
{
    Reader r(body);
    *count = r.u32();
    return r.ok();
}

QByteArray encodeSettings(const SessionSettings& s)
{
    QStringList lines;
    // Numbers are written in decimal under a prefixed key, for instance "comInfo.retryLimit=3".
    for (const InfoField& f : kInfoFields)
        lines << QStringLiteral("comInfo.%1=%2").arg(QLatin1String(f.key)).arg(s.info.*f.field);
    for (const TimingField& f : kTimingFields)
        lines << QStringLiteral("loop.%1=%2").arg(QLatin1String(f.key)).arg(s.timing.*f.field);
    lines << QStringLiteral("loop.failuresInARow=%1").arg(s.timing.failuresInARow ? 1 : 0);
    lines << QStringLiteral("host.station=%1").arg(s.station);
    lines << QStringLiteral("host.multiStation=%1").arg(s.multiStation ? 1 : 0);
    lines << QStringLiteral("host.relay=%1").arg(s.relay ? 1 : 0);
    lines << QStringLiteral("host.once=%1").arg(s.once ? 1 : 0);
    lines << QStringLiteral("host.maxWriteWords=%1").arg(s.maxWriteWords);
    // Texts last: they are one line each, and never hold a line break.
    auto oneLine = [](QString t) { return t.replace(QLatin1Char('\n'), QLatin1Char(' ')); };
    lines << QStringLiteral("host.version=") + oneLine(s.version);
    lines << QStringLiteral("host.link=") + oneLine(s.link);
    lines << QStringLiteral("host.vars=") + oneLine(s.varsPath);
    lines << QStringLiteral("host.silenceHint=") + oneLine(s.silenceHint);
    return lines.join(QLatin1Char('\n')).toUtf8() + '\n';
}

bool decodeSettings(const QByteArray& body, SessionSettings* s, QString* error)
{
    // A key that occurs twice keeps its last value. Unknown keys land here too and are simply
    // never looked up.
    QMap<QString, QString> values;
    for (const QString& line : QString::fromUtf8(body).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Only the first '=' splits the line, so "host.link=a=b" gives the value "a=b". An empty
        // key is refused along with a missing '='.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            *error = QStringLiteral("settings line '%1' is not key=value").arg(line.left(60));
            return false;
        }
        values.insert(line.left(eq), line.mid(eq + 1));
    }
    // Tells a missing key from a bad value in the message. Both end the decoding, so error holds
    // the first problem found.
    auto number = [&](const QString& key, int* out) {
        if (!values.contains(key)) {
            *error = QStringLiteral("settings lack %1").arg(key);
            return false;
        }
        bool ok = false;
        *out = values.value(key).toInt(&ok);
        if (!ok)
            *error = QStringLiteral("settings: %1 '%2' is not a number").arg(key, values.value(key).left(20));
        return ok;
    };
    for (const InfoField& f : kInfoFields)
        if (!number(QStringLiteral("comInfo.") + QLatin1String(f.key), &(s->info.*f.field)))
            return false;
    for (const TimingField& f : kTimingFields)
        if (!number(QStringLiteral("loop.") + QLatin1String(f.key), &(s->timing.*f.field)))
            return false;
    // The flags are stored as 0 or 1 and read through ints; any value other than 0 counts as true.
    int inARow = 1, multi = 0, relay = 0, once = 0;
    if (!number(QStringLiteral("loop.failuresInARow"), &inARow) ||
        !number(QStringLiteral("host.station"), &s->station) ||
        !number(QStringLiteral("host.multiStation"), &multi) ||
        !number(QStringLiteral("host.relay"), &relay) ||
        !number(QStringLiteral("host.once"), &once) ||
        !number(QStringLiteral("host.maxWriteWords"), &s->maxWriteWords))
        return false;
    // The loop divides and multiplies by these: values no live run could
    // have had are refused rather than replayed.
    const LoopTiming& t = s->timing;
    // reopenMinMs needs no upper limit of its own: it may not exceed reopenMaxMs, which is capped
    // at 600000.
    if (t.timeoutMs < 1 || t.gapMs < 1 || t.idleMs < 1 || t.reopenMinMs < 1 ||
        t.reopenMaxMs < t.reopenMinMs || t.timeoutMs > 600000 || t.gapMs > 600000 ||
        t.settleMs > 600000 || t.idleMs > 10000 || t.reopenMaxMs > 600000) {
        *error = QStringLiteral("settings: loop timing out of range");
        return false;
    }
    s->timing.failuresInARow = inARow != 0;
    s->multiStation = multi != 0;
    s->relay = relay != 0;
    s->once = once != 0;
    // The texts are optional, unlike the numbers: a missing key gives an empty string and no
    // error.
    s->version = values.value(QStringLiteral("host.version"));
    s->link = values.value(QStringLiteral("host.link"));
    s->varsPath = values.value(QStringLiteral("host.vars"));
    s->silenceHint = values.value(QStringLiteral("host.silenceHint"));
    return true;
}

QByteArray encodeVars(const QVector<HostVariable>& vars)
{
    QByteArray out;
    for (const HostVariable& v : vars) {
        out += QStringLiteral("%1 %2 %3 %4").arg(v.name).arg(v.type).arg(v.addrText).arg(v.count).toUtf8();
        // A negative station means none was given. Leaving the field out keeps it so after
        // decoding, instead of fixing a station in the recording.
        if (v.station >= 0)
            out += ' ' + QByteArray::number(v.station);
        out += '\n';
    }
    return out;
}

bool decodeVars(const QByteArray& body, QVector<HostVariable>* vars, QString* error)
{
    QStringList errors;
    // Parsing is left to the reader of variable files, so the lines of encodeVars must stay valid
    // in that syntax. value(0) yields an empty string if no message was added, where at(0) would
    // be out of range.
    if (!parseVariables(QString::fromUtf8(body), QStringLiteral("variables"), vars, &errors)) {
        *error = errors.value(0);
        return false;
    }
    // An empty list parses without error but is refused here, so the output of encodeVars for no
    // variables does not decode.
    if (vars->isEmpty()) {
        *error = QStringLiteral("the variable list is empty");
        return false;
    }
    return true;
}

// Also serves decode as its test for known kinds: a new Kind needs a case here, or its records are
// refused on reading.
QString kindName(quint8 kind)
{
    switch (kind) {
    case Settings: return QStringLiteral("settings");
    case Vars: return QStringLiteral("variables");
    case Open: return QStringLiteral("link open");
    case Tx: return QStringLiteral("frame sent");
    case Rx: return QStringLiteral("bytes received");
    case DataCom: return QStringLiteral("DataCom");
    case Write: return QStringLiteral("screen write");
    case Lost: return QStringLiteral("records lost");
    default: return QString();
    }
}

}  // namespace record
}  // namespace host

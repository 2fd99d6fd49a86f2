/*
 * Turns variables, statistics and trace lines into JSON objects, keeping no state between calls.
 * varJson takes the quality as an argument, in the terms qualityOf computes it, and leaves the
 * values array empty for Unread. Negative durations, ages and result codes come out as null rather
 * than as numbers. The 64-bit counters go out as double, which is exact up to 2^53.
 */
#include "host/json.h"

#include <QtCore/QJsonArray>

#include "host/areas.h"
#include "host/frame_decode.h"

namespace host {
namespace {

// Microseconds to milliseconds with the fraction kept: 1500 gives 1.5, and -1, the mark for
// nothing measured yet, gives null.
QJsonValue ms(qint64 us) { return us < 0 ? QJsonValue() : QJsonValue(double(us) / 1000.0); }

}  // namespace

QString qualityName(Quality q)
{
    switch (q) {
    case Quality::Good: return QStringLiteral("good");
    case Quality::Stale: return QStringLiteral("stale");
    case Quality::Bad: return QStringLiteral("bad");
    case Quality::Unread: break;
    }
    return QStringLiteral("unread");
}

// The order of the tests decides: a variable not yet read stays Unread even with the link down,
// and a failed last exchange gives Bad however recent the last accepted read is. A negative
// lastResult stands for no result and does not count as a failure.
Quality qualityOf(const VarState& s, qint64 nowUs, qint64 staleAfterUs, bool linkUp,
                  qint64 lastGiveUpUs)
{
    if (!s.everRead() || s.lastOkUs < 0)
        return Quality::Unread;
    if (!linkUp || (s.lastResult >= 0 && !accepted(s.lastResult)))
        return Quality::Bad;
    // Both comparisons are strict: with lastOkUs 1000000 and staleAfterUs 500000, nowUs 1500000 is
    // still Good and 1500001 is Stale.
    if (nowUs - s.lastOkUs > staleAfterUs || lastGiveUpUs > s.lastOkUs)
        return Quality::Stale;
    return Quality::Good;
}

QJsonObject varJson(const VarState& s, const QByteArray& bytes, Quality q, qint64 ageMs)
{
    const HostVariable& v = s.var;
    QJsonArray values;
    if (q != Quality::Unread) {
        if (v.isBit()) {
            // A bit takes one whole byte of the image, and any nonzero byte becomes 1. Past the
            // end of a short image the value is 0, so the array still has count elements.
            for (int i = 0; i < v.count; ++i)
                values.append(i < bytes.size() && bytes[i] ? 1 : 0);
        } else {
            // Low byte first: 0x34 0x12 gives 0x1234, or 4660. The cast to uchar keeps bytes above
            // 0x7F from being sign-extended, and testing the high byte's index makes a word cut in
            // half read as 0.
            for (int i = 0; i < v.count; ++i)
                values.append(2 * i + 1 < bytes.size()
                                  ? int(uint(uchar(bytes[2 * i])) | (uint(uchar(bytes[2 * i + 1])) << 8))
                                  : 0);
        }
    }
    QJsonObject o;
    o.insert(QStringLiteral("name"), v.name);
    o.insert(QStringLiteral("type"), typeAlias(v.type));
    o.insert(QStringLiteral("area"), QString(QLatin1Char(areaType(v.type)->letter)));
    o.insert(QStringLiteral("bit"), v.isBit());
    o.insert(QStringLiteral("address"), v.addrText);
    o.insert(QStringLiteral("count"), v.count);
    o.insert(QStringLiteral("station"), s.station);
    o.insert(QStringLiteral("values"), values);
    o.insert(QStringLiteral("quality"), qualityName(q));
    o.insert(QStringLiteral("age_ms"), ageMs < 0 ? QJsonValue() : QJsonValue(double(ageMs)));
    o.insert(QStringLiteral("result"), s.lastResult < 0 ? QJsonValue() : QJsonValue(s.lastResult));
    o.insert(QStringLiteral("result_text"),
             s.lastResult < 0 ? QJsonValue() : QJsonValue(resultName(s.lastResult)));
    return o;
}

QJsonObject statsJson(const Stats& s, double exchangesPerS)
{
    QJsonArray codes;
    // QMap iterates by ascending key, so the codes come out sorted, with the retries under code 0
    // first when there are any.
    for (auto it = s.perCode.begin(); it != s.perCode.end(); ++it)
        codes.append(QJsonObject{{QStringLiteral("code"), it.key()},
                                 {QStringLiteral("text"), resultName(it.key())},
                                 {QStringLiteral("count"), double(it.value())}});
    QJsonObject o;
    o.insert(QStringLiteral("exchanges"), double(s.exchanges));
    o.insert(QStringLiteral("attempts"), double(s.attempts));
    o.insert(QStringLiteral("retries"), double(s.retries));
    o.insert(QStringLiteral("given_up"), double(s.givenUp));
    o.insert(QStringLiteral("codes"), codes);
    o.insert(QStringLiteral("link"), s.linkUp ? QStringLiteral("up") : QStringLiteral("down"));
    o.insert(QStringLiteral("exchange_ms_last"), ms(s.lastExchangeUs));
    o.insert(QStringLiteral("exchange_ms_max"), ms(s.longestExchangeUs));
    o.insert(QStringLiteral("pass_ms_last"), ms(s.lastPassUs));
    o.insert(QStringLiteral("pass_ms_max"), ms(s.longestPassUs));
    o.insert(QStringLiteral("passes"), double(s.passes));
    o.insert(QStringLiteral("reconnects"), double(s.reopens));
    o.insert(QStringLiteral("link_losses"), double(s.linkLosses));
    o.insert(QStringLiteral("exchanges_per_s"), exchangesPerS);
    return o;
}

QJsonObject traceJson(qint64 seq, qint64 tUs, bool tx, const QByteArray& bytes, const QString& text)
{
    return QJsonObject{{QStringLiteral("seq"), double(seq)},
                       {QStringLiteral("t_us"), double(tUs)},
                       {QStringLiteral("dir"), tx ? QStringLiteral("tx") : QStringLiteral("rx")},
                       {QStringLiteral("hex"), hexBytes(bytes)},
                       {QStringLiteral("text"), text}};
}

}  // namespace host

/*
 * Queues requests in the driver and plays the PLC's side of an exchange. ComCommunication gives
 * the request to answer, replyTo makes a reply to fit it, and DataCom takes that reply, so the
 * calls must come in this order. The good exchanges return variable names, which lets a test
 * compare the order of service as one string.
 */
#include "support/exchange.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include "support/replies.h"

RW_VAR request(const char* name, int rwMode, int addr, int count, int connNo, int linkId)
{
    RW_VAR v;
    v.name = QString::fromLatin1(name);
    v.connNo = connNo;
    v.rwMode = rwMode;
    v.linkId = linkId;
    v.type = 8;
    v.addr = addr;
    v.count = count;
    // Only a write carries data, two bytes a word, so each word is 0x0101.
    if (rwMode == 1)
        v.data = QByteArray(2 * count, '\x01');
    return v;
}

RW_VAR queueRead(const char* name, int addr, int count, int connNo, int linkId)
{
    RW_VAR v = request(name, 0, addr, count, connNo, linkId);
    AddListReadVar(&v);
    return v;
}

void queueWrite(const char* name, int addr, int connNo, int station)
{
    RW_VAR v = request(name, 1, addr, 1, connNo);
    v.station = station;
    AddListWriteVar(&v, 0);
}

void queueOnceRead(const char* name, int addr, int count, int connNo, int userTag, int linkId,
                   int station)
{
    RW_VAR v = request(name, 0, 0, count, connNo, linkId);
    // A once-read gets its address as text; addr stays 0.
    v.addrText = QString::number(addr);
    v.userTag = userTag;
    v.station = station;
    AddListOnceReadVar(&v, 0);
}

HOST_VAR hostVar(int type, const char* addrText, int count, const QString& name, int station)
{
    HOST_VAR v{};
    v.type = static_cast<unsigned char>(type);
    v.station = static_cast<unsigned char>(station);
    v.addrText = QString::fromLatin1(addrText);
    v.name = name;
    v.count = count;
    return v;
}

QByteArray replyTo(const Protocol& p, Reply kind, const QVector<quint16>& words)
{
    // Without words given, a read is answered with 0x4321 for each word asked for.
    const QVector<quint16> w = words.isEmpty() ? QVector<quint16>(p.var.count, 0x4321) : words;
    QByteArray good = p.var.rwMode == 1 ? writeReply() : readReply(w);
    switch (kind) {
    case Reply::Good:
        return good;
    case Reply::BadSum:
        // Swaps the last byte but one for a digit sure to differ, keeping the length, so only the
        // sum is wrong.
        good[good.size() - 2] = good.at(good.size() - 2) == '0' ? '1' : '0';
        return good;
    case Reply::None:
        return QByteArray();
    case Reply::WrongLength:
        return good + "0";
    }
    return good;
}

RW_VAR* exchange(Reply kind, const QVector<quint16>& words)
{
    Protocol* p = ComCommunication();
    // EXPECT_NE notes the failure but does not return, so the null case still needs its own exit,
    // with a pointer the caller can dereference.
    EXPECT_NE(p, nullptr);
    if (!p)
        return &PLC_driver.answer;
    QByteArray r = replyTo(*p, kind, words);
    return DataCom(&r, r.size());
}

QString goodExchange()
{
    Protocol* p = ComCommunication();
    // Nothing to send is no failure here: with two requests queued, goodExchanges(3) can end in
    // "-".
    if (!p)
        return "-";
    // Copied before DataCom, so it names the request answered even if that call changes *p.
    const QString name = p->var.name;
    QByteArray r = replyTo(*p, Reply::Good);
    EXPECT_NE(DataCom(&r, r.size())->result, 0) << qPrintable(name);
    return name;
}

QString goodExchanges(int n)
{
    QStringList sent;
    for (int i = 0; i < n; ++i)
        sent << goodExchange();
    return sent.join(' ');
}

QString names(const QList<RW_VAR>& list)
{
    QStringList out;
    for (const RW_VAR& v : list)
        out << v.name;
    return out.join(' ');
}

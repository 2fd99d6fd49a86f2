// Requests queued and exchanges driven through the exported calls, as a host
// and its screens would.
#ifndef XGT_TEST_EXCHANGE_H
#define XGT_TEST_EXCHANGE_H

#include <QtCore/QString>
#include <QtCore/QVector>

#include "driver/lg_xgt_cpu.h"

// A request for words of area "h" (type 8) from this driver (linkId 1),
// named for the checks of order; a write carries 0x01 in every data byte.
RW_VAR request(const char* name, int rwMode, int addr, int count, int connNo = 0, int linkId = 1);

RW_VAR queueRead(const char* name, int addr, int count = 1, int connNo = 0, int linkId = 1);
void queueWrite(const char* name, int addr, int connNo = 0, int station = 0);
// Through the address text, so that the queue converts and splits it.
void queueOnceRead(const char* name, int addr, int count, int connNo, int userTag, int linkId = 1,
                   int station = 0);

// A host variable for ReCreatReadVarList.
HOST_VAR hostVar(int type, const char* addrText, int count, const QString& name = QString(),
                 int station = 0);

enum class Reply { Good, BadSum, None, WrongLength };
// A reply of that kind to the frame of p; a read reply carries words, or
// 0x4321 for every word asked for.
QByteArray replyTo(const Protocol& p, Reply kind, const QVector<quint16>& words = {});
// Sends the frame that is due and hands DataCom a reply of that kind.
RW_VAR* exchange(Reply kind, const QVector<quint16>& words = {});
// One exchange answered well: the name of the request that went out, or "-"
// when there was nothing to send.
QString goodExchange();
// n of them, the names joined by spaces.
QString goodExchanges(int n);

// The names of the requests in list, joined by spaces.
QString names(const QList<RW_VAR>& list);

#endif

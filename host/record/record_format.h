// One record of a recorded link session, as it is stored in a pcap file of
// link type USER0 (docs/recording.md): a four-byte header (version, kind,
// direction, flags), then a body that depends on the kind. The recorder
// writes these, the replay and the Wireshark dissector read them.
#ifndef XGT_HOST_RECORD_FORMAT_H
#define XGT_HOST_RECORD_FORMAT_H

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVector>

#include "driver/lg_xgt_cpu.h"
#include "host/exchange_loop.h"
#include "host/var_file.h"

namespace host {
namespace record {

// LINKTYPE_USER0: a link type of our own, with no registry entry to clash with.
constexpr int kLinkType = 147;
constexpr quint8 kVersion = 1;
constexpr int kHeaderBytes = 4;
// Records are never cut: a write frame of 127 words is well under this.
constexpr int kSnapLen = 65535;

enum Kind : quint8 {
    Settings = 1,  // text "key=value" lines: ComInfo as handed to SetComInfo, the loop's timing
    Vars = 2,      // text: the variable list, one variable a line as in a variable file
    Open = 3,      // the link opened (text: its description) or did not (flag Failed, text: why)
    Tx = 4,        // bytes the host wrote to the link
    Rx = 5,        // bytes one read of the link returned, or its timeout or loss (flags)
    DataCom = 6,   // one attempt: the frame built, the reply handed to DataCom and its result
    Write = 7,     // one screen write through SetRegisterData
    Lost = 8,      // records dropped here because the recording buffer was full
};

enum Direction : quint8 { Host = 0, ToPlc = 1, FromPlc = 2 };

enum Flags : quint8 {
    Failed = 0x01,    // Open: did not open; Tx: the write failed
    Timeout = 0x01,   // Rx: nothing came by the deadline
    LinkLost = 0x02,  // Rx: the read found the link gone
    NotSent = 0x01,   // DataCom: the link was down, the frame was never sent
    FrameOut = 0x02,  // Write: made while a frame was out, before that call's DataCom
    Repeated = 0x40,  // Settings, Vars: a copy at the head of a rotated file
    RelayFrames = 0x80,  // Tx, DataCom: frames are relay frames
};

struct Record {
    qint64 us = 0;    // wall clock, microseconds since the epoch
    quint8 kind = 0;
    quint8 dir = Host;
    quint8 flags = 0;
    QByteArray body;
};

// The header and body as stored.
QByteArray encode(const Record& r);
// Reads a stored record; false with a reason when it is not one of ours.
bool decode(const QByteArray& bytes, qint64 us, Record* r, QString* error);

// Body of a DataCom record.
struct DataComBody {
    quint32 call = 0;          // the ComCommunication call that built the frame, from 1
    qint32 result = 0;         // answer->result
    qint32 replyLength = 0;    // what the frame expected
    QByteArray frame;
    QByteArray reply;          // exactly the bytes handed to DataCom
};
QByteArray encodeDataCom(const DataComBody& b);
bool decodeDataCom(const QByteArray& body, DataComBody* b);

// Body of a Write record: the arguments of one SetRegisterData call and what
// it returned.
struct WriteBody {
    quint32 call = 0;          // ComCommunication calls made before it
    qint32 returned = 0;
    qint32 type = 0;
    qint32 station = 0;
    qint32 count = 0;
    qint32 connNo = 0;
    qint32 userTag = 0;
    QString name;
    QString addrText;
    QByteArray data;
    QString order;             // the host's "name=value" for it, as the screens show it
};
QByteArray encodeWrite(const WriteBody& b);
bool decodeWrite(const QByteArray& body, WriteBody* b);

QByteArray encodeLost(quint32 count);
bool decodeLost(const QByteArray& body, quint32* count);

// What a replay needs of the live session's set-up, carried by a Settings
// record.
struct SessionSettings {
    ComInfo info{};
    LoopTiming timing;
    int station = 0;
    bool multiStation = false;
    bool relay = false;
    bool once = false;
    int maxWriteWords = 32;
    QString link;              // the link's description
    QString varsPath;
    QString silenceHint;
    QString version;           // of the host that recorded it
};
QByteArray encodeSettings(const SessionSettings& s);
// Unknown keys are skipped, so that a newer recorder's file still replays;
// a missing or bad value of a known key is an error.
bool decodeSettings(const QByteArray& body, SessionSettings* s, QString* error);

QByteArray encodeVars(const QVector<HostVariable>& vars);
bool decodeVars(const QByteArray& body, QVector<HostVariable>* vars, QString* error);

// "settings", "tx", ...: the kind's name in messages.
QString kindName(quint8 kind);

}  // namespace record
}  // namespace host

#endif

// Public interface of libLG_XGT_CPU.so.1, the serial link driver for an
// XGT CPU as loaded by an HMI host runtime.
//
// A host needs Qt 5 Core and this header only. Every function and data object
// below has C linkage and its plain name, so a host may also resolve it with
// dlsym() or QLibrary::resolve().
//
// docs/integrating.md is the guide for host authors: the loop, how to frame
// replies on a real line, result codes, lifetimes, threads, and the traps;
// examples/minimal_host.cpp is a complete small host.
//
// Threads: ComCommunication and DataCom run on one communication thread.
// Screens call GetRegisterData / SetRegisterData from any thread. Both host
// callbacks run on the communication thread with listMutex held: they must
// not call ComCommunication, DataCom, AddListWriteVar, AddListOnceReadVar,
// ReCreatReadVarList, or SetRegisterData while runMode is 2.

#ifndef LG_XGT_CPU_H
#define LG_XGT_CPU_H

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QString>

#if defined(LG_XGT_CPU_BUILD)
#define LG_XGT_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define LG_XGT_EXPORT extern "C"
#endif

// One request for one block of PLC data; also the answer record of DataCom.
struct RW_VAR {
    int connNo = 0;       // requester number; selects the result code offset
    int userTag = 0;      // with connNo, the key of once-read completion
    int rwMode = 0;       // 0 read, 1 write
    int remoteMode = 0;   // copy of ComInfo.remoteMode when made
    int linkId = 0;       // differs from ComInfo.localLinkId: a remote request
    int result = 0;       // result code, in the answer record only
    QString name;         // the requester's text, never interpreted
    QString addrText;     // address text of the first item
    int type = 0;         // area type 0..16
    int addr = 0;         // word address, or bit position for bit writes
    int station = 0;      // PLC station number
    int count = 0;        // words, or bits for bit writes
    int relayTarget = 0;  // relay use; -1 on a remote request also stores data
    int relayParam = 0;   // relay use
    QByteArray data;      // write values: two bytes a word low first, or a byte a bit
};

// One request frame and the reply it expects. The pointer ComCommunication
// returns is freed by the DataCom that ends the exchange: copy what you need
// before DataCom, and call ComCommunication again for a repeat.
struct Protocol {
    QByteArray frame;     // bytes to send
    int sendLength = 0;   // bytes in frame
    int replyLength = 0;  // exact reply length; -1 accepts any length
    int dataOffset = 0;   // index of the first data character in the reply
    int dataLength = 0;   // number of data characters in the reply
    RW_VAR var;           // full copy of the request
    int reserved1 = 0;
    int reserved2 = 0;
    int reserved3 = 0;
};

// The host's settings and status record: nineteen integers, owned by the host.
struct ComInfo {
    int hostWord1;
    int hostWord2;
    int hostWord3;
    int hostWord4;
    int maxWords;        // largest number of words in one request
    int hostWord6;
    int defaultStation;  // station of every request while multiStation is 0
    int retryLimit;      // failed attempts repeated before giving up
    int retryCount;      // failures since the last give-up, not in a row: an accepted
                         // exchange leaves it; the host may clear it on the loop's thread
    int multiStation;    // non-zero: per-station requests and image
    int hostWord11;      // set to 0 by SetComInfo
    int framesExpected;  // written by the frame builders
    int framesDone;      // written by the builders and DataCom
    int hostWord14;      // set to 0 by SetComInfo
    int remoteMode;      // non-zero: relay frames
    int localLinkId;     // this driver's link identifier
    int runMode;         // 2: link running, screen writes are queued
    int cycleDone;       // status flag for the host
    int callbackArg;     // first argument of onceReadDoneCallback
};

// One word of the per-station image (multi-station mode).
struct EXTENDVAR {
    int station = 0;
    int type = 0;
    int addr = 0;         // word address
    QByteArray data;      // byte 0 low, byte 1 high
};

// The host's record of one displayed variable, read by ReCreatReadVarList.
struct HOST_VAR {
    unsigned char hostByte0;
    unsigned char type;      // area type 0..16
    unsigned char station;   // used in multi-station mode only
    unsigned char hostBytes[5];
    QString addrText;
    QString name;
    int count;               // bits (types 0..7) or words (types 8..16)
};

class LG_XGT_CPU;

typedef void (*OnceReadDoneCallback)(int callbackArg, int connNo, int userTag, int status);
typedef void (*NotifyCallback)(QList<RW_VAR>* list, int connNo, int one, LG_XGT_CPU* driver);

// Key of one per-station image record: station, area type, word address.
struct ExtendKey {
    int station;
    int type;
    int addr;
    bool operator==(const ExtendKey& o) const
    {
        return station == o.station && type == o.type && addr == o.addr;
    }
};

inline uint qHash(const ExtendKey& k, uint seed = 0)
{
    // A full 64-bit mix, so that neighbouring words of many stations spread.
    quint64 h = (quint64(uint(k.station)) << 40) ^ (quint64(uint(k.type)) << 32) ^ uint(k.addr);
    h ^= h >> 33;
    h *= Q_UINT64_C(0xff51afd7ed558ccd);
    h ^= h >> 33;
    h *= Q_UINT64_C(0xc4ceb9fe1a85ec53);
    h ^= h >> 33;
    return uint(h) ^ seed;
}

// The driver object. There is exactly one, PLC_driver.
class LG_XGT_CPU {
public:
    LG_XGT_CPU();
    ~LG_XGT_CPU();
    LG_XGT_CPU(const LG_XGT_CPU&) = delete;
    LG_XGT_CPU& operator=(const LG_XGT_CPU&) = delete;

    ComInfo* comInfo;                  // the host's record; null until SetComInfo
    QList<RW_VAR> readList;            // cyclic reads
    QList<RW_VAR> writeList;           // pending writes
    QList<RW_VAR> onceReadList;        // pending one-time reads
    QList<RW_VAR> spareList;           // unused
    QList<Protocol> protocolList;      // the frame in flight: empty or one record
    QList<EXTENDVAR> extendList;       // per-station image, in creation order
    OnceReadDoneCallback onceReadDoneCallback;
    NotifyCallback notifyCallback;
    // Lock order: listMutex before dataMutex, never the other way round.
    QMutex listMutex;                  // the three request lists and the answer
    QMutex dataMutex;                  // the local data area and extendList
    RW_VAR answer;                     // returned by DataCom
    int currentList;                   // 0 read, 1 write, 2 once-read; 100 before the first
    int writeBurst;
    int onceBurst;
    int readPass;
    unsigned char commFailed;          // set by a failed attempt, cleared by an accepted one
    unsigned char spareByte;

    // Local data area: the image of PLC memory.
    unsigned short areaH[2048];
    unsigned short areaI[2048];
    unsigned short areaJ[11264];
    unsigned short areaK[2048];
    unsigned short areaN[2048];
    unsigned short areaO[128];
    unsigned short areaA[32768];
    unsigned short areaB[2048];
    unsigned short areaC[2048];
    unsigned short areaL[2048];
    unsigned short areaM[2048];

    // Index of extendList by key, kept beside it (guarded by dataMutex).
    QHash<ExtendKey, int> extendIndex;
};

LG_XGT_EXPORT LG_XGT_CPU PLC_driver;
LG_XGT_EXPORT void* LB;
LG_XGT_EXPORT int LW;
LG_XGT_EXPORT int RWI;

// Records and set-up
LG_XGT_EXPORT void passRetValue(const RW_VAR& from, RW_VAR& to);
LG_XGT_EXPORT void SetComInfo(ComInfo* info);
LG_XGT_EXPORT void RegistCallBackFuncIntf(OnceReadDoneCallback onceReadDone, NotifyCallback notify);
LG_XGT_EXPORT void FlashLocalRegister(void* lb, int lw, int rwi);
LG_XGT_EXPORT int QueryFinishFlag();

// Communication cycle and reply dispatch. DataCom returns &PLC_driver.answer,
// rewritten by the next DataCom; it checks a reply's length and SUM only, so
// the host frames replies itself.
LG_XGT_EXPORT Protocol* ComCommunication();
LG_XGT_EXPORT RW_VAR* DataCom(QByteArray* reply, int length);
LG_XGT_EXPORT int DealDataOfLocalArea(QByteArray* reply, int length);
LG_XGT_EXPORT int DealDataOfRemoteArea(QByteArray* reply, int length);
LG_XGT_EXPORT int GetDriverReturnValue(int outcome);
LG_XGT_EXPORT int SwitchErrorReturn(int base);

// Address text. A text that is not a number counts as 0 ("1A" for a word type
// is word 0): only an empty text for types 0..5 and negative numbers give a
// negative, invalid result, so hosts validate their texts themselves.
LG_XGT_EXPORT int StringAddressToInt(int type, QString text);
LG_XGT_EXPORT int PLCAddressChangeIntef(int type, QString text);

// Request queues
LG_XGT_EXPORT int AddListReadVar(RW_VAR* var);
LG_XGT_EXPORT int AddListWriteVar(RW_VAR* var, int direct);
LG_XGT_EXPORT int AddListOnceReadVar(RW_VAR* var, int direct);

// Cyclic read list rebuild. ReCreatReadVarList returns 0 in single-station
// mode and the number of blocks in multi-station mode.
LG_XGT_EXPORT int ReCreatReadVarList(QList<HOST_VAR>* vars);
LG_XGT_EXPORT void WhetherGroup(int count, int maxWords, RW_VAR* var, QList<RW_VAR>* list);
LG_XGT_EXPORT void Bubble_Sort(QList<RW_VAR>* list);
LG_XGT_EXPORT int WordVarReCreat(QList<RW_VAR>* list, int maxWords, int start);
LG_XGT_EXPORT int BitVarReCreat(QList<RW_VAR>* list, int limit, int start);

// Check codes and hexadecimal digits
LG_XGT_EXPORT int CalSUM(unsigned char* data, unsigned short length);
LG_XGT_EXPORT int CalCRC(unsigned char* data, unsigned short length);
LG_XGT_EXPORT int CalLRC(unsigned char* data, unsigned short length);
LG_XGT_EXPORT int CalXOR(unsigned char* data, unsigned short length);
LG_XGT_EXPORT int DigitalToASCII(int value);
LG_XGT_EXPORT int ASCIIToDigital(int character);

// Link frames and the reply check
LG_XGT_EXPORT void ReadRegister(RW_VAR* var);
LG_XGT_EXPORT void ReadAnalog(RW_VAR* var);
LG_XGT_EXPORT void WriteRegister(RW_VAR* var);
LG_XGT_EXPORT void WriteBool(RW_VAR* var);
LG_XGT_EXPORT void WriteAnalog(RW_VAR* var);
LG_XGT_EXPORT int CheckGetData(QByteArray* reply, int length);

// Relay frames
LG_XGT_EXPORT void Remote_ReadVar(RW_VAR* var);
LG_XGT_EXPORT void Remote_WriteVar(RW_VAR* var);

// Local data area: bit and word copies
LG_XGT_EXPORT void SetBitToUS(int start, unsigned short* area, QByteArray* bits, int count);
LG_XGT_EXPORT void SetWordToUS(int start, unsigned short* area, QByteArray* bytes, int count);
LG_XGT_EXPORT void GetBitFromUS(QByteArray& out, unsigned short* area, int start, int count);
LG_XGT_EXPORT void GetWordFromUS(QByteArray& out, unsigned short* area, int start, int count);
LG_XGT_EXPORT void SetBitToUC(int start, unsigned char* area, QByteArray* bits, int count);
LG_XGT_EXPORT void GetBitFromUC(QByteArray& out, unsigned char* area, int start, int count);
LG_XGT_EXPORT void SetWordToUI(int start, unsigned short* area, QByteArray* bytes, int count);
LG_XGT_EXPORT void GetWordFromUI(QByteArray& out, unsigned short* area, int start, int count);
LG_XGT_EXPORT void WriteDataToLocal(RW_VAR* var);

// Per-station image and reply store
LG_XGT_EXPORT int ExtendFindSameVar(int station, int type, int addr);
LG_XGT_EXPORT void SaveToLocalDataErea(QByteArray* reply);
LG_XGT_EXPORT void SaveWordToUS(QByteArray* reply, unsigned short* area);
LG_XGT_EXPORT void SaveBitToUC(QByteArray* reply, unsigned char* area);

// Screen data access, from any thread. GetRegisterData gives zeros (and 1) for
// words never read; the answers of DataCom tell which blocks have been read.
LG_XGT_EXPORT int GetRegisterData(QString name, int type, QString addrText, int station,
                                  QByteArray* out, int count);
LG_XGT_EXPORT int SetRegisterData(QString name, int type, QString addrText, int station,
                                  QByteArray* data, int count, int connNo, int userTag);

#endif

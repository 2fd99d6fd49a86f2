// Local data area internals: the one table of areas and the one clip that
// every access goes through. Not part of the host API.
#ifndef XGT_IMAGE_PRIVATE_H
#define XGT_IMAGE_PRIVATE_H

#include "driver/lg_xgt_cpu.h"

namespace xgt {

constexpr int kTypeCount = 17;

// Area type 0..16: its letter, access width and array in PLC_driver.
struct Area {
    unsigned short* words;  // null for a type that names no area
    int size;               // in words
    char letter;            // area code on the link
    bool bit;               // types 0..7
};

// The area a type names; words is null for types outside 0..16.
Area areaOf(int type);
inline bool isBitType(int type) { return unsigned(type) <= 7; }
inline bool isWordType(int type) { return type >= 8 && type <= 16; }
inline bool isAreaType(int type) { return unsigned(type) <= 16; }
// Area letter for types 0..16, 0 otherwise.
char areaLetter(int type);
// Items a type addresses: bit positions for bit types, words for word types.
inline qint64 itemsOf(const Area& a) { return a.bit ? qint64(a.size) * 16 : a.size; }

// The part of [start, start + count) that lies within [0, limit).
struct Span {
    qint64 first;  // first item inside
    qint64 count;  // items inside; 0 when none
};
Span clip(qint64 start, qint64 count, qint64 limit);

// Items (of sizeof(T)) from p to the end of the driver's area that holds p,
// or a bound that never cuts when p lies outside the driver's image.
qint64 itemsToAreaEnd(const void* p, int itemSize);
constexpr qint64 kUnbounded = qint64(1) << 40;

// Bounded copies behind the exported copy functions: limit is the number of
// bits (bit copies) or words (word copies) the array holds.
void setBits(unsigned short* area, qint64 limit, int start, const QByteArray& bits, int count);
void setWords(unsigned short* area, qint64 limit, int start, const QByteArray& bytes, int count);
void getBits(QByteArray& out, const unsigned short* area, qint64 limit, int start, int count);
void getWords(QByteArray& out, const unsigned short* area, qint64 limit, int start, int count);

// Per-station image (caller holds dataMutex).
void storeStationReply(const Protocol& p, const QByteArray& reply);
void readStation(QByteArray& out, int station, int type, int addr, int count);
void writeStation(const RW_VAR& var);
void clearStationImage();

// Decodes the four data characters at i..i+3 of a reply into a word.
unsigned short decodeWord(const char* c);

}  // namespace xgt

#endif

// The one table of areas: area type 0..16 -> letter on the link, bit or word
// access, the array in PLC_driver and its size. The link frames, the image,
// the reply store, the screen calls and the queues all read it; none of them
// repeats a letter or a size. Not part of the host API.
#ifndef XGT_DRIVER_AREAS_H
#define XGT_DRIVER_AREAS_H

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

// Items (of itemSize bytes) from p to the end of the driver's area that
// holds p, or a bound that never cuts when p lies outside the driver's image.
qint64 itemsToAreaEnd(const void* p, int itemSize);
constexpr qint64 kUnbounded = qint64(1) << 40;

}  // namespace xgt

#endif

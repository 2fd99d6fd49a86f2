// Link frame helpers shared by the frame builders and the relay frames.
#ifndef XGT_LINK_PRIVATE_H
#define XGT_LINK_PRIVATE_H

#include "driver/driver_private.h"

namespace xgt {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;

// The link carries a word count as one byte of bytes: 0..127 words fit.
inline bool countFits(int words) { return words >= 0 && words <= kMaxFrameWords; }

// What CheckGetData says of a reply.
enum ReplyCheck : int { kBadReply = 0, kGoodReadReply = 1, kGoodWriteReply = 2 };

// Appends the bit or word write frame of var, or nothing for a type without
// an area or a count that does not fit. Returns whether it appended one.
bool buildLinkWrite(const RW_VAR& var);

// The digits DigitalToASCII gives for 0..15, as a table.
extern const char kDigits[16];

// The low four bits of ASCIIToDigital for every byte, as a table: the reply
// store decodes four characters a word without a call for each.
struct NibbleTable {
    unsigned char of[256];
};
extern const NibbleTable kNibbles;
inline unsigned hexNibble(char c) { return kNibbles.of[static_cast<unsigned char>(c)]; }

// Two-digit byte at o: upper-case hexadecimal, high nibble first. Returns
// the position after it.
inline char* putByteDigits(char* o, unsigned value)
{
    o[0] = kDigits[(value >> 4) & 0xF];
    o[1] = kDigits[value & 0xF];
    return o + 2;
}

// Least significant byte first, each byte as a two-digit byte.
inline char* putDigitsLE(char* o, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        o = putByteDigits(o, (value >> (8 * i)) & 0xFF);
    return o;
}

// Low 8 bits of the byte sum over n bytes.
unsigned sum8(const char* p, int n);

// SUM digits over f[from..n - 3) at n - 3 and n - 2, and ETX at n - 1, for a
// frame of n bytes.
inline void putSumAndEtx(char* f, int from, int n)
{
    putByteDigits(f + n - 3, sum8(f + from, n - 3 - from));
    f[n - 1] = ETX;
}

}  // namespace xgt

#endif

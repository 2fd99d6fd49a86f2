// Link frame helpers shared by the frame builders and the relay frames.
#ifndef XGT_LINK_PRIVATE_H
#define XGT_LINK_PRIVATE_H

#include <QtCore/QByteArray>

namespace xgt {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;

// The link carries a word count as one byte of bytes: 0..127 words fit.
inline bool countFits(int words) { return words >= 0 && words <= 127; }

// Two-digit byte: upper-case hexadecimal, high nibble first.
void appendByteDigits(QByteArray& f, unsigned value);
// Least significant byte first, each byte as a two-digit byte.
void appendDigitsLE(QByteArray& f, quint32 value, int bytes);
// SUM digits over f[from..end), then ETX.
void appendSumAndEtx(QByteArray& f, int from);
// Low 8 bits of the byte sum over n bytes.
unsigned sum8(const char* p, int n);

}  // namespace xgt

#endif

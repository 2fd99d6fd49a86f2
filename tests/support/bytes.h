// Byte strings in tests: written from values or digits, and shown in a
// failure.
#ifndef XGT_TEST_BYTES_H
#define XGT_TEST_BYTES_H

#include <QtCore/QByteArray>

#include <initializer_list>
#include <ostream>

// Printable bytes as they are, every other byte as \xNN, and the length.
void PrintTo(const QByteArray& b, std::ostream* os);

// The bytes of the values given, each cut to 8 bits.
QByteArray bytes(std::initializer_list<int> values);
// Bytes from hexadecimal digits; spaces between them are skipped.
QByteArray hex(const char* digits);
// The value of an upper-case hexadecimal digit, -1 for any other byte.
int hexDigitValue(char c);

#endif

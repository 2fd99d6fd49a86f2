/*
 * Builds byte strings for tests and prints them so that bytes which look alike or are invisible
 * can be told apart.
 */
#include "support/bytes.h"

#include <cstdio>

void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << '"';
    for (char c : b) {
        // Where char is signed, 0x80 would otherwise be negative and print as FFFFFF80.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\') {
            *os << c;
        } else {
            // Backslash, x, two digits and the closing null.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
            *os << escaped;
        }
    }
    *os << "\" (" << b.size() << " bytes)";
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

QByteArray hex(const char* digits)
{
    return QByteArray::fromHex(digits);
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

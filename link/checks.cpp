// Check codes and hexadecimal digits of the link.
#include "driver/lg_xgt_cpu.h"
#include "link/link_private.h"

int CalSUM(unsigned char* data, unsigned short length)
{
    unsigned sum = 0;
    for (unsigned i = 0; data && i < length; ++i)
        sum += data[i];
    return int(sum & 0xFFFF);
}

// CRC-16/MODBUS: reflected polynomial 0xA001, start 0xFFFF, no final XOR.
int CalCRC(unsigned char* data, unsigned short length)
{
    unsigned crc = 0xFFFF;
    for (unsigned i = 0; data && i < length; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return int(crc);
}

// Two's complement of the low byte of the sum, as 1..256 (0 never appears).
int CalLRC(unsigned char* data, unsigned short length)
{
    const unsigned sum = unsigned(CalSUM(data, length));
    return int((~sum & 0xFF) + 1);
}

// No caller passes zero bytes; zero bytes give 0.
int CalXOR(unsigned char* data, unsigned short length)
{
    unsigned x = 0;
    for (unsigned i = 0; data && i < length; ++i)
        x ^= data[i];
    return int(x);
}

int DigitalToASCII(int value)
{
    return value <= 9 ? value + 0x30 : value + 0x37;
}

int ASCIIToDigital(int character)
{
    if (character <= 0x2F)
        return 0;
    if (character <= 0x3F)
        return character - 0x30;
    if (character == 0x40)
        return 0;
    return character - 0x37;
}

namespace xgt {

void appendByteDigits(QByteArray& f, unsigned value)
{
    f.append(char(DigitalToASCII(int((value >> 4) & 0xF))));
    f.append(char(DigitalToASCII(int(value & 0xF))));
}

void appendDigitsLE(QByteArray& f, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        appendByteDigits(f, (value >> (8 * i)) & 0xFF);
}

unsigned sum8(const char* p, int n)
{
    unsigned s = 0;
    for (int i = 0; i < n; ++i)
        s += static_cast<unsigned char>(p[i]);
    return s & 0xFF;
}

void appendSumAndEtx(QByteArray& f, int from)
{
    appendByteDigits(f, sum8(f.constData() + from, f.size() - from));
    f.append(ETX);
}

}  // namespace xgt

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

namespace {

constexpr int digitValue(int character)
{
    return character <= 0x2F ? 0
           : character <= 0x3F ? character - 0x30
           : character == 0x40 ? 0
                               : character - 0x37;
}

constexpr xgt::NibbleTable makeNibbles()
{
    xgt::NibbleTable t{};
    for (int c = 0; c < 256; ++c)
        t.of[c] = static_cast<unsigned char>(digitValue(c) & 0xF);
    return t;
}

}  // namespace

int ASCIIToDigital(int character)
{
    return digitValue(character);
}

namespace xgt {

const NibbleTable kNibbles = makeNibbles();

const char kDigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                          '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

unsigned sum8(const char* p, int n)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    unsigned s = 0;
    for (int i = 0; i < n; ++i)
        s += b[i];
    return s & 0xFF;
}

}  // namespace xgt

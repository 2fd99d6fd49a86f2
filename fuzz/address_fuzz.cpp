// StringAddressToInt on fuzzed area types and address texts.
//
// Input: type i32, encoding u8 (0 Latin-1, 1 UTF-8, 2 UTF-16), then the text,
// to the end of the input.
//
// Both exported names agree; bit types 0..5 give -1 for an empty text, the
// hexadecimal digit's value 0..15 for one character and a bit digit in the low
// four bits otherwise; other types give the decimal value of the whole text.
#include "support.h"

using namespace fuzz;

namespace {

QString decode(int encoding, const QByteArray& bytes)
{
    switch (encoding % 3) {
    case 0: return QString::fromLatin1(bytes);
    case 1: return QString::fromUtf8(bytes);
    default:
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                  bytes.size() / 2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    const int type = in.i32();
    const int encoding = in.u8();
    const QByteArray bytes = in.bytes(in.left());
    const QString text = decode(encoding, bytes);

    const int a = StringAddressToInt(type, text);
    FUZZ_CHECK(PLCAddressChangeIntef(type, text) == a);
    if (unsigned(type) >= 6) {
        FUZZ_CHECK(a == text.toInt(nullptr, 10));
        return 0;
    }
    if (text.isEmpty()) {
        FUZZ_CHECK(a == -1);
        return 0;
    }
    const int bit = text.right(1).toInt(nullptr, 16);
    if (text.size() == 1) {
        FUZZ_CHECK(a == bit && a >= 0 && a <= 15);
        return 0;
    }
    const int word = text.left(text.size() - 1).toInt(nullptr, 10);
    FUZZ_CHECK((a & 15) == bit);
    FUZZ_CHECK(unsigned(a) == unsigned(word) * 16u + unsigned(bit));
    return 0;
}

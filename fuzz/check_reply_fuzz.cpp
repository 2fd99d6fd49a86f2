// CheckGetData on fuzzed reply bytes and length.
//
// Input: mode u8 (bits 0-1: rwMode 0, 1 or 2 of the frame in flight, or 3
// for no frame in flight; bit 2: an explicit length i32 follows, else the
// buffer's size; bit 3: a null reply pointer), [length i32], then the reply
// bytes, to the end of the input.
//
// The result is 0, 1 or 2 and agrees with the check worked out here: SUM
// digits over offsets 1..length-4 at length-3 and length-2, upper case; a
// null reply, a length of 4 or less or one past the buffer gives 0. Nothing
// past the buffer is read (it sits in memory of exactly its size), and the
// reply is not changed.
#include <vector>

#include "support.h"

using namespace fuzz;

namespace {

const char kHex[] = "0123456789ABCDEF";

int expected(const std::vector<char>& r, int length, int frame)
{
    if (frame == 3 || frame == 2 || length <= 4 || size_t(length) > r.size())
        return 0;
    unsigned sum = 0;
    for (int i = 1; i <= length - 4; ++i)
        sum += static_cast<unsigned char>(r[size_t(i)]);
    if (r[size_t(length - 3)] != kHex[(sum >> 4) & 0xF] || r[size_t(length - 2)] != kHex[sum & 0xF])
        return 0;
    return frame + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    resetDriver();
    Reader in(data, size);
    const int mode = in.u8();
    const int frame = mode & 3;
    const bool explicitLength = mode & 4;
    const int givenLength = explicitLength ? in.i32() : 0;
    const QByteArray rest = in.bytes(in.left());
    std::vector<char> buffer(rest.constData(), rest.constData() + rest.size());
    const int length = explicitLength ? givenLength : int(buffer.size());

    if (frame != 3) {
        Protocol p;
        p.var.rwMode = frame;
        p.replyLength = length;
        PLC_driver.protocolList.append(p);
    }
    QByteArray reply = QByteArray::fromRawData(buffer.data(), int(buffer.size()));
    const bool null = mode & 8;
    const int r = CheckGetData(null ? nullptr : &reply, length);
    FUZZ_CHECK(r == (null ? 0 : expected(buffer, length, frame)));
    FUZZ_CHECK(reply.size() == int(buffer.size()) &&
               std::equal(buffer.begin(), buffer.end(), reply.constData()));
    resetDriver();
    return 0;
}

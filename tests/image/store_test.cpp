// Storing read replies: the data characters of the reply to the request in
// flight become words of the area its type names, and nothing else changes.
#include "support/areas.h"
#include "support/driver_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// A nonzero guard also reveals a stray write of 0, and no case in this file stores this value.
constexpr unsigned short kGuard = 0x5A5A;

// Every word of the image set to kGuard; the copy is the expected image.
Image guardedImage()
{
    // This overwrites the driver's own arrays, so it has to run before the store under test.
    // Callers then edit the returned copy to hold the words they expect to change.
    fillImage(kGuard);
    return imageNow();
}

// The request in flight: a read of the given type and word address whose
// reply carries dataLength data characters from offset 2.
void inFlight(int type, int addr, int dataLength)
{
    // The store functions take type, address and lengths from this entry, not from arguments. It
    // is appended, so a test that calls this repeatedly must clear protocolList first.
    Protocol p;
    p.var.type = type;
    p.var.addr = addr;
    // A word is four hex characters in the reply.
    p.var.count = dataLength / 4;
    p.var.linkId = 1;
    p.replyLength = dataLength + 5;
    p.dataOffset = 2;
    p.dataLength = dataLength;
    PLC_driver.protocolList.append(p);
}

// One word expected to differ from the guard; area is the letter that imageIndex takes.
struct Word {
    char area;
    int index;
    unsigned short value;
};

struct StoreCase {
    const char* name;
    int type;
    int addr;
    int dataLength;
    const char* chars;  // the reply from offset 2 on; nothing follows
    // An empty list means that the whole image must keep the guard.
    std::vector<Word> changed;
};

// Characters pair up into bytes, low byte first: "3412" is 0x34, 0x12 and so 0x1234. The word
// count is dataLength / 4 rounded down, cut again where the reply or the area ends, so a length of
// 6 stores one word. Bit types use a word address here as well: type 0 at address 2 changes word
// 2. In "G1G2" the G adds nothing to its byte, leaving 0x01 and 0x02.
const StoreCase kStoreCases[] = {
    {"word_type_8", 8, 5, 4, "3412", {{'h', 5, 0x1234}}},
    {"lower_case_digits", 8, 5, 4, "3a12", {{'h', 5, 0x123A}}},
    {"upper_case_digits", 8, 5, 4, "3A12", {{'h', 5, 0x123A}}},
    {"two_words", 9, 0, 8, "0100FFFF", {{'i', 0, 0x0001}, {'i', 1, 0xFFFF}}},
    {"data_length_6_stores_one_word", 8, 0, 6, "34125678", {{'h', 0, 0x1234}}},
    {"reply_ends_inside_word_1", 8, 0, 8, "341256", {{'h', 0, 0x1234}}},
    {"reply_ends_before_word_0", 8, 0, 8, "341", {}},
    {"bit_type_into_its_word_array", 0, 2, 4, "0180", {{'h', 2, 0x8001}}},
    {"type_6_area_l", 6, 1, 4, "3412", {{'l', 1, 0x1234}}},
    {"type_7_area_m", 7, 1, 4, "3412", {{'m', 1, 0x1234}}},
    {"type_16_area_o", 16, 0, 4, "3412", {{'o', 0, 0x1234}}},
    {"type_14_area_b", 14, 3, 4, "CDAB", {{'b', 3, 0xABCD}}},
    {"no_hex_digit_gives_low_bits", 8, 0, 4, "G1G2", {{'h', 0, 0x0201}}},
    {"cut_at_the_end_of_area_o", 16, 126, 16, "1111222233334444", {{'o', 126, 0x1111}, {'o', 127, 0x2222}}},
    {"bit_type_cut_at_the_end_of_area_l", 6, 2047, 8, "34125678", {{'l', 2047, 0x1234}}},
    {"start_past_the_area", 16, 128, 4, "3412", {}},
    {"negative_address", 8, -1, 8, "34125678", {}},
    {"data_length_below_4", 8, 0, 3, "3412", {}},
    {"type_17_stores_nothing", 17, 0, 4, "3412", {}},
};

void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

class Store : public DriverTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(Store, SaveToLocalDataErea)
{
    const StoreCase& c = GetParam();
    auto expected = guardedImage();
    // Whatever is not listed stays at the guard in the expected image, so a write to a wrong area
    // or a neighbouring word fails the comparison too.
    for (const Word& w : c.changed)
        expected[imageIndex(w.area, w.index)] = w.value;
    inFlight(c.type, c.addr, c.dataLength);
    // The two leading bytes match dataOffset 2. The escape ends at r because r is no hex digit; a
    // hex digit in its place would be read as part of the escape.
    QByteArray reply = QByteArray("\x06r") + c.chars;
    SaveToLocalDataErea(&reply);
    EXPECT_EQ(firstDifference(expected), "");
}

INSTANTIATE_TEST_SUITE_P(Table, Store, ::testing::ValuesIn(kStoreCases),
                         [](const ::testing::TestParamInfo<StoreCase>& i) { return i.param.name; });

using StoreCalls = DriverTest;

TEST_F(StoreCalls, StoredBitTypeWordReadsBackBitByBit)
{
    // "0180" is the word 0x8001 at word address 2, so bits 0 and 15 are set, which are bit
    // positions 32 and 47.
    inFlight(0, 2, 4);
    QByteArray reply("\x06r0180");
    SaveToLocalDataErea(&reply);
    QByteArray bits;
    EXPECT_EQ(GetRegisterData("", 0, "20", 0, &bits, 16), 1);  // bit positions 32..47
    EXPECT_EQ(bits.at(0), 1);
    EXPECT_EQ(bits.at(15), 1);
    EXPECT_EQ(bits.count('\x01'), 2);
    QByteArray word;
    // Type 8 reads the same array as type 0, so the word comes back in the byte order of the
    // reply.
    GetRegisterData("", 8, "2", 0, &word, 1);
    EXPECT_EQ(word, QByteArray("\x01\x80", 2));
}

TEST_F(StoreCalls, NothingToStoreFrom)
{
    auto expected = guardedImage();
    QByteArray reply("\x06r3412");
    SaveToLocalDataErea(&reply);  // no request in flight
    // From here on a valid request is in flight, so the null argument is the one reason left for
    // storing nothing.
    inFlight(8, 0, 4);
    SaveToLocalDataErea(nullptr);
    SaveWordToUS(nullptr, PLC_driver.areaH);
    SaveWordToUS(&reply, nullptr);
    SaveBitToUC(nullptr, reinterpret_cast<unsigned char*>(PLC_driver.areaH));
    SaveBitToUC(&reply, nullptr);
    EXPECT_EQ(firstDifference(expected), "");
}

TEST_F(StoreCalls, SaveWordToUSIsCutAtTheEndOfTheDriversArray)
{
    auto expected = guardedImage();
    expected[imageIndex('o', 126)] = 0x1111;
    expected[imageIndex('o', 127)] = 0x2222;
    inFlight(8, 2, 16);
    QByteArray reply("\x06r1111222233334444");
    // The address counts from the pointer passed: 124 + 2 is word 126. Of the four words in the
    // reply two fit. The end is that of areaO, where the pointer lies, although the request says
    // type 8.
    SaveWordToUS(&reply, PLC_driver.areaO + 124);
    EXPECT_EQ(firstDifference(expected), "");
}

TEST_F(StoreCalls, SaveWordToUSOnTheCallersOwnArray)
{
    unsigned short buf[5] = {kGuard, kGuard, kGuard, kGuard, kGuard};
    // Address 1 with two words fills buf[1] and buf[2]; the guards on both sides show that nothing
    // else is touched. A bare pointer tells no length, so the caller's array must be large enough.
    inFlight(8, 1, 8);
    QByteArray reply("\x06r3412CDAB");
    SaveWordToUS(&reply, buf);
    const unsigned short want[5] = {kGuard, 0x1234, 0xABCD, kGuard, kGuard};
    EXPECT_EQ(std::memcmp(buf, want, sizeof buf), 0);
}

// The characters are copied as they are, without hex decoding, to byte addr / 8 rounded down:
// address 23 starts at byte 2. The copy stops at the end of the reply, and a negative address
// copies nothing.
TEST_F(StoreCalls, SaveBitToUCCopiesRawBytesFromAddrDiv8)
{
    struct Case {
        const char* name;
        int addr;
        int dataLength;
        const char* chars;
        const char* want;  // buf afterwards, '.' for an untouched byte
    } const cases[] = {
        {"three_bytes_at_byte_2", 16, 3, "AB7", "..AB7..."},
        {"addr_not_on_a_byte", 23, 2, "xy", "..xy...."},
        {"reply_shorter_than_data", 8, 5, "pq", ".pq....."},
        {"negative_addr", -8, 2, "xy", "........"},
        {"no_data", 0, 0, "xy", "........"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the request of the previous case would still be in the list.
        PLC_driver.protocolList.clear();
        unsigned char buf[8];
        std::memset(buf, '.', sizeof buf);
        inFlight(8, c.addr, c.dataLength);
        QByteArray reply = QByteArray("\x06r") + c.chars;
        SaveBitToUC(&reply, buf);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), sizeof buf), c.want);
    }
}

TEST_F(StoreCalls, SaveBitToUCIsCutAtTheEndOfTheDriversArray)
{
    auto expected = guardedImage();
    expected[imageIndex('o', 127)] = 0x4241;  // bytes 254, 255: 'A', 'B'
    // areaO is 256 bytes long, so from byte 254 two of the four characters fit. 'A' at the lower
    // address is the low byte of word 127 on a little-endian host.
    inFlight(8, 254 * 8, 4);
    QByteArray reply("\x06rABCD");
    SaveBitToUC(&reply, reinterpret_cast<unsigned char*>(PLC_driver.areaO));
    EXPECT_EQ(firstDifference(expected), "");
}

}  // namespace

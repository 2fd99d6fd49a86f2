/*
 * Joins a fixed table of names, letters and sizes to the arrays of a driver object. The TestArea
 * values point into that object, so writing through words changes the driver itself. The image
 * functions all walk testAreas() in table order, which is what makes a position in an Image mean
 * the same word in each of them.
 */
#include "support/areas.h"

namespace {

struct Row {
    const char* name;
    char letter;
    int size;
};

// The PLC's areas in the order of the arrays in LG_XGT_CPU.
const Row kRows[] = {
    {"areaH", 'h', 2048}, {"areaI", 'i', 2048}, {"areaJ", 'j', 11264}, {"areaK", 'k', 2048},
    {"areaN", 'n', 2048}, {"areaO", 'o', 128},   {"areaA", 'a', 32768}, {"areaB", 'b', 2048},
    {"areaC", 'c', 2048}, {"areaL", 'l', 2048}, {"areaM", 'm', 2048},
};

// The object must hold exactly these sizes.
static_assert(sizeof(LG_XGT_CPU::areaH) == 2 * 2048 && sizeof(LG_XGT_CPU::areaI) == 2 * 2048 &&
                  sizeof(LG_XGT_CPU::areaJ) == 2 * 11264 && sizeof(LG_XGT_CPU::areaK) == 2 * 2048 &&
                  sizeof(LG_XGT_CPU::areaN) == 2 * 2048 && sizeof(LG_XGT_CPU::areaO) == 2 * 128 &&
                  sizeof(LG_XGT_CPU::areaA) == 2 * 32768 && sizeof(LG_XGT_CPU::areaB) == 2 * 2048 &&
                  sizeof(LG_XGT_CPU::areaC) == 2 * 2048 && sizeof(LG_XGT_CPU::areaL) == 2 * 2048 &&
                  sizeof(LG_XGT_CPU::areaM) == 2 * 2048,
              "the arrays of LG_XGT_CPU have the sizes of the PLC's areas");

constexpr size_t kAreaCount = sizeof kRows / sizeof kRows[0];

TestArea areaAt(LG_XGT_CPU& d, size_t i)
{
    // Must keep the order of kRows: i picks both the row and the pointer, so moving one alone
    // would pair a name with another area's words.
    unsigned short* const arrays[kAreaCount] = {d.areaH, d.areaI, d.areaJ, d.areaK,
                                                d.areaN, d.areaO, d.areaA, d.areaB,
                                                d.areaC, d.areaL, d.areaM};
    return {kRows[i].name, kRows[i].letter, arrays[i], kRows[i].size};
}

}  // namespace

// Eight bit types, then nine word types: type 2 and type 10 both give 'j', type 16 gives 'o'.
const char kTypeLetters[] = "hijknalmhijknabco";

std::vector<TestArea> testAreas(LG_XGT_CPU& d)
{
    std::vector<TestArea> out;
    for (size_t i = 0; i < kAreaCount; ++i)
        out.push_back(areaAt(d, i));
    return out;
}

TestArea testArea(char letter)
{
    for (size_t i = 0; i < kAreaCount; ++i)
        if (kRows[i].letter == letter)
            return areaAt(PLC_driver, i);
    // With size 0, a loop over the words never touches the null pointer.
    return {"none", letter, nullptr, 0};
}

TestArea testAreaOfType(int type)
{
    return type >= 0 && type <= 16 ? testArea(kTypeLetters[type]) : TestArea{"none", 0, nullptr, 0};
}

Image imageNow()
{
    Image image;
    for (const TestArea& a : testAreas())
        image.insert(image.end(), a.words, a.words + a.size);
    return image;
}

// Adds the sizes of the areas ahead: word 5 of 'j' is at 2048 + 2048 + 5 = 4101. An unknown letter
// gives the length of the whole image.
size_t imageIndex(char letter, int i)
{
    size_t at = 0;
    for (const TestArea& a : testAreas()) {
        if (a.letter == letter)
            return at + size_t(i);
        at += size_t(a.size);
    }
    return at;
}

std::string firstDifference(const Image& expected)
{
    size_t at = 0;
    for (const TestArea& a : testAreas())
        for (int i = 0; i < a.size; ++i, ++at)
            if (at >= expected.size() || a.words[i] != expected[at])
                return "word " + std::to_string(i) + " of " + a.name + " is " +
                       std::to_string(a.words[i]) + ", not " +
                       (at < expected.size() ? std::to_string(expected[at]) : "there");
    return "";
}

void fillImage()
{
    // The first words are 0xB06B and 0x4EA2 (0x14EA2 cut to 16 bits). The step is odd, so values
    // repeat only after 65536 words; the image has 60544, so no two words are alike.
    unsigned v = 0x1234;
    for (const TestArea& a : testAreas())
        for (int i = 0; i < a.size; ++i)
            a.words[i] = static_cast<unsigned short>(v += 0x9E37);
}

void fillImage(unsigned short word)
{
    for (const TestArea& a : testAreas())
        for (int i = 0; i < a.size; ++i)
            a.words[i] = word;
}

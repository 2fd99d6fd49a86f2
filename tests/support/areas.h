// The driver's arrays as the tests know them: written out here apart from
// the driver's own table of areas, so that each checks the other.
#ifndef XGT_TEST_AREAS_H
#define XGT_TEST_AREAS_H

#include <string>
#include <vector>

#include "driver/lg_xgt_cpu.h"

struct TestArea {
    const char* name;       // the member: "areaH"
    char letter;            // its letter on the link
    unsigned short* words;  // the member's array in the object asked for
    int size;               // in words
};

// Every array of d, in the object's order.
std::vector<TestArea> testAreas(LG_XGT_CPU& d = PLC_driver);
// The area of PLC_driver with this letter, or one with no words.
TestArea testArea(char letter);

// The area letter of each type 0..16: bit views 0..7, word views 8..16.
extern const char kTypeLetters[];
// The area of PLC_driver that type 0..16 names.
TestArea testAreaOfType(int type);

// Every word of PLC_driver's arrays, in the object's order.
using Image = std::vector<unsigned short>;
Image imageNow();
// Where word i of the area with this letter stands in an Image.
size_t imageIndex(char letter, int i);
// "" when the arrays hold expected, else the first word that differs.
std::string firstDifference(const Image& expected);

// A pattern in every word, so that a stray write of any value shows.
void fillImage();
// The same word everywhere.
void fillImage(unsigned short word);

#endif

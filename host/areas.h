// The host's own table of PLC areas: what the variable file, the screens and
// the trace decoder need to know about area types 0..16. It is kept apart
// from the driver's table on purpose, so that the host checks the driver
// rather than repeating it.
#ifndef XGT_HOST_AREAS_H
#define XGT_HOST_AREAS_H

#include <QtCore/QString>

namespace host {

struct AreaType {
    int type;        // 0..16
    char letter;     // area code on the link
    bool bit;        // bit access (0..7) or word access (8..16)
    int words;       // size of the area in 16-bit words
};

// The row of an area type, or nullptr for a type outside 0..16.
const AreaType* areaType(int type);

// The row of an area letter (lower case) with the given access, or nullptr.
const AreaType* areaOfLetter(char letter, bool bit);

// True for the letter of any of the eleven areas, whatever its access.
bool isAreaLetter(char letter);

// "h-bit", "a-word", ...: the alias of a type; empty outside 0..16.
QString typeAlias(int type);

// A type number "0".."16" or an alias such as "h-word"; -1 if neither.
int parseType(const QString& text);

}  // namespace host

#endif

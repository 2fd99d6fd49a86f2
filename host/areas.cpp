/*
 * Every lookup rests on one constant table whose row index equals the type number. A number is
 * resolved by indexing, a letter with its access by scanning the rows. The alias is built from a
 * row and the parser compares against those built aliases, so what one prints the other accepts,
 * in upper or lower case.
 */
#include "host/areas.h"

namespace host {
namespace {

// Area sizes in words: "j" is the large one and "o" the small one; "b", "c"
// have word access only, "l", "m" bit access only.
const AreaType kTypes[17] = {
    {0, 'h', true, 2048},    {1, 'i', true, 2048},   {2, 'j', true, 11264},
    {3, 'k', true, 2048},    {4, 'n', true, 2048},   {5, 'a', true, 32768},
    {6, 'l', true, 2048},    {7, 'm', true, 2048},   {8, 'h', false, 2048},
    {9, 'i', false, 2048},   {10, 'j', false, 11264}, {11, 'k', false, 2048},
    {12, 'n', false, 2048},  {13, 'a', false, 32768}, {14, 'b', false, 2048},
    {15, 'c', false, 2048},  {16, 'o', false, 128},
};

}  // namespace

const AreaType* areaType(int type)
{
    // Works only while row n holds type n, so a row must not be inserted out of order.
    return type >= 0 && type <= 16 ? &kTypes[type] : nullptr;
}

const AreaType* areaOfLetter(char letter, bool bit)
{
    for (const AreaType& a : kTypes)
        if (a.letter == letter && a.bit == bit)
            return &a;
    return nullptr;
}

bool isAreaLetter(char letter)
{
    return areaOfLetter(letter, true) || areaOfLetter(letter, false);
}

QString typeAlias(int type)
{
    const AreaType* a = areaType(type);
    if (!a)
        return QString();
    return QString(QLatin1Char(a->letter)) + (a->bit ? QStringLiteral("-bit") : QStringLiteral("-word"));
}

int parseType(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    // Text that is a number never goes on to the aliases: "17" and "+5" give -1 here.
    if (ok)
        return n >= 0 && n <= 16 && !text.startsWith(QLatin1Char('+')) ? n : -1;
    const QString t = text.toLower();
    for (const AreaType& a : kTypes)
        if (typeAlias(a.type) == t)
            return a.type;
    return -1;
}

}  // namespace host

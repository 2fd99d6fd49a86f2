/*
 * Stores each station's areas as word vectors and checks bounds on every access. A letter is
 * looked up in the area table, and the index found there also selects the vector in a Memory, so
 * both must keep the same order. Bit access is built on word access, and Plc creates a station's
 * Memory when it is first asked for.
 */
#include "sim/memory.h"

namespace xgtsim {

namespace {

// Letter, size in words, and which write commands name it.
const AreaSpec kAreas[] = {
    {'h', 2048, true, true},  {'i', 2048, true, true},   {'j', 11264, true, true},
    {'k', 2048, true, true},  {'n', 2048, true, true},   {'o', 128, false, true},
    {'a', 32768, true, true}, {'b', 2048, false, true},  {'c', 2048, false, true},
    {'l', 2048, true, false}, {'m', 2048, true, false},
};
const int kAreaCount = int(sizeof kAreas / sizeof kAreas[0]);

// The type is the index into this string, so an area can appear twice: types 0 and 8 both give
// 'h', first as bits, then as words.
const char kTypeLetters[] = "hijknalmhijknabco";  // types 0..16

int areaIndex(char letter)
{
    for (int i = 0; i < kAreaCount; ++i)
        if (kAreas[i].letter == letter)
            return i;
    return -1;
}

}  // namespace

const AreaSpec* findArea(char letter)
{
    int i = areaIndex(letter);
    return i < 0 ? nullptr : &kAreas[i];
}

char typeLetter(int type)
{
    return type >= 0 && type <= 16 ? kTypeLetters[type] : 0;
}

Memory::Memory()
{
    areas_.reserve(kAreaCount);
    for (const AreaSpec& a : kAreas)
        areas_.emplace_back(size_t(a.words), quint16(0));
}

const std::vector<quint16>* Memory::area(char letter) const
{
    int i = areaIndex(letter);
    return i < 0 ? nullptr : &areas_[size_t(i)];
}

std::vector<quint16>* Memory::area(char letter)
{
    int i = areaIndex(letter);
    return i < 0 ? nullptr : &areas_[size_t(i)];
}

bool Memory::wordsInside(char letter, qint64 addr, qint64 count) const
{
    const std::vector<quint16>* a = area(letter);
    // The end is exclusive: in 'o' with 128 words, address 127 with count 1 fits and count 2 does
    // not. A count of 0 fits even at address 128.
    return a && addr >= 0 && count >= 0 && addr + count <= qint64(a->size());
}

bool Memory::bitsInside(char letter, qint64 pos, qint64 count) const
{
    const std::vector<quint16>* a = area(letter);
    return a && pos >= 0 && count >= 0 && pos + count <= qint64(a->size()) * 16;
}

quint16 Memory::word(char letter, qint64 addr) const
{
    return wordsInside(letter, addr, 1) ? (*area(letter))[size_t(addr)] : 0;
}

void Memory::setWord(char letter, qint64 addr, quint16 value)
{
    if (wordsInside(letter, addr, 1))
        (*area(letter))[size_t(addr)] = value;
}

bool Memory::bit(char letter, qint64 pos) const
{
    return bitsInside(letter, pos, 1) && ((word(letter, pos / 16) >> (pos % 16)) & 1u);
}

void Memory::setBit(char letter, qint64 pos, bool on)
{
    if (!bitsInside(letter, pos, 1))
        return;
    // Position 35 is bit 3 of word 2, so the mask is 0x0008; the other fifteen bits of the word
    // are written back as they were.
    quint16 mask = quint16(1u << (pos % 16));
    quint16 w = word(letter, pos / 16);
    setWord(letter, pos / 16, on ? quint16(w | mask) : quint16(w & ~mask));
}

Memory& Plc::station(int number)
{
    // Indexing the map adds a null entry for a new number, which is filled at once so that no null
    // stays behind.
    std::unique_ptr<Memory>& m = stations_[number];
    if (!m)
        m.reset(new Memory);
    return *m;
}

std::vector<int> Plc::stations() const
{
    // The numbers are copied, so a caller may create stations while it walks the list.
    std::vector<int> out;
    for (const auto& s : stations_)
        out.push_back(s.first);
    return out;
}

}  // namespace xgtsim

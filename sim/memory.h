// The PLC's memory: eleven areas of 16-bit words, one memory per station.
#ifndef XGT_SIM_MEMORY_H
#define XGT_SIM_MEMORY_H

#include <QtCore/QtGlobal>

#include <map>
#include <memory>
#include <vector>

namespace xgtsim {

// One area as the PLC names it on the link.
struct AreaSpec {
    char letter;
    int words;
    bool bitWrites;   // the letter is accepted in 'o' and 'n' frames
    bool wordWrites;  // the letter is accepted in 'w' frames
};

// The area with this letter, or nullptr. Every area may be read with 'r'.
const AreaSpec* findArea(char letter);

// Relay frames name an area by type: 0..7 bit views, 8..16 word views.
// Returns the area letter, or 0 for a type outside 0..16.
char typeLetter(int type);
inline bool isBitType(int type) { return type >= 0 && type <= 7; }

class Memory {
public:
    Memory();

    // True when words addr .. addr + count - 1 lie inside the area.
    bool wordsInside(char letter, qint64 addr, qint64 count) const;
    // True when bit positions pos .. pos + count - 1 lie inside the area.
    bool bitsInside(char letter, qint64 pos, qint64 count) const;

    // Outside the area a read gives 0 and a write does nothing.
    quint16 word(char letter, qint64 addr) const;
    void setWord(char letter, qint64 addr, quint16 value);
    // Bit p is bit p % 16 of word p / 16, bit 0 the least significant.
    bool bit(char letter, qint64 pos) const;
    void setBit(char letter, qint64 pos, bool on);

private:
    const std::vector<quint16>* area(char letter) const;
    std::vector<quint16>* area(char letter);

    std::vector<std::vector<quint16>> areas_;
};

// All stations of the simulated network. Relay frames carry a station byte
// and reach that station's memory; link frames carry none and reach the
// default station's.
class Plc {
public:
    explicit Plc(int defaultStation = 0) : defaultStation_(defaultStation) {}

    // Created zeroed on first use.
    Memory& station(int number);
    Memory& linkMemory() { return station(defaultStation_); }
    int defaultStation() const { return defaultStation_; }
    // The station numbers created so far, in ascending order.
    std::vector<int> stations() const;

private:
    int defaultStation_;
    std::map<int, std::unique_ptr<Memory>> stations_;
};

}  // namespace xgtsim

#endif

// The soak's memory layout: the displayed variables, the blocks the screens
// write, and what each word of the read list may hold. A write's value tells
// which write of its block it was, so that every value seen can be traced.
#ifndef XGT_SOAK_LAYOUT_H
#define XGT_SOAK_LAYOUT_H

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <atomic>
#include <memory>
#include <vector>

namespace soak {

constexpr int kScreens = 3;

// The displayed variables. Screens never write self_h and self_a, which hold
// selfValue(); words_h, words_a and bits_h hold the screens' blocks.
constexpr char kVariables[] =
    "self_h  h-word 0    64\n"
    "self_a  a-word 0    32\n"
    "words_h h-word 100  48\n"
    "words_a a-word 200  24\n"
    "bits_h  h-bit  3000 32\n";

// The words nobody writes, from address 0: those of self_h and self_a.
struct SelfArea {
    int type;
    char letter;
    int words;
};
constexpr SelfArea kSelfAreas[] = {{8, 'h', 64}, {13, 'a', 32}};

quint16 selfValue(char letter, int addr);

// One block that one screen writes, always with the same type, address and
// count, so that the driver's queue keeps its writes in their order.
//
// A paced block gets its next write only once the previous one has ended,
// so it never has two in the queue: each of its writes must be accepted,
// given up or dropped, and any other fate is a loss. A hammered block is
// written regardless; a newer write may then replace a queued one in place.
struct Block {
    int id = 0;
    int screen = 0;
    int type = 0;
    char letter = 0;
    bool bit = false;
    int addr = 0;   // word address, or bit position
    int count = 0;  // words; 1 for a bit
    QString addrText;
    bool paced = false;
    std::atomic<int> issued{0};  // newest sequence number handed to the driver
    std::atomic<int> ended{0};   // paced: newest write whose end was seen
};

// Word k of write number seq (1..65535) of a block, and back: seqOf gives
// the write a word value came from.
quint16 wordValue(int block, int k, int seq);
int seqOf(int block, int k, quint16 v);
int bitValue(int seq);

// The data of a block's write: two bytes a word, low first, or a byte a bit.
QByteArray writeData(const Block& b, int seq);
// Word i of image bytes, laid out as writeData lays them.
quint16 wordAt(const QByteArray& bytes, int i);

// The userTag of a write: its block and sequence number.
int writeTag(int block, int seq);
inline int tagBlock(int tag) { return tag >> 16; }
inline int tagSeq(int tag) { return tag & 0xFFFF; }

// What a word of the read list holds.
struct Role {
    enum Kind { Zero, Self, Written, Bits } kind = Zero;
    int block = -1;
    int k = 0;
};

struct Layout {
    std::vector<std::unique_ptr<Block>> blocks;
    std::vector<std::vector<int>> wordBlocks, bitBlocks;  // per screen
    QHash<int, Role> roles;    // by word key; absent: Zero
    QHash<int, int> bitOwner;  // bit position in h -> block

    Layout();

    Role role(char letter, int word) const;

private:
    void add(int screen, int type, int addr, int count, bool paced);
};

}  // namespace soak

#endif

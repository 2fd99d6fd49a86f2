/*
 * Lays out the blocks each screen writes and turns a write's number into data and back. The
 * constructor gives every screen its own addresses through add, which also records what each
 * touched word may hold. Writers take their bytes from writeData and their tag from writeTag;
 * checkers look up role and undo wordValue with seqOf. The layout's tables are filled once, and
 * afterwards only the counters inside the blocks change.
 */
#include "layout.h"

#include "host/areas.h"

namespace soak {

namespace {

// s times an odd factor, which is never 0 and tells s back.
quint16 factor(int block, int k) { return quint16(0x9E37 + 2 * (block * 8 + k)); }

// The word in decimal, then the bit as one hex digit: position 4811 is word 300, bit 11, so
// "300B".
QString bitText(int position)
{
    return QString::number(position / 16) + QString::number(position % 16, 16).toUpper();
}

int wordKey(char letter, int word) { return int(uchar(letter)) << 16 | word; }

}  // namespace

quint16 selfValue(char letter, int addr)
{
    return quint16((letter == 'h' ? 0xA000 : 0xB000) | addr);
}

// Wraps at 16 bits: write 2 of block 0, word 0 is 2 * 0x9E37 = 0x13C6E, kept as 0x3C6E.
quint16 wordValue(int block, int k, int seq) { return quint16(unsigned(seq) * factor(block, k)); }

int seqOf(int block, int k, quint16 v)
{
    const unsigned m = factor(block, k);
    // An odd m is its own inverse modulo 8, so 3 bits are right at first, then 6, 12, 24 and 48.
    unsigned inv = m;  // Newton's step doubles the bits that are right
    for (int i = 0; i < 4; ++i)
        inv *= 2u - m * inv;
    // Any v gives some number, so callers must still check that such a write exists.
    return int(quint16(unsigned(v) * inv));
}

int bitValue(int seq) { return seq & 1; }

QByteArray writeData(const Block& b, int seq)
{
    QByteArray data;
    if (b.bit) {
        data.append(char(bitValue(seq)));
        return data;
    }
    for (int k = 0; k < b.count; ++k) {
        const quint16 v = wordValue(b.id, k, seq);
        data.append(char(v & 0xFF));
        data.append(char(v >> 8));
    }
    return data;
}

quint16 wordAt(const QByteArray& bytes, int i)
{
    return quint16(uchar(bytes.at(2 * i)) | uchar(bytes.at(2 * i + 1)) << 8);
}

int writeTag(int block, int seq) { return block << 16 | seq; }

Layout::Layout() : wordBlocks(kScreens), bitBlocks(kScreens)
{
    for (int t = 0; t < kScreens; ++t) {
        // Blocks start 4 words apart and hold at most 3, so they never overlap.
        for (int b = 0; b < 4; ++b)
            add(t, 8, 100 + 16 * t + 4 * b, 1 + b % 3, b < 2);
        for (int b = 0; b < 2; ++b)
            add(t, 13, 200 + 8 * t + 4 * b, 2 + b, b == 0);
        // The screens' bits interleave within the same two words.
        for (int k = 0; k < 10; ++k)
            add(t, 0, 300 * 16 + 3 * k + t, 1, k % 2 == 0);
    }
    for (const SelfArea& s : kSelfAreas)
        for (int a = 0; a < s.words; ++a)
            roles[wordKey(s.letter, a)] = Role{Role::Self, -1, 0};
}

void Layout::add(int screen, int type, int addr, int count, bool paced)
{
    std::unique_ptr<Block> b(new Block);
    // The id is the index in blocks, so the push below must stay the only one.
    b->id = int(blocks.size());
    b->screen = screen;
    b->type = type;
    b->letter = host::areaType(type)->letter;
    b->bit = host::areaType(type)->bit;
    b->addr = addr;
    b->count = count;
    b->paced = paced;
    b->addrText = b->bit ? bitText(addr) : QString::number(addr);
    (b->bit ? bitBlocks : wordBlocks)[size_t(screen)].push_back(b->id);
    if (b->bit) {
        bitOwner[addr] = b->id;
        // Several blocks share this word, so the role names none and bitOwner settles each bit.
        roles[wordKey('h', addr / 16)] = Role{Role::Bits, -1, 0};
    } else {
        for (int k = 0; k < count; ++k)
            roles[wordKey(b->letter, addr + k)] = Role{Role::Written, b->id, k};
    }
    blocks.push_back(std::move(b));
}

Role Layout::role(char letter, int word) const { return roles.value(wordKey(letter, word)); }

}  // namespace soak

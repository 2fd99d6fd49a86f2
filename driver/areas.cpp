// The one table of areas: type -> letter, access width and array.
#include "driver/areas.h"

#include <cstdint>

namespace xgt {

namespace {

enum AreaId { H, I, J, K, N, O, A, B, C, L, M, AreaCount };

struct AreaDef {
    char letter;
    int words;
};

// In the order of the arrays in LG_XGT_CPU.
const AreaDef kAreas[AreaCount] = {
    {'h', 2048}, {'i', 2048}, {'j', 11264}, {'k', 2048}, {'n', 2048}, {'o', 128},
    {'a', 32768}, {'b', 2048}, {'c', 2048}, {'l', 2048}, {'m', 2048},
};

// Area type 0..16 -> area; 0..7 are bit views, 8..16 word views.
const AreaId kTypeArea[kTypeCount] = {
    H, I, J, K, N, A, L, M,      // bit types 0..7
    H, I, J, K, N, A, B, C, O,   // word types 8..16
};

unsigned short* arrayOf(AreaId id)
{
    LG_XGT_CPU& d = PLC_driver;
    switch (id) {
    case H: return d.areaH;
    case I: return d.areaI;
    case J: return d.areaJ;
    case K: return d.areaK;
    case N: return d.areaN;
    case O: return d.areaO;
    case A: return d.areaA;
    case B: return d.areaB;
    case C: return d.areaC;
    case L: return d.areaL;
    case M: return d.areaM;
    default: return nullptr;
    }
}

}  // namespace

Area areaOf(int type)
{
    if (!isAreaType(type))
        return Area{nullptr, 0, 0, false};
    const AreaId id = kTypeArea[type];
    return Area{arrayOf(id), kAreas[id].words, kAreas[id].letter, isBitType(type)};
}

char areaLetter(int type)
{
    return isAreaType(type) ? kAreas[kTypeArea[type]].letter : 0;
}

qint64 itemsToAreaEnd(const void* p, int itemSize)
{
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    for (int id = 0; id < AreaCount; ++id) {
        const auto begin = reinterpret_cast<std::uintptr_t>(arrayOf(AreaId(id)));
        const auto end = begin + std::uintptr_t(kAreas[id].words) * sizeof(unsigned short);
        if (at >= begin && at < end)
            return qint64((end - at) / std::uintptr_t(itemSize));
    }
    return kUnbounded;
}

}  // namespace xgt

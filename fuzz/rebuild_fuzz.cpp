// ReCreatReadVarList from a fuzzed host list and maxWords.
//
// Input: flags u8 (bit 0 multi-station, bit 1 relay mode), maxWords i16,
// defaultStation u8, then host variables until the input ends (at most 16):
// type u8, station u8, count i32, text length u8 (taken % 16), the text.
// Counts are cut to a budget of pieces an input (see kPieces below).
//
// Every block has 0..max(1, min(maxWords, 127)) words and, for types 0..16,
// lies inside its area; blocks carry the rebuild's template fields; every
// word that a host variable names inside its area is read by a block of its
// area (single-station) or of its type and station (multi-station). An empty
// list then clears readList and leaves the pass counters alone.
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "driver/driver_private.h"
#include "image/image_private.h"
#include "support.h"

using namespace fuzz;

namespace {

// Blocks by group: the area's array (single-station) or type and station.
using Key = std::pair<qint64, int>;
using Blocks = std::map<Key, std::vector<std::pair<qint64, qint64>>>;

Key keyOf(int type, int station, bool multi)
{
    if (multi)
        return Key(type, station);
    return Key(qint64(reinterpret_cast<quintptr>(xgt::areaOf(type).words)), 0);
}

// Blocks sorted by their first word.
bool covered(const Blocks& blocks, const Key& key, qint64 first, qint64 end)
{
    if (first >= end)
        return true;
    const auto it = blocks.find(key);
    if (it == blocks.end())
        return false;
    qint64 reach = first;
    for (const auto& r : it->second) {
        if (r.first > reach)
            break;
        reach = std::max(reach, r.second);
        if (reach >= end)
            return true;
    }
    return false;
}

// Pieces of maxWords words, at most, that one input's host list may make.
// Each can become a block, an RW_VAR appended to readList: uncut, 16
// variables of 32 768 one-word pieces took a tenth of a second.
constexpr qint64 kPieces = 64;
// The rebuild's own bound on a variable of a type without an area.
constexpr qint64 kNoAreaWords = 32768;

// v's count, or one cut so that its pieces, worked out as the rebuild cuts
// them, fit in what is left. A variable whose part inside its area already
// fits keeps its count, however large, so the cut at the end of an area
// still meets huge counts.
int cutCount(const HOST_VAR& v, qint64 m, qint64& left)
{
    const ComInfo& c = xgt::settings();
    const bool kept = xgt::isAreaType(v.type) || (c.multiStation && c.remoteMode);
    const int a = StringAddressToInt(v.type, v.addrText);
    if (!kept || a < 0 || v.count <= 0)
        return v.count;
    qint64 first = a, words = v.count;
    if (xgt::isBitType(v.type)) {
        first = a >> 4;
        words = ((a & 15) + qint64(v.count)) / 16 + 1;
    }
    const qint64 limit = xgt::isAreaType(v.type) ? xgt::areaOf(v.type).size : first + kNoAreaWords;
    words = std::max<qint64>(0, std::min(words, limit - first));
    const qint64 pieces = (words + m - 1) / m, can = std::max<qint64>(left, 1);
    left -= std::min(pieces, can);
    if (pieces <= can)
        return v.count;
    if (!xgt::isBitType(v.type))
        return int(can * m);
    return int(std::max<qint64>(0, 16 * (can * m - 1) - (a & 15)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    resetDriver();
    Reader in(data, size);
    ComInfo info{};
    const int flags = in.u8();
    info.multiStation = flags & 1;
    info.remoteMode = (flags >> 1) & 1;
    info.maxWords = in.i16();
    info.defaultStation = in.u8();
    info.localLinkId = 3;
    SetComInfo(&info);

    QList<HOST_VAR> vars;
    qint64 left = kPieces;
    while (!in.empty() && vars.size() < 16) {
        HOST_VAR v{};
        v.type = in.u8();
        v.station = in.u8();
        v.count = in.i32();
        v.addrText = in.text(in.u8() % 16);
        v.name = QStringLiteral("v%1").arg(vars.size());
        v.count = cutCount(v, xgt::maxWords(), left);
        vars.append(v);
    }

    const int r = ReCreatReadVarList(&vars);
    const bool multi = info.multiStation != 0;
    const QList<RW_VAR>& read = PLC_driver.readList;
    FUZZ_CHECK(r == (multi ? read.size() : 0));
    const int m = std::max(1, std::min<int>(info.maxWords, 127));

    Blocks blocks;
    for (const RW_VAR& e : read) {
        FUZZ_CHECK(e.count >= 0 && e.count <= m);
        FUZZ_CHECK(e.connNo == 0 && e.userTag == -1 && e.rwMode == 0 && e.linkId == 3);
        FUZZ_CHECK(e.relayTarget == 0 && e.relayParam == 0 && e.data.isEmpty());
        FUZZ_CHECK(e.remoteMode == info.remoteMode);
        FUZZ_CHECK(multi || e.station == info.defaultStation);
        if (xgt::isAreaType(e.type)) {
            FUZZ_CHECK(e.addr >= 0 && qint64(e.addr) + e.count <= xgt::areaOf(e.type).size);
            blocks[keyOf(e.type, e.station, multi)].emplace_back(e.addr, qint64(e.addr) + e.count);
        } else {
            FUZZ_CHECK(multi && info.remoteMode);  // only relay frames carry such a type
        }
    }

    for (auto& b : blocks)
        std::sort(b.second.begin(), b.second.end());

    // Nothing the host asked for inside an area is left out.
    for (const HOST_VAR& v : vars) {
        const int a = StringAddressToInt(v.type, v.addrText);
        if (a < 0 || v.count < 0 || !xgt::isAreaType(v.type))
            continue;
        qint64 first = a, end = qint64(a) + v.count;
        if (xgt::isBitType(v.type)) {
            const qint64 t = (a & 15) + qint64(v.count);
            first = a >> 4;
            end = first + (multi ? t / 16 + 1 : t / 16 + (t % 16 != 0));
        }
        end = std::min<qint64>(end, xgt::areaOf(v.type).size);
        FUZZ_CHECK(covered(blocks, keyOf(v.type, v.station, multi), first, end));
    }

    // One frame from the new list, as the cycle would send it.
    ComCommunication();
    FUZZ_CHECK(PLC_driver.protocolList.size() <= 1);

    const int pass = PLC_driver.readPass;
    const int done = info.cycleDone;
    QList<HOST_VAR> none;
    FUZZ_CHECK(ReCreatReadVarList(&none) == 0 && read.isEmpty());
    FUZZ_CHECK(PLC_driver.readPass == pass && info.cycleDone == done);
    resetDriver();
    return 0;
}

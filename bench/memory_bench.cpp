// The driver's memory at scale: resident size and heap in use with 10 000
// cyclic read blocks and 100 000 per-station image records, reached the way
// a host reaches them (ReCreatReadVarList, then exchanges whose replies fill
// the per-station image). Heap from mallinfo2, resident size from
// /proc/self/statm, peak from getrusage.
#include <cstdio>
#include <cstring>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include "driver/lg_xgt_cpu.h"

namespace {

constexpr int kBlocks = 10000;
constexpr int kWords = 32;               // maxWords, and the words of each variable
constexpr int kStations = 10;
constexpr int kBlocksPerStation = kBlocks / kStations;
constexpr int kType = 13;                // area A, 32768 words: room for 1000 blocks
constexpr int kRecords = 100000;

struct Sample {
    long long heap;      // bytes in use on the heap
    long long resident;  // bytes resident
};

Sample sample()
{
    const struct mallinfo2 m = mallinfo2();
    long long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return Sample{(long long)(m.uordblks + m.hblkhd), resident * sysconf(_SC_PAGESIZE)};
}

const char kHex[] = "0123456789ABCDEF";

QByteArray readReply(int words)
{
    QByteArray covered("r");
    for (int k = 0; k < words; ++k) {
        const unsigned w = 0x1000u + unsigned(k);
        for (unsigned byte : {w & 0xFF, w >> 8}) {
            covered.append(kHex[byte >> 4]);
            covered.append(kHex[byte & 0xF]);
        }
    }
    unsigned sum = 0;
    for (char c : covered)
        sum += static_cast<unsigned char>(c);
    QByteArray r(1, '\x06');
    r += covered;
    r.append(kHex[(sum >> 4) & 0xF]);
    r.append(kHex[sum & 0xF]);
    r.append('\x03');
    return r;
}

void line(const char* what, const Sample& s, const Sample& base, long long items, const char* unit)
{
    const long long heap = s.heap - base.heap;
    std::printf("  %-44s heap %+9.1f KiB  resident %+9.1f KiB", what, heap / 1024.0,
                (s.resident - base.resident) / 1024.0);
    if (items > 0)
        std::printf("   %6.1f B heap per %s", double(heap) / double(items), unit);
    std::printf("\n");
}

}  // namespace

int main()
{
    ComInfo info{};
    info.maxWords = kWords;
    info.localLinkId = 1;
    info.multiStation = 1;
    info.retryLimit = 2;
    SetComInfo(&info);

    const Sample start = sample();

    // The host's variable list: 32-word variables 32 words apart, so each is
    // one block, on ten stations.
    Sample blocks;
    {
        QList<HOST_VAR> vars;
        vars.reserve(kBlocks);
        for (int i = 0; i < kBlocks; ++i) {
            HOST_VAR h{};
            h.type = kType;
            h.station = static_cast<unsigned char>(1 + i / kBlocksPerStation);
            h.addrText = QString::number((i % kBlocksPerStation) * kWords);
            h.name = QStringLiteral("var%1").arg(i);
            h.count = kWords;
            vars.append(h);
        }
        ReCreatReadVarList(&vars);
    }
    // The host's list is gone: what is left is the driver's.
    blocks = sample();
    const int made = PLC_driver.readList.size();

    // Exchanges with good replies until the image holds kRecords records.
    const QByteArray reply = readReply(kWords);
    QByteArray r = reply;
    int exchanges = 0;
    while (PLC_driver.extendList.size() < kRecords && exchanges < 2 * kBlocks) {
        if (!ComCommunication())
            break;
        DataCom(&r, r.size());
        ++exchanges;
    }
    const Sample records = sample();
    const int recordCount = PLC_driver.extendList.size();

    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);

    std::printf("Driver memory (multi-station mode, maxWords %d)\n", kWords);
    std::printf("  static: driver object %zu B (local data area included), RW_VAR %zu B, "
                "Protocol %zu B, EXTENDVAR %zu B\n",
                sizeof(LG_XGT_CPU), sizeof(RW_VAR), sizeof(Protocol), sizeof(EXTENDVAR));
    std::printf("  at start: heap %.1f KiB, resident %.1f MiB (program, Qt Core and the driver)\n",
                start.heap / 1024.0, start.resident / 1048576.0);
    char what[96];
    std::snprintf(what, sizeof what, "%d cyclic read blocks (ReCreatReadVarList)", made);
    line(what, blocks, start, made, "block");
    std::snprintf(what, sizeof what, "+ %d per-station records (%d exchanges)", recordCount,
                  exchanges);
    line(what, records, blocks, recordCount, "record");
    std::printf("  total resident %.1f MiB, peak %.1f MiB\n", records.resident / 1048576.0,
                ru.ru_maxrss / 1024.0);
    if (made != kBlocks || recordCount < kRecords) {
        std::fprintf(stderr, "expected %d blocks and %d records\n", kBlocks, kRecords);
        return 1;
    }
    return 0;
}

#include "screens.h"

#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace soak {

namespace {

// The words nobody writes show 0 or their own value.
void checkSelfSample(const host::DriverApi& api, const SelfArea& s, Problems* problems)
{
    QByteArray out;
    api.GetRegisterData(QString(), s.type, QStringLiteral("0"), 0, &out, s.words);
    if (out.size() < 2 * s.words) {
        problems->add(QStringLiteral("screen read of %1 0..%2 gave %3 bytes")
                          .arg(s.letter).arg(s.words - 1).arg(out.size()));
        return;
    }
    for (int a = 0; a < s.words; ++a) {
        const quint16 v = wordAt(out, a);
        if (v != 0 && v != selfValue(s.letter, a))
            problems->add(QStringLiteral("screen saw %1 %2 = 0x%3, which nobody wrote")
                              .arg(s.letter).arg(a).arg(v, 0, 16));
    }
}

// Each word of a written block shows 0 or a value some write of it carried.
void checkBlockSample(const host::DriverApi& api, const Block& b, Problems* problems)
{
    QByteArray out;
    api.GetRegisterData(QString(), b.type, b.addrText, 0, &out, b.count);
    const int issued = b.issued.load(std::memory_order_acquire);
    if (out.size() < 2 * b.count) {
        problems->add(
            QStringLiteral("screen read of block %1 gave %2 bytes").arg(b.id).arg(out.size()));
        return;
    }
    for (int k = 0; k < b.count; ++k) {
        const quint16 v = wordAt(out, k);
        const int s = seqOf(b.id, k, v);
        if (v != 0 && (s < 1 || s > issued))
            problems->add(
                QStringLiteral("screen saw %1 %2 = 0x%3, not a write of block %4 (%5 issued)")
                    .arg(b.letter)
                    .arg(b.addr + k)
                    .arg(v, 0, 16)
                    .arg(b.id)
                    .arg(issued));
    }
}

// The next write of one of the screen's blocks, unless a paced block's
// previous write is still open.
void writeBlock(int t, const QString& name, const host::DriverApi& api, Block& b,
                ScreenCounts* counts)
{
    const int seq = b.issued.load(std::memory_order_relaxed) + 1;
    const bool open = b.paced && b.ended.load(std::memory_order_acquire) != seq - 1;
    if (open || seq > 0xFFFF)
        return;
    // Published before the write, so that any reader who sees the value also
    // sees it issued.
    b.issued.store(seq, std::memory_order_release);
    QByteArray data = writeData(b, seq);
    const int r = api.SetRegisterData(name, b.type, b.addrText, 0, &data, b.count, t + 1,
                                      writeTag(b.id, seq));
    if (r <= 0)
        counts->notQueued.fetch_add(1);
    (b.bit ? counts->bitWrites : counts->wordWrites).fetch_add(1);
}

}  // namespace

void runScreen(int t, quint32 seed, const host::DriverApi& api, Layout* layout,
               const std::atomic<bool>* stop, ScreenCounts* counts, Problems* problems)
{
    std::mt19937 rng(seed * 7919u + unsigned(t));
    const std::vector<int>& words = layout->wordBlocks[size_t(t)];
    const std::vector<int>& bits = layout->bitBlocks[size_t(t)];
    const QString name = QStringLiteral("screen%1").arg(t);
    while (!stop->load()) {
        const unsigned op = rng() % 10;
        if (op < 6) {
            const std::vector<int>& mine = op < 4 ? words : bits;
            writeBlock(t, name, api, *layout->blocks[size_t(mine[rng() % mine.size()])], counts);
        } else if (op < 8) {
            for (const SelfArea& s : kSelfAreas)
                checkSelfSample(api, s, problems);
            counts->samples.fetch_add(1);
        } else {
            for (const std::unique_ptr<Block>& b : layout->blocks)
                if (!b->bit)
                    checkBlockSample(api, *b, problems);
            counts->samples.fetch_add(1);
        }
        // Pacing only: the screens write faster than the faulty link can
        // carry, so the queue is rarely empty when an exchange is given up.
        std::this_thread::sleep_for(std::chrono::microseconds(500 + rng() % 3000));
    }
}

}  // namespace soak

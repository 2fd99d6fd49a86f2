// The fault-injection soak. The host's exchange loop talks to the simulator
// over a pseudo-terminal while the simulator drops, corrupts, truncates,
// garbles and delays its replies and puts stray bytes around and inside them (delays longer than the loop's response timeout among
// them), and screen threads write words and bits and read the image. Then
// the faults are switched off, the screens write a little longer and stop,
// and the loop runs until every write has ended and every variable has been
// read again. What must hold:
//
// - every screen write reached the simulator, or was dropped with the queues
//   when an exchange was given up (seen in notifyCallback), or was replaced
//   in the queue by a newer write of the same block; none vanished;
// - each block in the simulator's memory holds the newest accepted write, or
//   a newer one that was sent but given up (its reply may have been lost);
// - the image equals the simulator's memory for every variable;
// - no reply was accepted with a wrong value: words that nobody writes hold
//   a value made from their own address, and every accepted reply and every
//   screen sample shows that value, 0, or a value a screen wrote there.
//
// The simulator's library serves the pseudo-terminal on a thread of this
// process, so that its faults can be switched off on the same memory (the
// program xgt-sim cannot change its faults while it runs) and its memory read
// directly at the end. The driver is loaded by file name, as the host does.
//
// XGT_SOAK_SECONDS (or --seconds=N) sets the faulty stretch, XGT_SOAK_SEED
// (or --seed=N) the simulator's fault seed.
#include <gtest/gtest.h>

#include <QtCore/QHash>
#include <QtCore/QLibrary>
#include <QtCore/QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/areas.h"
#include "host/board.h"
#include "host/driver_api.h"
#include "host/exchange_loop.h"
#include "host/links.h"
#include "host/session.h"
#include "host/var_file.h"
#include "sim/xgt_sim.h"

#ifndef XGT_SOAK_DEFAULT_SECONDS
#define XGT_SOAK_DEFAULT_SECONDS 45
#endif

namespace {

using Steady = std::chrono::steady_clock;

struct Settings {
    double faultSeconds = XGT_SOAK_DEFAULT_SECONDS;
    double cleanSeconds = 3;         // faults off, screens still writing
    double settleLimitSeconds = 30;  // bound for the last writes and reads
    quint32 seed = 7;
};
Settings settings;

constexpr int kScreens = 3;
constexpr int kMaxWords = 16;
constexpr int kRetryLimit = 2;

// The reply timeout is shorter than the simulator's delay, and the quiet-line
// wait after a miss is long enough that a delayed reply ends inside it, with
// room to spare on a loaded machine: no late reply can pass for the next
// frame's. Failures count as the driver counts them, since its last give-up:
// counted in a row, these fault rates would hardly ever give an exchange up,
// and the give-ups and the writes they drop are half of what is checked.
host::LoopTiming loopTiming()
{
    host::LoopTiming t;
    t.timeoutMs = 30;
    t.gapMs = 20;
    t.settleMs = 120;
    t.idleMs = 5;
    t.failuresInARow = false;
    return t;
}

// Every fault of a real line, stray bytes around and inside replies
// included. Garbage can be on: the host hands the driver only a reply framed
// by its ACK, command letter and ETX, so random bytes would have to hit all
// three and the SUM digits before they could be stored.
xgtsim::SessionConfig faultySim(quint32 seed)
{
    xgtsim::SessionConfig c;
    c.faults.seed = seed;
    c.faults.drop = 0.02;
    c.faults.garbage = 0.01;
    c.faults.corrupt = 0.03;
    c.faults.truncate = 0.02;
    c.faults.delay = 0.02;
    c.faults.delayMs = 50;
    c.faults.strayBefore = 0.01;
    c.faults.strayInside = 0.01;
    c.faults.strayAfter = 0.01;
    c.paceBaud = 460800;  // replies arrive in pieces, as on a line
    return c;
}

xgtsim::SessionConfig cleanSim()
{
    xgtsim::SessionConfig c;
    c.paceBaud = 460800;
    return c;
}

// --- The memory layout -------------------------------------------------------

// The displayed variables. Screens never write self_h and self_a, which hold
// selfValue(); words_h, words_a and bits_h hold the screens' blocks.
const char kVariables[] =
    "self_h  h-word 0    64\n"
    "self_a  a-word 0    32\n"
    "words_h h-word 100  48\n"
    "words_a a-word 200  24\n"
    "bits_h  h-bit  3000 32\n";

quint16 selfValue(char letter, int addr)
{
    return quint16((letter == 'h' ? 0xA000 : 0xB000) | addr);
}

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

    int firstWord() const { return bit ? addr / 16 : addr; }
};

// Word k of write number s (1..65535) of a block: s times an odd factor,
// which is never 0 and tells s back.
quint16 factor(int block, int k) { return quint16(0x9E37 + 2 * (block * 8 + k)); }
quint16 wordValue(int block, int k, int seq) { return quint16(unsigned(seq) * factor(block, k)); }
int seqOf(int block, int k, quint16 v)
{
    const unsigned m = factor(block, k);
    unsigned inv = m;  // Newton's step doubles the bits that are right
    for (int i = 0; i < 4; ++i)
        inv *= 2u - m * inv;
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

int writeTag(int block, int seq) { return block << 16 | seq; }

QString bitText(int position)
{
    return QString::number(position / 16) + QString::number(position % 16, 16).toUpper();
}

// What a word of the read list holds.
struct Role {
    enum Kind { Zero, Self, Written, Bits } kind = Zero;
    int block = -1;
    int k = 0;
};

int wordKey(char letter, int word) { return int(uchar(letter)) << 16 | word; }

struct Layout {
    std::vector<std::unique_ptr<Block>> blocks;
    std::vector<std::vector<int>> wordBlocks, bitBlocks;  // per screen
    QHash<int, Role> roles;          // by wordKey; absent: Zero
    QHash<int, int> bitOwner;        // bit position in h -> block

    Layout() : wordBlocks(kScreens), bitBlocks(kScreens)
    {
        auto add = [this](int screen, int type, int addr, int count, bool paced) {
            std::unique_ptr<Block> b(new Block);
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
                roles[wordKey('h', addr / 16)] = Role{Role::Bits, -1, 0};
            } else {
                for (int k = 0; k < count; ++k)
                    roles[wordKey(b->letter, addr + k)] = Role{Role::Written, b->id, k};
            }
            blocks.push_back(std::move(b));
        };
        for (int t = 0; t < kScreens; ++t) {
            for (int b = 0; b < 4; ++b)
                add(t, 8, 100 + 16 * t + 4 * b, 1 + b % 3, b < 2);
            for (int b = 0; b < 2; ++b)
                add(t, 13, 200 + 8 * t + 4 * b, 2 + b, b == 0);
            // The screens' bits interleave within the same two words.
            for (int k = 0; k < 10; ++k)
                add(t, 0, 300 * 16 + 3 * k + t, 1, k % 2 == 0);
        }
        for (int a = 0; a < 64; ++a)
            roles[wordKey('h', a)] = Role{Role::Self, -1, 0};
        for (int a = 0; a < 32; ++a)
            roles[wordKey('a', a)] = Role{Role::Self, -1, 0};
    }

    Role role(char letter, int word) const { return roles.value(wordKey(letter, word)); }
};

// --- Findings ----------------------------------------------------------------

// Wrong things seen by any thread: counted, the first few kept.
class Problems {
public:
    void add(const QString& what)
    {
        std::lock_guard<std::mutex> lock(m_);
        if (++count_ <= 20)
            text_ += "  " + what.toStdString() + "\n";
    }
    int count() const
    {
        std::lock_guard<std::mutex> lock(m_);
        return count_;
    }
    std::string text() const
    {
        std::lock_guard<std::mutex> lock(m_);
        return text_;
    }

private:
    mutable std::mutex m_;
    int count_ = 0;
    std::string text_;
};

// --- The driver, seen from the host ------------------------------------------

host::DriverApi realApi;
// On the communication thread: inside DataCom, where notifyCallback means an
// exchange was given up (inside ComCommunication it follows a write frame).
thread_local bool inDataCom = false;

RW_VAR* dataComWatched(QByteArray* reply, int length)
{
    inDataCom = true;
    RW_VAR* answer = realApi.DataCom(reply, length);
    inDataCom = false;
    return answer;
}

// What the give-ups took with them: the writes still queued when the
// driver told of one, just before it drops the queues.
struct DropLog {
    std::mutex m;
    std::vector<int> tags;
    qint64 giveUps = 0;       // notifyCallback from DataCom
    qint64 frameNotices = 0;  // notifyCallback from ComCommunication
    qint64 onceReads = 0;     // once-reads in the queue at a give-up (none queued)
};
std::atomic<DropLog*> dropLog{nullptr};

// With listMutex held by the driver on this thread; reads only.
void notifyWatched(QList<RW_VAR>* list, int connNo, int one, LG_XGT_CPU* driver)
{
    host::notify(list, connNo, one, driver);
    DropLog* log = dropLog.load();
    if (!log || !driver)
        return;
    std::lock_guard<std::mutex> lock(log->m);
    if (!inDataCom) {
        ++log->frameNotices;
        return;
    }
    ++log->giveUps;
    for (const RW_VAR& w : driver->writeList)
        log->tags.push_back(w.userTag);
    log->onceReads += driver->onceReadList.size();
}

// --- The simulator on a thread -----------------------------------------------

class SimServer {
public:
    SimServer(const xgtsim::PtyPair& pty, xgtsim::Plc& plc, const xgtsim::SessionConfig& config)
        : session_(plc, config)
    {
        thread_ = std::thread([this, pty] {
            xgtsim::LoopControl control;
            control.stop = [this] { return stop_.load(); };
            xgtsim::servePty(pty, session_, nullptr, control);
        });
    }
    ~SimServer() { stop(); }
    // Ends the loop within its 50 ms bound; what it still held is lost, as
    // with a dropped reply.
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // After stop() only.
    const xgtsim::SessionStats& stats() const { return session_.stats(); }

private:
    xgtsim::Session session_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// --- Screens -----------------------------------------------------------------

struct ScreenCounts {
    std::atomic<qint64> wordWrites{0}, bitWrites{0}, samples{0}, notQueued{0};
};

quint16 wordAt(const QByteArray& bytes, int i)
{
    return quint16(uchar(bytes.at(2 * i)) | uchar(bytes.at(2 * i + 1)) << 8);
}

void checkSelfSample(const host::DriverApi& api, int type, char letter, int count,
                     Problems* problems)
{
    QByteArray out;
    api.GetRegisterData(QString(), type, QStringLiteral("0"), 0, &out, count);
    if (out.size() < 2 * count) {
        problems->add(QStringLiteral("screen read of %1 0..%2 gave %3 bytes")
                          .arg(letter).arg(count - 1).arg(out.size()));
        return;
    }
    for (int a = 0; a < count; ++a) {
        const quint16 v = wordAt(out, a);
        if (v != 0 && v != selfValue(letter, a))
            problems->add(QStringLiteral("screen saw %1 %2 = 0x%3, which nobody wrote")
                              .arg(letter).arg(a).arg(v, 0, 16));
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

void screen(int t, const host::DriverApi& api, Layout* layout, const std::atomic<bool>* stop,
            ScreenCounts* counts, Problems* problems)
{
    std::mt19937 rng(settings.seed * 7919u + unsigned(t));
    const std::vector<int>& words = layout->wordBlocks[size_t(t)];
    const std::vector<int>& bits = layout->bitBlocks[size_t(t)];
    const QString name = QStringLiteral("screen%1").arg(t);
    while (!stop->load()) {
        const unsigned op = rng() % 10;
        if (op < 6) {
            const std::vector<int>& mine = op < 4 ? words : bits;
            Block& b = *layout->blocks[size_t(mine[rng() % mine.size()])];
            const int seq = b.issued.load(std::memory_order_relaxed) + 1;
            const bool open = b.paced && b.ended.load(std::memory_order_acquire) != seq - 1;
            if (!open && seq <= 0xFFFF) {
                // Published before the write, so that any reader who sees the
                // value also sees it issued.
                b.issued.store(seq, std::memory_order_release);
                QByteArray data = writeData(b, seq);
                const int r = api.SetRegisterData(name, b.type, b.addrText, 0, &data, b.count,
                                                  t + 1, writeTag(b.id, seq));
                if (r <= 0)
                    counts->notQueued.fetch_add(1);
                (b.bit ? counts->bitWrites : counts->wordWrites).fetch_add(1);
            }
        } else if (op < 8) {
            checkSelfSample(api, 8, 'h', 64, problems);
            checkSelfSample(api, 13, 'a', 32, problems);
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

// --- What the journal tells ----------------------------------------------------

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Word i of a link read reply (four digits, low byte first); -1 if not hex.
int replyWord(const QByteArray& reply, int i)
{
    int v = 0;
    const int at = 2 + 4 * i;
    for (int j : {2, 3, 0, 1}) {
        const int d = hexDigit(reply.at(at + j));
        if (d < 0)
            return -1;
        v = v << 4 | d;
    }
    return v;
}

// Every attempt of the loop, in order: each write's fate, and the values of
// every accepted read.
class Ledger {
public:
    enum Fate : char { Open, Accepted, GivenUp };

    Ledger(Layout* layout, Problems* problems) : layout_(layout), problems_(problems)
    {
        const size_t n = layout->blocks.size();
        fate_.resize(n);
        sent_.resize(n);
        lastAccepted_.assign(n, 0);
        sentOne_.assign(n, false);
    }

    void absorb(const host::Attempt& a)
    {
        ++attempts;
        if (a.request.rwMode == 1)
            absorbWrite(a);
        else if (host::accepted(a.result))
            absorbRead(a);
    }

    // A write seen in the queue at a give-up.
    void dropped(int tag)
    {
        const int b = tag >> 16;
        if (b >= 0 && size_t(b) < layout_->blocks.size())
            ended(*layout_->blocks[size_t(b)], tag & 0xFFFF);
    }

    Fate fate(int block, int seq) const
    {
        const std::vector<Fate>& f = fate_[size_t(block)];
        return size_t(seq) < f.size() ? f[size_t(seq)] : Open;
    }
    bool sent(int block, int seq) const
    {
        const std::vector<char>& s = sent_[size_t(block)];
        return size_t(seq) < s.size() && s[size_t(seq)];
    }
    int lastAccepted(int block) const { return lastAccepted_[size_t(block)]; }

    qint64 attempts = 0;
    qint64 writeExchanges = 0;  // write exchanges that ended
    qint64 readWordsChecked = 0;

private:
    void absorbWrite(const host::Attempt& a)
    {
        const RW_VAR& r = a.request;
        const int b = r.userTag >> 16, s = r.userTag & 0xFFFF;
        if (r.connNo < 1 || r.connNo > kScreens || b < 0 || size_t(b) >= layout_->blocks.size() ||
            s < 1) {
            problems_->add(QStringLiteral("a write nobody made went out: connNo %1 userTag %2")
                               .arg(r.connNo).arg(r.userTag));
            return;
        }
        Block& blk = *layout_->blocks[size_t(b)];
        if (r.type != blk.type || r.addr != blk.addr || r.count != blk.count ||
            r.data != writeData(blk, s) || s > blk.issued.load())
            problems_->add(
                QStringLiteral("write %1 of block %2 went out changed: type %3 addr %4 count %5")
                    .arg(s)
                    .arg(b)
                    .arg(r.type)
                    .arg(r.addr)
                    .arg(r.count));
        grow(b, s);
        sent_[size_t(b)][size_t(s)] = true;
        if (blk.bit && bitValue(s))
            sentOne_[size_t(b)] = true;
        if (a.result == 0)
            return;
        ++writeExchanges;
        Fate& f = fate_[size_t(b)][size_t(s)];
        if (f != Open)
            problems_->add(QStringLiteral("write %1 of block %2 ended twice").arg(s).arg(b));
        f = host::accepted(a.result) ? Accepted : GivenUp;
        ended(blk, s);
        if (f == Accepted) {
            if (s <= lastAccepted_[size_t(b)])
                problems_->add(QStringLiteral("block %1: write %2 accepted after write %3")
                                   .arg(b).arg(s).arg(lastAccepted_[size_t(b)]));
            lastAccepted_[size_t(b)] = s;
        }
    }

    void absorbRead(const host::Attempt& a)
    {
        const RW_VAR& r = a.request;
        const host::AreaType* area = host::areaType(r.type);
        if (!area || r.count < 1 || a.reply.size() != 4 * r.count + 5) {
            problems_->add(QStringLiteral("read of type %1 addr %2 count %3 accepted with %4 bytes")
                               .arg(r.type).arg(r.addr).arg(r.count).arg(a.reply.size()));
            return;
        }
        for (int i = 0; i < r.count; ++i) {
            const int word = r.addr + i;
            const int v = replyWord(a.reply, i);
            ++readWordsChecked;
            if (v < 0 || !plausible(area->letter, word, quint16(v)))
                problems_->add(QStringLiteral("accepted reply gave %1 %2 = %3")
                                   .arg(area->letter).arg(word)
                                   .arg(v < 0 ? QStringLiteral("non-hex digits")
                                              : QStringLiteral("0x") + QString::number(v, 16)));
        }
    }

    // A value the simulator can have held: its own, or one a write sent.
    bool plausible(char letter, int word, quint16 v) const
    {
        const Role role = layout_->role(letter, word);
        switch (role.kind) {
        case Role::Self:
            return v == selfValue(letter, word);
        case Role::Written:
            return v == 0 || sent(role.block, seqOf(role.block, role.k, v));
        case Role::Bits:
            for (int j = 0; j < 16; ++j) {
                if (!(v >> j & 1))
                    continue;
                const auto owner = layout_->bitOwner.constFind(word * 16 + j);
                if (owner == layout_->bitOwner.constEnd() || !sentOne_[size_t(*owner)])
                    return false;
            }
            return true;
        case Role::Zero:
            break;
        }
        return v == 0;
    }

    static void ended(Block& b, int seq)
    {
        if (b.paced)
            b.ended.store(seq, std::memory_order_release);
    }

    void grow(int b, int s)
    {
        if (fate_[size_t(b)].size() <= size_t(s)) {
            fate_[size_t(b)].resize(size_t(s) + 1, Open);
            sent_[size_t(b)].resize(size_t(s) + 1, 0);
        }
    }

    Layout* layout_;
    Problems* problems_;
    std::vector<std::vector<Fate>> fate_;
    std::vector<std::vector<char>> sent_;
    std::vector<int> lastAccepted_;
    std::vector<bool> sentOne_;
};

// A thread that is stopped and joined however the test leaves.
class Joined {
public:
    Joined(std::function<void()> stop, std::thread t) : stop_(std::move(stop)), t_(std::move(t)) {}
    ~Joined() { join(); }
    void join()
    {
        if (t_.joinable()) {
            stop_();
            t_.join();
        }
    }

private:
    std::function<void()> stop_;
    std::thread t_;
};

// A hang (a deadlock in the driver, a loop that never returns) ends the run
// instead of waiting for the suite's timeout.
class Watchdog {
public:
    explicit Watchdog(double seconds)
    {
        t_ = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(m_);
            if (!cv_.wait_for(lock, std::chrono::duration<double>(seconds),
                              [this] { return done_; })) {
                std::fprintf(stderr, "soak: no end after %.0f s, taken for a hang\n", seconds);
                std::_Exit(1);
            }
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            done_ = true;
        }
        cv_.notify_all();
        t_.join();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread t_;
};

double secondsSince(Steady::time_point t0)
{
    return std::chrono::duration<double>(Steady::now() - t0).count();
}

struct WriteTally {
    qint64 accepted = 0, givenUp = 0, dropped = 0, superseded = 0, paced = 0;
};

// Which writes a block's final memory may come from: the newest accepted one
// (0: none, the memory may be untouched) and any newer one that went out but
// was given up, since the write may have arrived and its reply been lost.
bool memoryAllowed(const Block& b, const QSet<int>& allowed, const xgtsim::Memory& mem,
                   QString* found)
{
    if (b.bit) {
        const int bit = mem.bit(b.letter, b.addr) ? 1 : 0;
        *found = QStringLiteral("bit %1").arg(bit);
        for (int s : allowed)
            if (bitValue(s) == bit)
                return true;
        return false;
    }
    // A block's words come from one write: one frame carries them all.
    QSet<int> seqs;
    for (int k = 0; k < b.count; ++k) {
        const quint16 v = mem.word(b.letter, b.addr + k);
        seqs.insert(v == 0 ? 0 : seqOf(b.id, k, v));
    }
    QStringList l;
    for (int s : seqs)
        l << QString::number(s);
    *found = QStringLiteral("write(s) %1").arg(l.join(','));
    return seqs.size() == 1 && allowed.contains(*seqs.begin());
}

// Each write's fate, and each block's final value in the simulator.
WriteTally checkWrites(const Layout& layout, const Ledger& ledger, const QSet<int>& dropped,
                       const xgtsim::Memory& mem, Problems* problems)
{
    WriteTally tally;
    for (const std::unique_ptr<Block>& bp : layout.blocks) {
        const Block& b = *bp;
        const int issued = b.issued.load();
        if (b.paced)
            tally.paced += issued;
        const int last = ledger.lastAccepted(b.id);
        QSet<int> allowed{last};
        for (int s = 1; s <= issued; ++s) {
            const Ledger::Fate fate = ledger.fate(b.id, s);
            const bool wasDropped = dropped.contains(writeTag(b.id, s));
            if (wasDropped && (fate != Ledger::Open || ledger.sent(b.id, s)))
                problems->add(
                    QStringLiteral("block %1: write %2 was dropped yet went out").arg(b.id).arg(s));
            if (fate == Ledger::Accepted)
                ++tally.accepted;
            else if (fate == Ledger::GivenUp)
                ++tally.givenUp;
            else if (wasDropped)
                ++tally.dropped;
            else if (ledger.sent(b.id, s))
                problems->add(
                    QStringLiteral("block %1: write %2 went out and never ended").arg(b.id).arg(s));
            else if (s == issued || b.paced)
                problems->add(QStringLiteral("block %1: write %2 vanished").arg(b.id).arg(s));
            else
                ++tally.superseded;
            if (s > last && fate == Ledger::GivenUp)
                allowed.insert(s);
        }
        QString found;
        if (!memoryAllowed(b, allowed, mem, &found))
            problems->add(QStringLiteral("block %1 (%2 %3): memory holds %4, newest accepted %5")
                              .arg(b.id)
                              .arg(b.letter)
                              .arg(b.addr)
                              .arg(found)
                              .arg(last));
    }
    return tally;
}

// The image against the simulator's memory, and the words nobody wrote.
void checkImage(const host::DriverApi& api, const QVector<host::HostVariable>& vars,
                const Layout& layout, const xgtsim::Memory& mem)
{
    for (const host::HostVariable& v : vars) {
        const host::AreaType* area = host::areaType(v.type);
        QByteArray out;
        api.GetRegisterData(v.name, v.type, v.addrText, 0, &out, v.count);
        ASSERT_EQ(out.size(), v.isBit() ? v.count : 2 * v.count) << v.name.toStdString();
        for (int i = 0; i < v.count; ++i) {
            const int image = v.isBit() ? uchar(out.at(i)) : wordAt(out, i);
            const int memory = v.isBit() ? int(mem.bit(area->letter, v.position + i))
                                         : mem.word(area->letter, v.position + i);
            EXPECT_EQ(image, memory) << v.name.toStdString() << " item " << i;
            if (!v.isBit() && layout.role(area->letter, v.position + i).kind == Role::Self) {
                EXPECT_EQ(memory, selfValue(area->letter, v.position + i)) << v.name.toStdString();
            }
        }
    }
}

TEST(Soak, FaultsScreensAndNothingLost)
{
    Watchdog watchdog(settings.faultSeconds + settings.cleanSeconds + settings.settleLimitSeconds +
                      60);
    Problems problems;
    Layout layout;

    QLibrary library;
    QString error;
    ASSERT_TRUE(host::loadDriver(QStringLiteral(XGT_DRIVER_FILE), &library, &realApi, &error))
        << error.toStdString();
    host::DriverApi api = realApi;
    api.DataCom = &dataComWatched;

    QVector<host::HostVariable> vars;
    QStringList errors;
    ASSERT_TRUE(host::parseVariables(QString::fromLatin1(kVariables), QStringLiteral("soak.vars"),
                                     &vars, &errors))
        << errors.join('\n').toStdString();

    // The simulator's memory: the words nobody writes hold their own value.
    xgtsim::Plc plc(0);
    for (int a = 0; a < 64; ++a)
        plc.linkMemory().setWord('h', a, selfValue('h', a));
    for (int a = 0; a < 32; ++a)
        plc.linkMemory().setWord('a', a, selfValue('a', a));
    xgtsim::PtyPair pty;
    ASSERT_TRUE(xgtsim::openPty(&pty, &error)) << error.toStdString();
    std::unique_ptr<SimServer> sim(new SimServer(pty, plc, faultySim(settings.seed)));

    // The driver lives on past the test (the library stays loaded), so its
    // settings record does too.
    static ComInfo info{};
    info = ComInfo{};
    info.maxWords = kMaxWords;
    info.retryLimit = kRetryLimit;
    info.localLinkId = 1;
    info.runMode = 2;
    host::Journal journal;
    DropLog drops;
    dropLog = &drops;
    host::setCallbackJournal(&journal);
    api.SetComInfo(&info);
    api.RegistCallBackFuncIntf(&host::onceReadDone, &notifyWatched);
    QList<HOST_VAR> hostVars = host::hostVarList(vars, 0);
    api.ReCreatReadVarList(&hostVars);

    host::TtyLink link(pty.path);
    host::SteadyClock clock;
    host::ExchangeLoop loop(api, &info, &link, &clock, &journal, loopTiming());
    std::atomic<bool> loopStop{false}, loopOpened{false}, loopFailed{false};
    Joined comm([&] { loopStop = true; }, std::thread([&] {
                    QString openError;
                    if (loop.open(&openError)) {
                        loopOpened = true;
                        loop.run(loopStop);
                    } else {
                        problems.add(QStringLiteral("link: ") + openError);
                        loopFailed = true;
                    }
                    loop.close();
                }));

    ScreenCounts counts;
    std::atomic<bool> screensStop{false};
    std::vector<std::unique_ptr<Joined>> screens;
    for (int t = 0; t < kScreens; ++t)
        screens.emplace_back(new Joined([&] { screensStop = true; },
                                        std::thread(screen, t, api, &layout, &screensStop, &counts,
                                                    &problems)));

    Ledger ledger(&layout, &problems);
    std::vector<int> droppedTags;
    qint64 notes = 0;
    host::Board board(vars, false, 0);
    bool feedBoard = false;
    auto drain = [&] {
        for (const host::JournalEntry& e : journal.take()) {
            if (!e.note.isEmpty()) {
                ++notes;
                std::printf("soak: link event at %.3f s: %s\n", double(e.atUs) / 1e6,
                            e.note.toLocal8Bit().constData());
                continue;
            }
            ledger.absorb(e.attempt);
            if (feedBoard)
                board.apply(e.attempt);
        }
        std::lock_guard<std::mutex> lock(drops.m);
        for (int tag : drops.tags)
            ledger.dropped(tag);
        droppedTags.insert(droppedTags.end(), drops.tags.begin(), drops.tags.end());
        drops.tags.clear();
    };
    // Bounded waits on the journal; the pause between looks paces the reader.
    auto runFor = [&](double seconds, const std::function<bool()>& done) {
        const auto t0 = Steady::now();
        for (;;) {
            drain();
            if ((done && done()) || secondsSince(t0) >= seconds || loopFailed)
                return done && done();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };

    const auto start = Steady::now();
    runFor(settings.faultSeconds, nullptr);

    // Faults off on the same memory.
    sim->stop();
    const xgtsim::SessionStats faultStats = sim->stats();
    sim.reset(new SimServer(pty, plc, cleanSim()));
    runFor(settings.cleanSeconds, nullptr);
    for (std::unique_ptr<Joined>& s : screens)
        s->join();

    // Every block's newest write has ended (so nothing of the screens is
    // queued any more); then every variable is read once more.
    QSet<int> dropped;
    auto writesEnded = [&] {
        for (int tag : droppedTags)
            dropped.insert(tag);
        for (const std::unique_ptr<Block>& b : layout.blocks) {
            const int last = b->issued.load();
            if (last > 0 && ledger.fate(b->id, last) == Ledger::Open &&
                !dropped.contains(writeTag(b->id, last)))
                return false;
        }
        return true;
    };
    const bool ended = runFor(settings.settleLimitSeconds, writesEnded);
    feedBoard = true;
    const bool reread =
        ended && runFor(settings.settleLimitSeconds, [&] { return board.allRead(); });
    const double runSeconds = secondsSince(start);

    comm.join();
    sim->stop();
    const xgtsim::SessionStats cleanStats = sim->stats();
    drain();
    for (int tag : droppedTags)
        dropped.insert(tag);
    dropLog = nullptr;
    host::setCallbackJournal(nullptr);
    xgtsim::closePty(&pty);

    ASSERT_TRUE(loopOpened) << problems.text();
    EXPECT_TRUE(ended) << "writes still open after " << settings.settleLimitSeconds << " s";
    EXPECT_TRUE(reread) << "variables not read again: " << board.unread().join(' ').toStdString();

    const xgtsim::Memory& mem = plc.linkMemory();
    const WriteTally tally = checkWrites(layout, ledger, dropped, mem, &problems);
    // A dropped write never comes back, so it is never dropped again.
    std::vector<int> sortedTags = droppedTags;
    std::sort(sortedTags.begin(), sortedTags.end());
    EXPECT_EQ(std::adjacent_find(sortedTags.begin(), sortedTags.end()), sortedTags.end())
        << "a write was dropped twice";

    checkImage(api, vars, layout, mem);

    const host::Stats stats = journal.stats();
    EXPECT_EQ(problems.count(), 0) << problems.text();
    EXPECT_EQ(counts.notQueued.load(), 0);
    EXPECT_EQ(stats.dropped, 0) << "journal entries lost: the accounting is incomplete";
    EXPECT_EQ(stats.linkLosses, 0);
    EXPECT_EQ(notes, 0);
    EXPECT_EQ(ledger.attempts, stats.attempts);
    // One notice per give-up, from DataCom; one per write frame otherwise.
    EXPECT_EQ(drops.giveUps, stats.givenUp);
    EXPECT_EQ(drops.frameNotices, ledger.writeExchanges);
    EXPECT_EQ(drops.onceReads, 0);
    EXPECT_EQ(tally.accepted + tally.givenUp, ledger.writeExchanges);
    EXPECT_EQ(faultStats.unanswered + cleanStats.unanswered, 0u)
        << "the host sent frames the PLC refuses";
    EXPECT_GT(ledger.readWordsChecked, 0);
    EXPECT_GT(counts.samples.load(), 0);
    if (settings.faultSeconds >= 10) {
        // Long enough that every kind of fault, give-ups and drops all occur.
        EXPECT_GT(faultStats.dropped, 0u);
        EXPECT_GT(faultStats.corrupted, 0u);
        EXPECT_GT(faultStats.truncated, 0u);
        EXPECT_GT(faultStats.delayed, 0u);
        EXPECT_GT(stats.givenUp, 0);
        EXPECT_GT(tally.dropped, 0);
    }

    QStringList codes;
    for (auto it = stats.perCode.begin(); it != stats.perCode.end(); ++it)
        if (it.key() != 0 && !host::accepted(it.key()))
            codes << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
    std::printf(
        "soak: %.1f s (%.1f s of faults, seed %u): %lld attempts, %lld exchanges, %lld retries, "
        "%lld given up (%s), %lld quiet-line waits\n",
        runSeconds, settings.faultSeconds, unsigned(settings.seed), qint64(stats.attempts),
        qint64(stats.exchanges), qint64(stats.retries), qint64(stats.givenUp),
        codes.join(", ").toLocal8Bit().constData(), qint64(stats.settles));
    std::printf(
        "soak: faults injected: %llu replies dropped, %llu garbage, %llu corrupted, %llu truncated, "
        "%llu delayed (%d ms; reply timeout %d ms), stray bytes %llu ahead, %llu inside, %llu "
        "after, of %llu replies; %lld stray bytes dropped around located replies\n",
        faultStats.dropped, faultStats.garbage, faultStats.corrupted, faultStats.truncated,
        faultStats.delayed, faultySim(0).faults.delayMs, loopTiming().timeoutMs,
        faultStats.strayBefore, faultStats.strayInside, faultStats.strayAfter, faultStats.replies,
        qint64(stats.strayBytes));
    std::printf(
        "soak: screen writes %lld (%lld of word blocks, %lld of bits; %lld to paced blocks): "
        "%lld accepted, %lld given up, %lld dropped with a given-up exchange, %lld replaced in "
        "the queue by a newer write\n",
        qint64(counts.wordWrites + counts.bitWrites), qint64(counts.wordWrites),
        qint64(counts.bitWrites), tally.paced, tally.accepted, tally.givenUp, tally.dropped,
        tally.superseded);
    std::printf(
        "soak: values checked: %lld words of accepted replies, %lld screen samples; %d wrong\n",
        ledger.readWordsChecked, qint64(counts.samples), problems.count());
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    auto number = [](const QByteArray& text, double* out) {
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (ok && v > 0)
            *out = v;
        return ok && v > 0;
    };
    double v = 0;
    if (number(qgetenv("XGT_SOAK_SECONDS"), &v))
        settings.faultSeconds = v;
    if (number(qgetenv("XGT_SOAK_SEED"), &v))
        settings.seed = quint32(v);
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a.startsWith("--seconds=") && number(a.mid(10), &v)) {
            settings.faultSeconds = v;
        } else if (a.startsWith("--seed=") && number(a.mid(7), &v)) {
            settings.seed = quint32(v);
        } else {
            std::fprintf(stderr, "usage: %s [gtest options] [--seconds=N] [--seed=N]\n", argv[0]);
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}

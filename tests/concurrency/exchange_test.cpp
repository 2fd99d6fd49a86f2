// The communication loop against a PLC in this process while screens read
// and write and a host thread queues once-reads: no value appears that
// nobody wrote, nothing deadlocks, and after a quiet period the image equals
// the PLC's memory.
#include "support/areas.h"
#include "support/driver_fixture.h"
#include "support/exchange.h"
#include "support/replies.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>
#include <vector>

// Under the thread sanitizer every test program links host/tsan_qt.cpp, which
// makes Qt's mutex and shared-string reference counts visible to it.

namespace {

using Clock = std::chrono::steady_clock;

// --- A PLC that answers link frames from its own memory -------------------

class FakePlc {
public:
    FakePlc()
    {
        for (char area : {'h', 'a', 'k'})
            mem_[area].assign(size_t(testArea(area).size), 0);
    }

    quint16& word(char area, int i) { return mem_[area][size_t(i)]; }

    // The reply to one request, or nothing for a frame it cannot read.
    QByteArray answer(const QByteArray& f)
    {
        const int n = f.size();
        if (n < 14 || f.at(0) != '\x02' || f.at(n - 1) != '\x03' ||
            f.mid(n - 3, 2) != sumDigits(f.mid(1, n - 4)) || !mem_.count(f.at(2)))
            return refuse();
        std::vector<quint16>& m = mem_[f.at(2)];
        const int byteAddr = byteAt(f, 3) | byteAt(f, 5) << 8 | byteAt(f, 7) << 16;
        const int at = byteAddr / 2;
        switch (f.at(1)) {
        case 'r': {
            const int words = byteAt(f, 9) / 2;
            if (n != 14 || at + words > int(m.size()))
                return refuse();
            QVector<quint16> read;
            for (int i = 0; i < words; ++i)
                read << m[size_t(at + i)];
            return readReply(read);
        }
        case 'w': {
            const int words = byteAt(f, 9) / 2;
            if (n != 4 * words + 14 || at + words > int(m.size()))
                return refuse();
            for (int i = 0; i < words; ++i)
                m[size_t(at + i)] = quint16(byteAt(f, 11 + 4 * i) | byteAt(f, 13 + 4 * i) << 8);
            return writeReply('w');
        }
        case 'o':
        case 'n': {
            if (n != 16 || at >= int(m.size()))
                return refuse();
            const quint16 mask = quint16(byteAt(f, 9) | byteAt(f, 11) << 8);
            m[size_t(at)] = f.at(1) == 'o' ? quint16(m[size_t(at)] | mask) : quint16(m[size_t(at)] & mask);
            return writeReply(f.at(1));
        }
        default:
            return refuse();
        }
    }

    int refused = 0;

private:
    static int byteAt(const QByteArray& f, int i)
    {
        const int hi = hexDigitValue(f.at(i)), lo = hexDigitValue(f.at(i + 1));
        return hi < 0 || lo < 0 ? 0 : hi * 16 + lo;
    }
    QByteArray refuse()
    {
        ++refused;
        return QByteArray();
    }

    std::map<char, std::vector<quint16>> mem_;
};

// --- Values and who may have written them ---------------------------------

// Word values in areas h and a have equal bytes b. The PLC's own values use
// b 0xF0..0xFF, screen t uses 0x10 t + 1 .. 0x10 t + 15, and 0 is the start.
constexpr int kScreens = 3;
constexpr quint16 pattern(int b) { return quint16(b << 8 | b); }
bool written(quint16 v)
{
    const int lo = v & 0xFF, hi = v >> 8;
    return lo == hi && (lo == 0 || lo >= 0xF0 || (lo < 0x10 * kScreens && (lo & 0xF) != 0));
}

constexpr int kWordsH = 64;  // the words of h, a and k that the test uses
constexpr int kWordsA = 48;
constexpr int kWordsK = 4;

QList<HOST_VAR> displayed()
{
    return {hostVar(8, "0", kWordsH), hostVar(13, "0", kWordsA), hostVar(11, "0", kWordsK)};
}

QString bitText(int p)
{
    return QString::number(p / 16) + QString::number(p % 16, 16).toUpper();
}

enum class Phase { Running, Quiet };

struct Shared {
    std::atomic<Phase> phase{Phase::Running};
    std::atomic<bool> quietSeen{false};   // the loop makes no more faults
    std::atomic<bool> lastQueued{false};  // the quiet period's once-read is queued
    std::atomic<int> badValues{0};
    std::atomic<unsigned> firstBad{0};
    std::atomic<int> screenWrites{0};
    std::atomic<bool> finished{false};
};

Shared* shared = nullptr;
std::vector<std::pair<int, int>> completions;  // (userTag, status), comm thread only
std::atomic<int> notifies{0};

void noteBad(unsigned v)
{
    if (shared->badValues.fetch_add(1) == 0)
        shared->firstBad = v;
}

void checkWords(int type, int count)
{
    QByteArray out;
    GetRegisterData("", type, "0", 0, &out, count);
    for (int i = 0; i + 1 < out.size(); i += 2) {
        const quint16 v = quint16(static_cast<unsigned char>(out.at(i)) |
                                  static_cast<unsigned char>(out.at(i + 1)) << 8);
        if (!written(v))
            noteBad(v);
    }
}

void screen(int t, Clock::time_point until)
{
    for (int i = 0; i < 20000 && Clock::now() < until; ++i) {
        const int b = 0x10 * t + 1 + i % 15;
        switch (i % 5) {
        case 0:
        case 1: {
            const int type = i % 5 == 0 ? 8 : 13;
            const int limit = type == 8 ? kWordsH : kWordsA;
            const int count = 1 + (i * 7 + t) % (type == 8 ? 4 : 40);
            const int addr = (i * 13 + t * 5) % (limit - count + 1);
            QByteArray data;
            for (int k = 0; k < count; ++k)
                data += QByteArray(2, char(b));
            SetRegisterData("", type, QString::number(addr), 0, &data, count, t, i);
            shared->screenWrites.fetch_add(1);
            break;
        }
        case 2: {
            QByteArray bits;
            for (int k = 0; k < 3; ++k)
                bits += char((i >> k) & 1);
            SetRegisterData("", 3, bitText((i * 11 + t) % (16 * kWordsK - 3)), 0, &bits, 3, t, i);
            break;
        }
        default: {
            checkWords(8, kWordsH);
            checkWords(13, kWordsA);
            QByteArray bits;
            GetRegisterData("", 3, "0", 0, &bits, 16 * kWordsK);
            for (char c : bits)
                if (c != 0 && c != 1)
                    noteBad(static_cast<unsigned char>(c));
        }
        }
    }
}

RW_VAR onceRead(int userTag)
{
    RW_VAR v;
    v.connNo = 9;
    v.userTag = userTag;
    v.linkId = 1;
    v.type = 13;
    v.addrText = "0";
    v.count = kWordsA;
    return v;
}

void host(Clock::time_point until, std::set<int>* queued)
{
    QList<HOST_VAR> vars = displayed();
    for (int i = 0; i < 2000 && Clock::now() < until; ++i) {
        RW_VAR v = onceRead(i);
        AddListOnceReadVar(&v, 0);
        queued->insert(i);
        if (i % 50 == 49)
            ReCreatReadVarList(&vars);
        std::this_thread::yield();
    }
}

bool pending()
{
    QMutexLocker lock(&PLC_driver.listMutex);
    return !PLC_driver.writeList.isEmpty() || !PLC_driver.onceReadList.isEmpty();
}

int readBlocks()
{
    QMutexLocker lock(&PLC_driver.listMutex);
    return PLC_driver.readList.size();
}

// Runs the loop until the quiet period ends: then every queue is empty and
// every cyclic read block has gone out twice since.
void communicate(FakePlc* plc, long* exchanges)
{
    int afterQuiet = -1;
    for (long n = 0;; ++n) {
        const Phase phase = shared->phase;
        if (phase == Phase::Quiet)
            shared->quietSeen = true;
        if (phase == Phase::Quiet && shared->lastQueued && afterQuiet < 0 && !pending())
            afterQuiet = 2 * readBlocks() + 1;
        if (afterQuiet == 0 || n > 2000000)
            break;
        Protocol* p = ComCommunication();
        if (!p) {
            std::this_thread::yield();
            continue;
        }
        QByteArray reply = plc->answer(p->frame);
        if (phase == Phase::Running) {
            if (n % 9 == 0)  // a word the PLC changes by itself
                plc->word('h', int(n / 9 % kWordsH)) = pattern(0xF0 | int(n % 16));
            if (n % 53 == 0)
                reply.clear();
            else if (n % 71 == 0 && reply.size() > 3)
                reply[reply.size() - 2] = reply.at(reply.size() - 2) == '0' ? '1' : '0';
        }
        DataCom(&reply, reply.size());
        ++*exchanges;
        if (afterQuiet > 0)
            --afterQuiet;
    }
}

using Exchange = DriverTest;

TEST_F(Exchange, LoopScreensAndHostShareTheDriver)
{
    Shared state;
    shared = &state;
    completions.clear();
    notifies = 0;

    // A deadlock must end the run, not hang it until the suite's timeout.
    std::thread watchdog([&state] {
        const auto limit = Clock::now() + std::chrono::seconds(60);
        while (!state.finished && Clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!state.finished) {
            std::fprintf(stderr, "exchange test: no progress for 60 s, taken for a deadlock\n");
            std::_Exit(1);
        }
    });

    FakePlc plc;
    for (int i = 0; i < kWordsH; ++i)
        plc.word('h', i) = pattern(0xF0 | (i & 0xF));
    for (int i = 0; i < kWordsA; ++i)
        plc.word('a', i) = pattern(0xF0 | (i * 3 & 0xF));
    for (int i = 0; i < kWordsK; ++i)
        plc.word('k', i) = quint16(0x5A5A ^ i);

    info.runMode = 2;
    info.maxWords = 16;
    info.retryLimit = 2;
    info.callbackArg = 1;
    RegistCallBackFuncIntf(
        [](int, int, int userTag, int status) { completions.emplace_back(userTag, status); },
        [](QList<RW_VAR>*, int, int, LG_XGT_CPU*) {
            // A callback may read screen values: dataMutex comes after listMutex.
            QByteArray out;
            GetRegisterData("", 8, "0", 0, &out, 1);
            notifies.fetch_add(1);
        });
    QList<HOST_VAR> vars = displayed();
    ReCreatReadVarList(&vars);
    ASSERT_GT(PLC_driver.readList.size(), 0);

    long exchanges = 0;
    std::thread loop(communicate, &plc, &exchanges);
    const auto until = Clock::now() + std::chrono::milliseconds(1500);
    std::vector<std::thread> screens;
    for (int t = 0; t < kScreens; ++t)
        screens.emplace_back(screen, t, until);
    std::set<int> queued;
    std::thread hostThread(host, until, &queued);
    for (std::thread& s : screens)
        s.join();
    hostThread.join();

    // Once the loop makes no more faults, one more once-read must complete well.
    state.phase = Phase::Quiet;
    while (!state.quietSeen)
        std::this_thread::yield();
    RW_VAR last = onceRead(100000);
    AddListOnceReadVar(&last, 0);
    queued.insert(100000);
    state.lastQueued = true;
    loop.join();
    state.finished = true;
    watchdog.join();

    EXPECT_EQ(state.badValues, 0) << "first value nobody wrote: 0x" << std::hex << state.firstBad;
    EXPECT_EQ(plc.refused, 0);
    EXPECT_GT(state.screenWrites, 0);
    EXPECT_GT(notifies, 0);
    EXPECT_GT(exchanges, 0);
    EXPECT_FALSE(pending());

    for (int i = 0; i < kWordsH; ++i)
        EXPECT_EQ(PLC_driver.areaH[i], plc.word('h', i)) << "h " << i;
    for (int i = 0; i < kWordsA; ++i)
        EXPECT_EQ(PLC_driver.areaA[i], plc.word('a', i)) << "a " << i;
    for (int i = 0; i < kWordsK; ++i)
        EXPECT_EQ(PLC_driver.areaK[i], plc.word('k', i)) << "k " << i;

    std::set<int> done;
    for (const auto& c : completions) {
        EXPECT_TRUE(queued.count(c.first)) << c.first;
        EXPECT_TRUE(done.insert(c.first).second) << "twice: " << c.first;
        EXPECT_TRUE(c.second == 1 || c.second == 2) << c.second;
    }
    ASSERT_FALSE(completions.empty());
    EXPECT_EQ(completions.back(), std::make_pair(100000, 1));
    shared = nullptr;
}

}  // namespace

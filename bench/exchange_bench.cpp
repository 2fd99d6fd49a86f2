// What one exchange costs the driver: ComCommunication, then DataCom with a
// ready good reply, as the communication thread of a host runs them. The
// replies are built here from the link's rules, not with the driver's code.
//
// Every case runs alone, and again while four screen threads keep calling
// GetRegisterData on the area the exchange stores into, to show what the
// locks cost. The table at the end sets each cost beside the exchange's
// wire time (request plus reply bytes, 10 bits a byte) at three baud rates.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "driver/lg_xgt_cpu.h"

namespace {

ComInfo info{};

// A host registers both callbacks; these only count, as a host's would.
std::atomic<long> notifications{0};
void onceReadDone(int, int, int, int) {}
void notify(QList<RW_VAR>*, int, int, LG_XGT_CPU*) { notifications.fetch_add(1, std::memory_order_relaxed); }

void freshDriver(bool relay)
{
    LG_XGT_CPU& d = PLC_driver;
    d.readList.clear();
    d.writeList.clear();
    d.onceReadList.clear();
    d.protocolList.clear();
    d.currentList = 100;
    d.writeBurst = 0;
    d.onceBurst = 0;
    d.readPass = 0;
    d.commFailed = 0;
    info = ComInfo{};
    info.maxWords = 127;
    info.localLinkId = 1;
    info.retryLimit = 2;
    info.remoteMode = relay ? 1 : 0;
    info.runMode = 2;
    SetComInfo(&info);
    RegistCallBackFuncIntf(&onceReadDone, &notify);
}

// ---- Replies, from the link's rules --------------------------------------

const char kHex[] = "0123456789ABCDEF";

void hexByte(QByteArray& out, unsigned v)
{
    out.append(kHex[(v >> 4) & 0xF]);
    out.append(kHex[v & 0xF]);
}

// ACK, the covered part, the SUM digits of its byte sum, ETX.
QByteArray framed(const QByteArray& covered)
{
    unsigned sum = 0;
    for (char c : covered)
        sum += static_cast<unsigned char>(c);
    QByteArray r(1, '\x06');
    r += covered;
    hexByte(r, sum & 0xFF);
    r.append('\x03');
    return r;
}

// A read reply of n words, each word low byte first.
QByteArray readReply(int n)
{
    QByteArray covered("r");
    for (int k = 0; k < n; ++k) {
        const unsigned w = 0x1234u + unsigned(k);
        hexByte(covered, w & 0xFF);
        hexByte(covered, w >> 8);
    }
    return framed(covered);
}

QByteArray writeReply(char command) { return framed(QByteArray(1, command)); }

// ---- The cases -----------------------------------------------------------

enum Kind { Read, WordWrite, BitWrite };

struct Case {
    const char* label;
    Kind kind;
    int words;  // words read or written; 1 for the bit write
    bool relay;
};

const Case kCases[] = {
    {"read 1 word, link", Read, 1, false},
    {"read 32 words, link", Read, 32, false},
    {"read 127 words, link", Read, 127, false},
    {"read 1 word, relay", Read, 1, true},
    {"read 32 words, relay", Read, 32, true},
    {"read 127 words, relay", Read, 127, true},
    {"write 32 words, link", WordWrite, 32, false},
    {"write 1 bit, link", BitWrite, 1, false},
};
constexpr int kCaseCount = int(sizeof kCases / sizeof kCases[0]);

constexpr int kType = 8;      // area h, word access
constexpr int kBitType = 0;   // area h, bit access
constexpr int kAddr = 100;

RW_VAR request(const Case& c)
{
    RW_VAR v;
    v.connNo = 1;
    v.linkId = 1;
    v.remoteMode = c.relay ? 1 : 0;
    v.station = 0;
    v.name = QStringLiteral("bench");
    v.addrText = QString::number(kAddr);
    v.type = c.kind == BitWrite ? kBitType : kType;
    v.addr = c.kind == BitWrite ? kAddr * 16 + 3 : kAddr;
    v.count = c.words;
    v.relayTarget = -1;
    if (c.kind == WordWrite) {
        v.rwMode = 1;
        v.data = QByteArray(2 * c.words, '\x5A');
    } else if (c.kind == BitWrite) {
        v.rwMode = 1;
        v.data = QByteArray(1, '\x01');
    }
    return v;
}

QByteArray replyFor(const Case& c)
{
    switch (c.kind) {
    case Read: return readReply(c.words);
    case WordWrite: return writeReply('w');
    case BitWrite: return writeReply('o');
    }
    return QByteArray();
}

// Wire bytes of each case (request plus reply), filled by the first run.
std::map<int, int> wireBytes;

// Four screens reading the 32 words (or bits) at the exchange's address.
class Screens {
public:
    explicit Screens(int threads, int type)
    {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this, type] {
                const QString name = QStringLiteral("screen");
                const QString text = type == kBitType ? QString::number(kAddr) + "0"
                                                      : QString::number(kAddr);
                QByteArray out;
                started_.fetch_add(1);
                while (!stop_.load(std::memory_order_relaxed)) {
                    GetRegisterData(name, type, text, 0, &out, 32);
                    reads_.fetch_add(1, std::memory_order_relaxed);
                }
            });
        while (started_.load() < threads)
            std::this_thread::yield();
    }
    ~Screens()
    {
        stop_.store(true);
        for (std::thread& t : threads_)
            t.join();
    }
    long reads() const { return reads_.load(); }

private:
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::atomic<int> started_{0};
    std::atomic<long> reads_{0};
};

void Exchange(benchmark::State& state)
{
    const Case& c = kCases[state.range(0)];
    const int screens = int(state.range(1));
    freshDriver(c.relay);
    RW_VAR var = request(c);
    QByteArray reply = replyFor(c);
    const bool queued = c.kind != Read;  // a write leaves its queue when done
    if (!queued)
        AddListReadVar(&var);

    // One checked exchange first: the frame must be the one expected and the
    // reply accepted, or the time would measure something else.
    if (queued)
        AddListWriteVar(&var, 1);
    Protocol* p = ComCommunication();
    if (!p || p->replyLength != reply.size()) {
        state.SkipWithError("no frame, or its reply length differs from the reply built here");
        return;
    }
    wireBytes[int(state.range(0))] = p->sendLength + reply.size();
    if (DataCom(&reply, reply.size())->result != 1) {
        state.SkipWithError("the reply was not accepted");
        return;
    }

    Screens readers(screens, var.type);
    for (auto _ : state) {
        if (queued)
            AddListWriteVar(&var, 1);
        Protocol* frame = ComCommunication();
        benchmark::DoNotOptimize(frame);
        RW_VAR* answer = DataCom(&reply, reply.size());
        benchmark::DoNotOptimize(answer);
    }
    if (PLC_driver.answer.result != 1)
        state.SkipWithError("an exchange was not accepted");
    if (screens)
        state.counters["screen_reads"] =
            benchmark::Counter(double(readers.reads()), benchmark::Counter::kIsRate);
    state.SetLabel(c.label);
}

void registerCases()
{
    for (int screens : {0, 4})
        for (int i = 0; i < kCaseCount; ++i) {
            benchmark::internal::Benchmark* b =
                benchmark::RegisterBenchmark("Exchange", Exchange);
            b->Args({i, screens})->ArgNames({"case", "screens"})->Unit(benchmark::kNanosecond);
            if (screens)
                b->UseRealTime();
        }
}

// ---- Table ----------------------------------------------------------------

class TableReporter : public benchmark::ConsoleReporter {
public:
    explicit TableReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            const double ns = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
            const std::string& name = r.benchmark_name();
            const int c = caseOf(name);
            if (c >= 0)
                (name.find("screens:4") != std::string::npos ? contended_ : alone_)[c] = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printTable() const
    {
        static const int kBauds[] = {9600, 115200, 1000000};
        std::printf("\nDriver cost per exchange (ComCommunication + DataCom, image store) beside "
                    "the wire time\n(request + reply bytes x 10 bits / baud); share = driver "
                    "cost / wire time.\n\n");
        std::printf("%-24s %5s %9s %9s", "exchange", "bytes", "alone ns", "4 screens");
        for (int b : kBauds)
            std::printf(" | %7d baud: wire, share", b);
        std::printf("\n");
        for (int i = 0; i < kCaseCount; ++i) {
            const auto a = alone_.find(i);
            const auto w = wireBytes.find(i);
            if (a == alone_.end() || w == wireBytes.end())
                continue;
            const auto s = contended_.find(i);
            char contended[16] = "-";
            if (s != contended_.end())
                std::snprintf(contended, sizeof contended, "%.0f", s->second);
            std::printf("%-24s %5d %9.0f %9s", kCases[i].label, w->second, a->second, contended);
            for (int b : kBauds) {
                const double wireNs = double(w->second) * 10.0 / b * 1e9;
                std::printf(" | %10s %10.4f %%", wire(wireNs).c_str(), 100.0 * a->second / wireNs);
            }
            std::printf("\n");
        }
        const auto a32 = alone_.find(1);
        const auto w32 = wireBytes.find(1);
        if (a32 != alone_.end() && w32 != wireBytes.end()) {
            const double wireNs = double(w32->second) * 10.0 / 1e6 * 1e9;
            std::printf("\nGoal: a 32-word link read costs at most 0.05 %% of its wire time at "
                        "1 000 000 baud (%.0f ns): %.0f ns, %.4f %% -> %s\n",
                        wireNs * 0.0005, a32->second, 100.0 * a32->second / wireNs,
                        a32->second <= wireNs * 0.0005 ? "met" : "NOT met");
        }
        std::printf("The write cases include queuing the request (AddListWriteVar, direct), the "
                    "notifyCallback that\nfollows a link write frame, and the write into the "
                    "image. Screens spin on GetRegisterData of the\nsame 32 words (bits for the "
                    "bit write) without pause: far more often than a real screen.\n");
    }

private:
    static int caseOf(const std::string& name)
    {
        const size_t at = name.find("case:");
        return at == std::string::npos ? -1 : std::atoi(name.c_str() + at + 5);
    }
    static std::string wire(double ns)
    {
        char text[32];
        if (ns >= 1e6)
            std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
        else
            std::snprintf(text, sizeof text, "%.1f us", ns / 1e3);
        return text;
    }

    std::map<int, double> alone_;
    std::map<int, double> contended_;
};

}  // namespace

int main(int argc, char** argv)
{
    registerCases();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TableReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return 0;
}

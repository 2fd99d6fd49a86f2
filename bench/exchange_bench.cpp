// What one exchange costs the driver: ComCommunication, then DataCom with a
// ready good reply, as the communication thread of a host runs them. The
// replies are built here from the link's rules, not with the driver's code.
//
// Every case runs alone, and again while four screen threads keep calling
// GetRegisterData on the area the exchange stores into, to show what the
// locks cost. All cases run once in each of five processes in turn; the
// table at the end gives the median and the range over the processes,
// beside the exchange's wire time (request plus reply bytes, 10 bits a
// byte) at three baud rates.
//
// Every exchange's result code is checked, and afterwards the image must
// hold the values of the timed exchanges, which differ from those of the
// checked exchange before them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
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

// A read reply of n words from first on, each word low byte first.
QByteArray readReply(int n, unsigned first)
{
    QByteArray covered("r");
    for (int k = 0; k < n; ++k) {
        const unsigned w = (first + unsigned(k)) & 0xFFFFu;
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

// What the timed exchanges carry: read replies count up from kTimedFirst,
// word writes send kTimedByte bytes, the bit write sets its bit. The checked
// exchange before them carries something else.
constexpr unsigned kCheckedFirst = 0x1111;
constexpr unsigned kTimedFirst = 0x1234;
constexpr char kCheckedByte = '\x11';
constexpr char kTimedByte = '\x5A';

RW_VAR request(const Case& c, bool timed)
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
        v.data = QByteArray(2 * c.words, timed ? kTimedByte : kCheckedByte);
    } else if (c.kind == BitWrite) {
        v.rwMode = 1;
        v.data = QByteArray(1, timed ? '\x01' : '\x00');
    }
    return v;
}

QByteArray replyFor(const Case& c, bool timed)
{
    switch (c.kind) {
    case Read: return readReply(c.words, timed ? kTimedFirst : kCheckedFirst);
    case WordWrite: return writeReply('w');
    case BitWrite: return writeReply('o');
    }
    return QByteArray();
}

// Wire bytes of each case (request plus reply), filled by the first run;
// the cases of which a run failed its checks, by case and screens.
std::map<int, int> wireBytes;
std::map<std::pair<int, int>, std::string> failures;

void fail(benchmark::State& state, const char* why)
{
    failures[{int(state.range(0)), int(state.range(1))}] = why;
    state.SkipWithError(why);
}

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

// Whether the image holds what the timed exchanges of a case carried.
bool imageHoldsTimed(const Case& c, const RW_VAR& var)
{
    QByteArray out;
    const QString text = c.kind == BitWrite ? QString::number(kAddr) + "3" : QString::number(kAddr);
    GetRegisterData(QStringLiteral("check"), var.type, text, 0, &out, c.words);
    if (c.kind == BitWrite)
        return out.size() >= 1 && out.at(0) == 1;
    if (out.size() < 2 * c.words)
        return false;
    for (int k = 0; k < c.words; ++k) {
        const unsigned w = uchar(out.at(2 * k)) | unsigned(uchar(out.at(2 * k + 1))) << 8;
        const unsigned want = c.kind == Read ? (kTimedFirst + unsigned(k)) & 0xFFFFu
                                             : unsigned(uchar(kTimedByte)) * 0x101u;
        if (w != want)
            return false;
    }
    return true;
}

void Exchange(benchmark::State& state)
{
    const Case& c = kCases[state.range(0)];
    const int screens = int(state.range(1));
    freshDriver(c.relay);
    RW_VAR checked = request(c, false);
    RW_VAR var = request(c, true);
    const QByteArray checkedReply = replyFor(c, false);
    QByteArray reply = replyFor(c, true);
    const bool queued = c.kind != Read;  // a write leaves its queue when done
    if (!queued)
        AddListReadVar(&var);

    // One checked exchange first: the frame must be the one expected and the
    // reply accepted, or the time would measure something else.
    if (queued)
        AddListWriteVar(&checked, 1);
    Protocol* p = ComCommunication();
    if (!p || p->replyLength != reply.size() || p->replyLength != checkedReply.size()) {
        fail(state, "no frame, or its reply length differs from the reply built here");
        return;
    }
    wireBytes[int(state.range(0))] = p->sendLength + reply.size();
    QByteArray first = checkedReply;
    if (DataCom(&first, first.size())->result != 1) {
        fail(state, "the reply was not accepted");
        return;
    }

    long refused = 0;
    {
        Screens readers(screens, var.type);
        for (auto _ : state) {
            if (queued)
                AddListWriteVar(&var, 1);
            Protocol* frame = ComCommunication();
            benchmark::DoNotOptimize(frame);
            RW_VAR* answer = DataCom(&reply, reply.size());
            refused += answer->result != 1;
        }
        if (screens)
            state.counters["screen_reads"] =
                benchmark::Counter(double(readers.reads()), benchmark::Counter::kIsRate);
    }
    if (refused) {
        fail(state, "an exchange was not accepted");
        return;
    }
    if (!imageHoldsTimed(c, var)) {
        fail(state, "the image does not hold the values of the timed exchanges");
        return;
    }
    state.SetLabel(c.label);
}

// Every case once in each of several processes; the table gives the median
// and range over the processes. Inside one process the repetitions of a
// case agree within a few ns, while whole processes have been seen to
// differ by nearly half (a 32-word read at 190 ns in one, 350 ns in the
// next: the core and memory layout each gets), so the spread is taken
// across processes.
constexpr int kDefaultProcesses = 5;

void registerCases()
{
    for (int screens : {0, 4})
        for (int i = 0; i < kCaseCount; ++i) {
            benchmark::internal::Benchmark* b =
                benchmark::RegisterBenchmark("Exchange", Exchange);
            b->Args({i, screens})->ArgNames({"case", "screens"})->Unit(benchmark::kNanosecond);
            b->MinTime(0.2);
            if (screens)
                b->UseRealTime();
        }
}

int caseOf(const std::string& name)
{
    const size_t at = name.find("case:");
    return at == std::string::npos ? -1 : std::atoi(name.c_str() + at + 5);
}

// A process's results go to the parent one line each:
//   T case screens ns        the time of a case
//   W case bytes             the wire bytes of a case
//   F case screens reason    a case that failed its checks
class PipeReporter : public benchmark::BenchmarkReporter {
public:
    explicit PipeReporter(FILE* out) : out_(out) {}

    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            const std::string& name = r.benchmark_name();
            const int c = caseOf(name);
            if (c >= 0)
                std::fprintf(out_, "T %d %d %.3f\n", c, name.find("screens:4") != std::string::npos ? 4 : 0,
                             r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9);
        }
    }

private:
    FILE* out_;
};

void runAndSend(FILE* out)
{
    PipeReporter reporter(out);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& w : wireBytes)
        std::fprintf(out, "W %d %d\n", w.first, w.second);
    for (const auto& f : failures)
        std::fprintf(out, "F %d %d %s\n", f.first.first, f.first.second, f.second.c_str());
    std::fflush(out);
}

// ---- Table ----------------------------------------------------------------

struct Samples {
    std::map<int, std::vector<double>> alone, contended;  // by case, one a process
    std::map<int, int> wire;
    std::map<std::pair<int, int>, std::string> failures;
    int processes = 0, failedProcesses = 0;

    void take(FILE* in)
    {
        char line[512];
        while (std::fgets(line, sizeof line, in)) {
            int c = 0, screens = 0, n = 0;
            double ns = 0;
            if (std::sscanf(line, "T %d %d %lf", &c, &screens, &ns) == 3) {
                (screens ? contended : alone)[c].push_back(ns);
            } else if (std::sscanf(line, "W %d %d", &c, &n) == 2) {
                wire[c] = n;
            } else if (std::sscanf(line, "F %d %d %n", &c, &screens, &n) == 2) {
                std::string why = line + n;
                if (!why.empty() && why.back() == '\n')
                    why.pop_back();
                failures[{c, screens}] = why;
            }
        }
    }
};

struct Spread {
    double median = -1, low = -1, high = -1;
    explicit Spread(std::vector<double> v)
    {
        if (v.empty())
            return;
        std::sort(v.begin(), v.end());
        median = v[v.size() / 2];
        low = v.front();
        high = v.back();
    }
    bool valid() const { return median >= 0; }
    std::string text() const
    {
        if (!valid())
            return "-";
        char t[48];
        std::snprintf(t, sizeof t, "%.0f (%.0f-%.0f)", median, low, high);
        return t;
    }
};

std::string wireText(double ns)
{
    char text[32];
    if (ns >= 1e6)
        std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
    else
        std::snprintf(text, sizeof text, "%.1f us", ns / 1e3);
    return text;
}

void printTable(const Samples& s)
{
    static const int kBauds[] = {9600, 115200, 1000000};
    std::printf("\nDriver cost per exchange (ComCommunication + DataCom, image store), median "
                "(range) of %d processes,\nbeside the wire time (request + reply bytes x 10 bits / "
                "baud); share = median cost / wire time.\n\n",
                s.processes);
    std::printf("%-24s %5s %17s %17s", "exchange", "bytes", "alone ns", "4 screens ns");
    for (int b : kBauds)
        std::printf(" | %7d baud: wire, share", b);
    std::printf("\n");
    for (int i = 0; i < kCaseCount; ++i) {
        std::string failed;
        for (int screens : {0, 4}) {
            const auto f = s.failures.find({i, screens});
            if (f != s.failures.end())
                failed += (failed.empty() ? "" : "; ") + f->second +
                          (screens ? " (4 screens)" : " (alone)");
        }
        if (!failed.empty()) {
            std::printf("%-24s FAILED: %s\n", kCases[i].label, failed.c_str());
            continue;
        }
        const auto w = s.wire.find(i);
        const auto a = s.alone.find(i);
        if (a == s.alone.end() || w == s.wire.end())
            continue;
        const Spread alone(a->second);
        const auto c = s.contended.find(i);
        const std::string contended = c == s.contended.end() ? "-" : Spread(c->second).text();
        std::printf("%-24s %5d %17s %17s", kCases[i].label, w->second, alone.text().c_str(),
                    contended.c_str());
        for (int b : kBauds) {
            const double wireNs = double(w->second) * 10.0 / b * 1e9;
            std::printf(" | %10s %10.4f %%", wireText(wireNs).c_str(), 100.0 * alone.median / wireNs);
        }
        std::printf("\n");
    }
    const auto a32 = s.alone.find(1);
    const auto w32 = s.wire.find(1);
    if (a32 != s.alone.end() && w32 != s.wire.end() && !s.failures.count({1, 0})) {
        const Spread t(a32->second);
        const double wireNs = double(w32->second) * 10.0 / 1e6 * 1e9;
        std::printf("\nGoal: a 32-word link read costs at most 0.05 %% of its wire time at "
                    "1 000 000 baud (%.0f ns): median %.0f ns, %.4f %%; slowest process %.0f ns "
                    "-> %s\n",
                    wireNs * 0.0005, t.median, 100.0 * t.median / wireNs, t.high,
                    t.high <= wireNs * 0.0005 ? "met" : "NOT met");
    }
    if (s.failedProcesses)
        std::printf("%d of %d processes did not finish; their cases are missing above.\n",
                    s.failedProcesses, s.processes);
    std::printf("Each process ran each case for at least 0.2 s. Every exchange's result code was "
                "checked, and the\nimage had to hold the values of the timed exchanges afterwards. The "
                "write cases include queuing the\nrequest (AddListWriteVar, direct), the "
                "notifyCallback that follows a link write frame, and the\nwrite into the image. "
                "Screens spin on GetRegisterData of the same 32 words (bits for the bit\nwrite) "
                "without pause: far more often than a real screen.\n");
}

}  // namespace

int main(int argc, char** argv)
{
    // Our own option first; the rest goes to the benchmark library.
    int processes = kDefaultProcesses;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--processes") == 0 && i + 1 < argc)
            processes = std::max(1, std::atoi(argv[++i]));
        else
            args.push_back(argv[i]);
    }
    int n = int(args.size());
    args.push_back(nullptr);
    registerCases();
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;

    // One process after the other, so that they never share the machine.
    Samples samples;
    samples.processes = processes;
    for (int k = 0; k < processes; ++k) {
        int fds[2];
        if (pipe(fds) != 0) {
            std::perror("xgt-bench-exchange: pipe");
            return 1;
        }
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("xgt-bench-exchange: fork");
            return 1;
        }
        if (pid == 0) {
            close(fds[0]);
            FILE* out = fdopen(fds[1], "w");
            if (!out)
                _exit(1);
            runAndSend(out);
            _exit(0);
        }
        close(fds[1]);
        FILE* in = fdopen(fds[0], "r");
        Samples one;
        if (in) {
            one.take(in);
            std::fclose(in);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++samples.failedProcesses;
            continue;
        }
        for (auto& e : one.alone)
            samples.alone[e.first].insert(samples.alone[e.first].end(), e.second.begin(), e.second.end());
        for (auto& e : one.contended)
            samples.contended[e.first].insert(samples.contended[e.first].end(), e.second.begin(),
                                              e.second.end());
        samples.wire.insert(one.wire.begin(), one.wire.end());
        samples.failures.insert(one.failures.begin(), one.failures.end());
        // One line a process, to show how far they differ.
        std::printf("process %d of %d, alone ns:", k + 1, processes);
        for (int i = 0; i < kCaseCount; ++i) {
            const auto a = one.alone.find(i);
            if (a != one.alone.end() && !a->second.empty())
                std::printf(" %.0f", a->second.front());
            else
                std::printf(" -");
        }
        std::printf("\n");
    }
    printTable(samples);
    benchmark::Shutdown();
    return samples.failures.empty() && !samples.failedProcesses ? 0 : 1;
}

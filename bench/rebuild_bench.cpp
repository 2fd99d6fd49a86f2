// The cyclic read list rebuild and the per-station image at scale, each
// beside a plain reference in the same run: the rebuild with the exchange
// sort and a multimap of groups, and the per-station lookup that walks the
// list. The summary at the end gives each reference's time over the driver's.
#include <benchmark/benchmark.h>

#include <QtCore/QMultiMap>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include <unistd.h>

#include "driver/lg_xgt_cpu.h"
#include "image/image_private.h"

namespace {

ComInfo info{};

void useSettings(bool multi)
{
    info = ComInfo{};
    info.maxWords = 32;
    info.localLinkId = 1;
    info.multiStation = multi ? 1 : 0;
    SetComInfo(&info);
}

// Area sizes in words by type, and the per-area list of each type.
const int kWords[17] = {2048, 2048, 11264, 2048, 2048, 32768, 2048, 2048,
                        2048, 2048, 11264, 2048, 2048, 32768, 2048, 2048, 128};
const int kListOf[17] = {1, 2, 3, 4, 5, 0, 8, 9, 1, 2, 3, 4, 5, 0, 6, 7, 10};

// n host variables over every area type, bit and word, on 8 stations, at
// random places inside their areas: 1..64 bits or 1..20 words each.
QList<HOST_VAR> hostVars(int n)
{
    std::mt19937 rng{unsigned(n)};
    QList<HOST_VAR> vars;
    vars.reserve(n);
    for (int i = 0; i < n; ++i) {
        HOST_VAR h{};
        const int type = int(rng() % 17);
        h.type = static_cast<unsigned char>(type);
        h.station = static_cast<unsigned char>(1 + rng() % 8);
        const int word = int(rng() % unsigned(kWords[type] - 20));
        if (type <= 5)
            h.addrText = QString::number(word) + QString::number(rng() % 16, 16).toUpper();
        else if (type <= 7)
            h.addrText = QString::number(word * 16 + int(rng() % 16));
        else
            h.addrText = QString::number(word);
        h.count = type <= 7 ? 1 + int(rng() % 64) : 1 + int(rng() % 20);
        h.name = QString("var%1").arg(i);
        vars.append(h);
    }
    return vars;
}

// ---- The plain reference rebuild ----------------------------------------

void exchangeSort(QList<RW_VAR>* list)
{
    const int n = list->size();
    for (int i = 1; i < n; ++i)
        for (int j = n - 1; j >= i; --j)
            if (list->at(j).addr < list->at(j - 1).addr)
                list->swapItemsAt(j, j - 1);
}

int plainRebuild(QList<HOST_VAR>* vars)
{
    LG_XGT_CPU& d = PLC_driver;
    QMutexLocker lock(&d.listMutex);
    d.readList.clear();
    if (vars->isEmpty())
        return 0;
    d.readPass = 0;
    info.cycleDone = 0;
    const int m = info.maxWords;
    RW_VAR t;
    t.userTag = -1;
    t.remoteMode = info.remoteMode;
    t.linkId = info.localLinkId;
    if (!info.multiStation) {
        QList<RW_VAR> lists[11];
        for (const HOST_VAR& v : *vars) {
            const int a = StringAddressToInt(v.type, v.addrText);
            if (a < 0 || v.type > 16)
                continue;
            t.name = v.name;
            t.addrText = v.addrText;
            t.type = v.type;
            t.station = info.defaultStation;
            t.addr = a;
            t.count = v.count;
            if (v.type <= 7) {
                const int bits = a % 16 + v.count;
                t.addr = a / 16;
                t.count = bits / 16 + (bits % 16 != 0);
            }
            WhetherGroup(t.count, m, &t, &lists[kListOf[v.type]]);
        }
        int k = 0;
        for (QList<RW_VAR>& list : lists) {
            exchangeSort(&list);
            k = WordVarReCreat(&list, m, k);
        }
        return 0;
    }
    QMultiMap<int, RW_VAR> map;
    QList<int> keys;
    for (const HOST_VAR& v : *vars) {
        const int a = StringAddressToInt(v.type, v.addrText);
        if (a < 0 || v.type > 16)
            continue;
        t.name = v.name;
        t.addrText = v.addrText;
        t.type = v.type;
        t.station = v.station;
        int addr = a, count = v.count;
        if (v.type <= 7) {
            addr = a / 16;
            count = (a % 16 + v.count) / 16 + 1;
        }
        const int key = v.type * 255 + v.station;
        for (int at = 0; at < count; at += m) {
            t.addr = addr + at;
            t.count = count - at < m ? count - at : m;
            map.insert(key, t);
            if (!keys.contains(key))
                keys.append(key);
        }
    }
    int k = 0;
    for (int key : keys) {
        QList<RW_VAR> group = map.values(key);
        exchangeSort(&group);
        k = WordVarReCreat(&group, m, k);
    }
    return d.readList.size();
}

// ---- Rebuild benchmarks --------------------------------------------------

template <int (*Rebuild)(QList<HOST_VAR>*)>
void runRebuild(benchmark::State& state)
{
    useSettings(state.range(1) != 0);
    QList<HOST_VAR> vars = hostVars(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Rebuild(&vars));
    state.counters["blocks"] = double(PLC_driver.readList.size());
}

void Rebuild(benchmark::State& state) { runRebuild<ReCreatReadVarList>(state); }
void Rebuild_Plain(benchmark::State& state) { runRebuild<plainRebuild>(state); }

BENCHMARK(Rebuild)->ArgsProduct({{1000, 10000, 100000}, {0, 1}})->ArgNames({"vars", "multi"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Rebuild_Plain)->ArgsProduct({{1000, 10000, 100000}, {0, 1}})->ArgNames({"vars", "multi"})
    ->Unit(benchmark::kMillisecond);

// ---- Per-station image ---------------------------------------------------

constexpr int kWordsPerStation = 2048;
constexpr int kType = 8;

// n records of type 8, station by station, 2048 words each; returns the
// station and word in the middle of the list, where a 32-word access starts.
void fillImage(int n, int* station, int* addr)
{
    xgt::clearStationImage();
    for (int i = 0; i < n; ++i)
        ExtendFindSameVar(1 + i / kWordsPerStation, kType, i % kWordsPerStation);
    const int mid = n / 2;
    *station = 1 + mid / kWordsPerStation;
    *addr = qMin(mid % kWordsPerStation, kWordsPerStation - 32);
}

// The lookup that walks the list from its start.
int walkFind(int station, int type, int addr)
{
    QList<EXTENDVAR>& list = PLC_driver.extendList;
    for (int i = 0; i < list.size(); ++i) {
        const EXTENDVAR& r = list.at(i);
        if (r.station == station && r.type == type && r.addr == addr)
            return i;
    }
    EXTENDVAR r;
    r.station = station;
    r.type = type;
    r.addr = addr;
    r.data = QByteArray(4, '\0');
    list.append(r);
    return list.size() - 1;
}

void StationRead32(benchmark::State& state)
{
    useSettings(true);
    int station, addr;
    fillImage(int(state.range(0)), &station, &addr);
    const QString text = QString::number(addr);
    QByteArray out;
    for (auto _ : state) {
        GetRegisterData(QString(), kType, text, station, &out, 32);
        benchmark::DoNotOptimize(out.constData());
    }
}

void StationRead32_Plain(benchmark::State& state)
{
    useSettings(true);
    int station, addr;
    fillImage(int(state.range(0)), &station, &addr);
    const QString text = QString::number(addr);
    QByteArray out(64, '\0');
    for (auto _ : state) {
        const int a = StringAddressToInt(kType, text);
        QMutexLocker lock(&PLC_driver.dataMutex);
        char* o = out.data();
        for (int k = 0; k < 32; ++k) {
            const QByteArray& d = PLC_driver.extendList.at(walkFind(station, kType, a + k)).data;
            o[2 * k] = d.size() >= 2 ? d.at(0) : 0;
            o[2 * k + 1] = d.size() >= 2 ? d.at(1) : 0;
        }
        benchmark::DoNotOptimize(out.constData());
    }
}

QByteArray reply32()
{
    QByteArray r("\x06r");
    for (int k = 0; k < 32; ++k)
        r += "3412";
    return r + "00\x03";
}

void putFrameInFlight(int station, int addr)
{
    Protocol p;
    p.var.station = station;
    p.var.type = kType;
    p.var.addr = addr;
    p.dataOffset = 2;
    p.dataLength = 128;
    PLC_driver.protocolList.clear();
    PLC_driver.protocolList.append(p);
}

void StationStore32(benchmark::State& state)
{
    useSettings(true);
    int station, addr;
    fillImage(int(state.range(0)), &station, &addr);
    putFrameInFlight(station, addr);
    QByteArray reply = reply32();
    for (auto _ : state) {
        QMutexLocker lock(&PLC_driver.dataMutex);
        SaveToLocalDataErea(&reply);
    }
    PLC_driver.protocolList.clear();
}

void StationStore32_Plain(benchmark::State& state)
{
    useSettings(true);
    int station, addr;
    fillImage(int(state.range(0)), &station, &addr);
    putFrameInFlight(station, addr);
    QByteArray reply = reply32();
    for (auto _ : state) {
        QMutexLocker lock(&PLC_driver.dataMutex);
        const Protocol& p = PLC_driver.protocolList.first();
        for (int k = 0; k < p.dataLength / 4; ++k) {
            QByteArray& d = PLC_driver.extendList[walkFind(p.var.station, kType, p.var.addr + k)].data;
            d.clear();
            const int at = p.dataOffset + 4 * k;
            if (at + 3 < reply.size()) {
                const unsigned short w = xgt::decodeWord(reply.constData() + at);
                d.append(char(w & 0xFF));
                d.append(char(w >> 8));
            }
        }
    }
    PLC_driver.protocolList.clear();
}

BENCHMARK(StationRead32)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("records");
BENCHMARK(StationRead32_Plain)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("records");
BENCHMARK(StationStore32)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("records");
BENCHMARK(StationStore32_Plain)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("records");

// ---- Check and summary ----------------------------------------------------

// The reference must build the same list as the driver, or its times say
// nothing: compared once for each mode before the benchmarks run.
bool sameAsPlain(bool multi, int n)
{
    useSettings(multi);
    QList<HOST_VAR> vars = hostVars(n);
    ReCreatReadVarList(&vars);
    const QList<RW_VAR> driver = PLC_driver.readList;
    plainRebuild(&vars);
    const QList<RW_VAR>& plain = PLC_driver.readList;
    if (driver.size() != plain.size())
        return false;
    for (int i = 0; i < driver.size(); ++i) {
        const RW_VAR& a = driver.at(i);
        const RW_VAR& b = plain.at(i);
        if (a.type != b.type || a.station != b.station || a.addr != b.addr || a.count != b.count ||
            a.name != b.name)
            return false;
    }
    return true;
}

// Prints the table as usual and keeps each run's time for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                seconds_[r.benchmark_name()] =
                    r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const
    {
        std::printf("\nSpeed-up over the plain reference (reference time / driver time):\n");
        for (const auto& e : seconds_) {
            const std::string& name = e.first;
            const size_t cut = name.find("_Plain");
            if (cut == std::string::npos)
                continue;
            const auto driver = seconds_.find(name.substr(0, cut) + name.substr(cut + 6));
            if (driver == seconds_.end() || driver->second <= 0)
                continue;
            std::printf("  %-36s %14s  vs %14s   x %.1f\n", driver->first.c_str(),
                        format(driver->second).c_str(), format(e.second).c_str(),
                        e.second / driver->second);
        }
    }

private:
    static std::string format(double seconds)
    {
        char text[32];
        if (seconds >= 1e-3)
            std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
        else
            std::snprintf(text, sizeof text, "%.3f us", seconds * 1e6);
        return text;
    }

    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    for (bool multi : {false, true}) {
        if (!sameAsPlain(multi, 10000)) {
            std::fprintf(stderr, "reference rebuild differs from the driver's (multi %d)\n", multi);
            return 1;
        }
    }
    // Colours only on a terminal, as the library's own reporter does.
    SummaryReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                   : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}

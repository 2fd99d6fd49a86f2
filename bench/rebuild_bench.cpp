// The cyclic read list rebuild and the per-station image at scale, each
// beside a reference in the same run.
//
// The rebuild's reference is literal: every documented step written out as
// it reads (address text, template, cut, exchange sort, merge, append),
// calling no function of the driver, so its time is what the documented
// steps cost. It runs twice: with std::swap in its exchange sort, up to
// --literal-up-to variables (100 000 by default, a few seconds), and with a
// copying swap, up to --copy-swap-up-to (30 000 by default: the sort is
// quadratic, and 100 000 takes about half a minute). Each run's list is
// checked against the driver's for the same input, field by field.
//
// The per-station image's reference walks the list from its start. Both
// sides rotate over 64 blocks on different stations, so that a cache of the
// last lookup gains nothing, and the words read or stored are checked.
//
// The summary at the end gives each reference's time over the driver's.
#include <benchmark/benchmark.h>

#include <QtCore/QMultiMap>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "driver/lg_xgt_cpu.h"
#include "image/image_private.h"

namespace {

ComInfo info{};
bool mismatch = false;  // a reference disagreed with the driver somewhere

void useSettings(bool multi)
{
    info = ComInfo{};
    info.maxWords = 32;
    info.localLinkId = 1;
    info.multiStation = multi ? 1 : 0;
    SetComInfo(&info);
}

// Area sizes in words by type.
const int kWords[17] = {2048, 2048, 11264, 2048, 2048, 32768, 2048, 2048,
                        2048, 2048, 11264, 2048, 2048, 32768, 2048, 2048, 128};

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

// ---- The literal reference rebuild ----------------------------------------
//
// Written from the documented steps alone, in their order and with the data
// structures they name; nothing here is shared with the driver.

namespace literal {

int addressToInt(int type, const QString& text)
{
    if (unsigned(type) >= 6)
        return text.toInt(nullptr, 10);
    const int length = text.length();
    if (length == 1)
        return text.toInt(nullptr, 16);
    if (length == 0)
        return -1;
    const int word = text.left(length - 1).toInt(nullptr, 10);
    const int bit = text.right(1).toInt(nullptr, 16);
    return int(unsigned(word) * 16u + unsigned(bit));  // 32-bit, as documented
}

int addListReadVar(RW_VAR* var)
{
    PLC_driver.readList.append(*var);
    return PLC_driver.readList.size();
}

void whetherGroup(int count, int maxWords, RW_VAR* var, QList<RW_VAR>* list)
{
    if (count <= maxWords) {
        list->append(*var);
        return;
    }
    const int start = var->addr;
    const int pieces = count / maxWords + (count % maxWords != 0);
    for (int i = 0; i < pieces; ++i) {
        var->addr = start + i * maxWords;
        var->count = (i == pieces - 1 && count % maxWords != 0) ? count % maxWords : maxWords;
        list->append(*var);
    }
}

// How the exchange sort's two entries change places: std::swap (moves, the
// usual C++ exchange) or a temporary copy and two assignments (each copies
// the entry's strings, as a swap written out by hand does). The steps leave
// it open, and the cost differs tenfold.
bool copySwap = false;

void bubbleSort(QList<RW_VAR>* list)
{
    const int n = list->size();
    for (int i = 1; i <= n - 1; ++i)
        for (int j = n - 1; j >= i; --j)
            if ((*list)[j].addr < (*list)[j - 1].addr) {
                if (!copySwap) {
                    std::swap((*list)[j], (*list)[j - 1]);
                    continue;
                }
                const RW_VAR t = (*list)[j];
                (*list)[j] = (*list)[j - 1];
                (*list)[j - 1] = t;
            }
}

int wordVarReCreat(QList<RW_VAR>* list, int maxWords, int start)
{
    QList<RW_VAR>& read = PLC_driver.readList;
    int k = start;
    int s = 0, n = 0;
    for (int i = 0; i < list->size(); ++i) {
        RW_VAR& e = (*list)[i];
        if (i == 0) {
            addListReadVar(&e);
            s = e.addr;
            n = e.count;
            k = k + 1;
            continue;
        }
        const int end = s + n;
        const int f = e.addr + e.count;
        if (e.addr < end && f <= end)
            continue;
        const int grown = f - s;
        if (grown <= maxWords) {
            read[k - 1].count = grown;
            n = grown;
        } else {
            addListReadVar(&e);
            s = e.addr;
            n = e.count;
            k = k + 1;
        }
    }
    return k;
}

// Per-area list of each type: "a", "h", "i", "j", "k", "n", "b", "c", "l",
// "m", "o" are lists 0..10.
int areaListOf(int type)
{
    switch (type) {
    case 5: case 13: return 0;
    case 0: case 8: return 1;
    case 1: case 9: return 2;
    case 2: case 10: return 3;
    case 3: case 11: return 4;
    case 4: case 12: return 5;
    case 14: return 6;
    case 15: return 7;
    case 6: return 8;
    case 7: return 9;
    default: return 10;  // 16
    }
}

int reCreatReadVarList(QList<HOST_VAR>* vars)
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
    t.connNo = 0;
    t.userTag = -1;
    t.rwMode = 0;
    t.remoteMode = info.remoteMode;
    t.linkId = info.localLinkId;
    t.result = 0;
    t.relayTarget = 0;
    t.relayParam = 0;

    if (info.multiStation == 0) {
        QList<RW_VAR> lists[11];
        for (int i = 0; i < vars->size(); ++i) {
            const HOST_VAR& v = vars->at(i);
            const int a = addressToInt(v.type, v.addrText);
            if (a < 0)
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
                t.count = bits / 16 + (bits % 16 != 0 ? 1 : 0);
            } else if (v.type > 16) {
                continue;
            }
            whetherGroup(t.count, m, &t, &lists[areaListOf(v.type)]);
        }
        for (QList<RW_VAR>& list : lists)
            bubbleSort(&list);
        int k = 0;
        for (QList<RW_VAR>& list : lists)
            k = wordVarReCreat(&list, m, k);
        return 0;
    }

    QMultiMap<int, RW_VAR> map;
    QList<int> keys;
    for (int i = 0; i < vars->size(); ++i) {
        const HOST_VAR& v = vars->at(i);
        const int a = addressToInt(v.type, v.addrText);
        if (a < 0)
            continue;
        t.station = v.station;
        t.name = v.name;
        t.addrText = v.addrText;
        t.type = v.type;
        t.addr = a;
        t.count = v.count;
        if (v.type <= 7) {
            t.addr = a / 16;
            t.count = (a % 16 + v.count) / 16 + 1;
        }
        const int c = t.count;
        const int start = t.addr;
        const int pieces = c / m + (c % m != 0 ? 1 : 0);
        for (int p = 0; p < pieces; ++p) {
            t.addr = start + p * m;
            t.count = (p == pieces - 1 && c % m != 0) ? c % m : m;
            const int key = v.type * 255 + v.station;
            map.insert(key, t);  // in front of the entries of its key
            if (!keys.contains(key))
                keys.append(key);
        }
    }
    int k = 0;
    for (int key : keys) {
        QList<RW_VAR> group = map.values(key);  // newest first
        bubbleSort(&group);
        k = wordVarReCreat(&group, m, k);
    }
    return d.readList.size();
}

}  // namespace literal

// ---- Rebuild benchmarks --------------------------------------------------

bool sameEntry(const RW_VAR& a, const RW_VAR& b)
{
    return a.connNo == b.connNo && a.userTag == b.userTag && a.rwMode == b.rwMode &&
           a.remoteMode == b.remoteMode && a.linkId == b.linkId && a.result == b.result &&
           a.name == b.name && a.addrText == b.addrText && a.type == b.type && a.addr == b.addr &&
           a.station == b.station && a.count == b.count && a.relayTarget == b.relayTarget &&
           a.relayParam == b.relayParam && a.data == b.data;
}

void Rebuild(benchmark::State& state)
{
    useSettings(state.range(1) != 0);
    QList<HOST_VAR> vars = hostVars(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReCreatReadVarList(&vars));
    state.counters["blocks"] = double(PLC_driver.readList.size());
}

// The list of the last timed run is compared with the driver's for the same
// input, so that each size's time belongs to a correct rebuild.
void Rebuild_Literal(benchmark::State& state, bool copySwap)
{
    literal::copySwap = copySwap;
    useSettings(state.range(1) != 0);
    QList<HOST_VAR> vars = hostVars(int(state.range(0)));
    int result = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(result = literal::reCreatReadVarList(&vars));
    const QList<RW_VAR> mine = PLC_driver.readList;
    const int driverResult = ReCreatReadVarList(&vars);
    const QList<RW_VAR>& driver = PLC_driver.readList;
    bool same = result == driverResult && mine.size() == driver.size();
    for (int i = 0; same && i < mine.size(); ++i)
        same = sameEntry(mine.at(i), driver.at(i));
    if (!same) {
        mismatch = true;
        state.SkipWithError("the literal rebuild's list differs from the driver's");
        return;
    }
    state.counters["blocks"] = double(mine.size());
}

const std::vector<int64_t> kRebuildSizes = {1000, 10000, 30000, 100000};

void registerRebuilds(int literalUpTo, int copyUpTo)
{
    for (int multi : {0, 1})
        for (int64_t n : kRebuildSizes)
            benchmark::RegisterBenchmark("Rebuild", Rebuild)
                ->Args({n, multi})->ArgNames({"vars", "multi"})->Unit(benchmark::kMillisecond);
    for (int copy : {0, 1})
        for (int multi : {0, 1})
            for (int64_t n : kRebuildSizes)
                if (n <= (copy ? copyUpTo : literalUpTo))
                    benchmark::RegisterBenchmark(copy ? "Rebuild_LiteralCopy" : "Rebuild_Literal",
                                                 Rebuild_Literal, copy != 0)
                        ->Args({n, multi})->ArgNames({"vars", "multi"})
                        ->Unit(benchmark::kMillisecond);
}

// ---- Per-station image ---------------------------------------------------

constexpr int kWordsPerStation = 2048;
constexpr int kType = 8;
constexpr int kPlaces = 64;

// The value the image holds before a read, and a store's reply value, at a
// station and word: different at every place, so a word from the wrong
// record shows.
unsigned short seeded(int station, int word) { return (unsigned short)(station * 2053 + word); }
unsigned short replied(int station, int word) { return (unsigned short)(0x8000 ^ (station * 4099 + 7 * word)); }

// A 32-word access at a station and word, with what the benchmark needs.
struct Place {
    int station;
    int addr;
    QString text;
    QByteArray reply;  // a read reply of its 32 words, for the store
};

QByteArray reply32(int station, int addr)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray r("\x06r");
    for (int k = 0; k < 32; ++k) {
        const unsigned w = replied(station, addr + k);
        for (unsigned byte : {w & 0xFFu, w >> 8}) {
            r += hex[byte >> 4];
            r += hex[byte & 15];
        }
    }
    return r + "00\x03";
}

// n records of type 8, station by station, 2048 words each, holding seeded
// values; returns 64 places of 32 words spread over the stations and words
// that exist, so that no access adds a record.
std::vector<Place> fillImage(int n)
{
    xgt::clearStationImage();
    for (int i = 0; i < n; ++i)
        ExtendFindSameVar(1 + i / kWordsPerStation, kType, i % kWordsPerStation);
    for (EXTENDVAR& r : PLC_driver.extendList) {
        const unsigned short v = seeded(r.station, r.addr);
        r.data = QByteArray(2, '\0');
        r.data[0] = char(v & 0xFF);
        r.data[1] = char(v >> 8);
    }
    std::mt19937 rng{unsigned(n)};
    const int stations = (n + kWordsPerStation - 1) / kWordsPerStation;
    std::vector<Place> places;
    for (int i = 0; i < kPlaces; ++i) {
        const int station = 1 + int(rng() % unsigned(stations));
        const int words = std::min(kWordsPerStation, n - (station - 1) * kWordsPerStation);
        const int addr = int(rng() % unsigned(words - 32 + 1));
        places.push_back(Place{station, addr, QString::number(addr), reply32(station, addr)});
    }
    return places;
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

// Whether the image holds value(station, word) at each word of a place.
bool holds(const Place& p, unsigned short (*value)(int, int))
{
    for (int k = 0; k < 32; ++k) {
        const QByteArray& d = PLC_driver.extendList.at(walkFind(p.station, kType, p.addr + k)).data;
        if (d.size() < 2 || (uchar(d.at(0)) | uchar(d.at(1)) << 8) != value(p.station, p.addr + k))
            return false;
    }
    return true;
}

bool readsRight(const QByteArray& out, const Place& p)
{
    if (out.size() < 64)
        return false;
    for (int k = 0; k < 32; ++k)
        if ((uchar(out.at(2 * k)) | uchar(out.at(2 * k + 1)) << 8) != seeded(p.station, p.addr + k))
            return false;
    return true;
}

// No record added, and the words right at each place that the run reached
// (a first run of one iteration reaches one).
void checkImage(benchmark::State& state, int records, const std::vector<Place>& places,
                unsigned short (*value)(int, int), const std::vector<bool>& readOk)
{
    bool ok = PLC_driver.extendList.size() == records;
    const size_t reached = std::min(places.size(), size_t(state.iterations()));
    for (size_t i = 0; ok && i < reached; ++i)
        ok = holds(places[i], value) && (readOk.empty() || readOk[i]);
    if (!ok) {
        mismatch = true;
        state.SkipWithError("wrong words in the image, or a record was added");
    }
}

void StationRead32(benchmark::State& state)
{
    useSettings(true);
    const int n = int(state.range(0));
    const std::vector<Place> places = fillImage(n);
    std::vector<bool> right(places.size(), false);
    QByteArray out;
    size_t i = 0;
    for (auto _ : state) {
        const Place& p = places[i];
        GetRegisterData(QString(), kType, p.text, p.station, &out, 32);
        benchmark::DoNotOptimize(out.constData());
        i = (i + 1) % places.size();
    }
    for (size_t k = 0; k < places.size(); ++k) {
        GetRegisterData(QString(), kType, places[k].text, places[k].station, &out, 32);
        right[k] = readsRight(out, places[k]);
    }
    checkImage(state, n, places, seeded, right);
}

void StationRead32_Plain(benchmark::State& state)
{
    useSettings(true);
    const int n = int(state.range(0));
    const std::vector<Place> places = fillImage(n);
    std::vector<bool> right(places.size(), false);
    QByteArray out(64, '\0');
    auto read = [&](const Place& p) {
        const int a = p.text.toInt();
        QMutexLocker lock(&PLC_driver.dataMutex);
        char* o = out.data();
        for (int k = 0; k < 32; ++k) {
            const QByteArray& d = PLC_driver.extendList.at(walkFind(p.station, kType, a + k)).data;
            o[2 * k] = d.size() >= 2 ? d.at(0) : 0;
            o[2 * k + 1] = d.size() >= 2 ? d.at(1) : 0;
        }
    };
    size_t i = 0;
    for (auto _ : state) {
        read(places[i]);
        benchmark::DoNotOptimize(out.constData());
        i = (i + 1) % places.size();
    }
    for (size_t k = 0; k < places.size(); ++k) {
        read(places[k]);
        right[k] = readsRight(out, places[k]);
    }
    checkImage(state, n, places, seeded, right);
}

int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c & ~0x20) - 'A' + 10;
}

// A read of 32 words in flight, as dispatch leaves it before storing.
void putFrameInFlight()
{
    Protocol p;
    p.var.type = kType;
    p.dataOffset = 2;
    p.dataLength = 128;
    PLC_driver.protocolList.clear();
    PLC_driver.protocolList.append(p);
}

void aim(const Place& place)
{
    Protocol& p = PLC_driver.protocolList.first();
    p.var.station = place.station;
    p.var.addr = place.addr;
}

void StationStore32(benchmark::State& state)
{
    useSettings(true);
    const int n = int(state.range(0));
    std::vector<Place> places = fillImage(n);
    putFrameInFlight();
    size_t i = 0;
    for (auto _ : state) {
        Place& p = places[i];
        aim(p);
        QMutexLocker lock(&PLC_driver.dataMutex);
        SaveToLocalDataErea(&p.reply);
        i = (i + 1) % places.size();
    }
    PLC_driver.protocolList.clear();
    checkImage(state, n, places, replied, {});
}

void StationStore32_Plain(benchmark::State& state)
{
    useSettings(true);
    const int n = int(state.range(0));
    std::vector<Place> places = fillImage(n);
    putFrameInFlight();
    size_t i = 0;
    for (auto _ : state) {
        const QByteArray& reply = places[i].reply;
        aim(places[i]);
        QMutexLocker lock(&PLC_driver.dataMutex);
        const Protocol& p = PLC_driver.protocolList.first();
        for (int k = 0; k < p.dataLength / 4; ++k) {
            QByteArray& d = PLC_driver.extendList[walkFind(p.var.station, kType, p.var.addr + k)].data;
            d.clear();
            const int at = p.dataOffset + 4 * k;
            if (at + 3 < reply.size()) {
                const char* c = reply.constData() + at;  // low byte first
                d.append(char(hexValue(c[0]) << 4 | hexValue(c[1])));
                d.append(char(hexValue(c[2]) << 4 | hexValue(c[3])));
            }
        }
        i = (i + 1) % places.size();
    }
    PLC_driver.protocolList.clear();
    checkImage(state, n, places, replied, {});
}

BENCHMARK(StationRead32)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("records");
BENCHMARK(StationRead32_Plain)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("records");
BENCHMARK(StationStore32)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("records");
BENCHMARK(StationStore32_Plain)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("records");

// ---- Summary ---------------------------------------------------------------

// Prints the table as usual and keeps each run's time for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            if (!seconds_.count(r.benchmark_name()))
                order_.push_back(r.benchmark_name());
            seconds_[r.benchmark_name()] =
                r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary(int literalUpTo, int copyUpTo) const
    {
        std::printf("\nRebuild beside the literal reference (the documented steps as written, "
                    "none of the\ndriver's functions; its list checked against the driver's "
                    "at each size), run up to\n%d variables with std::swap in its exchange sort "
                    "and up to %d with a copying swap;\nx = reference time / driver time:\n\n",
                    literalUpTo, copyUpTo);
        std::printf("  %-28s %12s %22s %22s\n", "", "driver", "literal, std::swap",
                    "literal, copying swap");
        for (const std::string& name : order_) {
            if (name.compare(0, 8, "Rebuild/") != 0)
                continue;
            const double t = seconds_.at(name);
            const std::string rest = name.substr(7);
            std::printf("  %-28s %12s %22s %22s\n", name.c_str(), format(t).c_str(),
                        beside("Rebuild_Literal" + rest, t).c_str(),
                        beside("Rebuild_LiteralCopy" + rest, t).c_str());
        }
        std::printf("\nPer-station image beside the walk from the list's start; both rotate over "
                    "%d places of\n32 words on different stations, and the words read and stored "
                    "were checked:\n\n",
                    kPlaces);
        std::printf("  %-34s %12s %22s\n", "", "driver", "walk");
        for (const std::string& name : order_) {
            if (name.compare(0, 7, "Station") != 0 || name.find("_Plain") != std::string::npos)
                continue;
            const double t = seconds_.at(name);
            const size_t slash = name.find('/');
            std::printf("  %-34s %12s %22s\n", name.c_str(), format(t).c_str(),
                        beside(name.substr(0, slash) + "_Plain" + name.substr(slash), t).c_str());
        }
        if (mismatch)
            std::printf("\nA CHECK FAILED: see the errors above; those times say nothing.\n");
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

    // A reference's time and its ratio to the driver's, or "-" when not run.
    std::string beside(const std::string& name, double driver) const
    {
        const auto it = seconds_.find(name);
        if (it == seconds_.end() || driver <= 0)
            return "-";
        char text[48];
        std::snprintf(text, sizeof text, "%s x %.0f", format(it->second).c_str(), it->second / driver);
        return text;
    }

    std::map<std::string, double> seconds_;
    std::vector<std::string> order_;  // as run
};

}  // namespace

int main(int argc, char** argv)
{
    // The copying swap at 100 000 variables takes about half a minute.
    int literalUpTo = 100000, copyUpTo = 30000;
    // Our own options first; the rest goes to the benchmark library.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--literal-up-to" && i + 1 < argc)
            literalUpTo = std::atoi(argv[++i]);
        else if (a == "--copy-swap-up-to" && i + 1 < argc)
            copyUpTo = std::atoi(argv[++i]);
        else
            args.push_back(argv[i]);
    }
    int n = int(args.size());
    args.push_back(nullptr);
    registerRebuilds(literalUpTo, copyUpTo);
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    // Colours only on a terminal, as the library's own reporter does.
    SummaryReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                   : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary(literalUpTo, copyUpTo);
    benchmark::Shutdown();
    return mismatch ? 1 : 0;
}

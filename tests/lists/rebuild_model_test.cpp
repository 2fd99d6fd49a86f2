// The rebuild against a plain model of its steps, on many random host lists:
// convert, cut, group, sort with the plain exchange sort, merge.
#include "support/areas.h"
#include "support/driver_fixture.h"

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

// The single-station list of each type.
const int kListOf[17] = {1, 2, 3, 4, 5, 0, 8, 9, 1, 2, 3, 4, 5, 0, 6, 7, 10};

// The generator picks the number first and writes the text from it, so the model needs no address
// parser of its own and cannot share a parsing error with the driver.
struct Gen {
    HOST_VAR host;
    int addr;  // what the address text converts to
};

struct Entry {
    int type, station, addr, count;
    QString name, addrText;
};

// Each pass carries the smallest remaining address to the front. The strict comparison never swaps
// equal addresses, so they keep their order, which decides whose name a merged block carries.
// Empty and one-element lists fall through.
void exchangeSort(std::vector<Entry>& v)
{
    const size_t n = v.size();
    for (size_t i = 1; i < n; ++i)
        for (size_t j = n - 1; j >= i; --j)
            if (v[j].addr < v[j - 1].addr)
                std::swap(v[j], v[j - 1]);
}

// Needs a list in ascending address order. s and n describe the block last added to out, and m is
// the longest block allowed. A merged block keeps the name and text of its first entry. The sums
// are 64-bit because an address near INT_MAX plus a count would overflow an int.
void merge(const std::vector<Entry>& list, int m, std::vector<Entry>& out)
{
    long long s = 0, n = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const Entry& e = list[i];
        const long long f = (long long)e.addr + e.count;
        // out already holds the blocks of earlier lists, so the first entry of a list must start a
        // new block and never extend the one before it.
        if (i > 0) {
            if (e.addr < s + n && f <= s + n)
                continue;
            // Gaps are bridged as long as the whole span fits. With m = 32, (100, 4) and (110, 2)
            // become (100, 12), which also reads the unused words 104 to 109. An entry that would
            // reach too far starts its own block, even if it overlaps the last one.
            if (f - s <= m) {
                n = f - s;
                out.back().count = int(n);
                continue;
            }
        }
        out.push_back(e);
        s = e.addr;
        n = e.count;
    }
}

std::vector<Entry> model(const std::vector<Gen>& vars, bool multi, bool relay, int maxWords,
                         int defaultStation)
{
    const int m = std::min(std::max(maxWords, 1), 127);
    // Single-station mode has 11 fixed lists indexed through kListOf. Multi-station mode starts
    // with none and adds a list with each new key, so a key and its list share one index.
    std::vector<std::vector<Entry>> lists(multi ? 0 : 11);
    std::vector<std::pair<int, int>> keys;  // (type, station) in order of first piece
    for (const Gen& g : vars) {
        const HOST_VAR& h = g.host;
        const int type = h.type;
        if (g.addr < 0 || h.count < 0)
            continue;
        long long w, n;
        if (type <= 7) {
            w = g.addr / 16;
            const long long t = g.addr % 16 + (long long)h.count;
            // The modes round differently. 16 bits from bit 0 take 2 words in multi-station mode
            // and 1 in single-station mode.
            n = multi ? t / 16 + 1 : t / 16 + (t % 16 != 0);
        } else if (type <= 16 || (multi && relay)) {
            // Types above 16 have no area and are kept only in multi-station mode with relay.
            // Otherwise the variable is left out.
            w = g.addr;
            n = h.count;
        } else {
            continue;
        }
        // Without an area size, a read is held to 32768 words and may not run past INT_MAX.
        const long long limit =
            type <= 16 ? testAreaOfType(type).size : std::min(w + 32768, (long long)INT_MAX);
        if (w >= limit)
            continue;
        n = std::min(n, limit - w);

        Entry e{type, multi ? int(h.station) : defaultStation, int(w), int(n), h.name, h.addrText};
        std::vector<Entry> pieces;
        // A count of 0 passes this test in single-station mode and stays as an empty entry. In
        // multi-station mode the loop below makes no piece for it.
        if (!multi && n <= m) {
            pieces.push_back(e);
        } else {
            for (long long at = 0; at < n; at += m) {
                e.addr = int(w + at);
                e.count = int(std::min<long long>(m, n - at));
                pieces.push_back(e);
            }
        }
        for (const Entry& p : pieces) {
            if (!multi) {
                lists[size_t(kListOf[type])].push_back(p);
                continue;
            }
            const std::pair<int, int> key(type, h.station);
            auto it = std::find(keys.begin(), keys.end(), key);
            if (it == keys.end()) {
                keys.push_back(key);
                lists.emplace_back();
                // push_back may move the storage of keys, so the iterator is taken again before it
                // is used as an index.
                it = keys.end() - 1;
            }
            auto& group = lists[size_t(it - keys.begin())];
            group.insert(group.begin(), p);  // newest first, as a multimap keeps them
        }
    }
    std::vector<Entry> out;
    for (auto& list : lists) {
        // Merging looks only at the last block, so each list has to be sorted first. In
        // multi-station mode the newest of several equal addresses comes first and names the
        // block.
        exchangeSort(list);
        merge(list, m, out);
    }
    return out;
}

// Works backwards from the number to a text that converts to it. For types 0 to 5, 170 becomes
// "10A", and a position below 16 is sometimes written as a lone lower-case digit to cover that
// form as well.
QString addrText(std::mt19937& rng, int type, int addr)
{
    if (addr < 0 && type <= 5)
        return rng() % 2 ? QString() : QString("-1F");  // both convert to -1
    if (addr < 0)
        return QString::number(addr);
    if (type <= 5) {
        if (addr < 16 && rng() % 2)
            return QString::number(addr, 16);
        return QString::number(addr / 16) + QString::number(addr % 16, 16).toUpper();
    }
    return QString::number(addr);
}

std::vector<Gen> randomVars(std::mt19937& rng, int n, int maxWords)
{
    const int stations[] = {0, 1, 2, 254, 255};
    // Gives 0 to k - 1, so k must be above 0.
    auto pick = [&](int k) { return int(rng() % unsigned(k)); };
    // Each list clusters its addresses near a few bases, so that pieces
    // overlap, touch, repeat and reach the ends of the areas.
    int base[17];
    // About a third of the bases lie within the last 59 words of the area or right at its end,
    // which makes cuts at the end common.
    for (int t = 0; t < 17; ++t)
        base[t] = pick(3) == 0 ? testAreaOfType(t).size - pick(60) : pick(testAreaOfType(t).size);
    std::vector<Gen> vars;
    for (int i = 0; i < n; ++i) {
        Gen g{};
        HOST_VAR& h = g.host;
        int type = pick(17);
        // About one variable in ten gets a type above 16, to cover the branch for types without an
        // area.
        const int r = pick(20);
        if (r == 0)
            type = 17 + pick(4);
        else if (r == 1)
            type = 255;
        h.type = static_cast<unsigned char>(type);
        // Three quarters of the stations come from five values, so that groups hold several
        // variables and have something to merge.
        h.station = static_cast<unsigned char>(pick(4) ? stations[pick(5)] : pick(256));
        const int size = type <= 16 ? testAreaOfType(type).size : 4096;
        int word = type <= 16 ? base[type] : pick(4096);
        switch (pick(10)) {
        case 0: word = pick(size + 100); break;
        case 1: word = size + pick(5); break;
        case 2: word = -1 - pick(3); break;
        default: word += pick(2 * maxWords + 8) - maxWords;
        }
        g.addr = type <= 7 && word >= 0 ? word * 16 + pick(16) : word;
        // The texts for a bad bit address convert to -1, so the number kept for the model has to
        // be -1 as well, not -2 or -3.
        if (type <= 7 && word < 0)
            g.addr = -1;
        h.addrText = addrText(rng, type, g.addr);
        // Bit types count in bits. The factor 16 gives them about as many words as the word types
        // get.
        const int unit = type <= 7 ? 16 : 1;
        switch (pick(25)) {
        case 0: h.count = -1 - pick(5); break;
        case 1: h.count = 0; break;
        // Long enough to reach past any area, in pieces few enough for the
        // plain exchange sort.
        case 2: h.count = (maxWords >= 100 ? pick(40000) : pick(20 * maxWords)) * unit; break;
        // Up to about three full pieces, so splitting, exact multiples of maxWords and short rests
        // all occur.
        default: h.count = pick(3 * maxWords * unit + 2);
        }
        h.name = QString("v%1").arg(i);
        vars.push_back(g);
    }
    return vars;
}

std::string show(const Entry& e)
{
    return "type " + std::to_string(e.type) + " st " + std::to_string(e.station) + " (" +
           std::to_string(e.addr) + "," + std::to_string(e.count) + ") " + e.name.toStdString() +
           " \"" + e.addrText.toStdString() + "\"";
}

TEST_F(DriverTest, RebuildMatchesModelOnRandomLists)
{
    int compared = 0;
    // Fixed seeds and plain remainders of mt19937 give the same lists on each platform, so a
    // failure can be repeated from its seed and round.
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 rng(seed);
        for (int round = 0; round < 250; ++round) {
            const bool multi = rng() % 2;
            const bool relay = rng() % 2;
            const int maxWords = 1 + int(rng() % 127);
            // Every fiftieth round uses a long list. The others have 0 to 69 variables, so empty
            // lists occur too.
            const int n = round % 50 == 0 ? 600 : int(rng() % 70);
            info.multiStation = multi;
            info.remoteMode = relay;
            info.maxWords = maxWords;
            info.defaultStation = int(rng() % 256);
            info.localLinkId = int(rng() % 8);

            const std::vector<Gen> gen = randomVars(rng, n, maxWords);
            QList<HOST_VAR> vars;
            for (const Gen& g : gen)
                vars.append(g.host);
            const std::vector<Entry> want = model(gen, multi, relay, maxWords, info.defaultStation);
            // The list is not cleared between rounds, so the rebuild also has to discard what the
            // previous round left.
            const int result = ReCreatReadVarList(&vars);

            SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) +
                         (multi ? " multi" : " single") + (relay ? " relay" : "") + " maxWords " +
                         std::to_string(maxWords) + " vars " + std::to_string(n));
            // The return value is the number of blocks in multi-station mode but 0 in
            // single-station mode, whatever the list holds.
            EXPECT_EQ(result, multi ? int(want.size()) : 0);
            const QList<RW_VAR>& got = PLC_driver.readList;
            // Has to stop on a mismatch, because the loop indexes want by the length of got.
            ASSERT_EQ(got.size(), int(want.size()));
            for (int i = 0; i < got.size(); ++i) {
                const RW_VAR& g = got[i];
                const Entry& w = want[size_t(i)];
                const Entry gotEntry{g.type, g.station, g.addr, g.count, g.name, g.addrText};
                ASSERT_EQ(show(gotEntry), show(w)) << "entry " << i;
                // These fields do not depend on the variable, so they are checked here against
                // fixed values and the settings of the round.
                ASSERT_TRUE(g.connNo == 0 && g.userTag == -1 && g.rwMode == 0 && g.result == 0 &&
                            g.remoteMode == int(relay) && g.linkId == info.localLinkId &&
                            g.relayTarget == 0 && g.relayParam == 0 && g.data.isEmpty())
                    << "entry " << i;
            }
            compared += got.size();
        }
    }
    EXPECT_GT(compared, 10000);  // the lists did produce blocks to compare
}

// Bubble_Sort orders as the plain exchange sort does, equal addresses
// included: names are unique, so they show every entry's place.
TEST(BubbleSort, OrdersAsTheExchangeSort)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        // The first ten rounds use the lengths 0 to 9, which covers the empty and the one-element
        // list. Later lengths are random up to 299.
        const int n = round < 10 ? round : int(rng() % 300);
        // Every third round has at most four different addresses, so long runs of equal ones test
        // that their order is kept.
        const int spread = 1 + int(rng() % (round % 3 == 0 ? 4 : 50));
        QList<RW_VAR> list;
        std::vector<Entry> plain;
        for (int i = 0; i < n; ++i) {
            RW_VAR v;
            const int r = int(rng() % 40);
            // The two extremes would expose a comparison done by subtraction, which overflows when
            // INT_MIN meets INT_MAX.
            v.addr = r == 0 ? INT_MIN : r == 1 ? INT_MAX : int(rng() % unsigned(spread)) - spread / 2;
            v.count = int(rng() % 5);
            v.name = QString::number(i);
            list.append(v);
            plain.push_back(Entry{0, 0, v.addr, v.count, v.name, QString()});
        }
        Bubble_Sort(&list);
        exchangeSort(plain);
        ASSERT_EQ(list.size(), n);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(list[i].name, plain[size_t(i)].name) << "round " << round << " index " << i;
            ASSERT_EQ(list[i].addr, plain[size_t(i)].addr);
        }
    }
    // A null list has to be accepted without a crash. There is no result to compare.
    Bubble_Sort(nullptr);
}

}  // namespace

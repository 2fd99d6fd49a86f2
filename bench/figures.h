// What the process benchmarks print of their runs: a figure over the runs
// that ended well, as "median (lowest-highest)". Runs carry a bool ok.
#ifndef XGT_BENCH_FIGURES_H
#define XGT_BENCH_FIGURES_H

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

template <class R>
std::vector<R> okOnly(std::vector<R> runs)
{
    runs.erase(std::remove_if(runs.begin(), runs.end(), [](const R& r) { return !r.ok; }), runs.end());
    return runs;
}

template <class R, class F>
std::string spread(const std::vector<R>& runs, F figure, const char* format)
{
    std::vector<double> v;
    for (const R& r : okOnly(runs))
        v.push_back(figure(r));
    if (v.empty())
        return "-";
    std::sort(v.begin(), v.end());
    char m[32], lo[32], hi[32], text[100];
    std::snprintf(m, sizeof m, format, v[v.size() / 2]);
    std::snprintf(lo, sizeof lo, format, v.front());
    std::snprintf(hi, sizeof hi, format, v.back());
    std::snprintf(text, sizeof text, "%s (%s-%s)", m, lo, hi);
    return text;
}

#endif

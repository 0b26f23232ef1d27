#pragma once

// Puts the median, 99th percentile and maximum of measured latencies (in
// microseconds) into a benchmark's counters.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

inline void ReportLatencies(benchmark::State& State, std::vector<double> Latencies)
{
    if (Latencies.empty())
        return;
    std::sort(Latencies.begin(), Latencies.end());
    State.counters["median_us"] = Latencies[Latencies.size() / 2];
    State.counters["p99_us"] = Latencies[Latencies.size() * 99 / 100];
    State.counters["max_us"] = Latencies.back();
}

// Core containers: indexed sort against std::sort of the same (key, index) pairs, and first-set searches over a
// 100-million-bit set. The ratio counter of BM_IndexedSortVsStdSort is indexedSort time / std::sort time.
#include "BenchCharts.h"
#include "RVBoolArray.h"
#include "RVIndexedSort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

namespace {

// Times two container operations on large inputs with Google Benchmark. Pseudo-random keys go
// through indexedSort and through std::sort of (key, index) pairs, first side by side for a ratio,
// then each alone. A bit array is searched for set or clear bits in layouts that make the search
// cross the whole array. Inputs are built before the timing loops, so their cost stays out of the
// results.
const int s_sortSize = 10000000;
const int s_numBits = 100000000;

// Xorshift from a fixed start, so the separate benchmarks sort identical keys. The start must not
// be zero: shifts and xors would keep it zero.
RVArray<int> makeKeys(int n) {
    RVArray<int> keys(n);
    uint32_t seed = 2463534242u;
    for (int& k : keys) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // Dropping the lowest bit keeps the key non-negative as an int. States 6 and 7 both give
        // key 3, so keys can repeat and the order of ties matters.
        k = int(seed >> 1);
    }
    return keys;
}

// The reference: the same pairs under the same order, key then index.
void stdSortPairs(const RVArray<int>& keys, std::vector<std::pair<int, int>>& pairs) {
    const int n = keys.size();
    pairs.resize(size_t(n));
    // Refilled on every call, so the sort never starts from the previous iteration's sorted pairs.
    // The fill counts towards the measured time.
    for (int k = 0; k < n; k++)
        pairs[size_t(k)] = {keys[k], k};
    std::sort(pairs.begin(), pairs.end());
}

void BM_IndexedSortVsStdSort(benchmark::State& state) {
    const RVArray<int> keys = makeKeys(s_sortSize);
    RVArray<int> idx;
    std::vector<std::pair<int, int>> pairs;
    double tIndexed = 0, tStd = 0;
    for (auto _ : state) {
        // Separate timers, because the framework's own time covers both sorts together.
        auto t0 = std::chrono::steady_clock::now();
        indexedSort(idx, keys);
        tIndexed += secondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        stdSortPairs(keys, pairs);
        tStd += secondsSince(t0);
        benchmark::DoNotOptimize(idx.data());
        benchmark::DoNotOptimize(pairs.data());
    }
    // Checks the results of the last iteration. Equal keys must leave indexedSort in ascending
    // index order, as they do in the sorted pairs.
    for (int k = 0; k < s_sortSize; k++)
        if (idx[k] != pairs[size_t(k)].second)
            state.SkipWithError("indexedSort and std::sort disagree");
    state.counters["indexedSort_s"] = tIndexed / double(state.iterations());
    state.counters["stdSort_s"] = tStd / double(state.iterations());
    state.counters["ratio"] = tIndexed / tStd;
}
BENCHMARK(BM_IndexedSortVsStdSort)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_IndexedSort(benchmark::State& state) {
    const RVArray<int> keys = makeKeys(s_sortSize);
    RVArray<int> idx;
    for (auto _ : state) {
        indexedSort(idx, keys);
        benchmark::DoNotOptimize(idx.data());
    }
}
BENCHMARK(BM_IndexedSort)->Unit(benchmark::kMillisecond);

void BM_StdSortPairs(benchmark::State& state) {
    const RVArray<int> keys = makeKeys(s_sortSize);
    std::vector<std::pair<int, int>> pairs;
    for (auto _ : state) {
        stdSortPairs(keys, pairs);
        benchmark::DoNotOptimize(pairs.data());
    }
}
BENCHMARK(BM_StdSortPairs)->Unit(benchmark::kMillisecond);

// One set bit at the very end: a search from 0 scans the whole 12.5 MB.
void BM_FindFirstSetFullScan(benchmark::State& state) {
    RVBoolArray bits(s_numBits, false);
    bits.set(s_numBits - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(bits.findFirst(true));
    state.SetBytesProcessed(int64_t(state.iterations()) * (s_numBits / 8));
}
BENCHMARK(BM_FindFirstSetFullScan)->Unit(benchmark::kMicrosecond);

void BM_FindFirstClearFullScan(benchmark::State& state) {
    // With no clear bit to find, the search runs to the end.
    RVBoolArray bits(s_numBits, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(bits.findFirst(false));
    state.SetBytesProcessed(int64_t(state.iterations()) * (s_numBits / 8));
}
BENCHMARK(BM_FindFirstClearFullScan)->Unit(benchmark::kMicrosecond);

// Walks every set bit with findFirst(true, i + 1); one bit in 1000 is set.
void BM_FindFirstSetWalkSparse(benchmark::State& state) {
    RVBoolArray bits(s_numBits, false);
    for (int i = 0; i < s_numBits; i += 1000)
        bits.set(i);
    for (auto _ : state) {
        int count = 0;
        // Bits 0, 1000, up to 99,999,000 give 100,000 hits. The search from 99,999,001 finds
        // nothing, and its negative result ends the loop.
        for (int i = bits.findFirst(true); i >= 0; i = bits.findFirst(true, i + 1))
            count++;
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (s_numBits / 8));
}
BENCHMARK(BM_FindFirstSetWalkSparse)->Unit(benchmark::kMillisecond);

} // namespace

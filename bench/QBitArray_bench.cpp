// Walking a 1M-bit array by ordinal, as the dump does with a concordance row:
// CountBits once, then GetNthBit(0), GetNthBit(1), ... in turn.
#include "classlib/QBitArray.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr unsigned int kBits = 1u << 20;

// Sets each bit with a chance of one in oneIn, so 30 leaves about 35,000 of the 1,048,576 bits
// set; oneIn is a divisor and must not be zero.
cQBitArray MakeArray(int oneIn) {
    cQBitArray a(kBits);
    // The fixed seed gives every run the same bits, which keeps timings comparable.
    std::mt19937 rng(42);
    for (unsigned int i = 0; i < kBits; i++) {
        if (rng() % oneIn == 0) a.SetBit(i);
    }
    return a;
}

void BM_GetNthBitForward(benchmark::State& state) {
    cQBitArray a = MakeArray(static_cast<int>(state.range(0)));
    long long walked = 0;
    for (auto _ : state) {
        // The previous iteration ended at the last set bit, so each one starts over from the
        // front, inside the timed region.
        a.ResetCursor(1);
        int total = a.CountBits(1);
        for (int n = 0; n < total; n++) benchmark::DoNotOptimize(a.GetNthBit(n, 1));
        walked += total;
    }
    // Items are set bits visited, not positions passed over.
    state.SetItemsProcessed(walked);
}
// One set bit in 2, 30 and 1000 positions.
BENCHMARK(BM_GetNthBitForward)->Arg(2)->Arg(30)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_GetNthBitBackward(benchmark::State& state) {
    cQBitArray a = MakeArray(static_cast<int>(state.range(0)));
    long long walked = 0;
    for (auto _ : state) {
        a.ResetCursorToEnd(1);
        int total = a.CountBits(1);
        // Starts at the last ordinal, total - 1; with no bits set the loop is skipped.
        for (int n = total - 1; n >= 0; n--) benchmark::DoNotOptimize(a.GetNthBit(n, 1));
        walked += total;
    }
    state.SetItemsProcessed(walked);
}
BENCHMARK(BM_GetNthBitBackward)->Arg(2)->Arg(30)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_CountBitsAfterChange(benchmark::State& state) {
    cQBitArray a = MakeArray(3);
    unsigned int i = 0;
    for (auto _ : state) {
        // A flip before every count means no earlier total still holds. The index wraps from
        // 1,048,575 to 0.
        a.InvertBit(i++ % kBits);
        benchmark::DoNotOptimize(a.CountBits(1));
    }
}
BENCHMARK(BM_CountBitsAfterChange)->Unit(benchmark::kMicrosecond);

}  // namespace

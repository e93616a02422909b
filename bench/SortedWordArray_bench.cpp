// Filling the final word table of a word list: 100k inserts (some of them
// spellings of a word already present), then reading it back in order.
#include "classlib/QObjectArray.h"
#include "classlib/SortedWordArray.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kInserts = 100000;

// Made on the first call and kept, so the three benchmarks insert the same sequence; the fixed
// seed 17 repeats it from run to run. Each calls this before its timed loop, which keeps the
// generation out of the measurement.
const std::vector<cQString16>& Words() {
    static const std::vector<cQString16> words = [] {
        std::mt19937 rng(17);
        std::vector<cQString16> w;
        w.reserve(kInserts);
        for (int i = 0; i < kInserts; i++) {
            std::string s;
            // The length is 2 to 10 letters: a draw whose remainder is 0 gives 2, and 8 gives 10.
            // The shortest words repeat often among 100,000.
            for (int n = 2 + rng() % 9; n > 0; n--) {
                char c = static_cast<char>('a' + rng() % 26);
                // About one letter in eight becomes a capital, which yields words that differ only
                // in case.
                if (rng() % 8 == 0) c = static_cast<char>(c - 'a' + 'A');
                s += c;
            }
            w.emplace_back(s.c_str());
        }
        return w;
    }();
    return words;
}

void BM_SortedWordArrayInsert(benchmark::State& state) {
    const auto& words = Words();
    for (auto _ : state) {
        cSortedWordArray table;
        for (const cQString16& w : words) benchmark::DoNotOptimize(table.Insert(w));
        benchmark::DoNotOptimize(table.GetAt(0));  // settles the table
    }
    // Counts attempted inserts, repeated words included, not the entries the table ends up with.
    state.SetItemsProcessed(state.iterations() * kInserts);
}
BENCHMARK(BM_SortedWordArrayInsert)->Unit(benchmark::kMillisecond);

void BM_SortedWordArrayInsertThenFindAll(benchmark::State& state) {
    const auto& words = Words();
    for (auto _ : state) {
        cSortedWordArray table;
        for (const cQString16& w : words) table.Insert(w);
        // Looks up the inserted words themselves, in insertion order, so no lookup is for a word
        // that was never added.
        for (const cQString16& w : words) benchmark::DoNotOptimize(table.Find(w));
    }
    // An item here is one insert together with one lookup.
    state.SetItemsProcessed(state.iterations() * kInserts);
}
BENCHMARK(BM_SortedWordArrayInsertThenFindAll)->Unit(benchmark::kMillisecond);

// For comparison: bisection and a shifting insert into an owning array with
// grow step 100, one insert at a time.
void BM_ShiftingInsertForComparison(benchmark::State& state) {
    const auto& words = Words();
    for (auto _ : state) {
        cQObjectArray<cQString16> table;
        table.SetSize(0, 100);
        for (const cQString16& w : words) {
            int low = 0, high = table.GetSize();
            bool present = false;
            // The word's place stays within low to high, with high exclusive. In a table of three,
            // a word after all of them gives mid 1, then mid 2, and ends with low at 3, an append.
            // An empty table skips the loop and inserts at 0.
            while (low < high) {
                int mid = (low + high) / 2;
                int c = cQString16::CompareChars(table.GetAt(mid)->GetData(), w.GetData(), true);
                if (c == 0) {
                    present = true;
                    break;
                }
                if (c < 0) {
                    low = mid + 1;
                } else {
                    high = mid;
                }
            }
            if (!present) table.InsertAt(low, w);
        }
        benchmark::DoNotOptimize(table.GetAt(0));
    }
    state.SetItemsProcessed(state.iterations() * kInserts);
}
BENCHMARK(BM_ShiftingInsertForComparison)->Unit(benchmark::kMillisecond);

}  // namespace

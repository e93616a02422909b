// A wildcard search walks the words of a word list one by one. Items are words.
#include "classlib/WildcardMatch.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Makes 300 * 7 * 7 = 14700 words. The digit from i % 10 gives each stem and ending ten spellings,
// "blessed0" to "blessed9", so every spelling occurs 30 times.
std::vector<cQString16> WordList() {
    const char* const stems[] = {"bless", "curse", "love", "light", "word", "begin", "dark"};
    const char* const endings[] = {"", "ed", "ing", "eth", "est", "ings", "edness"};
    std::vector<cQString16> words;
    for (int i = 0; i < 300; ++i)
        for (const char* s : stems)
            for (const char* e : endings)
                words.emplace_back((std::string(s) + e + std::to_string(i % 10)).c_str());
    return words;
}

// The word list and the pattern are built before the timed loop, so the time is that of the
// WildcardMatch calls.
void Scan(benchmark::State& state, const char* pattern) {
    const std::vector<cQString16> words = WordList();
    const cQString16 p(pattern);
    long long scanned = 0;
    for (auto _ : state) {
        int hits = 0;
        for (const cQString16& w : words) hits += WildcardMatch(p, w, false);
        // Without this use of hits the optimizer could drop the matching loop, whose result
        // nothing else reads.
        benchmark::DoNotOptimize(hits);
        scanned += static_cast<long long>(words.size());
    }
    state.SetItemsProcessed(scanned);
}

void BM_PrefixStar(benchmark::State& state) {
    Scan(state, "bless*");
}
BENCHMARK(BM_PrefixStar);

void BM_InnerStars(benchmark::State& state) {
    Scan(state, "*e*s*");
}
BENCHMARK(BM_InnerStars);

void BM_Group(benchmark::State& state) {
    Scan(state, "[b|c]*[\"ing\"|ed]?");
}
BENCHMARK(BM_Group);

}  // namespace

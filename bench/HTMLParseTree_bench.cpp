// Times the parser building the full tree of a whole Bible (the KJV source
// that scripts/corpus/make-source writes, tests/support/Corpus.h), and in the
// same run libxml2's and gumbo's HTML parsers building their trees from the
// same text already in memory.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ParseBenchmarks.h"
#include "tests/support/Corpus.h"

#ifdef VF_HAVE_PEER_PARSERS
#include <gumbo.h>
#endif

namespace {

void BM_ParseTreeKJV(benchmark::State& state) {
    vfbench::TimeOurParse(state, vftest::KjvText());
}
BENCHMARK(BM_ParseTreeKJV)->Unit(benchmark::kMillisecond)->MinTime(3);

#ifdef VF_HAVE_PEER_PARSERS
void BM_PeerLibxml2KJV(benchmark::State& state) {
    vfbench::TimeLibxml2Parse(state, vftest::KjvText());
}
BENCHMARK(BM_PeerLibxml2KJV)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_PeerGumboKJV(benchmark::State& state) {
    const std::string& text = vftest::KjvText();
    if (text.empty()) {
        state.SkipWithError("no source");
        return;
    }
    for (auto _ : state) {
        GumboOutput* out =
            gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
        state.PauseTiming();
        gumbo_destroy_output(&kGumboDefaultOptions, out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_PeerGumboKJV)->Unit(benchmark::kMillisecond)->MinTime(3);
#endif

}  // namespace

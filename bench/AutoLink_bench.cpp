// The automatic linker over whole Bibles, each beside the parse of the same
// source in the same run (the linker's budget is a fifth of the parse) and
// beside the linker without its pre-filter, and over one paragraph of 1 MB
// and of 2 MB (linear: twice the text, twice the time). Every iteration
// links a freshly parsed tree; the parse is timed only where it is the
// yardstick.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/ParseBenchmarks.h"
#include "compiler/VolumeForge.h"
#include "tests/support/Corpus.h"
#include "tests/support/ParsedSource.h"

namespace {

void TimeLinker(benchmark::State& state, const std::string& text, bool bible, const char* abbrev,
                uint16_t language, bool everyWord = false) {
    if (text.empty()) {
        state.SkipWithError("no source (needs libsword-utils and the module)");
        return;
    }
    int links = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto parsed = std::make_unique<vftest::ParsedSource>(text);
        if (!parsed->error.empty()) {
            state.SkipWithError("the parse failed");
            return;
        }
        parsed->tree.MergeTextNodes(nullptr);
        cVolumeForge vf;
        vf.keepGoing = true;
        vf.autoLinkEveryWord = everyWord;
        cBookInfo info;
        info.isBible = bible ? 1 : 0;
        info.abbrev = abbrev;
        info.bookLanguage = language;
        state.ResumeTiming();
        vf.AutoLinkReferences(parsed->tree.GetBodyRoot(), info);
        state.PauseTiming();
        links = vf.autoLinks;
        parsed.reset();
        state.ResumeTiming();
    }
    state.counters["links"] = links;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

const std::string& WebText() {
    static const std::string text = [] {
        const std::string path = vftest::WebSourcePath();
        return path.empty() ? std::string() : vftest::ReadWholeFile(path);
    }();
    return text;
}

void BM_LinkKJV(benchmark::State& state) {
    TimeLinker(state, vftest::KjvText(), true, "KJV", 1033);
}
void BM_ParseKJV(benchmark::State& state) {
    vfbench::TimeOurParse(state, vftest::KjvText());
}
void BM_LinkWEB(benchmark::State& state) {
    TimeLinker(state, WebText(), true, "WEBDC", 1033);
}
// The linker without its pre-filter, a full parse tried at every word: what
// the filter saves.
void BM_LinkKJVEveryWord(benchmark::State& state) {
    TimeLinker(state, vftest::KjvText(), true, "KJV", 1033, true);
}
void BM_LinkWEBEveryWord(benchmark::State& state) {
    TimeLinker(state, WebText(), true, "WEBDC", 1033, true);
}
void BM_ParseWEB(benchmark::State& state) {
    vfbench::TimeOurParse(state, WebText());
}
BENCHMARK(BM_ParseKJV)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LinkKJV)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ParseWEB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LinkWEB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LinkKJVEveryWord)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LinkWEBEveryWord)->Unit(benchmark::kMillisecond)->Iterations(5);

// One paragraph of running commentary of about `bytes`, a reference every
// few sentences.
std::string OneParagraph(size_t bytes) {
    static const char* const sentences[] = {
        "The word was with God from the beginning, and the light shone. ",
        "See John 1:1-5 and compare Gen 1:3. ",
        "Those who heard it did not understand, as the prophet said. ",
        "The same is written in Isa 40:3; Mal 3:1, and again in Mark 1:2. ",
    };
    std::string text = "<html><head></head><body><p>";
    for (size_t i = 0; text.size() < bytes; ++i) text += sentences[i % 4];
    return text + "</p></body></html>\n";
}

void BM_LinkOneParagraph(benchmark::State& state) {
    const std::string text = OneParagraph(static_cast<size_t>(state.range(0)) << 20);
    TimeLinker(state, text, false, "", 1033);
}
BENCHMARK(BM_LinkOneParagraph)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

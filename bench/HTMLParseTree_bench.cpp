// Times the parser building the full tree of a whole Bible (the KJV source
// that scripts/corpus/make-source writes, tests/support/Corpus.h), and in the
// same run libxml2's and gumbo's HTML parsers building their trees from the
// same text already in memory.
#include <benchmark/benchmark.h>

#include <string>

#include "html/HTMLParseTree.h"
#include "html/HTMLTokenSource.h"
#include "tests/support/Corpus.h"

#ifdef VF_HAVE_PEER_PARSERS
#include <gumbo.h>
#include <libxml/HTMLparser.h>
#endif

namespace {

const std::string& KjvText() {
    static const std::string text = [] {
        const std::string path = vftest::KjvSourcePath();
        return path.empty() ? std::string() : vftest::ReadWholeFile(path);
    }();
    return text;
}

void BM_ParseTreeKJV(benchmark::State& state) {
    const std::string& text = KjvText();
    if (text.empty()) {
        state.SkipWithError("no source (needs libsword-utils and sword-text-kjv)");
        return;
    }
    for (auto _ : state) {
        cHTMLTokenSource source;
        source.GetSourceText() = text.c_str();
        source.SetReportLevel(10);
        auto* tree = new cHTMLParseTree;
        tree->SetTokenSource(&cHTMLTokenSource::ReadToken, &source);
        bool more = tree->ParseFirstBlock();
        cHTMLTagElement* block = nullptr;
        while (more) more = tree->ParseNextBlock(&block);
        const bool failed = !tree->GetErrorMessage().IsEmpty();
        state.PauseTiming();  // the peers' figures leave freeing the tree out too
        delete tree;
        state.ResumeTiming();
        if (failed) {
            state.SkipWithError("the parse failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_ParseTreeKJV)->Unit(benchmark::kMillisecond)->MinTime(3);

#ifdef VF_HAVE_PEER_PARSERS
void BM_PeerLibxml2KJV(benchmark::State& state) {
    const std::string& text = KjvText();
    if (text.empty()) {
        state.SkipWithError("no source");
        return;
    }
    for (auto _ : state) {
        htmlDocPtr doc = htmlReadMemory(
            text.data(), static_cast<int>(text.size()), "kjv.htm", "UTF-8",
            HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_COMPACT);
        state.PauseTiming();
        xmlFreeDoc(doc);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_PeerLibxml2KJV)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_PeerGumboKJV(benchmark::State& state) {
    const std::string& text = KjvText();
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

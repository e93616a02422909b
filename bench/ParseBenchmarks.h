// The full parse of a whole source timed the same way in every benchmark
// that measures against it: our parser building its tree (through the token
// source's typed interface, as the builder reads it), and libxml2's and
// gumbo's HTML parsers building their own from the same text in memory.
// Freeing the trees is left out of all.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "html/HTMLParseTree.h"
#include "html/HTMLTokenSource.h"

#ifdef VF_HAVE_LIBXML2
#include <libxml/HTMLparser.h>
#endif
#ifdef VF_HAVE_GUMBO
#include <gumbo.h>
#endif

namespace vfbench {

inline void TimeOurParse(benchmark::State& state, const std::string& text) {
    if (text.empty()) {
        state.SkipWithError("no source (needs libsword-utils and sword-text-kjv)");
        return;
    }
    for (auto _ : state) {
        cHTMLTokenSource source;
        source.GetSourceText() = text.c_str();
        source.SetReportLevel(10);
        auto* tree = new cHTMLParseTree;
        tree->SetTokenProvider(&source);
        bool more = tree->ParseFirstBlock();
        cHTMLTagElement* block = nullptr;
        while (more) more = tree->ParseNextBlock(&block);
        const bool failed = !tree->GetErrorMessage().IsEmpty();
        state.PauseTiming();
        delete tree;
        state.ResumeTiming();
        if (failed) {
            state.SkipWithError("the parse failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

#ifdef VF_HAVE_LIBXML2
inline void TimeLibxml2Parse(benchmark::State& state, const std::string& text) {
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
#endif

#ifdef VF_HAVE_GUMBO
inline void TimeGumboParse(benchmark::State& state, const std::string& text) {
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
#endif

}  // namespace vfbench

// Times the token source and the tokenizer on the KJV source with Strong's
// numbers (21 MB, half a million tags and as many text runs) that the corpus
// script writes: reading every token forward as the parser does, the same with
// ParseTag on each token, the block-index pass with and without its token
// table, and reading every token from that table. The source is made once per
// build tree (tests/support/Corpus.h).
#include <benchmark/benchmark.h>

#include <string>

#include "html/HTMLTokenSource.h"
#include "html/ParseTag.h"
#include "tests/support/Corpus.h"

namespace {

using vftest::KjvText;

bool Load(benchmark::State& state, cHTMLTokenSource& source) {
    const std::string& text = KjvText();
    if (text.empty()) {
        state.SkipWithError("no source (needs the corpus script and sword-text-kjv)");
        return false;
    }
    source.GetSourceText().Append(text.data(), static_cast<int>(text.size()));
    return true;
}

// Every token forward from the start, as the parser asks for them.
void BM_TokenSourceKJV(benchmark::State& state) {
    cHTMLTokenSource source;
    if (!Load(state, source)) return;
    cQString token;
    long long tokens = 0;
    for (auto _ : state) {
        int32_t start = 0, end = 0;
        bool ok =
            cHTMLTokenSource::ReadToken(&source, 0, 0, nullptr, 0, token, start, end, nullptr);
        while (ok) {
            ++tokens;
            ok = cHTMLTokenSource::ReadToken(&source, 0, start, nullptr, 1, token, start, end,
                                             nullptr);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            source.GetSourceText().GetLength());
    state.counters["tokens"] = static_cast<double>(tokens) / state.iterations();
}
BENCHMARK(BM_TokenSourceKJV)->Unit(benchmark::kMillisecond);

// The same, with ParseTag on every token into one reused attribute set.
void BM_TokenSourceAndParseTagKJV(benchmark::State& state) {
    cHTMLTokenSource source;
    if (!Load(state, source)) return;
    cQString token;
    cHTMLTagAttributes attributes;
    long long tags = 0;
    for (auto _ : state) {
        int32_t start = 0, end = 0, id = 0;
        bool ok =
            cHTMLTokenSource::ReadToken(&source, 0, 0, nullptr, 0, token, start, end, nullptr);
        while (ok) {
            ParseTag(token, id, attributes);
            if (id != 75) ++tags;
            ok = cHTMLTokenSource::ReadToken(&source, 0, start, nullptr, 1, token, start, end,
                                             nullptr);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            source.GetSourceText().GetLength());
    state.counters["tags"] = static_cast<double>(tags) / state.iterations();
}
BENCHMARK(BM_TokenSourceAndParseTagKJV)->Unit(benchmark::kMillisecond);

// Every token forward through the parser's typed interface, once the block
// index has been built: tokens come from the index's table, cut and named.
void BM_TokenTableKJV(benchmark::State& state) {
    cHTMLTokenSource source;
    if (!Load(state, source)) return;
    cHTMLTokenView token;
    if (!source.ReadBlock(1, token)) {
        state.SkipWithError("the block index failed");
        return;
    }
    long long tokens = 0;
    for (auto _ : state) {
        bool ok = source.ReadTokenAt(0, 0, token);
        while (ok) {
            ++tokens;
            ok = source.ReadTokenAt(token.start, 1, token);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            source.GetSourceText().GetLength());
    state.counters["tokens"] = static_cast<double>(tokens) / state.iterations();
}
BENCHMARK(BM_TokenTableKJV)->Unit(benchmark::kMillisecond);

void BM_BlockIndexKJV(benchmark::State& state) {
    cHTMLTokenSource source;
    if (!Load(state, source)) return;
    cQInt32Array starts;
    cQString error;
    int32_t position = 0;
    for (auto _ : state) {
        if (!cHTMLTokenSource::BuildBlockIndex(source.GetSourceText(), starts, 10, error, position,
                                               nullptr)) {
            state.SkipWithError("the block index failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            source.GetSourceText().GetLength());
    state.counters["blocks"] = starts.GetSize();
}
BENCHMARK(BM_BlockIndexKJV)->Unit(benchmark::kMillisecond);

// The same pass keeping the table of the tokens it met, as a parse builds it.
void BM_BlockIndexAndTableKJV(benchmark::State& state) {
    cHTMLTokenSource source;
    if (!Load(state, source)) return;
    cQInt32Array starts;
    cQString error;
    int32_t position = 0;
    cHTMLTokenSource::cTokenTable table;
    for (auto _ : state) {
        if (!cHTMLTokenSource::BuildBlockIndex(source.GetSourceText(), starts, 10, error, position,
                                               nullptr, &table)) {
            state.SkipWithError("the block index failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            source.GetSourceText().GetLength());
    state.counters["tokens"] = static_cast<double>(table.starts.size());
}
BENCHMARK(BM_BlockIndexAndTableKJV)->Unit(benchmark::kMillisecond);

}  // namespace

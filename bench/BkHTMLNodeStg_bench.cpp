// Times the node storage on a whole Bible (the KJV source of
// tests/support/Corpus.h): storing the full parse tree, and loading every
// top-level block back; in the same run, our parser's and libxml2's full
// parse of the same text, the yardsticks of both. The stored size is given
// beside the source's (counters node_bytes and source_bytes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/ParseBenchmarks.h"
#include "bookformat/BkHTMLNodeStg.h"
#include "tests/support/Corpus.h"
#include "tests/support/ParsedSource.h"

namespace {

using vftest::KjvText;

std::string BookPath(const char* name) {
    return std::string(VF_BINARY_DIR) + "/" + name;
}

void BM_StoreTreeKJV(benchmark::State& state) {
    const std::string& text = KjvText();
    if (text.empty()) {
        state.SkipWithError("no source (needs libsword-utils and sword-text-kjv)");
        return;
    }
    const std::string path = BookPath("bench-node-store.cvm");
    uint32_t size = 0;
    for (auto _ : state) {
        state.PauseTiming();  // storing folds the tree: each run stores a fresh one
        auto parsed = std::make_unique<vftest::ParsedSource>(text);
        const int64_t length = parsed->NumberTexts();
        cBkStorage book;
        book.Create(path.c_str());
        auto nodes = std::make_unique<cBkHTMLNodeStg>();
        nodes->Create(&book);
        state.ResumeTiming();
        const bool ok = nodes->StoreTree(parsed->tree, length, 1);
        state.PauseTiming();
        size = book.GetStreamSize(nodes->GetStreamId());
        nodes.reset();
        book.Abandon();
        parsed.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("StoreTree failed");
            return;
        }
    }
    state.counters["node_bytes"] = size;
    state.counters["source_bytes"] = static_cast<double>(text.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_StoreTreeKJV)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every top-level block and the head loaded, as a dump reads a book. With
// argument 0 each pass opens the storage afresh, as each parse makes a new
// tree; with 1 one storage serves every pass, its arena's slots freed by one
// pass and reused by the next.
void BM_LoadEveryBlockKJV(benchmark::State& state) {
    const std::string& text = KjvText();
    if (text.empty()) {
        state.SkipWithError("no source (needs libsword-utils and sword-text-kjv)");
        return;
    }
    const std::string path = BookPath("bench-node-load.cvm");
    bool ok = false;
    {
        vftest::ParsedSource parsed(text);
        const int64_t length = parsed.NumberTexts();
        cBkStorage book;
        book.Create(path.c_str());
        {
            cBkHTMLNodeStg nodes;
            ok = nodes.Create(&book) == 0 && nodes.StoreTree(parsed.tree, length, 1);
        }
        ok = book.Commit() == 0 && ok;
    }
    cBkStorage book;
    auto nodes = std::make_unique<cBkHTMLNodeStg>();
    if (!ok || book.Open(path.c_str()) != 0 || nodes->Open(&book) != 0) {
        state.SkipWithError("storing failed");
        return;
    }
    const bool reuse = state.range(0) == 1;
    const int count = static_cast<int>(nodes->GetNumTopLevelNodes());
    std::vector<cHTMLTagElement*> trees(count + 1, nullptr);
    for (auto _ : state) {
        if (!reuse) {
            state.PauseTiming();
            nodes = std::make_unique<cBkHTMLNodeStg>();
            ok = nodes->Open(&book) == 0;
            state.ResumeTiming();
        }
        bool failed = !ok || nodes->LoadTopLevelNode(-1, 1, 1033, &trees[count]) != 0;
        for (int n = 0; n < count; ++n)
            failed |= nodes->LoadTopLevelNode(n, 1, 1033, &trees[n]) != 0;
        state.PauseTiming();  // as in the parsers' figures, freeing is left out
        for (cHTMLTagElement*& t : trees) {
            cBkHTMLNodeStg::DeleteLoaded(t);
            t = nullptr;
        }
        state.ResumeTiming();
        if (failed) {
            state.SkipWithError("a load failed");
            return;
        }
    }
    nodes.reset();
    book.Close();
    std::remove(path.c_str());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_LoadEveryBlockKJV)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("reuse")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

void BM_ParseTreeKJV(benchmark::State& state) {
    vfbench::TimeOurParse(state, KjvText());
}
BENCHMARK(BM_ParseTreeKJV)->Unit(benchmark::kMillisecond)->MinTime(3);

#ifdef VF_HAVE_LIBXML2
void BM_PeerLibxml2KJV(benchmark::State& state) {
    vfbench::TimeLibxml2Parse(state, KjvText());
}
BENCHMARK(BM_PeerLibxml2KJV)->Unit(benchmark::kMillisecond)->MinTime(3);
#endif

}  // namespace

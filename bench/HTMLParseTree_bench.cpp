// Times the parser building the full tree of a whole Bible (the KJV source
// that scripts/corpus/make-source writes, tests/support/Corpus.h), and in the
// same run libxml2's and gumbo's HTML parsers building their trees from the
// same text already in memory.
//
// The program counts the heap allocations made through operator new: the
// tree's figures give the allocations per source token of one parse and the
// peak of the heap during it (the source text included, as a build holds it,
// and the memory the tree's arena keeps from one parse for the next). The
// peers allocate through malloc and are not counted.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "html/HTMLParseTree.h"
#include "html/HTMLTokenSource.h"
#include "tests/support/Corpus.h"

#ifdef VF_HAVE_PEER_PARSERS
#include <gumbo.h>
#include <libxml/HTMLparser.h>
#endif

namespace {

struct cHeapCount {
    size_t allocations = 0;
    size_t live = 0;
    size_t peak = 0;
};
cHeapCount gHeap;

void* Counted(void* p) {
    if (!p) throw std::bad_alloc();
    ++gHeap.allocations;
    gHeap.live += malloc_usable_size(p);
    if (gHeap.live > gHeap.peak) gHeap.peak = gHeap.live;
    return p;
}

// Not inlined: the compiler would otherwise see free() meet operator new.
[[gnu::noinline]] void Release(void* p) {
    if (p) gHeap.live -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace

void* operator new(size_t n) {
    return Counted(std::malloc(n ? n : 1));
}
void* operator new[](size_t n) {
    return Counted(std::malloc(n ? n : 1));
}
void* operator new(size_t n, std::align_val_t a) {
    const size_t align = static_cast<size_t>(a);
    return Counted(std::aligned_alloc(align, (n + align - 1) & ~(align - 1)));
}
void* operator new[](size_t n, std::align_val_t a) {
    const size_t align = static_cast<size_t>(a);
    return Counted(std::aligned_alloc(align, (n + align - 1) & ~(align - 1)));
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, size_t) noexcept {
    Release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    Release(p);
}

namespace {

const std::string& KjvText() {
    static const std::string text = [] {
        const std::string path = vftest::KjvSourcePath();
        return path.empty() ? std::string() : vftest::ReadWholeFile(path);
    }();
    return text;
}

// Tokens the parser is served: every active token of the source, read forward.
size_t KjvTokens() {
    static const size_t tokens = [] {
        cHTMLTokenSource source;
        source.GetSourceText() = KjvText().c_str();
        cQString token;
        int32_t start = 0, end = 0;
        size_t n = 0;
        bool ok =
            cHTMLTokenSource::ReadToken(&source, 0, 0, nullptr, 0, token, start, end, nullptr);
        while (ok) {
            ++n;
            ok = cHTMLTokenSource::ReadToken(&source, 0, start, nullptr, 1, token, start, end,
                                             nullptr);
        }
        return n;
    }();
    return tokens;
}

// The tree reads the token source through its typed interface, as the
// builder does; with the argument 1, through the system's token callback.
void BM_ParseTreeKJV(benchmark::State& state) {
    const std::string& text = KjvText();
    if (text.empty()) {
        state.SkipWithError("no source (needs libsword-utils and sword-text-kjv)");
        return;
    }
    // The heap before any tree: the arena's kept memory counts as the tree's.
    static const size_t liveBefore = [] {
        KjvTokens();
        return gHeap.live;
    }();
    size_t allocations = 0, peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gHeap.peak = gHeap.live;
        auto* source = new cHTMLTokenSource;
        source->GetSourceText() = text.c_str();
        source->SetReportLevel(10);
        const size_t before = gHeap.allocations;
        state.ResumeTiming();
        auto* tree = new cHTMLParseTree;
        if (state.range(0) == 1) {
            tree->SetTokenSource(&cHTMLTokenSource::ReadToken, source);
        } else {
            tree->SetTokenProvider(source);
        }
        bool more = tree->ParseFirstBlock();
        cHTMLTagElement* block = nullptr;
        while (more) more = tree->ParseNextBlock(&block);
        state.PauseTiming();  // the peers' figures leave freeing the tree out too
        allocations = gHeap.allocations - before;
        peak = std::max(peak, gHeap.peak - liveBefore);
        const bool failed = !tree->GetErrorMessage().IsEmpty();
        delete tree;
        delete source;
        state.ResumeTiming();
        if (failed) {
            state.SkipWithError("the parse failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
    const size_t tokens = KjvTokens();
    state.counters["tokens"] = static_cast<double>(tokens);
    state.counters["allocs/token"] = static_cast<double>(allocations) / tokens;
    state.counters["heap_peak_MB"] = static_cast<double>(peak) / 1e6;
}
BENCHMARK(BM_ParseTreeKJV)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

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

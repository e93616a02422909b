// Times the parser building the full tree of a whole Bible (the KJV, WEB and
// Reina-Valera 1909 sources that scripts/corpus/make-source writes,
// tests/support/Corpus.h), and in the same run libxml2's and gumbo's HTML
// parsers building their trees from the same text already in memory
// (bench/ParseBenchmarks.h), and Python's html.parser feeding a tree of
// nodes (bench/PythonPeer.h).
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

#include "bench/ParseBenchmarks.h"
#include "bench/PythonPeer.h"
#include "html/HTMLParseTree.h"
#include "html/HTMLTokenSource.h"
#include "tests/support/Corpus.h"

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

std::string SourcePath(int which) {
    return which == 0   ? vftest::KjvSourcePath()
           : which == 1 ? vftest::WebSourcePath()
                        : vftest::Rv1909SourcePath();
}

// The sources, each read once.
const std::string& Source(int which) {
    static const std::string texts[3] = {
        vftest::KjvText(),
        [] {
            const std::string path = SourcePath(1);
            return path.empty() ? std::string() : vftest::ReadWholeFile(path);
        }(),
        [] {
            const std::string path = SourcePath(2);
            return path.empty() ? std::string() : vftest::ReadWholeFile(path);
        }(),
    };
    return texts[which];
}

// Tokens the parser is served: every active token of the source, read forward.
size_t Tokens(const std::string& text) {
    cHTMLTokenSource source;
    source.GetSourceText() = text.c_str();
    cHTMLTokenView token;
    size_t n = 0;
    for (bool ok = source.ReadTokenAt(0, 0, token); ok;
         ok = source.ReadTokenAt(token.start, 1, token))
        ++n;
    return n;
}

// The tree reads the token source through its typed interface, as the
// builder does; with the second argument 1, through the system's token
// callback. The first argument is the source: 0 KJV, 1 WEB, 2 RV1909.
void BM_ParseTree(benchmark::State& state) {
    const std::string& text = Source(static_cast<int>(state.range(0)));
    if (text.empty()) {
        state.SkipWithError("no source (needs libsword-utils and the module's package)");
        return;
    }
    // The heap before any tree: the arena's kept memory counts as the tree's.
    static const size_t liveBefore = [] {
        for (int which = 0; which < 3; ++which) Source(which);
        return gHeap.live;
    }();
    const size_t tokens = Tokens(text);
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
        if (state.range(1) == 1) {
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
    state.counters["tokens"] = static_cast<double>(tokens);
    state.counters["allocs/token"] = static_cast<double>(allocations) / tokens;
    state.counters["heap_peak_MB"] = static_cast<double>(peak) / 1e6;
}
BENCHMARK(BM_ParseTree)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"source", "callback"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

#ifdef VF_HAVE_LIBXML2
void BM_PeerLibxml2(benchmark::State& state) {
    vfbench::TimeLibxml2Parse(state, Source(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_PeerLibxml2)
    ->DenseRange(0, 2)
    ->ArgName("source")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);
#endif

#ifdef VF_HAVE_GUMBO
void BM_PeerGumbo(benchmark::State& state) {
    vfbench::TimeGumboParse(state, Source(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_PeerGumbo)
    ->DenseRange(0, 2)
    ->ArgName("source")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);
#endif

// html.parser with the handlers a tree builder needs: an element per start
// tag, its attributes kept, text kept, end tags closing up to their element.
// The time is the parse's alone, the text already read.
void BM_PeerPythonHtmlParser(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    if (Source(which).empty()) return state.SkipWithError("no source");
    const std::string script =
        "import sys, time\n"
        "from html.parser import HTMLParser\n"
        "class Tree(HTMLParser):\n"
        "    def __init__(self):\n"
        "        super().__init__(convert_charrefs=True)\n"
        "        self.root = [None, [], []]\n"
        "        self.open = [self.root]\n"
        "        self.count = 0\n"
        "    def handle_starttag(self, tag, attrs):\n"
        "        node = [tag, attrs, []]\n"
        "        self.open[-1][2].append(node)\n"
        "        self.open.append(node)\n"
        "        self.count += 1\n"
        "    def handle_startendtag(self, tag, attrs):\n"
        "        self.open[-1][2].append([tag, attrs, []])\n"
        "        self.count += 1\n"
        "    def handle_endtag(self, tag):\n"
        "        for i in range(len(self.open) - 1, 0, -1):\n"
        "            if self.open[i][0] == tag:\n"
        "                del self.open[i:]\n"
        "                break\n"
        "    def handle_data(self, data):\n"
        "        self.open[-1][2].append(data)\n"
        "        self.count += 1\n"
        "s = open(sys.argv[1], encoding='utf-8').read()\n"
        "t = time.perf_counter()\n"
        "p = Tree()\n"
        "p.feed(s)\n"
        "p.close()\n"
        "sys.stdout.write('%.9f %d' % (time.perf_counter() - t, p.count))\n";
    vfbench::TimePythonScript(state, script, {SourcePath(which)}, "nodes");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Source(which).size());
}
BENCHMARK(BM_PeerPythonHtmlParser)
    ->DenseRange(0, 2)
    ->ArgName("source")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace

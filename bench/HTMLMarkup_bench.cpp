// Times the serialiser and the string utilities over the whole KJV (the
// source scripts/corpus/make-source writes, tests/support/Corpus.h):
// - every top-level block of our parse tree written back as markup, beside
//   libxml2 writing its own tree of the same text (htmlDocDumpMemory);
// - StripTags mode 4 with decoding and EncodeNonASCII over the whole source,
//   beside Python doing the same jobs (re.sub of the tags then html.unescape;
//   encode with xmlcharrefreplace), timed inside its own process so its
//   start-up and file reading are left out.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/PythonPeer.h"
#include "html/HTMLMarkup.h"
#include "html/HTMLParseTree.h"
#include "html/HTMLTextUtilities.h"
#include "html/HTMLTokenSource.h"
#include "tests/support/Corpus.h"
#include "tests/support/ParsedSource.h"

#ifdef VF_HAVE_LIBXML2
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#endif

namespace {

const std::string& KjvPath() {
    static const std::string path = vftest::KjvSourcePath();
    return path;
}

using vftest::KjvText;

void BM_WriteSubtreeMarkupKJV(benchmark::State& state) {
    if (KjvText().empty()) return state.SkipWithError("no source (needs sword-text-kjv)");
    static vftest::ParsedSource parsed(KjvText());
    if (!parsed.error.empty()) return state.SkipWithError("the parse failed");
    cQString out;
    for (auto _ : state) {
        out.MakeEmpty();
        for (cHTMLParseTreeItem* b = parsed.tree.GetBodyRoot()->GetFirstChild(); b;
             b = b->GetNextSibling())
            WriteSubtreeMarkup(&parsed.tree, static_cast<cHTMLTagElement*>(b), out, 1033, false,
                               true);
        benchmark::DoNotOptimize(out.GetData());
    }
    state.counters["output_bytes"] = out.GetLength();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * out.GetLength());
}
BENCHMARK(BM_WriteSubtreeMarkupKJV)->Unit(benchmark::kMillisecond)->MinTime(2);

#ifdef VF_HAVE_LIBXML2
void BM_PeerLibxml2DumpKJV(benchmark::State& state) {
    const std::string& text = KjvText();
    if (text.empty()) return state.SkipWithError("no source");
    htmlDocPtr doc = htmlReadMemory(
        text.data(), static_cast<int>(text.size()), "kjv.htm", "UTF-8",
        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_COMPACT);
    int size = 0;
    for (auto _ : state) {
        xmlChar* dumped = nullptr;
        htmlDocDumpMemory(doc, &dumped, &size);
        benchmark::DoNotOptimize(dumped);
        xmlFree(dumped);
    }
    xmlFreeDoc(doc);
    state.counters["output_bytes"] = size;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_PeerLibxml2DumpKJV)->Unit(benchmark::kMillisecond)->MinTime(2);
#endif

template <typename Operation>
void TimeOverSource(benchmark::State& state, Operation operation) {
    const std::string& text = KjvText();
    if (text.empty()) return state.SkipWithError("no source (needs sword-text-kjv)");
    cQString work;
    for (auto _ : state) {
        state.PauseTiming();
        work = text.c_str();
        state.ResumeTiming();
        operation(work);
        benchmark::DoNotOptimize(work.GetData());
    }
    state.counters["output_bytes"] = work.GetLength();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void BM_StripTagsMode4DecodeKJV(benchmark::State& state) {
    TimeOverSource(state, [](cQString& s) { StripTags(s, 4, true); });
}
BENCHMARK(BM_StripTagsMode4DecodeKJV)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_EncodeNonASCIIKJV(benchmark::State& state) {
    TimeOverSource(state, [](cQString& s) { EncodeNonASCII(s); });
}
BENCHMARK(BM_EncodeNonASCIIKJV)->Unit(benchmark::kMillisecond)->MinTime(2);

// Runs one job in Python over the source and takes the time it reports for
// the job alone.
void TimePython(benchmark::State& state, const char* job) {
    if (KjvText().empty()) return state.SkipWithError("no source");
    const std::string script = std::string(
                                   "import html, re, sys, time\n"
                                   "s = open(sys.argv[1], encoding='utf-8').read()\n"
                                   "t = time.perf_counter()\n") +
                               job +
                               "\nsys.stdout.write('%.9f %d' % (time.perf_counter() - t, "
                               "len(r)))\n";
    vfbench::TimePythonScript(state, script, {KjvPath()}, "output_chars");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * KjvText().size());
}

void BM_PeerPythonStripTagsKJV(benchmark::State& state) {
    TimePython(state, "r = html.unescape(re.sub(r'<[^>]*>', '', s))");
}
BENCHMARK(BM_PeerPythonStripTagsKJV)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_PeerPythonEncodeNonASCIIKJV(benchmark::State& state) {
    TimePython(state, "r = s.encode('ascii', 'xmlcharrefreplace')");
}
BENCHMARK(BM_PeerPythonEncodeNonASCIIKJV)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

}  // namespace

// The dump's text sections of the whole KJV book beside SWORD rendering every
// verse of its KJV module, in one run: SectionText (each section's plain
// words) against stripText, PageText (each chapter's HTML with its links and
// Strong's numbers) against renderText through the XHTML filter. The book is
// built once in set-up from the corpus source; each writer's pass writes its
// section file as the dump does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/QuietBuild.h"
#include "bibleref/DumpCVM.h"
#include "tests/support/Corpus.h"

#ifdef VF_HAVE_SWORD
#include <markupfiltmgr.h>
#include <swmgr.h>
#include <swmodule.h>
#endif

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/vf_render_bench_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

// The KJV book, built once; empty without the corpus source.
const std::string& Book() {
    static const std::string path = []() -> std::string {
        const std::string kjv = vftest::KjvSourcePath();
        if (kjv.empty()) return "";
        const std::string source = Folder() + "/kjv.htm";
        if (symlink(kjv.c_str(), source.c_str()) != 0) return "";
        const uint32_t result = QuietBuild(source);
        return result > 14 ? "" : Folder() + "/kjv.cvm";
    }();
    return path;
}

struct Rows final : cDumpCVMProgressDelegate {
    void UpdateStatusText(const char* text) override { rows += text[0] == 'S'; }
    void ShowMessage(const char*) override { ++messages; }
    long rows = 0;
    long messages = 0;
};

// variant -1: SectionText; 0 or 1: PageText or PageTextEx.
void DumpText(benchmark::State& state, int variant) {
    if (Book().empty()) return state.SkipWithError("no KJV source (needs sword-text-kjv)");
    Rows rows;
    cDumpCVM dump;
    dump.SetDelegate(&rows);
    dump.SetBookPath(cQString(Book().c_str()));
    dump.SetOneFile(false);
    if (!dump.OpenBook()) return state.SkipWithError("cannot open the book");
    const cQString prefix((Folder() + "/").c_str());
    for (auto _ : state) {
        if (variant < 0)
            dump.DumpSectionText(prefix, 0, 0, true);
        else
            dump.DumpPageText(prefix, 0, 0, variant, true);
    }
    dump.CloseBook();
    if (rows.messages != 0 || dump.GetFailedSections() + dump.GetDamagedSections() != 0)
        state.SkipWithError("the dump reported a fault");
    if (variant < 0)
        state.counters["sections"] =
            static_cast<double>(rows.rows) / static_cast<double>(state.iterations());
}

void BM_SectionTextKJV(benchmark::State& state) {
    DumpText(state, -1);
}
void BM_PageTextKJV(benchmark::State& state) {
    DumpText(state, 0);
}
BENCHMARK(BM_SectionTextKJV)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PageTextKJV)->Unit(benchmark::kMillisecond)->MinTime(3.0);

#ifdef VF_HAVE_SWORD
// SWORD's KJV module, every verse: its plain text (stripText) or its XHTML
// (renderText through the XHTML markup filter).
template <bool kXHTML>
void SwordEveryVerse(benchmark::State& state) {
    sword::SWMgr manager(kXHTML ? new sword::MarkupFilterMgr(sword::FMT_XHTML) : nullptr);
    sword::SWModule* module = manager.getModule("engKJV2006eb");
    if (!module) module = manager.getModule("KJV");
    if (!module) return state.SkipWithError("no SWORD KJV module (needs sword-text-kjv)");
    if (kXHTML) manager.setGlobalOption("Strong's Numbers", "On");
    uint64_t bytes = 0, verses = 0;
    for (auto _ : state) {
        verses = 0;
        for (module->setPosition(sword::TOP); !module->popError(); module->increment()) {
            bytes += kXHTML ? module->renderText().size() : std::strlen(module->stripText());
            ++verses;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["verses"] = static_cast<double>(verses);
}
void BM_SwordStripTextKJV(benchmark::State& state) {
    SwordEveryVerse<false>(state);
}
void BM_SwordRenderXHTMLKJV(benchmark::State& state) {
    SwordEveryVerse<true>(state);
}
BENCHMARK(BM_SwordStripTextKJV)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_SwordRenderXHTMLKJV)->Unit(benchmark::kMillisecond)->MinTime(3.0);
#endif

}  // namespace

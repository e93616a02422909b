// The display renderer over every block of the KJV book (verse syncs shown,
// Strong's numbers as links), beside two runs over the same blocks in the
// same process: the walk alone (each block read back and its texts decoded,
// which both renderers pay) and the stored-section renderer writing each
// block in full. The book is built once in set-up.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/QuietBuild.h"
#include "bibleref/BibleRef.h"
#include "bookformat/BkBookReader.h"
#include "classlib/FontEncoding.h"
#include "compiler/VolumeForge.h"
#include "html/DisplayRenderer.h"
#include "html/HTMLParseTree.h"
#include "html/HTMLRenderConfiguration.h"
#include "html/HTMLRenderState.h"
#include "html/HTMLTagElement.h"
#include "tests/support/Corpus.h"
#include "tools/PageText.h"
#include "tools/StoredSectionRenderer.h"

namespace {

// The KJV book, built once; null without the corpus.
cBkBookReader* Book() {
    // Static, so one open reader serves all three benchmarks and the costly build happens at most
    // once per process.
    static cBkBookReader reader;
    static int state = 0;  // 0 not tried, 1 open, 2 failed
    if (state == 0) {
        // Set to failed before any work, so each early return below leaves that answer in place
        // and later calls return null without trying the build again.
        state = 2;
        const std::string kjv = vftest::KjvSourcePath();
        if (kjv.empty()) return nullptr;
        char pattern[] = "/tmp/vf_display_bench_XXXXXX";
        const char* folder = mkdtemp(pattern);
        if (!folder) return nullptr;
        const std::string source = std::string(folder) + "/kjv.htm";
        // The link gives the build a source path inside the scratch folder without copying the
        // text; the finished book is then opened from that same folder.
        if (symlink(kjv.c_str(), source.c_str()) != 0) return nullptr;
        const uint32_t result = QuietBuild(source);
        // The book is opened only after an accepted build result, and OpenBook answers 0 on
        // success.
        if (result <= 14 && reader.OpenBook((std::string(folder) + "/kjv.cvm").c_str()) == 0)
            state = 1;
    }
    return state == 1 ? &reader : nullptr;
}

// Calls render(tree, node) for every block of the book; the blocks seen.
template <typename Render>
uint32_t EveryBlock(cBkBookReader& reader, Render&& render) {
    // Has to come first: the calls for the tree and for block 0 take no reader, so they depend on
    // what is opened here.
    OpenStoredTree(&reader);
    cHTMLParseTree& tree = StoredNodeTree();
    const uint32_t count = reader.GetNodes()->GetNumTopLevelNodes();
    cHTMLTagElement* node = SeekStoredBlock(0);
    uint32_t b = 0;
    for (; node && b < count; ++b) {
        render(tree, node);
        // Testing for the last block first avoids asking for one beyond the end. Leaving by break
        // skips the increment, so b is still the index of the block just rendered: with 3 blocks
        // the loop breaks at b = 2 and the function returns 3.
        if (b + 1 == count || !NextStoredBlock(node)) break;
        // The sibling is followed only after NextStoredBlock has succeeded for the current node.
        node = static_cast<cHTMLTagElement*>(node->GetNextSibling());
    }
    return b + 1;
}

void BM_WalkAndDecodeEveryBlock(benchmark::State& state) {
    cBkBookReader* reader = Book();
    if (!reader) return state.SkipWithError("no KJV source");
    const uint16_t language = 1033;
    cHTMLRenderConfiguration config;
    uint32_t blocks = 0;
    for (auto _ : state)
        blocks = EveryBlock(*reader, [&](cHTMLParseTree& tree, cHTMLTagElement* node) {
            // Nothing is written out here, so this time is the baseline to subtract from the two
            // rendering benchmarks.
            FetchStoredText(&tree, node, language, &config);
        });
    state.counters["blocks"] = blocks;
}
BENCHMARK(BM_WalkAndDecodeEveryBlock)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DisplayEveryBlock(benchmark::State& state) {
    cBkBookReader* reader = Book();
    if (!reader) return state.SkipWithError("no KJV source");
    // The comma operator opens the tree before the facts are asked for, since StoredBookFacts
    // takes no reader of its own.
    const cStoredBookFacts& facts = (OpenStoredTree(reader), StoredBookFacts());
    cHTMLRenderConfiguration config;
    config.InterlinearRows = reader->GetGenInfo().GetWordAttributeTable();
    cQString out;
    size_t bytes = 0;
    uint32_t blocks = 0;
    for (auto _ : state) {
        // A new state for each pass, shared by all its blocks, so whatever rendering changes in it
        // carries from block to block but not into the next iteration.
        cHTMLRenderState render;
        render.showVerseSyncs = 1;
        render.translationAbbrev = facts.abbreviation;
        render.languageId = facts.language;
        // Reset on each pass, so the counter reports the bytes of one pass and not the total of
        // all five.
        bytes = 0;
        blocks = EveryBlock(*reader, [&](cHTMLParseTree& tree, cHTMLTagElement* node) {
            // Emptied before each block, so the length added below is that block's alone.
            out.MakeEmpty();
            RenderBlockForDisplay(&tree, node, out, facts.language, false, &config, &render);
            bytes += static_cast<size_t>(out.GetLength());
        });
    }
    state.counters["blocks"] = blocks;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DisplayEveryBlock)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StoredSectionEveryBlock(benchmark::State& state) {
    cBkBookReader* reader = Book();
    if (!reader) return state.SkipWithError("no KJV source");
    const uint16_t language = (OpenStoredTree(reader), StoredBookFacts().language);
    cPageTextConfiguration page(language, 0, 0, 0, false);
    cQString out;
    size_t bytes = 0;
    uint32_t blocks = 0;
    for (auto _ : state) {
        cHTMLRenderState render;
        render.isABible = 1;
        bytes = 0;
        blocks = EveryBlock(*reader, [&](cHTMLParseTree&, cHTMLTagElement* node) {
            out.MakeEmpty();
            const uint32_t b = node->GetBlockNumber();
            // The range starts and ends in the same block, from offset 0 to the largest 32-bit
            // value, so block 7 is asked for as 7, 0 to 7, 0xFFFFFFFF, which takes in all of it.
            RenderSectionHTML(node, out, b, 0, b, 0xFFFFFFFF, language, true, render, page.config);
            bytes += static_cast<size_t>(out.GetLength());
        });
    }
    state.counters["blocks"] = blocks;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StoredSectionEveryBlock)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

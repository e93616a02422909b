// The book dump's table sections beside the build of the same book, in one
// run (no other program writes these tables). Two books: the whole KJV (its
// table of contents, verse syncs and reference spellings) and a commentary
// made from it, a section per verse whose text links that verse, so that
// its verse reference list has a key for every verse and a row per key (the
// worst case for walking concordance rows: as many rows as sections).
// Each book is built once in set-up; the build benchmarks build it again.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/QuietBuild.h"
#include "bibleref/BibleRef.h"
#include "bibleref/DumpCVM.h"
#include "compiler/VolumeForge.h"
#include "tests/support/Corpus.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/vf_dump_bench_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

// The KJV's verse paragraphs as commentary notes: a heading and a link to
// the verse for each.
std::string CommentaryFrom(const std::string& bible) {
    static const char kVerse[] = "<p><ls_sync type=\"verse\" value=\"";
    const size_t body = bible.find("<body>");
    std::string out = bible.substr(0, body);
    out.replace(out.find("content=\"yes\""), 13, "content=\"no\"");
    out += "<body>\n<h1 ls_toc=\"yes\">Notes</h1>\n";
    for (size_t at = bible.find(kVerse); at != std::string::npos; at = bible.find(kVerse, at + 1)) {
        const size_t from = at + sizeof kVerse - 1;
        const std::string ref = bible.substr(from, bible.find('"', from) - from);
        out += "<h2 ls_toc=\"yes\">" + ref + "</h2>\n<p>On <ls_link>" + ref + "</ls_link>.</p>\n";
    }
    return out + "</body></html>\n";
}

struct Book {
    std::string source;
    std::string book;
};

uint32_t Build(const std::string& source) {
    return QuietBuild(source);
}

// The book of the named source, built once; empty when there is no corpus.
const Book* GetBook(bool commentary) {
    static Book books[2];
    static bool made[2] = {};
    Book& b = books[commentary];
    if (!made[commentary]) {
        made[commentary] = true;
        const std::string kjv = vftest::KjvSourcePath();
        if (kjv.empty()) return nullptr;
        b.source = Folder() + (commentary ? "/commentary.htm" : "/kjv.htm");
        b.book = Folder() + (commentary ? "/commentary.cvm" : "/kjv.cvm");
        std::FILE* f = std::fopen(b.source.c_str(), "w");
        const std::string text =
            commentary ? CommentaryFrom(vftest::ReadWholeFile(kjv)) : vftest::ReadWholeFile(kjv);
        if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) b.book.clear();
        if (f) std::fclose(f);
        if (!b.book.empty() && Build(b.source) > 14) b.book.clear();
    }
    return b.book.empty() ? nullptr : &b;
}

// Writes the table sections of the book into one file; answers the rows
// reported.
long Dump(const Book& b, bool commentary) {
    struct Rows final : cDumpCVMProgressDelegate {
        void UpdateStatusText(const char* text) override { rows += text[0] != 'D'; }
        void ShowMessage(const char*) override {}
        long rows = 0;
    } rows;
    cDumpCVM dump;
    dump.SetDelegate(&rows);
    dump.SetBookPath(cQString(b.book.c_str()));
    dump.SetOneFile(true);
    if (!dump.OpenBook()) return -1;
    const cQString prefix((Folder() + "/dump").c_str());
    uint16_t publisher, book;
    dump.DumpGenInfo(prefix, publisher, book);
    dump.DumpDateSync(prefix, publisher, book, !commentary);
    dump.DumpTOC(prefix, publisher, book, !commentary);
    dump.DumpVerseSync(prefix, publisher, book, !commentary);
    dump.DumpWordSync(prefix, publisher, book, !commentary);
    dump.DumpVerseRefList(prefix, publisher, book, true);
    dump.DumpCommentaryVerseSync(prefix, publisher, book, !commentary);
    dump.DumpRefSpelling(prefix, publisher, book, !commentary);
    dump.CommitOutput();
    dump.CloseBook();
    return rows.rows;
}

void BM_BuildKJV(benchmark::State& state) {
    const Book* b = GetBook(false);
    if (!b) return state.SkipWithError("no KJV source");
    for (auto _ : state) benchmark::DoNotOptimize(Build(b->source));
}
BENCHMARK(BM_BuildKJV)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every table section of the KJV book: GenInfo, TOC, VerseSync, RefSpelling.
void BM_DumpKJVTables(benchmark::State& state) {
    const Book* b = GetBook(false);
    if (!b) return state.SkipWithError("no KJV source");
    long rows = 0;
    for (auto _ : state) rows = Dump(*b, false);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_DumpKJVTables)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BuildCommentary(benchmark::State& state) {
    const Book* b = GetBook(true);
    if (!b) return state.SkipWithError("no KJV source");
    for (auto _ : state) benchmark::DoNotOptimize(Build(b->source));
}
BENCHMARK(BM_BuildCommentary)->Unit(benchmark::kMillisecond)->Iterations(3);

// The commentary's verse reference list: a key per verse, 31,102 rows.
void BM_DumpCommentaryVerseRefList(benchmark::State& state) {
    const Book* b = GetBook(true);
    if (!b) return state.SkipWithError("no KJV source");
    long rows = 0;
    for (auto _ : state) rows = Dump(*b, true);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_DumpCommentaryVerseRefList)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

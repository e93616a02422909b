// Times the reference parser as the automatic linker and the Verse Linker use
// it: a parse attempt at every word of running text (most attempts find no
// book name), and the parse of reference texts alone. The running text is the
// KJV source that ../shared/corpus's make-source writes (kept in the temporary
// folder; VF_KJV_SOURCE names another file), else a built-in paragraph.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bibleref/BibleReference.h"
#include "tests/support/RunningText.h"

namespace {

// A file of zero bytes counts as absent, so an empty source is neither parsed nor taken for a
// finished one.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// Gives the path of the source text, or an empty string when there is none. A set VF_KJV_SOURCE is
// final: if it names a missing or empty file, neither the kept copy nor the script is tried.
// Otherwise the copy in the temporary folder is used, and only without one is the script run.
std::string KjvSource() {
    if (const char* given = std::getenv("VF_KJV_SOURCE")) return Exists(given) ? given : "";
    std::error_code error;
    std::filesystem::path dir = std::filesystem::temp_directory_path(error);
    if (error) return "";
    std::string path = dir / "volumeforge-bench-kjv.htm";
    if (Exists(path)) return path;
    // These folders are tried in order below VF_SOURCE_DIR; a script that is missing or fails
    // passes the turn to the next.
    for (const char* corpus : {"/scripts/corpus", "/../shared/corpus", "/../../shared/corpus"}) {
        std::string tool = std::string(VF_SOURCE_DIR) + corpus + "/make-source";
        if (!Exists(tool)) continue;
        // The script writes to a .part name that is moved into place only on success, so a broken
        // run can't leave half a text that Exists would accept next time. Its standard output goes
        // to stderr, which keeps it out of the benchmark report.
        std::string command = "'" + tool + "' engKJV2006eb '" + path + ".part' >&2 && mv '" + path +
                              ".part' '" + path + "'";
        if (std::system(command.c_str()) == 0 && Exists(path)) return path;
    }
    return "";
}

// The text between the tags of the source, entities kept, tags as blanks.
std::string RunningText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return vftest::RunningText(buffer.str());
}

// Besides real references it has book names in plain prose (Mark, Job, Acts was done), so attempts
// also start at words that only look like a reference. The closing blank keeps the last word of
// one copy apart from the first of the next.
const char kParagraph[] =
    "And it came to pass in those days, as John 3:16 and Rom 8:28-39 say, that the "
    "people went up to Jerusalem; and Mark, with Job and the men of Judah, read Ps 23 "
    "and Isaiah 53:1-12, 54:3 in the house. Then said he unto them, Go ye into all the "
    "world (Matt 28:19; Acts 1:8), and Esther B 3 was read with Gen 1:1-Exod 2:3 and "
    "1 Co 13 beside Jude 5. The seven churches of Rev 2-3 heard it, and Acts was done. ";

std::string SyntheticText(size_t words) {
    std::string text;
    size_t count = 0;
    while (count < words) {
        text += kParagraph;
        // Each copy counts as a round 100 words, so a request for 300000 gives 3000 copies. The
        // reported word count comes from WordStarts instead.
        count += 100;
    }
    return text;
}

// The word starts are found once, before the loop, so that only the parse attempts are timed. The
// sum of the results goes to DoNotOptimize so that the compiler can't drop the work.
void ParseAtEveryWord(benchmark::State& state, const std::string& text) {
    const std::vector<int> starts = vftest::WordStarts(text);
    long long found = 0;
    for (auto _ : state) found += vftest::ParseAtEveryWord(text, starts);
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(starts.size()));
    state.counters["words"] = static_cast<double>(starts.size());
}

void BM_ParseAtEveryWordKJV(benchmark::State& state) {
    // The library may call this function several times while it settles the number of iterations;
    // the statics keep the script and the file reading to the first call. The text is initialised
    // only once control gets past the check for an empty path.
    static const std::string path = KjvSource();
    if (path.empty()) {
        state.SkipWithError("no KJV source (needs the corpus script and sword-text-kjv)");
        return;
    }
    static const std::string text = RunningText(path);
    ParseAtEveryWord(state, text);
}
BENCHMARK(BM_ParseAtEveryWordKJV)->Unit(benchmark::kMillisecond);

void BM_ParseAtEveryWordSynthetic(benchmark::State& state) {
    static const std::string text = SyntheticText(300000);
    ParseAtEveryWord(state, text);
}
BENCHMARK(BM_ParseAtEveryWordSynthetic)->Unit(benchmark::kMillisecond);

// The mix covers lists that move to another chapter, ranges across books, whole chapters, books
// without a chapter and an entity inside a name. The reported rate is an average over it, so a
// changed entry makes older figures incomparable.
const char* const kReferences[] = {
    "John 3:16",
    "Jn 3:16-18, 20; 4:1",
    "Gen 1:1-Exod 2:3",
    "1 Co 13",
    "Psalm 119:1-176",
    "Rom 8:28-39; 12:1, 2",
    "Rev 2-3",
    "Gen-Deut",
    "Jude 5",
    "G&eacute;nesis 1:1",
    "Wisdom of Solomon 3:1",
    "Matt 5:3-12; Luke 6:20-23",
};

void BM_ParseReferences(benchmark::State& state) {
    const int count = 300000;
    const int kinds = static_cast<int>(sizeof kReferences / sizeof *kReferences);
    for (auto _ : state) {
        cBibleReference ref;
        for (int i = 0; i < count; ++i) {
            // Every text is parsed from its first byte, so the position starts again at zero. With
            // 12 texts and 300000 rounds, each is parsed 25000 times per iteration.
            int position = 0;
            ref.ParseRefList(kReferences[i % kinds], position);
            benchmark::DoNotOptimize(ref.GetFirstRange());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_ParseReferences)->Unit(benchmark::kMillisecond);

// Runs the same texts and rounds as BM_ParseReferences, so the difference between the two times is
// the cost of formatting and fetching the text.
void BM_ParseAndFormatReferences(benchmark::State& state) {
    const int count = 300000;
    const int kinds = static_cast<int>(sizeof kReferences / sizeof *kReferences);
    for (auto _ : state) {
        cBibleReference ref;
        for (int i = 0; i < count; ++i) {
            int position = 0;
            ref.ParseRefList(kReferences[i % kinds], position);
            ref.FormatRefList(0x201);
            benchmark::DoNotOptimize(ref.GetText().GetData());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_ParseAndFormatReferences)->Unit(benchmark::kMillisecond);

}  // namespace

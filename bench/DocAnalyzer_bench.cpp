// Times the Document Analyzer with the analyzer window's defaults on the KJV
// source with Strong's numbers (21 MB, 500k tags) that
// scripts/corpus/make-source writes, and on the small Jude fixture. The KJV source is made
// once per build tree (tests/support/Corpus.h). Two hostile inputs show that the
// cost stays linear in the input: runs of entity starts with no end under a
// very wide entity window, and runs of tag starts with one tag end (the
// report's size is reported beside the time).
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/Corpus.h"
#include "tools/DocAnalyzer.h"

namespace {

// The analyzer window's defaults unless a benchmark says otherwise.
struct Settings {
    bool entities = true;
    int entityMaxLength = 10;
    bool tags = true;
};

// Analyzes the file once per iteration; the throughput counts its bytes, and
// the report's size is given beside the time.
void Analyze(benchmark::State& state, const std::string& path, const Settings& settings = {}) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        state.SkipWithError("no source");
        return;
    }
    for (auto _ : state) {
        cDocAnalyzer analyzer;
        analyzer.inputPath = path.c_str();
        analyzer.analyzeEntities = settings.entities;
        analyzer.entityStart = "&";
        analyzer.entityEnd = ";";
        analyzer.entityMaxLength = settings.entityMaxLength;
        analyzer.analyzeTags = settings.tags;
        analyzer.tagStart = "<";
        analyzer.tagEnd = ">";
        analyzer.openCloseTable = true;
        if (analyzer.Analyze() != 0) {
            state.SkipWithError("the analysis failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * st.st_size);
    struct stat report;
    if (stat((path + ".docanalyzer.htm").c_str(), &report) == 0)
        state.counters["report_bytes"] = static_cast<double>(report.st_size);
}

void BM_AnalyzeKJV(benchmark::State& state) {
    std::string path = vftest::KjvSourcePath();
    if (path.empty()) {
        state.SkipWithError("no source (needs libsword-utils and sword-text-kjv)");
        return;
    }
    Analyze(state, path);
}
BENCHMARK(BM_AnalyzeKJV)->Unit(benchmark::kMillisecond);

void BM_AnalyzeJude(benchmark::State& state) {
    // A copy, so that the report is not written into the source tree.
    std::error_code error;
    std::string path = std::filesystem::temp_directory_path(error) / "volumeforge-bench-jude.htm";
    std::filesystem::copy_file(std::string(VF_SOURCE_DIR) + "/tests/data/corpus/jude.htm", path,
                               std::filesystem::copy_options::overwrite_existing, error);
    Analyze(state, error ? "" : path);
}
BENCHMARK(BM_AnalyzeJude)->Unit(benchmark::kMicrosecond);

// Writes `bytes` copies of `fill` followed by `tail` into a file of the
// temporary folder named after the benchmark; "" when it cannot be written.
std::string HostileSource(const char* name, size_t bytes, char fill, const char* tail) {
    std::error_code error;
    std::string path = std::filesystem::temp_directory_path(error) / name;
    if (error) return "";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "";
    std::string run(bytes, fill);
    bool ok = std::fwrite(run.data(), 1, run.size(), f) == run.size() && std::fputs(tail, f) >= 0;
    ok = std::fclose(f) == 0 && ok;
    return ok ? path : "";
}

// Analyzes a hostile source and removes it with its report.
void AnalyzeHostile(benchmark::State& state, const std::string& path, const Settings& settings) {
    Analyze(state, path, settings);
    std::remove((path + ".docanalyzer.htm").c_str());
    std::remove(path.c_str());
}

// N '&' and no ';', with a window of 1e9 bytes: every start may end anywhere.
void BM_EntityStartsWithoutEnd(benchmark::State& state) {
    std::string path =
        HostileSource("volumeforge-bench-amps.txt", static_cast<size_t>(state.range(0)), '&', "");
    AnalyzeHostile(state, path, {.entities = true, .entityMaxLength = 1000000000, .tags = false});
}
BENCHMARK(BM_EntityStartsWithoutEnd)
    ->RangeMultiplier(2)
    ->Range(1 << 18, 1 << 23)
    ->Unit(benchmark::kMillisecond);

// N '<' and one '>': every start but the last is a stray one.
void BM_StrayTagStarts(benchmark::State& state) {
    std::string path =
        HostileSource("volumeforge-bench-lts.txt", static_cast<size_t>(state.range(0)), '<', ">");
    AnalyzeHostile(state, path, {.entities = false, .tags = true});
}
BENCHMARK(BM_StrayTagStarts)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 22)
    ->Unit(benchmark::kMillisecond);

}  // namespace

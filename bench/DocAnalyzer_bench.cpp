// Times the Document Analyzer with the analyzer window's defaults on the KJV
// source with Strong's numbers (21 MB, 500k tags) that
// scripts/corpus/make-source writes, and on the small Jude fixture. The KJV source is made
// once per build tree (tests/support/Corpus.h).
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/Corpus.h"
#include "tools/DocAnalyzer.h"

namespace {

void Analyze(benchmark::State& state, const std::string& path) {
    if (path.empty()) {
        state.SkipWithError("no source (needs libsword-utils and sword-text-kjv)");
        return;
    }
    long long bytes = 0;
    for (auto _ : state) {
        cDocAnalyzer analyzer;
        analyzer.inputPath = path.c_str();
        analyzer.analyzeEntities = true;
        analyzer.entityStart = "&";
        analyzer.entityEnd = ";";
        analyzer.entityMaxLength = 10;
        analyzer.analyzeTags = true;
        analyzer.tagStart = "<";
        analyzer.tagEnd = ">";
        analyzer.openCloseTable = true;
        if (analyzer.Analyze() != 0) {
            state.SkipWithError("the analysis failed");
            return;
        }
        struct stat st;
        if (stat(path.c_str(), &st) == 0) bytes += st.st_size;
    }
    state.SetBytesProcessed(bytes);
}

void BM_AnalyzeKJV(benchmark::State& state) {
    Analyze(state, vftest::KjvSourcePath());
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

}  // namespace

// Times the Document Analyzer with the analyzer window's defaults on the KJV
// source with Strong's numbers (21 MB, 500k tags) that ../shared/corpus's
// make-source writes, and on the small Jude fixture. The KJV source is made
// once and kept in the temporary folder; set VF_KJV_SOURCE to use another file.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/DocAnalyzer.h"

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// The KJV source, made on first use; empty when it cannot be made.
std::string KjvSource() {
    if (const char* given = std::getenv("VF_KJV_SOURCE")) return Exists(given) ? given : "";
    std::error_code error;
    std::filesystem::path dir = std::filesystem::temp_directory_path(error);
    if (error) return "";
    std::string path = dir / "volumeforge-bench-kjv.htm";
    if (Exists(path)) return path;
    for (const char* corpus : {"/../shared/corpus", "/../../shared/corpus"}) {
        std::string tool = std::string(VF_SOURCE_DIR) + corpus + "/make-source";
        if (!Exists(tool)) continue;
        std::string command = "'" + tool + "' engKJV2006eb '" + path + ".part' >&2 && mv '" + path +
                              ".part' '" + path + "'";
        if (std::system(command.c_str()) == 0 && Exists(path)) return path;
    }
    return "";
}

void Analyze(benchmark::State& state, const std::string& path) {
    if (path.empty()) {
        state.SkipWithError("no source (needs ../shared/corpus and sword-text-kjv)");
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
    Analyze(state, KjvSource());
}
BENCHMARK(BM_AnalyzeKJV)->Unit(benchmark::kMillisecond);

void BM_AnalyzeJude(benchmark::State& state) {
    // A copy, so that the report is not written into the source tree.
    std::error_code error;
    std::string path = std::filesystem::temp_directory_path(error) / "volumeforge-bench-jude.htm";
    std::filesystem::copy_file(std::string(VF_SOURCE_DIR) + "/tests/data/docanalyzer/jude.htm",
                               path, std::filesystem::copy_options::overwrite_existing, error);
    Analyze(state, error ? "" : path);
}
BENCHMARK(BM_AnalyzeJude)->Unit(benchmark::kMicrosecond);

}  // namespace

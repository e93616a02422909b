// Times the packing of the Bible reference tables that every build does
// once: the export of the eight CSV sections into a scratch folder and
// their join into BibleRefFiles.bin, without a status sink and with one that
// takes each of its some thousand status lines (as the build's does).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "classlib/TemporaryFiles.h"
#include "compiler/BibleRefPacking.h"

namespace {

class cSilentHost final : public cBuildHost {
public:
    void LogError(const cQString&) override { ++errors; }
    bool RegisterAttribute(const cQString&) override { return true; }
    int errors = 0;
};

class cCountingStatus final : public cDumpCVMProgressDelegate {
public:
    void UpdateStatusText(const char* text) override { bytes += text[0] != '\0'; }
    void ShowMessage(const char*) override {}
    long bytes = 0;
};

void Pack(benchmark::State& state, cDumpCVMProgressDelegate* status) {
    cSilentHost host;
    std::error_code error;
    const std::string temp = std::filesystem::temp_directory_path(error);
    for (auto _ : state) {
        cScratchFolder folder;
        if (error || !folder.Create(temp.c_str())) {
            state.SkipWithError("no scratch folder");
            return;
        }
        benchmark::DoNotOptimize(PackBibleRefTables(folder.Path(), status, host));
    }
    if (host.errors) state.SkipWithError("the packing logged errors");
}

void BM_PackBibleRefTables(benchmark::State& state) {
    Pack(state, nullptr);
}
BENCHMARK(BM_PackBibleRefTables)->Unit(benchmark::kMillisecond);

void BM_PackBibleRefTablesWithStatus(benchmark::State& state) {
    cCountingStatus status;
    Pack(state, &status);
    state.counters["statuses/run"] = static_cast<double>(status.bytes) / state.iterations();
}
BENCHMARK(BM_PackBibleRefTablesWithStatus)->Unit(benchmark::kMillisecond);

}  // namespace

// The cost of the build's status reports: 100,000 status lines (about what a
// whole-Bible build sends) posted from a build thread to the main thread
// through the build window, against the same thread handing the same lines to
// a silent delegate.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

#include "app/VolumeForgeWindowController.h"
#include "app/platform/Platform.h"

namespace {

constexpr int kReports = 100000;

std::vector<std::string> StatusLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < kReports; ++i) lines.push_back("Pass One Block: " + std::to_string(i));
    return lines;
}

// The window's path: each report queued for the main thread, which shows it.
void BM_ReportsThroughTheWindow(benchmark::State& state) {
    const std::vector<std::string> lines = StatusLines();
    std::FILE* devnull = std::fopen("/dev/null", "w");
    vf::CommandLinePlatform::Options options;
    options.usePreferences = false;
    options.out = devnull;
    options.err = devnull;
    vf::CommandLinePlatform platform(options);
    vf::VolumeForgeWindowController window(platform.platform(), nullptr);
    window.window();
    size_t shown = 0;
    window.statusTextField.SetObserver([&shown](const std::string&) { ++shown; });
    size_t wakeups = 0;
    for (auto _ : state) {
        size_t before = platform.mainQueue().Wakeups();
        bool done = false;
        std::thread worker([&] {
            vf::MyProgressDelegate delegate(&window);
            for (const std::string& line : lines) delegate.UpdateStatusText(line.c_str());
            platform.mainQueue().Perform([&done] { done = true; }, true);
        });
        platform.mainQueue().RunUntil([&done] { return done; });
        worker.join();
        wakeups += platform.mainQueue().Wakeups() - before;
    }
    state.counters["wakeups"] =
        benchmark::Counter(static_cast<double>(wakeups), benchmark::Counter::kAvgIterations);
    state.counters["shown"] =
        benchmark::Counter(static_cast<double>(shown), benchmark::Counter::kAvgIterations);
    std::fclose(devnull);
}
BENCHMARK(BM_ReportsThroughTheWindow)->Unit(benchmark::kMillisecond);

// The yardstick: the same lines to a delegate that shows nothing.
void BM_ReportsToASilentDelegate(benchmark::State& state) {
    const std::vector<std::string> lines = StatusLines();
    cVolumeForgeProgressDelegate silent;
    for (auto _ : state) {
        std::thread worker([&] {
            for (const std::string& line : lines) silent.UpdateStatusText(line.c_str());
        });
        worker.join();
    }
}
BENCHMARK(BM_ReportsToASilentDelegate)->Unit(benchmark::kMillisecond);

}  // namespace

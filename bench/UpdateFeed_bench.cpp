// An update feed of 10,000 items: read with libxml2 and its best item chosen,
// beside Python's xml.etree parsing the same file in the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CorvanthUpdaterDelegate.h"
#include "app/UpdateFeed.h"
#include "bench/PythonPeer.h"

namespace {

// Builds the 10,000 items once. They differ only in the number, 0 to 9999, which goes into the
// title, the description, the URL and the version; dates and system limits are the same
// throughout.
const std::string& Feed() {
    static const std::string feed = [] {
        std::string s =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel>\n";
        for (int i = 0; i < 10000; ++i) {
            const std::string n = std::to_string(i);
            s += "<item><title>VolumeForge build " + n +
                 "</title>"
                 "<pubDate>2024-3-5 14:02:00 +0100</pubDate>"
                 "<description><![CDATA[<p>Changes of build " +
                 n +
                 ": faster builds &amp; clearer logs.</p>]]></description>"
                 "<enclosure url=\"https://example.org/volumeforge-" +
                 n + ".tar.gz\" version=\"" + n +
                 "\" minimumSystemVersion=\"4.19\" maximumSystemVersion=\"99\"/>"
                 "<lsMinimumVersion>1</lsMinimumVersion></item>\n";
        }
        return s + "</channel></rss>\n";
    }();
    return feed;
}

// Puts the feed on disk for Python, which takes a file name, while the libxml2 benchmark reads the
// same bytes from memory. The process id in the name keeps simultaneous runs apart.
const std::string& FeedPath() {
    static const std::string path = [] {
        std::string p = "/tmp/vf-feed-bench-" + std::to_string(getpid()) + ".xml";
        if (FILE* f = std::fopen(p.c_str(), "wb")) {
            std::fwrite(Feed().data(), 1, Feed().size(), f);
            std::fclose(f);
        }
        std::atexit([] { std::remove(FeedPath().c_str()); });
        return p;
    }();
    return path;
}

void BM_ReadAndChooseFeed10k(benchmark::State& state) {
    vf::UpdateQueryContext context;
    context.runningVersion = 100;
    context.systemVersion = vf::CorvanthUpdaterDelegate::systemVersionString();
    // A fixed time instead of the clock, so the choice gets the same input on whatever day the
    // benchmark runs.
    context.now = 1900000000;
    size_t lines = 0;
    // Log lines are counted and dropped, so no output is written during the timing.
    context.log = [&lines](const std::string&) { ++lines; };
    for (auto _ : state) {
        // Fresh for each pass, so no items from the pass before are carried into the choice.
        std::vector<vf::UpdateFeedItem> items;
        std::string error;
        if (!vf::ReadUpdateFeed(Feed(), &items, &error)) return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(
            vf::CorvanthUpdaterDelegate::sharedCorvanthUpdaterDelegate().bestValidUpdateInAppcast(
                items, context));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Feed().size());
}
BENCHMARK(BM_ReadAndChooseFeed10k)->Unit(benchmark::kMillisecond);

// Python parses the same file; its own clock times the parse alone.
void BM_PeerPythonEtreeFeed10k(benchmark::State& state) {
    // The clock starts after the imports and is read before the items are counted, but it does
    // include reading the file. The root's first child is the channel, whose children are just the
    // items, so the second number printed is 10000.
    vfbench::TimePythonScript(state,
                              "import sys, time, xml.etree.ElementTree as ET\n"
                              "t = time.perf_counter()\n"
                              "r = ET.parse(sys.argv[1])\n"
                              "sys.stdout.write('%.9f %d' % (time.perf_counter() - t, "
                              "len(r.getroot()[0])))\n",
                              {FeedPath()}, "items");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Feed().size());
}
// Manual time leaves the start of the interpreter out of the result. The fixed count of 10 keeps
// the library from choosing the number of passes itself, each of which would need another Python
// run.
BENCHMARK(BM_PeerPythonEtreeFeed10k)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

}  // namespace

// Times the assembly of the source text (cVolumeForge::ReadSource) over the
// KJV source with Strong's numbers (21 MB, tests/support/Corpus.h) with three
// replacement pairs, read from one file and from the same lines cut into
// 2,000 include files, beside Python reading the same files and applying the
// same pairs with str.replace, in the same run.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/PythonPeer.h"
#include "compiler/VolumeForge.h"
#include "tests/support/Corpus.h"

namespace {

const std::pair<const char*, const char*> kPairs[] = {
    {"LORD", "Lord"},
    {"<i>", "<em>"},
    {"</i>", "</em>"},
};
constexpr int kIncludeFiles = 2000;

// The KJV's lines in kIncludeFiles files and a main file including them,
// made once in a private folder of the temporary directory.
struct cSplitSource {
    std::string main;
    std::vector<std::string> parts;

    cSplitSource() {
        const std::string whole = vftest::ReadWholeFile(vftest::KjvSourcePath());
        if (whole.empty()) return;
        std::string folder = "/tmp/vf-bench-includes-XXXXXX";
        if (!mkdtemp(folder.data())) return;
        std::vector<size_t> starts = {0};
        for (int i = 1; i < kIncludeFiles; ++i) {
            size_t at = whole.find('\n', whole.size() * i / kIncludeFiles);
            starts.push_back(at == std::string::npos ? whole.size() : at + 1);
        }
        starts.push_back(whole.size());
        std::string includes;
        for (int i = 0; i < kIncludeFiles; ++i) {
            const std::string name = "part" + std::to_string(i) + ".htm";
            const std::string path = folder + "/" + name;
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (!f) return;
            std::fwrite(whole.data() + starts[i], 1, starts[i + 1] - starts[i], f);
            std::fclose(f);
            parts.push_back(path);
            includes += "<!-- #include file=\"" + name + "\" -->\n";
        }
        main = folder + "/main.htm";
        std::FILE* f = std::fopen(main.c_str(), "wb");
        if (!f) return;
        std::fwrite(includes.data(), 1, includes.size(), f);
        std::fclose(f);
    }
    ~cSplitSource() {
        for (const std::string& p : parts) unlink(p.c_str());
        if (!main.empty()) {
            unlink(main.c_str());
            rmdir(main.substr(0, main.rfind('/')).c_str());
        }
    }
};

const cSplitSource& SplitSource() {
    static cSplitSource split;
    return split;
}

void Assemble(benchmark::State& state, const std::string& path) {
    if (path.empty()) return state.SkipWithError("no source (needs the KJV corpus)");
    int64_t bytes = 0;
    for (auto _ : state) {
        cVolumeForge builder;
        for (const auto& [find, with] : kPairs) {
            builder.replaceStrings.Add(cQString(find));
            builder.withStrings.Add(cQString(with));
        }
        builder.inputFolder = path.substr(0, path.rfind('/') + 1).c_str();
        builder.keepGoing = true;
        builder.lineMap.SetSize(1000, 1000);
        cQString text;
        if (builder.ReadSource(path.c_str(), text, 0, 0) != 0)
            return state.SkipWithError("the source cannot be read");
        bytes += text.GetLength();
        state.counters["lines"] = builder.lineCount;
        benchmark::DoNotOptimize(text.GetData());
    }
    state.SetBytesProcessed(bytes);
}

void BM_ReadSourceKJV(benchmark::State& state) {
    Assemble(state, vftest::KjvSourcePath());
}
BENCHMARK(BM_ReadSourceKJV)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ReadSourceKJVIn2000Includes(benchmark::State& state) {
    Assemble(state, SplitSource().main);
}
BENCHMARK(BM_ReadSourceKJVIn2000Includes)->Unit(benchmark::kMillisecond)->MinTime(2);

// Python reads the files and applies the pairs to the whole text; it reports
// the time of that work alone.
void TimePython(benchmark::State& state, const std::vector<std::string>& files) {
    if (files.empty() || files[0].empty()) return state.SkipWithError("no source");
    std::string script =
        "import sys, time\n"
        "t = time.perf_counter()\n"
        "s = ''.join(open(p, encoding='utf-8').read() for p in sys.argv[1:])\n";
    for (const auto& [find, with] : kPairs)
        script += std::string("s = s.replace('") + find + "', '" + with + "')\n";
    script += "sys.stdout.write('%.9f %d' % (time.perf_counter() - t, len(s)))\n";
    vfbench::TimePythonScript(state, script, files, "chars");
}

void BM_PeerPythonReadReplaceKJV(benchmark::State& state) {
    TimePython(state, {vftest::KjvSourcePath()});
}
BENCHMARK(BM_PeerPythonReadReplaceKJV)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(9);

void BM_PeerPythonReadReplaceKJVIn2000Files(benchmark::State& state) {
    TimePython(state, SplitSource().parts);
}
BENCHMARK(BM_PeerPythonReadReplaceKJVIn2000Files)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(9);

}  // namespace

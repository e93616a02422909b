// Times the Verse Linker engine on the KJV source with Strong's numbers (21 MB,
// 32k lines, 500k tags, 5.8k notes; scripts/corpus/make-source), beside the
// peers that do the nearest job on the same bytes in the same run:
//  - the step loop in Vellex mode (recognition inside notes only) against
//    Debian's dos2unix, which also reads every line and writes it again;
//  - the same text as one line with carriage returns only, against its time
//    in lines (the line is a cursor: nothing is cut from its front);
//  - Undo at a proposal near the end of the file against one near the start
//    (Undo seeks; it reads nothing again);
//  - the backup of the source plus the commit of the output against cp;
//  - a run that skips every proposal (--decide skip: every recogniser at
//    every word) over the KJV and over a commentary that make-commentary
//    writes from it, against the reference parser tried at every word of the
//    same running text (bench/BibleRef_bench.cpp's yardstick);
//  - the commentary as one line of over 1 MB against its time in lines;
//  - a list of 100,000 verses after "vv." against one of 10,000.
// Each pair is timed iteration by iteration, one right after the other, and
// the median of the ratios is reported ("ratio", with the peer's "peer_ms").
// Runs write into a private folder under the system's temporary folder.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/VerseLinkerWindowController.h"
#include "app/platform/Platform.h"
#include "tests/support/Corpus.h"
#include "tests/support/RunningText.h"
#include "tools/VerseLinker.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string& Folder() {
    static const std::string folder = [] {
        std::error_code error;
        fs::path p =
            fs::temp_directory_path(error) / ("vf-verselinker-bench-" + std::to_string(getpid()));
        fs::create_directories(p, error);
        return p.string();
    }();
    return folder;
}

struct cCleanup {
    ~cCleanup() {
        std::error_code error;
        fs::remove_all(Folder(), error);
    }
} cleanup;

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The KJV source, and variants of it made once.
const std::string& Kjv() {
    static const std::string text = [] {
        std::string path = vftest::KjvSourcePath();
        return path.empty() ? std::string() : vftest::ReadWholeFile(path);
    }();
    return text;
}

std::string Variant(const char* name, std::string (*make)(const std::string&)) {
    std::string path = Folder() + "/" + name;
    if (!fs::exists(path) && !WriteFile(path, make(Kjv()))) return "";
    return path;
}

std::string AsIs(const std::string& text) {
    return text;
}

std::string OneCarriageReturnLine(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (c == '\n') c = '\r';
    return s;
}

std::string MarkerPair() {
    return "<ls_prelink accept=\"A\" bookcontext=\"Genesis\" chaptercontext=\"1\" lastbooktag=\"\" "
           "lastchaptertag=\"\" >a</ls_prelink> <ls_prelink accept=\"B\" bookcontext=\"Genesis\" "
           "chaptercontext=\"1\" lastbooktag=\"\" lastchaptertag=\"\" >b</ls_prelink>\n";
}

// Two markers after the head, or two at the end: the undo cases.
std::string MarkersNearStart(const std::string& text) {
    size_t body = text.find("<body>");
    body = body == std::string::npos ? 0 : text.find('\n', body) + 1;
    return text.substr(0, body) + MarkerPair() + text.substr(body);
}

std::string MarkersNearEnd(const std::string& text) {
    return text + MarkerPair();
}

bool Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool NeedKjv(benchmark::State& state) {
    if (!Kjv().empty()) return true;
    state.SkipWithError("no source (needs libsword-utils and sword-text-kjv)");
    return false;
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each iteration times ours and then, right after it, the peer: the reported
// time is ours, with the peer's median time and the median of the ratios of
// the pairs, so that a machine whose speed drifts still gives a fair ratio.
// Each function answers its seconds, or a negative number when it failed.
void Paired(benchmark::State& state, const std::function<double()>& ours,
            const std::function<double()>& peer) {
    std::vector<double> peerTimes, ratios;
    for (auto _ : state) {
        double t = ours();
        double p = t < 0 ? -1 : peer();
        if (t < 0 || p <= 0) return state.SkipWithError("a run failed");
        state.SetIterationTime(t);
        peerTimes.push_back(p);
        ratios.push_back(t / p);
    }
    state.counters["peer_ms"] = Median(peerTimes) * 1e3;
    state.counters["ratio"] = Median(ratios);
}

// A whole run of the step loop over a variant of the source.
double Link(const std::string& input, bool vellex) {
    const std::string output = Folder() + "/out.htm";
    auto start = Clock::now();
    cVerseLinker linker;
    linker.inputPath = input.c_str();
    linker.outputPath = output.c_str();
    linker.vellexMode = vellex;
    return linker.Start() == cVerseLinker::kDone ? SecondsSince(start) : -1;
}

double Process(const std::vector<std::string>& args) {
    auto start = Clock::now();
    return Spawn(args) ? SecondsSince(start) : -1;
}

void BM_VellexLinesVsDos2unix(benchmark::State& state) {
    if (!NeedKjv(state)) return;
    const std::string input = Variant("kjv.htm", AsIs);
    Paired(
        state, [&] { return Link(input, true); },
        [&] {
            return Process({"dos2unix", "-q", "-n", input, Folder() + "/dos2unix.htm"});
        });
}
BENCHMARK(BM_VellexLinesVsDos2unix)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_NormalLinesVsDos2unix(benchmark::State& state) {
    if (!NeedKjv(state)) return;
    const std::string input = Variant("kjv.htm", AsIs);
    Paired(
        state, [&] { return Link(input, false); },
        [&] {
            return Process({"dos2unix", "-q", "-n", input, Folder() + "/dos2unix.htm"});
        });
}
BENCHMARK(BM_NormalLinesVsDos2unix)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_VellexOneCRLineVsLines(benchmark::State& state) {
    if (!NeedKjv(state)) return;
    const std::string line = Variant("kjv-cr.htm", OneCarriageReturnLine);
    const std::string lines = Variant("kjv.htm", AsIs);
    Paired(
        state, [&] { return Link(line, true); }, [&] { return Link(lines, true); });
}
BENCHMARK(BM_VellexOneCRLineVsLines)->Unit(benchmark::kMillisecond)->UseManualTime();

// An engine linked up to the second of two markers, once, outside the timing.
struct cUndoCase {
    cUndoCase(const char* name, std::string (*make)(const std::string&)) {
        input = Variant(name, make);
        output = Folder() + "/undo-" + name;
        linker.inputPath = input.c_str();
        linker.outputPath = output.c_str();
        ready = linker.Start() == cVerseLinker::kProposal;
        linker.Accept("A", "Genesis", "1");
        ready = ready && linker.Step() == cVerseLinker::kProposal;
    }
    // One undo and the step back to where it came from.
    double Cycle() {
        if (!ready) return -1;
        auto start = Clock::now();
        linker.UndoDecision();
        linker.Accept("A", "Genesis", "1");
        return linker.Step() == cVerseLinker::kProposal ? SecondsSince(start) : -1;
    }
    std::string input, output;
    cVerseLinker linker;
    bool ready = false;
};

void BM_UndoNearEndVsStart(benchmark::State& state) {
    if (!NeedKjv(state)) return;
    cUndoCase nearEnd("kjv-markers-end.htm", MarkersNearEnd);
    cUndoCase nearStart("kjv-markers-start.htm", MarkersNearStart);
    Paired(
        state, [&] { return nearEnd.Cycle(); }, [&] { return nearStart.Cycle(); });
}
BENCHMARK(BM_UndoNearEndVsStart)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The backup of a 21 MB source and the commit of its 21 MB output (the run
// up to a marker at its end is not timed), beside cp of the same file.
void BM_BackupAndCommitVsCp(benchmark::State& state) {
    if (!NeedKjv(state)) return;
    const std::string source = Folder() + "/backup/kjv.htm";
    std::error_code error;
    fs::create_directories(Folder() + "/backup", error);
    const std::string text = MarkersNearEnd(Kjv());
    const std::string input = Variant("kjv.htm", AsIs);
    Paired(
        state,
        [&] {
            if (!WriteFile(source, text)) return -1.0;
            cVerseLinker linker;
            auto start = Clock::now();
            if (linker.BackUpSource(source.c_str()) != 0) return -1.0;
            double backup = SecondsSince(start);
            if (linker.Start() != cVerseLinker::kProposal) return -1.0;
            start = Clock::now();
            if (linker.Finish() != cVerseLinker::kDone) return -1.0;
            return backup + SecondsSince(start);
        },
        [&] {
            return Process({"cp", input, Folder() + "/cp.htm"});
        });
}
BENCHMARK(BM_BackupAndCommitVsCp)->Unit(benchmark::kMillisecond)->UseManualTime();

// Starts the run and skips every proposal as found; the last result.
int SkipAll(cVerseLinker& linker) {
    int result = linker.Start();
    while (result == cVerseLinker::kProposal) {
        const cQString found(linker.foundText), book(linker.GetBookContext()),
            chapter(linker.GetChapterContext());
        linker.Skip(found.GetData(), book.GetData(), chapter.GetData());
        result = linker.Step();
    }
    return result;
}

// A whole run over a source that skips every proposal as found.
double LinkSkipping(const std::string& input) {
    const std::string output = Folder() + "/out.htm";
    auto start = Clock::now();
    cVerseLinker linker;
    linker.inputPath = input.c_str();
    linker.outputPath = output.c_str();
    return SkipAll(linker) == cVerseLinker::kDone ? SecondsSince(start) : -1;
}

// The reference parser at every word of the running text of a file.
struct cParseAtEveryWord {
    explicit cParseAtEveryWord(const std::string& path)
        : text(vftest::RunningText(vftest::ReadWholeFile(path))),
          starts(vftest::WordStarts(text)) {}
    double operator()() const {
        auto start = Clock::now();
        benchmark::DoNotOptimize(vftest::ParseAtEveryWord(text, starts));
        return SecondsSince(start);
    }
    std::string text;
    std::vector<int> starts;
};

// The commentary make-commentary writes from the KJV (every oracle reference),
// made once; empty when it cannot be made.
const std::string& Commentary() {
    static const std::string path = [] {
        std::string out = Folder() + "/commentary.htm";
        std::string command = "'" + std::string(VF_SOURCE_DIR) +
                              "/scripts/corpus/make-commentary' '" + vftest::KjvSourcePath() +
                              "' '" + VF_SOURCE_DIR + "/tests/data/bibleref/oracle_cases.tsv' '" +
                              out + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0 ? out : std::string();
    }();
    return path;
}

// The commentary repeated to about size bytes, as it is or as one line.
std::string CommentaryText(size_t size, bool oneLine) {
    const std::string text = vftest::ReadWholeFile(Commentary());
    const size_t body = text.find("<body>\n") + 7, end = text.find("</body>");
    std::string s = text.substr(0, body);
    while (s.size() < size) s += text.substr(body, end - body);
    if (oneLine) std::replace(s.begin() + static_cast<std::ptrdiff_t>(body), s.end(), '\n', ' ');
    return s + "\n</body>\n</html>\n";
}

void BM_SkipEveryProposalKJVVsParseAtEveryWord(benchmark::State& state) {
    if (!NeedKjv(state)) return;
    const std::string input = Variant("kjv.htm", AsIs);
    const cParseAtEveryWord peer(input);
    Paired(
        state, [&] { return LinkSkipping(input); }, [&] { return peer(); });
}
BENCHMARK(BM_SkipEveryProposalKJVVsParseAtEveryWord)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The commentary repeated to 8 MB, so that making and syncing files weighs
// as little as in the KJV's run.
void BM_SkipEveryProposalCommentaryVsParseAtEveryWord(benchmark::State& state) {
    if (!NeedKjv(state)) return;
    if (Commentary().empty()) return state.SkipWithError("make-commentary failed");
    const std::string input = Folder() + "/commentary-8mb.htm";
    if (!WriteFile(input, CommentaryText(8 << 20, false)))
        return state.SkipWithError("cannot write the source");
    const cParseAtEveryWord peer(input);
    Paired(
        state, [&] { return LinkSkipping(input); }, [&] { return peer(); });
}
BENCHMARK(BM_SkipEveryProposalCommentaryVsParseAtEveryWord)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void BM_CommentaryOneMegabyteLineVsLines(benchmark::State& state) {
    if (!NeedKjv(state)) return;
    if (Commentary().empty()) return state.SkipWithError("make-commentary failed");
    const std::string line = Folder() + "/commentary-line.htm";
    const std::string lines = Folder() + "/commentary-lines.htm";
    if (!WriteFile(line, CommentaryText(1 << 20, true)) ||
        !WriteFile(lines, CommentaryText(1 << 20, false)))
        return state.SkipWithError("cannot write the sources");
    Paired(
        state, [&] { return LinkSkipping(line); }, [&] { return LinkSkipping(lines); });
}
BENCHMARK(BM_CommentaryOneMegabyteLineVsLines)->Unit(benchmark::kMillisecond)->UseManualTime();

// "vv. 1, 2, 3, ..." with n verses, in the context of an ls_sync.
std::string VerseList(int n) {
    std::string s = "<p><ls_sync type=\"verse\" value=\"Psalms 119:1\">See vv. 1";
    for (int i = 2; i <= n; ++i) s += ", " + std::to_string(i);
    return s + " there.</p>\n";
}

void BM_HundredThousandVersesVsTenThousand(benchmark::State& state) {
    const std::string large = Folder() + "/verses-100000.htm";
    const std::string small = Folder() + "/verses-10000.htm";
    if (!WriteFile(large, VerseList(100000)) || !WriteFile(small, VerseList(10000)))
        return state.SkipWithError("cannot write the sources");
    Paired(
        state, [&] { return LinkSkipping(large); }, [&] { return LinkSkipping(small); });
}
BENCHMARK(BM_HundredThousandVersesVsTenThousand)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

namespace {

// The skipping run through the window, as `link --decide skip` makes it: Go
// backs the source up, the one worker kept for the run steps, and each
// proposal is skipped on the main thread with the window's fields; beside the
// engine loop making the same backup and steps on one thread. Each run starts
// from a fresh copy of the input (not timed), as the run links the source.
double WindowSkipping(const std::string& input, const std::string& source) {
    std::error_code error;
    if (!fs::copy_file(input, source, fs::copy_options::overwrite_existing, error)) return -1;
    static std::FILE* nowhere = std::fopen("/dev/null", "w");
    vf::CommandLinePlatform::Options options;
    options.out = nowhere;
    options.err = nowhere;
    options.usePreferences = false;
    vf::CommandLinePlatform platform(options);
    auto start = Clock::now();
    auto window = vf::VerseLinkerWindowController::factoryWithTitle(platform.platform(), "VL");
    window->fileNameTextField.setStringValue(source);
    window->onGoButton(&window->goButton);
    vf::EventMainQueue& queue = platform.mainQueue();
    for (;;) {
        queue.RunUntil([&] { return !window->stepRunning(); });
        if (!window->atProposal()) break;
        window->onSkipButton();
    }
    return window->lastRun().result == cVerseLinker::kDone ? SecondsSince(start) : -1;
}

double EngineSkipping(const std::string& input, const std::string& source) {
    std::error_code error;
    if (!fs::copy_file(input, source, fs::copy_options::overwrite_existing, error)) return -1;
    auto start = Clock::now();
    cVerseLinker linker;
    if (linker.BackUpSource(source.c_str()) != 0) return -1;
    return SkipAll(linker) == cVerseLinker::kDone ? SecondsSince(start) : -1;
}

void BM_SkipEveryProposalKJVWindowVsEngine(benchmark::State& state) {
    if (!NeedKjv(state)) return;
    const std::string input = Variant("kjv.htm", AsIs);
    const std::string source = Folder() + "/window-kjv.htm";
    Paired(
        state, [&] { return WindowSkipping(input, source); },
        [&] { return EngineSkipping(input, source); });
}
BENCHMARK(BM_SkipEveryProposalKJVWindowVsEngine)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_SkipEveryProposalCommentaryWindowVsEngine(benchmark::State& state) {
    if (!NeedKjv(state)) return;
    if (Commentary().empty()) return state.SkipWithError("make-commentary failed");
    const std::string input = Folder() + "/commentary-8mb.htm";
    if (!WriteFile(input, CommentaryText(8 << 20, false)))
        return state.SkipWithError("cannot write the source");
    const std::string source = Folder() + "/window-commentary.htm";
    Paired(
        state, [&] { return WindowSkipping(input, source); },
        [&] { return EngineSkipping(input, source); });
}
BENCHMARK(BM_SkipEveryProposalCommentaryWindowVsEngine)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

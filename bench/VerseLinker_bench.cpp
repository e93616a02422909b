// Times the Verse Linker engine on the KJV source with Strong's numbers (21 MB,
// 32k lines, 500k tags, 5.8k notes; scripts/corpus/make-source), beside the
// peers that do the nearest job on the same bytes in the same run:
//  - the step loop in Vellex mode (recognition inside notes only) against
//    Debian's dos2unix, which also reads every line and writes it again;
//  - the same text as one line with carriage returns only, against its time
//    in lines (the line is a cursor: nothing is cut from its front);
//  - Undo at a proposal near the end of the file against one near the start
//    (Undo seeks; it reads nothing again);
//  - the backup of the source plus the commit of the output against cp.
// Runs write into a private folder under the system's temporary folder.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Corpus.h"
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

// Whole runs of the step loop over a variant of the source.
void Link(benchmark::State& state, const char* name, std::string (*make)(const std::string&),
          bool vellex) {
    if (!NeedKjv(state)) return;
    const std::string input = Variant(name, make);
    const std::string output = Folder() + "/out.htm";
    for (auto _ : state) {
        cVerseLinker linker;
        linker.inputPath = input.c_str();
        linker.outputPath = output.c_str();
        linker.vellexMode = vellex;
        if (linker.Start() != cVerseLinker::kDone) state.SkipWithError("the run failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Kjv().size()));
}

void BM_LinkVellexLines(benchmark::State& state) {
    Link(state, "kjv.htm", AsIs, true);
}
BENCHMARK(BM_LinkVellexLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LinkVellexOneCRLine(benchmark::State& state) {
    Link(state, "kjv-cr.htm", OneCarriageReturnLine, true);
}
BENCHMARK(BM_LinkVellexOneCRLine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LinkNormalLines(benchmark::State& state) {
    Link(state, "kjv.htm", AsIs, false);
}
BENCHMARK(BM_LinkNormalLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Dos2unix(benchmark::State& state) {
    if (!NeedKjv(state)) return;
    std::string input = Variant("kjv.htm", AsIs);
    for (auto _ : state)
        if (!Spawn({"dos2unix", "-q", "-n", input, Folder() + "/dos2unix.htm"}))
            state.SkipWithError("dos2unix failed (scripts/setup.sh installs it)");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Kjv().size()));
}
BENCHMARK(BM_Dos2unix)->Unit(benchmark::kMillisecond)->UseRealTime();

// One undo and the step back to where it came from, at the second of two
// markers; the file is linked up to them once, outside the timing.
void Undo(benchmark::State& state, const char* name, std::string (*make)(const std::string&)) {
    if (!NeedKjv(state)) return;
    std::string input = Variant(name, make);
    cVerseLinker linker;
    linker.inputPath = input.c_str();
    linker.outputPath = (Folder() + "/undo.htm").c_str();
    if (linker.Start() != cVerseLinker::kProposal) return state.SkipWithError("no first marker");
    linker.Accept("A", "Genesis", "1");
    if (linker.Step() != cVerseLinker::kProposal) return state.SkipWithError("no second marker");
    for (auto _ : state) {
        linker.UndoDecision();
        linker.Accept("A", "Genesis", "1");
        if (linker.Step() != cVerseLinker::kProposal) return state.SkipWithError("lost the marker");
    }
    linker.Abandon();
}

void BM_UndoNearStart(benchmark::State& state) {
    Undo(state, "kjv-markers-start.htm", MarkersNearStart);
}
BENCHMARK(BM_UndoNearStart)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_UndoNearEnd(benchmark::State& state) {
    Undo(state, "kjv-markers-end.htm", MarkersNearEnd);
}
BENCHMARK(BM_UndoNearEnd)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The backup of a 21 MB source and the commit of its 21 MB output: the run
// up to a marker at its end is made outside the timing.
void BM_BackupAndCommit(benchmark::State& state) {
    if (!NeedKjv(state)) return;
    const std::string source = Folder() + "/backup/kjv.htm";
    std::error_code error;
    fs::create_directories(Folder() + "/backup", error);
    const std::string text = MarkersNearEnd(Kjv());
    for (auto _ : state) {
        state.PauseTiming();
        WriteFile(source, text);
        cVerseLinker linker;
        state.ResumeTiming();
        if (linker.BackUpSource(source.c_str()) != 0) return state.SkipWithError("no backup");
        state.PauseTiming();
        if (linker.Start() != cVerseLinker::kProposal) return state.SkipWithError("no marker");
        state.ResumeTiming();
        if (linker.Finish() != cVerseLinker::kDone) return state.SkipWithError("no commit");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_BackupAndCommit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Cp(benchmark::State& state) {
    if (!NeedKjv(state)) return;
    std::string input = Variant("kjv.htm", AsIs);
    for (auto _ : state)
        if (!Spawn({"cp", input, Folder() + "/cp.htm"})) state.SkipWithError("cp failed");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Kjv().size()));
}
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

#include "app/BuildCommand.h"

#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstring>
#include <string>

#include "app/CommandArgs.h"
#include "app/Commands.h"
#include "app/Signals.h"
#include "compiler/VolumeForge.h"

namespace vf {
namespace {

constexpr const char* kDescription =
    "Compiles the tagged HTML source FILE into a Lampstand book beside it, named\n"
    "like FILE with the extension .cvm, and writes the build log (.log) next to\n"
    "it. The book's path (after a build that made one) and the log's path go to\n"
    "stdout, the progress and messages to stderr. Ctrl-C stops the build; a\n"
    "second Ctrl-C ends the program at once.\n"
    "\n"
    "A replacements file holds one pair a line: the text to replace, a tab, and\n"
    "its replacement. A line without a tab deletes its text.\n"
    "\n"
    "exit status: the build's result code: 0 success, 1 the source or an include\n"
    "cannot be read, 2 the log cannot be written (or the command line is wrong),\n"
    "3-9 and 15 a step of the build failed, 10 stopped, 12 syntax errors, 13 a\n"
    "limit of the book format exceeded, 14 errors were logged.";

// The banner the build window gives the log.
constexpr const char* kBanner =
    "Built with VolumeForge for Mac OS X Internal Corvanth Edition of Nov 19 2020";

// Status lines go to stderr. The passes report every block and the export of
// the reference tables every row: on a terminal those lines overwrite each
// other in place (a few times a second at most), elsewhere they are left
// out. Messages for the user get their own line.
class BuildProgress : public cVolumeForgeProgressDelegate {
public:
    explicit BuildProgress(std::FILE* err) : err_(err), terminal_(isatty(fileno(err)) == 1) {}
    ~BuildProgress() override { EndInPlace(); }

    void UpdateStatusText(const char* text) override {
        // The engine's own lines on standard output (sent to err meanwhile)
        // come first.
        std::fflush(stdout);
        if (IsPerItem(text)) {
            if (!terminal_) return;
            const auto now = std::chrono::steady_clock::now();
            if (inPlace_ && now - lastInPlace_ < std::chrono::milliseconds(100)) return;
            lastInPlace_ = now;
            int length = static_cast<int>(std::strlen(text));
            if (length > 0 && text[length - 1] == '\n') --length;
            std::fprintf(err_, "\r%.*s\033[K", length, text);
            inPlace_ = true;
        } else {
            EndInPlace();
            std::fprintf(err_, "%s\n", text);
        }
        std::fflush(err_);
    }

    void ShowMessage(const char* text) override {
        std::fflush(stdout);
        EndInPlace();
        std::fprintf(err_, "%s\n", text);
        std::fflush(err_);
    }

private:
    // A pass's block, or a row of the reference tables' export (its line end
    // included).
    static bool IsPerItem(const char* text) {
        const size_t length = std::strlen(text);
        return (std::strncmp(text, "Pass ", 5) == 0 && std::strstr(text, " Block: ") != nullptr) ||
               (length > 0 && text[length - 1] == '\n');
    }
    void EndInPlace() {
        if (!inPlace_) return;
        std::fputc('\n', err_);
        inPlace_ = false;
    }

    std::FILE* err_;
    bool terminal_;
    bool inPlace_ = false;
    std::chrono::steady_clock::time_point lastInPlace_;
};

// While the build runs, what the engine prints on standard output goes to
// the given stream, so stdout carries only the paths of what was written.
class StandardOutputTo {
public:
    explicit StandardOutputTo(std::FILE* stream) {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        if (saved_ >= 0 && dup2(fileno(stream), STDOUT_FILENO) < 0) {
            close(saved_);
            saved_ = -1;
        }
    }
    ~StandardOutputTo() {
        std::fflush(stdout);
        if (saved_ < 0) return;
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    StandardOutputTo(const StandardOutputTo&) = delete;
    StandardOutputTo& operator=(const StandardOutputTo&) = delete;

private:
    int saved_ = -1;
};

}  // namespace

bool ReadReplacementPairs(const char* path, std::vector<std::string>& replace,
                          std::vector<std::string>& with) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) return false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t tab = line.find('\t');
        std::string find = line.substr(0, tab);
        if (find.empty()) continue;
        replace.push_back(find);
        with.push_back(tab == std::string::npos ? std::string() : line.substr(tab + 1));
    }
    return true;
}

std::string BuildResultMessage(unsigned code) {
    static const char* const kMessages[] = {
        nullptr,
        "No file was selected, or there was an error opening the file.",
        "Could not open the log file for writing.",
        "Could not open the transliteration results file for writing.",
        "There was an error initializing the HTML parser. Low memory?",
        "There was an error initializing the book object.",
        "There was an error initializing the temporary table of contents file.",
        "There was an error creating a substorage for image files.",
        "There was an error creating the stemmers. Low memory?",
        "There was an error storing HTML nodes.",
        "The build was terminated early at your request.",
        "Failed to copy the book to Lampstand. You can try doing so manually if this problem "
        "persists.",
        "There was an HTML syntax error while parsing the book. See the log file.",
        "Something in your book exceeded an arbitrary limit in Lampstand books. See log for "
        "details.",
        "There was a problem building your book. See the log file for details.",
        "There was an error creating a substorage for static Bible reference database files.",
    };
    if (code >= 1 && code <= 15) return kMessages[code];
    return "Unknown error code: " + std::to_string(code);
}

int RunBuildCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    // The build window's controls and their defaults.
    bool linkBibleVerses = false;
    bool ignoreMissingImages = false;
    std::string conditions;
    std::string replacements;

    CommandArgs args("build", "FILE", kDescription);
    args.AddFlag("link-bible-verses", &linkBibleVerses,
                 "link the Bible references found in the running text");
    args.AddFlag("ignore-missing-images", &ignoreMissingImages,
                 "put a placeholder in place of an image file that cannot be opened");
    args.AddString("conditions", &conditions, "WORDS",
                   "condition words, separated by blanks, for <!if> sections");
    args.AddString("replacements", &replacements, "FILE",
                   "replacement pairs applied to every line of the source");
    args.SetOperandCount(1, 1);
    int parsed = args.Parse(argc, argv, out, err);
    if (parsed != CommandArgs::kRun) return parsed;
    const std::string& file = args.Operands()[0];

    std::vector<std::string> replace, with;
    if (!replacements.empty() && !ReadReplacementPairs(replacements.c_str(), replace, with)) {
        std::fprintf(err, "volumeforge build: the replacements file '%s' cannot be read: %s\n",
                     replacements.c_str(), std::strerror(errno));
        return kUsageError;
    }

    cVolumeForge builder;
    builder.inputPath = file.c_str();
    builder.banner = kBanner;
    builder.internalBuild = 1;
    builder.banner += "\nBuilt with conditions: ";
    builder.banner += conditions.c_str();
    for (size_t start = 0; start <= conditions.size();) {
        size_t end = conditions.find(' ', start);
        if (end == std::string::npos) end = conditions.size();
        if (end > start)
            builder.conditions.SetValue(conditions.substr(start, end - start).c_str(), "");
        start = end + 1;
    }
    for (size_t i = 0; i < replace.size(); ++i) {
        builder.replaceStrings.Add(cQString(replace[i].c_str()));
        builder.withStrings.Add(cQString(with[i].c_str()));
    }
    builder.wantTranslitResults = 0;
    builder.linkBibleVerses = linkBibleVerses;
    builder.ignoreMissingImages = ignoreMissingImages;

    uint32_t result;
    {
        BuildProgress progress(err);
        builder.delegate = &progress;
        StandardOutputTo engineOutput(err);
        cCommandSignals signals(&builder.keepGoing);
        result = builder.Build();
        builder.delegate = nullptr;
    }
    if (result == kBuildOK || result == kBuildNodesFailed || result == kBuildErrorsLogged)
        std::fprintf(out, "%s\n", cVolumeForge::GetBookFileName(file.c_str()).GetData());
    if (!builder.logPath.IsEmpty()) std::fprintf(out, "%s\n", builder.logPath.GetData());
    if (result != kBuildOK) {
        std::string message = BuildResultMessage(result);
        if (!builder.failureDetail.IsEmpty())
            message += std::string(" (") + builder.failureDetail.GetData() + ")";
        std::fprintf(err, "volumeforge build: %s\n", message.c_str());
    }
    return static_cast<int>(result);
}

}  // namespace vf

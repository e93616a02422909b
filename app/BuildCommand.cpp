#include "app/BuildCommand.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "app/CommandArgs.h"
#include "app/CommandShell.h"
#include "app/Commands.h"
#include "app/PreferenceKeys.h"
#include "app/ReplacementsFile.h"
#include "app/platform/Json.h"
#include "app/platform/Paths.h"
#include "classlib/TemporaryFiles.h"

namespace vf {
namespace {

constexpr const char* kDescription =
    "Compiles the tagged HTML source FILE into a Lampstand book beside it, named\n"
    "like FILE with the extension .cvm, and writes the build log (.log) next to\n"
    "it. Without FILE the file of the last build is built again. The options\n"
    "start from the settings stored by the last build (see 'volumeforge\n"
    "preferences'); those given are stored when the build starts. stderr names\n"
    "the settings taken from the store.\n"
    "\n"
    "The book's path (after a build that made one) and the log's path go to\n"
    "stdout, the progress and messages to stderr. After a failed build the log is\n"
    "shown as --show-log says. After a good one the book is handed to the reader\n"
    "(reader.command) when --open-in-reader is on. Ctrl-C asks whether to stop\n"
    "the build (without a terminal it stops); a second Ctrl-C ends the program.\n"
    "\n"
    "A replacements file holds one pair a line: the text to replace, a tab, and\n"
    "its replacement. A line without a tab deletes its text.\n"
    "\n"
    "exit status: the build's result code: 0 success, 1 the source or an include\n"
    "cannot be read, 2 the log cannot be written (or the command line is wrong),\n"
    "3-9 and 15 a step of the build failed, 10 stopped, 12 syntax errors, 13 a\n"
    "limit of the book format exceeded, 14 errors were logged.";

// What the command prints after the build and the window does not keep.
struct BuildOutcome {
    std::string bookPath;
    std::string detail;   // why a build failed with no log to say so
    std::string logPath;  // the log, when one was put in place
};

// The passes report every block and the export of the reference tables every
// row (its line end included); the command line shows those lines only in
// place on a terminal.
bool IsPerItem(const char* text) {
    const size_t length = std::strlen(text);
    return (std::strncmp(text, "Pass ", 5) == 0 && std::strstr(text, " Block: ") != nullptr) ||
           (length > 0 && text[length - 1] == '\n');
}

// What the engine prints on standard output while it builds (its "CIMSize"
// and "KeyString" lines) goes to stderr, in its place among the status lines,
// so that stdout carries only the paths of what was written. Meanwhile
// standard output is a private scratch file; before each report that is shown
// the build's thread hands on what the engine printed since, through the main
// thread like the report itself.
class EngineOutput {
public:
    // `err` takes the engine's output straight when no scratch file can be
    // made: out of order, but still off stdout.
    EngineOutput(MainQueue& queue, std::FILE* err, std::function<void(const std::string&)> show)
        : queue_(queue), err_(err), show_(std::move(show)) {}

    void Begin() {
        std::fflush(stdout);
        const char* folder = std::getenv("TMPDIR");
        const bool scratch = scratch_.Create(folder && *folder == '/' ? folder : "/tmp");
        saved_ = dup(STDOUT_FILENO);
        const int to = scratch ? fileno(scratch_.File()) : fileno(err_);
        if (saved_ < 0 || dup2(to, STDOUT_FILENO) < 0) {
            if (saved_ >= 0) close(saved_);
            saved_ = -1;
            scratch_.Remove();
        }
    }
    // On the build's thread.
    void HandOn() {
        if (saved_ < 0 || !scratch_.IsOpen()) return;
        std::fflush(stdout);
        std::string text;
        char buffer[65536];
        ssize_t n;
        while ((n = pread(fileno(scratch_.File()), buffer, sizeof buffer, offset_)) > 0) {
            text.append(buffer, static_cast<size_t>(n));
            offset_ += n;
        }
        if (!text.empty()) queue_.Perform([this, text] { show_(text); }, false);
    }
    void End() {
        HandOn();
        if (saved_ < 0) return;
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
        scratch_.Remove();
    }

private:
    MainQueue& queue_;
    std::FILE* err_;
    std::function<void(const std::string&)> show_;
    cScratchFile scratch_;
    int saved_ = -1;
    off_t offset_ = 0;
};

// The delegate the engine reports to: what it printed goes first.
class InOrderDelegate : public MyProgressDelegate {
public:
    InOrderDelegate(MyProgressDelegate* delegate, EngineOutput& output)
        : MyProgressDelegate(nullptr), delegate_(delegate), output_(output) {}
    void UpdateStatusText(const char* text) override {
        if (text && !IsPerItem(text)) output_.HandOn();
        delegate_->UpdateStatusText(text);
    }
    void ShowMessage(const char* text) override {
        output_.HandOn();
        delegate_->ShowMessage(text);
    }

private:
    MyProgressDelegate* delegate_;
    EngineOutput& output_;
};

// A builder as the command runs it: the engine's own output in order on
// stderr, and what the command reports afterwards kept once the build is done
// (the window deletes the builder when it has shown the result).
class CommandLineEngine : public BuildEngine {
public:
    CommandLineEngine(std::unique_ptr<BuildEngine> engine, BuildOutcome* outcome,
                      EngineOutput& output)
        : engine_(std::move(engine)), outcome_(outcome), output_(output) {}
    std::atomic<bool>& keepGoing() override { return engine_->keepGoing(); }
    void SetUp(const BuildRequest& request) override { engine_->SetUp(request); }
    int Build(MyProgressDelegate* delegate) override {
        InOrderDelegate inOrder(delegate, output_);
        output_.Begin();
        int result = engine_->Build(&inOrder);
        output_.End();
        outcome_->bookPath = engine_->GetBookFileName(engine_->inputPath());
        outcome_->detail = engine_->failureDetail();
        outcome_->logPath = engine_->logPath();
        return result;
    }
    const std::string& inputPath() const override { return engine_->inputPath(); }
    std::string GetBookFileName(const std::string& sourcePath) const override {
        return engine_->GetBookFileName(sourcePath);
    }

private:
    std::unique_ptr<BuildEngine> engine_;
    BuildOutcome* outcome_;
    EngineOutput& output_;
};

// The status line on stderr. The lines reported for every item (IsPerItem)
// overwrite each other in place on a terminal (a few times a second at most)
// and are left out elsewhere.
class StatusView {
public:
    explicit StatusView(std::FILE* err) : err_(err), terminal_(isatty(fileno(err)) == 1) {}
    ~StatusView() { EndInPlace(); }

    void Show(const std::string& text) {
        if (text.empty()) return;
        if (IsPerItem(text.c_str())) {
            if (!terminal_) return;
            const auto now = std::chrono::steady_clock::now();
            if (inPlace_ && now - lastInPlace_ < std::chrono::milliseconds(100)) return;
            lastInPlace_ = now;
            int length = static_cast<int>(text.size());
            if (text.back() == '\n') --length;
            std::fprintf(err_, "\r%.*s\033[K", length, text.c_str());
            inPlace_ = true;
        } else {
            EndInPlace();
            std::fprintf(err_, "%s\n", text.c_str());
        }
        std::fflush(err_);
    }
    // Text that is not a status line (the engine's own), as it is.
    void ShowText(const std::string& text) {
        EndInPlace();
        std::fwrite(text.data(), 1, text.size(), err_);
        std::fflush(err_);
    }
    // Before anything else is printed on stderr.
    void EndInPlace() {
        if (!inPlace_) return;
        std::fputc('\n', err_);
        inPlace_ = false;
    }

private:
    std::FILE* err_;
    bool terminal_;
    bool inPlace_ = false;
    std::chrono::steady_clock::time_point lastInPlace_;
};

}  // namespace

int RunBuildCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    return RunBuildCommand(argc, argv, out, err, CompilerBuildEngines());
}

int RunBuildCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                    const BuildEngineFactory& makeEngine) {
    // The build's thread allocates from the main thread's arena: glibc gives a
    // new thread an arena of its own, in which a whole Bible's parse tree is
    // built and freed measurably slower. The two threads hardly compete.
    mallopt(M_ARENA_MAX, 1);
    bool usePreferences = !NoPreferencesGiven(argc, argv);
    BuildOutcome outcome;
    std::atomic<bool> notInterrupted{true};
    StatusView status(err);
    std::unique_ptr<EngineOutput> engineOutput;
    CommandShell::Options options("build", out, err);
    options.usePreferences = usePreferences;
    options.interruptFlag = &notInterrupted;
    options.makeBuilder = [&makeEngine, &outcome, &engineOutput] {
        return std::make_unique<CommandLineEngine>(makeEngine(), &outcome, *engineOutput);
    };
    CommandShell shell(options);
    engineOutput = std::make_unique<EngineOutput>(
        shell.commandLine().mainQueue(), err,
        [&status](const std::string& text) { status.ShowText(text); });
    UserDefaults& defaults = shell.platform().defaults;

    // The window shows what is stored; its controls are the options' defaults.
    AppDelegate& app = shell.delegate();
    app.onNewVolumeForgeWindow();
    VolumeForgeWindowController& window = *app.volumeForgeWindowController;
    bool linkBibleVerses = window.linkBibleVersesCheckBox.state() == 1;
    bool ignoreMissingImages = window.ignoreMissingImagesCheckBox.state() == 1;
    std::string conditions = window.conditionsTextField.stringValue();
    bool openInReader = window.saveToLampstandCheckBox.state() == 1;
    std::string replacements;
    std::string showLog = "auto";

    CommandArgs args("build", "[FILE]", kDescription);
    args.AddFlag("link-bible-verses", &linkBibleVerses,
                 "link the Bible references found in the running text");
    args.AddFlag("ignore-missing-images", &ignoreMissingImages,
                 "put a placeholder in place of an image file that cannot be opened");
    args.AddString("conditions", &conditions, "WORDS",
                   "condition words, separated by blanks, for <!if> sections");
    args.AddString("replacements", &replacements, "FILE",
                   "replacement pairs for this build, in place of the stored ones");
    args.AddFlag("open-in-reader", &openInReader,
                 "hand a good book to the reader (the stored reader.command)");
    args.AddString("show-log", &showLog, "WHEN",
                   "the log after a failed build: auto (a pager on a terminal, else never), "
                   "pager, stdout, html (the page) or never");
    args.AddFlag("preferences", &usePreferences,
                 "read and store the settings; --no-preferences does neither");
    args.SetOperandCount(0, 1);
    int parsed = args.Parse(argc, argv, out, err);
    if (parsed != CommandArgs::kRun) return parsed;

    PageDisplay display;
    if (showLog == "auto") {
        display = isatty(fileno(out)) == 1 ? PageDisplay::kPager : PageDisplay::kNever;
    } else if (showLog == "pager") {
        display = PageDisplay::kPager;
    } else if (showLog == "stdout") {
        display = PageDisplay::kStdout;
    } else if (showLog == "html") {
        display = PageDisplay::kHtml;
    } else if (showLog == "never") {
        display = PageDisplay::kNever;
    } else {
        return args.UsageError(
            err, "--show-log is auto, pager, stdout, html or never, not '" + showLog + "'");
    }
    shell.commandLine().webViews().display = display;

    std::vector<std::string> fromStore;
    if (!args.Operands().empty()) {
        window.fileNameTextField.setStringValue(AbsolutePath(args.Operands()[0]));
    } else if (window.fileNameTextField.stringValue().empty()) {
        return args.UsageError(err, "missing FILE (none is stored from an earlier build)");
    } else {
        fromStore.push_back("FILE " + window.fileNameTextField.stringValue());
    }
    if (!replacements.empty()) {
        ReplacementPairs pairs;
        std::string error;
        if (!ReadReplacementsFile(replacements, &pairs, &error)) {
            std::fprintf(err, "volumeforge build: the replacements file cannot be read: %s\n",
                         error.c_str());
            return kUsageError;
        }
        window.replacementsForNextBuild = {pairs.replace, pairs.with};
    } else if (defaults.HasStoredValue(kBuildReplaceArrayKey)) {
        std::optional<StringArray> stored = defaults.StringArrayForKey(kBuildReplaceArrayKey);
        if (stored && !stored->empty())
            fromStore.push_back(std::to_string(stored->size()) + " replacement pairs");
    }
    // Each control: the given value, or the stored one named.
    struct Flag {
        const char* option;
        const char* key;
        Button& box;
        bool value;
    } flags[] = {
        {"link-bible-verses", kBuildLinkBibleVersesKey, window.linkBibleVersesCheckBox,
         linkBibleVerses},
        {"ignore-missing-images", kBuildIgnoreMissingImagesKey, window.ignoreMissingImagesCheckBox,
         ignoreMissingImages},
        {"open-in-reader", kBuildSaveToLampstandKey, window.saveToLampstandCheckBox, openInReader},
    };
    for (Flag& f : flags) {
        if (args.Given(f.option)) {
            f.box.setState(f.value ? 1 : 0);
        } else if (defaults.HasStoredValue(f.key)) {
            fromStore.push_back(std::string(f.value ? "--" : "--no-") + f.option);
        }
    }
    if (args.Given("conditions")) {
        window.conditionsTextField.setStringValue(conditions);
    } else if (defaults.HasStoredValue(kBuildConditionsKey)) {
        fromStore.push_back("--conditions " + QuotedSetting(conditions));
    }
    SayStoredSettings(err, "build", fromStore);

    window.statusTextField.SetObserver([&status](const std::string& text) { status.Show(text); });
    // The reason a failed build could not log goes with its message.
    shell.commandLine().alerts().annotate = [&](const Alert& alert) {
        status.EndInPlace();
        if (!outcome.detail.empty() && alert.messageText == BuildResultMessage(window.lastResult()))
            return " (" + outcome.detail + ")";
        return std::string();
    };
    // Ctrl-C presses Quit.
    EventMainQueue& queue = shell.commandLine().mainQueue();
    queue.WatchInterrupts(&notInterrupted, [&window] {
        if (window.building()) window.goButton.performClick();
    });

    window.onGoButton();
    queue.RunUntil([&window] { return !window.building(); });
    window.statusTextField.SetObserver(nullptr);
    shell.commandLine().alerts().annotate = nullptr;

    int result = window.lastResult();
    if (result == kBuildOK || result == kBuildNodesFailed || result == kBuildErrorsLogged)
        std::fprintf(out, "%s\n", outcome.bookPath.c_str());
    if (!outcome.logPath.empty()) std::fprintf(out, "%s\n", outcome.logPath.c_str());
    shell.Finish();
    return result;
}

}  // namespace vf

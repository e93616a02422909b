// VolumeForgeWindowController: the build window. The user picks a source, sets
// the options and presses Go!; the controller stores the options, runs one
// build on a background thread whose reports it shows on the main thread,
// shows the result's message and the build log, and after a good build hands
// the book to the reader. While a build runs, Go! reads Quit and cancels the
// build after a confirmation.
//
// The compiler is reached through BuildEngine, one per build, made on the
// main thread before the build's thread starts (so a Quit pressed at once
// always finds it).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/DocAnalyzerResultsWindowController.h"
#include "app/WindowController.h"
#include "compiler/VolumeForge.h"

namespace vf {

class VolumeForgeWindowController;

// The builder's inputs, as the build's thread hands them over.
struct BuildRequest {
    std::string inputPath;
    std::string banner;
    int internalBuild = 0;
    std::vector<std::string> conditions;  // condition words, each once
    StringArray replaceStrings;
    StringArray withStrings;
    bool wantTranslitResults = false;
    bool linkBibleVerses = false;
    bool ignoreMissingImages = false;
};

// The window's side of the builder's progress delegate: the builder's status
// lines and messages (UTF-8) go to the controller, from any thread.
class MyProgressDelegate : public cVolumeForgeProgressDelegate {
public:
    explicit MyProgressDelegate(VolumeForgeWindowController* controller)
        : controller_(controller) {}
    void UpdateStatusText(const char* text) override;
    void ShowMessage(const char* text) override;

private:
    VolumeForgeWindowController* controller_;  // not owned; may be null
};

// One build of the compiler.
class BuildEngine {
public:
    virtual ~BuildEngine() = default;
    // Cleared to cancel; the build sets it at its start.
    virtual std::atomic<bool>& keepGoing() = 0;
    // On the build's thread: the inputs, then the build with its delegate.
    virtual void SetUp(const BuildRequest& request) = 0;
    virtual int Build(MyProgressDelegate* delegate) = 0;
    virtual const std::string& inputPath() const = 0;
    // The book's path for a source path.
    virtual std::string GetBookFileName(const std::string& sourcePath) const = 0;
    // After Build: why it failed when no log could say so, and the log's path
    // once one was put in place; empty when there is none.
    virtual std::string failureDetail() const { return ""; }
    virtual std::string logPath() const { return ""; }
};

using BuildEngineFactory = std::function<std::unique_ptr<BuildEngine>()>;

// The options Go! hands the build's thread.
struct BuildOptions {
    std::string fileName;
    bool linkBibleVerses = false;
    bool ignoreMissingImages = false;
    std::optional<std::string> conditions;
    std::optional<StringArray> replaceArray;
    std::optional<StringArray> withArray;
};

class VolumeForgeWindowController : public WindowController {
public:
    VolumeForgeWindowController(Platform& platform, BuildEngineFactory makeEngine);
    ~VolumeForgeWindowController() override;
    static std::unique_ptr<VolumeForgeWindowController> factoryWithTitle(
        Platform& platform, const std::string& title, BuildEngineFactory makeEngine);

    // The current builder; null when no build runs.
    std::unique_ptr<BuildEngine> volumeForge;

    TextField fileNameTextField;
    Button browseButton;
    Button goButton;
    TextField statusTextField;
    Button linkBibleVersesCheckBox{Button::Kind::kCheckBox};
    Button ignoreMissingImagesCheckBox{Button::Kind::kCheckBox};
    TextField conditionsLabel;
    TextField conditionsTextField;
    TextField replacementsLabel;
    TextField replacementsTextField;
    Button replacementsButton;
    Button saveToLampstandCheckBox{Button::Kind::kCheckBox};
    Button helpButton;
    ProgressIndicator progressIndicator;

    void onGoButton();
    void onFileNameTextField() { onGoButton(); }
    void onBrowseButton();
    void onReplacements();
    void onHelpButton();
    void saveControlValues();

    void doGoInBackground(BuildOptions options);
    void volumeForgeFinishedWithErrorCode(int code);
    void showReplacementsSummary();
    void updateStatusText(const std::string& text);
    void showMessage(const std::string& text);

    // The log sheet of the last build that showed one.
    std::unique_ptr<DocAnalyzerResultsWindowController> logSheet;

    // From Go! until the result has been shown.
    bool building() const { return building_; }
    // The last build's result code; -1 before the first.
    int lastResult() const { return lastResult_; }
    // Pairs that serve the next build in place of the stored ones (the
    // command line's --replacements FILE); used once.
    std::optional<std::pair<StringArray, StringArray>> replacementsForNextBuild;

protected:
    void loadWindow() override;
    void windowDidLoad() override;

private:
    BuildEngineFactory makeEngine_;
    std::thread worker_;
    bool building_ = false;
    int lastResult_ = -1;
    // A confirmed Quit, applied again at the next status report: a Quit that
    // came before the build set its flag at its start is not lost.
    std::atomic<bool> quitConfirmed_{false};
};

// The build window's banner line for the log.
inline constexpr const char* kBuildBanner =
    "Built with VolumeForge for Mac OS X Internal Corvanth Edition of Nov 19 2020";

// The alert text of a result code ("Unknown error code: %ld" outside 1-15).
std::string BuildResultMessage(long code);

}  // namespace vf

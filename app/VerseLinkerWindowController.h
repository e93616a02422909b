// VerseLinkerWindowController: the Verse Linker window. The user picks a
// source; Go (or Pre-link) backs it up, and the engine links the newest backup
// into the source. Start and every Step run on one worker thread kept for the
// controller's life; each proposal is shown with the lines around it and the
// user's decision (accept, skip, as chapter, the context rebuilds, undo,
// done) is carried out on the main thread between steps.
//
// While a step runs every decision button, Done and the three check boxes
// are disabled (and their can* answer NO) until the next proposal or the end
// of the run, so no decision ever overlaps a step.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/ToolWindows.h"
#include "app/WindowController.h"
#include "tools/VerseLinker.h"

namespace vf {

class VerseLinkerWindowController;

// The engine's delegates: each report goes to the controller's forwarder of
// the same name (nothing when the controller pointer is null).
class cMyVerseLinkerProgressDelegate : public cVerseLinkerProgressDelegate {
public:
    explicit cMyVerseLinkerProgressDelegate(VerseLinkerWindowController* controller)
        : controller_(controller) {}
    void UpdateStatusText(const char* text) override;
    void UpdateProgress(float fraction) override;
    void ShowMessage(const char* text) override;

private:
    VerseLinkerWindowController* controller_;
};

class cMyVerseLinkerUIDelegate : public cVerseLinkerUIDelegate {
public:
    explicit cMyVerseLinkerUIDelegate(VerseLinkerWindowController* controller)
        : controller_(controller) {}
    void UpdateLastBookTag(const char* text) override;
    void UpdateLastChapterTag(const char* text) override;
    void UpdateBookContext(const char* text) override;
    void UpdateChapterContext(const char* text) override;
    void EnableRestoreContext(bool enable) override;
    void EnableRestoreMine(bool enable) override;

private:
    VerseLinkerWindowController* controller_;
};

// How the last run ended, for the command that stands for the window.
struct VerseLinkerRun {
    std::string sourcePath;
    std::string backupPath;  // empty when no backup was made
    int result = -1;         // the engine's last result; -1 before the first
    bool abandoned = false;
};

class VerseLinkerWindowController : public WindowController, public VerseLinkerWindowCommands {
public:
    explicit VerseLinkerWindowController(Platform& platform);
    ~VerseLinkerWindowController() override;
    static std::unique_ptr<VerseLinkerWindowController> factoryWithTitle(Platform& platform,
                                                                         const std::string& title);

    // ---- outlets ----------------------------------------------------------------
    TextField fileNameTextField;
    Button browseButton, goButton, preLinkButton;
    TextView contextTextView;
    ProgressIndicator progressIndicator;
    TextField statusTextField;
    TextField bookContextTextField, chapterContextTextField;
    Button useThisButton;
    TextField myLastBookTextField, myLastChapterTextField;
    Button restoreMyLastButton;
    TextField lastBookTagTextField, lastChapterTagTextField;
    Button restoreLastTagButton;
    Button skipParenthesizedNumbersCheckBox{Button::Kind::kCheckBox};
    Button dontResetContextCheckBox{Button::Kind::kCheckBox};
    Button vellexCheckBox{Button::Kind::kCheckBox};
    TextField acceptTextField;
    Button acceptButton, asChapterButton;
    TextField skipTextField;
    Button skipButton, undoButton, doneButton, helpButton;

    std::unique_ptr<cVerseLinker> verseLinker;
    bool terminateAfterStep = false;

    // ---- actions ------------------------------------------------------------------
    void onBrowseButton();
    void onFileNameTextField() { onGoButton(&goButton); }
    void onPreLinkButton() { onGoButton(&preLinkButton); }
    void onGoButton(Button* sender);
    void onAcceptButton(MenuItem* sender = nullptr) override;
    void onAcceptTextField() { onAcceptButton(); }
    void onSkipButton(MenuItem* sender = nullptr) override;
    void onSkipTextField() { onSkipButton(); }
    void onAsChapterButton(MenuItem* sender = nullptr) override;
    void onUseThisButton(MenuItem* sender = nullptr) override;
    void onRestoreMyLastButton(MenuItem* sender = nullptr) override;
    void onRestoreLastTagButton(MenuItem* sender = nullptr) override;
    void onUndoButton(MenuItem* sender = nullptr) override;
    void onDoneButton();
    void onHelpButton();
    void onSkipParenthesizedNumbersCheckBox();
    void onDontResetContextCheckBox();
    void onVellexCheckBox();
    void onBookContextTextField() {}
    void onChapterContextTextField() {}

    bool canUseThisButton() override { return useThisButton.enabled; }
    bool canRestoreLastTagButton() override { return restoreLastTagButton.enabled; }
    bool canRestoreMyLastButton() override { return restoreMyLastButton.enabled; }
    bool canAcceptButton() override { return acceptButton.enabled; }
    bool canSkipButton() override { return skipButton.enabled; }
    bool canAsChapterButton() override { return asChapterButton.enabled; }
    bool canUndoButton() override { return undoButton.enabled; }

    TerminateReply okToQuit() override;
    void pushDone();

    void showWindow() override { WindowController::showWindow(); }
    bool isWindowVisible() override { return isWindowLoaded() && window().visible; }

    // ---- the run ------------------------------------------------------------------
    void goInBackground();
    void stepInBackground();
    void stepFinishedWithCode(int code);
    void updateDisplay();
    void disableDisplay();
    void doRestoreBookContext(const std::string& book, const std::string& chapter);

    void updateStatusText(const std::string& text);
    void updateProgressIndicator(double value);
    void showMessage(const std::string& text);
    void updateLastBookTagField(const std::string& text);
    void updateLastChapterTagField(const std::string& text);
    void updateBookContextField(const std::string& text);
    void updateChapterContextField(const std::string& text);
    void enableRestoreContextButton(bool enable);
    void enableRestoreMineButton(bool enable);

    // A run is pending: started and not ended (a step may be running).
    bool runPending() const override {
        return verseLinker && (stepRunning_ || verseLinker->IsRunning());
    }
    bool stepRunning() const { return stepRunning_; }
    // Waiting at a proposal for the user's decision.
    bool atProposal() const { return runPending() && !stepRunning_; }
    // The command line's own: ends the pending run leaving the source as it
    // was (no question, no end-of-run alert).
    void abandonRun();
    const VerseLinkerRun& lastRun() const { return lastRun_; }

    // The tests' seam: called on the worker before each Start and Step.
    std::function<void()> beforeStep;

protected:
    void loadWindow() override;
    void windowDidLoad() override;

private:
    // Runs Start (first) or Step on the worker thread.
    void RunStep(bool first);
    void WorkerLoop();
    // The controls as a step leaves them: no decision, no Done, no boxes.
    void DisableDecisions();
    void EndRunControls();
    void StoreCheckBox(const Button& box, const char* key);
    void ShowEndOfRunAlert();

    std::unique_ptr<cMyVerseLinkerProgressDelegate> progressDelegate_;
    std::unique_ptr<cMyVerseLinkerUIDelegate> uiDelegate_;
    bool stepRunning_ = false;
    VerseLinkerRun lastRun_;

    // The worker: one job at a time, handed over under the lock.
    std::thread worker_;
    std::mutex workerMutex_;
    std::condition_variable workerWake_;
    bool jobPending_ = false;
    bool jobIsStart_ = false;
    bool stopWorker_ = false;
};

// The first character (code point) of the found text in a view's text that
// ends with the line holding it and a line feed: foundLength + restLength + 1
// characters before the end, and never before the start.
size_t FoundTextStart(size_t viewLength, size_t foundLength, size_t restLength);
// The number of code points of UTF-8 text.
size_t CodePointCount(const char* text, size_t bytes);

}  // namespace vf

/*
 * Runs an interactive linking session over one file, with the engine on a worker thread and the
 * window on the main thread. Go backs up the source, sets up a new engine and posts the first
 * step. The worker runs that step and hands its code to stepFinishedWithCode on the main queue,
 * which either shows a proposal or closes the run. At a proposal, Accept and Skip pass the edited
 * fields to the engine and post the next step. stepRunning_ says who may touch the engine: while
 * it is true the engine belongs to the worker, so handlers return early and the engine's reports
 * come back through forwarders that queue themselves on the main thread.
 */
#include "app/VerseLinkerWindowController.h"

#include "app/PreferenceKeys.h"
#include "app/platform/Json.h"
#include "app/platform/Paths.h"

namespace vf {

// ---- the engine's delegates -------------------------------------------------

void cMyVerseLinkerProgressDelegate::UpdateStatusText(const char* text) {
    // The forwarder takes a std::string, so the engine's characters are copied before anything is
    // queued and its buffer may change afterwards. The null test comes first because a std::string
    // cannot be built from a null pointer.
    if (controller_ && text) controller_->updateStatusText(text);
}
void cMyVerseLinkerProgressDelegate::UpdateProgress(float fraction) {
    if (controller_) controller_->updateProgressIndicator(fraction);
}
void cMyVerseLinkerProgressDelegate::ShowMessage(const char* text) {
    if (controller_ && text) controller_->showMessage(text);
}
void cMyVerseLinkerUIDelegate::UpdateLastBookTag(const char* text) {
    if (controller_ && text) controller_->updateLastBookTagField(text);
}
void cMyVerseLinkerUIDelegate::UpdateLastChapterTag(const char* text) {
    if (controller_ && text) controller_->updateLastChapterTagField(text);
}
void cMyVerseLinkerUIDelegate::UpdateBookContext(const char* text) {
    if (controller_ && text) controller_->updateBookContextField(text);
}
void cMyVerseLinkerUIDelegate::UpdateChapterContext(const char* text) {
    if (controller_ && text) controller_->updateChapterContextField(text);
}
void cMyVerseLinkerUIDelegate::EnableRestoreContext(bool enable) {
    if (controller_) controller_->enableRestoreContextButton(enable);
}
void cMyVerseLinkerUIDelegate::EnableRestoreMine(bool enable) {
    if (controller_) controller_->enableRestoreMineButton(enable);
}

// ---- helpers ----------------------------------------------------------------

size_t CodePointCount(const char* text, size_t bytes) {
    // Counts UTF-8 code points by skipping continuation bytes, whose top two bits are 10. For "é"
    // (C3 A9), C3 & C0 is C0 and counts, A9 & C0 is 80 and does not, giving 1. The text is not
    // validated, and zero bytes gives 0.
    size_t count = 0;
    for (size_t i = 0; i < bytes; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
    }
    return count;
}

// Finds the highlighted text by counting back from the end of the view, in code points. The extra
// 1 is the newline that updateDisplay puts after the last history line. With a view of 20, 5 found
// and 3 after it, back is 9 and the start is 11: 11 to 15 is the found text, 16 to 18 the rest, 19
// the newline. If the pieces are longer than the view, the result is 0 instead of a wrapped
// unsigned value.
size_t FoundTextStart(size_t viewLength, size_t foundLength, size_t restLength) {
    const size_t back = foundLength + restLength + 1;
    return back > viewLength ? 0 : viewLength - back;
}

namespace {

// These titles are also state: onDoneButton and okToQuit compare the button's title with
// kDoneTitle to tell a finished run from one that still needs a question. Changing a title
// anywhere changes that behaviour.
constexpr const char* kDoneTitle = "Done!";
constexpr const char* kQuitTitle = "Quit";

// A null data pointer becomes an empty string, since building a std::string from null is
// undefined.
std::string Text(const cQString& text) {
    return text.GetData() ? text.GetData() : "";
}

}  // namespace

// ---- the controller ---------------------------------------------------------

VerseLinkerWindowController::VerseLinkerWindowController(Platform& platform)
    : WindowController(platform, "VerseLinkerWindowController") {}

VerseLinkerWindowController::~VerseLinkerWindowController() {
    // A step still running finishes and hands its result in first.
    if (stepRunning_) platform_.mainQueue.RunUntil([this] { return !stepRunning_; });
    {
        // The flag is set under the mutex so that the worker cannot test it, miss the change and
        // then go to sleep past the notification.
        std::lock_guard<std::mutex> lock(workerMutex_);
        stopWorker_ = true;
    }
    workerWake_.notify_one();
    if (worker_.joinable()) worker_.join();
    // The engine holds plain pointers to the delegates. Clearing them before the members are
    // destroyed keeps the engine from reporting through them, whichever goes first.
    if (verseLinker) {
        verseLinker->progressDelegate = nullptr;
        verseLinker->uiDelegate = nullptr;
    }
}

std::unique_ptr<VerseLinkerWindowController> VerseLinkerWindowController::factoryWithTitle(
    Platform& platform, const std::string& title) {
    auto controller = std::make_unique<VerseLinkerWindowController>(platform);
    controller->window().title = title;
    return controller;
}

void VerseLinkerWindowController::loadWindow() {
    window().frame = {0, 0, 760, 560};
    browseButton.setTitle("Browse...");
    goButton.setTitle("Go");
    preLinkButton.setTitle("Pre-link");
    useThisButton.setTitle("Use This");
    restoreMyLastButton.setTitle("Restore My Last");
    restoreLastTagButton.setTitle("Restore Last Tag");
    skipParenthesizedNumbersCheckBox.setTitle("Skip Parenthesized Numbers");
    dontResetContextCheckBox.setTitle("Don't Reset Context");
    vellexCheckBox.setTitle("Vellex");
    acceptButton.setTitle("Accept");
    asChapterButton.setTitle("As Chapter");
    skipButton.setTitle("Skip");
    undoButton.setTitle("Undo");
    helpButton.setTitle("?");
    // These five fields only show what the engine reports. The accept, skip and context fields are
    // not locked here, because their contents are read back when a decision is made.
    statusTextField.editable = false;
    lastBookTagTextField.editable = false;
    lastChapterTagTextField.editable = false;
    myLastBookTextField.editable = false;
    myLastChapterTextField.editable = false;

    fileNameTextField.action = [this] { onFileNameTextField(); };
    browseButton.action = [this] { onBrowseButton(); };
    // onGoButton compares the pointer it receives with &preLinkButton, so passing &goButton starts
    // a linking run rather than a pre-link.
    goButton.action = [this] { onGoButton(&goButton); };
    preLinkButton.action = [this] { onPreLinkButton(); };
    acceptButton.action = [this] { onAcceptButton(); };
    acceptTextField.action = [this] { onAcceptTextField(); };
    skipButton.action = [this] { onSkipButton(); };
    skipTextField.action = [this] { onSkipTextField(); };
    asChapterButton.action = [this] { onAsChapterButton(); };
    useThisButton.action = [this] { onUseThisButton(); };
    restoreMyLastButton.action = [this] { onRestoreMyLastButton(); };
    restoreLastTagButton.action = [this] { onRestoreLastTagButton(); };
    undoButton.action = [this] { onUndoButton(); };
    doneButton.action = [this] { onDoneButton(); };
    helpButton.action = [this] { onHelpButton(); };
    skipParenthesizedNumbersCheckBox.action = [this] { onSkipParenthesizedNumbersCheckBox(); };
    dontResetContextCheckBox.action = [this] { onDontResetContextCheckBox(); };
    vellexCheckBox.action = [this] { onVellexCheckBox(); };
    bookContextTextField.action = [this] { onBookContextTextField(); };
    chapterContextTextField.action = [this] { onChapterContextTextField(); };
}

void VerseLinkerWindowController::windowDidLoad() {
    UserDefaults& defaults = platform_.defaults;
    // Defaults are registered before the reads below, so that a preference never stored yields its
    // registered value.
    RegisterPreferenceDefaults(defaults, {kLinkFileNameKey, kLinkSkipParenthesizedNumbersKey,
                                          kLinkDontResetContextKey, kLinkVellexKey});
    // These buttons act on a proposal, and there is none until a first step has returned one to
    // updateDisplay.
    for (Button* b : {&skipButton, &acceptButton, &undoButton, &asChapterButton,
                      &restoreLastTagButton, &restoreMyLastButton, &useThisButton})
        b->enabled = false;
    doneButton.setTitle(kQuitTitle);
    doneButton.enabled = true;
    progressIndicator.minValue = 0;
    progressIndicator.maxValue = 1;
    progressIndicator.setDoubleValue(0);
    fileNameTextField.setStringValue(defaults.StringForKey(kLinkFileNameKey).value_or(""));
    skipParenthesizedNumbersCheckBox.setState(
        defaults.BoolForKey(kLinkSkipParenthesizedNumbersKey) ? 1 : 0);
    dontResetContextCheckBox.setState(defaults.BoolForKey(kLinkDontResetContextKey) ? 1 : 0);
    vellexCheckBox.setState(defaults.BoolForKey(kLinkVellexKey) ? 1 : 0);
    for (Button* b :
         {&skipParenthesizedNumbersCheckBox, &dontResetContextCheckBox, &vellexCheckBox})
        b->enabled = true;
    statusTextField.setStringValue("");
}

// ---- choosing a file, Go ------------------------------------------------------

void VerseLinkerWindowController::onBrowseButton() {
    const OpenPanelOptions options = OneFilePanelOptions({"htm", "html", "txt"});
    platform_.openPanel.BeginSheetModal(window(), options, [this](const OpenPanelResult& result) {
        // A cancelled panel or an empty choice leaves both the field and the stored preference
        // alone. Otherwise both get the same path, which windowDidLoad puts back in the field next
        // time.
        if (!result || result->empty()) return;
        std::string path = AbsolutePath(result->front());
        fileNameTextField.setStringValue(path);
        platform_.defaults.SetString(kLinkFileNameKey, path);
    });
}

// Go and Pre-link are not covered; onGoButton and disableDisplay turn those off themselves. Done
// is included on purpose: okToQuit reads its enabled state to learn whether the question can be
// asked now or must wait for the running step.
void VerseLinkerWindowController::DisableDecisions() {
    for (Button* b :
         {&skipButton, &acceptButton, &undoButton, &asChapterButton, &restoreLastTagButton,
          &useThisButton, &restoreMyLastButton, &doneButton, &skipParenthesizedNumbersCheckBox,
          &dontResetContextCheckBox, &vellexCheckBox})
        b->enabled = false;
}

void VerseLinkerWindowController::onGoButton(Button* sender) {
    window();
    const std::string path = fileNameTextField.stringValue();
    // While a step runs the worker is using the engine, so replacing it here would destroy it
    // under that thread.
    if (path.empty() || stepRunning_) return;
    preLinkButton.enabled = false;
    goButton.enabled = false;
    DisableDecisions();
    doneButton.setTitle(kQuitTitle);

    // The previous run's engine goes; a pending run is given up unwritten.
    if (verseLinker) {
        verseLinker->progressDelegate = nullptr;
        verseLinker->uiDelegate = nullptr;
        verseLinker.reset();
    }
    // The old engine is gone by now, so replacing the delegates leaves no pointer to the previous
    // pair. The controller owns them and the engine only borrows them, so they must outlive it.
    progressDelegate_ = std::make_unique<cMyVerseLinkerProgressDelegate>(this);
    uiDelegate_ = std::make_unique<cMyVerseLinkerUIDelegate>(this);
    verseLinker = std::make_unique<cVerseLinker>();
    verseLinker->progressDelegate = progressDelegate_.get();
    verseLinker->uiDelegate = uiDelegate_.get();
    lastRun_ = VerseLinkerRun();
    lastRun_.sourcePath = path;

    // The backups: a run never starts on a stale "(1)". The engine has
    // shown why it could not make them.
    const int backedUp = verseLinker->BackUpSource(path.c_str());
    // A failed backup ends the run before any step: the code is kept in lastRun_, the engine is
    // dropped, and Done then merely closes the window because no engine is left. The delegates
    // stay until the next Go replaces them.
    if (backedUp != 0) {
        lastRun_.result = backedUp;
        verseLinker.reset();
        EndRunControls();
        return;
    }
    lastRun_.backupPath = Text(verseLinker->inputPath);
    // Options are copied into the engine before the worker gets it. Later changes arrive through
    // the check box handlers, which refuse to act during a step.
    verseLinker->skipParenthesizedNumbers = skipParenthesizedNumbersCheckBox.state() == 1;
    verseLinker->dontResetContext = dontResetContextCheckBox.state() == 1;
    verseLinker->vellexMode = vellexCheckBox.state() == 1;
    verseLinker->myLastBook.MakeEmpty();
    verseLinker->myLastChapter.MakeEmpty();
    // A pre-link run differs from a linking run only in this flag; both take the same path from
    // here on.
    verseLinker->preLink = sender == &preLinkButton;
    goInBackground();
}

// ---- the worker ---------------------------------------------------------------

void VerseLinkerWindowController::WorkerLoop() {
    for (;;) {
        bool start;
        // Polls for work for a short while before sleeping. Its outcome is not relied on: the wait
        // below tests the same condition again under the lock.
        SpinBriefly([this] {
            std::lock_guard<std::mutex> lock(workerMutex_);
            return jobPending_ || stopWorker_;
        });
        {
            std::unique_lock<std::mutex> lock(workerMutex_);
            workerWake_.wait(lock, [this] { return jobPending_ || stopWorker_; });
            // Stop is tested before the job, so a job still pending when the controller goes away
            // is not started.
            if (stopWorker_) return;
            // The job is taken and its kind copied under the lock, so one post runs one step and
            // the engine call below does not hold the mutex.
            jobPending_ = false;
            start = jobIsStart_;
        }
        if (beforeStep) beforeStep();
        // The engine is this thread's until the result is handed in.
        const int result = start ? verseLinker->Start() : verseLinker->Step();
        platform_.mainQueue.Perform([this, result] { stepFinishedWithCode(result); }, true);
    }
}

void VerseLinkerWindowController::RunStep(bool first) {
    // Set before the job is posted, so that the main thread already treats the engine as the
    // worker's when the worker wakes. It is cleared again in stepFinishedWithCode.
    stepRunning_ = true;
    // The thread is created by the first step and then reused by later steps and later runs until
    // the destructor joins it.
    if (!worker_.joinable()) worker_ = StartWorkerThread([this] { WorkerLoop(); });
    {
        // Both values change under one lock, so the worker cannot see a new job with the previous
        // job's kind. Locking also makes the engine changes done before the post visible to the
        // worker.
        std::lock_guard<std::mutex> lock(workerMutex_);
        jobPending_ = true;
        jobIsStart_ = first;
    }
    workerWake_.notify_one();
}

// The controls are not disabled here, because onGoButton has already done so before setting up the
// engine.
void VerseLinkerWindowController::goInBackground() {
    RunStep(true);
}

void VerseLinkerWindowController::stepInBackground() {
    // Done before the post, so that no second decision can be made on a proposal that has just
    // been answered.
    DisableDecisions();
    RunStep(false);
}

void VerseLinkerWindowController::EndRunControls() {
    goButton.enabled = true;
    doneButton.enabled = true;
    // From here on the title tells okToQuit that the application may quit without a question.
    doneButton.setTitle(kDoneTitle);
    // Pre-link stays off after a run ends this way; abandonRun turns it back on after calling this
    // method.
    for (Button* b : {&preLinkButton, &skipButton, &acceptButton, &undoButton, &asChapterButton,
                      &restoreLastTagButton, &restoreMyLastButton})
        b->enabled = false;
    useThisButton.enabled = false;
    contextTextView.setString("");
    for (Button* b :
         {&skipParenthesizedNumbersCheckBox, &dontResetContextCheckBox, &vellexCheckBox})
        b->enabled = true;
}

void VerseLinkerWindowController::ShowEndOfRunAlert() {
    const cVerseLinker& linker = *verseLinker;
    Alert alert;
    alert.messageText = linker.preLink
                            ? "Pre-Linking complete. Select \"Go\" to finish linking verses."
                            : "Before processing book with VolumeForge, it's best to remove "
                              "<ls_vlskip> and </ls_vlskip> tags.";
    // The tests run in rising order of precedence, each replacing the text set before it, so one
    // alert is shown even when several things are left open. With both an open note and a heading
    // level of 2, the heading message is the one shown.
    if (linker.inAnchor) alert.messageText = "Unterminated <a...> tag in this file!";
    if (linker.inNote) alert.messageText = "Unterminated <ls_note> in this file!";
    if (linker.langNesting != 0)
        alert.messageText =
            linker.language == 1033
                ? "This English book ends in a non-English language (missing closing "
                  "</ls_lang> tag)"
                : "This book ends in a non-Spanish language (missing closing </ls_lang> tag)";
    if (linker.noLinksNesting != 0)
        alert.messageText = "Mismatched <ls_nolinks> and </ls_nolinks> in this book.";
    // Only the size of the level matters here: -3 and 3 both give "Unterminated <h3...> tag."
    // Level 10 is tested first because it stands for the ls_relhdg tag and would otherwise read as
    // h10.
    const int level = linker.headingLevel < 0 ? -linker.headingLevel : linker.headingLevel;
    if (level == 10) {
        alert.messageText = "Unterminated <ls_relhdg...> tag.";
    } else if (level != 0) {
        alert.messageText = "Unterminated <h" + std::to_string(level) + "...> tag.";
    }
    platform_.alerts.RunModal(alert);
}

void VerseLinkerWindowController::stepFinishedWithCode(int code) {
    // Cleared before anything else, because updateDisplay, the button handlers and the enable
    // forwarders may act only once the engine is back on the main thread. onDoneButton also calls
    // this method directly with the result of Finish, where no step was running.
    stepRunning_ = false;
    lastRun_.result = code;
    if (code == cVerseLinker::kProposal) {
        updateDisplay();
    } else {
        EndRunControls();
        if (code == cVerseLinker::kDone)
            statusTextField.setStringValue(verseLinker->preLink ? "Pre-link Done!" : "Done!");
        // A run that failed left the source as it was and has said why; the
        // end-of-run advice is for a run that wrote it.
        if (code == cVerseLinker::kDone || code == cVerseLinker::kUnclosedContext ||
            code == cVerseLinker::kUnclosedTag)
            ShowEndOfRunAlert();
    }
    // Answers a quit request that arrived during the step. If the run has ended, onDoneButton
    // closes the window and returns with the flag still set, so the reply is sent here. If a
    // proposal is waiting, onDoneButton clears the flag, asks the user and replies itself, and the
    // second test prevents a second reply. The nested call it makes after Finish also finds the
    // flag cleared and skips this block.
    if (terminateAfterStep) {
        onDoneButton();
        if (terminateAfterStep) {
            terminateAfterStep = false;
            platform_.application.replyToApplicationShouldTerminate(true);
        }
    }
}

// ---- the display --------------------------------------------------------------

void VerseLinkerWindowController::updateDisplay() {
    cVerseLinker& linker = *verseLinker;
    // A quiet engine leaves the window untouched, so the buttons that were disabled for the step
    // stay disabled.
    if (linker.quiet) return;
    const cVerseLinkerHistory& history = linker.History();
    std::string text;
    // Each line gets a newline, the last one included, which is the extra character FoundTextStart
    // allows for.
    for (int i = 0; i < history.GetCount(); ++i) {
        text += Text(history.GetLine(i));
        text += '\n';
    }
    // Lengths are in code points, not bytes, so that accented letters do not shift the highlight.
    // This count must be taken before the text is moved into the view below.
    const size_t viewLength = CodePointCount(text.data(), text.size());
    const std::string found = Text(linker.foundText);
    const size_t foundLength = CodePointCount(found.data(), found.size());
    const size_t restLength =
        CodePointCount(linker.Rest(), static_cast<size_t>(linker.RestLength()));
    contextTextView.setString(std::move(text));
    const size_t start = FoundTextStart(viewLength, foundLength, restLength);
    // The length is cut to what remains of the view: with 4 characters in the view and 6 found,
    // start is 0 and the range covers 4. start never exceeds viewLength, so the subtraction cannot
    // wrap.
    contextTextView.highlight = TextView::Range{start, std::min(foundLength, viewLength - start)};

    acceptTextField.setStringValue(Text(linker.proposal));
    skipTextField.setStringValue(found);
    lastBookTagTextField.setStringValue(Text(linker.lastBookTag));
    lastChapterTagTextField.setStringValue(Text(linker.lastChapterTag));
    myLastBookTextField.setStringValue(Text(linker.myLastBook));
    myLastChapterTextField.setStringValue(Text(linker.myLastChapter));
    // A negative depth means there is no context to ask the engine for, so both fields are cleared
    // and there is nothing to restore.
    if (linker.contextDepth < 0) {
        bookContextTextField.setStringValue("");
        chapterContextTextField.setStringValue("");
        restoreLastTagButton.enabled = false;
    } else {
        bookContextTextField.setStringValue(Text(linker.GetBookContext()));
        chapterContextTextField.setStringValue(Text(linker.GetChapterContext()));
        // Tests the fields just filled, so one of the two contexts is enough to enable the button.
        restoreLastTagButton.enabled = !bookContextTextField.stringValue().empty() ||
                                       !chapterContextTextField.stringValue().empty();
    }
    goButton.enabled = false;
    preLinkButton.enabled = false;
    // Enabling Done again also lets okToQuit ask its question at once instead of waiting for a
    // step.
    for (Button* b : {&skipButton, &acceptButton, &doneButton, &asChapterButton, &useThisButton})
        b->enabled = true;
    undoButton.enabled = linker.CanUndo();
    restoreMyLastButton.enabled = !linker.myLastBook.IsEmpty() || !linker.myLastChapter.IsEmpty();
    for (Button* b :
         {&skipParenthesizedNumbersCheckBox, &dontResetContextCheckBox, &vellexCheckBox})
        b->enabled = true;
}

void VerseLinkerWindowController::disableDisplay() {
    goButton.enabled = false;
    preLinkButton.enabled = false;
    DisableDecisions();
}

// ---- decisions ----------------------------------------------------------------

void VerseLinkerWindowController::onAcceptButton(MenuItem*) {
    // The button's state is tested although a disabled button would not be clicked, because menu
    // items can call this handler too. The same guard opens the other decision handlers.
    if (!acceptButton.enabled || !atProposal()) return;
    // The context fields go along with the text, so edits the user made to the book or chapter
    // reach the engine with the decision.
    verseLinker->Accept(acceptTextField.stringValue().c_str(),
                        bookContextTextField.stringValue().c_str(),
                        chapterContextTextField.stringValue().c_str());
    stepInBackground();
}

void VerseLinkerWindowController::onSkipButton(MenuItem*) {
    if (!skipButton.enabled || !atProposal()) return;
    verseLinker->Skip(skipTextField.stringValue().c_str(),
                      bookContextTextField.stringValue().c_str(),
                      chapterContextTextField.stringValue().c_str());
    stepInBackground();
}

void VerseLinkerWindowController::onAsChapterButton(MenuItem*) {
    if (!asChapterButton.enabled || !atProposal()) return;
    // Only rewrites the text in the accept field. No step is started, so the user can still edit
    // the result and has to accept it.
    acceptTextField.setStringValue(
        Text(verseLinker->AsChapter(acceptTextField.stringValue().c_str())));
}

void VerseLinkerWindowController::onUseThisButton(MenuItem*) {
    if (!useThisButton.enabled || !atProposal()) return;
    const std::string book = bookContextTextField.stringValue();
    const std::string chapter = chapterContextTextField.stringValue();
    myLastBookTextField.setStringValue(book);
    myLastChapterTextField.setStringValue(chapter);
    // The shown context becomes both the remembered one, used later by Restore My Last, and the
    // engine's current one. The proposal is then rebuilt from it.
    verseLinker->myLastBook = book.c_str();
    verseLinker->myLastChapter = chapter.c_str();
    verseLinker->SetBookContext(book.c_str());
    verseLinker->SetChapterContext(chapter.c_str());
    doRestoreBookContext(myLastBookTextField.stringValue(), myLastChapterTextField.stringValue());
}

void VerseLinkerWindowController::onRestoreMyLastButton(MenuItem*) {
    if (!restoreMyLastButton.enabled || !atProposal()) return;
    doRestoreBookContext(Text(verseLinker->myLastBook), Text(verseLinker->myLastChapter));
}

void VerseLinkerWindowController::onRestoreLastTagButton(MenuItem*) {
    if (!restoreLastTagButton.enabled || !atProposal()) return;
    doRestoreBookContext(Text(verseLinker->lastBookTag), Text(verseLinker->lastChapterTag));
}

void VerseLinkerWindowController::doRestoreBookContext(const std::string& book,
                                                       const std::string& chapter) {
    // The field's text goes into the engine first, so that the rebuild starts from the user's
    // edits and not from the proposal as first made. The result replaces the field's contents, and
    // the run stays at the same proposal.
    verseLinker->proposal = acceptTextField.stringValue().c_str();
    verseLinker->RebuildProposal(book.c_str(), chapter.c_str());
    acceptTextField.setStringValue(Text(verseLinker->proposal));
}

void VerseLinkerWindowController::onUndoButton(MenuItem*) {
    if (!undoButton.enabled || !atProposal()) return;
    // The order matters: the latest saved state is dropped before Undo, and a new one is saved
    // only after the display is refreshed. updateDisplay therefore asks CanUndo before the new
    // state exists, and the Undo button reflects what is left to go back to. This all happens on
    // the main thread without a step.
    verseLinker->DropUndoState();
    verseLinker->Undo();
    updateDisplay();
    verseLinker->SaveUndoState();
}

void VerseLinkerWindowController::onHelpButton() {
    platform_.notifications.Post("ShowHelpTopic", {{"topic", "verselinker"}});
}

void VerseLinkerWindowController::StoreCheckBox(const Button& box, const char* key) {
    platform_.defaults.SetBool(key, box.state() == 1);
}

void VerseLinkerWindowController::onSkipParenthesizedNumbersCheckBox() {
    // The engine may not be changed during a step, and the preference is left alone as well so
    // that the two do not drift apart. Without an engine only the preference is stored, and the
    // next Go reads the box.
    if (stepRunning_) return;
    if (verseLinker)
        verseLinker->skipParenthesizedNumbers = skipParenthesizedNumbersCheckBox.state() == 1;
    StoreCheckBox(skipParenthesizedNumbersCheckBox, kLinkSkipParenthesizedNumbersKey);
}

void VerseLinkerWindowController::onDontResetContextCheckBox() {
    if (stepRunning_) return;
    if (verseLinker) verseLinker->dontResetContext = dontResetContextCheckBox.state() == 1;
    StoreCheckBox(dontResetContextCheckBox, kLinkDontResetContextKey);
}

void VerseLinkerWindowController::onVellexCheckBox() {
    if (stepRunning_) return;
    if (verseLinker) verseLinker->vellexMode = vellexCheckBox.state() == 1;
    StoreCheckBox(vellexCheckBox, kLinkVellexKey);
}

// ---- Done and quitting --------------------------------------------------------

void VerseLinkerWindowController::onDoneButton() {
    // A quit request is not lost by returning here: terminateAfterStep stays set and
    // stepFinishedWithCode calls this method again.
    if (stepRunning_) return;
    // With no run in progress there is nothing to finish or ask. The flag is deliberately not
    // cleared on this path, since stepFinishedWithCode uses it to send the reply.
    if (!verseLinker || !verseLinker->IsRunning()) {
        close();
        return;
    }
    // The request is copied and cleared before the question and before Finish, so that the nested
    // stepFinishedWithCode does not answer it too. From here on this method owes the reply.
    const bool terminating = terminateAfterStep;
    terminateAfterStep = false;
    if (doneButton.title() != kDoneTitle) {
        Alert alert;
        alert.style = AlertStyle::kInformational;
        alert.buttons = {"Yes", "No"};
        if (terminating) {
            alert.messageText =
                "Are you sure you want to terminate the VolumeForge application without linking "
                "the rest of the file?";
            alert.informativeText =
                "Choose 'Yes' to exit the program (you can finish verse-linking later) or 'No' "
                "to cancel the termination of the app and continue linking verses.";
        } else {
            alert.messageText =
                "Are you sure you want to quit without linking the rest of the file?";
            alert.informativeText =
                "Choose 'Yes' to quit linking verses (you can finish later) or 'No' to continue "
                "linking verses.";
        }
        // The result is the index of the chosen button, so 0 is "Yes" and anything else keeps the
        // run at its proposal. A refused quit still has to be answered, because okToQuit returned
        // kLater.
        if (platform_.alerts.RunModal(alert) != 0) {
            if (terminating) platform_.application.replyToApplicationShouldTerminate(false);
            return;
        }
        // The pending reference stays as found; the rest is copied unchanged.
        stepFinishedWithCode(verseLinker->Finish());
    }
    // The engine goes before the delegates because it still points at them. It had to last until
    // now, since stepFinishedWithCode reads it for the status text and the alert.
    verseLinker.reset();
    progressDelegate_.reset();
    uiDelegate_.reset();
    goButton.enabled = true;
    preLinkButton.enabled = true;
    for (Button* b : {&skipButton, &acceptButton, &undoButton, &asChapterButton,
                      &restoreLastTagButton, &restoreMyLastButton, &useThisButton})
        b->enabled = false;
    doneButton.setTitle(kDoneTitle);
    doneButton.enabled = true;
    for (Button* b :
         {&skipParenthesizedNumbersCheckBox, &dontResetContextCheckBox, &vellexCheckBox})
        b->enabled = true;
    close();
    // The reply comes last, after the rest of the file is dealt with and the window is closed,
    // because the application may end on it.
    if (terminating) platform_.application.replyToApplicationShouldTerminate(true);
}

void VerseLinkerWindowController::abandonRun() {
    // Acts only at a proposal; a step in progress is not interrupted. Unlike Done, this asks
    // nothing and shows no end-of-run alert.
    if (!atProposal()) return;
    verseLinker->Abandon();
    // result keeps the code of the last step, so this flag is what marks the run as given up.
    lastRun_.abandoned = true;
    verseLinker.reset();
    progressDelegate_.reset();
    uiDelegate_.reset();
    EndRunControls();
    preLinkButton.enabled = true;
}

TerminateReply VerseLinkerWindowController::okToQuit() {
    // Nothing can be lost when there is no engine or when the title says the run has ended, so the
    // application may quit at once.
    if (!verseLinker || doneButton.title() == kDoneTitle) return TerminateReply::kNow;
    terminateAfterStep = true;
    // With no step running Done is asked at once; a running step asks it
    // when its result comes in.
    if (doneButton.enabled) pushDone();
    return TerminateReply::kLater;
}

void VerseLinkerWindowController::pushDone() {
    // Goes through the main queue instead of calling onDoneButton directly, so that okToQuit can
    // return kLater before the question is asked and answered.
    platform_.mainQueue.Perform([this] { onDoneButton(); }, false);
}

// ---- forwarders ---------------------------------------------------------------

void VerseLinkerWindowController::updateStatusText(const std::string& text) {
    // Off the main thread this queues the same call and returns; the queued call then falls
    // through to the field. The lambda captures a copy of the string, since the reference would
    // not outlive the caller. The other forwarders work the same way.
    if (QueuedOnMainThread([this, text] { updateStatusText(text); })) return;
    statusTextField.setStringValue(text);
    statusTextField.needsDisplay = true;
}

void VerseLinkerWindowController::updateProgressIndicator(double value) {
    if (QueuedOnMainThread([this, value] { updateProgressIndicator(value); })) return;
    progressIndicator.setDoubleValue(value);
}

void VerseLinkerWindowController::showMessage(const std::string& text) {
    if (QueuedOnMainThread([this, text] { showMessage(text); })) return;
    ShowInformationalAlert(text);
}

void VerseLinkerWindowController::updateLastBookTagField(const std::string& text) {
    if (QueuedOnMainThread([this, text] { updateLastBookTagField(text); })) return;
    lastBookTagTextField.setStringValue(text);
    lastBookTagTextField.needsDisplay = true;
}

void VerseLinkerWindowController::updateLastChapterTagField(const std::string& text) {
    if (QueuedOnMainThread([this, text] { updateLastChapterTagField(text); })) return;
    lastChapterTagTextField.setStringValue(text);
    lastChapterTagTextField.needsDisplay = true;
}

void VerseLinkerWindowController::updateBookContextField(const std::string& text) {
    if (QueuedOnMainThread([this, text] { updateBookContextField(text); })) return;
    // Accept and Skip read this field back, so what the engine reports here returns to it with the
    // next decision unless the user edits it.
    bookContextTextField.setStringValue(text);
    bookContextTextField.needsDisplay = true;
}

void VerseLinkerWindowController::updateChapterContextField(const std::string& text) {
    if (QueuedOnMainThread([this, text] { updateChapterContextField(text); })) return;
    chapterContextTextField.setStringValue(text);
    chapterContextTextField.needsDisplay = true;
}

void VerseLinkerWindowController::enableRestoreContextButton(bool enable) {
    if (QueuedOnMainThread([this, enable] { enableRestoreContextButton(enable); })) return;
    // A step's report: the button waits for the proposal's display, so that
    // nothing is enabled while the step runs.
    if (stepRunning_) return;
    restoreLastTagButton.enabled = enable;
}

void VerseLinkerWindowController::enableRestoreMineButton(bool enable) {
    if (QueuedOnMainThread([this, enable] { enableRestoreMineButton(enable); })) return;
    // As with the restore-context button, a report made during a step is dropped; updateDisplay
    // works out the state afresh from myLastBook and myLastChapter.
    if (stepRunning_) return;
    restoreMyLastButton.enabled = enable;
}

}  // namespace vf

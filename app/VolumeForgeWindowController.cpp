/*
 * Runs book builds one at a time from a window. onGoButton stores the controls, makes a builder on
 * the main thread and starts a worker; doGoInBackground turns the options into a request, builds,
 * and hands the result code to volumeForgeFinishedWithErrorCode on the main thread. Status lines
 * and messages travel through MyProgressDelegate and are queued to the main thread too. Both
 * threads share volumeForge, which is set before the worker starts and reset only in the finish
 * step. Replacement pairs live in the defaults store, not in the controls.
 */
#include "app/VolumeForgeWindowController.h"

#include <algorithm>
#include <cstdio>

#include "app/PreferenceKeys.h"
#include "app/ReplacementsWindowController.h"
#include "app/platform/Json.h"
#include "app/platform/Paths.h"

namespace vf {

namespace {

// Indexed by result code. Slot 0 is null because success has no message, and a std::string can't
// be built from null, so BuildResultMessage must keep 0 away from the table.
const char* const kResultMessages[16] = {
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
    "Something in your book exceeded an arbitrary limit in Lampstand books. See log for details.",
    "There was a problem building your book. See the log file for details.",
    "There was an error creating a substorage for static Bible reference database files.",
};

// The index of the "terminated early" message above; the finish step shows no log sheet for this
// code.
constexpr int kCancelledCode = 10;

// The path less the extension of its last part.
std::string WithoutExtension(const std::string& path) {
    // The last dot counts only when it lies after the last slash: "/a.b/book" has its dot at 2 and
    // its slash at 4 and comes back whole, while "/a/book.txt" becomes "/a/book".
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    if (dot == (slash == std::string::npos ? 0 : slash + 1)) return path;  // ".name"
    return path.substr(0, dot);
}

}  // namespace

std::string BuildResultMessage(long code) {
    // Code 0 and negative codes also fall through to the "Unknown error code" text.
    if (code >= 1 && code <= 15) return kResultMessages[code];
    char text[64];
    std::snprintf(text, sizeof text, "Unknown error code: %ld", code);
    return text;
}

// ---- MyProgressDelegate ----------------------------------------------------

void MyProgressDelegate::UpdateStatusText(const char* text) {
    // Text that is null or not valid UTF-8 is dropped whole, so what reaches the controls is valid
    // UTF-8.
    if (!controller_ || !text || !IsValidUTF8(text)) return;
    controller_->updateStatusText(text);
}

void MyProgressDelegate::ShowMessage(const char* text) {
    if (!controller_ || !text || !IsValidUTF8(text)) return;
    controller_->showMessage(text);
}

// ---- VolumeForgeWindowController -------------------------------------------

VolumeForgeWindowController::VolumeForgeWindowController(Platform& platform,
                                                         BuildEngineFactory makeEngine)
    : WindowController(platform, "VolumeForgeWindowController"),
      makeEngine_(std::move(makeEngine)) {}

VolumeForgeWindowController::~VolumeForgeWindowController() {
    if (building_) {
        // The builder is in use on its thread: stop it and let it report.
        if (volumeForge) volumeForge->keepGoing().store(false);
        // Joining at once would deadlock: the worker waits for its finish step to run on the main
        // queue, so that queue is run here until the step clears building_.
        platform_.mainQueue.RunUntil([this] { return !building_; });
    }
    // Destroying a std::thread that is still joinable ends the program, so even a worker whose
    // build ended long ago is joined.
    if (worker_.joinable()) worker_.join();
}

std::unique_ptr<VolumeForgeWindowController> VolumeForgeWindowController::factoryWithTitle(
    Platform& platform, const std::string& title, BuildEngineFactory makeEngine) {
    auto controller =
        std::make_unique<VolumeForgeWindowController>(platform, std::move(makeEngine));
    // This first call of window() loads the window, so the controls already hold the stored values
    // when the factory returns.
    controller->window().title = title;
    return controller;
}

void VolumeForgeWindowController::loadWindow() {
    window().frame = {0, 0, 560, 330};
    browseButton.setTitle("Browse...");
    linkBibleVersesCheckBox.setTitle("Link Bible Verses");
    ignoreMissingImagesCheckBox.setTitle("Ignore Missing Images");
    conditionsLabel.setStringValue("Conditions:");
    conditionsLabel.editable = false;
    replacementsLabel.setStringValue("Replacements:");
    replacementsLabel.editable = false;
    replacementsTextField.editable = false;
    replacementsButton.setTitle("Replacements...");
    saveToLampstandCheckBox.setTitle("Open in Lampstand");
    helpButton.setTitle("?");
    statusTextField.editable = false;
    // Shares onGoButton with the button, so during a build this action also leads to the Quit
    // question.
    fileNameTextField.action = [this] { onFileNameTextField(); };
    browseButton.action = [this] { onBrowseButton(); };
    goButton.action = [this] { onGoButton(); };
    replacementsButton.action = [this] { onReplacements(); };
    helpButton.action = [this] { onHelpButton(); };
}

void VolumeForgeWindowController::windowDidLoad() {
    UserDefaults& defaults = platform_.defaults;
    RegisterPreferenceDefaults(
        defaults,
        {kBuildFileNameKey, kBuildLinkBibleVersesKey, kBuildIgnoreMissingImagesKey,
         kBuildConditionsKey, kBuildReplaceArrayKey, kBuildWithArrayKey, kBuildSaveToLampstandKey});
    statusTextField.setStringValue("");
    if (std::optional<std::string> path = defaults.StringForKey(kBuildFileNameKey))
        fileNameTextField.setStringValue(*path);
    // BoolForKey alone can't tell "off" from "not stored", so the box changes only when the key
    // has a value.
    if (defaults.ObjectForKey(kBuildLinkBibleVersesKey))
        linkBibleVersesCheckBox.setState(defaults.BoolForKey(kBuildLinkBibleVersesKey) ? 1 : 0);
    if (defaults.ObjectForKey(kBuildIgnoreMissingImagesKey))
        ignoreMissingImagesCheckBox.setState(defaults.BoolForKey(kBuildIgnoreMissingImagesKey) ? 1
                                                                                               : 0);
    if (defaults.ObjectForKey(kBuildSaveToLampstandKey))
        saveToLampstandCheckBox.setState(defaults.BoolForKey(kBuildSaveToLampstandKey) ? 1 : 0);
    if (std::optional<std::string> conditions = defaults.StringForKey(kBuildConditionsKey))
        conditionsTextField.setStringValue(*conditions);
    // The title is also the state: onGoButton takes "Quit" to mean a build is running and anything
    // else to mean start one.
    goButton.setTitle("Go!");
    showReplacementsSummary();
}

// Replacement pairs are not saved here, since onReplacements writes them to the store itself.
void VolumeForgeWindowController::saveControlValues() {
    UserDefaults& defaults = platform_.defaults;
    defaults.SetString(kBuildFileNameKey, AbsolutePath(fileNameTextField.stringValue()));
    defaults.SetBool(kBuildLinkBibleVersesKey, linkBibleVersesCheckBox.state() == 1);
    defaults.SetBool(kBuildIgnoreMissingImagesKey, ignoreMissingImagesCheckBox.state() == 1);
    defaults.SetBool(kBuildSaveToLampstandKey, saveToLampstandCheckBox.state() == 1);
    defaults.SetString(kBuildConditionsKey, conditionsTextField.stringValue());
}

void VolumeForgeWindowController::onBrowseButton() {
    const OpenPanelOptions options = OneFilePanelOptions({"htm", "html", "txt"});
    platform_.openPanel.BeginSheetModal(window(), options, [this](const OpenPanelResult& result) {
        // No choice leaves both the field and the stored path as they were. A chosen path is
        // stored at once, without waiting for Go.
        if (!result || result->empty()) return;
        std::string path = AbsolutePath(result->front());
        fileNameTextField.setStringValue(path);
        platform_.defaults.SetString(kBuildFileNameKey, path);
    });
}

void VolumeForgeWindowController::onHelpButton() {
    platform_.notifications.Post("ShowHelpTopic", {{"topic", "volumeforge"}});
}

void VolumeForgeWindowController::onReplacements() {
    UserDefaults& defaults = platform_.defaults;
    ReplacementsWindowController editor(platform_);
    // The arrays go in before the first call of window(), because that call loads the editor's
    // window.
    editor.replArray = defaults.StringArrayForKey(kBuildReplaceArrayKey);
    editor.withArray = defaults.StringArrayForKey(kBuildWithArrayKey);
    platform_.application.runModalForWindow(editor.window());
    // A missing array removes its key, which keeps "no list" distinct from an empty list for the
    // readers of the store.
    if (editor.replArray) {
        defaults.SetStringArray(kBuildReplaceArrayKey, *editor.replArray);
    } else {
        defaults.RemoveObjectForKey(kBuildReplaceArrayKey);
    }
    if (editor.withArray) {
        defaults.SetStringArray(kBuildWithArrayKey, *editor.withArray);
    } else {
        defaults.RemoveObjectForKey(kBuildWithArrayKey);
    }
    showReplacementsSummary();
}

void VolumeForgeWindowController::showReplacementsSummary() {
    UserDefaults& defaults = platform_.defaults;
    std::optional<StringArray> replace = defaults.StringArrayForKey(kBuildReplaceArrayKey);
    std::optional<StringArray> with = defaults.StringArrayForKey(kBuildWithArrayKey);
    if (!replace || !with || replace->size() != with->size()) return;
    std::string summary;
    for (size_t i = 0; i < replace->size(); ++i) {
        if (i) summary += "; ";
        // Pairs are matched by index: {a, b} with {x, y} gives 'a'⬅'x'; 'b'⬅'y'.
        summary += "'" + (*replace)[i] + "'\u2B05'" + (*with)[i] + "'";
    }
    replacementsTextField.setStringValue(summary);
}

void VolumeForgeWindowController::onGoButton() {
    if (goButton.title() == "Quit") {
        Alert alert;
        alert.style = AlertStyle::kInformational;
        alert.messageText = "Are you sure you want to quit building this book?";
        alert.informativeText =
            "Select 'Yes' to stop building the book or 'No' to continue building the book.";
        alert.buttons = {"Yes", "No"};
        // Button 0 is "Yes". volumeForge is tested after the alert returns, because the finish
        // step resets it.
        if (platform_.alerts.RunModal(alert) == 0 && volumeForge) {
            quitConfirmed_.store(true);
            volumeForge->keepGoing().store(false);
        }
        return;
    }
    // Without a file name or a builder factory nothing is stored or started, and the title stays
    // as it is.
    if (fileNameTextField.stringValue().empty() || !makeEngine_) return;
    saveControlValues();
    // The store is written before the build; a failed write has warned and
    // the build goes on.
    platform_.defaults.Synchronize();

    UserDefaults& defaults = platform_.defaults;
    BuildOptions options;
    options.fileName = AbsolutePath(fileNameTextField.stringValue());
    options.linkBibleVerses = linkBibleVersesCheckBox.state() == 1;
    options.ignoreMissingImages = ignoreMissingImagesCheckBox.state() == 1;
    options.conditions = conditionsTextField.stringValue();
    // Pairs set for one build take the place of the stored ones. They are moved out, so the reset
    // is needed: otherwise the next build would find the optional still set and use the moved-from
    // arrays.
    if (replacementsForNextBuild) {
        options.replaceArray = std::move(replacementsForNextBuild->first);
        options.withArray = std::move(replacementsForNextBuild->second);
        replacementsForNextBuild.reset();
    } else {
        options.replaceArray = defaults.StringArrayForKey(kBuildReplaceArrayKey);
        options.withArray = defaults.StringArrayForKey(kBuildWithArrayKey);
    }

    goButton.setTitle("Quit");
    progressIndicator.startAnimation();
    // Assigning to a joinable std::thread would end the program, so the old worker is joined
    // before worker_ is reused.
    if (worker_.joinable()) worker_.join();  // the last build's thread has ended its run
    volumeForge = makeEngine_();
    // A Quit confirmed after the last build's final status report would still be set, and would
    // cancel this build at its first report.
    quitConfirmed_.store(false);
    building_ = true;
    // The worker gets its own copy of the options and so never reads the controls, which belong to
    // the main thread.
    worker_ = StartWorkerThread(
        [this, options = std::move(options)]() mutable { doGoInBackground(std::move(options)); });
}

void VolumeForgeWindowController::doGoInBackground(BuildOptions options) {
    BuildEngine& builder = *volumeForge;
    BuildRequest request;
    request.inputPath = options.fileName;
    request.banner = kBuildBanner;
    request.internalBuild = 1;
    if (options.conditions) {
        request.banner += "\nBuilt with conditions: ";
        request.banner += *options.conditions;
        const std::string& text = *options.conditions;
        size_t pos = 0;
        // Splits at single spaces and keeps the first of equal words. "A  B A" yields "A", an
        // empty word, "B" and "A" again, so the request gets A and B. Other white space stays
        // inside a word.
        while (pos <= text.size()) {
            size_t blank = text.find(' ', pos);
            if (blank == std::string::npos) blank = text.size();
            std::string word = text.substr(pos, blank - pos);
            if (!word.empty() && std::find(request.conditions.begin(), request.conditions.end(),
                                           word) == request.conditions.end())
                request.conditions.push_back(word);
            pos = blank + 1;
        }
    }
    // One array without the other gives no pairs, so both request lists then stay empty.
    if (options.replaceArray && options.withArray) {
        request.replaceStrings = *options.replaceArray;
        request.withStrings = *options.withArray;
    }
    request.wantTranslitResults = false;
    request.linkBibleVerses = options.linkBibleVerses;
    request.ignoreMissingImages = options.ignoreMissingImages;
    builder.SetUp(request);

    // Lives on this thread's stack, so the builder may use it only until Build returns.
    MyProgressDelegate delegate(this);
    int result = builder.Build(&delegate);
    // Waits for the finish step, which destroys the builder; the builder reference must not be
    // used after this line.
    platform_.mainQueue.Perform([this, result] { volumeForgeFinishedWithErrorCode(result); }, true);
}

void VolumeForgeWindowController::volumeForgeFinishedWithErrorCode(int code) {
    statusTextField.setStringValue("Done!");
    progressIndicator.stopAnimation();
    lastResult_ = code;
    // Taken first because volumeForge is reset below, and both the reader's notification and the
    // log path need it.
    std::string bookPath = volumeForge->GetBookFileName(volumeForge->inputPath());
    if (code == 0) {
        // Read from the store, not the box. This class stores the box only in saveControlValues,
        // so a change made during the build doesn't count for it.
        if (platform_.defaults.BoolForKey(kBuildSaveToLampstandKey)) {
            platform_.workspace.LaunchApplication("Lampstand.app");
            platform_.distributedNotifications.Post(kLoadAndOpenBookNotification,
                                                    {{"fileName", bookPath}});
        }
    } else {
        Alert alert;
        alert.messageText = BuildResultMessage(code);
        platform_.alerts.RunModal(alert);
        if (code != kCancelledCode) {
            // The log is looked for beside the book under the same name: "/a/book.ext" gives
            // "/a/book.log".
            std::string logPath = WithoutExtension(bookPath) + ".log";
            logSheet = DocAnalyzerResultsWindowController::factoryWithFile(
                platform_, logPath, "VolumeForge Log", "logfile");
            Rect screen = platform_.screen.mainScreenVisibleFrame.value_or(Rect{});
            Rect own = window().frame;
            Window& sheet = logSheet->window();
            // A 1440 by 900 screen and a 560 by 330 window give a width of max(432, 560) = 560 and
            // a height of max(675, 274) = 675. With no screen the rectangle is zero and the
            // window's own size decides.
            sheet.frame.width = std::max(0.3 * screen.width, own.width);
            sheet.frame.height = std::max(0.75 * screen.height, own.height - 56);
            platform_.application.beginSheet(sheet, window());
        }
    }
    volumeForge.reset();
    goButton.setTitle("Go!");
    // Cleared last, so building() and the destructor's wait count the build as running until its
    // result is shown and the builder is gone.
    building_ = false;
}

void VolumeForgeWindowController::updateStatusText(const std::string& text) {
    // Quit can clear keepGoing just before the build sets it at its start. This later report
    // clears it again, and the exchange makes that happen once for each confirmed Quit. The text
    // is then queued without waiting, so the build isn't held up by the display.
    if (!platform_.mainQueue.IsMainThread()) {
        // The build's thread: volumeForge was set before it started and is
        // cleared only after its result has been shown.
        if (quitConfirmed_.exchange(false) && volumeForge) volumeForge->keepGoing().store(false);
        platform_.mainQueue.Perform([this, text] { updateStatusText(text); }, false);
        return;
    }
    statusTextField.setStringValue(text);
    statusTextField.needsDisplay = true;
}

void VolumeForgeWindowController::showMessage(const std::string& text) {
    // Queued without waiting, so the build can go on while the alert is up.
    if (QueuedOnMainThread([this, text] { showMessage(text); })) return;
    ShowInformationalAlert(text);
}

}  // namespace vf

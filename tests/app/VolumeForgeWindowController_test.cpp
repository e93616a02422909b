/*
 * Runs the build window's controller against a scripted platform and a scripted builder, so that a
 * press of Go can be followed through to its status line, alert, log sheet and hand-off without
 * compiling a book. The build runs on its own thread and its reports go through the platform's
 * main queue, which the test thread drains with RunUntil until building() turns false. Checks on a
 * build's outcome therefore come after that drain. The script is shared by reference between test
 * and builder: tests fill it in before Go and read it back once the build has ended, while gates
 * hold the build at a known point when a test has to act in the middle of it.
 */
#include "app/VolumeForgeWindowController.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/PreferenceKeys.h"
#include "app/ReplacementsWindowController.h"
#include "app/platform/ScriptedPlatform.h"

namespace {

using vf::BuildRequest;
using vf::StringArray;
using vf::VolumeForgeWindowController;

// A latch the test opens once.
class Gate {
public:
    // The flag changes under the mutex, so a waiter cannot miss the notification between testing
    // the flag and going to sleep. The gate stays open, and a later Wait returns at once.
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers both a spurious wake-up and a gate that was opened before anyone
        // waited.
        opened_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// What a scripted build does, and what it was given.
struct BuildScript {
    std::vector<std::string> statuses = {"Reading Input File", "Pass One"};
    std::vector<std::string> messages;
    int result = 0;
    // A gate left null is skipped. A test that sets one has to open it before it drains the queue,
    // or the build never finishes and RunUntil has nothing to end it.
    Gate* startGate = nullptr;  // Build waits here before it sets its flag
    Gate* midGate = nullptr;    // and here after its first status
    // The controller's volumeForge is null again after a build, so the request is copied here,
    // where a test can still read it.
    BuildRequest request;       // filled by SetUp
    int builds = 0;
};

// The builder seam: scripted reports and result; a cleared flag ends the
// build with 10 as the compiler's does.
class ScriptedEngine : public vf::BuildEngine {
public:
    // Keeps a reference, so the script has to outlive the engine and the build thread that uses
    // it.
    explicit ScriptedEngine(BuildScript& script) : script_(script) {}
    std::atomic<bool>& keepGoing() override { return keepGoing_; }
    void SetUp(const BuildRequest& request) override {
        script_.request = request;
        inputPath_ = request.inputPath;
    }
    // The flag is tested after each status and not again later. A build stopped at its first
    // status therefore reports nothing more: it skips the remaining statuses and the messages, and
    // returns 10 in place of the scripted result.
    int Build(vf::MyProgressDelegate* delegate) override {
        ++script_.builds;
        if (script_.startGate) script_.startGate->Wait();
        // This overwrites a clear made before Build began. An early Quit holds only if the flag is
        // cleared again between this store and the test that follows the first status.
        keepGoing_.store(true);  // as the compiler's Build does at its start
        for (size_t i = 0; i < script_.statuses.size(); ++i) {
            delegate->UpdateStatusText(script_.statuses[i].c_str());
            // The wait sits between the report and the test of the flag, so a Quit confirmed while
            // the build is held here is seen as soon as the gate opens.
            if (i == 0 && script_.midGate) script_.midGate->Wait();
            if (!keepGoing_.load()) return 10;
        }
        for (const std::string& m : script_.messages) delegate->ShowMessage(m.c_str());
        return script_.result;
    }
    const std::string& inputPath() const override { return inputPath_; }
    std::string GetBookFileName(const std::string& path) const override {
        // Cuts at the last dot only: "/books/my.book.htm" becomes "/books/my.book.cvm". A path
        // with no dot just gains the ending.
        size_t dot = path.rfind('.');
        return (dot == std::string::npos ? path : path.substr(0, dot)) + ".cvm";
    }

private:
    BuildScript& script_;
    std::atomic<bool> keepGoing_{false};
    std::string inputPath_;
};

// Members are destroyed in reverse order, so the controller, declared last, goes before the script
// and the platform it works with. Keep that order when adding members.
class BuildWindow : public ::testing::Test {
protected:
    void SetUp() override {
        platform.screen.mainScreenVisibleFrame = vf::Rect{0, 0, 1000, 800};
        controller = VolumeForgeWindowController::factoryWithTitle(
            platform.platform(), "VolumeForge",
            [this] { return std::make_unique<ScriptedEngine>(script); });
    }
    // Presses Go! and runs the main thread until the result has been shown.
    void Build() {
        controller->onGoButton();
        // A failed assertion leaves this helper only; the calling test carries on with its own
        // checks.
        ASSERT_TRUE(controller->building());
        platform.mainQueue.RunUntil([this] { return !controller->building(); });
    }

    vf::ScriptedPlatform platform;
    BuildScript script;
    std::unique_ptr<VolumeForgeWindowController> controller;
};

TEST_F(BuildWindow, LoadingShowsTheStoredValues) {
    platform.defaults.SetString(vf::kBuildFileNameKey, "/books/a.htm");
    platform.defaults.SetBool(vf::kBuildLinkBibleVersesKey, true);
    platform.defaults.SetBool(vf::kBuildSaveToLampstandKey, false);
    platform.defaults.SetString(vf::kBuildConditionsKey, "LARGE PRINT");
    platform.defaults.SetStringArray(vf::kBuildReplaceArrayKey, {"a", "c"});
    platform.defaults.SetStringArray(vf::kBuildWithArrayKey, {"b", ""});
    // This second controller is made after the values are stored, so it starts from them. It can
    // do without an engine factory because no build is started.
    auto window =
        VolumeForgeWindowController::factoryWithTitle(platform.platform(), "VolumeForge", nullptr);
    EXPECT_EQ(window->window().title, "VolumeForge");
    EXPECT_EQ(window->fileNameTextField.stringValue(), "/books/a.htm");
    EXPECT_EQ(window->linkBibleVersesCheckBox.state(), 1);
    EXPECT_EQ(window->ignoreMissingImagesCheckBox.state(), 0);
    EXPECT_EQ(window->saveToLampstandCheckBox.state(), 0);
    EXPECT_EQ(window->conditionsTextField.stringValue(), "LARGE PRINT");
    // Pairs are joined with "; ", and an empty replacement is still shown, as a pair of quotes
    // with nothing between them.
    EXPECT_EQ(window->replacementsTextField.stringValue(), "'a'\u2B05'b'; 'c'\u2B05''");
    EXPECT_EQ(window->goButton.title(), "Go!");
    EXPECT_EQ(window->statusTextField.stringValue(), "");
    // The registered defaults answer for what is not stored.
    EXPECT_FALSE(platform.defaults.BoolForKey(vf::kBuildIgnoreMissingImagesKey));
    // Looks at the registered layer alone, which still holds true although false was stored above.
    // The optional is tested before it is dereferenced.
    EXPECT_TRUE(platform.defaults.RegisteredValue(vf::kBuildSaveToLampstandKey) &&
                std::get<bool>(*platform.defaults.RegisteredValue(vf::kBuildSaveToLampstandKey)));
}

TEST_F(BuildWindow, FreshDefaultsOpenInTheReader) {
    controller->window();
    // Nothing has been stored here, so the checked box comes from the registered default of true.
    EXPECT_EQ(controller->saveToLampstandCheckBox.state(), 1);
    EXPECT_EQ(controller->fileNameTextField.stringValue(), "");
    EXPECT_EQ(controller->replacementsTextField.stringValue(), "");
}

// Each result code against the status line, the alert, the log sheet, the
// hand-off to the reader and the Go button.
TEST_F(BuildWindow, ResultCodes) {
    // Code 0 appears twice, to show that the hand-off also depends on the check box. Code 10 has
    // an alert but no log sheet, and 16 and -1 fall outside the known codes.
    struct Case {
        int code;
        bool openInReader;
        const char* alert;  // null: none
        bool sheet;
    } cases[] = {
        {0, true, nullptr, false},
        {0, false, nullptr, false},
        {1, true, "No file was selected, or there was an error opening the file.", true},
        {10, true, "The build was terminated early at your request.", false},
        {11, true,
         "Failed to copy the book to Lampstand. You can try doing so manually if this problem "
         "persists.",
         true},
        {12, true, "There was an HTML syntax error while parsing the book. See the log file.",
         true},
        {14, true, "There was a problem building your book. See the log file for details.", true},
        {16, true, "Unknown error code: 16", true},
        {-1, true, "Unknown error code: -1", true},
    };
    for (const Case& c : cases) {
        // Alerts, workspace calls and posted notifications pile up in a platform, so each case
        // gets a fresh one. Platform and script are declared before the window so that they
        // outlive it.
        vf::ScriptedPlatform p;
        p.screen.mainScreenVisibleFrame = vf::Rect{0, 0, 1000, 800};
        BuildScript s;
        s.result = c.code;
        auto window = VolumeForgeWindowController::factoryWithTitle(
            p.platform(), "VolumeForge", [&s] { return std::make_unique<ScriptedEngine>(s); });
        // The extra dot in the name shows that only the last extension is replaced, both for the
        // log and for the compiled book.
        window->fileNameTextField.setStringValue("/books/my.book.htm");
        window->saveToLampstandCheckBox.setState(c.openInReader ? 1 : 0);
        window->onGoButton();
        // The result is shown through the main queue, which this thread has not run yet, so the
        // running state can be checked here however quickly the build thread finishes.
        EXPECT_EQ(window->goButton.title(), "Quit");
        EXPECT_TRUE(window->progressIndicator.animating());
        p.mainQueue.RunUntil([&] { return !window->building(); });

        SCOPED_TRACE(c.code);
        // The status line ends this way for each code in the table, failures and a stopped build
        // included; the alert is what tells them apart.
        EXPECT_EQ(window->statusTextField.stringValue(), "Done!");
        EXPECT_FALSE(window->progressIndicator.animating());
        EXPECT_EQ(window->goButton.title(), "Go!");
        EXPECT_EQ(window->volumeForge, nullptr);
        EXPECT_EQ(window->lastResult(), c.code);
        std::vector<vf::Alert> alerts = p.alerts.Shown();
        if (c.alert) {
            // Stops the test here if the count is wrong, since the checks below index the first
            // alert.
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].messageText, c.alert);
            EXPECT_EQ(alerts[0].style, vf::AlertStyle::kWarning);
            EXPECT_TRUE(alerts[0].buttons.empty());
        } else {
            EXPECT_TRUE(alerts.empty());
        }
        if (c.sheet) {
            ASSERT_NE(window->logSheet, nullptr);
            vf::Window& sheet = window->logSheet->window();
            EXPECT_EQ(sheet.title, "VolumeForge Log");
            EXPECT_EQ(window->logSheet->helpTopic, "logfile");
            EXPECT_EQ(window->logSheet->filename, "/books/my.book.log");
            EXPECT_EQ(sheet.sheetParent, &window->window());
            EXPECT_EQ(sheet.frame.width, 560);   // the window is wider than 0.3 x 1000
            EXPECT_EQ(sheet.frame.height, 600);  // 0.75 x 800 is above 330 - 56
        } else {
            EXPECT_EQ(window->logSheet, nullptr);
        }
        // Both conditions are needed: the build succeeded and the box is checked. The notification
        // then carries the name of the compiled book, not of the input file.
        bool handedOff = c.code == 0 && c.openInReader;
        EXPECT_EQ(p.workspace.calls, handedOff ? std::vector<std::string>{"launch Lampstand.app"}
                                               : std::vector<std::string>{});
        if (handedOff) {
            ASSERT_EQ(p.distributed.Posted().size(), 1u);
            EXPECT_EQ(p.distributed.Posted()[0].name,
                      "com.corvanth.Lampstand.LoadAndOpenBookDistributedNotification");
            EXPECT_EQ(p.distributed.Posted()[0].userInfo,
                      (vf::UserInfo{{"fileName", "/books/my.book.cvm"}}));
        } else {
            EXPECT_TRUE(p.distributed.Posted().empty());
        }
    }
}

// Without a screen the sheet is as large as the window allows.
TEST_F(BuildWindow, TheLogSheetWithoutAScreen) {
    platform.screen.mainScreenVisibleFrame.reset();
    // One of the codes that bring up the log sheet, as the table in ResultCodes shows.
    script.result = 14;
    controller->fileNameTextField.setStringValue("/b/x.htm");
    Build();
    ASSERT_NE(controller->logSheet, nullptr);
    EXPECT_EQ(controller->logSheet->window().frame.width, 560);
    // This is 274, against 600 for the same window when the 800 high screen is known.
    EXPECT_EQ(controller->logSheet->window().frame.height, 330 - 56);
}

TEST_F(BuildWindow, GoHandsTheBuilderItsOptions) {
    controller->fileNameTextField.setStringValue("/books/b.htm");
    controller->linkBibleVersesCheckBox.setState(1);
    // Splitting drops empty pieces and repeats and keeps the order of first appearance, so this
    // text yields LARGE and PRINT. The banner quotes the text untouched, with its spaces and the
    // second LARGE.
    controller->conditionsTextField.setStringValue("  LARGE  PRINT LARGE ");
    // The pairs are stored after the controller was made, so the build has to pick them up from
    // the defaults when Go is pressed.
    platform.defaults.SetStringArray(vf::kBuildReplaceArrayKey, {"x", "y"});
    platform.defaults.SetStringArray(vf::kBuildWithArrayKey, {"1", "2"});
    Build();
    const BuildRequest& r = script.request;
    EXPECT_EQ(r.inputPath, "/books/b.htm");
    EXPECT_EQ(r.banner,
              std::string(vf::kBuildBanner) + "\nBuilt with conditions:   LARGE  PRINT LARGE ");
    EXPECT_EQ(r.conditions, (std::vector<std::string>{"LARGE", "PRINT"}));
    EXPECT_EQ(r.replaceStrings, (StringArray{"x", "y"}));
    EXPECT_EQ(r.withStrings, (StringArray{"1", "2"}));
    EXPECT_EQ(r.internalBuild, 1);
    EXPECT_FALSE(r.wantTranslitResults);
    EXPECT_TRUE(r.linkBibleVerses);
    EXPECT_FALSE(r.ignoreMissingImages);
}

TEST_F(BuildWindow, AnEmptyConditionFieldStillAddsTheBannerLine) {
    controller->fileNameTextField.setStringValue("/books/b.htm");
    Build();
    EXPECT_EQ(script.request.banner, std::string(vf::kBuildBanner) + "\nBuilt with conditions: ");
    EXPECT_TRUE(script.request.conditions.empty());
}

// The controls are stored, the store is written, and only then does the build
// start; the path becomes absolute on its way.
TEST_F(BuildWindow, GoStoresTheControlsFirst) {
    controller->window();
    controller->fileNameTextField.setStringValue("relative/b.htm");
    controller->ignoreMissingImagesCheckBox.setState(1);
    controller->conditionsTextField.setStringValue("A");
    controller->fileNameTextField.performAction();  // Return in the path field
    platform.mainQueue.RunUntil([this] { return !controller->building(); });
    // The list is compared exactly: the five settings in this order, then one synchronize, and no
    // further call by the time the build has ended. Go does not write the replacement arrays. A
    // new stored setting has to be added here in its place.
    EXPECT_EQ(
        platform.defaults.Calls(),
        (std::vector<std::string>{"set " + std::string(vf::kBuildFileNameKey),
                                  "set " + std::string(vf::kBuildLinkBibleVersesKey),
                                  "set " + std::string(vf::kBuildIgnoreMissingImagesKey),
                                  "set " + std::string(vf::kBuildSaveToLampstandKey),
                                  "set " + std::string(vf::kBuildConditionsKey), "synchronize"}));
    std::string path = *platform.defaults.StringForKey(vf::kBuildFileNameKey);
    EXPECT_EQ(path.front(), '/');
    // The expected tail is 15 characters long. Comparing only the tail keeps the test independent
    // of the directory it runs in.
    EXPECT_EQ(path.substr(path.size() - 15), "/relative/b.htm");
    EXPECT_EQ(script.request.inputPath, path);
    EXPECT_TRUE(platform.defaults.BoolForKey(vf::kBuildIgnoreMissingImagesKey));
}

TEST_F(BuildWindow, AnEmptyPathDoesNothing) {
    controller->window();
    controller->fileNameTextField.performAction();
    EXPECT_FALSE(controller->building());
    EXPECT_EQ(script.builds, 0);
    // An empty path is turned down before the controls are stored, so the defaults see no call.
    EXPECT_TRUE(platform.defaults.Calls().empty());
    EXPECT_EQ(controller->goButton.title(), "Go!");
}

TEST_F(BuildWindow, ReportsArriveOnTheMainThread) {
    script.statuses = {"Reading Input File", "Pass Two"};
    // The first text holds a valid two-byte UTF-8 sequence; the byte FF in the second cannot occur
    // in UTF-8.
    script.messages = {"Caf\xC3\xA9 done", "bad \xFF text"};
    std::vector<std::string> shown;
    controller->window();
    // Set after the window is loaded, so the list holds only the texts the build brings.
    controller->statusTextField.SetObserver([&](const std::string& s) { shown.push_back(s); });
    controller->fileNameTextField.setStringValue("/b/x.htm");
    Build();
    // The last text comes from the controller; the other two are the scripted statuses.
    EXPECT_EQ(shown, (std::vector<std::string>{"Reading Input File", "Pass Two", "Done!"}));
    std::vector<vf::Alert> alerts = platform.alerts.Shown();
    ASSERT_EQ(alerts.size(), 1u);  // the text that is not UTF-8 shows nothing
    EXPECT_EQ(alerts[0].messageText, "Caf\xC3\xA9 done");
    EXPECT_EQ(alerts[0].style, vf::AlertStyle::kInformational);
    // Every report went through the queue without waiting; the result waited.
    std::vector<std::string> calls = platform.mainQueue.Calls();
    // Three posts stand for two statuses and one message: the message that is not UTF-8 is dropped
    // before it reaches the queue. The final wait holds the build thread until the main thread has
    // dealt with the result.
    EXPECT_EQ(calls, (std::vector<std::string>{"post", "post", "post", "wait"}));
}

// Quit, then No: the build goes on. Quit, then Yes: it ends with 10, its
// alert, and no log.
TEST_F(BuildWindow, QuitAsksFirst) {
    // An answer is the index of the button pressed, in the order the alert lists them: 0 is Yes
    // and 1 is No.
    for (int answer : {1, 0}) {
        vf::ScriptedPlatform p;
        BuildScript s;
        Gate mid;
        // Holds the build after its first status, so it is certain to be running still when Quit
        // is pressed.
        s.midGate = &mid;
        s.result = 0;
        auto window = VolumeForgeWindowController::factoryWithTitle(
            p.platform(), "VolumeForge", [&s] { return std::make_unique<ScriptedEngine>(s); });
        window->fileNameTextField.setStringValue("/b/x.htm");
        window->saveToLampstandCheckBox.setState(0);
        window->onGoButton();
        // The answer has to be queued before the click, because the alert is shown and answered
        // inside performClick.
        p.alerts.Answer({answer});
        window->goButton.performClick();  // "Quit"
        std::vector<vf::Alert> alerts = p.alerts.Shown();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].messageText, "Are you sure you want to quit building this book?");
        EXPECT_EQ(alerts[0].informativeText,
                  "Select 'Yes' to stop building the book or 'No' to continue building the book.");
        EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Yes", "No"}));
        EXPECT_TRUE(window->building());  // a Quit only clears the flag
        mid.Open();
        p.mainQueue.RunUntil([&] { return !window->building(); });
        // After Yes the flag is already clear when the gate opens, so the build returns 10. After
        // No it goes through its second status and returns the scripted 0.
        EXPECT_EQ(window->lastResult(), answer == 0 ? 10 : 0);
        // Yes gives two alerts, the question and the notice that the build was terminated. No
        // gives the question alone, since a build that ends with 0 shows none.
        EXPECT_EQ(p.alerts.Shown().size(), answer == 0 ? 2u : 1u);
        EXPECT_EQ(window->logSheet, nullptr);
    }
}

// A Quit confirmed before the build has set its flag (it sets it at its
// start) still stops it, at its first status report.
TEST_F(BuildWindow, QuitBeforeTheFirstReport) {
    Gate start;
    // Holds the build before it sets its flag, which makes the order of events in this test
    // certain.
    script.startGate = &start;
    script.result = 0;
    controller->fileNameTextField.setStringValue("/b/x.htm");
    controller->onGoButton();
    ASSERT_NE(controller->volumeForge, nullptr);  // made before the thread started
    platform.alerts.Answer({0});
    // The same method serves both uses of the button: while a build is running, a second call asks
    // whether to quit.
    controller->onGoButton();
    EXPECT_FALSE(controller->volumeForge->keepGoing().load());
    // From here Build sets the flag to true over the clear just checked. The 10 below shows that
    // the confirmed Quit outlasts that.
    start.Open();
    platform.mainQueue.RunUntil([this] { return !controller->building(); });
    EXPECT_EQ(controller->lastResult(), 10);
    // The scripted result was 0, but the stopped build returned 10, so no book is handed to the
    // reader.
    EXPECT_TRUE(platform.distributed.Posted().empty());
}

TEST_F(BuildWindow, TheSummaryShowsPairsOnlyWhenTheyPair) {
    controller->window();
    // A marker text: if it is still there after the call, the summary left the field alone.
    controller->replacementsTextField.setStringValue("earlier");
    platform.defaults.SetStringArray(vf::kBuildReplaceArrayKey, {"a", "b", "c"});
    platform.defaults.SetStringArray(vf::kBuildWithArrayKey, {"1", "2"});
    controller->showReplacementsSummary();
    EXPECT_EQ(controller->replacementsTextField.stringValue(), "earlier");
    // Three strings against none do not pair either, so the marker text stays.
    platform.defaults.RemoveObjectForKey(vf::kBuildWithArrayKey);  // the registered []
    controller->showReplacementsSummary();
    EXPECT_EQ(controller->replacementsTextField.stringValue(), "earlier");
    // Now both arrays hold three entries. An empty replacement counts as an entry, so the summary
    // is written.
    platform.defaults.SetStringArray(vf::kBuildWithArrayKey, {"1", "", "3"});
    controller->showReplacementsSummary();
    EXPECT_EQ(controller->replacementsTextField.stringValue(),
              "'a'\u2B05'1'; 'b'\u2B05''; 'c'\u2B05'3'");
    // Two empty arrays do pair, with nothing to show, so the field is cleared instead of being
    // left as it was.
    platform.defaults.SetStringArray(vf::kBuildReplaceArrayKey, {});
    platform.defaults.SetStringArray(vf::kBuildWithArrayKey, {});
    controller->showReplacementsSummary();
    EXPECT_EQ(controller->replacementsTextField.stringValue(), "");
}

// The editor runs modally on the stored pairs; Done stores what it shows,
// closing it leaves them.
TEST_F(BuildWindow, TheReplacementsEditor) {
    platform.defaults.SetStringArray(vf::kBuildReplaceArrayKey, {"old"});
    platform.defaults.SetStringArray(vf::kBuildWithArrayKey, {"new"});
    controller->window();
    bool wasModal = false;
    // Stands in for the user while the editor is modal. An assertion that fails in here leaves the
    // handler only, not the test.
    platform.application.modalHandler = [&](vf::Window& window) {
        // The editor is its window's delegate, which is how the handler gets from the window it is
        // given to the editor's fields.
        auto* editor = dynamic_cast<vf::ReplacementsWindowController*>(window.delegate);
        ASSERT_NE(editor, nullptr);
        wasModal = platform.application.modalWindow() == &window;
        EXPECT_EQ(editor->replaceThis[0].stringValue(), "old");
        // Rows 1 and 2 stay blank. The arrays checked below have two entries, so Done closes such
        // gaps and does not store empty pairs for them.
        editor->replaceThis[3].setStringValue("x");
        editor->withThis[3].setStringValue("y");
        editor->doneButton.performClick();
    };
    controller->replacementsButton.performClick();
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(platform.defaults.StringArrayForKey(vf::kBuildReplaceArrayKey),
              (StringArray{"old", "x"}));
    EXPECT_EQ(platform.defaults.StringArrayForKey(vf::kBuildWithArrayKey),
              (StringArray{"new", "y"}));
    // The summary is brought up to date by the time the click returns, with no further call from
    // the test.
    EXPECT_EQ(controller->replacementsTextField.stringValue(), "'old'\u2B05'new'; 'x'\u2B05'y'");

    platform.application.modalHandler = [](vf::Window& window) {
        auto* editor = dynamic_cast<vf::ReplacementsWindowController*>(window.delegate);
        editor->replaceThis[0].setStringValue("changed");  // then closed without Done
    };
    controller->onReplacements();
    EXPECT_EQ(platform.defaults.StringArrayForKey(vf::kBuildReplaceArrayKey),
              (StringArray{"old", "x"}));
}

TEST_F(BuildWindow, BrowseFillsThePathAndStoresIt) {
    controller->window();
    // One answer is used for each panel, in order: first a chosen file, then nothing, which stands
    // for Cancel.
    platform.openPanel.answers.push_back(std::vector<std::string>{"/books/chosen.htm"});
    platform.openPanel.answers.push_back(std::nullopt);
    controller->browseButton.performClick();
    EXPECT_EQ(controller->fileNameTextField.stringValue(), "/books/chosen.htm");
    // Browsing stores the path straight away, without waiting for Go.
    EXPECT_EQ(platform.defaults.StringForKey(vf::kBuildFileNameKey), "/books/chosen.htm");
    controller->onBrowseButton();  // cancelled: nothing changes
    EXPECT_EQ(controller->fileNameTextField.stringValue(), "/books/chosen.htm");
    // The cancelled panel is counted too. The assertion also guards the index below.
    ASSERT_EQ(platform.openPanel.shown.size(), 2u);
    const vf::OpenPanelOptions& o = platform.openPanel.shown[0];
    EXPECT_EQ(o.allowedFileTypes, (std::vector<std::string>{"htm", "html", "txt"}));
    EXPECT_TRUE(o.allowsOtherFileTypes);
    EXPECT_TRUE(o.canChooseFiles);
    EXPECT_FALSE(o.canChooseDirectories);
    EXPECT_FALSE(o.allowsMultipleSelection);
}

TEST_F(BuildWindow, HelpAndOneBuildsPairs) {
    controller->helpButton.performClick();
    ASSERT_EQ(platform.notifications.Posted().size(), 1u);
    EXPECT_EQ(platform.notifications.Posted()[0].name, "ShowHelpTopic");
    EXPECT_EQ(platform.notifications.Posted()[0].userInfo,
              (vf::UserInfo{{"topic", "volumeforge"}}));

    platform.defaults.SetStringArray(vf::kBuildReplaceArrayKey, {"stored"});
    // The empty string gives the stored entry a partner, so that both arrays have the same length.
    platform.defaults.SetStringArray(vf::kBuildWithArrayKey, {""});
    controller->fileNameTextField.setStringValue("/b/x.htm");
    // These pairs take the place of the stored ones for a single build. The first Build uses
    // "given"; the second, with nothing set again, goes back to "stored", which the first left
    // unchanged.
    controller->replacementsForNextBuild = {{"given"}, {"for once"}};
    Build();
    EXPECT_EQ(script.request.replaceStrings, StringArray{"given"});
    Build();
    EXPECT_EQ(script.request.replaceStrings, StringArray{"stored"});
}

TEST(BuildResultMessage, EveryCode) {
    EXPECT_EQ(vf::BuildResultMessage(2), "Could not open the log file for writing.");
    EXPECT_EQ(vf::BuildResultMessage(15),
              "There was an error creating a substorage for static Bible reference database "
              "files.");
    // Success has no message of its own, so 0 is treated like a code that is not in the list.
    EXPECT_EQ(vf::BuildResultMessage(0), "Unknown error code: 0");
    EXPECT_EQ(vf::BuildResultMessage(-7), "Unknown error code: -7");
    // Each code from 1 to 15 needs its own text. The code is streamed into the failure message,
    // since the loop alone would not show which one failed.
    for (long code = 1; code <= 15; ++code)
        EXPECT_EQ(vf::BuildResultMessage(code).find("Unknown"), std::string::npos) << code;
}

TEST(MyProgressDelegate, NothingWithoutAControllerOrUTF8) {
    // With no controller to forward to, both calls must return without doing anything.
    vf::MyProgressDelegate delegate(nullptr);
    delegate.UpdateStatusText("text");
    delegate.ShowMessage("text");
    vf::ScriptedPlatform p;
    // The factory is null because this test reports through the delegate directly and never starts
    // a build.
    VolumeForgeWindowController window(p.platform(), nullptr);
    window.window();
    vf::MyProgressDelegate forwarding(&window);
    // An overlong encoding of the zero character, which is not valid UTF-8. The report is dropped
    // and the field stays empty.
    forwarding.UpdateStatusText("\xC0\x80");
    EXPECT_EQ(window.statusTextField.stringValue(), "");
    forwarding.UpdateStatusText("Pass Three");
    // No RunUntil is needed first: a report made on this thread is on show by the time the call
    // returns.
    EXPECT_EQ(window.statusTextField.stringValue(), "Pass Three");
    EXPECT_TRUE(window.statusTextField.needsDisplay);
    // A null text is ignored and does not bring up an empty alert.
    forwarding.ShowMessage(nullptr);
    EXPECT_TRUE(p.alerts.Shown().empty());
}

}  // namespace

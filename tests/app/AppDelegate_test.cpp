/*
 * Drives AppDelegate against a scripted platform and fake windows, then reads back what it did.
 * The fakes add a line to a shared log when called, so a test can compare a whole sequence and its
 * order, while the platform keeps the alerts, panels, log lines and preferences. What the delegate
 * will ask for is set up first: switches before launch, open panel answers before an export. The
 * Delegate fixture makes a delegate but does not launch it, so a test that depends on launching
 * calls that step itself. DelegateWithResources adds a folder of samples and credits.
 */
#include "app/AppDelegate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <string>
#include <vector>

#include "app/PreferenceKeys.h"
#include "app/platform/ScriptedPlatform.h"
#include "tests/support/ScratchDir.h"

namespace {

using vf::AppDelegate;
using vf::ExportSamplesResult;
using vftest::ReadText;
using vftest::ScratchDir;
using vftest::WriteText;

// Records the calls a tool window gets.
class FakeTool : public vf::ToolWindowController {
public:
    // The log is held by reference and belongs to the test, so it must outlive the window. The
    // name is the title the delegate passes to the factory, which tells two tools from the same
    // factory apart in the log.
    FakeTool(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    void showWindow() override {
        visible = true;
        log_.push_back("show " + name_);
    }
    bool isWindowVisible() override { return visible; }
    bool visible = false;

protected:
    std::vector<std::string>& log_;
    std::string name_;
};

// Stands in for the Verse Linker window with answers a test can change. The index given to Can
// follows the order of the menu tags, 0 for 1010 up to 6 for 1016, and the answers alternate so
// that a tag wired to its neighbour's button shows. The reply is kLater at first, which differs
// from the kNow expected when no window is open.
class FakeVerseLinker : public vf::VerseLinkerWindowCommands {
public:
    explicit FakeVerseLinker(std::vector<std::string>& log) : log_(log) {}
    void showWindow() override {
        visible = true;
        log_.push_back("show VerseLinker");
    }
    bool isWindowVisible() override { return visible; }
    bool Can(int i) { return allowed[i]; }
    void Did(const char* what) { log_.push_back(what); }
    bool canUseThisButton() override { return Can(0); }
    bool canRestoreLastTagButton() override { return Can(1); }
    bool canRestoreMyLastButton() override { return Can(2); }
    bool canAcceptButton() override { return Can(3); }
    bool canSkipButton() override { return Can(4); }
    bool canAsChapterButton() override { return Can(5); }
    bool canUndoButton() override { return Can(6); }
    void onUseThisButton(vf::MenuItem*) override { Did("use this"); }
    void onRestoreLastTagButton(vf::MenuItem*) override { Did("restore last tag"); }
    void onRestoreMyLastButton(vf::MenuItem*) override { Did("restore my last"); }
    void onAcceptButton(vf::MenuItem*) override { Did("accept"); }
    void onSkipButton(vf::MenuItem*) override { Did("skip"); }
    void onAsChapterButton(vf::MenuItem*) override { Did("as chapter"); }
    void onUndoButton(vf::MenuItem*) override { Did("undo"); }
    vf::TerminateReply okToQuit() override { return reply; }
    bool visible = false;
    bool allowed[7] = {true, false, true, false, true, false, true};
    vf::TerminateReply reply = vf::TerminateReply::kLater;

private:
    std::vector<std::string>& log_;
};

// Logs showing the window and choosing a topic as separate lines, so a test can see that the
// window is opened before the topic is set.
class FakeHelp : public vf::HelpViewerWindow {
public:
    explicit FakeHelp(std::vector<std::string>& log) : log_(log) {}
    void showWindow() override { log_.push_back("show Help"); }
    bool isWindowVisible() override { return true; }
    void showHelpTopic(const std::string& topic) override { log_.push_back("topic " + topic); }

private:
    std::vector<std::string>& log_;
};

// Offers one switch, whether an update is running; the menu's title and enabled state are expected
// to follow it. The check itself does nothing, as the tests look at the menu item and do not start
// an update.
class FakeUpdater : public vf::Updater {
public:
    bool updateInProgress() const override { return inProgress; }
    void checkForUpdates(vf::MenuItem*) override {}
    bool inProgress = false;
};

// Leaves target and action unset, which is what the update item's first repair message reports.
vf::MenuItem Item(int tag) {
    vf::MenuItem item;
    item.tag = tag;
    item.title = "item";
    return item;
}

// Holds a delegate with its platform and log. The delegate is declared last and so destroyed
// first, while the platform it was given and the log its windows write to still exist.
class Delegate : public ::testing::Test {
protected:
    explicit Delegate(std::string resources = "") : platform(std::move(resources)) {}
    void SetUp() override {
        vf::ToolWindowFactories factories;
        factories.docAnalyzer = [this](const std::string& title) {
            return std::make_unique<FakeTool>(log, title);
        };
        // One factory serves both tools, since the title it receives is enough to tell their
        // windows apart.
        factories.dumpCVM = factories.docAnalyzer;
        factories.verseLinker = [this](const std::string&) {
            auto linker = std::make_unique<FakeVerseLinker>(log);
            // The raw pointer is taken before ownership goes to the delegate, so a test can change
            // the fake's answers later. It is valid only while the delegate keeps that window, and
            // null until the window is first made.
            verseLinker = linker.get();
            return linker;
        };
        factories.helpViewer = [this] { return std::make_unique<FakeHelp>(log); };
        delegate = std::make_unique<AppDelegate>(platform.platform(), nullptr, factories);
    }

    vf::ScriptedPlatform platform;
    std::vector<std::string> log;
    FakeVerseLinker* verseLinker = nullptr;
    std::unique_ptr<AppDelegate> delegate;
};

// The tool windows write into the application's own record, so the order of
// opening and activating shows.
TEST(AppDelegateLaunch, OpensTheWindowsWhoseSwitchIsOn) {
    // The four switches, then the calls expected in order. The analyzer and the linker open before
    // the application is activated and DumpCVM after it. The VolumeForge window does not come from
    // these factories and leaves no line, so the second case expects "activate" alone and its
    // window is checked through the controller.
    struct Case {
        bool build, analyzer, linker, dump;
        std::vector<std::string> calls;
    } cases[] = {
        {false, false, false, false, {"activate"}},
        {true, false, false, false, {"activate"}},
        {false,
         true,
         true,
         true,
         {"show DocAnalyzer", "show VerseLinker", "activate", "show DumpCVM"}},
    };
    for (const Case& c : cases) {
        vf::ScriptedPlatform p;
        std::vector<std::string>& calls = p.application.calls;
        vf::ToolWindowFactories factories;
        factories.docAnalyzer = [&calls](const std::string& title) {
            return std::make_unique<FakeTool>(calls, title);
        };
        factories.dumpCVM = factories.docAnalyzer;
        factories.verseLinker = [&calls](const std::string&) {
            return std::make_unique<FakeVerseLinker>(calls);
        };
        // All four are set, the false ones too: the VolumeForge switch is on by default, so
        // leaving it out would open that window in the cases that expect none.
        p.defaults.SetBool(vf::kVolumeForgeAtLaunchKey, c.build);
        p.defaults.SetBool(vf::kDocAnalyzerAtLaunchKey, c.analyzer);
        p.defaults.SetBool(vf::kVerseLinkerAtLaunchKey, c.linker);
        p.defaults.SetBool(vf::kDumpCVMAtLaunchKey, c.dump);
        AppDelegate app(p.platform(), nullptr, factories);
        app.applicationDidFinishLaunching();
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(app.volumeForgeWindowController != nullptr, c.build);
        if (c.build) {
            EXPECT_TRUE(app.volumeForgeWindowController->window().visible);
        }
    }
}

TEST_F(Delegate, LaunchDefaultsAreRegistered) {
    // Nothing has been stored, so the values read below are the defaults in force after launch:
    // VolumeForge on, the three tools off.
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(platform.defaults.BoolForKey(vf::kVolumeForgeAtLaunchKey));
    EXPECT_FALSE(platform.defaults.BoolForKey(vf::kDocAnalyzerAtLaunchKey));
    EXPECT_FALSE(platform.defaults.BoolForKey(vf::kVerseLinkerAtLaunchKey));
    EXPECT_FALSE(platform.defaults.BoolForKey(vf::kDumpCVMAtLaunchKey));
    ASSERT_NE(delegate->volumeForgeWindowController, nullptr);
    EXPECT_EQ(delegate->volumeForgeWindowController->window().title, "VolumeForge");
    EXPECT_TRUE(delegate->volumeForgeWindowController->window().visible);
}

// Each window is made once and shown again as it was.
TEST_F(Delegate, WindowsAreMadeOnceAndKept) {
    delegate->onNewDocAnalyzerWindow();
    // Comparing addresses shows that the second call shows the same window; a new one would log
    // the same line and go unnoticed.
    auto* first = delegate->docAnalyzerWindowController.get();
    delegate->onNewDocAnalyzerWindow();
    EXPECT_EQ(delegate->docAnalyzerWindowController.get(), first);
    EXPECT_EQ(log, (std::vector<std::string>{"show DocAnalyzer", "show DocAnalyzer"}));
    delegate->onPreferences();
    auto* preferences = delegate->preferencesWindowController.get();
    // Done puts the window away but must not drop its controller, which the next call shows again.
    // Only termination lets it go, as the last check here shows.
    delegate->preferencesWindowController->onDoneButton();
    delegate->onPreferences();
    EXPECT_EQ(delegate->preferencesWindowController.get(), preferences);
    EXPECT_TRUE(preferences->window().visible);
    delegate->applicationWillTerminate();
    EXPECT_EQ(delegate->preferencesWindowController, nullptr);
}

TEST_F(Delegate, HelpTopicsOpenTheHelpWindow) {
    delegate->finishLaunchingForCommand();
    // A notification without a topic must do nothing at all: the log stays empty, so not even the
    // help window is opened.
    platform.notifications.Post("ShowHelpTopic", {});
    EXPECT_TRUE(log.empty());
    platform.notifications.Post("ShowHelpTopic", {{"topic", "logfile"}});
    EXPECT_EQ(log, (std::vector<std::string>{"show Help", "topic logfile"}));
}

TEST_F(Delegate, VerseLinkerMenuItems) {
    vf::Menu menu;
    // Seven items for the Verse Linker's buttons and one with a foreign tag. The foreign one
    // starts hidden and disabled, so an update that wrongly treated it like the others would
    // reveal it once the window is open.
    for (int tag = 1010; tag <= 1016; ++tag) menu.items.push_back(Item(tag));
    menu.items.push_back(Item(5));
    menu.items.back().enabled = false;
    menu.items.back().hidden = true;
    // No Verse Linker window: hidden and disabled, and quitting is not delayed.
    delegate->menuNeedsUpdate(menu);
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(menu.items[i].hidden);
        EXPECT_FALSE(menu.items[i].enabled);
    }
    EXPECT_EQ(delegate->applicationShouldTerminate(), vf::TerminateReply::kNow);

    // Opening the window changes both answers: the items appear, enabled as the fake allows, and
    // quitting now depends on its okToQuit.
    delegate->onNewVerseLinkerWindow();
    delegate->menuNeedsUpdate(menu);
    for (int i = 0; i < 7; ++i) {
        EXPECT_FALSE(menu.items[i].hidden) << i;
        EXPECT_EQ(menu.items[i].enabled, verseLinker->allowed[i]) << i;
    }
    EXPECT_FALSE(menu.items[7].enabled);  // other tags are left alone
    EXPECT_TRUE(menu.items[7].hidden);
    EXPECT_EQ(delegate->applicationShouldTerminate(), vf::TerminateReply::kLater);

    log.clear();
    // Items are sent whether enabled or not. With the fake's answers 1010, 1012, 1014 and 1016 get
    // through; 1011, 1013 and 1015 are refused, and the foreign tag and a null item do nothing.
    for (vf::MenuItem& item : menu.items) delegate->onVerseLinkerMenuItem(&item);
    delegate->onVerseLinkerMenuItem(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"use this", "restore my last", "skip", "undo"}));

    // The controller still exists, so this shows that visibility is what counts: a closed window
    // hides its items again, and its kLater no longer delays quitting.
    verseLinker->visible = false;  // closed
    delegate->menuNeedsUpdate(menu);
    EXPECT_TRUE(menu.items[0].hidden);
    EXPECT_FALSE(menu.items[0].enabled);
    EXPECT_EQ(delegate->applicationShouldTerminate(), vf::TerminateReply::kNow);
}

TEST_F(Delegate, TheUpdateItemIsRepairedAndTitled) {
    vf::Menu menu;
    // A fresh item has neither target nor action, hence "0x0/(null)" in the message. With no
    // updater the repair sets the action alone, and the target stays null.
    menu.items.push_back(Item(99));
    delegate->menuNeedsUpdate(menu);
    EXPECT_EQ(
        platform.systemLog.lines,
        std::vector<std::string>{"Repairing 'Check For Updates' target/action, was 0x0/(null)"});
    EXPECT_EQ(menu.items[0].title, "Updater Not Available");
    EXPECT_FALSE(menu.items[0].enabled);
    EXPECT_EQ(menu.items[0].action, "checkForUpdates:");
    // The action is now right and the null target matches the absent updater, so a second update
    // finds nothing to repair.
    delegate->menuNeedsUpdate(menu);
    EXPECT_EQ(platform.systemLog.lines.size(), 1u);  // repaired once

    FakeUpdater updater;
    // Set after the delegate was made, so this also shows that the updater is looked up at the
    // menu update. The target is now out of date while the action is right, hence the second
    // repair with "0x0/checkForUpdates:".
    platform.platform().sharedUpdater = &updater;
    delegate->menuNeedsUpdate(menu);
    ASSERT_EQ(platform.systemLog.lines.size(), 2u);
    EXPECT_EQ(platform.systemLog.lines[1],
              "Repairing 'Check For Updates' target/action, was 0x0/checkForUpdates:");
    EXPECT_EQ(menu.items[0].target, &updater);
    EXPECT_EQ(menu.items[0].title, "Check For Updates...");
    EXPECT_TRUE(menu.items[0].enabled);
    // A running update changes the title and disables the item but leaves the target alone, so no
    // third repair is logged.
    updater.inProgress = true;
    delegate->menuNeedsUpdate(menu);
    EXPECT_EQ(menu.items[0].title, "Checking For or Downloading Update");
    EXPECT_FALSE(menu.items[0].enabled);
    EXPECT_EQ(platform.systemLog.lines.size(), 2u);
}

// Adds a resource folder with two samples, a subfolder beside them and a credits text. The folder
// must exist before the base class is built, as the platform receives its path in that
// constructor; Make is static because no object exists yet when it runs.
class DelegateWithResources : public Delegate {
protected:
    DelegateWithResources() : Delegate(Make()) {}
    static std::string Make() {
        // The pointer outlives the call because the tests still need the folder after Make
        // returns. A later fixture deletes the object left by the one before it and starts with
        // fresh files.
        static ScratchDir* dir = nullptr;
        delete dir;
        dir = new ScratchDir;
        mkdir((*dir / "Samples").c_str(), 0755);
        WriteText(*dir / "Samples/a.htm", "sample a");
        WriteText(*dir / "Samples/b.htm", "sample b");
        mkdir((*dir / "Samples/folder").c_str(), 0755);  // folders are not samples
        WriteText(*dir / "Credits.rtf",
                  "{\\rtf1\\ansi {\\fonttbl{\\f0 Helvetica;}}\\b Thanks\\b0\\par to all}");
        return dir->path();
    }
};

TEST_F(DelegateWithResources, TheAboutPanel) {
    delegate->onAboutVolumeForge();
    const vf::AboutPanelOptions& about = platform.application.about;
    EXPECT_EQ(about.applicationName, "VolumeForge\u2122");
    EXPECT_EQ(about.version, VF_VERSION);
    // Four pieces: a heading, the credits file's text, a second heading and the system line. The
    // RTF must arrive as plain text, with the font table and the bold marks gone and \par turned
    // into a line feed, giving "Thanks\nto all".
    ASSERT_EQ(about.credits.size(), 4u);
    EXPECT_EQ(about.credits[0].text, "Credits and Acknowledgments");
    EXPECT_TRUE(about.credits[0].centred && about.credits[0].bold && about.credits[0].underlined);
    EXPECT_EQ(about.credits[1].text, "Thanks\nto all");
    EXPECT_EQ(about.credits[2].text, "System Information");
    // The expected line is put together from uname at run time, so the test holds on whatever
    // system it runs.
    struct utsname system;
    ASSERT_EQ(uname(&system), 0);
    EXPECT_EQ(about.credits[3].text,
              std::string(system.sysname) + " " + system.release + " " + system.machine);
}

// Samples go into the chosen folder, or into a chosen file's folder; what is
// there already is kept and named unless replacing was asked, and a folder or
// a link of a sample's name is never touched.
TEST_F(DelegateWithResources, ExportingTheSamples) {
    ScratchDir out;
    WriteText(out / "chosen.txt", "a file");
    // The answer is a file, so the folder that holds it must be taken as the destination.
    platform.openPanel.answers.push_back(std::vector<std::string>{out / "chosen.txt"});
    ExportSamplesResult result = delegate->onExportSamples();
    EXPECT_EQ(result.outcome, ExportSamplesResult::Outcome::kDone);
    EXPECT_EQ(result.folder, out.path());
    // The list is in name order and leaves out the subfolder of Samples.
    EXPECT_EQ(result.copied, (std::vector<std::string>{out / "a.htm", out / "b.htm"}));
    EXPECT_EQ(ReadText(out / "a.htm"), "sample a");
    ASSERT_EQ(platform.openPanel.shown.size(), 1u);
    EXPECT_EQ(platform.openPanel.shown[0].title, "Destination Folder");
    EXPECT_EQ(platform.openPanel.shown[0].message, "Select a destination for the sample files.");
    EXPECT_TRUE(platform.openPanel.shown[0].canChooseDirectories);
    EXPECT_TRUE(platform.openPanel.shown[0].canCreateDirectories);
    ASSERT_EQ(platform.alerts.Shown().size(), 1u);
    EXPECT_EQ(platform.alerts.Shown()[0].messageText, "Sample files copied to " + out.path());
    EXPECT_EQ(platform.alerts.Shown()[0].style, vf::AlertStyle::kInformational);

    // Again: a changed file, a folder and a link of the samples' names.
    WriteText(out / "a.htm", "changed by the user");
    // Replaces the copied b.htm with a link to another file, to see whether an export would write
    // through it.
    unlink((out / "b.htm").c_str());
    WriteText(out / "target.txt", "the link's target");
    ASSERT_EQ(symlink((out / "target.txt").c_str(), (out / "b.htm").c_str()), 0);
    platform.openPanel.answers.push_back(std::vector<std::string>{out.path()});
    result = delegate->onExportSamples();
    EXPECT_TRUE(result.copied.empty());
    EXPECT_EQ(result.kept, (std::vector<std::string>{out / "a.htm", out / "b.htm"}));
    EXPECT_EQ(ReadText(out / "a.htm"), "changed by the user");
    // Shown keeps the alerts of earlier exports, so this run's alert is the second, at index 1.
    EXPECT_EQ(platform.alerts.Shown()[1].messageText, "No sample file was copied to " + out.path());
    EXPECT_EQ(
        platform.alerts.Shown()[1].informativeText,
        "Already there and kept as they are:\n  " + (out / "a.htm") + "\n  " + (out / "b.htm"));

    // Replacing now applies to plain files: a.htm gets the sample's text back, while b.htm, made a
    // folder here, is reported as kept with its contents untouched.
    delegate->replaceExistingSamples = true;
    unlink((out / "b.htm").c_str());
    mkdir((out / "b.htm").c_str(), 0755);
    WriteText(out / "b.htm/inside", "kept");
    platform.openPanel.answers.push_back(std::vector<std::string>{out.path()});
    result = delegate->onExportSamples();
    EXPECT_EQ(result.copied, std::vector<std::string>{out / "a.htm"});
    EXPECT_EQ(result.kept, std::vector<std::string>{out / "b.htm"});
    EXPECT_EQ(ReadText(out / "a.htm"), "sample a");
    EXPECT_EQ(ReadText(out / "b.htm/inside"), "kept");
    // The link itself was removed above, so this looks back at the export before: its target was
    // not written to.
    EXPECT_EQ(ReadText(out / "target.txt"), "the link's target");
}

TEST_F(DelegateWithResources, ExportingWhereNoFolderIs) {
    // An empty answer stands for a cancelled panel, which must end without an alert. A path that
    // is not a folder was the user's choice, so that case does explain itself.
    platform.openPanel.answers.push_back(std::nullopt);
    EXPECT_EQ(delegate->onExportSamples().outcome, ExportSamplesResult::Outcome::kCancelled);
    EXPECT_TRUE(platform.alerts.Shown().empty());
    platform.openPanel.answers.push_back(std::vector<std::string>{"/no/such/folder"});
    EXPECT_EQ(delegate->onExportSamples().outcome, ExportSamplesResult::Outcome::kNotAFolder);
    ASSERT_EQ(platform.alerts.Shown().size(), 1u);
    EXPECT_EQ(platform.alerts.Shown()[0].messageText,
              "The selected item is not a folder into which the sample files can be copied.");
}

TEST_F(Delegate, ExportingWithoutSamples) {
    // The plain fixture lays out no Samples folder. The result is a line in the system log, and
    // the chosen folder must stay empty.
    ScratchDir out;
    platform.openPanel.answers.push_back(std::vector<std::string>{out.path()});
    EXPECT_EQ(delegate->onExportSamples().outcome, ExportSamplesResult::Outcome::kNoSamples);
    EXPECT_EQ(platform.systemLog.lines.size(), 1u);
    EXPECT_EQ(out.List(), std::vector<std::string>{});
}

}  // namespace

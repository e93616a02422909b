// AppDelegate: the application's frame. It opens the tool windows at launch
// and on menu commands (each window controller made on first use and kept),
// routes help requests to the help viewer, keeps the Verse Linker's menu
// items and the update item in step, shows the About panel, exports the
// sample files and decides whether the application may quit.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/PreferencesWindowController.h"
#include "app/ToolWindows.h"
#include "app/VolumeForgeWindowController.h"

namespace vf {

// The menu item tags the delegate keeps up to date.
inline constexpr int kCheckForUpdatesTag = 99;
inline constexpr int kFirstVerseLinkerTag = 1010;
inline constexpr int kLastVerseLinkerTag = 1016;

// What an export of the samples did.
struct ExportSamplesResult {
    enum class Outcome {
        kCancelled,   // the panel was cancelled
        kNotAFolder,  // the choice is no folder to copy into
        kNoSamples,   // the samples cannot be read
        kDone,        // every sample was looked at
    };
    Outcome outcome = Outcome::kCancelled;
    std::string folder;
    std::vector<std::string> copied;  // paths written
    std::vector<std::string> kept;    // paths already there, left as they are
    std::vector<std::string> failed;  // paths that could not be written, with the reason
};

class AppDelegate : public ApplicationDelegate {
public:
    AppDelegate(Platform& platform, BuildEngineFactory makeBuilder,
                ToolWindowFactories factories = {});
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    std::unique_ptr<VolumeForgeWindowController> volumeForgeWindowController;
    std::unique_ptr<ToolWindowController> docAnalyzerWindowController;
    std::unique_ptr<VerseLinkerWindowCommands> verseLinkerWindowController;
    std::unique_ptr<ToolWindowController> dumpCVMWindowController;
    std::unique_ptr<PreferencesWindowController> preferencesWindowController;
    std::unique_ptr<HelpViewerWindow> helpViewerWindowController;

    void applicationDidFinishLaunching();
    // The command line's launch: the defaults and the help route, and no
    // window, as each command names the one window it stands for.
    void finishLaunchingForCommand();
    TerminateReply applicationShouldTerminate() override;
    void applicationWillTerminate() override;

    void onNewVolumeForgeWindow();
    void onNewDocAnalyzerWindow();
    void onNewVerseLinkerWindow();
    void onNewDumpCVMWindow();
    void onPreferences();
    void onHelp();
    void onAboutVolumeForge();
    ExportSamplesResult onExportSamples();
    void onVerseLinkerMenuItem(MenuItem* sender);
    void showHelpTopic(const Notification& notification);
    void menuNeedsUpdate(Menu& menu);

    // An existing regular file of a sample's name is replaced by the export
    // (else it is kept and named); a folder or link never is.
    bool replaceExistingSamples = false;

private:
    void RegisterLaunchDefaults();

    Platform& platform_;
    BuildEngineFactory makeBuilder_;
    ToolWindowFactories factories_;
    int helpObserver_ = 0;
};

}  // namespace vf

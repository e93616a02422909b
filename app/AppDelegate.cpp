/*
 * Opens and keeps the application's windows and answers its menu, help, launch and quit events.
 * Each window controller is created on the first request and shown again on later ones, so a
 * window's state survives between requests. Menu items of the verse linker go through one table,
 * indexed by tag, that pairs a question with an action; both the menu update and the click use it.
 * Launch defaults have to be registered before they are read, and the help observer must be
 * removed before the object goes away. The sample export picks a folder, copies file by file and
 * sums up the outcome in one alert.
 */
#include "app/AppDelegate.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/PreferenceKeys.h"
#include "app/RtfText.h"
#include "app/platform/Paths.h"
#include "classlib/SafeOutputFile.h"

namespace vf {

AppDelegate::AppDelegate(Platform& platform, BuildEngineFactory makeBuilder,
                         ToolWindowFactories factories)
    : platform_(platform), makeBuilder_(std::move(makeBuilder)), factories_(std::move(factories)) {
    // The application holds a plain pointer to this object from here on; the destructor takes it
    // back.
    platform_.application.setDelegate(this);
}

AppDelegate::~AppDelegate() {
    // The observer's callback captures this, so it must not outlive the object. An id of 0 means
    // none was added.
    if (helpObserver_) platform_.notifications.RemoveObserver(helpObserver_);
    // Another delegate may have been set in the meantime, and that one is left in place.
    if (platform_.application.delegate() == this) platform_.application.setDelegate(nullptr);
}

void AppDelegate::RegisterLaunchDefaults() {
    RegisterPreferenceDefaults(platform_.defaults,
                               {kVolumeForgeAtLaunchKey, kDocAnalyzerAtLaunchKey,
                                kVerseLinkerAtLaunchKey, kDumpCVMAtLaunchKey});
    // Both launch paths come through here; without the check a second call would add another
    // observer and each help request would be handled twice.
    if (!helpObserver_) {
        helpObserver_ = platform_.notifications.AddObserver(
            "ShowHelpTopic", [this](const Notification& n) { showHelpTopic(n); });
    }
}

void AppDelegate::finishLaunchingForCommand() {
    RegisterLaunchDefaults();
}

void AppDelegate::applicationDidFinishLaunching() {
    RegisterLaunchDefaults();
    UserDefaults& defaults = platform_.defaults;
    // Reads the flags whose defaults were registered just above. Each window opens independently
    // of the others.
    if (defaults.BoolForKey(kVolumeForgeAtLaunchKey)) onNewVolumeForgeWindow();
    if (defaults.BoolForKey(kDocAnalyzerAtLaunchKey)) onNewDocAnalyzerWindow();
    if (defaults.BoolForKey(kVerseLinkerAtLaunchKey)) onNewVerseLinkerWindow();
    platform_.application.activateIgnoringOtherApps();
    if (defaults.BoolForKey(kDumpCVMAtLaunchKey)) onNewDumpCVMWindow();
}

// Lets the verse linker's controller decide when its window is visible or a run is pending, and
// otherwise agrees at once. A controller that was never created has no say.
TerminateReply AppDelegate::applicationShouldTerminate() {
    // A pending run is asked about even with its window closed: quitting
    // would drop its decisions unwritten.
    if (verseLinkerWindowController && (verseLinkerWindowController->isWindowVisible() ||
                                        verseLinkerWindowController->runPending()))
        return verseLinkerWindowController->okToQuit();
    return TerminateReply::kNow;
}

void AppDelegate::applicationWillTerminate() {
    preferencesWindowController.reset();
}

void AppDelegate::onNewVolumeForgeWindow() {
    if (!volumeForgeWindowController)
        volumeForgeWindowController =
            VolumeForgeWindowController::factoryWithTitle(platform_, "VolumeForge", makeBuilder_);
    volumeForgeWindowController->showWindow();
}

// Does nothing when no factory was supplied, which the constructor's default argument allows. The
// second check also covers a factory that returned no controller; the next request then tries
// again.
void AppDelegate::onNewDocAnalyzerWindow() {
    if (!docAnalyzerWindowController && factories_.docAnalyzer)
        docAnalyzerWindowController = factories_.docAnalyzer("DocAnalyzer");
    if (docAnalyzerWindowController) docAnalyzerWindowController->showWindow();
}

void AppDelegate::onNewVerseLinkerWindow() {
    if (!verseLinkerWindowController && factories_.verseLinker)
        verseLinkerWindowController = factories_.verseLinker("VerseLinker");
    if (verseLinkerWindowController) verseLinkerWindowController->showWindow();
}

void AppDelegate::onNewDumpCVMWindow() {
    if (!dumpCVMWindowController && factories_.dumpCVM)
        dumpCVMWindowController = factories_.dumpCVM("DumpCVM");
    if (dumpCVMWindowController) dumpCVMWindowController->showWindow();
}

void AppDelegate::onPreferences() {
    if (!preferencesWindowController)
        preferencesWindowController = PreferencesWindowController::factory(platform_);
    preferencesWindowController->showWindow();
}

void AppDelegate::onHelp() {
    if (!helpViewerWindowController && factories_.helpViewer)
        helpViewerWindowController = factories_.helpViewer();
    if (helpViewerWindowController) helpViewerWindowController->showWindow();
}

// A notification without a topic is dropped before the viewer opens. Otherwise onHelp runs first,
// because it creates the controller that receives the topic; if there is still none, the topic is
// ignored.
void AppDelegate::showHelpTopic(const Notification& notification) {
    auto topic = notification.userInfo.find("topic");
    if (topic == notification.userInfo.end()) return;
    onHelp();
    if (helpViewerWindowController) helpViewerWindowController->showHelpTopic(topic->second);
}

namespace {

// asks tells whether the command is possible now, and performs carries it out. Member pointers let
// one table serve any controller with this interface.
struct VerseLinkerCommand {
    bool (VerseLinkerWindowCommands::*asks)();
    void (VerseLinkerWindowCommands::*performs)(MenuItem*);
};

// By tag, from 1010.
constexpr VerseLinkerCommand kVerseLinkerCommands[] = {
    {&VerseLinkerWindowCommands::canUseThisButton, &VerseLinkerWindowCommands::onUseThisButton},
    {&VerseLinkerWindowCommands::canRestoreLastTagButton,
     &VerseLinkerWindowCommands::onRestoreLastTagButton},
    {&VerseLinkerWindowCommands::canRestoreMyLastButton,
     &VerseLinkerWindowCommands::onRestoreMyLastButton},
    {&VerseLinkerWindowCommands::canAcceptButton, &VerseLinkerWindowCommands::onAcceptButton},
    {&VerseLinkerWindowCommands::canSkipButton, &VerseLinkerWindowCommands::onSkipButton},
    {&VerseLinkerWindowCommands::canAsChapterButton, &VerseLinkerWindowCommands::onAsChapterButton},
    {&VerseLinkerWindowCommands::canUndoButton, &VerseLinkerWindowCommands::onUndoButton},
};

// Turns a tag into a table index, or null outside the range: 1010 gives entry 0, 1013 gives entry
// 3 (accept) and 1016 gives entry 6. The table's order and length must match the tag constants,
// since the index is checked only against those.
const VerseLinkerCommand* CommandOfTag(int tag) {
    if (tag < kFirstVerseLinkerTag || tag > kLastVerseLinkerTag) return nullptr;
    return &kVerseLinkerCommands[tag - kFirstVerseLinkerTag];
}

}  // namespace

void AppDelegate::onVerseLinkerMenuItem(MenuItem* sender) {
    if (!sender) return;
    const VerseLinkerCommand* command = CommandOfTag(sender->tag);
    if (!command || !verseLinkerWindowController) return;
    VerseLinkerWindowCommands& controller = *verseLinkerWindowController;
    // Asked again at the click, because the state may have changed since the menu was last
    // updated.
    if ((controller.*command->asks)()) (controller.*command->performs)(sender);
}

void AppDelegate::menuNeedsUpdate(Menu& menu) {
    Updater* updater = platform_.sharedUpdater;
    for (MenuItem& item : menu.items) {
        if (item.tag == kCheckForUpdatesTag) {
            // Target and action are compared on each update and put back when either differs. A
            // log line is written only then, so an intact item stays silent.
            if (item.target != updater || item.action != "checkForUpdates:") {
                // Null is spelled out here because the text that %p prints for it depends on the C
                // library.
                char pointer[32] = "0x0";
                if (item.target) std::snprintf(pointer, sizeof pointer, "%p", item.target);
                std::string line = "Repairing 'Check For Updates' target/action, was ";
                line += pointer;
                line += '/';
                line += item.action.empty() ? std::string("(null)") : item.action;
                platform_.systemLog.Log(line);
                item.target = updater;
                item.action = "checkForUpdates:";
            }
            // Without an updater the item's target is null, so the item is disabled as well as
            // renamed.
            if (!updater) {
                item.title = "Updater Not Available";
                item.enabled = false;
            } else if (updater->updateInProgress()) {
                item.title = "Checking For or Downloading Update";
                item.enabled = false;
            } else {
                item.title = "Check For Updates...";
                item.enabled = true;
            }
        } else if (const VerseLinkerCommand* command = CommandOfTag(item.tag)) {
            bool visible =
                verseLinkerWindowController && verseLinkerWindowController->isWindowVisible();
            // A hidden item is also disabled. visible is tested first, so the controller is
            // dereferenced only when it exists.
            item.hidden = !visible;
            item.enabled = visible && ((*verseLinkerWindowController).*command->asks)();
        }
    }
}

void AppDelegate::onAboutVolumeForge() {
    AboutPanelOptions options;
    options.applicationName = "VolumeForge\u2122";
    options.version = VF_VERSION;
    options.credits.push_back({"Credits and Acknowledgments", true, true, true});
    std::string creditsPath = platform_.resources.pathForResource("Credits", "rtf");
    std::string rtf, error;
    // A missing or unreadable credits file does not keep the panel from opening; the error text is
    // not shown.
    if (!creditsPath.empty()) ReadWholeFile(creditsPath, &rtf, &error);
    std::string credits = RtfToText(rtf);
    // Trims line ends and blanks from the end only: "Thanks\n \n" becomes "Thanks".
    while (!credits.empty() && (credits.back() == '\n' || credits.back() == ' '))
        credits.pop_back();
    options.credits.push_back({credits, false, false, false});
    options.credits.push_back({"System Information", true, true, true});
    struct utsname system;
    // Stays in place when uname fails; otherwise the line is system name, release and machine,
    // separated by blanks.
    std::string line = "unknown";
    if (uname(&system) == 0)
        line = std::string(system.sysname) + " " + system.release + " " + system.machine;
    options.credits.push_back({line, true, false, false});
    platform_.application.orderFrontStandardAboutPanel(options);
}

namespace {

// Copies one file through the safe output file: the target is never
// followed if it is a link and is replaced whole or not at all.
bool CopyFileSafely(const std::string& from, const std::string& to, std::string* reason) {
    // The source is opened before the output is created, so an unreadable sample leaves the target
    // alone.
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) {
        *reason = from + ": " + std::strerror(errno);
        return false;
    }
    cSafeOutputFile out;
    if (!out.Create(to.c_str())) {
        *reason = std::strerror(errno);
        std::fclose(in);
        return false;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) out.Write(buffer, n);
    // fread returns 0 both at the end of the file and on a read error, and only ferror tells them
    // apart. The error is passed to the output so that a partly read sample is not committed as a
    // whole one.
    if (std::ferror(in)) out.Fail(EIO);
    std::fclose(in);
    // The copy loop does not look at single writes; a failure is picked up here, with its cause in
    // Error.
    if (!out.Commit()) {
        *reason = std::strerror(out.Error());
        return false;
    }
    return true;
}

}  // namespace

// Runs in stages, each returning early with its own outcome; the result starts as cancelled, so
// the first return needs no assignment.
ExportSamplesResult AppDelegate::onExportSamples() {
    ExportSamplesResult result;
    OpenPanelOptions options;
    options.title = "Destination Folder";
    options.message = "Select a destination for the sample files.";
    options.canChooseFiles = true;
    options.canChooseDirectories = true;
    options.canCreateDirectories = true;
    OpenPanelResult chosen = platform_.openPanel.RunModal(options);
    if (!chosen || chosen->empty()) return result;

    std::string folder = AbsolutePath(chosen->front());
    struct stat st;
    // A chosen file stands for the folder it is in: /data/note.txt leads to /data.
    if (stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        folder = FolderOfPath(folder.c_str());
        if (folder.empty()) folder = "/";
    }
    // Set before the check below, so the caller also learns which choice was refused.
    result.folder = folder;
    // Checked again because the path may have changed above or may not exist. stat follows links,
    // so a link to a folder is accepted.
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Alert alert;
        alert.messageText =
            "The selected item is not a folder into which the sample files can be copied.";
        platform_.alerts.RunModal(alert);
        result.outcome = ExportSamplesResult::Outcome::kNotAFolder;
        return result;
    }

    std::string samples = platform_.resources.pathForResource("Samples", "");
    DIR* dir = samples.empty() ? nullptr : opendir(samples.c_str());
    if (!dir) {
        // Goes to the system log without an alert; the caller sees it in the outcome.
        platform_.systemLog.Log("The sample files cannot be read from " +
                                platform_.resources.resourcePath() + "/Samples");
        result.outcome = ExportSamplesResult::Outcome::kNoSamples;
        return result;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat sample;
        // lstat does not follow links, so links are left out along with subfolders, and only
        // regular files are exported.
        if (lstat((samples + "/" + name).c_str(), &sample) == 0 && S_ISREG(sample.st_mode))
            names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order; sorting makes the copies and the lists in the result come out
    // alphabetically.
    std::sort(names.begin(), names.end());

    // Keeps the root from yielding a double slash: "/" and "a.htm" give "/a.htm".
    std::string base = folder == "/" ? "" : folder;
    for (const std::string& name : names) {
        std::string target = base + "/" + name;
        struct stat existing;
        // A free name is copied to. A regular file is kept unless replaceExistingSamples is set,
        // and anything else, even a link that leads nowhere, is kept in either case because lstat
        // sees the link itself.
        if (lstat(target.c_str(), &existing) == 0 &&
            (!S_ISREG(existing.st_mode) || !replaceExistingSamples)) {
            result.kept.push_back(target);
            continue;
        }
        std::string reason;
        if (CopyFileSafely(samples + "/" + name, target, &reason)) {
            result.copied.push_back(target);
        } else {
            // One failure does not end the export; the remaining samples are still tried.
            result.failed.push_back(target + ": " + reason);
        }
    }
    // Means that the loop ran to its end, not that every copy succeeded; the three lists tell what
    // happened to each file.
    result.outcome = ExportSamplesResult::Outcome::kDone;

    Alert alert;
    alert.style = AlertStyle::kInformational;
    alert.messageText = result.copied.empty() ? "No sample file was copied to " + folder
                                              : "Sample files copied to " + folder;
    if (!result.kept.empty()) {
        alert.informativeText = "Already there and kept as they are:";
        for (const std::string& path : result.kept) alert.informativeText += "\n  " + path;
    }
    for (const std::string& failure : result.failed) {
        // Separates the failure from the kept list or an earlier failure, and adds no blank first
        // line when it comes first.
        if (!alert.informativeText.empty()) alert.informativeText += "\n";
        alert.informativeText += "Not copied: " + failure;
    }
    platform_.alerts.RunModal(alert);
    return result;
}

}  // namespace vf

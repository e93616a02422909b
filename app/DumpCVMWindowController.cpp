/*
 * Turns the state of a window's controls into runs of a dump engine. Each run builds a fresh
 * engine and delegate on the stack, passes it the path and options, and copies the outcome into
 * lastRun_ before both go away. The engine reports back through the delegate, which drops unusable
 * text and hands the rest to the controller's status and alert methods. Preferences fill the
 * controls when the window loads; Browse, Set All and Clear All write back to them.
 */
#include "app/DumpCVMWindowController.h"

#include <sys/stat.h>

#include "app/PreferenceKeys.h"
#include "app/platform/Json.h"
#include "app/platform/Paths.h"

namespace vf {

// Null text and text that isn't valid UTF-8 are dropped silently, so the controller only ever gets
// strings it can display.
void cMyDumpCVMProgressDelegate::UpdateStatusText(const char* text) {
    if (controller_ && text && IsValidUTF8(text)) controller_->updateStatusText(text);
}

void cMyDumpCVMProgressDelegate::ShowMessage(const char* text) {
    if (controller_ && text && IsValidUTF8(text)) controller_->showMessage(text);
}

std::string DumpPrefix(const std::string& bookPath) {
    const size_t slash = bookPath.rfind('/');
    const size_t dot = bookPath.rfind('.');
    // A last dot before the last slash belongs to a folder, so the file name has no extension to
    // cut. "/a.b/Gen.v2.cvm" loses only ".cvm" and gives "/a.b/Gen.v2".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return bookPath;
    return bookPath.substr(0, dot);
}

namespace {

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the folder and any missing parents; an existing folder is fine.
void MakeFolders(const std::string& folder) {
    // Starting at 1 keeps a leading slash from producing an empty path: "/a/b" makes "/a", then
    // "/a/b". The results of mkdir are ignored, since it also fails for folders that already
    // exist.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at == folder.size() || folder[at] == '/') mkdir(folder.substr(0, at).c_str(), 0777);
    }
}

// Whether path names the book's own file (the same device and inode).
bool IsTheBook(const std::string& path, const struct stat& book) {
    struct stat st;
    // Comparing device and inode instead of text also recognises the book through a symbolic link,
    // a hard link or a differently spelled path. A path that doesn't exist is not the book.
    return stat(path.c_str(), &st) == 0 && st.st_dev == book.st_dev && st.st_ino == book.st_ino;
}

}  // namespace

DumpCVMWindowController::DumpCVMWindowController(Platform& platform)
    : WindowController(platform, "DumpCVMWindowController") {}

std::unique_ptr<DumpCVMWindowController> DumpCVMWindowController::factoryWithTitle(
    Platform& platform, const std::string& title) {
    auto controller = std::make_unique<DumpCVMWindowController>(platform);
    controller->window().title = title;
    return controller;
}

Button& DumpCVMWindowController::sectionCheckBox(Section section) {
    // The boxes stand in the order of the Section enum, which indexes them; a new section must
    // take the same place in both. kSectionCount itself is not a valid argument.
    Button* boxes[kSectionCount] = {
        &dateSyncCheckBox,          &tocCheckBox,          &verseSyncCheckBox,
        &wordSyncCheckBox,          &verseRefListCheckBox, &commentaryVerseSyncCheckBox,
        &referenceSpellingCheckBox, &sectionTextCheckBox,  &pageTextCheckBox};
    return *boxes[section];
}

void DumpCVMWindowController::loadWindow() {
    window().frame = {0, 0, 480, 360};
    // Same order as the Section enum, since the loop below pairs titles and boxes by index.
    const char* titles[kSectionCount] = {"DateSync",    "TOC",          "VerseSync",
                                         "WordSync",    "VerseRefList", "CommentaryVerseSync",
                                         "RefSpelling", "SectionText",  "PageText"};
    for (int i = 0; i < kSectionCount; ++i)
        sectionCheckBox(static_cast<Section>(i)).setTitle(titles[i]);
    outputOneFileCheckBox.setTitle("Output to one file");
    browseButton.setTitle("Browse...");
    goButton.setTitle("Go");
    dumpBibleRefButton.setTitle("Dump BibleRef");
    clearAllButton.setTitle("Clear All");
    setAllButton.setTitle("Set All");
    dumpImagesButton.setTitle("Dump Images");
    statusTextField.editable = false;
    fileNameTextField.action = [this] { onFileNameTextField(); };
    browseButton.action = [this] { onBrowseButton(); };
    goButton.action = [this] { onGoButton(); };
    dumpBibleRefButton.action = [this] { onDumpBibleRefButton(); };
    clearAllButton.action = [this] { onClearAllButton(); };
    setAllButton.action = [this] { onSetAllButton(); };
    dumpImagesButton.action = [this] { onDumpImagesButton(); };
}

void DumpCVMWindowController::windowDidLoad() {
    // Defaults are registered before the controls read them. The section keys are listed one by
    // one, so a new section needs its key added here too.
    RegisterPreferenceDefaults(
        platform_.defaults,
        {kDumpFileNameKey, kDumpOneFileKey, kDumpSectionKeys[0], kDumpSectionKeys[1],
         kDumpSectionKeys[2], kDumpSectionKeys[3], kDumpSectionKeys[4], kDumpSectionKeys[5],
         kDumpSectionKeys[6], kDumpSectionKeys[7], kDumpSectionKeys[8]});
    updateUserInterfaceFromUserDefaults();
    statusTextField.setStringValue("");
}

void DumpCVMWindowController::updateUserInterfaceFromUserDefaults() {
    UserDefaults& defaults = platform_.defaults;
    fileNameTextField.setStringValue(defaults.StringForKey(kDumpFileNameKey).value_or(""));
    outputOneFileCheckBox.setState(defaults.BoolForKey(kDumpOneFileKey) ? 1 : 0);
    // Key i belongs to box i, here and in storeUserDefaultsFromUserInterface, so reordering the
    // sections would attach saved ticks to other boxes.
    for (int i = 0; i < kSectionCount; ++i)
        sectionCheckBox(static_cast<Section>(i))
            .setState(defaults.BoolForKey(kDumpSectionKeys[i]) ? 1 : 0);
}

void DumpCVMWindowController::storeUserDefaultsFromUserInterface() {
    UserDefaults& defaults = platform_.defaults;
    defaults.SetString(kDumpFileNameKey, fileNameTextField.stringValue());
    defaults.SetBool(kDumpOneFileKey, outputOneFileCheckBox.state() == 1);
    for (int i = 0; i < kSectionCount; ++i)
        defaults.SetBool(kDumpSectionKeys[i],
                         sectionCheckBox(static_cast<Section>(i)).state() == 1);
}

void DumpCVMWindowController::onBrowseButton() {
    const OpenPanelOptions options = OneFilePanelOptions({"cvm", "cvn"});
    // The callback captures this, so the controller must still exist when the panel ends. A
    // cancelled or empty choice keeps the old file name but still clears the status.
    platform_.openPanel.BeginSheetModal(window(), options, [this](const OpenPanelResult& result) {
        if (result && !result->empty()) {
            std::string path = AbsolutePath(result->front());
            fileNameTextField.setStringValue(path);
            platform_.defaults.SetString(kDumpFileNameKey, path);
        }
        statusTextField.setStringValue("");
    });
}

void DumpCVMWindowController::SetSections(int state) {
    for (int i = 0; i < kSectionCount; ++i)
        sectionCheckBox(static_cast<Section>(i)).setState(state);
    // This saves the file name and the one-file box as well, not just the section boxes.
    storeUserDefaultsFromUserInterface();
}

void DumpCVMWindowController::onClearAllButton() {
    SetSections(0);
}

void DumpCVMWindowController::onSetAllButton() {
    SetSections(1);
}

void DumpCVMWindowController::onGoButton() {
    // Asks for the window before its controls are read, because windowDidLoad is what fills them
    // from the preferences.
    window();
    // Reset first, so that an early return doesn't leave the previous run's results behind.
    lastRun_ = DumpRun();
    const std::string path = fileNameTextField.stringValue();
    if (path.empty()) {
        updateStatusText("Choose a file first.");
        return;
    }
    // Declared before the engine, which keeps a pointer to it: locals are destroyed in reverse
    // order, so the delegate outlives the engine.
    cMyDumpCVMProgressDelegate delegate(this);
    cDumpCVM dump;
    dump.SetDelegate(&delegate);
    dump.SetBookPath(cQString(path.c_str()));
    const bool oneFile = outputOneFileCheckBox.state() == 1;
    dump.SetOneFile(oneFile);
    if (!dump.OpenBook()) {
        updateStatusText("Unable to open file.");
        return;
    }
    lastRun_.opened = true;
    std::string prefixText = DumpPrefix(path);
    // The output never replaces the book: a "Book.csv" dumped in one-file
    // mode, or a book without extension whose folder the sections would need.
    struct stat book;
    const std::string target = oneFile ? prefixText + ".csv" : prefixText;
    // The check comes before any folder is made or section dumped. A refused run has both opened
    // and refused set, and closes the book itself because it returns early.
    if (stat(path.c_str(), &book) == 0 && IsTheBook(target, book)) {
        dump.CloseBook();
        lastRun_.refused = true;
        showMessage("Unable to write " + target + ".");
        updateStatusText("Unable to write " + target + ".");
        return;
    }
    if (!oneFile) {
        // A folder that cannot be made shows as sections that cannot be opened.
        MakeFolders(prefixText);
        // With the slash, "/x/Book.cvm" gives the prefix "/x/Book/", so sections go inside the
        // folder; in one-file mode the prefix stays "/x/Book".
        prefixText += '/';
    }
    const cQString prefix(prefixText.c_str());
    uint16_t publisherID = 0, bookID = 0;
    // General information has no box and goes first, with both IDs still zero; the same two
    // variables are then passed to each section. Sections are called even when unticked, the box
    // state being their last argument.
    dump.DumpGenInfo(prefix, publisherID, bookID);
    dump.DumpDateSync(prefix, publisherID, bookID, dateSyncCheckBox.state() == 1);
    dump.DumpTOC(prefix, publisherID, bookID, tocCheckBox.state() == 1);
    dump.DumpVerseSync(prefix, publisherID, bookID, verseSyncCheckBox.state() == 1);
    dump.DumpWordSync(prefix, publisherID, bookID, wordSyncCheckBox.state() == 1);
    dump.DumpVerseRefList(prefix, publisherID, bookID, verseRefListCheckBox.state() == 1);
    dump.DumpCommentaryVerseSync(prefix, publisherID, bookID,
                                 commentaryVerseSyncCheckBox.state() == 1);
    dump.DumpRefSpelling(prefix, publisherID, bookID, referenceSpellingCheckBox.state() == 1);
    dump.DumpSectionText(prefix, publisherID, bookID, sectionTextCheckBox.state() == 1);
    // PageText and PageTextEx both follow the one box.
    dump.DumpPageText(prefix, publisherID, bookID, 0, pageTextCheckBox.state() == 1);
    dump.DumpPageText(prefix, publisherID, bookID, 1, pageTextCheckBox.state() == 1);
    dump.CommitOutput();
    dump.CloseBook();
    // The results are copied out after the commit, because the engine ends with this method.
    // "Done!" appears whatever the counts are; failures are found in lastRun_.
    lastRun_.failedSections = dump.GetFailedSections();
    lastRun_.damagedSections = dump.GetDamagedSections();
    lastRun_.committedFiles = dump.GetCommittedFiles().GetData();
    updateStatusText("Done!");
}

std::string DumpCVMWindowController::BibleRefFolder(const std::string& path) {
    // An empty path can't pass IsFolder, so back() has a character to read. For a folder "/x" the
    // result is "/x/", and for a file "/x/Book.cvm" it is "/x/" too.
    if (IsFolder(path)) return path.back() == '/' ? path : path + "/";
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

void DumpCVMWindowController::onDumpBibleRefButton() {
    window();
    lastRun_ = DumpRun();
    const std::string path = fileNameTextField.stringValue();
    if (path.empty()) {
        Alert alert;
        alert.messageText =
            "Chose a file first. BibleRef data will be dumped to the folder containing that "
            "file.";
        platform_.alerts.RunModal(alert);
        return;
    }
    cMyDumpCVMProgressDelegate delegate(this);
    cDumpCVM dump;
    dump.SetDelegate(&delegate);
    dump.SetBookPath(cQString(path.c_str()));
    // The tables are written as separate files whatever the one-file box says. No book is opened
    // here, so lastRun_.opened stays false.
    dump.SetOneFile(false);
    lastRun_.failedSections = dump.DumpBibleRef(cQString(BibleRefFolder(path).c_str()));
    lastRun_.committedFiles = dump.GetCommittedFiles().GetData();
    updateStatusText("Done!");
}

void DumpCVMWindowController::updateStatusText(const std::string& text) {
    // When the call is queued it ends here, and the lambda repeats it later on the main thread.
    // The text is captured by value because the caller's string may be gone by then.
    if (QueuedOnMainThread([this, text] { updateStatusText(text); })) return;
    statusTextField.setStringValue(text);
    statusTextField.needsDisplay = true;
}

void DumpCVMWindowController::showMessage(const std::string& text) {
    // Queued in the same way as updateStatusText, so the alert is raised on the main thread.
    if (QueuedOnMainThread([this, text] { showMessage(text); })) return;
    ShowInformationalAlert(text);
}

}  // namespace vf

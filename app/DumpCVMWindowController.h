// DumpCVMWindowController: the dump window. The user picks a compiled book,
// ticks the sections to write and whether they all go into one file, and
// presses Go; the dump runs on the main thread, its progress in the status
// field and its errors as alerts. BibleRef writes the built-in reference
// tables beside the chosen file. The window holds no engine between runs.
#pragma once

#include <memory>
#include <string>

#include "app/ToolWindows.h"
#include "app/WindowController.h"
#include "bibleref/DumpCVM.h"

namespace vf {

class DumpCVMWindowController;

// The engine's reports, as valid UTF-8 texts, to the controller.
class cMyDumpCVMProgressDelegate : public cDumpCVMProgressDelegate {
public:
    explicit cMyDumpCVMProgressDelegate(DumpCVMWindowController* controller)
        : controller_(controller) {}
    void UpdateStatusText(const char* text) override;
    void ShowMessage(const char* text) override;

private:
    DumpCVMWindowController* controller_;
};

// What the last Go or BibleRef did, for the command that stands for the window.
struct DumpRun {
    bool opened = false;         // the book was opened (Go)
    bool refused = false;        // the output would have written over the book
    int failedSections = 0;      // sections not written
    int damagedSections = 0;     // sections of a damaged book
    std::string committedFiles;  // the paths put in place, a line each
};

// The output prefix of a book: its path without the extension, cut at the
// last '.' of the file name only ("/a.b/c" keeps its whole path).
std::string DumpPrefix(const std::string& bookPath);

class DumpCVMWindowController : public WindowController, public ToolWindowController {
public:
    // The section boxes, in writing order.
    enum Section {
        kDateSync,
        kTOC,
        kVerseSync,
        kWordSync,
        kVerseRefList,
        kCommentaryVerseSync,
        kRefSpelling,
        kSectionText,
        kPageText,
        kSectionCount
    };

    explicit DumpCVMWindowController(Platform& platform);
    static std::unique_ptr<DumpCVMWindowController> factoryWithTitle(Platform& platform,
                                                                     const std::string& title);

    TextField fileNameTextField;
    TextField statusTextField;
    Button dateSyncCheckBox{Button::Kind::kCheckBox};
    Button tocCheckBox{Button::Kind::kCheckBox};
    Button verseSyncCheckBox{Button::Kind::kCheckBox};
    Button wordSyncCheckBox{Button::Kind::kCheckBox};
    Button verseRefListCheckBox{Button::Kind::kCheckBox};
    Button commentaryVerseSyncCheckBox{Button::Kind::kCheckBox};
    Button referenceSpellingCheckBox{Button::Kind::kCheckBox};
    Button sectionTextCheckBox{Button::Kind::kCheckBox};
    Button pageTextCheckBox{Button::Kind::kCheckBox};
    Button outputOneFileCheckBox{Button::Kind::kCheckBox};
    Button browseButton, goButton, dumpBibleRefButton, clearAllButton, setAllButton,
        dumpImagesButton;

    // The section box of a section.
    Button& sectionCheckBox(Section section);

    void onBrowseButton();
    void onFileNameTextField() { onGoButton(); }
    void onGoButton();
    void onDumpBibleRefButton();
    void onClearAllButton();
    void onSetAllButton();
    void onDumpImagesButton() {}
    void storeUserDefaultsFromUserInterface();
    void updateUserInterfaceFromUserDefaults();
    void updateStatusText(const std::string& text);
    void showMessage(const std::string& text);

    void showWindow() override { WindowController::showWindow(); }
    bool isWindowVisible() override { return isWindowLoaded() && window().visible; }

    const DumpRun& lastRun() const { return lastRun_; }
    // The folder BibleRef writes into for a path: the path itself when it is
    // a folder, else the part up to and including its last '/'.
    static std::string BibleRefFolder(const std::string& path);

protected:
    void loadWindow() override;
    void windowDidLoad() override;

private:
    void SetSections(int state);

    DumpRun lastRun_;
};

}  // namespace vf

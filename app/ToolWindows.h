// What the application delegate needs of the tool windows it opens but does
// not define here: the Document Analyzer, Verse Linker and dump windows and
// the help viewer. Each is made by a factory the delegate is given; a window
// without a factory is not available.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/platform/Application.h"
#include "app/platform/Platform.h"

namespace vf {

class ToolWindowController {
public:
    virtual ~ToolWindowController() = default;
    virtual void showWindow() = 0;
    virtual bool isWindowVisible() = 0;
};

// The Verse Linker window's menu commands: each asking message says whether
// its performing one may run now.
class VerseLinkerWindowCommands : public ToolWindowController {
public:
    virtual bool canUseThisButton() = 0;
    virtual bool canRestoreLastTagButton() = 0;
    virtual bool canRestoreMyLastButton() = 0;
    virtual bool canAcceptButton() = 0;
    virtual bool canSkipButton() = 0;
    virtual bool canAsChapterButton() = 0;
    virtual bool canUndoButton() = 0;
    virtual void onUseThisButton(MenuItem* sender) = 0;
    virtual void onRestoreLastTagButton(MenuItem* sender) = 0;
    virtual void onRestoreMyLastButton(MenuItem* sender) = 0;
    virtual void onAcceptButton(MenuItem* sender) = 0;
    virtual void onSkipButton(MenuItem* sender) = 0;
    virtual void onAsChapterButton(MenuItem* sender) = 0;
    virtual void onUndoButton(MenuItem* sender) = 0;
    // May the application quit now, later (after the running step) or not.
    virtual TerminateReply okToQuit() = 0;
    // A run is pending (its output not written yet), the window open or not.
    virtual bool runPending() const { return false; }
};

class HelpViewerWindow : public ToolWindowController {
public:
    virtual void showHelpTopic(const std::string& topic) = 0;
};

struct ToolWindowFactories {
    using Make = std::function<std::unique_ptr<ToolWindowController>(const std::string& title)>;
    Make docAnalyzer;  // "DocAnalyzer"
    Make dumpCVM;      // "DumpCVM"
    std::function<std::unique_ptr<VerseLinkerWindowCommands>(const std::string& title)>
        verseLinker;  // "VerseLinker"
    std::function<std::unique_ptr<HelpViewerWindow>()> helpViewer;
};

}  // namespace vf

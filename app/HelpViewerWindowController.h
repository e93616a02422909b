// HelpViewerWindowController: the help window. Its page is the help text
// (resources/Help/VolumeForgeHelp.htm) with its conditional sections resolved,
// poured into the page template (HelpTemplate.htm) together with a table of
// contents made from the headings marked with ls_toc. A topic is the id of an
// element of the help text.
//
// The text steps build their results in one pass each, so a help text of any
// size assembles in linear time.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/HtmlTagHelpers.h"
#include "app/platform/Workspace.h"

namespace vf {

// One entry of the table of contents: a link to its heading, and the entries
// of the headings below it.
struct HelpTocEntry {
    std::string label;
    std::vector<HelpTocEntry> children;
};

// The text being rewritten by the table-of-contents walk: the walk reads the
// original text and says what goes in at which place; the result is copied
// together once, in order.
class HelpTextEditor {
public:
    explicit HelpTextEditor(std::string_view source) : source_(source) {}
    std::string_view source() const { return source_; }
    // Replaces source[range] by text; ranges come in increasing order.
    void Replace(TextRange range, std::string_view text);
    void Insert(size_t position, std::string_view text) { Replace({position, 0}, text); }
    std::string Finish();

private:
    std::string_view source_;
    std::string out_;
    size_t copied_ = 0;
};

// A new random (version 4) UUID in upper case, as the help's generated
// heading ids are written: "4F1E0C2A-7D3B-4E8F-9A61-0B2C3D4E5F60".
std::string NewUUIDString();

// The table of contents as JSON text: an array of objects with "label" and,
// where there are sub-entries, "children", two blanks of indent a level;
// '"', '\\', '/' and control characters escaped.
std::string TocToJson(const std::vector<HelpTocEntry>& toc);

// The web view the window shows its page in (the platform's): it loads a page
// and runs scripts in it.
class HelpWebView {
public:
    virtual ~HelpWebView() = default;
    // Shows html; relative links resolve against baseURL. The view reports the
    // finished load through the controller's webViewDidFinishLoad.
    virtual void loadHTMLString(const std::string& html, const std::string& baseURL) = 0;
    // The script's result as text; empty when it has none.
    virtual std::string stringByEvaluatingJavaScriptFromString(const std::string& script) = 0;
};

// Where the help's resources are: the folder holding HelpTemplate.htm and
// VolumeForgeHelp.htm.
std::string HelpResourcesFolder();

// A file URL for an absolute path, its bytes outside the unreserved set
// escaped.
std::string FileURLOfPath(const std::string& path);

// The text as a single-quoted script string: quotes, backslashes, line ends
// and '<' / '>' escaped, so no text can end the string or the script.
std::string JavaScriptStringLiteral(std::string_view text);

// One place in the history: an element's id, or (fragment empty) the scroll
// position of the content element; -1 when unknown.
struct HelpHistoryEntry {
    std::string fragment;
    long long position = 0;
    bool operator==(const HelpHistoryEntry&) const = default;
};

class HelpViewerWindowController {
public:
    using UUIDSource = std::function<std::string()>;

    // What the view does with a navigation it asks about.
    enum class Policy { kUse, kIgnore };

    HelpViewerWindowController();

    // A controller for its web view and workspace, whose window has loaded.
    static std::unique_ptr<HelpViewerWindowController> factory(HelpWebView* webView,
                                                               Workspace* workspace);

    // Resets the state and loads the page.
    void windowDidLoad();
    // Scrolls the element with id topic into view, or keeps it for when the
    // page has loaded.
    void showHelpTopic(const std::string& topic);
    // Reads the resources, assembles the page and loads it into the view.
    void loadContentsIntoWebView();

    // A link or load the view asks about; decide gets the answer. Hosted http
    // and https links go to the workspace; a link within the page is used,
    // with the places before and after it recorded in the history; anything
    // else (javascript:, file:, other schemes and hosts) is ignored.
    void decidePolicyForNavigation(const std::string& url,
                                   const std::function<void(Policy)>& decide);
    void webViewDidFinishLoad();
    void windowDidResize();
    void goForward();
    void goBack();
    void pushCurrentPositionOnHistoryStack(const std::string& fragment);

    bool frameLoaded() const { return frameLoaded_; }
    const std::optional<std::string>& pendingTopic() const { return pendingTopic_; }
    const std::vector<HelpHistoryEntry>& historyStack() const { return historyStack_; }
    long long historyIndex() const { return historyIndex_; }

    // Tests: where the resources are read from.
    void setResourcesFolder(std::string folder) { resourcesFolder_ = std::move(folder); }

    // The words whose "!if" sections are kept (and "!ifn" sections removed).
    static const std::vector<std::string>& activeConditionWords();

    // Resolves the "!if WORD" / "!ifn WORD" ... "!endif" sections of the text.
    void removeConditionalContent(std::string& text) const;
    // Builds the table of contents of the text, giving each counted heading
    // without an id a new one and putting an anchor before each "index"
    // heading; answers "var data = " + its JSON + ";".
    std::string jsonTOCFromString(std::string& text);
    // The entries of one level from range's start; range advances past what
    // the list took (the caller sees where it stopped).
    std::vector<HelpTocEntry> tocArrayFromRange(TextRange* range, HelpTextEditor& text);

    // The page for a template and a help text, as the web view gets it;
    // empty when either is missing. The table of contents made on the way is
    // kept in toc().
    std::string assemblePage(const std::string* templateText, const std::string* helpText);
    const std::vector<HelpTocEntry>& toc() const { return toc_; }

    // Tests: the ids of headings that have none.
    void setUUIDSource(UUIDSource source) { uuidSource_ = std::move(source); }

private:
    // Shows the current history entry.
    void showHistoryEntry();

    HelpWebView* webView_ = nullptr;
    Workspace* workspace_ = nullptr;
    std::string resourcesFolder_;
    std::string baseURL_;
    bool frameLoaded_ = false;
    std::optional<std::string> pendingTopic_;
    std::vector<HelpHistoryEntry> historyStack_;
    long long historyIndex_ = -1;
    UUIDSource uuidSource_;
    std::vector<HelpTocEntry> toc_;
};

}  // namespace vf

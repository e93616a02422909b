// DocAnalyzerResultsWindowController: the results sheet that shows a file a
// tool wrote (the analyzer's report, the build log) over the tool's window.
// A file whose extension starts with "htm" is shown as a page; any other is
// shown as text.
#pragma once

#include <memory>
#include <string>

#include "app/WindowController.h"

namespace vf {

class DocAnalyzerResultsWindowController : public WindowController {
public:
    explicit DocAnalyzerResultsWindowController(Platform& platform)
        : WindowController(platform, "DocAnalyzerResultsWindowController") {}

    // The title "DocAnalyzer Results" and the help topic "docanalyzerresultshelp".
    static std::unique_ptr<DocAnalyzerResultsWindowController> factoryWithFile(
        Platform& platform, const std::string& path);
    static std::unique_ptr<DocAnalyzerResultsWindowController> factoryWithFile(
        Platform& platform, const std::string& path, const std::string& title,
        const std::string& helpTopic);

    std::unique_ptr<WebView> webView;
    std::string filename;
    std::string helpTopic;
    Button doneButton, printButton, helpButton;

    void onDone();
    void onPrint();
    void onHelpButton();

protected:
    void loadWindow() override;
    void windowDidLoad() override;
};

// The text of a results file: UTF-8 (a byte-order mark dropped); else UTF-16
// by its byte-order mark; else Latin-1. False when the file cannot be read
// (*error says why).
bool ReadResultsText(const std::string& path, std::string* text, std::string* error);

// The page that shows text: "&" and "<" escaped, inside <pre>.
std::string TextResultsPage(const std::string& text);

}  // namespace vf

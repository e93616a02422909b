// The "help" subcommand: the help window on the command line. The delegate
// opens the window (at a topic through the "ShowHelpTopic" notification) as
// every help request does; the window assembles its page as the help window
// does and, when presented, shows it as text at its topic or writes it out as
// HTML for a browser.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "app/HelpViewerWindowController.h"
#include "app/ToolWindows.h"

namespace vf {

// The web view of the command line: it keeps the page it is given.
class PageCapture : public HelpWebView {
public:
    void loadHTMLString(const std::string& html, const std::string& baseURL) override {
        html_ = html;
        baseURL_ = baseURL;
    }
    std::string stringByEvaluatingJavaScriptFromString(const std::string&) override { return {}; }
    const std::string& html() const { return html_; }
    const std::string& baseURL() const { return baseURL_; }

private:
    std::string html_;
    std::string baseURL_;
};

class CommandLineHelpWindow : public HelpViewerWindow {
public:
    // How Present shows the page.
    struct Display {
        std::string htmlFile;  // write the page here
        bool open = false;     // write it to the cache folder and open it at the topic
    };
    CommandLineHelpWindow(Workspace& workspace, std::FILE* out, std::FILE* err);

    void showWindow() override;
    bool isWindowVisible() override { return visible_; }
    void showHelpTopic(const std::string& topic) override;

    // Shows the page at the last topic asked for (else the top): in the pager
    // on a terminal, else the topic's section on out; or as HTML. 0 shown or
    // written; 1 the help cannot be read, the topic is unknown or the page
    // cannot be written.
    int Present(const Display& display);

private:
    Workspace& workspace_;
    std::FILE* out_;
    std::FILE* err_;
    PageCapture view_;
    std::unique_ptr<HelpViewerWindowController> controller_;
    std::string topic_;
    bool visible_ = false;
};

// argv[0] is "help". 0 shown or written; 1 the help cannot be read, the topic
// is unknown or the page cannot be written; 2 a usage error.
int RunHelpCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace vf

// WebView: the view that shows an HTML page in a window, the stand-in for the
// platform's web view. A page is loaded from a file or from a string; the
// view shows it when its window comes on screen (Present).
//
// - TextWebView, the command line's: shows the page as text, in a pager when
//   the output is a terminal, else on the output stream; or the page's HTML
//   itself; or nothing. HTML becomes text through a renderer the caller can
//   replace (the default drops the tags and decodes the character
//   references).
// - RecordingWebView, the scriptable one: keeps what was loaded and records
//   every call.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vf {

class WebView {
public:
    virtual ~WebView() = default;
    virtual void LoadFileURL(const std::string& path) = 0;
    virtual void LoadHTMLString(const std::string& html, const std::string& baseURL) = 0;
    // Detaches the frame-load, user-interface and resource-load delegates.
    virtual void DetachDelegates() = 0;
    // Prints the main frame's document view.
    virtual void PrintDocumentView() = 0;
    // The window holding the view came on screen.
    virtual void Present() = 0;
};

class WebViewFactory {
public:
    virtual ~WebViewFactory() = default;
    virtual std::unique_ptr<WebView> Create() = 0;
};

// How the command line shows a page.
enum class PageDisplay {
    kPager,   // the text in a pager ($PAGER, else less), or on out when none starts
    kStdout,  // the text on out
    kHtml,    // the page's HTML on out
    kNever,   // nothing
};

using HtmlToText = std::function<std::string(const std::string& html)>;

// Tags dropped (a block end leaves a blank), character references decoded.
std::string PlainTextOfHtml(const std::string& html);

class TextWebView : public WebView {
public:
    TextWebView(PageDisplay display, std::FILE* out, std::FILE* err, HtmlToText render);
    void LoadFileURL(const std::string& path) override;
    void LoadHTMLString(const std::string& html, const std::string& baseURL) override;
    void DetachDelegates() override {}
    void PrintDocumentView() override;
    void Present() override;
    const std::string& html() const { return html_; }

private:
    PageDisplay display_;
    std::FILE* out_;
    std::FILE* err_;
    HtmlToText render_;
    std::string html_;
};

class TextWebViewFactory : public WebViewFactory {
public:
    TextWebViewFactory(PageDisplay display, std::FILE* out, std::FILE* err,
                       HtmlToText render = PlainTextOfHtml)
        : display(display), out_(out), err_(err), render_(std::move(render)) {}
    std::unique_ptr<WebView> Create() override {
        return std::make_unique<TextWebView>(display, out_, err_, render_);
    }
    PageDisplay display;

private:
    std::FILE* out_;
    std::FILE* err_;
    HtmlToText render_;
};

// Runs text through a pager on the terminal: $PAGER (split at blanks, no
// shell) or less, with LESS=FRX unless LESS is set. False when none started.
bool ShowInPager(const std::string& text);

class RecordingWebView : public WebView {
public:
    struct Record {
        std::vector<std::string> calls;  // "file PATH", "html", "detach", "print", "present"
        std::string html;                // the last page loaded from a string
        std::string baseURL;
        std::string file;  // the last file loaded
    };
    explicit RecordingWebView(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    void LoadFileURL(const std::string& path) override;
    void LoadHTMLString(const std::string& html, const std::string& baseURL) override;
    void DetachDelegates() override { record_->calls.push_back("detach"); }
    void PrintDocumentView() override { record_->calls.push_back("print"); }
    void Present() override { record_->calls.push_back("present"); }

private:
    std::shared_ptr<Record> record_;
};

class RecordingWebViewFactory : public WebViewFactory {
public:
    std::unique_ptr<WebView> Create() override {
        records.push_back(std::make_shared<RecordingWebView::Record>());
        return std::make_unique<RecordingWebView>(records.back());
    }
    // One per view made, in order; they outlive the views.
    std::vector<std::shared_ptr<RecordingWebView::Record>> records;
};

}  // namespace vf

/*
 * Shows HTML pages on the command line, or records them for tests. The Load methods only store the
 * page; Present later turns it into output as display_ asks, through render_ and, for a terminal,
 * ShowInPager.
 */
#include "app/platform/WebView.h"

#include <cstdlib>

#include "app/platform/Paths.h"
#include "app/platform/Process.h"
#include "classlib/QString.h"
#include "html/HTMLTextUtilities.h"

namespace vf {

std::string PlainTextOfHtml(const std::string& html) {
    cQString text(html.c_str());
    StripTags(text, 4, true);
    return std::string(text.GetData(), static_cast<size_t>(text.GetLength()));
}

// render must hold a function: Present calls it for kPager and kStdout, and an empty std::function
// throws.
TextWebView::TextWebView(PageDisplay display, std::FILE* out, std::FILE* err, HtmlToText render)
    : display_(display), out_(out), err_(err), render_(std::move(render)) {}

void TextWebView::LoadFileURL(const std::string& path) {
    std::string error;
    if (!ReadWholeFile(path, &html_, &error))
        std::fprintf(err_, "volumeforge: cannot show %s\n", error.c_str());
}

void TextWebView::LoadHTMLString(const std::string& html, const std::string& baseURL) {
    (void)baseURL;
    html_ = html;
}

void TextWebView::PrintDocumentView() {
    std::fprintf(err_, "volumeforge: printing is not available on the command line\n");
}

void TextWebView::Present() {
    switch (display_) {
        case PageDisplay::kNever:
            return;
        case PageDisplay::kHtml:
            std::fwrite(html_.data(), 1, html_.size(), out_);
            std::fflush(out_);
            return;
        case PageDisplay::kPager: {
            // Text still buffered in out_ must come out before the pager takes over the terminal.
            std::fflush(out_);
            if (ShowInPager(render_(html_))) return;
            [[fallthrough]];
        }
        case PageDisplay::kStdout: {
            std::string text = render_(html_);
            std::fwrite(text.data(), 1, text.size(), out_);
            // Ends the last line when the text does not: "abc" gains a newline, empty text prints
            // nothing.
            if (!text.empty() && text.back() != '\n') std::fputc('\n', out_);
            std::fflush(out_);
            return;
        }
    }
}

bool ShowInPager(const std::string& text) {
    std::vector<std::string> words;
    const char* pager = std::getenv("PAGER");
    std::string command = pager && *pager ? pager : "less";
    size_t pos = 0;
    while (pos < command.size()) {
        size_t blank = command.find_first_of(" \t", pos);
        if (blank == std::string::npos) blank = command.size();
        // Runs of blanks give no empty words: "less  -R" becomes "less" and "-R". Quotes are not
        // interpreted.
        if (blank > pos) words.push_back(command.substr(pos, blank - pos));
        pos = blank + 1;
    }
    // PAGER holding only blanks.
    if (words.empty()) return false;
    // This changes the program's own environment, which the pager inherits.
    if (!std::getenv("LESS")) setenv("LESS", "FRX", 0);

    // A pager that ran but exited with an error still counts as shown, so Present does not print
    // the text again.
    return RunProgram(words, &text) >= 0;
}

void RecordingWebView::LoadFileURL(const std::string& path) {
    record_->calls.push_back("file " + path);
    record_->file = path;
}

void RecordingWebView::LoadHTMLString(const std::string& html, const std::string& baseURL) {
    record_->calls.push_back("html");
    record_->html = html;
    record_->baseURL = baseURL;
}

}  // namespace vf

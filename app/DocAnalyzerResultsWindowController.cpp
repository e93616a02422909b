/*
 * Shows one file in a web view. A path with an "htm" extension is loaded directly; any other file
 * is decoded to UTF-8, escaped and wrapped in a small page. The factories store the path and
 * title, and windowDidLoad later chooses between the two ways from that path alone. A file that
 * can't be read is logged and leaves an empty page.
 */
#include "app/DocAnalyzerResultsWindowController.h"

#include "app/platform/Json.h"
#include "app/platform/Paths.h"
#include "classlib/Utf8Extras.h"

namespace vf {

std::unique_ptr<DocAnalyzerResultsWindowController>
DocAnalyzerResultsWindowController::factoryWithFile(Platform& platform, const std::string& path) {
    return factoryWithFile(platform, path, "DocAnalyzer Results", "docanalyzerresultshelp");
}

std::unique_ptr<DocAnalyzerResultsWindowController>
DocAnalyzerResultsWindowController::factoryWithFile(Platform& platform, const std::string& path,
                                                    const std::string& title,
                                                    const std::string& helpTopic) {
    auto controller = std::make_unique<DocAnalyzerResultsWindowController>(platform);
    // windowDidLoad reads filename, so it is set before window() is first asked for; helpTopic is
    // read only when Help is pressed and can follow.
    controller->filename = path;
    controller->window().title = title;
    controller->helpTopic = helpTopic;
    return controller;
}

void DocAnalyzerResultsWindowController::loadWindow() {
    webView = platform_.webViews.Create();
    window().webView = webView.get();
    doneButton.setTitle("Done");
    printButton.setTitle("Print");
    helpButton.setTitle("Help");
    doneButton.action = [this] { onDone(); };
    printButton.action = [this] { onPrint(); };
    helpButton.action = [this] { onHelpButton(); };
}

namespace {

std::string LowerExtension(const std::string& path) {
    std::string name = LastPathComponent(path);
    size_t dot = name.rfind('.');
    // A leading dot starts no extension: ".htm" gives "", while "Report.HTML" gives "html".
    if (dot == std::string::npos || dot == 0) return "";
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

void AppendCodePoint(std::string& out, unsigned value) {
    char bytes[4];
    int n = EncodeUTF8CodePoint(value, bytes);
    out.append(bytes, static_cast<size_t>(n));
}

// Decoding starts behind the two-byte mark, and an odd last byte is dropped. A surrogate without
// its partner becomes U+FFFD, and the unit after it is still read on its own.
std::string FromUTF16(const std::string& bytes, bool bigEndian) {
    std::string out;
    auto unit = [&](size_t i) -> unsigned {
        auto b0 = static_cast<unsigned char>(bytes[i]);
        auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    };
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        unsigned u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            unsigned low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // In hex, D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600. The extra step skips
                // the low unit.
                AppendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendCodePoint(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    return out;
}

// Inserted text is not searched again, so a replacement may contain what it replaces, as "&amp;"
// does. The searched text must not be empty, or pos would stop advancing.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0, hit;
    while ((hit = text.find(what, pos)) != std::string::npos) {
        out.append(text, pos, hit - pos);
        out += with;
        pos = hit + what.size();
    }
    out.append(text, pos, std::string::npos);
    text.swap(out);
}

}  // namespace

bool ReadResultsText(const std::string& path, std::string* text, std::string* error) {
    std::string bytes;
    if (!ReadWholeFile(path, &bytes, error)) return false;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    // FF and FE never occur in valid UTF-8, so a file with a UTF-16 mark falls through to the
    // branches below.
    if (IsValidUTF8(bytes)) {
        *text = std::move(bytes);
    } else if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        *text = FromUTF16(bytes, false);
    } else if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        *text = FromUTF16(bytes, true);
    } else {
        // Each byte is its own code point, E9 becoming U+00E9, so this last case takes whatever is
        // left.
        text->clear();
        for (unsigned char c : bytes) AppendCodePoint(*text, c);
    }
    return true;
}

std::string TextResultsPage(const std::string& text) {
    std::string escaped = text;
    // The ampersand goes first; the other way round "<" would end up as "&amp;lt;".
    ReplaceAll(escaped, "&", "&amp;");
    ReplaceAll(escaped, "<", "&lt;");
    return "<html><body><pre>" + escaped + "</pre></body></html>";
}

void DocAnalyzerResultsWindowController::windowDidLoad() {
    if (LowerExtension(filename).compare(0, 3, "htm") == 0) {
        webView->LoadFileURL(filename);
        return;
    }
    std::string text, error;
    if (!ReadResultsText(filename, &text, &error)) platform_.systemLog.Log(error);
    webView->LoadHTMLString(TextResultsPage(text), "");
}

void DocAnalyzerResultsWindowController::onDone() {
    webView->DetachDelegates();
    Window& sheet = window();
    if (sheet.sheetParent) platform_.application.endSheet(sheet);
    sheet.close();
}

void DocAnalyzerResultsWindowController::onPrint() {
    webView->PrintDocumentView();
}

void DocAnalyzerResultsWindowController::onHelpButton() {
    platform_.notifications.Post("ShowHelpTopic", {{"topic", helpTopic}});
}

}  // namespace vf

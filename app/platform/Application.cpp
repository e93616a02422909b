/*
 * Runs modal windows, sheets, quitting and the text form of the About panel. Modal windows are
 * kept on a stack, and one stop flag tells a run that it was ended on purpose. Quitting is a small
 * state machine: a delegate's "later" leaves the request pending, and from then on only the reply
 * can end the application or drop the request.
 */
#include "app/platform/Application.h"

#include "app/platform/WebView.h"
#include "app/platform/Window.h"

namespace vf {

void Application::runModalForWindow(Window& window) {
    modal_.push_back(&window);
    stopRequested_ = false;
    window.makeKeyAndOrderFront();
    if (modalHandler) modalHandler(window);
    // A run ended by stopModal leaves its window open; otherwise it is closed here, unless the
    // handler has already hidden it.
    if (!stopRequested_ && window.visible) window.close();
    modal_.pop_back();
    stopRequested_ = false;
}

void Application::stopModal() {
    if (!modal_.empty()) stopRequested_ = true;
}

void Application::beginSheet(Window& sheet, Window& parent) {
    sheet.sheetParent = &parent;
    parent.attachedSheet = &sheet;
    sheet.makeKeyAndOrderFront();
    if (sheet.webView) sheet.webView->Present();
}

void Application::endSheet(Window& sheet) {
    // The parent may have been given another sheet since; that one stays attached.
    if (sheet.sheetParent && sheet.sheetParent->attachedSheet == &sheet)
        sheet.sheetParent->attachedSheet = nullptr;
    sheet.sheetParent = nullptr;
}

void Application::End() {
    if (delegate_) delegate_->applicationWillTerminate();
    terminated_ = true;
}

void Application::terminate() {
    // While a reply is awaited the delegate is not asked again.
    if (terminated_ || pending_) return;
    TerminateReply reply =
        delegate_ ? delegate_->applicationShouldTerminate() : TerminateReply::kNow;
    if (reply == TerminateReply::kNow) {
        End();
    } else if (reply == TerminateReply::kLater) {
        pending_ = true;
    }
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate) {
    if (!pending_) return;
    pending_ = false;
    if (shouldTerminate) End();
}

std::string AboutPanelText(const AboutPanelOptions& options) {
    std::string text = options.applicationName + "\n";
    if (!options.version.empty()) text += "Version " + options.version + "\n";
    for (const StyledParagraph& p : options.credits) {
        if (p.text.empty()) continue;
        bool heading = p.bold || p.underlined;
        if (heading) text += "\n";
        text += p.text;
        if (p.text.back() != '\n') text += "\n";
        if (heading) {
            // As wide as the heading's last line, in characters.
            std::string last = p.text.substr(p.text.find_last_of('\n', p.text.size() - 2) + 1);
            size_t width = 0;
            // UTF-8 continuation bytes (10xxxxxx) are not counted, so a two-byte "é" gets one
            // dash.
            for (unsigned char c : last) width += (c & 0xC0) != 0x80 && c != '\n';
            text += std::string(width, '-') + "\n";
        }
    }
    return text;
}

void CommandLineApplication::orderFrontStandardAboutPanel(const AboutPanelOptions& options) {
    std::string text = AboutPanelText(options);
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
}

}  // namespace vf

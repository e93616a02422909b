// Application: the application object, the stand-in for the platform's: its
// delegate's say on quitting (now, later or cancel), modal windows, sheets,
// activation and the standard About panel.
//
// A modal run shows the window and hands it to the modal handler, which
// stands for the user at the window: the command that drives it on the
// command line, the test's script otherwise. When the handler returns and
// nothing stopped the run, the user closed the window.
//
// - CommandLineApplication: the About panel is printed on its stream; the
//   application has no front to come to.
// - RecordingApplication, the scriptable one: records every call.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vf {

class Window;

enum class TerminateReply { kNow, kLater, kCancel };

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual TerminateReply applicationShouldTerminate() { return TerminateReply::kNow; }
    virtual void applicationWillTerminate() {}
};

// One paragraph of styled text (the About panel's credits).
struct StyledParagraph {
    std::string text;
    bool centred = false;
    bool bold = false;
    bool underlined = false;
};

struct AboutPanelOptions {
    std::string applicationName;
    std::string version;
    std::vector<StyledParagraph> credits;
};

class Application {
public:
    virtual ~Application() = default;

    void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
    ApplicationDelegate* delegate() const { return delegate_; }

    virtual void activateIgnoringOtherApps() = 0;
    virtual void orderFrontStandardAboutPanel(const AboutPanelOptions& options) = 0;

    void runModalForWindow(Window& window);
    void stopModal();
    Window* modalWindow() const { return modal_.empty() ? nullptr : modal_.back(); }
    std::function<void(Window&)> modalHandler;

    // Attaches the sheet to the window and shows it (its web view presents
    // its page).
    void beginSheet(Window& sheet, Window& parent);
    void endSheet(Window& sheet);

    // Asks the delegate; with kNow the application ends (the delegate hears
    // applicationWillTerminate), kLater waits for the reply.
    void terminate();
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    bool terminated() const { return terminated_; }
    bool terminationPending() const { return pending_; }

private:
    void End();

    ApplicationDelegate* delegate_ = nullptr;
    std::vector<Window*> modal_;
    bool stopRequested_ = false;
    bool terminated_ = false;
    bool pending_ = false;
};

class CommandLineApplication : public Application {
public:
    explicit CommandLineApplication(std::FILE* out) : out_(out) {}
    void activateIgnoringOtherApps() override {}
    void orderFrontStandardAboutPanel(const AboutPanelOptions& options) override;

private:
    std::FILE* out_;
};

class RecordingApplication : public Application {
public:
    void activateIgnoringOtherApps() override { calls.push_back("activate"); }
    void orderFrontStandardAboutPanel(const AboutPanelOptions& options) override {
        calls.push_back("about");
        about = options;
    }
    std::vector<std::string> calls;
    AboutPanelOptions about;
};

// The About panel as text: the name, the version, then each paragraph; a
// bold or underlined one is a heading, after a blank line and underlined
// with dashes.
std::string AboutPanelText(const AboutPanelOptions& options);

}  // namespace vf

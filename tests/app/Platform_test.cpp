// The smaller services of the platform layer: web views, the application's
// modal runs, sheets and quitting, the open panel, resources.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/platform/Application.h"
#include "app/platform/OpenPanel.h"
#include "app/platform/Resources.h"
#include "app/platform/WebView.h"
#include "app/platform/Window.h"
#include "tests/support/CommandLine.h"
#include "tests/support/ScratchDir.h"

namespace {

using vftest::ReadAllAndClose;
using vftest::ScratchDir;

TEST(WebView, TheCommandLineShowsTextPageOrNothing) {
    // The page holds a doubly escaped part: &amp;lt; must be decoded once, to the text &lt;, and
    // not again to a bare <. The line break inside pre has to survive as well.
    const std::string page = "<html><body><pre>a &lt;b&gt; &amp;lt; c\nline 2</pre></body></html>";
    struct Case {
        vf::PageDisplay display;
        std::string shown;
    } cases[] = {
        {vf::PageDisplay::kStdout, "a <b> &lt; c\nline 2\n"},
        {vf::PageDisplay::kHtml, page},
        {vf::PageDisplay::kNever, ""},
    };
    // Both streams are made anew for each case because ReadAllAndClose closes the one it reads.
    // The factory hands its display mode and streams on to the view it creates, and the check
    // comes after Present. Text mode ends the output with a line break the page does not have;
    // HTML mode gives the page back byte for byte.
    for (const Case& c : cases) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        vf::TextWebViewFactory factory(c.display, out, err);
        std::unique_ptr<vf::WebView> view = factory.Create();
        view->LoadHTMLString(page, "");
        view->Present();
        EXPECT_EQ(ReadAllAndClose(out), c.shown);
        EXPECT_EQ(ReadAllAndClose(err), "");
    }
}

TEST(WebView, AFileIsShownAsItsPage) {
    ScratchDir dir;
    vftest::WriteText(dir / "r.htm", "<h1>Report</h1><p>x &amp; y</p>");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // Built directly rather than by the factory, so the HTML to text converter is passed in here.
    // It turns the ends of the heading and the paragraph into blanks, which is why the expected
    // line has a blank before its line break.
    vf::TextWebView view(vf::PageDisplay::kStdout, out, err, vf::PlainTextOfHtml);
    view.LoadFileURL(dir / "r.htm");
    view.Present();
    EXPECT_EQ(ReadAllAndClose(out), "Report x & y \n");
    // The failure is reported by the load itself, without a call to Present, and the message ends
    // with the system's text for the error.
    view.LoadFileURL(dir / "missing.htm");
    EXPECT_EQ(ReadAllAndClose(err), "volumeforge: cannot show " + (dir / "missing.htm") +
                                        ": No such file or directory\n");
}

// The factory keeps a record for each view it creates, so a test can look at the calls after
// handing the view away. The call list names only the kind of an HTML load; its text is kept apart
// in html, and a file load has its path in the list.
TEST(WebView, RecordingViewsKeepWhatTheyWereGiven) {
    vf::RecordingWebViewFactory factory;
    auto view = factory.Create();
    view->LoadFileURL("/a.htm");
    view->LoadHTMLString("<p>x</p>", "base");
    view->Present();
    view->PrintDocumentView();
    view->DetachDelegates();
    ASSERT_EQ(factory.records.size(), 1u);
    EXPECT_EQ(factory.records[0]->calls,
              (std::vector<std::string>{"file /a.htm", "html", "present", "print", "detach"}));
    EXPECT_EQ(factory.records[0]->html, "<p>x</p>");
}

// Plays both delegate roles and notes what it is told. As window delegate it also has a duty: when
// the closing window is the modal one it must stop the modal run, since the tests expect
// modalWindow() to be null afterwards. The reply to a quit request is a plain field, so a test
// sets it before calling terminate.
class Delegate : public vf::WindowDelegate, public vf::ApplicationDelegate {
public:
    explicit Delegate(vf::Application& app) : app_(app) {}
    void windowWillClose(vf::Window& window) override {
        closed.push_back(window.title);
        // The comparison keeps the closing of some other window from ending a modal run that does
        // not belong to it.
        if (app_.modalWindow() == &window) app_.stopModal();
    }
    vf::TerminateReply applicationShouldTerminate() override { return reply; }
    void applicationWillTerminate() override { ++willTerminate; }
    std::vector<std::string> closed;
    vf::TerminateReply reply = vf::TerminateReply::kNow;
    int willTerminate = 0;

private:
    vf::Application& app_;
};

// The modal handler stands for the user; a window it leaves open is closed
// as a user would close it.
TEST(Application, ModalRunsAndSheets) {
    vf::RecordingApplication app;
    Delegate delegate(app);
    vf::Window window;
    window.title = "editor";
    window.delegate = &delegate;
    bool wasModal = false;
    // This handler only looks and leaves the window open. The run then closes it, windowWillClose
    // notes the title and stops the run, and so the title appears once in closed.
    app.modalHandler = [&](vf::Window& w) { wasModal = app.modalWindow() == &w && w.visible; };
    app.runModalForWindow(window);
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(delegate.closed, std::vector<std::string>{"editor"});
    EXPECT_EQ(app.modalWindow(), nullptr);

    app.modalHandler = [&](vf::Window& w) { w.close(); };
    app.runModalForWindow(window);
    // One entry from the first run and one from this one. A count of 3 would mean that the run had
    // closed a window its handler had already closed.
    EXPECT_EQ(delegate.closed.size(), 2u);  // closed once, by the handler

    vf::RecordingWebViewFactory views;
    auto view = views.Create();
    vf::Window parent, sheet;
    // The sheet gets a bare pointer while view keeps the ownership, so view is declared first and
    // outlives the sheet. Beginning the sheet is what presents its web view: the record shows one
    // "present" although the test never calls it.
    sheet.webView = view.get();
    app.beginSheet(sheet, parent);
    EXPECT_EQ(parent.attachedSheet, &sheet);
    EXPECT_EQ(sheet.sheetParent, &parent);
    EXPECT_EQ(views.records[0]->calls, std::vector<std::string>{"present"});
    // Ending has to undo the link on both sides, or one window would go on pointing at a partner
    // it no longer has.
    app.endSheet(sheet);
    EXPECT_EQ(parent.attachedSheet, nullptr);
    EXPECT_EQ(sheet.sheetParent, nullptr);
}

// Takes the three replies through the same two steps. With kNow the application ends inside
// terminate; with kLater it stays pending until the delegate's answer arrives; with kCancel
// nothing is pending, so the later answer has no effect.
TEST(Application, QuittingNowLaterOrNot) {
    for (vf::TerminateReply reply :
         {vf::TerminateReply::kNow, vf::TerminateReply::kLater, vf::TerminateReply::kCancel}) {
        vf::RecordingApplication app;
        Delegate delegate(app);
        delegate.reply = reply;
        app.setDelegate(&delegate);
        app.terminate();
        EXPECT_EQ(app.terminated(), reply == vf::TerminateReply::kNow);
        EXPECT_EQ(app.terminationPending(), reply == vf::TerminateReply::kLater);
        // Sent in all three cases on purpose. After kNow it comes too late and must not announce
        // the end again: willTerminate stays at 1. After kCancel it must not revive the quit, and
        // the count stays at 0.
        app.replyToApplicationShouldTerminate(true);
        EXPECT_EQ(app.terminated(), reply != vf::TerminateReply::kCancel);
        EXPECT_EQ(delegate.willTerminate, reply != vf::TerminateReply::kCancel ? 1 : 0);
    }
}

TEST(Application, TheAboutPanelAsText) {
    vf::AboutPanelOptions options;
    options.applicationName = "VolumeForge\u2122";
    options.version = "1.2.3";
    // A heading is underlined to its own length, 7 dashes for "Credits" and 18 for "System
    // Information", and has a blank line before it. The entry with empty text adds no line of its
    // own, as the system line follows the dashes directly. That last entry sets just the first of
    // its three flags and gets no underline.
    options.credits = {{"Credits", true, true, true},
                       {"Line one.\nLine two.", false, false, false},
                       {"System Information", true, true, true},
                       {"", false, false, false},
                       {"Linux 6.1 x86_64", true, false, false}};
    EXPECT_EQ(vf::AboutPanelText(options),
              "VolumeForge\u2122\nVersion 1.2.3\n\nCredits\n-------\nLine one.\nLine two.\n"
              "\nSystem Information\n------------------\nLinux 6.1 x86_64\n");
}

TEST(OpenPanel, TheOperandIsTheChoice) {
    ScratchDir dir;
    vf::OperandOpenPanel none;
    // Without an operand there is no choice, which is an empty optional and not an empty list.
    EXPECT_FALSE(none.RunModal({}).has_value());
    vf::OperandOpenPanel file(dir / "book.htm");
    EXPECT_EQ(file.RunModal({}), std::vector<std::string>{dir / "book.htm"});
    // ModeOf gives 0 for a path that does not exist, so the zeros in this test mean that nothing
    // was created.
    EXPECT_EQ(vftest::ModeOf(dir / "book.htm"), 0u);  // a file panel makes nothing

    vf::OpenPanelOptions folders;
    folders.canChooseDirectories = true;
    folders.canCreateDirectories = true;
    vf::OperandOpenPanel folder(dir / "new");
    EXPECT_EQ(folder.RunModal(folders), std::vector<std::string>{dir / "new"});
    EXPECT_TRUE(S_ISDIR(vftest::ModeOf(dir / "new")));
    // The parent "a" does not exist either. Making folders on the way would turn a mistyped
    // operand into a whole tree, so "a/b" must still be absent after the run.
    vf::OperandOpenPanel deeper(dir / "a/b");
    deeper.RunModal(folders);
    EXPECT_EQ(vftest::ModeOf(dir / "a/b"), 0u);  // only the last part is made
}

TEST(Resources, PathsOfWhatIsThere) {
    ScratchDir dir;
    mkdir((dir / "Samples").c_str(), 0700);
    vftest::WriteText(dir / "Credits.rtf", "{\\rtf1 x}");
    // The lookup checks that the resource exists: an empty extension adds no dot and may find a
    // folder, and a missing resource gives an empty path rather than one that cannot be opened.
    vf::Resources resources(dir.path());
    EXPECT_EQ(resources.pathForResource("Credits", "rtf"), dir / "Credits.rtf");
    EXPECT_EQ(resources.pathForResource("Samples", ""), dir / "Samples");
    EXPECT_EQ(resources.pathForResource("Missing", "rtf"), "");
    // The environment variable takes precedence over the resources folder of the source tree. It
    // is removed again before the second check, which needs the fallback.
    setenv("VOLUMEFORGE_RESOURCES", dir.path().c_str(), 1);
    EXPECT_EQ(vf::Resources::CommandLineRoot(), dir.path());
    unsetenv("VOLUMEFORGE_RESOURCES");
    EXPECT_EQ(vf::Resources::CommandLineRoot(), std::string(VF_SOURCE_DIR) + "/resources");
}

}  // namespace

// volumeforge help: the topic's section on stdout, the pager at the topic on a
// terminal, the page written for a browser, and unknown topics.
#include "app/HelpCommand.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/CommandShell.h"
#include "app/HelpViewerWindowController.h"
#include "app/HtmlTextRenderer.h"
#include "tests/support/CommandLine.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/StandInProgram.h"
#include "tests/support/Streams.h"

namespace {

using vftest::RunVolumeForge;

// The shipped page as the command renders it (no terminal: 80 columns).
vf::RenderedHtmlText ShippedText() {
    // The expected text comes from the command's own page, written out by --html and rendered here
    // with default options, so the tests follow the shipped help when its wording changes.
    vftest::ScratchDir dir;
    vftest::CliResult r = RunVolumeForge({"help", "--html", dir / "page.htm"});
    EXPECT_EQ(r.code, 0) << r.err;
    return vf::RenderHtmlAsText(vftest::ReadText(dir / "page.htm"));
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        // Unset and empty are different states. Remembering which one it was lets the destructor
        // unset the variable again rather than leave it set to nothing.
        had_ = old != nullptr;
        // Copied, because the setenv below may invalidate the pointer from getenv.
        if (had_) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must live as long as this object; a string literal
    // does.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(HelpCommand, WritesTheTopicsSectionOrTheWholeText) {
    const vf::RenderedHtmlText text = ShippedText();
    vftest::CliResult build = RunVolumeForge({"help", "build"});
    EXPECT_EQ(build.code, 0) << build.err;
    EXPECT_EQ(build.out, text.SectionOfId("build"));
    EXPECT_EQ(build.out.rfind("build: compiling a book\n", 0), 0u) << build.out.substr(0, 80);
    // The size limit guards against a section that runs on to the end of the page, which would
    // still begin with the right heading.
    EXPECT_LT(build.out.size(), text.text.size() / 4);
    EXPECT_EQ(build.out.find("Document Analyzer"), std::string::npos);
    EXPECT_TRUE(build.err.empty());

    vftest::CliResult top = RunVolumeForge({"help"});
    EXPECT_EQ(top.code, 0);
    EXPECT_EQ(top.out, text.text);
}

TEST(HelpCommand, AnUnknownTopicListsTheTopics) {
    vftest::CliResult r = RunVolumeForge({"help", "no-such-topic"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err.rfind("volumeforge help: no topic 'no-such-topic'; the topics are:\n", 0), 0u);
    // Each topic is matched as a whole indented line, so the word build elsewhere in the message
    // cannot pass for an entry.
    for (const char* topic : {"\n  build\n", "\n  check-updates\n", "\n  logfile\n", "\n  help\n"})
        EXPECT_NE(r.err.find(topic), std::string::npos) << topic;
    // contentdiv is an id of the page's layout and not a help topic, so the list must leave it
    // out.
    EXPECT_EQ(r.err.find("contentdiv"), std::string::npos);
}

// The bounds that keep a feed's notes in check leave the shipped help as it
// would be without them, at any width.
TEST(HelpCommand, TheShippedHelpIsWithinTheRenderersBounds) {
    vftest::ScratchDir dir;
    ASSERT_EQ(RunVolumeForge({"help", "--html", dir / "page.htm"}).code, 0);
    const std::string page = vftest::ReadText(dir / "page.htm");
    for (const size_t width : {20, 40, 80, 132, 300}) {
        for (const bool terminal : {false, true}) {
            vf::HtmlTextOptions bounded;
            bounded.width = width;
            bounded.terminal = terminal;
            vf::HtmlTextOptions unbounded = bounded;
            // Minus one cast to size_t is the largest value it can hold, which in effect lifts the
            // limit. Width and terminal are copied from bounded, so the limits are the only
            // difference between the two renderings.
            unbounded.indentLevels = static_cast<size_t>(-1);
            unbounded.widestTable = static_cast<size_t>(-1);
            const vf::RenderedHtmlText a = vf::RenderHtmlAsText(page, bounded);
            const vf::RenderedHtmlText b = vf::RenderHtmlAsText(page, unbounded);
            EXPECT_EQ(a.text, b.text) << width;
            EXPECT_EQ(a.ids, b.ids) << width;
            ASSERT_EQ(a.headings.size(), b.headings.size()) << width;
            for (size_t h = 0; h < a.headings.size(); ++h) {
                EXPECT_EQ(a.headings[h].level, b.headings[h].level);
                EXPECT_EQ(a.headings[h].line, b.headings[h].line);
            }
            EXPECT_FALSE(a.cut);
        }
    }
}

TEST(HelpCommand, UsageErrors) {
    // In turn: two options that exclude each other, two topics where one is allowed, and an
    // unknown option.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"help", "--open", "--html", "x.htm"},
          std::vector<std::string>{"help", "build", "link"},
          std::vector<std::string>{"help", "--bogus"}}) {
        vftest::CliResult r = RunVolumeForge(args);
        EXPECT_EQ(r.code, 2) << args[1];
        EXPECT_TRUE(r.out.empty());
    }
    vftest::CliResult usage = RunVolumeForge({"help", "--help"});
    EXPECT_EQ(usage.code, 0);
    EXPECT_NE(usage.out.find("usage: volumeforge help"), std::string::npos);
}

TEST(HelpCommand, HtmlWritesThePageWithABaseToTheResources) {
    vftest::ScratchDir dir;
    vftest::CliResult r = RunVolumeForge({"help", "--html", dir / "page.htm", "logfile"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, dir / "page.htm" + "\n");
    const std::string page = vftest::ReadText(dir / "page.htm");
    // The page is written away from its resources, so relative links need this base. The closing
    // slash matters: without it a browser would drop the last folder name when it resolves a link.
    const std::string base =
        "<base href=\"" + vf::FileURLOfPath(vf::HelpResourcesFolder()) + "/\">";
    EXPECT_NE(page.find("<head>\n" + base), std::string::npos);
    EXPECT_NE(page.find("var data = ["), std::string::npos);
    EXPECT_NE(page.find("id=\"logfile\""), std::string::npos);
    EXPECT_EQ(page.find("***CONTENT***"), std::string::npos);

    vftest::CliResult bad = RunVolumeForge({"help", "--html", dir / "missing/page.htm"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("cannot write"), std::string::npos);
}

TEST(HelpCommand, OpenWritesToTheCacheAndRunsXdgOpenAtTheTopic) {
    vftest::ScratchDir cache;
    ScopedEnv env("XDG_CACHE_HOME", cache.path());
    const std::string page = cache / "volumeforge/VolumeForgeHelp.htm";
    {
        vftest::StandInProgram xdgOpen("xdg-open");
        vftest::CliResult r = RunVolumeForge({"help", "--open", "check-updates"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, page + "\n");
        // The record holds each argument on its own line and a -- after each run, so this means
        // one run with the URL as its only argument.
        EXPECT_EQ(xdgOpen.runs(), vf::FileURLOfPath(page) + "#check-updates\n--\n");
        EXPECT_NE(vftest::ReadText(page).find("id=\"check-updates\""), std::string::npos);
    }
    {
        // No opener that works: the command says so and where the page is.
        vftest::StandInProgram xdgOpen("xdg-open", 3);
        vftest::CliResult r = RunVolumeForge({"help", "--open"});
        // Still 0, since the page was written and its path printed; only the opening failed.
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, page + "\n");
        EXPECT_NE(r.err.find("xdg-open cannot open the page"), std::string::npos);
        EXPECT_EQ(xdgOpen.runs(), vf::FileURLOfPath(page) + "\n--\n");
    }
}

TEST(HelpCommand, OnATerminalThePagerOpensAtTheTopicsLine) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        GTEST_SKIP() << "no pseudo-terminal to be had";
    // The stream takes over slave, so fclose closes it, while master stays a bare descriptor and
    // needs its own close.
    std::FILE* terminal = fdopen(slave, "w");
    ASSERT_NE(terminal, nullptr);
    vftest::StandInProgram less("less");  // reads nothing: the writer must not die of it
    const char* argv[] = {"help", "link"};
    // Called directly, because the command must be handed a stream that is a terminal for it to
    // start the pager.
    const int code = vf::RunHelpCommand(2, argv, terminal, stderr);
    std::fclose(terminal);
    close(master);
    EXPECT_EQ(code, 0);
    vf::HtmlTextOptions options;
    options.terminal = true;
    vftest::ScratchDir dir;
    ASSERT_EQ(RunVolumeForge({"help", "--html", dir / "page.htm"}).code, 0);
    size_t line = 0;
    ASSERT_TRUE(
        vf::RenderHtmlAsText(vftest::ReadText(dir / "page.htm"), options).LineOfId("link", &line));
    EXPECT_GT(line, 0u);
    // LineOfId counts from 0 and less counts from 1, so a topic at line index 41 is opened with
    // +42.
    EXPECT_EQ(less.runs(), "-R\n+" + std::to_string(line + 1) + "\n--\n");
}

}  // namespace

namespace {

// The build window's Help button reaches the command line's help window
// through the delegate, which makes the window once and keeps it.
TEST(HelpCommand, TheBuildWindowsHelpButtonOpensTheHelpWindowAtItsTopic) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    {
        // The inner block ends the shell before the two files are read back and closed, because
        // the shell was given both streams.
        vf::CommandShell::Options options("build", out, err);
        options.usePreferences = false;
        vf::CommandShell shell(options);
        vf::AppDelegate& delegate = shell.delegate();
        delegate.onNewVolumeForgeWindow();
        delegate.volumeForgeWindowController->onHelpButton();
        auto* window =
            dynamic_cast<vf::CommandLineHelpWindow*>(delegate.helpViewerWindowController.get());
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isWindowVisible());
        delegate.onHelp();
        // A second request must find the window made by the first. The text shown at the end is
        // still the volumeforge topic, so onHelp did not change it.
        EXPECT_EQ(delegate.helpViewerWindowController.get(), window);
        EXPECT_EQ(window->Present({}), 0);
    }
    const std::string shown = vftest::ReadAllAndClose(out);
    EXPECT_EQ(vftest::ReadAllAndClose(err), "");
    EXPECT_EQ(shown, ShippedText().SectionOfId("volumeforge"));
    EXPECT_FALSE(shown.empty());
}

}  // namespace

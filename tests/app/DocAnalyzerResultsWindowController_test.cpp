/*
 * Opens results windows on a scripted platform and reads back what they asked of it: web view
 * calls, notifications and system log lines. factoryWithFile loads the file while it builds the
 * window, handing a page to the web view by path and turning other text into an escaped page of
 * its own. ReadResultsText, which decodes such text, is also tested directly with files in several
 * encodings.
 */
#include "app/DocAnalyzerResultsWindowController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/platform/ScriptedPlatform.h"
#include "tests/support/Python.h"
#include "tests/support/ScratchDir.h"

namespace {

using vf::DocAnalyzerResultsWindowController;
using vftest::ScratchDir;

TEST(ResultsWindow, TheFactoriesSetTitleAndTopic) {
    vf::ScriptedPlatform p;
    // Title and topic are left out here, so the window must fall back to the analyzer's own.
    auto report = DocAnalyzerResultsWindowController::factoryWithFile(p.platform(), "/r.htm");
    EXPECT_EQ(report->window().title, "DocAnalyzer Results");
    EXPECT_EQ(report->helpTopic, "docanalyzerresultshelp");
    EXPECT_EQ(report->filename, "/r.htm");
    auto log = DocAnalyzerResultsWindowController::factoryWithFile(p.platform(), "/b.log",
                                                                   "VolumeForge Log", "logfile");
    EXPECT_EQ(log->window().title, "VolumeForge Log");
    EXPECT_EQ(log->helpTopic, "logfile");
}

// An extension starting with "htm" in any case is a page; anything else text.
TEST(ResultsWindow, PagesAndText) {
    ScratchDir dir;
    // Only the extension of the last path component counts: in "dir.htm/x" the dot belongs to the
    // folder, and in ".htm" it begins the name, so both are text.
    struct Case {
        const char* name;
        bool page;
    } cases[] = {{"r.htm", true},  {"r.HTML", true},     {"r.Htm", true},
                 {"r.htmx", true}, {"r.txt", false},     {"book.log", false},
                 {"noext", false}, {"dir.htm/x", false}, {".htm", false}};
    for (const Case& c : cases) {
        // The file is never created. The choice between page and text depends on the name alone,
        // and a text window still gets its one "html" call.
        std::string path = dir / c.name;
        vf::ScriptedPlatform p;
        auto window = DocAnalyzerResultsWindowController::factoryWithFile(p.platform(), path);
        // Guards the index below: each window must create exactly one web view.
        ASSERT_EQ(p.webViews.records.size(), 1u);
        const auto& record = *p.webViews.records[0];
        if (c.page) {
            EXPECT_EQ(record.calls, std::vector<std::string>{"file " + path}) << c.name;
        } else {
            EXPECT_EQ(record.calls, std::vector<std::string>{"html"}) << c.name;
        }
    }
}

TEST(ResultsWindow, TextIsEscapedIntoAPage) {
    ScratchDir dir;
    std::string log = dir / "book.log";
    // The text starts with the UTF-8 byte-order mark, which must not reach the page.
    vftest::WriteText(log,
                      "\xEF\xBB\xBF"
                      "Saw <ls_note> & <b> in book.htm Line 3 > 2\n");
    vf::ScriptedPlatform p;
    auto window = DocAnalyzerResultsWindowController::factoryWithFile(p.platform(), log,
                                                                      "VolumeForge Log", "logfile");
    // Only '&' and '<' are escaped; '>' stays as it is. The '&' has to be handled no later than
    // the '<', or the "&lt;" just made would turn into "&amp;lt;".
    EXPECT_EQ(p.webViews.records[0]->html,
              "<html><body><pre>Saw &lt;ls_note> &amp; &lt;b> in book.htm Line 3 > 2\n"
              "</pre></body></html>");
    EXPECT_EQ(p.webViews.records[0]->baseURL, "");
    // Turning the page back into plain text has to undo the escaping, with the log's first word at
    // position 0.
    EXPECT_EQ(vf::PlainTextOfHtml(p.webViews.records[0]->html).find("Saw <ls_note> & <b>"), 0u);
}

TEST(ResultsWindow, AMissingFileIsLogged) {
    vf::ScriptedPlatform p;
    // A file that cannot be read does not stop the window: it opens with an empty page and the
    // reason goes to the system log.
    auto window = DocAnalyzerResultsWindowController::factoryWithFile(p.platform(), "/no/such.log");
    EXPECT_EQ(p.systemLog.lines,
              std::vector<std::string>{"/no/such.log: No such file or directory"});
    EXPECT_EQ(p.webViews.records[0]->html, "<html><body><pre></pre></body></html>");
}

// Text that is not UTF-8 is read by its UTF-16 byte-order mark, else as
// Latin-1; Python's codecs write the files.
TEST(ResultsWindow, TextInOtherEncodings) {
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is missing";
    ScratchDir dir;
    const char* script = R"(
import sys
text = "Caf\u00e9 <\u03b1> \U0001F600 ok\n"
open(sys.argv[1] + "/le.log", "wb").write(text.encode("utf-16"))
open(sys.argv[1] + "/be.log", "wb").write(b"\xfe\xff" + text.encode("utf-16-be"))
open(sys.argv[1] + "/latin.log", "wb").write("Caf\u00e9 \u00bd & <x>\n".encode("latin-1"))
open(sys.argv[1] + "/utf8.log", "wb").write(text.encode("utf-8"))
)";
    ASSERT_TRUE(vftest::RunPython(dir, script, {dir.path()}).ok);
    // The expected text is always UTF-8. The last symbol lies beyond U+FFFF, so in UTF-16 it takes
    // a surrogate pair that has to be joined into one four-byte sequence.
    const std::string wide = "Caf\xC3\xA9 <\xCE\xB1> \xF0\x9F\x98\x80 ok\n";
    struct Case {
        const char* file;
        std::string text;
    } cases[] = {
        {"le.log", wide},
        {"be.log", wide},
        {"utf8.log", wide},
        {"latin.log", "Caf\xC3\xA9 \xC2\xBD & <x>\n"},
    };
    for (const Case& c : cases) {
        std::string text, error;
        ASSERT_TRUE(vf::ReadResultsText(dir / c.file, &text, &error)) << error;
        // The reader only decodes. In the Latin-1 row '&' and '<' come back unescaped, since
        // escaping belongs to building the page.
        EXPECT_EQ(text, c.text) << c.file;
    }
}

TEST(ResultsWindow, DoneHelpAndPrint) {
    ScratchDir dir;
    vftest::WriteText(dir / "r.txt", "x");
    vf::ScriptedPlatform p;
    vf::Window parent;
    auto window = DocAnalyzerResultsWindowController::factoryWithFile(p.platform(), dir / "r.txt",
                                                                      "T", "docanalyzerwindow");
    // The sheet has to be attached before Done is clicked, so that the checks below can see Done
    // hide the window and clear the parent's attachedSheet.
    p.application.beginSheet(window->window(), parent);
    EXPECT_TRUE(window->window().visible);
    window->printButton.performClick();
    window->helpButton.performClick();
    // Print was clicked as well, yet only Help posts a notification, and it carries the topic
    // given to the factory.
    ASSERT_EQ(p.notifications.Posted().size(), 1u);
    EXPECT_EQ(p.notifications.Posted()[0].userInfo, (vf::UserInfo{{"topic", "docanalyzerwindow"}}));
    window->doneButton.performClick();
    EXPECT_FALSE(window->window().visible);
    EXPECT_EQ(parent.attachedSheet, nullptr);
    // The calls in order: the page is loaded at creation, shown with the sheet, printed, and let
    // go by Done. Help leaves no trace in the web view.
    EXPECT_EQ(p.webViews.records[0]->calls,
              (std::vector<std::string>{"html", "present", "print", "detach"}));
}

}  // namespace

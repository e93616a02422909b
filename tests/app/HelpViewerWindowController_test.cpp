/*
 * Exercises the help viewer from raw page text up to a window with history. The first tests call
 * the text steps alone: dropping conditional sections, building the table of contents and filling
 * the template. The window tests run on HelpWindow, whose scripted view understands the strings
 * the viewer sends and keeps a scroll position, so scrolling and history can be checked with no
 * browser. Setup follows a real load: factory, resources folder, windowDidLoad, then
 * webViewDidFinishLoad, before which a topic only waits. Clicks go through
 * decidePolicyForNavigation, which answers by callback.
 */
#include "app/HelpViewerWindowController.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Python.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/StandInProgram.h"

namespace {

using vf::HelpTocEntry;
using vf::HelpViewerWindowController;

// Ids for headings that have none: UUID-1, UUID-2, ...
void NumberedIds(HelpViewerWindowController& viewer) {
    // The counter is shared through a pointer because the lambda outlives this function and may be
    // copied; copies with counters of their own would hand out the same id twice.
    auto next = std::make_shared<int>(0);
    viewer.setUUIDSource([next] { return "UUID-" + std::to_string(++*next); });
}

// The entries as "depth<TAB>label" lines, as the Python reader prints them.
void Flatten(const std::vector<HelpTocEntry>& entries, int depth, std::string& out) {
    for (const HelpTocEntry& e : entries) {
        // An entry comes before its children, so the depth at the start of each line is enough to
        // tell the tree's shape.
        out += std::to_string(depth) + "\t" + e.label + "\n";
        Flatten(e.children, depth + 1, out);
    }
}

std::string Flat(const std::vector<HelpTocEntry>& entries) {
    std::string out;
    Flatten(entries, 0, out);
    return out;
}

TEST(HelpConditionals, KeepOrRemoveSections) {
    struct Case {
        const char* text;
        const char* kept;
    };
    // INTERNAL and MAC hold and OTHER does not; with several words one that holds is enough. A
    // kept section loses its opening tag but keeps its end tag, which is why AB is followed by an
    // endif in the first case.
    const Case cases[] = {
        {"A<!if INTERNAL>B<!endif>C", "AB<!endif>C"},
        {"A<!if OTHER MAC>B<!endif>C", "AB<!endif>C"},
        {"A<!if OTHER>B<i>x</i><!endif>C", "AC"},
        {"A<!ifn MAC>B<!endif>C", "AC"},
        {"A<!ifn OTHER>B<!endif>C", "AB<!endif>C"},
        {"A<!if internal>B<!endif>C", "AC"},       // words compared exactly
        {"A<!if x=INTERNAL>B<!endif>C", "AC"},     // only names count
        {"A<!IF OTHER>B<!ENDIF>C", "AC"},          // tag names in any case
        {"<p>A</p><!if>B<!endif>C", "<p>A</p>C"},  // no word: does not hold
        // No nesting: the first "!endif" ends the removed section.
        {"<!if OTHER>a<!if INTERNAL>b<!endif>c<!endif>d", "c<!endif>d"},
        // A removed section never ended takes its tags; the text after the
        // last tag stays.
        {"A<!if OTHER>B<i>C", "AC"},
        {"A<!if OTHER>B", "AB"},
        // A quote that runs to the end hides every tag after it: the scan
        // stops there.
        {"A<!if OTHER>B<p title=\"x>C<!endif>D", "AB<p title=\"x>C<!endif>D"},
        {"no tags at all", "no tags at all"},
        {"", ""},
    };
    HelpViewerWindowController viewer;
    for (const Case& c : cases) {
        std::string text = c.text;
        viewer.removeConditionalContent(text);
        EXPECT_EQ(text, c.kept) << c.text;
    }
}

TEST(HelpToc, BuildsEntriesAndChildren) {
    struct Case {
        const char* text;
        const char* entries;    // depth<TAB>label lines
        const char* rewritten;  // the text afterwards; null: unchanged
    };
    // The first listed heading sets the level. Deeper ones go to the entry before them, and a
    // higher one ends that list. With h1 A, h3 B, h2 C, B starts a child list that C ends, and C
    // then starts a new one, leaving only C under A.
    const Case cases[] = {
        {"<h1 id=a ls_toc>A</h1><h2 id=b ls_toc>B</h2><h2 id=c ls_toc>C</h2>"
         "<h1 id=d ls_toc>D</h1>",
         "0\t<a href=\"#a\">A</a>\n1\t<a href=\"#b\">B</a>\n1\t<a href=\"#c\">C</a>\n"
         "0\t<a href=\"#d\">D</a>\n",
         nullptr},
        // Headings without ls_toc, and every other tag, are passed over.
        {"<p>x</p><h1 id=a>skip</h1><h2 id=b ls_toc=yes>B <i>it</i></h2><hr>",
         "0\t<a href=\"#b\">B <i>it</i></a>\n", nullptr},
        // A heading without an id gets one, first in its tag.
        {"<h2 ls_toc class='x'>T</h2>", "0\t<a href=\"#UUID-1\">T</a>\n",
         "<h2 id=UUID-1 ls_toc=\"ls_toc\" class=\"x\">T</h2>"},
        // "index" puts an anchor before the heading.
        {"<h2 id=k ls_toc=Index>K</h2>", "0\t<a href=\"#k\">K</a>\n",
         "<a id=\"k\"></a><h2 id=k ls_toc=Index>K</h2>"},
        {"<h3 ls_toc=index>N</h3>", "0\t<a href=\"#UUID-1\">N</a>\n",
         "<a id=\"UUID-1\"></a><h3 id=UUID-1 ls_toc=\"index\">N</h3>"},
        // Three levels, and back to the top.
        {"<h1 id=a ls_toc>A</h1><h2 id=b ls_toc>B</h2><h3 id=c ls_toc>C</h3>"
         "<h1 id=d ls_toc>D</h1>",
         "0\t<a href=\"#a\">A</a>\n1\t<a href=\"#b\">B</a>\n2\t<a href=\"#c\">C</a>\n"
         "0\t<a href=\"#d\">D</a>\n",
         nullptr},
        // A heading never closed ends the list without an entry.
        {"<h1 id=a ls_toc>A</h1><h1 id=b ls_toc>B", "0\t<a href=\"#a\">A</a>\n", nullptr},
        // The first heading sets the level: a higher one later ends the walk.
        {"<h2 id=a ls_toc>A</h2><h1 id=b ls_toc>B</h1>", "0\t<a href=\"#a\">A</a>\n", nullptr},
        // A second run of sub-entries replaces the first.
        {"<h1 id=a ls_toc>A</h1><h3 id=b ls_toc>B</h3><h2 id=c ls_toc>C</h2>",
         "0\t<a href=\"#a\">A</a>\n1\t<a href=\"#c\">C</a>\n", nullptr},
        // The closing tag must have the heading's name.
        {"<h2 id=a ls_toc>A</h3> more</h2>", "0\t<a href=\"#a\">A</h3> more</a>\n", nullptr},
        {"<p>nothing</p>", "", nullptr},
    };
    for (const Case& c : cases) {
        // A new viewer for each case restarts the numbering, which is why every generated id in
        // the table is UUID-1.
        HelpViewerWindowController viewer;
        NumberedIds(viewer);
        std::string text = c.text;
        viewer.jsonTOCFromString(text);
        EXPECT_EQ(Flat(viewer.toc()), c.entries) << c.text;
        EXPECT_EQ(text, c.rewritten ? c.rewritten : c.text) << c.text;
    }
}

TEST(HelpToc, RangeAdvancesToWhereTheListStopped) {
    HelpViewerWindowController viewer;
    const std::string text = "<h2 id=a ls_toc>A</h2><h1 id=b ls_toc>B</h1>";
    vf::HelpTextEditor editor(text);
    // The range is passed by address and its start moves forward with each call while its end
    // stays put, so a caller can loop until nothing is left. Here the h2 sets level 2, the h1
    // stops the list, and the second call starts from that h1.
    vf::TextRange range{0, text.size()};
    std::vector<HelpTocEntry> list = viewer.tocArrayFromRange(&range, editor);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(range.location, text.find("<h1"));  // the caller meets the h1 again
    EXPECT_EQ(range.end(), text.size());
    list = viewer.tocArrayFromRange(&range, editor);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].label, "<a href=\"#b\">B</a>");
    EXPECT_EQ(range.location, text.size());
}

TEST(HelpToc, JsonIsReadBackByPython) {
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is not installed";
    vftest::ScratchDir dir;
    HelpViewerWindowController viewer;
    NumberedIds(viewer);
    // The labels hold what JSON must escape: a quote, a backslash, a tab, a newline and the
    // control byte 1. They also hold UTF-8 letters, which have to come back unchanged.
    std::string text =
        "<h1 ls_toc>Quotes \" and \\ back</h1><h2 id=b ls_toc>Path a/b</h2>"
        "<h2 id=c ls_toc>Tab\there\nline \x01 \xC3\xA9t\xC3\xA9</h2><h1 id=d ls_toc>Last</h1>";
    const std::string json = viewer.jsonTOCFromString(text);
    // The list is put inside a script element of the page, where a closing script tag in a label
    // would end the script early. Escaping the slash prevents that, and a JSON reader still gives
    // back a plain slash.
    EXPECT_EQ(json.find("</a>"), std::string::npos) << "'/' is escaped";
    ASSERT_TRUE(vftest::WriteText(dir / "toc.js", json));
    vftest::PythonResult r =
        vftest::RunPython("tests/app/help_oracles.py", {"toc", dir / "toc.js"});
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_EQ(r.output, Flat(viewer.toc()));
    // Two empty outputs would also be equal, so this makes sure there was something to compare.
    EXPECT_EQ(Flat(viewer.toc()).substr(0, 2), "0\t");
    // The layout: two blanks a level, "label" before "children".
    EXPECT_EQ(json.rfind("var data = [\n  {\n    \"label\" : \"<a href=", 0), 0u);
    EXPECT_NE(json.find("\"children\" : [\n      {\n        \"label\""), std::string::npos);
    std::string none;
    EXPECT_EQ(viewer.jsonTOCFromString(none), "var data = [];");
}

TEST(HelpToc, UUIDsAreVersion4InUpperCase) {
    std::set<std::string> seen;
    std::string lines;
    for (int i = 0; i < 200; ++i) {
        const std::string id = vf::NewUUIDString();
        EXPECT_EQ(id.size(), 36u);
        seen.insert(id);
        lines += id + "\n";
    }
    EXPECT_EQ(seen.size(), 200u);
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is not installed";
    vftest::ScratchDir dir;
    ASSERT_TRUE(vftest::WriteText(dir / "uuids", lines));
    vftest::PythonResult r =
        vftest::RunPython("tests/app/help_oracles.py", {"uuids", dir / "uuids"});
    ASSERT_TRUE(r.ok) << r.output;
    std::string expected;
    for (int i = 0; i < 200; ++i) expected += "4 True True\n";
    EXPECT_EQ(r.output, expected);
}

TEST(HelpPage, AssemblesBodyTocAndTemplate) {
    HelpViewerWindowController viewer;
    NumberedIds(viewer);
    // Each placeholder stands here twice, and only the first one of each is filled. The pair in
    // the trailing comment must come through as it is.
    const std::string tmpl =
        "<html><script>***TOC***</script><div id=\"contentdiv\">***CONTENT***</div>"
        "<!-- ***CONTENT*** ***TOC*** --></html>";
    // The body tags differ in case, so they must be matched without regard to it. The heading
    // under OTHER is absent from the list too, which shows that conditional sections go before the
    // headings are collected.
    const std::string help =
        "<HTML><head><title>t</title></head><BODY class=x>\n"
        "<h1 ls_toc>One</h1><!if OTHER><h1 ls_toc>Gone</h1><!endif><p>text</p>\n"
        "</Body></html>";
    const std::string page = viewer.assemblePage(&tmpl, &help);
    EXPECT_EQ(
        page,
        "<html><script>var data = [\n  {\n    \"label\" : \"<a href=\\\"#UUID-1\\\">One<\\/a>\"\n"
        "  }\n];</script><div id=\"contentdiv\">\n<h1 id=UUID-1 ls_toc=\"ls_toc\">One</h1>"
        "<p>text</p>\n</div><!-- ***CONTENT*** ***TOC*** --></html>");
    // Without a body tag the whole text is the content.
    const std::string bare = "<h2 id=x ls_toc>X</h2>";
    EXPECT_NE(viewer.assemblePage(&tmpl, &bare)
                  .find("<div id=\"contentdiv\"><h2 id=x ls_toc>X</h2></div>"),
              std::string::npos);
    // A missing resource leaves the page empty.
    EXPECT_EQ(viewer.assemblePage(nullptr, &help), "");
    EXPECT_EQ(viewer.assemblePage(&tmpl, nullptr), "");
    // The earlier calls had filled the list, so a missing resource also clears what was there.
    EXPECT_TRUE(viewer.toc().empty());
}

// A web view that runs the viewer's scripts on a model of the page: the
// content element's scroll position and where each element lies.
class ScriptedWebView : public vf::HelpWebView {
public:
    long long scrollTop = 0;
    std::map<std::string, long long> elements;
    std::vector<std::string> scripts;
    std::string html, baseURL;
    int loads = 0;

    void loadHTMLString(const std::string& page, const std::string& base) override {
        html = page;
        baseURL = base;
        ++loads;
    }
    // Three kinds of script are understood: reading the offset, setting it, and scrolling an
    // element into view. The text must match what the viewer sends, so a change to its scripts
    // needs the same change here; anything else returns an empty string and moves nothing.
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script) override {
        scripts.push_back(script);
        const std::string get = "document.getElementById('contentdiv').scrollTop";
        if (script == get) return std::to_string(scrollTop);
        if (script.rfind(get + " = ", 0) == 0) {
            scrollTop = std::stoll(script.substr(get.size() + 3));
            return {};
        }
        const std::string byId = "getElementById('";
        const size_t at = script.find(byId);
        if (at != std::string::npos && script.find("scrollIntoView") != std::string::npos) {
            // The id runs to the next single quote. One with an escaped quote would be cut there,
            // so tests of such ids look at the script text and not at the offset.
            const size_t start = at + byId.size();
            ScrollTo(script.substr(start, script.find('\'', start) - start));
        }
        return {};
    }
    void ScrollTo(const std::string& id) {
        auto it = elements.find(id);
        if (it != elements.end()) scrollTop = it->second;
    }
};

class RecordingWorkspace : public vf::Workspace {
public:
    std::vector<std::string> opened;
    bool LaunchApplication(const std::string&) override { return false; }
    bool OpenURL(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
};

using Policy = HelpViewerWindowController::Policy;
using Entry = vf::HelpHistoryEntry;

// A help window over a scratch folder's resources.
struct HelpWindow {
    vftest::ScratchDir dir;
    ScriptedWebView view;
    RecordingWorkspace workspace;
    // Declared last so that it is destroyed first, while the view and workspace it was given
    // pointers to still exist.
    std::unique_ptr<HelpViewerWindowController> viewer;

    explicit HelpWindow(vf::Workspace* opener = nullptr) {
        vftest::WriteText(dir / "HelpTemplate.htm",
                          "<script>***TOC***</script><div id=\"contentdiv\">***CONTENT***</div>");
        vftest::WriteText(dir / "VolumeForgeHelp.htm",
                          "<body><h1 id=a ls_toc>A</h1><h1 id=b ls_toc>B</h1></body>");
        view.elements = {{"a", 100}, {"b", 900}};
        // The factory already loads once, before the folder is set, so the files must be on disk
        // and the folder named before windowDidLoad loads again.
        viewer = HelpViewerWindowController::factory(&view, opener ? opener : &workspace);
        viewer->setResourcesFolder(dir.path());
        viewer->windowDidLoad();
        viewer->webViewDidFinishLoad();
    }
    // Clicks a link; the view follows a used one to its fragment.
    Policy Click(const std::string& url) {
        Policy answer = Policy::kIgnore;
        // The callback writes to locals by reference, so it has to run before this call returns.
        // The view moves inside it because the viewer reads the offset afterwards to record where
        // the link led.
        viewer->decidePolicyForNavigation(url, [&](Policy p) {
            answer = p;
            const size_t hash = url.find('#');
            if (p == Policy::kUse && hash != std::string::npos) view.ScrollTo(url.substr(hash + 1));
        });
        return answer;
    }
};

TEST(HelpWindow, LoadsThePageAndShowsATopicOnceLoaded) {
    HelpWindow w;
    EXPECT_EQ(w.view.loads, 2);  // once at the factory, once from its folder
    EXPECT_NE(w.view.html.find("<h1 id=a ls_toc>A</h1>"), std::string::npos);
    EXPECT_EQ(w.view.baseURL, vf::FileURLOfPath(w.dir.path()) + "/");
    EXPECT_TRUE(w.viewer->historyStack().empty());
    EXPECT_EQ(w.viewer->historyIndex(), -1);

    // Before the load finishes the topic waits; the load shows it.
    w.viewer->windowDidLoad();
    // A new load clears the flag set by the last one, so topics are held back again until it
    // finishes.
    EXPECT_FALSE(w.viewer->frameLoaded());
    w.viewer->showHelpTopic("b");
    EXPECT_EQ(w.viewer->pendingTopic(), "b");
    EXPECT_EQ(w.view.scrollTop, 0);
    w.viewer->webViewDidFinishLoad();
    EXPECT_TRUE(w.viewer->frameLoaded());
    EXPECT_FALSE(w.viewer->pendingTopic().has_value());
    EXPECT_EQ(w.view.scrollTop, 900);
    // Loaded: at once. An id that names nothing scrolls nothing.
    w.viewer->showHelpTopic("a");
    EXPECT_EQ(w.view.scrollTop, 100);
    w.viewer->showHelpTopic("nowhere");
    EXPECT_EQ(w.view.scrollTop, 100);
    EXPECT_FALSE(w.viewer->pendingTopic().has_value());
}

TEST(HelpWindow, MissingResourcesLeaveThePageEmpty) {
    ScriptedWebView view;
    RecordingWorkspace workspace;
    vftest::ScratchDir dir;
    auto viewer = HelpViewerWindowController::factory(&view, &workspace);
    viewer->setResourcesFolder(dir / "none");
    viewer->loadContentsIntoWebView();
    EXPECT_EQ(view.html, "");
    EXPECT_FALSE(viewer->frameLoaded());
}

TEST(HelpWindow, HistoryRecordsPlacesMoreThanTenPixelsApart) {
    HelpWindow w;
    EXPECT_EQ(w.Click("#a"), Policy::kUse);
    EXPECT_EQ(w.viewer->historyStack(), (std::vector<Entry>{{"", 0}, {"a", 100}}));
    EXPECT_EQ(w.viewer->historyIndex(), 1);
    // 8 pixels and a link to the fragment already current: nothing new.
    w.view.scrollTop = 108;
    w.Click("#a");
    EXPECT_EQ(w.viewer->historyStack().size(), 2u);
    // 11 pixels: the scrolled place, then the fragment again.
    w.view.scrollTop = 111;
    w.Click("#a");
    // 111 is 11 away from the recorded 100, so the place is kept before the jump; 108 was only 8
    // away and was not.
    EXPECT_EQ(w.viewer->historyStack(),
              (std::vector<Entry>{{"", 0}, {"a", 100}, {"", 111}, {"a", 100}}));
    EXPECT_EQ(w.viewer->historyIndex(), 3);
    // A different fragment at the same place is recorded.
    w.view.elements["c"] = 105;
    w.Click(w.view.baseURL + "#c");
    // 105 is only 5 from the last entry, yet the fragment differs, which is enough. The place
    // left, 100, was already recorded, so a single entry is added.
    EXPECT_EQ(w.viewer->historyStack().back(), (Entry{"c", 105}));
    EXPECT_EQ(w.viewer->historyIndex(), 4);
}

TEST(HelpWindow, BackAndForwardStepThroughTheHistory) {
    HelpWindow w;
    w.viewer->goBack();  // nothing to go back to
    EXPECT_EQ(w.viewer->historyIndex(), -1);
    w.Click("#a");
    w.Click("#b");
    ASSERT_EQ(w.viewer->historyStack(), (std::vector<Entry>{{"", 0}, {"a", 100}, {"b", 900}}));
    w.viewer->goBack();
    EXPECT_EQ(w.viewer->historyIndex(), 1);
    EXPECT_EQ(w.view.scrollTop, 100);
    EXPECT_EQ(w.view.scripts.back(), "document.getElementById('a').scrollIntoView();");
    w.viewer->goBack();
    EXPECT_EQ(w.viewer->historyIndex(), 0);
    EXPECT_EQ(w.view.scrollTop, 0);  // a position entry: scrolled to its place
    EXPECT_EQ(w.view.scripts.back(), "document.getElementById('contentdiv').scrollTop = 0");
    w.viewer->goBack();
    EXPECT_EQ(w.viewer->historyIndex(), 0);
    w.viewer->goForward();
    w.viewer->goForward();
    EXPECT_EQ(w.viewer->historyIndex(), 2);
    EXPECT_EQ(w.view.scrollTop, 900);
    // Going forward from a place scrolled away records it, and what was
    // ahead is gone.
    w.viewer->goBack();
    w.view.scrollTop = 500;
    w.viewer->goForward();
    // 500 is 400 away from entry 1, so it becomes entry 2 in place of b. That is now the newest
    // entry, and there is nothing further ahead to move to.
    EXPECT_EQ(w.viewer->historyStack(), (std::vector<Entry>{{"", 0}, {"a", 100}, {"", 500}}));
    EXPECT_EQ(w.viewer->historyIndex(), 2);
}

TEST(HelpWindow, ResizeDropsPositionsAndKeepsTheCurrentFragment) {
    struct Case {
        const char* name;
        std::vector<Entry> stack;
        long long index;
        std::vector<Entry> after;
        long long indexAfter;
    };
    const Case cases[] = {
        {"current fragment among positions",
         {{"", 0}, {"a", 100}, {"", 111}, {"b", 900}, {"", 950}},
         3,
         {{"a", -1}, {"b", -1}},
         1},
        {"current position entry: the fragment before it",
         {{"a", 100}, {"", 300}},
         1,
         {{"a", -1}},
         0},
    };
    for (const Case& c : cases) {
        HelpWindow w;
        // Build the history by clicks and scrolls that record each entry.
        for (const Entry& e : c.stack) {
            // Sets the place before the push, because the push reads the offset from the view.
            // Neighbouring entries differ in fragment or by more than 10 pixels, or they would be
            // skipped and the stack would not match.
            w.view.scrollTop = e.position;
            w.viewer->pushCurrentPositionOnHistoryStack(e.fragment);
        }
        ASSERT_EQ(w.viewer->historyStack(), c.stack) << c.name;
        while (w.viewer->historyIndex() > c.index) w.viewer->goBack();
        ASSERT_EQ(w.viewer->historyIndex(), c.index) << c.name;
        // New line breaks move the text, so pixel offsets no longer point at the same place;
        // fragments stay, with -1 for an unknown offset. In the first case two position entries
        // before b are dropped, so its index goes from 3 to 1.
        w.viewer->windowDidResize();
        EXPECT_EQ(w.viewer->historyStack(), c.after) << c.name;
        EXPECT_EQ(w.viewer->historyIndex(), c.indexAfter) << c.name;
    }
    // With no fragment left, the resize starts the history at the current place.
    HelpWindow w;
    w.view.scrollTop = 40;
    w.viewer->pushCurrentPositionOnHistoryStack("");
    w.view.scrollTop = 70;
    w.viewer->windowDidResize();
    EXPECT_EQ(w.viewer->historyStack(), (std::vector<Entry>{{"", 70}}));
    EXPECT_EQ(w.viewer->historyIndex(), 0);
}

TEST(HelpWindow, OnlyHostedWebLinksOpenAndOnlyInPageLinksAreUsed) {
    struct Case {
        std::string url;
        Policy policy;
        bool opened;
    };
    HelpWindow w;
    // A web link with a host goes to the workspace and the view stays put. A bare fragment, the
    // page's own address and about:blank are followed inside the view. Whatever else the list
    // holds is refused and opened nowhere, with scheme names compared in any case.
    const std::vector<Case> cases = {
        {"https://example.org/vf", Policy::kIgnore, true},
        {"HTTP://user@example.org:8080/a?b#c", Policy::kIgnore, true},
        {"ftp://example.org/file", Policy::kIgnore, false},
        {"file://host/etc/passwd", Policy::kIgnore, false},
        {"file:///etc/passwd", Policy::kIgnore, false},
        {"javascript:alert(1)", Policy::kIgnore, false},
        {"JavaScript://%0Aalert(1)", Policy::kIgnore, false},
        {"mailto:someone@example.org", Policy::kIgnore, false},
        {"other.htm#a", Policy::kIgnore, false},
        {"#a", Policy::kUse, false},
        {w.view.baseURL + "#b", Policy::kUse, false},
        {w.view.baseURL, Policy::kUse, false},
        {"about:blank", Policy::kUse, false},
    };
    for (const Case& c : cases) {
        const size_t before = w.workspace.opened.size();
        EXPECT_EQ(w.Click(c.url), c.policy) << c.url;
        EXPECT_EQ(w.workspace.opened.size() - before, c.opened ? 1u : 0u) << c.url;
        if (c.opened) {
            EXPECT_EQ(w.workspace.opened.back(), c.url);
        }
    }
}

TEST(HelpWindow, AHostedLinkReachesXdgOpenAsOneArgument) {
    vftest::StandInProgram xdgOpen("xdg-open");
    vf::CommandLineWorkspace desktop;
    HelpWindow w(&desktop);
    // A blank, both kinds of quote and shell command forms. Passed through a shell, this would be
    // split or run; as a single argument it arrives letter for letter.
    const std::string url = "https://example.org/a b/'q\"$(touch x);`id`";
    EXPECT_EQ(w.Click(url), Policy::kIgnore);
    EXPECT_EQ(w.Click("javascript:alert(1)"), Policy::kIgnore);
    EXPECT_EQ(w.Click("file:///etc/passwd"), Policy::kIgnore);
    EXPECT_EQ(xdgOpen.runs(), url + "\n--\n");
    EXPECT_TRUE(w.viewer->historyStack().empty());  // the page did not move
}

TEST(HelpWindow, FragmentsEnterScriptsAsEscapedStrings) {
    struct Case {
        const char* text;
        const char* literal;
    };
    // A quote or backslash would end or bend the literal, and line breaks are not allowed inside
    // one; U+2028 and U+2029 counted as line breaks too before ES2019. Angle brackets are escaped
    // so that no tag can appear. Other text stays as it is.
    const Case cases[] = {
        {"plain-id", "'plain-id'"},       {"a');alert(1);('", "'a\\');alert(1);(\\''"},
        {"\\\"", "'\\\\\\\"'"},           {"</script><b>", "'\\x3C/script\\x3E\\x3Cb\\x3E'"},
        {"a\nb\rc", "'a\\x0Ab\\x0Dc'"},   {"x\xE2\x80\xA8y\xE2\x80\xA9z", "'x\\u2028y\\u2029z'"},
        {"caf\xC3\xA9", "'caf\xC3\xA9'"},
    };
    for (const Case& c : cases) EXPECT_EQ(vf::JavaScriptStringLiteral(c.text), c.literal) << c.text;

    HelpWindow w;
    w.viewer->pushCurrentPositionOnHistoryStack("x');evil('");
    // A second place, far enough away, gives goBack an entry to return to, the one with the
    // quotes.
    w.view.scrollTop = 500;
    w.viewer->pushCurrentPositionOnHistoryStack("");
    w.viewer->goBack();
    EXPECT_EQ(w.view.scripts.back(), "document.getElementById('x\\');evil(\\'').scrollIntoView();");
    w.viewer->showHelpTopic("t'\"");
    // A topic may name no element, so this script tests the result before it scrolls.
    EXPECT_EQ(w.view.scripts.back(),
              "var e = document.getElementById('t\\'\\\"'); if (e) e.scrollIntoView(true);");
}

}  // namespace

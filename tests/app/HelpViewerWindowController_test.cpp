#include "app/HelpViewerWindowController.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/Python.h"
#include "tests/support/ScratchDir.h"

namespace {

using vf::HelpTocEntry;
using vf::HelpViewerWindowController;

// Ids for headings that have none: UUID-1, UUID-2, ...
void NumberedIds(HelpViewerWindowController& viewer) {
    auto next = std::make_shared<int>(0);
    viewer.setUUIDSource([next] { return "UUID-" + std::to_string(++*next); });
}

// The entries as "depth<TAB>label" lines, as the Python reader prints them.
void Flatten(const std::vector<HelpTocEntry>& entries, int depth, std::string& out) {
    for (const HelpTocEntry& e : entries) {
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
    std::string text =
        "<h1 ls_toc>Quotes \" and \\ back</h1><h2 id=b ls_toc>Path a/b</h2>"
        "<h2 id=c ls_toc>Tab\there\nline \x01 \xC3\xA9t\xC3\xA9</h2><h1 id=d ls_toc>Last</h1>";
    const std::string json = viewer.jsonTOCFromString(text);
    EXPECT_EQ(json.find("</a>"), std::string::npos) << "'/' is escaped";
    ASSERT_TRUE(vftest::WriteText(dir / "toc.js", json));
    vftest::PythonResult r =
        vftest::RunPython("tests/app/help_oracles.py", {"toc", dir / "toc.js"});
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_EQ(r.output, Flat(viewer.toc()));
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
    const std::string tmpl =
        "<html><script>***TOC***</script><div id=\"contentdiv\">***CONTENT***</div>"
        "<!-- ***CONTENT*** ***TOC*** --></html>";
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
    EXPECT_TRUE(viewer.toc().empty());
}

}  // namespace

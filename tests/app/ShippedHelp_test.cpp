// The help that ships in resources/Help: it assembles to its end, its table of
// contents holds every marked heading, and every topic the program names is
// in it.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/HelpViewerWindowController.h"
#include "app/HtmlTagHelpers.h"
#include "tests/support/CommandLine.h"
#include "tests/support/Python.h"
#include "tests/support/ScratchDir.h"

namespace {

using vf::TextRange;

// Checks the shipped help page and its template as text, using the viewer's own tag scanner,
// attribute reader and page assembly, so the result holds for the viewer and not just for a
// browser. Tags turns the page into an ordered list of tags, and Ids draws from that list the
// places a link can lead to. The fixture reads both files before each test. Two tests also look
// outside the page: one takes the subcommands from the program's usage text, another takes the
// headings from a Python script.
const std::string kHelpDir = std::string(VF_SOURCE_DIR) + "/resources/Help/";

// One tag as found: its full text with the brackets, its name, and its place counted from the
// start of the searched text.
struct Tag {
    std::string text;
    std::string name;
    TextRange range;
};

// Every tag of the text as the viewer's scanner finds them, in order; *end
// is where the scan stopped.
std::vector<Tag> Tags(const std::string& text, size_t* end) {
    std::vector<Tag> tags;
    size_t p = 0;
    for (;;) {
        // The search covers what lies behind the last tag, so p moves forward with each hit and
        // the ranges do not overlap.
        TextRange r = vf::rangeOfHtmlTagInRange(text, {p, text.size() - p});
        if (!r.found()) break;
        std::string t = text.substr(r.location, r.length);
        tags.push_back({t, vf::tagName(t), r});
        p = r.end();
    }
    *end = p;
    return tags;
}

// Tags whose attributes cannot be read are passed over, and an id used twice appears once, so
// duplicates go unnoticed here.
std::set<std::string> Ids(const std::vector<Tag>& tags) {
    std::set<std::string> ids;
    for (const Tag& t : tags) {
        if (auto a = vf::dictionaryOfAttributesFromString(t.text))
            if (const std::string* id = a->Find("id")) ids.insert(*id);
    }
    return ids;
}

class ShippedHelp : public ::testing::Test {
protected:
    void SetUp() override {
        help_ = vftest::ReadText(kHelpDir + "VolumeForgeHelp.htm");
        template_ = vftest::ReadText(kHelpDir + "HelpTemplate.htm");
        // ReadText answers "<missing>" for a file it cannot read. A failed assertion in SetUp
        // keeps the test body from running on that text.
        ASSERT_NE(help_, "<missing>");
        ASSERT_NE(template_, "<missing>");
    }
    std::string help_;
    std::string template_;
};

TEST_F(ShippedHelp, EveryTagIsCompleteSoTheScanReachesTheEnd) {
    size_t end = 0;
    std::vector<Tag> tags = Tags(help_, &end);
    // The scan stopped at end, so a "<" after it begins a tag the scanner could not complete, and
    // the viewer would miss what follows.
    EXPECT_EQ(help_.find('<', end), std::string::npos)
        << "the scan stops at: " << help_.substr(end, 200);
    EXPECT_EQ(tags.back().text, "</html>");
}

TEST_F(ShippedHelp, ConditionalSectionsAreClosedAndUseKnownWords) {
    size_t end = 0;
    // One flag is enough, because a section may not open inside another.
    bool open = false;
    int sections = 0;
    for (const Tag& t : Tags(help_, &end)) {
        if (t.name == "!if" || t.name == "!ifn") {
            EXPECT_FALSE(open) << "sections do not nest: " << t.text;
            open = true;
            ++sections;
            EXPECT_EQ(t.text, "<!if INTERNAL>") << "the help marks only internal-build text";
        } else if (t.name == "!endif") {
            EXPECT_TRUE(open) << "an !endif without its !if";
            open = false;
        }
    }
    EXPECT_FALSE(open) << "a section is never closed";
    // Without this the test would pass if the scanner gave the conditional marks other names and
    // the loop matched none.
    EXPECT_GT(sections, 0);
}

TEST_F(ShippedHelp, EveryTopicHasItsId) {
    size_t end = 0;
    const std::set<std::string> ids = Ids(Tags(help_, &end));
    // The help buttons' topics and one section per subcommand.
    for (const char* id :
         {"volumeforge", "logfile", "docanalyzerresultshelp", "verselinker", "docanalyzerwindow",
          "build", "link", "analyze", "dump", "dump-bibleref", "help", "preferences",
          "replacements", "check-updates", "export-samples", "about"})
        EXPECT_TRUE(ids.count(id)) << id;
    // Every subcommand the usage lists has its section too.
    vftest::CliResult usage = vftest::RunVolumeForge({"--help"});
    std::istringstream lines(usage.out.substr(usage.out.find("subcommands:")));
    std::string line;
    // Drops the rest of the "subcommands:" line itself. The entries follow, and the first line
    // without two leading spaces ends them.
    std::getline(lines, line);
    int listed = 0;
    while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
        // The name runs from position 2 to the next space. In a line that starts with "  link "
        // that space is at 6, and 6 - 2 gives the four letters.
        const std::string name = line.substr(2, line.find(' ', 2) - 2);
        EXPECT_TRUE(ids.count(name)) << name;
        ++listed;
    }
    // Guards against a changed usage layout, where the loop would find no entry and check nothing.
    EXPECT_GT(listed, 0);
}

TEST_F(ShippedHelp, InternalLinksLeadToIds) {
    size_t end = 0;
    std::vector<Tag> tags = Tags(help_, &end);
    const std::set<std::string> ids = Ids(tags);
    for (const Tag& t : tags) {
        auto a = vf::dictionaryOfAttributesFromString(t.text);
        const std::string* href = a ? a->Find("href") : nullptr;
        // Links without a leading "#" are left alone here; for the others the rest of the value
        // must be a known id.
        if (href && !href->empty() && (*href)[0] == '#') {
            EXPECT_TRUE(ids.count(href->substr(1))) << *href;
        }
        // Nothing is loaded from elsewhere.
        EXPECT_FALSE(a && a->Find("src")) << t.text;
    }
}

TEST_F(ShippedHelp, TableOfContentsHoldsEveryMarkedHeading) {
    vf::HelpViewerWindowController viewer;
    // A heading without an id of its own would get this fixed text, which makes it easy to find in
    // the page below.
    viewer.setUUIDSource([] { return std::string("GENERATED"); });
    const std::string page = viewer.assemblePage(&template_, &help_);
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.find("***CONTENT***"), std::string::npos);
    EXPECT_EQ(page.find("***TOC***"), std::string::npos);
    EXPECT_EQ(page.find("GENERATED"), std::string::npos) << "every marked heading has its id";
    EXPECT_NE(page.find("</div>\n</body>"), std::string::npos) << "the content runs to its end";
    // The entries in order with their depth.
    std::vector<std::pair<int, std::string>> entries;
    // Held in a std::function so that it can call itself. Each entry comes before its children,
    // which gives the order of the page.
    std::function<void(const std::vector<vf::HelpTocEntry>&, int)> walk =
        [&](const std::vector<vf::HelpTocEntry>& list, int depth) {
            for (const vf::HelpTocEntry& e : list) {
                entries.emplace_back(depth, e.label);
                walk(e.children, depth + 1);
            }
        };
    // Must come after assemblePage, which builds the contents.
    walk(viewer.toc(), 0);
    // The page checks above have run by now; without Python just the comparison with the headings
    // is skipped.
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is not installed";
    vftest::PythonResult r = vftest::RunPython("tests/app/help_oracles.py",
                                               {"headings", kHelpDir + "VolumeForgeHelp.htm"});
    ASSERT_TRUE(r.ok) << r.output;
    std::istringstream lines(r.output);
    std::string line;
    size_t k = 0;
    while (std::getline(lines, line)) {
        // Each line is level, id and text, parted by tabs. The text is last and runs to the end of
        // the line.
        const size_t tab1 = line.find('\t');
        const size_t tab2 = line.find('\t', tab1 + 1);
        const int level = std::stoi(line.substr(0, tab1));
        const std::string id = line.substr(tab1 + 1, tab2 - tab1 - 1);
        const std::string text = line.substr(tab2 + 1);
        // An assertion, because k is used as an index right below.
        ASSERT_LT(k, entries.size()) << "missing from the contents: " << id;
        // Level 2 is the top of the contents: 2 gives depth 0 and 3 gives depth 1.
        EXPECT_EQ(entries[k].first, level - 2) << id;
        EXPECT_EQ(entries[k].second, "<a href=\"#" + id + "\">" + text + "</a>");
        ++k;
    }
    // Catches entries in the contents that have no heading in the script's list.
    EXPECT_EQ(k, entries.size());
    EXPECT_GT(k, 10u);
}

TEST_F(ShippedHelp, TemplateIsSelfContained) {
    for (const char* part : {"***CONTENT***", "***TOC***", "id=\"contentdiv\"", "(data)"})
        EXPECT_NE(template_.find(part), std::string::npos) << part;
    for (const char* outside : {"src=", "href=", "http:", "https:", "@import", "url("})
        EXPECT_EQ(template_.find(outside), std::string::npos) << outside;
    // The markers belong in the template; one in the help text could be taken for a place to fill.
    EXPECT_EQ(help_.find("***CONTENT***"), std::string::npos);
    EXPECT_EQ(help_.find("***TOC***"), std::string::npos);
}

}  // namespace

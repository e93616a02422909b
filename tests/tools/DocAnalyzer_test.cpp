/*
 * Runs cDocAnalyzer on small source files and compares the HTML report it leaves beside them,
 * along with its result code and status texts, with exact expected text. The fixture makes a
 * scratch directory per test; Source() writes the bytes there, Analyze() copies an Options into a
 * new analyzer, runs it and hands back an Outcome. Section() then cuts one table out of the
 * report, so a test can check that table without repeating the rest. Tests that need a stop, the
 * line-feed path or a result code other than 0 drive a cDocAnalyzer directly, because the helper
 * expects an unstopped run. The expected tables depend on row order and escaping, so a change to
 * either in the analyzer shows up in many tests at once.
 */
#include "tools/DocAnalyzer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ScratchDir.h"

namespace {

using vftest::ReadText;

// Returns void because gtest's ASSERT macros leave the current function with a plain return. A
// failed write therefore ends only this helper: the test is marked as failed but carries on after
// the call.
void WriteFile(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(vftest::WriteText(path, bytes)) << path;
}

// True for directories as well as files, which matters in the tests that put a directory where an
// output file would go.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> DirEntries(const std::string& dir) {
    return vftest::ScratchDir::ListOf(dir);
}

// The search resumes one byte after each hit, so overlapping matches count too: "aa" occurs twice
// in "aaa".
size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The text between the section's heading and the end of its table.
std::string Section(const std::string& report, const std::string& heading) {
    // The paragraph tags are part of the search text, so "Count of tag attributes" cannot match
    // inside the heading "Count of tag attribute values", nor in a status or message that quotes
    // the words.
    size_t start = report.find("<p>" + heading + "</p>\n");
    // A missing section comes back as a readable marker, so the comparison in the test fails with
    // a message that names the heading.
    if (start == std::string::npos) return "<no section " + heading + ">";
    size_t end = report.find("</table>\n", start);
    // 9 is the length of "</table>" plus its newline, so the closing line is included. A table
    // that was left open yields everything up to the end of the report.
    return report.substr(start, end == std::string::npos ? std::string::npos : end + 9 - start);
}

// Stores a copy of each status text before calling onStatus. The callback runs inside the
// analyzer's own call, which lets a test clear keepGoing at a known point of the run without a
// second thread.
class StatusRecorder : public cDocAnalyzerProgressDelegate {
public:
    void UpdateStatusText(const char* text) override {
        statuses.push_back(text);
        if (onStatus) onStatus(statuses.back());
    }
    std::vector<std::string> statuses;
    // Optional. It receives a reference to the element just stored in statuses, so a callback that
    // adds to that vector could leave the reference dangling.
    std::function<void(const std::string&)> onStatus;
};

// Settings that Analyze() copies to the analyzer one by one; a new setting has to be added there
// too. The texts are bare pointers, so they must point to storage that lives through the run, such
// as literals.
struct Options {
    bool entities = true;
    const char* entityStart = "&";
    const char* entityEnd = ";";
    // Greatest distance in bytes from the start text to the closing text. With 10, the ';' may
    // stand at offset 10 from the '&' but not at offset 11.
    int entityMaxLength = 10;
    bool tags = true;
    const char* tagStart = "<";
    const char* tagEnd = ">";
    bool openCloseTable = true;
};

// The report text is filled in only for code 0; after a failure it is empty, while reportPath
// still holds what the analyzer set.
struct Outcome {
    int code;
    std::string report;
    std::string reportPath;
};

class DocAnalyzerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the name has to be in a writable buffer. dir_
        // takes the finished name after the call has succeeded.
        std::string pattern = ::testing::TempDir() + "docanalyzer-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // Removes the tree recursively, since some tests put directories in it as obstacles.
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // Writing the same name again replaces the earlier source, which the table-driven tests rely
    // on when they reuse one name for all their cases.
    std::string Source(const std::string& name, const std::string& bytes) {
        std::string path = dir_ + "/" + name;
        WriteFile(path, bytes);
        return path;
    }

    // Suits runs that are allowed to finish. The recorder may be null, and then the analyzer runs
    // without a progress delegate.
    Outcome Analyze(const std::string& path, const Options& o = Options(),
                    StatusRecorder* recorder = nullptr) {
        cDocAnalyzer a;
        a.inputPath = path.c_str();
        a.analyzeEntities = o.entities;
        a.entityStart = o.entityStart;
        a.entityEnd = o.entityEnd;
        a.entityMaxLength = o.entityMaxLength;
        a.analyzeTags = o.tags;
        a.tagStart = o.tagStart;
        a.tagEnd = o.tagEnd;
        a.openCloseTable = o.openCloseTable;
        a.progressDelegate = recorder;
        int code = a.Analyze();
        // A finished run leaves keepGoing false, yet stopped stays false because nobody asked for
        // a stop. The two flags together tell a normal end from an interrupted one.
        EXPECT_FALSE(a.keepGoing.load());
        EXPECT_FALSE(a.stopped);
        // Copied out while the analyzer still exists, because the path's buffer belongs to it and
        // the Outcome outlives it.
        std::string reportPath = a.resultsPath.GetData();
        return {code, code == 0 ? ReadText(reportPath) : "", reportPath};
    }

    Outcome AnalyzeBytes(const std::string& bytes, const Options& o = Options(),
                         StatusRecorder* recorder = nullptr) {
        return Analyze(Source("source.htm", bytes), o, recorder);
    }

    std::string dir_;
};

// Built by a lambda that is called on the spot, so the constant can start from the defaults and
// switch off two of them. The character tables have no switch in Options and are expected in these
// runs.
const Options kCharactersOnly = [] {
    Options o;
    o.entities = false;
    o.tags = false;
    return o;
}();

// The title and opening rows of the byte table. StopRequests also uses it to check that the table
// begins directly after the file length.
const char kCharacterTableHead[] =
    "<p>Count of each character</p>\n<table border=1 cellpadding=0 cellspacing=0>\n"
    "<tr><td>ASCII</td><td>Char</td><td>Count</td></tr>\n";

TEST_F(DocAnalyzerTest, EmptyFileGivesHeadAndEmptyCharacterTable) {
    std::string path = Source("empty.htm", "");
    Outcome r = Analyze(path, kCharactersOnly);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.reportPath, path + ".docanalyzer.htm");
    // The whole report is compared here, so this is the place that fixes the order of head, body
    // and blank paragraphs. The title names the report file while the first paragraph names the
    // source. With no bytes the character table keeps its header row, and the UTF-8 section is
    // left out altogether.
    EXPECT_EQ(r.report, "<html>\n<head>\n<title>Document Analysis: " + path +
                            ".docanalyzer.htm</title>\n</head>\n<body>\n<p>Processing file: " +
                            path + "</p>\n<p>File length: 0 bytes</p>\n<p>&nbsp;</p>\n" +
                            kCharacterTableHead + "</table>\n<p>&nbsp;</p>\n</body>\n</html>\n");
}

TEST_F(DocAnalyzerTest, CharacterTableNamesControlsAndEscapesOnlyLessThan) {
    // The length 11 is needed because the literal begins with a NUL, where a plain C string would
    // end. The two bytes of the accented letter bring the file to 13 bytes, but bytes from 0x80 up
    // get no row in this table.
    std::string bytes = std::string("\0\t\x1f \x1f<&>Az\x7f", 11) + "\xC3\xA9";
    Outcome r = AnalyzeBytes(bytes, kCharactersOnly);
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.report.find("<p>File length: 13 bytes</p>"), std::string::npos);
    // Rows follow the byte value, not the order in the file, and byte 31, which occurs twice, has
    // one row with count 2. In the Char column '&' and '>' are expected raw, and '<' alone is
    // escaped.
    EXPECT_EQ(Section(r.report, "Count of each character"),
              std::string(kCharacterTableHead) +
                  "<tr><td>0</td><td>NUL</td><td>1</td></tr>\n"
                  "<tr><td>9</td><td>HT</td><td>1</td></tr>\n"
                  "<tr><td>31</td><td>US</td><td>2</td></tr>\n"
                  "<tr><td>32</td><td>Space</td><td>1</td></tr>\n"
                  "<tr><td>38</td><td>&</td><td>1</td></tr>\n"
                  "<tr><td>60</td><td>&lt;</td><td>1</td></tr>\n"
                  "<tr><td>62</td><td>></td><td>1</td></tr>\n"
                  "<tr><td>65</td><td>A</td><td>1</td></tr>\n"
                  "<tr><td>122</td><td>z</td><td>1</td></tr>\n"
                  "<tr><td>127</td><td>DEL</td><td>1</td></tr>\n"
                  "</table>\n");
}

TEST_F(DocAnalyzerTest, UTF8CharactersAndInvalidSequences) {
    const char* kInvalid = "<p><b>Some characters do not appear to be UTF8-encoded.";
    struct Case {
        const char* name;
        std::string bytes;
        bool invalid;
        std::string rows;  // the UTF-8 table's rows; empty: no table
    };
    // Code points come from the payload bits: C3 A9 gives 3 * 64 + 41 = 233, and the overlong C0
    // AF gives 0 * 64 + 47 = 47. Rows keep the order of first appearance, so 233 stands before
    // 224. A sequence counts as invalid when a lead byte lacks its continuation bytes, whether
    // another byte, a NUL or the end of the file follows. The "a\x80" literal is split because the
    // hex escape would otherwise take in the 'b'.
    const Case cases[] = {
        {"ASCII only", "plain", false, ""},
        {"two-byte characters in order of first appearance", "\xC3\xA9\xC3\xA0\xC3\xA9", false,
         "<tr><td>233 (00e9)</td><td>&#233;</td><td>2</td></tr>\n"
         "<tr><td>224 (00e0)</td><td>&#224;</td><td>1</td></tr>\n"},
        {"three-byte character", "\xE2\x82\xAC", false,
         "<tr><td>8364 (20ac)</td><td>&#8364;</td><td>1</td></tr>\n"},
        {"four-byte character", "a\xF0\x9F\x98\x80", false,
         "<tr><td>128512 (1f600)</td><td>&#128512;</td><td>1</td></tr>\n"},
        {"overlong form decodes as its value", "\xC0\xAF", false,
         "<tr><td>47 (002f)</td><td>&#47;</td><td>1</td></tr>\n"},
        {"lone continuation byte passes unnoted",
         "a\x80"
         "b",
         false, ""},
        {"bytes from 0xF8 pass unnoted", "\xF8\xFF", false, ""},
        {"lead byte before a non-continuation byte", "\xC3\x28", true, ""},
        {"sequence truncated at the end", "ok \xE2\x82", true, ""},
        {"lead byte before NUL", std::string("\xC3\0x", 3), true, ""},
        {"valid and invalid together", "\xC3\xA9\xE2(", true,
         "<tr><td>233 (00e9)</td><td>&#233;</td><td>1</td></tr>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome r = AnalyzeBytes(c.bytes, kCharactersOnly);
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.report.find(kInvalid) != std::string::npos, c.invalid);
        // Without multi-byte characters the heading itself is missing, unlike the entity and tag
        // sections, which keep an empty table.
        if (c.rows.empty()) {
            EXPECT_EQ(r.report.find("Count of UTF8 character"), std::string::npos);
        } else {
            EXPECT_EQ(Section(r.report, "Count of UTF8 character"),
                      "<p>Count of UTF8 character</p>\n<table border=1 cellpadding=0 "
                      "cellspacing=0>\n<tr><td>Unicode</td><td>Char</td><td>Count</td></tr>\n" +
                          c.rows + "</table>\n");
        }
    }
}

TEST_F(DocAnalyzerTest, CarriageReturnFilesGetALineFeedCopy) {
    struct Case {
        const char* name;
        std::string bytes;
        bool copy;
    };
    // A copy is expected only when carriage returns are the sole line ends. A single line feed
    // anywhere, as in CRLF or mixed files, is enough to prevent it.
    const Case cases[] = {
        {"no line ends", "one line", false},
        {"line feeds", "a\nb\n", false},
        {"carriage returns only", "a &x\ry;\rb\r", true},
        {"CRLF", "a\r\nb\r\n", false},
        {"mixed", "a\rb\nc\r", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Source("lines.txt", c.bytes);
        std::string copyPath = path + ".linefeeds.txt";
        // All cases share one source name, so a copy left by the carriage-return case would make
        // the later checks for its absence fail.
        std::remove(copyPath.c_str());
        cDocAnalyzer a;
        a.inputPath = path.c_str();
        // Entities are analyzed so that a later section reveals which bytes it read: the '&x' and
        // 'y;' of the one case have a line end between them. The length limit is left at the
        // analyzer's own default, which has to reach the ';' four bytes after the '&'.
        a.analyzeEntities = true;
        a.entityStart = "&";
        a.entityEnd = ";";
        ASSERT_EQ(a.Analyze(), 0);
        std::string report = ReadText(a.resultsPath.GetData());
        const std::string note =
            "<p><b>File has old end-of-line characters as used by Apple II and Mac OS up to "
            "version 9 (carriage-return). A copy of the file with OS X end-of-line characters "
            "(linefeed) was written to " +
            copyPath +
            ".That file is more compatible with modern OS X and Windows apps, and should be used "
            "to create your book in VolumeForge.</b></p>";
        if (c.copy) {
            // The conversion swaps one byte for another, so the copy has the same length as the
            // source.
            std::string converted = c.bytes;
            for (char& ch : converted)
                if (ch == '\r') ch = '\n';
            EXPECT_EQ(ReadText(copyPath), converted);
            EXPECT_EQ(std::string(a.lineFeedsPath.GetData()), copyPath);
            // The note follows the character table, and later sections see line feeds.
            EXPECT_NE(report.find("</table>\n<p>&nbsp;</p>\n" + note + "<p>Count of character"),
                      std::string::npos);
            EXPECT_NE(report.find("<tr><td>&amp;x\ny;</td><td>1</td></tr>"), std::string::npos);
            EXPECT_EQ(ReadText(path), c.bytes);  // the source itself is untouched
        } else {
            EXPECT_FALSE(Exists(copyPath));
            EXPECT_TRUE(a.lineFeedsPath.IsEmpty());
            EXPECT_EQ(report.find("old end-of-line"), std::string::npos);
        }
    }
}

TEST_F(DocAnalyzerTest, LineFeedCopyThatCannotBeWrittenIsSkippedSilently) {
    std::string path = Source("mac.txt", "a &x\ry;\r");
    // A directory blocks the write even when the tests run as root, for whom missing write
    // permission would be no obstacle.
    ASSERT_EQ(mkdir((path + ".linefeeds.txt").c_str(), 0755), 0);  // in the way of the copy
    Outcome r = Analyze(path);
    // The copy is an extra: failing to write it changes neither the result code nor the rest of
    // the report.
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.report.find("old end-of-line"), std::string::npos);
    // The later sections see the file as it is.
    EXPECT_NE(r.report.find("<tr><td>&amp;x\ry;</td><td>1</td></tr>"), std::string::npos);
}

// Frame shared by the entity, attribute and attribute value tables and the plain tag count. The
// rows must already be escaped as the report shows them. The leading newline belongs to the table
// and follows the newline that ends the heading.
std::string CountTable(const std::string& rows) {
    return "\n<table border=1 cellpadding=0 cellspacing=0>\n" + rows + "</table>\n";
}

TEST_F(DocAnalyzerTest, EntitiesWithinTheLengthLimit) {
    struct Case {
        const char* name;
        std::string bytes;
        Options options;
        std::string rows;
    };
    // With the limit at 6, "[[abc]]" has its closing text at offset 5 and counts, while
    // "[[abcdefg]]" has it at offset 9 and does not.
    Options custom;
    custom.entityStart = "[[";
    custom.entityEnd = "]]";
    custom.entityMaxLength = 6;
    Options zero;
    zero.entityMaxLength = 0;
    Options noStart;
    noStart.entityStart = "";
    Options noEnd;
    noEnd.entityEnd = "";
    // Far larger than the sources used here, so the end of the file, not the limit, bounds the
    // search from each start.
    Options wide;
    wide.entityMaxLength = 1000000000;
    // Each start text is paired with the first closing text after it, if that lies within the
    // limit. In "&&amp;" both ampersands reach the same ';', which gives two entities. Rows are
    // sorted by raw bytes, which puts '#' before letters and "&Gt;" before "&gt;". In the last
    // case the first '&' is 12 bytes from the ';' and drops out, while the second is 2 bytes away
    // and counts.
    const Case cases[] = {
        {"named and numeric", "a&amp;b&#233;c", Options(),
         "<tr><td>&amp;#233;</td><td>1</td></tr>\n<tr><td>&amp;amp;</td><td>1</td></tr>\n"},
        {"counts add up, in byte order", "&lt;&Gt;&lt;&gt;", Options(),
         "<tr><td>&amp;Gt;</td><td>1</td></tr>\n<tr><td>&amp;gt;</td><td>1</td></tr>\n"
         "<tr><td>&amp;lt;</td><td>2</td></tr>\n"},
        {"closing text exactly ten bytes after the start", "&123456789;", Options(),
         "<tr><td>&amp;123456789;</td><td>1</td></tr>\n"},
        {"one byte over the limit", "&1234567890;", Options(), ""},
        {"no closing text", "&amp", Options(), ""},
        {"each start counts, even inside another", "&&amp;", Options(),
         "<tr><td>&amp;&amp;amp;</td><td>1</td></tr>\n<tr><td>&amp;amp;</td><td>1</td></tr>\n"},
        {"custom texts; the entity ends with the closing text's first byte",
         "x[[abc]]y[[abcdefg]][[ab]]", custom,
         "<tr><td>[[ab]</td><td>1</td></tr>\n<tr><td>[[abc]</td><td>1</td></tr>\n"},
        {"maximum length 0", "&;", zero, ""},
        {"empty start text", "&amp;", noStart, ""},
        {"empty end text", "&amp;", noEnd, ""},
        {"markup inside an entity is escaped", "&<b>;", Options(),
         "<tr><td>&amp;&lt;b&gt;;</td><td>1</td></tr>\n"},
        {"a wide window: each start to the next closing text", "&x&y; &&&&z", wide,
         "<tr><td>&amp;x&amp;y;</td><td>1</td></tr>\n<tr><td>&amp;y;</td><td>1</td></tr>\n"},
        {"a wide window and closing texts far apart", "&a;" + std::string(3000, 'b') + "&c;&d",
         wide, "<tr><td>&amp;a;</td><td>1</td></tr>\n<tr><td>&amp;c;</td><td>1</td></tr>\n"},
        {"a closing text beyond one start's window is within the next one's",
         "&" + std::string(9, 'x') + "&x;", Options(), "<tr><td>&amp;x;</td><td>1</td></tr>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options o = c.options;
        o.tags = false;
        Outcome r = AnalyzeBytes(c.bytes, o);
        ASSERT_EQ(r.code, 0);
        // An empty rows text still demands the heading and an empty table, so a case that finds
        // nothing also checks that the section is written.
        EXPECT_EQ(Section(r.report, "Count of character entities"),
                  "<p>Count of character entities</p>\n" + CountTable(c.rows));
    }
}

// This table has its own header row and a cellpadding of 3, so CountTable cannot be used for it.
const char kOpenCloseHead[] =
    "<p>Count of tags</p>\n\n<table border=1 cellpadding=3 cellspacing=0>\n"
    "<tr><th>Tag name</th><th>Open tag count</th><th>Close tag count</th><th>Difference</th>"
    "</tr>\n";
// Divides names that were opened at least once from names that were only closed. The row appears
// even when nothing follows it, as the custom tag texts below show.
const char kNoOpenRow[] = "<tr><td colspan=\"4\">Close tags with no open tags:</td></tr>\n";

TEST_F(DocAnalyzerTest, OpenAndCloseTable) {
    Options o;
    o.entities = false;
    // The difference is open minus close: p has 2 - 1 = 1 and br has 1 - 1 = 0. q is closed twice
    // and never opened, so it moves below the dividing row, keeps its slash in the name and shows
    // 0 - 2 = -2.
    Outcome r = AnalyzeBytes("<p>x</p><p><br></q></q></br>", o);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(Section(r.report, "Count of tags"),
              std::string(kOpenCloseHead) +
                  "<tr><td>br</td><td>1</td><td>1</td><td>0</td></tr>\n"
                  "<tr><td>p</td><td>2</td><td>1</td><td>1</td></tr>\n" +
                  kNoOpenRow + "<tr><td>/q</td><td>0</td><td>2</td><td>-2</td></tr>\n</table>\n");
}

TEST_F(DocAnalyzerTest, TagNamesAsCountTableWithoutOpenCloseTable) {
    Options o;
    o.entities = false;
    o.openCloseTable = false;
    Outcome r = AnalyzeBytes("<p>x</p><p><b&c>", o);
    ASSERT_EQ(r.code, 0);
    // Without pairing, "/p" is a name like others and gets its own count. It comes first because
    // '/' sorts before the letters.
    EXPECT_EQ(Section(r.report, "Count of tags"),
              "<p>Count of tags</p>\n" + CountTable("<tr><td>/p</td><td>1</td></tr>\n"
                                                    "<tr><td>b&amp;c</td><td>1</td></tr>\n"
                                                    "<tr><td>p</td><td>2</td></tr>\n"));
}

TEST_F(DocAnalyzerTest, AttributesAndValues) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string attributes;
        std::string values;
    };
    // An attribute name runs up to the '=', which is why "disabled name" becomes one name; text
    // left over at the end of the tag counts as a name with an empty value. Rows sort by the
    // joined key, not by tag name alone: the separator after "a" sorts above '-', so a-b precedes
    // a. Values are escaped as they stand in the source, without decoding first, so "&amp;" is
    // shown as "&amp;amp;", while quotes stay raw.
    const Case cases[] = {
        {"double, single and no quotes", "<a href=\"x y\" b='1' c=2>",
         "<tr><td>a</td><td>b</td><td>1</td></tr>\n<tr><td>a</td><td>c</td><td>1</td></tr>\n"
         "<tr><td>a</td><td>href</td><td>1</td></tr>\n",
         "<tr><td>a</td><td>b</td><td>1</td><td>1</td></tr>\n"
         "<tr><td>a</td><td>c</td><td>2</td><td>1</td></tr>\n"
         "<tr><td>a</td><td>href</td><td>x y</td><td>1</td></tr>\n"},
        {"an attribute without a value joins the next one", "<input disabled name=\"x\">",
         "<tr><td>input</td><td>disabled name</td><td>1</td></tr>\n",
         "<tr><td>input</td><td>disabled name</td><td>x</td><td>1</td></tr>\n"},
        {"last attribute without a value; blanks around '='", "<td a = \"1\"  nowrap >",
         "<tr><td>td</td><td>a</td><td>1</td></tr>\n<tr><td>td</td><td>nowrap</td><td>1</td>"
         "</tr>\n",
         "<tr><td>td</td><td>a</td><td>1</td><td>1</td></tr>\n"
         "<tr><td>td</td><td>nowrap</td><td></td><td>1</td></tr>\n"},
        {"a tag over several lines", "<p\n\tclass=\"x\"\r\n>",
         "<tr><td>p</td><td>class</td><td>1</td></tr>\n",
         "<tr><td>p</td><td>class</td><td>x</td><td>1</td></tr>\n"},
        {"counts of repeated tags add up", "<b x=1><b x=1><b x=2>",
         "<tr><td>b</td><td>x</td><td>3</td></tr>\n",
         "<tr><td>b</td><td>x</td><td>1</td><td>2</td></tr>\n"
         "<tr><td>b</td><td>x</td><td>2</td><td>1</td></tr>\n"},
        {"rows in the order of the joined keys", "<a x=1><a-b x=1>",
         "<tr><td>a-b</td><td>x</td><td>1</td></tr>\n<tr><td>a</td><td>x</td><td>1</td></tr>\n",
         "<tr><td>a-b</td><td>x</td><td>1</td><td>1</td></tr>\n"
         "<tr><td>a</td><td>x</td><td>1</td><td>1</td></tr>\n"},
        {"values are escaped", "<a title=\"x&amp;y\" alt='\"q\"'>",
         "<tr><td>a</td><td>alt</td><td>1</td></tr>\n<tr><td>a</td><td>title</td><td>1</td>"
         "</tr>\n",
         "<tr><td>a</td><td>alt</td><td>\"q\"</td><td>1</td></tr>\n"
         "<tr><td>a</td><td>title</td><td>x&amp;amp;y</td><td>1</td></tr>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options o;
        o.entities = false;
        Outcome r = AnalyzeBytes(c.bytes, o);
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(Section(r.report, "Count of tag attributes"),
                  "<p>Count of tag attributes</p>\n" + CountTable(c.attributes));
        EXPECT_EQ(Section(r.report, "Count of tag attribute values"),
                  "<p>Count of tag attribute values</p>\n" + CountTable(c.values));
    }
}

// Opening of each stray message, up to where the quoted source text begins. Counting this text in
// a report therefore counts the messages.
const char kStrayNote[] =
    "<!-- If you are viewing the source of this html document, note that ampersands, less than, "
    "and greater than have been replaced with character entities to make it read correclty in "
    "your browser. -->\n<p>File contains stray tag start sequences: ";

TEST_F(DocAnalyzerTest, StrayTagStartsAndUnterminatedValues) {
    Options o;
    o.entities = false;
    // The first '<' meets a second '<' before a '>', so it is stray, and its message quotes the
    // source up to the next '>', giving "<a <b>". The '<' before y is stray for the same reason
    // and is quoted through "</p>". The last tag does have its '>', but the quote opened in it is
    // not closed.
    Outcome r = AnalyzeBytes("<a <b> x < y & z</p> <a href=\"open>", o);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(CountOf(r.report, kStrayNote), 2u);
    EXPECT_NE(r.report.find(std::string(kStrayNote) + "&lt;a &lt;b&gt;</p>\n"), std::string::npos);
    EXPECT_NE(r.report.find(std::string(kStrayNote) + "&lt; y &amp; z&lt;/p&gt;</p>\n"),
              std::string::npos);
    EXPECT_NE(r.report.find("<p>Unterminated attribute value: &lt;a href=\"open&gt;</p>\n"
                            "<p>Count of tags</p>"),
              std::string::npos);
    // The tags after each stray start still count; the open value runs to the end.
    EXPECT_NE(r.report.find("<tr><td>b</td><td>1</td><td>0</td><td>1</td></tr>"),
              std::string::npos);
    EXPECT_NE(r.report.find("<tr><td>a</td><td>1</td><td>0</td><td>1</td></tr>"),
              std::string::npos);
    EXPECT_NE(r.report.find("<tr><td>a</td><td>href</td><td>open</td><td>1</td></tr>"),
              std::string::npos);
}

TEST_F(DocAnalyzerTest, TagsWithoutAnEndAndCustomTexts) {
    Options o;
    o.entities = false;
    // A tag start with no tag end after it and no further start is dropped without a row or a
    // message.
    Outcome r = AnalyzeBytes("<p>ok</p><never closed", o);
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.report.find("<tr><td>p</td><td>1</td><td>1</td><td>0</td></tr>"),
              std::string::npos);
    EXPECT_EQ(r.report.find("never"), std::string::npos);

    o.tagStart = "[%";
    o.tagEnd = "%]";
    // With these texts "<p>" is ordinary text. The fourth "[%" runs into a fifth before a "%]", so
    // it is stray, and the fifth opens the second if: 2 opened, 1 closed, difference 1.
    r = AnalyzeBytes("<p>[%if x=1 %]a[%/if%] [% [%if%]", o);
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.report.find(std::string(kStrayNote) + "[% [%if%]</p>"), std::string::npos);
    EXPECT_EQ(Section(r.report, "Count of tags"),
              std::string(kOpenCloseHead) + "<tr><td>if</td><td>2</td><td>1</td><td>1</td></tr>\n" +
                  kNoOpenRow + "</table>\n");
    EXPECT_NE(r.report.find("<tr><td>if</td><td>x</td><td>1</td><td>1</td></tr>"),
              std::string::npos);
}

TEST_F(DocAnalyzerTest, LongStrayTextIsShortened) {
    Options o;
    o.entities = false;
    std::string body(5000, 'x');
    Outcome r = AnalyzeBytes("<" + body + "<b>", o);
    ASSERT_EQ(r.code, 0);
    // The quoted text is cut at 1024 source bytes, the '<' plus 1023 x's, and then marked with
    // dots. The limit applies before escaping, so "&lt;" takes up one byte of it.
    EXPECT_NE(r.report.find(std::string(kStrayNote) + "&lt;" + std::string(1023, 'x') + "...</p>"),
              std::string::npos);
    EXPECT_NE(r.report.find("<tr><td>b</td><td>1</td>"), std::string::npos);
}

// Past the hundredth stray tag start only the number of the rest is given.
TEST_F(DocAnalyzerTest, StrayTagMessagesStopAtOneHundred) {
    struct Case {
        int strays;
        const char* countLine;  // null: none
    } cases[] = {
        {99, nullptr},
        {100, nullptr},
        {101, "<p>File contains 1 more stray tag start sequences, not shown.</p>\n"},
        {5000, "<p>File contains 4900 more stray tag start sequences, not shown.</p>\n"},
    };
    Options o;
    o.entities = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strays);
        std::string bytes;
        // Each piece lacks a '>' and is followed by another '<', which makes exactly c.strays
        // stray starts. The closing "<b>" ends the last of them and is itself a proper tag.
        for (int i = 0; i < c.strays; ++i) bytes += "<" + std::to_string(i) + " ";
        Outcome r = AnalyzeBytes(bytes + "<b>", o);
        ASSERT_EQ(r.code, 0);
        int shown = std::min(c.strays, 100);
        EXPECT_EQ(CountOf(r.report, kStrayNote), static_cast<size_t>(shown));
        // Numbering starts at 0, so the last message shown begins with number shown - 1, which is
        // 99 once the limit is reached.
        EXPECT_NE(r.report.find(kStrayNote + ("&lt;" + std::to_string(shown - 1) + " &lt;")),
                  std::string::npos);
        // The note has to be part of this search. A message quotes the source up to the next '>',
        // so "&lt;100 " does turn up inside the messages of earlier strays.
        EXPECT_EQ(r.report.find(std::string(kStrayNote) + "&lt;100 "), std::string::npos);
        EXPECT_EQ(CountOf(r.report, "more stray tag start"), c.countLine ? 1u : 0u);
        if (c.countLine) {
            EXPECT_NE(r.report.find(std::string(c.countLine) + "<p>Count of tags</p>"),
                      std::string::npos);
        }
        // The tag after them still counts.
        EXPECT_NE(r.report.find("<tr><td>b</td><td>1</td><td>0</td><td>1</td></tr>"),
                  std::string::npos);
    }
}

// The attribute and value rows repeat the tag name; a name longer than 64
// bytes is cut there (names with the same start share the rows), while the
// tag table shows it whole.
TEST_F(DocAnalyzerTest, LongTagNamesAreCutInTheAttributeRows) {
    // 64 bytes is the longest name that stays whole. The names of 65 and 66 bytes are both cut to
    // the same 64 plus dots, so their x attributes add up to 2, while the 64-byte name keeps a
    // separate row with count 1. The cut rows come first because '.' sorts below the key
    // separator.
    std::string n64(64, 'n'), n65 = n64 + "a", n66 = n64 + "bb";
    Options o;
    o.entities = false;
    Outcome r = AnalyzeBytes("<" + n64 + " x=1><" + n65 + " x=1><" + n66 + " x=1 y=2>", o);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(Section(r.report, "Count of tag attributes"),
              "<p>Count of tag attributes</p>\n" +
                  CountTable("<tr><td>" + n64 + "...</td><td>x</td><td>2</td></tr>\n" + "<tr><td>" +
                             n64 + "...</td><td>y</td><td>1</td></tr>\n" + "<tr><td>" + n64 +
                             "</td><td>x</td><td>1</td></tr>\n"));
    EXPECT_NE(r.report.find("<tr><td>" + n64 + "...</td><td>x</td><td>1</td><td>2</td></tr>"),
              std::string::npos);
    for (const std::string& name : {n64, n65, n66})
        EXPECT_NE(r.report.find("<tr><td>" + name + "</td><td>1</td><td>0</td><td>1</td></tr>"),
                  std::string::npos);
    // A name cut inside a UTF-8 sequence keeps the sequence whole or leaves it out.
    r = AnalyzeBytes("<" + std::string(63, 'n') + "\xC3\xA9 x=1>", o);
    // The name has 63 + 2 = 65 bytes, and a cut at 64 would fall between C3 and A9. The cut moves
    // back to 63, which keeps the report valid UTF-8.
    EXPECT_NE(r.report.find("<tr><td>" + std::string(63, 'n') + "...</td><td>x</td><td>1</td>"),
              std::string::npos);
}

// Whatever the input, the report is at most a small multiple of its size
// plus a fixed amount.
TEST_F(DocAnalyzerTest, ReportSizeIsBoundedByTheInput) {
    // Were the name repeated in full for its 30000 values, the report would need about 500000 *
    // 30000 bytes, or 15 GB. The cut to 64 bytes keeps these rows short.
    std::string longNameTag = "<" + std::string(500000, 'n');
    for (int i = 0; i < 30000; ++i) longNameTag += " x=" + std::to_string(i);
    longNameTag += ">";
    // The expected text shows that the input was really analyzed and not merely dropped to stay
    // small. Of 1048576 '<' the last one forms a tag with the '>', which leaves 1048575 strays;
    // 100 are shown and 1048475 are counted. With '&' the default limit of 10 lets just the last
    // ten starts reach the ';'.
    struct Case {
        const char* name;
        std::string bytes;
        const char* expect;
    } cases[] = {
        {"1 MB of '<'", std::string(1 << 20, '<'), "Count of tags"},
        {"1 MB of '<' and one '>'", std::string(1 << 20, '<') + ">",
         "<p>File contains 1048475 more stray tag start sequences, not shown.</p>"},
        {"1 MB of '&' and one ';'", std::string(1 << 20, '&') + ";",
         "<tr><td>&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;;</td><td>1</td></tr>"},
        {"a long tag name with many attributes", longNameTag, "...</td><td>x</td><td>29999</td>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome r = AnalyzeBytes(c.bytes);
        ASSERT_EQ(r.code, 0);
        EXPECT_NE(r.report.find(c.expect), std::string::npos);
        // The fixed part has to hold the stray messages: 100 quotes of 1024 bytes, each '<'
        // written as four, come to 409600 bytes before the note texts.
        EXPECT_LE(r.report.size(), 8 * c.bytes.size() + 600000);
    }
}

// Under a window as wide as the file every start reaches the one end, so the
// entities overlap: each is counted under its first 64 bytes, and a million of
// them share one row instead of making a report of half a terabyte.
TEST_F(DocAnalyzerTest, OverlappingEntitiesUnderAWideWindowShareTheirRow) {
    Options wide;
    wide.entityMaxLength = 1000000000;
    std::string bytes = std::string(1 << 20, '&') + ";";
    Outcome r = AnalyzeBytes(bytes, wide);
    ASSERT_EQ(r.code, 0);
    std::string cut;
    // The cut is made on source bytes, so the row holds 64 ampersands, each escaped to five bytes.
    for (int i = 0; i < 64; ++i) cut += "&amp;";
    // An entity of n ampersands is n + 1 bytes long. At n = 63 it is exactly 64 bytes and stays
    // whole, so the shared row collects the starts from n = 64 up, which is 1048576 - 63 of them.
    EXPECT_NE(r.report.find("<tr><td>" + cut + "...</td><td>" + std::to_string((1 << 20) - 63) +
                            "</td></tr>"),
              std::string::npos);
    // The 63 starts nearest the end are shorter than the cut and keep rows of their own.
    EXPECT_NE(r.report.find("<tr><td>&amp;;</td><td>1</td></tr>"), std::string::npos);
    EXPECT_LE(r.report.size(), 8 * bytes.size() + 600000);
}

// The temporary report's name does not grow with the source's: a source name
// of 235 bytes leaves room for the report's 251 but not for a suffix on it.
TEST_F(DocAnalyzerTest, LongSourceNames) {
    // The suffix ".docanalyzer.htm" adds 16 bytes, so 239 leads to a report name of 255 bytes, the
    // usual limit for a file name on Linux. The other two lengths stay below it.
    for (size_t length : {size_t{228}, size_t{235}, size_t{239}}) {
        SCOPED_TRACE(length);
        std::string path = Source(std::string(length - 4, 's') + ".htm", "<p>x</p>");
        Outcome r = Analyze(path, Options());
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.reportPath, path + ".docanalyzer.htm");
        EXPECT_NE(r.report.find("<tr><td>p</td><td>1</td><td>1</td><td>0</td></tr>"),
                  std::string::npos);
        // Source and report are the only entries, so no temporary file has stayed behind. Both are
        // removed afterwards to let the next length start from an empty directory.
        EXPECT_EQ(DirEntries(dir_).size(), 2u);
        std::remove(r.reportPath.c_str());
        std::remove(path.c_str());
    }
}

TEST_F(DocAnalyzerTest, PathsInTheReportAreEscaped) {
    std::string path = Source("a<b>&c.htm", "text");
    Outcome r = Analyze(path, kCharactersOnly);
    ASSERT_EQ(r.code, 0);
    // Escaping applies to the text in the report alone. The files themselves keep the raw name, or
    // the helper could not have read the report back.
    std::string shown = dir_ + "/a&lt;b&gt;&amp;c.htm";
    EXPECT_NE(r.report.find("<title>Document Analysis: " + shown + ".docanalyzer.htm</title>"),
              std::string::npos);
    EXPECT_NE(r.report.find("<p>Processing file: " + shown + "</p>"), std::string::npos);
}

TEST_F(DocAnalyzerTest, StatusTexts) {
    StatusRecorder rec;
    // The percentages are byte offsets in a source of 20 bytes: the '&' is at offset 3, giving
    // 15%, and the first '<' is at offset 9, giving 45%. The second tag is not a 4096th item and
    // adds no text. "Saving results" appears once for the entities and three times for the tag
    // tables.
    Outcome r = AnalyzeBytes("\xC3\xA9 &amp; <p a=1></p>", Options(), &rec);
    ASSERT_EQ(r.code, 0);
    const std::vector<std::string> expected = {
        "Counting characters",
        "Reporting character counts...",
        "Counting UTF8/Unicode characters",
        "Reporting UTF8/Unicode character counts",
        "Counting character entities: 15% complete.",
        "Saving results",
        "Finding tags: 45% complete.",
        "Parsing tags: 0% complete.",
        "Saving results",
        "Saving results",
        "Saving results",
        "Done!",
    };
    EXPECT_EQ(rec.statuses, expected);
}

TEST_F(DocAnalyzerTest, ProgressEvery4096thItem) {
    // 8193 tags: progress and stop checks at tags 0, 4096 and 8192.
    std::string text;
    // Numbering modulo 5000 makes the tags outnumber the distinct texts, so the two phases can be
    // told apart: finding goes through 8193 tags, parsing through 5000 entries.
    for (int i = 0; i < 8193; ++i) text += "<t" + std::to_string(i % 5000) + ">";
    StatusRecorder rec;
    Options o;
    o.entities = false;
    Outcome r = AnalyzeBytes(text, o, &rec);
    ASSERT_EQ(r.code, 0);
    std::vector<std::string> finding, parsing;
    for (const std::string& s : rec.statuses) {
        if (s.rfind("Finding tags: ", 0) == 0) finding.push_back(s);
        if (s.rfind("Parsing tags: ", 0) == 0) parsing.push_back(s);
    }
    // Tag 4096 is the first "<t4096>", tag 8192 the second "<t3192>".
    size_t off4096 = text.find("<t4096>");
    // Searched from the end because "<t3192>" occurs twice, as tag 3192 and as tag 3192 + 5000 =
    // 8192.
    size_t off8192 = text.rfind("<t3192>");
    EXPECT_EQ(finding,
              (std::vector<std::string>{
                  "Finding tags: 0% complete.",
                  "Finding tags: " + std::to_string(off4096 * 100 / text.size()) + "% complete.",
                  "Finding tags: " + std::to_string(off8192 * 100 / text.size()) + "% complete."}));
    // 5000 distinct tag texts: entries 0 and 4096.
    EXPECT_EQ(parsing, (std::vector<std::string>{"Parsing tags: 0% complete.",
                                                 "Parsing tags: 81% complete."}));
}

TEST_F(DocAnalyzerTest, StopRequests) {
    // A section that is stopped, or reached after the stop, writes this line in its place. The
    // number of repeats in an expected tail thus tells how many sections were left undone.
    const std::string quit = "<p>Quit at your request</p>\n";
    const std::string entities = "<p>Count of character entities</p>\n" +
                                 CountTable("<tr><td>&amp;amp;</td><td>1</td></tr>\n") +
                                 "<p>&nbsp;</p>\n";
    // Tag maps that were never filled give empty tables.
    const std::string emptyAttributes =
        "<p>Count of tag attributes</p>\n" + CountTable("") + "<p>&nbsp;</p>\n" +
        "<p>Count of tag attribute values</p>\n" + CountTable("") + "<p>&nbsp;</p>\n";
    const std::string openTable = "\n<table border=1 cellpadding=0 cellspacing=0>\n";
    struct Case {
        const char* name;
        const char* stopAt;  // the status (its start) on which the stop is requested
        int nth;             // ... at its nth appearance
        std::string extra;   // bytes added to the source
        bool characterTable;
        std::string tail;  // the report after the character table
    };
    // The stop falls one stage later from case to case, so more of the report is finished each
    // time. The last case waits for the second "Saving results", because the first belongs to the
    // entity table, which should still be complete.
    const Case cases[] = {
        // A stop in the character section also skips the line-feed copy.
        {"while counting bytes", "Counting characters", 1, "\r", false,
         quit + quit + emptyAttributes},
        {"while walking UTF-8", "Counting UTF8", 1, "\r\xC3\xA9", true,
         quit + quit + quit + emptyAttributes},
        {"while counting entities", "Counting character entities", 1, "\n", true,
         quit + quit + emptyAttributes},
        {"while finding tags", "Finding tags", 1, "\n", true, entities + quit + emptyAttributes},
        {"while parsing tags", "Parsing tags", 1, "\n", true, entities + quit + emptyAttributes},
        // Tables that were filled are left open at their first row.
        {"while writing the tag table", "Saving results", 2, "\n", true,
         entities + kOpenCloseHead + quit + "<p>Count of tag attributes</p>\n" + openTable + quit +
             "<p>Count of tag attribute values</p>\n" + openTable + quit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = "<p a=1>&amp;</p>" + c.extra;
        std::string path = Source("stop.htm", bytes);
        StatusRecorder rec;
        cDocAnalyzer a;
        int seen = 0;
        // The request is made from within the status call, so it lands at the same point on every
        // run. The prefix match leaves out the percentage, and seen picks the nth text of that
        // kind.
        rec.onStatus = [&](const std::string& s) {
            if (s.rfind(c.stopAt, 0) == 0 && ++seen == c.nth) a.keepGoing = false;
        };
        a.inputPath = path.c_str();
        a.analyzeEntities = true;
        a.entityStart = "&";
        a.entityEnd = ";";
        a.analyzeTags = true;
        a.tagStart = "<";
        a.tagEnd = ">";
        a.openCloseTable = true;
        a.progressDelegate = &rec;
        // A stop is not a failure: the result is 0, the report gets its closing tags and "Done!"
        // is still the last status. Only the stopped flag tells the caller that the report is
        // incomplete.
        ASSERT_EQ(a.Analyze(), 0);
        EXPECT_TRUE(a.stopped);
        // Makes sure the chosen status really came up as often as the case needs, so that the stop
        // was requested where its name says.
        EXPECT_GE(seen, c.nth);
        EXPECT_EQ(rec.statuses.back(), "Done!");
        EXPECT_FALSE(Exists(path + ".linefeeds.txt"));
        std::string report = ReadText(a.resultsPath.GetData());
        std::string head =
            "<p>File length: " + std::to_string(bytes.size()) + " bytes</p>\n<p>&nbsp;</p>\n";
        // The text before this point contains the scratch path, which differs from run to run, so
        // the comparison starts after the file length.
        size_t from = report.find(head);
        ASSERT_NE(from, std::string::npos);
        std::string rest = report.substr(from + head.size());
        if (c.characterTable) {
            const std::string tableEnd = "</table>\n<p>&nbsp;</p>\n";
            ASSERT_EQ(rest.rfind(kCharacterTableHead, 0), 0u);
            size_t at = rest.find(tableEnd);
            ASSERT_NE(at, std::string::npos);
            rest = rest.substr(at + tableEnd.size());
        } else {
            // The character section's quit line stands where its table would be. It is skipped
            // here, and the case's tail lists just the lines of the sections after it.
            rest = rest.substr(quit.size());
            EXPECT_EQ(report.find("Count of each character"), std::string::npos);
        }
        EXPECT_EQ(rest, c.tail + "</body>\n</html>\n");
    }
}

TEST_F(DocAnalyzerTest, InputThatCannotBeRead) {
    cDocAnalyzer empty;
    // An analyzer with no input path returns 1, the code for input that cannot be read, and still
    // clears keepGoing on that early way out.
    EXPECT_EQ(empty.Analyze(), 1);
    EXPECT_FALSE(empty.keepGoing.load());

    // The second path is the scratch directory itself, which exists but cannot be read as a file.
    // In both cases no report may be created.
    for (std::string path : {dir_ + "/missing.htm", dir_}) {
        SCOPED_TRACE(path);
        cDocAnalyzer a;
        a.inputPath = path.c_str();
        EXPECT_EQ(a.Analyze(), 1);
        EXPECT_FALSE(Exists(path + ".docanalyzer.htm"));
    }
}

TEST_F(DocAnalyzerTest, ReportThatCannotBeCreated) {
    std::string sub = dir_ + "/in";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    std::string path = sub + "/book.htm";
    WriteFile(path, "<p>text</p>");
    // A directory stands where the report should go.
    ASSERT_EQ(mkdir((path + ".docanalyzer.htm").c_str(), 0755), 0);
    StatusRecorder rec;
    cDocAnalyzer a;
    a.inputPath = path.c_str();
    a.progressDelegate = &rec;
    // Code 2 stands for trouble with the report, as opposed to 1 for the input. resultsPath is set
    // all the same, so a caller can name the file that could not be written.
    EXPECT_EQ(a.Analyze(), 2);
    EXPECT_EQ(std::string(a.resultsPath.GetData()), path + ".docanalyzer.htm");
    // The test for an empty list comes first because back() on an empty vector is undefined.
    EXPECT_TRUE(rec.statuses.empty() || rec.statuses.back() != "Done!");
    // Nothing is left behind beside the source.
    EXPECT_EQ(DirEntries(sub), (std::vector<std::string>{"book.htm", "book.htm.docanalyzer.htm"}));
}

// Runs in a death-test child: files may grow to limit bytes only, so the
// report's writes fail; exits with the analyzer's result.
void AnalyzeWithFileSizeLimit(const std::string& path, rlim_t limit) {
    // By default the signal sent for growing a file past the limit kills the process. Once it is
    // ignored, the write returns an error instead, which is the path under test.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl;
    // Lowering the hard limit as well cannot be undone by an ordinary process, and it would hit
    // later writes too, hence the separate child.
    rl.rlim_cur = rl.rlim_max = limit;
    setrlimit(RLIMIT_FSIZE, &rl);
    cDocAnalyzer a;
    a.inputPath = path.c_str();
    a.analyzeEntities = true;
    a.entityStart = "&";
    a.entityEnd = ";";
    std::exit(a.Analyze());
}

TEST_F(DocAnalyzerTest, ReportCutShortByAWriteErrorIsAFailure) {
    // The source and the earlier report are written here in the parent, where no limit applies.
    // The child then has 300 bytes for a report that needs more.
    std::string path = Source("big.htm", std::string(200000, 'x') + "<p>" + "&amp;");
    WriteFile(path + ".docanalyzer.htm", "previous report");
    // The previous report survives a report that could not be completed.
    EXPECT_EXIT(AnalyzeWithFileSizeLimit(path, 300), ::testing::ExitedWithCode(2), "");
    EXPECT_EQ(ReadText(path + ".docanalyzer.htm"), "previous report");
    // The exact listing also shows that the unfinished temporary report was removed.
    EXPECT_EQ(DirEntries(dir_), (std::vector<std::string>{"big.htm", "big.htm.docanalyzer.htm"}));
}

TEST_F(DocAnalyzerTest, ReportReplacesAnEarlierOne) {
    std::string path = Source("again.htm", "abc");
    WriteFile(path + ".docanalyzer.htm", "old");
    Outcome r = Analyze(path, kCharactersOnly);
    ASSERT_EQ(r.code, 0);
    // The report starts with its own head, so the new text has replaced "old" and was not added
    // after it.
    EXPECT_EQ(r.report.rfind("<html>\n", 0), 0u);
    EXPECT_EQ(DirEntries(dir_).size(), 2u);
}

// The report's structure and counts, checked by Python's html.parser and
// counts made by Python from the same bytes (tests/tools/docanalyzer_check.py).
TEST_F(DocAnalyzerTest, ReportMatchesIndependentPythonCounts) {
    if (std::system("python3 -c 'import html.parser' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    for (const char* fixture : {"corpus/jude.htm", "docanalyzer/mixed.htm"}) {
        SCOPED_TRACE(fixture);
        const std::string name = std::string(fixture).substr(std::string(fixture).find('/') + 1);
        // The fixture is copied to the scratch directory because the report is written beside its
        // source, which would otherwise put it among the test data.
        std::string path = Source(name, ReadText(std::string(VF_TEST_DATA_DIR) + "/" + fixture));
        Outcome r = Analyze(path);
        ASSERT_EQ(r.code, 0);
        // The error output is joined to the normal output so that a Python traceback ends up in
        // the failure message.
        std::string command = std::string("python3 '") + VF_SOURCE_DIR +
                              "/tests/tools/docanalyzer_check.py' '" + path + "' '" + r.reportPath +
                              "' 2>&1";
        std::FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string output;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
        // Called after the output has been read to its end. Closing the pipe earlier could break
        // off a script that is still writing and change its exit status.
        int status = pclose(p);
        // The exit code has a meaning only if the shell ended normally, so WIFEXITED is asked
        // first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    }
}

}  // namespace

// The Verse Linker's step loop: copying, line ends, tags over lines, comments,
// scope and context tags and their messages, language detection, markers,
// rebuilding proposals and As Chapter. The recognisers take nothing here
// (VerseLinkerRecognisers_test has them), so the only proposals are ls_prelink
// markers.
#include "tools/VerseLinker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/Corpus.h"
#include "tests/tools/VerseLinkerHarness.h"

namespace {

using vftest::Marker;
using vftest::sLinkOptions;

// The step loop with recognisers that take nothing.
vftest::cNoRecognisers noRecognisers;

// Hides the harness type of the same name, so a plain cLinkRun in these tests gets recognisers
// that take nothing and stops only at markers.
struct cLinkRun : vftest::cLinkRun {
    explicit cLinkRun(const std::string& input, sLinkOptions options = {})
        : vftest::cLinkRun(input, WithoutRecognisers(options)) {}
    // Static, since it runs before the base class exists. The options come by value, so the
    // caller's copy keeps its own recognisers.
    static sLinkOptions WithoutRecognisers(sLinkOptions options) {
        options.recognisers = &noRecognisers;
        return options;
    }
};

struct sCopyCase {
    const char* name;
    const char* input;
    const char* output;
    // What the run ends with: 1 for a normal end, 2 when an ls_context is still open, 3 when the
    // input ends inside a tag.
    int result;
    const char* messages;  // '|' between messages
};

// The rules behind the rows: all CRs directly before a line feed go, a CR elsewhere stays, and a
// missing last line feed is added unless the input is empty. A line break inside a tag becomes one
// blank, while a comment keeps its breaks. Quotes hide a ">" inside a tag but mean nothing in a
// comment. An unfinished tag is written as far as it was read, with no line feed after it.
TEST(VerseLinkerSteps, CopiesTextTagsAndCommentsExactly) {
    const sCopyCase cases[] = {
        {"empty input", "", "", 1, ""},
        {"last line without line feed", "abc", "abc\n", 1, ""},
        {"CR LF pairs", "a\r\nb\r\n", "a\nb\n", 1, ""},
        {"every CR and LF at a line end", "x\r\r\ny\n", "x\ny\n", 1, ""},
        {"empty lines kept", "a\n\n\nb\n", "a\n\n\nb\n", 1, ""},
        {"CR inside a line kept", "a\rb\n", "a\rb\n", 1, ""},
        {"blanks and punctuation", "  a, b;\t(c)  \n", "  a, b;\t(c)  \n", 1, ""},
        {"tag over two lines", "<b\nclass=x>t</b>\n", "<b class=x>t</b>\n", 1, ""},
        {"tag over three lines", "a <p\nclass=x\n>t\n", "a <p class=x >t\n", 1, ""},
        {"'>' in double quotes", "<a title=\"x>y\">t</a> u\n", "<a title=\"x>y\">t</a> u\n", 1, ""},
        {"'>' in double quotes over lines", "<img alt=\"a>b\nc\">z\n", "<img alt=\"a>b c\">z\n", 1,
         ""},
        {"'>' in single quotes over lines", "<img alt='x>y'\nsrc=z>w\n", "<img alt='x>y' src=z>w\n",
         1, ""},
        {"a '\"' inside single quotes", "<img alt='say \"hi'>w\nv\n", "<img alt='say \"hi'>w\nv\n",
         1, ""},
        {"self-closing tag", "a<br/>b<br />c\n", "a<br/>b<br />c\n", 1, ""},
        {"'<' in text reaches the next '>'", "a < b\nc > d\n", "a < b c > d\n", 1, ""},
        {"comment with an odd '\"'", "<!-- it\"s -->\n<b\nx>y</b>\nz\n",
         "<!-- it\"s -->\n<b x>y</b>\nz\n", 1, ""},
        {"comment over lines keeps its line feeds", "a<!-- b \"\nc > d\n-->e<i\n>f\n",
         "a<!-- b \"\nc > d\n-->e<i >f\n", 1, ""},
        {"tags in a comment are not read", "<!-- <ls_context> <h2 ls_toc> -->\n",
         "<!-- <ls_context> <h2 ls_toc> -->\n", 1, ""},
        {"end of input inside a tag", "x <b\ny", "x <b y", 3, "Missing > at end of tag in line 1"},
        {"end of input inside a quoted value", "a\n<a href=\"x>\n", "a\n<a href=\"x>", 3,
         "Missing > at end of tag in line 2"},
        {"a dollar sign", "cost $5 and $ alone\n", "cost $5 and $ alone\n", 1, ""},
        {"entities", "caf&eacute; &amp; &#233;t&#xE9; &bogus; &\n",
         "caf&eacute; &amp; &#233;t&#xE9; &bogus; &\n", 1, ""},
        {"UTF-8 text", "\xC3\xA9t\xC3\xA9 (\xE2\x80\x94)\n", "\xC3\xA9t\xC3\xA9 (\xE2\x80\x94)\n",
         1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cLinkRun run(c.input);
        EXPECT_EQ(run.RunToEnd(), c.result);
        EXPECT_EQ(run.Output(), c.output);
        EXPECT_EQ(run.recorder.Messages(), c.messages);
        // With these recognisers and no markers in the input nothing may stop the run; a stop
        // would mean that plain text was taken for a proposal.
        EXPECT_EQ(run.proposals, 0);
    }
}

TEST(VerseLinkerSteps, NulBytesAreCopiedAsText) {
    // The length has to be given, because a std::string made from the bare literal would end at
    // the first NUL. The 9 bytes include one NUL inside the line and one just before its line
    // feed.
    const std::string input("a\0b c\0\nd\n", 9);
    cLinkRun run(input);
    EXPECT_EQ(run.RunToEnd(), 1);
    EXPECT_EQ(run.Output(), input);
}

TEST(VerseLinkerSteps, DollarSignInVellexModeDoesNotStopTheRun) {
    // Outside notes nothing is recognised, so nothing may wait for a '$'.
    for (bool vellex : {false, true}) {
        cLinkRun run("$ $$ a$b <ls_note>$5 $</ls_note> $\n$", {.vellex = vellex});
        EXPECT_EQ(run.RunToEnd(), 1);
        // The only change expected is the line feed added after the last "$", in both modes.
        EXPECT_EQ(run.Output(), "$ $$ a$b <ls_note>$5 $</ls_note> $\n$\n");
    }
}

// Progress is a share of the input that rises to 1: two lines of equal length give 0.5 and then 1.
// Empty input has no line to read but must still report 1 once, so that a progress display does
// not stay at its start.
TEST(VerseLinkerSteps, ReportsProgressToOneAndStatusAtEveryStep) {
    cLinkRun run("ab\ncd\n");
    EXPECT_EQ(run.RunToEnd(), 1);
    ASSERT_EQ(run.recorder.progress.size(), 2u);
    EXPECT_FLOAT_EQ(run.recorder.progress[0], 0.5f);
    EXPECT_FLOAT_EQ(run.recorder.progress[1], 1.0f);
    EXPECT_EQ(vftest::cLinkerRecorder::Join(run.recorder.buttons), "R:0|M:0");

    cLinkRun empty("");
    EXPECT_EQ(empty.RunToEnd(), 1);
    ASSERT_EQ(empty.recorder.progress.size(), 1u);
    EXPECT_FLOAT_EQ(empty.recorder.progress[0], 1.0f);
}

// One run for CheckEventCases. The expected events list the contexts in the order they are shown:
// B and C for the current level, LB and LC for the fields that hold the last tag's book and
// chapter.
struct sEventCase {
    const char* name;
    const char* input;
    sLinkOptions options;
    const char* events;    // the context reports, '|' between them
    const char* messages;  // '|' between messages
    int result;
    const char* output = nullptr;  // null: the input
};

// Takes the table by reference to an array, so N is deduced and the loop covers every row without
// a count to keep in step.
template <size_t N>
void CheckEventCases(const sEventCase (&cases)[N]) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cLinkRun run(c.input, c.options);
        EXPECT_EQ(run.RunToEnd(), c.result);
        // Most rows leave output null because tags are copied unchanged; a row needs its own text
        // only where a tag over two lines is joined with a blank.
        EXPECT_EQ(run.Output(), c.output ? c.output : c.input);
        EXPECT_EQ(run.recorder.Events(), c.events);
        EXPECT_EQ(run.recorder.Messages(), c.messages);
    }
}

// A parenthesis opens a context level only where linking is allowed; a
// level reports its (empty) contexts, so "(x)" with nothing around it gives
// B:|C: for the opening and B:|C: for the reset at its close.
constexpr const char kParenEvents[] = "B:|C:|B:|C:";

// Uses a parenthesis as a probe: it opens a level, and so gives events, only where linking is on.
// Rows such as "(x)...(y)" expect a single set of events, which shows both that the first one was
// passed over and that linking resumes after the closing tag. Closing tags match in capitals too,
// and one without an opening must not switch linking off for what follows.
TEST(VerseLinkerSteps, ScopeTagsDecideWhereParenthesesOpenLevels) {
    const sEventCase cases[] = {
        {"plain text", "(x)\n", {}, kParenEvents, "", 1},
        {"don't reset context", "(x)\n", {.dontResetContext = true}, "", "", 1},
        {"nested parentheses", "((x))\n", {}, "B:|C:|B:|C:|B:|C:|B:|C:", "", 1},
        {"ls_nolinks", "<ls_nolinks>(x)</ls_nolinks>\n", {}, "", "", 1},
        {"after ls_nolinks", "<ls_nolinks>a</ls_nolinks>(x)\n", {}, kParenEvents, "", 1},
        {"anchor", "<a href=\"#x\">(x)</a>(y)\n", {}, kParenEvents, "", 1},
        {"ls_lang", "<ls_lang lang=13>(x)</ls_lang>\n", {}, "", "", 1},
        {"heading with ls_toc", "<h2 ls_toc=\"yes\">(x)</h2>\n", {}, "", "", 1},
        {"heading without ls_toc", "<h2>(x)</h2>\n", {}, kParenEvents, "", 1},
        {"ls_relhdg with ls_toc", "<ls_relhdg ls_toc>(x)</ls_relhdg>\n", {}, "", "", 1},
        {"heading with ls_toc over two lines",
         "<h3\nls_toc>(x)</h3>\n",
         {},
         "",
         "",
         1,
         "<h3 ls_toc>(x)</h3>\n"},
        {"ls_link on its line", "<ls_link format=bcv>(x)</ls_link>(y)\n", {}, kParenEvents, "", 1},
        {"ls_link without format", "<ls_link>(x)</ls_link>\n", {}, "", "", 1},
        {"ls_link over two lines",
         "<ls_link format=bcv>(x)\n(y)</ls_link>(z)\n",
         {},
         kParenEvents,
         "",
         1},
        {"ls_link closed in capitals",
         "<ls_link format=bcv>(x)\n(y)</LS_LINK>(z)\n",
         {},
         kParenEvents,
         "",
         1},
        {"ls_vlskip over two lines",
         "<ls_vlskip>(x)\n(y)</ls_vlskip>(z)\n",
         {},
         kParenEvents,
         "",
         1},
        {"a closing ls_link alone", "</ls_link>(x)\n", {}, kParenEvents, "", 1},
        {"Vellex mode outside notes", "(x)\n", {.vellex = true}, kParenEvents, "", 1},
    };
    CheckEventCases(cases);
}

// A heading inside another takes its place: after "<h2 ls_toc>A<h3>B" the closing h3 matches and
// only the nesting message appears. A closing tag of the wrong kind gives a message and still
// closes the heading. That is why every row, even the unbalanced ones, ends at level 0.
TEST(VerseLinkerSteps, HeadingMessages) {
    const sEventCase cases[] = {
        {"balanced", "<h2 ls_toc=\"yes\">A</h2><h3>B</h3>\n", {}, "", "", 1},
        {"nested", "<h2 ls_toc>A<h3>B</h3>\n", {}, "", "Nested heading tag inside <h2>", 1},
        {"nested in ls_relhdg",
         "<ls_relhdg>A<h1 ls_toc>B</h1>\n",
         {},
         "",
         "Nested heading tag inside <ls_relhdg>",
         1},
        {"h closing ls_relhdg",
         "<ls_relhdg ls_toc>x</h2>\n",
         {},
         "",
         "Saw </h2> tag after <ls_relhdg>",
         1},
        {"ls_relhdg closing h",
         "<h2>x</ls_relhdg>\n",
         {},
         "",
         "Saw </ls_relhdg> tag after <h2>",
         1},
        {"other digit", "<h2 ls_toc>x</h3>\n", {}, "", "Saw </h3> tag after <h2>", 1},
        {"no heading open",
         "x</h4>y</ls_relhdg>\n",
         {},
         "",
         "Saw </h4> tag with no heading open|Saw </ls_relhdg> tag with no heading open",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cLinkRun run(c.input, c.options);
        // Set after construction and before the run. Quiet stops the context messages but not the
        // heading ones, so the expected texts are the same as without it.
        run.linker.quiet = true;  // heading messages come all the same
        EXPECT_EQ(run.RunToEnd(), c.result);
        EXPECT_EQ(run.Output(), c.input);
        EXPECT_EQ(run.recorder.Messages(), c.messages);
        EXPECT_EQ(run.linker.headingLevel, 0);
    }
}

// How to read the events, on the second row: the outer tag copies the empty level (B:|C:) and sets
// Exodus; the inner one copies that (B:Exodus|C:) and sets chapter 3; the parenthesis opens and
// closes with Exodus 3; the two closing tags then show Exodus without a chapter and at last empty
// contexts. A tag that is refused with a message opens no level, so those rows end with 1 and not
// 2. Closing a level does not touch the last tag fields, so no LB or LC follows.
TEST(VerseLinkerSteps, ContextAndSyncTags) {
    const sEventCase cases[] = {
        {"book and chapter",
         "<ls_context book=\"Gen\" chapter=\"5\">t</ls_context>\n",
         {},
         "B:|C:|B:Genesis|LB:Genesis|C:5|LC:5|B:|C:",
         "",
         1},
        {"chap, and a level inside the outer one",
         "<ls_context book=\"Ex\"><ls_context chap=\"3\">(t)</ls_context></ls_context>\n",
         {},
         "B:|C:|B:Exodus|LB:Exodus|B:Exodus|C:|C:3|LC:3|B:Exodus|C:3|B:Exodus|C:3|B:Exodus|C:|"
         "B:|C:",
         "",
         1},
        {"chapter empty, chap given",
         "<ls_context chapter=\"\" chap=\"7\">t</ls_context>\n",
         {},
         "B:|C:|C:7|LC:7|B:|C:",
         "",
         1},
        {"a parenthesis keeps the outer level",
         "<ls_context book=\"Gen\" chapter=\"5\">(x) y</ls_context>\n",
         {},
         "B:|C:|B:Genesis|LB:Genesis|C:5|LC:5|B:Genesis|C:5|B:Genesis|C:5|B:|C:",
         "",
         1},
        {"no book or chapter",
         "<ls_context x=1>t\n",
         {},
         "",
         "Missing book= and chapter= attributes in <ls_context...> tag: <ls_context x=1>t",
         1},
        {"book that names no book",
         "<ls_context book=\"Zzz\" chapter=\"1\">t\n",
         {},
         "",
         "Unrecognized <ls_context...> tag book name contents: Zzz",
         1},
        {"extra closing tag",
         "a</ls_context> z\n",
         {},
         "",
         "Extra </ls_context> tag: </ls_context> z",
         1},
        {"unclosed, innermost named",
         "<ls_context book=\"Gen\">\n<ls_context book=\"Ex\">\nt\n",
         {},
         "B:|C:|B:Genesis|LB:Genesis|B:Genesis|C:|B:Exodus|LB:Exodus",
         "Unclosed <ls_context> tag starting on line 2",
         2},
        {"over two lines",
         "<ls_context\nbook=\"Lev\">t</ls_context>\n",
         {},
         "B:|C:|B:Leviticus|LB:Leviticus|B:|C:",
         "",
         1,
         "<ls_context book=\"Lev\">t</ls_context>\n"},
        {"unclosed over two lines names its first",
         "a\n<ls_context\nbook=\"Lev\">t\n",
         {},
         "B:|C:|B:Leviticus|LB:Leviticus",
         "Unclosed <ls_context> tag starting on line 2",
         2,
         "a\n<ls_context book=\"Lev\">t\n"},
        {"inside ls_nolinks it is a plain tag",
         "<ls_nolinks><ls_context book=\"Gen\">t\n",
         {},
         "",
         "",
         1},
        {"verse sync",
         "<ls_sync type=\"Verse\" value=\"Gen 1:2\">t\n",
         {},
         "B:Genesis|LB:Genesis|C:1|LC:1",
         "",
         1},
        {"verse sync with entities",
         "<ls_sync type=verse value=\"1&#32;Sam&#32;3:4\">\n",
         {},
         "B:1 Samuel|LB:1 Samuel|C:3|LC:3",
         "",
         1},
        {"verse sync of a chapter range",
         "<ls_sync type=verse value=\"Ps 23-24\">\n",
         {},
         "B:Psalms|LB:Psalms|C:23|LC:23",
         "",
         1},
        {"verse sync sets the current level only",
         "<ls_context book=\"Ex\" chapter=\"2\"><ls_sync type=verse value=\"Jn "
         "3:16\"></ls_context>\n",
         {},
         "B:|C:|B:Exodus|LB:Exodus|C:2|LC:2|B:John|LB:John|C:3|LC:3|B:|C:",
         "",
         1},
        {"word sync is not read", "<ls_sync type=word value=\"Gen 1:1\">\n", {}, "", "", 1},
        {"verse sync without value",
         "<ls_sync type=verse value=\"\">x\n",
         {},
         "",
         "Bad or missing value attribute in <ls_sync...> tag: <ls_sync type=verse value=\"\">x",
         1},
        {"verse sync naming no verse",
         "<ls_sync type=verse value=\"Zzz 1\">\n",
         {},
         "",
         "Unrecognized verse sync verse: Zzz 1",
         1},
        {"notes in Vellex mode start from the last tags",
         "<ls_sync type=verse value=\"Gen 1:1\">(x)<ls_note>n</ls_note>\n",
         {.vellex = true},
         "B:Genesis|LB:Genesis|C:1|LC:1|B:Genesis|C:1|B:Genesis|C:1|B:Genesis|C:1",
         "",
         1},
        {"notes outside Vellex mode",
         "<ls_sync type=verse value=\"Gen 1:1\"><ls_note>n</ls_note>\n",
         {},
         "B:Genesis|LB:Genesis|C:1|LC:1",
         "",
         1},
    };
    CheckEventCases(cases);
}

// The first tag has neither book nor chapter and opens no level, so its closing tag is an extra
// one. With the unclosed Genesis level that makes three messages, all held back. The result is
// still 2, and the status line still names the unclosed tag, so a quiet run can be told from a
// good one.
TEST(VerseLinkerSteps, QuietSilencesContextMessagesAndReports) {
    cLinkRun run("<ls_context x=1>(t)</ls_context><ls_context book=\"Gen\">\n");
    run.linker.quiet = true;
    EXPECT_EQ(run.RunToEnd(), 2);
    EXPECT_EQ(run.recorder.Messages(), "");
    EXPECT_EQ(run.recorder.Events(), "LB:Genesis");  // the tag fields are always shown
    EXPECT_EQ(vftest::cLinkerRecorder::Join(run.recorder.statuses),
              "Unclosed <ls_context> tag starting on line 1");
}

// The book name is looked up in the language set by the meta tag. The input has the accented
// letter as UTF-8, while the contexts hold it as an entity, the form in which they go into links.
TEST(VerseLinkerSteps, SpanishBookNamesAndEntityEncodedContexts) {
    cLinkRun run(
        "<html><head><meta name=\"ls_language\" content=\"Spanish\"></head>\n"
        "<ls_sync type=verse value=\"G\xC3\xA9nesis 1:1\">\n");
    EXPECT_EQ(run.RunToEnd(), 1);
    EXPECT_EQ(run.linker.language, 10);
    EXPECT_EQ(run.recorder.Events(), "B:G&eacute;nesis|LB:G&eacute;nesis|C:1|LC:1");
}

// Spanish gives 10 and everything else 1033. The first ls_language tag decides, even if it names
// another language, and the search ends with the line that closes the head or opens the body; a
// tag earlier on that same line still counts. The value is compared without regard to case, the
// name exactly.
TEST(VerseLinkerSteps, DetectsTheBookLanguage) {
    const struct {
        const char* name;
        const char* input;
        int language;
    } cases[] = {
        {"none", "<html><head></head><body>x</body>\n", 1033},
        {"spanish", "<meta name=\"ls_language\" content=\"spanish\">\n", 10},
        {"content in capitals", "<META NAME=\"ls_language\" CONTENT=\"SPANISH\">\n", 10},
        {"other language", "<meta name=\"ls_language\" content=\"english\">\n", 1033},
        {"name in capitals is another name", "<meta name=\"LS_LANGUAGE\" content=\"spanish\">\n",
         1033},
        {"first tag wins",
         "<meta name=\"ls_language\" content=\"english\"><meta name=\"ls_language\" "
         "content=\"spanish\">\n",
         1033},
        {"second meta on the line",
         "<meta name=\"ls_title\" content=\"x\"><meta name=\"ls_language\" content=\"spanish\">\n",
         10},
        {"over two lines", "<meta name=\"ls_language\"\ncontent=\"spanish\">\n", 10},
        {"in a comment", "<!-- <meta name=\"ls_language\" content=\"spanish\"> -->\n", 1033},
        {"in a comment over lines", "<!--\n<meta name=\"ls_language\" content=\"spanish\">\n-->\n",
         1033},
        {"after the head", "</head>\n<meta name=\"ls_language\" content=\"spanish\">\n", 1033},
        {"on the line that ends the head",
         "<meta name=\"ls_language\" content=\"spanish\"></HEAD>\n", 10},
        {"after body", "<BODY>\n<meta name=\"ls_language\" content=\"spanish\">\n", 1033},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cLinkRun run(c.input);
        EXPECT_EQ(run.RunToEnd(), 1);
        EXPECT_EQ(run.linker.language, c.language);
        // Finding the language may need lines beyond the first, and this must not disturb the step
        // loop's own count: at the end the line number equals the number of line feeds in the
        // input.
        EXPECT_EQ(run.linker.lineNumber,
                  static_cast<int>(std::count(c.input, c.input + std::strlen(c.input), '\n')));
    }
}

// ---- markers ----------------------------------------------------------------------

TEST(VerseLinkerMarkers, AMarkerIsAProposalWithItsContexts) {
    // The arguments after the found text are the book and chapter contexts and then the last tag's
    // book and chapter. Giving the pairs different values shows that neither is restored into the
    // other.
    const std::string input =
        "See " +
        Marker("<ls_link format=v>Exodus 12:3</ls_link>", "v. 3", "Exodus", "12", "Genesis", "1") +
        " and <b>then</b>\n";
    cLinkRun run(input);
    ASSERT_EQ(run.linker.Start(), 0);
    EXPECT_EQ(std::string(run.linker.proposal.GetData()),
              "<ls_link format=v>Exodus 12:3</ls_link>");
    EXPECT_EQ(std::string(run.linker.foundText.GetData()), "v. 3");
    EXPECT_EQ(std::string(run.linker.GetBookContext().GetData()), "Exodus");
    EXPECT_EQ(std::string(run.linker.GetChapterContext().GetData()), "12");
    EXPECT_EQ(std::string(run.linker.lastBookTag.GetData()), "Genesis");
    EXPECT_EQ(std::string(run.linker.lastChapterTag.GetData()), "1");
    // The stop comes with the whole marker, closing tag included, already taken off the rest. What
    // remains is the text that will follow the decision.
    EXPECT_EQ(std::string(run.linker.Rest()), " and <b>then</b>");
    EXPECT_TRUE(run.linker.inPrelink);
    EXPECT_TRUE(run.linker.CanUndo());
    // The history shows the found text in place of the marker.
    ASSERT_EQ(run.linker.History().GetCount(), 1);
    EXPECT_EQ(std::string(run.linker.History().GetLine(0).GetData()), "See v. 3 and <b>then</b>");

    // A skip wraps the found text and drops the proposal, so nothing of the marker itself reaches
    // the output.
    run.linker.Skip("v. 3", "Exodus", "12");
    EXPECT_EQ(run.linker.Step(), 1);
    EXPECT_EQ(run.Output(), "See <ls_vlskip>v. 3</ls_vlskip> and <b>then</b>\n");
}

TEST(VerseLinkerMarkers, MarkerModeCopiesEverythingElseUnread) {
    // After the first marker tags are not tracked: the unclosed context and
    // the parenthesis open nothing, and a tag over two lines keeps its break.
    const std::string input = Marker("A", "a") + "\n<ls_context book=\"Gen\">(x) <b\nc>\n" +
                              Marker("B", "b") + Marker("C", "c") + "<!-- " + Marker("D", "d") +
                              " -->\n";
    cLinkRun run(input);
    std::vector<std::string> seen;
    EXPECT_EQ(run.RunToEnd([&](cVerseLinker& l) {
        seen.push_back(l.proposal.GetData());
        cLinkRun::AcceptAsBuilt(l);
    }),
              1);
    EXPECT_EQ(vftest::cLinkerRecorder::Join(seen), "A|B|C");
    EXPECT_EQ(run.Output(),
              "A\n<ls_context book=\"Gen\">(x) <b\nc>\nBC<!-- " + Marker("D", "d") + " -->\n");
    EXPECT_EQ(run.recorder.Messages(), "");
}

// ReplaceInRest takes a position, the number of characters to remove, and the new text with its
// length. It may change only the rest of the current line: the history and the states kept for
// undo must go on showing the line as it was read.
TEST(VerseLinkerMarkers, RewritingTheRestKeepsTheHistoryAndTheUndoStates) {
    cLinkRun run(Marker("A", "a") + Marker("B", "b") + " 3 to 5, 7\n");
    ASSERT_EQ(run.linker.Start(), 0);
    run.linker.Accept("A", "", "");
    ASSERT_EQ(run.linker.Step(), 0);
    // Positions 2 to 5 of " 3 to 5, 7" hold " to ", so one "-" takes the place of four characters.
    run.linker.ReplaceInRest(2, 4, "-", 1);
    EXPECT_EQ(std::string(run.linker.Rest()), " 3-5, 7");
    // The new text is the "7" at position 6 of the very line being changed, and it replaces the
    // comma at position 4. The source has to be read before the line is moved or reallocated, or
    // the wrong character would be inserted.
    run.linker.ReplaceInRest(4, 1, run.linker.Rest() + 6, 1);  // a text from the line itself
    EXPECT_EQ(std::string(run.linker.Rest()), " 3-57 7");
    EXPECT_EQ(std::string(run.linker.History().GetLine(0).GetData()), "ab 3 to 5, 7");
    run.linker.UndoDecision();  // back to the first marker, its line as it was read
    EXPECT_EQ(std::string(run.linker.Rest()), Marker("B", "b") + " 3 to 5, 7");
    run.linker.Accept("A", "", "");
    ASSERT_EQ(run.linker.Step(), 0);
    EXPECT_EQ(std::string(run.linker.Rest()), " 3 to 5, 7");
    // Removing nothing makes this a pure insertion at the front of the rest.
    run.linker.ReplaceInRest(0, 0, "x", 1);
    // Marker B is still undecided here. Finishing writes its found text "b" and then the rest,
    // which gives "A", "b" and "x 3 to 5, 7".
    EXPECT_EQ(run.linker.Finish(), 1);
    EXPECT_EQ(run.Output(), "Abx 3 to 5, 7\n");
}

// The history is made for reading, so both markers appear as their found texts on the line,
// whether already decided or still pending. The accepted text "P" does not replace "one" there.
TEST(VerseLinkerMarkers, TwoMarkersOnALineShowTheirFoundTexts) {
    cLinkRun run("x " + Marker("P", "one") + " y " + Marker("Q", "two") + " z\n");
    ASSERT_EQ(run.linker.Start(), 0);
    run.linker.Accept("P", "", "");
    ASSERT_EQ(run.linker.Step(), 0);
    EXPECT_EQ(std::string(run.linker.History().GetLine(0).GetData()), "x one y two z");
    EXPECT_EQ(std::string(run.linker.foundText.GetData()), "two");
}

// Sends texts with quotes, angle brackets and entities through a marker and back. Texts that
// already look escaped are the hard ones: "&quot;&amp;lt;" has to return as these same characters,
// so decoding must undo exactly the one encoding. The empty proposal must still count as a stop.
TEST(VerseLinkerMarkers, RoundTripTextsThatNeedEscaping) {
    const char* const tricky[] = {
        "<ls_link format=v>Ex \"12\" &amp; 3</ls_link>",
        "a > b < c",
        "&lt;tag&gt; & \"q\"",
        "&quot;&amp;lt;",
        "G&eacute;nesis",
        "",
    };
    for (const char* proposal : tricky) {
        SCOPED_TRACE(proposal);
        std::string book = std::string("B \"") + proposal + "\"";
        cLinkRun first("<p>" + Marker("x", "found") + "</p>\n");
        ASSERT_EQ(first.linker.Start(), 0);
        // The stop at the first marker only serves to get a linker with something pending. Its
        // proposal, contexts and last tags are then overwritten, and the found text "found" is
        // left as it was read.
        first.linker.proposal = proposal;
        first.linker.SetBookContext(book.c_str());
        first.linker.SetChapterContext("<3>");
        first.linker.lastBookTag = "&lt;";
        first.linker.lastChapterTag = proposal;
        // Writes the pending proposal as a marker and empties both fields. This matters for
        // Finish, which would otherwise write the found text once more.
        first.linker.WritePrelink();
        EXPECT_TRUE(first.linker.proposal.IsEmpty());
        EXPECT_TRUE(first.linker.foundText.IsEmpty());
        EXPECT_EQ(first.linker.Finish(), 1);
        const std::string marked = first.Output();

        cLinkRun second(marked);
        ASSERT_EQ(second.linker.Start(), 0);
        EXPECT_EQ(std::string(second.linker.proposal.GetData()), proposal);
        EXPECT_EQ(std::string(second.linker.GetBookContext().GetData()), book);
        EXPECT_EQ(std::string(second.linker.GetChapterContext().GetData()), "<3>");
        EXPECT_EQ(std::string(second.linker.lastBookTag.GetData()), "&lt;");
        EXPECT_EQ(std::string(second.linker.lastChapterTag.GetData()), proposal);
        EXPECT_EQ(std::string(second.linker.foundText.GetData()), "found");
        // The rest begins right after the marker, so no quote or ">" inside its values was taken
        // for the end of the tag.
        EXPECT_EQ(std::string(second.linker.Rest()), "</p>");
    }
}

// A marker has to be complete on one line. One that is not gives a message, does not stop the run
// and keeps its line break, and the result is 1 even when the opening tag has no ">", where an
// ordinary tag would end the run with 3.
TEST(VerseLinkerMarkers, AMarkerNotClosedOnItsLineIsCopiedUnchanged) {
    const struct {
        const char* name;
        std::string input;
        std::string messages;
    } cases[] = {
        {"closing tag on the next line", "a <ls_prelink accept=\"x\" >found\nmore</ls_prelink> b\n",
         "Unclosed <ls_prelink> marker in line 1 copied unchanged."},
        {"opening tag without its end", "<ls_prelink accept=\"x\nb\n",
         "Unclosed <ls_prelink> marker in line 1 copied unchanged."},
        {"second marker unclosed", Marker("A", "a") + " <ls_prelink accept=\"x\" >b\n",
         "Unclosed <ls_prelink> marker in line 1 copied unchanged."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cLinkRun run(c.input);
        EXPECT_EQ(run.RunToEnd(), 1);
        std::string expected = c.input;
        // Only the last row has a complete marker before the broken one. That one is accepted and
        // becomes "A"; everything after it must equal the input.
        if (run.proposals) expected.replace(0, Marker("A", "a").size(), "A");
        EXPECT_EQ(run.Output(), expected);
        EXPECT_EQ(run.recorder.Messages(), c.messages);
    }
}

// ---- rebuilding and As Chapter ----------------------------------------------------------

TEST(VerseLinkerDecisions, RebuildProposal) {
    // The rows give the proposal and the new book and chapter. A verse link gets both and keeps
    // what follows the colon: "Exodus 12:16" with Leviticus 3 becomes "Leviticus 3:16". A chapter
    // or chapter and verse link gets only the book, so chapter 9 in the third row is ignored and
    // no C event comes. An empty chapter warns and goes on; an empty book or a text of another
    // shape leaves proposal and contexts unchanged.
    const struct {
        const char* name;
        const char* proposal;
        const char* book;
        const char* chapter;
        const char* rebuilt;
        const char* messages;
        const char* events;
    } cases[] = {
        {"verse link", "<ls_link format=v>Exodus 12:16</ls_link>", "Leviticus", "3",
         "<ls_link format=v>Leviticus 3:16</ls_link>", "", "B:Leviticus|C:3"},
        {"verse link after a verse word", "vv. <ls_link format=v>Exodus 12:3,5</ls_link>", "Job",
         "2", "vv. <ls_link format=v>Job 2:3,5</ls_link>", "", "B:Job|C:2"},
        {"chapter link with a book number", "<ls_link format=c>1 Kings 5</ls_link>", "Exodus", "9",
         "<ls_link format=c>Exodus 5</ls_link>", "", "B:Exodus"},
        {"chapter and verse link", "<ls_link format=cv>Song of Songs 2:1</ls_link>", "Ruth", "",
         "<ls_link format=cv>Ruth 2:1</ls_link>", "", "B:Ruth"},
        {"book name with an entity", "<ls_link format=c>G&eacute;nesis 5</ls_link>", "Exodus", "",
         "<ls_link format=c>Exodus 5</ls_link>", "", "B:Exodus"},
        {"empty chapter for a verse link", "<ls_link format=v>Exodus 12:16</ls_link>", "Job", "",
         "<ls_link format=v>Job :16</ls_link>",
         "Book or chapter context is empty. I'll do the best I can.", "B:Job|C:"},
        {"empty book", "<ls_link format=c>Exodus 5</ls_link>", "", "",
         "<ls_link format=c>Exodus 5</ls_link>",
         "Book or chapter context is empty. I'll do the best I can.|I don't have a clue how to "
         "fix this. You'll have to do it yourself.",
         ""},
        {"no link", "just text", "Job", "1", "just text",
         "I don't have a clue how to fix this. You'll have to do it yourself.", ""},
        {"verse link without a colon", "<ls_link format=v>Exodus 12</ls_link>", "Job", "1",
         "<ls_link format=v>Exodus 12</ls_link>",
         "I don't have a clue how to fix this. You'll have to do it yourself.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vftest::cLinkerRecorder recorder;
        cVerseLinker linker;
        // There is no run behind this linker, so the delegates are set by hand. Quiet is switched
        // off because the context events would not be reported otherwise.
        linker.progressDelegate = &recorder;
        linker.uiDelegate = &recorder;
        linker.quiet = false;
        linker.proposal = c.proposal;
        linker.RebuildProposal(c.book, c.chapter);
        EXPECT_EQ(std::string(linker.proposal.GetData()), c.rebuilt);
        EXPECT_EQ(recorder.Messages(), c.messages);
        EXPECT_EQ(recorder.Events(), c.events);
    }
}

TEST(VerseLinkerDecisions, RebuildMessagesComeWhenQuietToo) {
    vftest::cLinkerRecorder recorder;
    cVerseLinker linker;
    linker.progressDelegate = &recorder;
    linker.quiet = true;
    linker.proposal = "x";
    linker.RebuildProposal("", "");
    // The two messages are the one about the empty context and the one for a text that cannot be
    // rebuilt. They answer a direct request of the user, so unlike the context messages of a run
    // they are not held back.
    EXPECT_EQ(recorder.messages.size(), 2u);
}

// Turns a verse link into a chapter link by dropping the text between the last blank and the
// colon, with the colon: "Exodus 12:16" becomes "Exodus 16". A link of another format, or one
// without the colon or the blank, comes back unchanged. The result is both returned and left in
// the proposal, so both are checked.
TEST(VerseLinkerDecisions, AsChapter) {
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"<ls_link format=v>Exodus 12:16</ls_link>", "<ls_link format=c>Exodus 16</ls_link>"},
        {"vv. <ls_link format=v>Exodus 12:3,5</ls_link>",
         "vv. <ls_link format=c>Exodus 3,5</ls_link>"},
        {"<ls_link format=v> :16</ls_link>", "<ls_link format=c> 16</ls_link>"},
        {"<ls_link format=v>Exodus 12</ls_link>", "<ls_link format=v>Exodus 12</ls_link>"},
        {"<ls_link format=cv>Exodus 12:16</ls_link>", "<ls_link format=cv>Exodus 12:16</ls_link>"},
        // Only a blank inside the link counts: the tag itself is never cut.
        {"v. <ls_link format=v>12:16</ls_link>", "v. <ls_link format=v>12:16</ls_link>"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        cVerseLinker linker;
        EXPECT_EQ(std::string(linker.AsChapter(c.text).GetData()), c.result);
        EXPECT_EQ(std::string(linker.proposal.GetData()), c.result);
    }
}

// Each call gets the text to rebuild as an argument and sets the contexts it uses. UseThis also
// records them as the last own choice. RestoreLastTag takes the book and chapter of the last tag
// and must leave that record alone, which is why RestoreMyLast after it still gives Job 4.
TEST(VerseLinkerDecisions, UseThisAndTheRestores) {
    vftest::cLinkerRecorder recorder;
    cVerseLinker linker;
    linker.uiDelegate = &recorder;
    linker.lastBookTag = "Ruth";
    linker.lastChapterTag = "2";
    const char* verse = "<ls_link format=v>Exodus 12:16</ls_link>";
    EXPECT_EQ(std::string(linker.UseThis(verse, "Job", "4").GetData()),
              "<ls_link format=v>Job 4:16</ls_link>");
    EXPECT_EQ(std::string(linker.myLastBook.GetData()), "Job");
    EXPECT_EQ(std::string(linker.myLastChapter.GetData()), "4");
    EXPECT_EQ(std::string(linker.RestoreLastTag(verse).GetData()),
              "<ls_link format=v>Ruth 2:16</ls_link>");
    EXPECT_EQ(std::string(linker.RestoreMyLast(verse).GetData()),
              "<ls_link format=v>Job 4:16</ls_link>");
    EXPECT_EQ(std::string(linker.GetBookContext().GetData()), "Job");
    EXPECT_EQ(std::string(linker.GetChapterContext().GetData()), "4");
}

// ---- contexts -------------------------------------------------------------------------

TEST(VerseLinkerContexts, LevelsComeBackWhenTheyClose) {
    // A new linker has no level: the depth is -1 and the contexts read as empty. Setting the first
    // one creates level 0, so one push gives depth 1. Each push copies the level below it: the
    // levels here are Gen 1, Ex 1 and Ex 9, and each pop shows the one beneath unchanged.
    cVerseLinker linker;
    EXPECT_EQ(std::string(linker.GetBookContext().GetData()), "");
    linker.SetBookContext("Gen");
    linker.SetChapterContext("1");
    linker.PushContext();
    EXPECT_EQ(linker.contextDepth, 1);
    EXPECT_EQ(std::string(linker.GetBookContext().GetData()), "Gen");
    linker.SetBookContext("Ex");
    linker.PushContext();
    linker.SetChapterContext("9");
    linker.PopContext();
    EXPECT_EQ(std::string(linker.GetBookContext().GetData()), "Ex");
    EXPECT_EQ(std::string(linker.GetChapterContext().GetData()), "1");
    linker.PopContext();
    EXPECT_EQ(std::string(linker.GetBookContext().GetData()), "Gen");
    linker.PopContext();
    // Popping the last level returns the linker to its starting depth, where reading a context
    // must still give an empty string.
    EXPECT_EQ(linker.contextDepth, -1);
    EXPECT_EQ(std::string(linker.GetBookContext().GetData()), "");
}

// Characters with a named entity get that name, others a hexadecimal number, and ASCII letters
// stay. The four-byte emoji must come out as one number and not as one for each byte.
TEST(VerseLinkerContexts, EntityEncode) {
    EXPECT_EQ(std::string(cVerseLinker::EntityEncode("Genesis").GetData()), "Genesis");
    EXPECT_EQ(std::string(cVerseLinker::EntityEncode("G\xC3\xA9nesis").GetData()),
              "G&eacute;nesis");
    EXPECT_EQ(std::string(cVerseLinker::EntityEncode("\xE2\x80\x94\xF0\x9F\x98\x80").GetData()),
              "&mdash;&#x1F600;");
}

// The length tells how far a recogniser moves on. A known entity counts as one character with its
// full length, such as 8 for "&eacute;". For "&amp;" and "&lt;", an unknown name or a missing
// semicolon, just the "&" itself is read, with length 1. UTF-8 is read byte by byte: 0xC3 as a
// signed char, widened to 16 bits, is 0xFFC3.
TEST(VerseLinkerContexts, CharactersAsTheRecognisersReadThem) {
    const struct {
        const char* text;
        int code;
        int length;
    } cases[] = {
        {"a", 'a', 1},       {"&eacute;x", 0xE9, 8}, {"&#233;", 0xE9, 6},
        {"&#x20;", ' ', 6},  {"&amp;", '&', 1},      {"&lt;", '&', 1},
        {"&bogus;", '&', 1}, {"&eacute", '&', 1},    {"\xC3\xA9", 0xFFC3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int length;
        EXPECT_EQ(cVerseLinker::GetCharAt(c.text, static_cast<int>(std::strlen(c.text)), 0, length),
                  c.code);
        EXPECT_EQ(length, c.length);
    }
    int length;
    // At the end of the text both the code and the length are 0, so a loop that moves on by the
    // length alone would stand still there; callers have to test for the end.
    EXPECT_EQ(cVerseLinker::GetCharAt("ab", 2, 2, length), 0);
    EXPECT_EQ(length, 0);
    // Bytes of a UTF-8 character must not count as punctuation, or an accented letter would look
    // like the end of a word.
    EXPECT_FALSE(cVerseLinker::IsPunctChar(0xFFC3));
    EXPECT_TRUE(cVerseLinker::IsPunctChar(','));
}

// ---- the line-end oracle ----------------------------------------------------------------

// Without references and tags over lines, a run only normalises line ends:
// what Debian's dos2unix makes of the same bytes, plus a last line feed.
void CompareWithDos2unix(const std::string& input) {
    // dos2unix rewrites its file in place, so it works on a copy in a scratch directory. The
    // failed ASSERTs here leave only this helper, not the test that calls it.
    vftest::ScratchDir dir;
    const std::string copy = dir / "dos2unix.htm";
    ASSERT_TRUE(vftest::WriteText(copy, input));
    const std::string command = "dos2unix -q '" + copy + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string expected = vftest::ReadText(copy);
    // The linker ends the last line with a line feed and dos2unix does not, so it is added to the
    // expected text. Empty input stays empty in both.
    if (!expected.empty() && expected.back() != '\n') expected += '\n';
    cLinkRun run(input);
    EXPECT_EQ(run.RunToEnd(), 1);
    std::string output = run.Output();
    EXPECT_EQ(output.size(), expected.size());
    // Compared through EXPECT_TRUE, so a difference does not print both whole texts; the size
    // check before it gives a first hint.
    EXPECT_TRUE(output == expected);
}

bool HaveDos2unix() {
    // The shell's own "command -v" looks the program up without running it; the exit status 0
    // means it was found.
    return std::system("command -v dos2unix >/dev/null 2>&1") == 0;
}

TEST(VerseLinkerOracle, LineEndsAsDos2unixWritesThem) {
    if (!HaveDos2unix()) GTEST_SKIP() << "dos2unix is not installed (scripts/setup.sh installs it)";
    CompareWithDos2unix("");
    CompareWithDos2unix("a\r\nb\nc\r\n\r\n<p class=\"x\">d</p>\r\n");
    CompareWithDos2unix("no line end");
    // An odd quote in a comment and a ">" inside a quoted value: if either were misread, the
    // following lines would be joined or the run would end inside a tag.
    CompareWithDos2unix("<!-- \" -->\r\n<a href='>'>x</a>\n");
}

TEST(VerseLinkerOracle, TheWholeKjvSourceInDosLineEnds) {
    if (!HaveDos2unix()) GTEST_SKIP() << "dos2unix is not installed (scripts/setup.sh installs it)";
    const std::string path = vftest::KjvSourcePath();
    if (path.empty()) GTEST_SKIP() << "no KJV source (needs libsword-utils and sword-text-kjv)";
    std::string text = vftest::ReadWholeFile(path);
    std::string dos;
    // One extra byte for every 32 is only an estimate of the line feeds that will gain a CR. A
    // text with shorter lines still works; the string then grows as needed.
    dos.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        // Puts a CR before every line feed, which makes proper pairs only as long as the source
        // itself has plain line feeds.
        if (c == '\n') dos += '\r';
        dos += c;
    }
    for (bool vellex : {false, true}) {
        SCOPED_TRACE(vellex ? "Vellex mode" : "normal mode");
        vftest::ScratchDir dir;
        // The copy is made anew for each mode, because dos2unix has already converted the earlier
        // one.
        const std::string copy = dir / "kjv.htm";
        ASSERT_TRUE(vftest::WriteText(copy, dos));
        ASSERT_EQ(std::system(("dos2unix -q '" + copy + "' 2>/dev/null").c_str()), 0);
        cLinkRun run(dos, {.vellex = vellex});
        EXPECT_EQ(run.RunToEnd(), 1);
        // Here no last line feed is added to the expected text, so the source has to end with one.
        EXPECT_TRUE(run.Output() == vftest::ReadText(copy));
        // No message over the whole text also means that no heading or ls_context tag in it was
        // found out of place.
        EXPECT_EQ(run.recorder.Messages(), "");
    }
}

}  // namespace

// The Verse Linker with proposals anywhere in running text: undo, pre-link
// runs through the step loop, proposals written unasked, parenthesized
// numbers.
//
// The runs here use scripted recognisers that read a small notation of their
// own, made of word characters as references are:
//   VN    (V and digits) a verse number N: a format=v proposal in the contexts
//   CN    a chapter number N: a format=c proposal; N becomes the chapter
//   BName (B and a capital) a reference naming its book: linked at once; Name
//         becomes the book
// and (N) with digits is a parenthesized number.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/tools/VerseLinkerHarness.h"
#include "tools/VerseLinker.h"

namespace {

// Counts the digits from index i up to n and stops at the first other character; for i at or past
// n it gives 0. In "V12 x" from index 1 the result is 2. The cast is needed because isdigit is
// undefined for negative char values, which UTF-8 bytes can be.
int DigitsAt(const char* p, int n, int i) {
    int k = i;
    while (k < n && std::isdigit(static_cast<unsigned char>(p[k]))) ++k;
    return k - i;
}

// Shared by chapter and verse proposals: matches the sign and its digits at the start of the rest,
// moves them into foundText and builds the link from the current contexts. With Exodus 3 as
// context, "V4" gives "Exodus 3:4" inside the link; with empty contexts "V1" gives " :1". When
// nothing matches, it returns false before changing the linker.
bool Propose(cVerseLinker& l, char sign, bool& written) {
    const char* p = l.Rest();
    int n = l.RestLength();
    int digits = n > 1 && p[0] == sign ? DigitsAt(p, n, 1) : 0;
    if (digits == 0) return false;
    // The number and the found text are both copied out of the rest before DropRest takes those
    // characters off the line, since p points into it.
    cQString number(p + 1);
    number.Truncate(digits);
    l.foundText = cQString(p);
    l.foundText.Truncate(digits + 1);
    l.DropRest(digits + 1);
    if (sign == 'C') {
        l.proposal = "<ls_link format=c>";
        l.proposal += l.GetBookContext();
        // The chapter changes as soon as the proposal is built, not when it is accepted, so verse
        // numbers read after it build on the new chapter. The book was already read for the
        // proposal and stays as it is.
        l.SetChapterContext(number.GetData());
    } else {
        l.proposal = "<ls_link format=v>";
        l.proposal += l.GetBookContext();
        l.proposal += " ";
        l.proposal += l.GetChapterContext();
        l.proposal += ":";
    }
    if (sign == 'C') l.proposal += " ";
    l.proposal += number;
    l.proposal += "</ls_link>";
    // In Vellex mode or inside an open ls_context the link goes straight to the output. Proposal
    // and found text are then emptied so that nothing stays pending, and written tells the caller
    // not to stop. In the other case written is left alone and the proposal waits for a decision.
    if (l.vellexMode || !l.openContextLines.IsEmpty()) {
        l.Write(l.proposal);
        l.proposal.MakeEmpty();
        l.foundText.MakeEmpty();
        written = true;
    }
    return true;
}

class cScriptedRecognisers : public vftest::cNoRecognisers {
public:
    // Takes "(", digits and ")" as one piece and copies it, so the parenthesis is not left for the
    // step loop to open a level. For "(3)" there is 1 digit, the ")" is at index 2 and 3
    // characters are copied. "(3 b" or a line ending after the digits is refused with nothing
    // copied.
    bool SkipParenNumber(cVerseLinker& l) override {
        const char* p = l.Rest();
        int n = l.RestLength();
        int digits = n > 0 && p[0] == '(' ? DigitsAt(p, n, 1) : 0;
        if (digits == 0 || 1 + digits >= n || p[1 + digits] != ')') return false;
        l.CopyRest(digits + 2);
        return true;
    }

    // Links a book at once without asking. For "BExodus" the loop ends at i = 7, the name is the 6
    // letters after the B, and 7 characters leave the rest. The capital after the B is required,
    // so a word such as "But" is left alone.
    bool LinkFullReference(cVerseLinker& l) override {
        const char* text = l.Rest();
        int length = l.RestLength();
        if (length < 2 || text[0] != 'B' || !std::isupper(static_cast<unsigned char>(text[1])))
            return false;
        int i = 1;
        while (i < length && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
        cQString name(text + 1);
        name.Truncate(i - 1);
        l.Write("<ls_link format=bcv>");
        l.Write(name);
        l.Write("</ls_link>");
        l.DropRest(i);
        l.SetBookContext(name.GetData());
        // A new book makes the old chapter meaningless, so it is emptied: "BRuth V1" proposes
        // "Ruth :1" whatever chapter was set before.
        l.SetChapterContext("");
        return true;
    }

    bool ProposeChapterLink(cVerseLinker& l, bool& written) override {
        return Propose(l, 'C', written);
    }
    bool ProposeVerseLink(cVerseLinker& l, bool& written) override {
        return Propose(l, 'V', written);
    }
};

// One object serves all the runs, as the class declares no fields of its own. The options hold
// only its address, so it has to outlive the runs; at namespace scope it does.
cScriptedRecognisers scripted;

// A run with the scripted recognisers.
struct cLinkRun : vftest::cLinkRun {
    explicit cLinkRun(const std::string& input, vftest::sLinkOptions options = {})
        : vftest::cLinkRun(input, Scripted(options)) {}
    // Static because it is called while the base class is still to be constructed. It works on its
    // own copy of the options and replaces whatever recognisers the caller had put there.
    static vftest::sLinkOptions Scripted(vftest::sLinkOptions options) {
        options.recognisers = &scripted;
        return options;
    }
};

}  // namespace

namespace {

using vftest::Marker;

// Everything a step depends on, as text, to compare two engines.
std::string State(const cVerseLinker& l) {
    // Each value becomes a "name=value" line, so a failed comparison shows which field differs. A
    // new linker field that undo has to restore should be added here too, or these tests will not
    // notice when it is missed.
    std::string s;
    auto add = [&](const char* name, const std::string& value) {
        s += name;
        s += "=";
        s += value;
        s += "\n";
    };
    // Taking long long lets line numbers, positions and flags share one path; a bool appears as 0
    // or 1.
    auto number = [](long long v) { return std::to_string(v); };
    add("rest", l.Rest());
    add("line", number(l.lineNumber));
    // Only the length of the output is compared here, not its text. The tests cover the text by
    // running on to the end and comparing the whole output.
    add("output", number(l.OutputPosition()));
    add("proposal", l.proposal.GetData());
    add("found", l.foundText.GetData());
    add("lastBookTag", l.lastBookTag.GetData());
    add("lastChapterTag", l.lastChapterTag.GetData());
    add("myLastBook", l.myLastBook.GetData());
    add("myLastChapter", l.myLastChapter.GetData());
    add("depth", number(l.contextDepth));
    // Every open level is listed, not just the current one, because the outer ones come back when
    // an inner one closes. A depth of -1, with no level open, adds no line.
    for (int i = 0; i <= l.contextDepth; ++i)
        add("level", std::string(l.bookContexts.GetAt(i)->GetData()) + "/" +
                         l.chapterContexts.GetAt(i)->GetData());
    std::string lines;
    for (int i = 0; i <= l.openContextLines.GetTopIndex(); ++i)
        lines += number(l.openContextLines.GetAt(i)) + ",";
    add("openContextLines", lines);
    add("langNesting", number(l.langNesting));
    add("noLinksNesting", number(l.noLinksNesting));
    add("inAnchor", number(l.inAnchor));
    add("inNote", number(l.inNote));
    add("headingLevel", number(l.headingLevel));
    add("inPrelink", number(l.inPrelink));
    add("linkSpan", number(l.linkSpan));
    add("inComment", number(l.inComment));
    add("firstLine", number(l.firstLine));
    for (int i = 0; i < l.History().GetCount(); ++i)
        add("history", l.History().GetLine(i).GetData());
    return s;
}

// Steps a fresh run to its proposal number k (1 the first), accepting the
// ones before as built.
int StepTo(cLinkRun& run, int k) {
    // A run that ends before proposal k leaves the loop early and returns its end result, which
    // the callers' comparison with 0 catches. For k = 1 the loop does not run, and the result is
    // that of Start.
    int result = run.linker.Start();
    for (int i = 1; i < k && result == cVerseLinker::kProposal; ++i) {
        cLinkRun::AcceptAsBuilt(run.linker);
        result = run.linker.Step();
    }
    return result;
}

// The state saved at the first stop is the one the run already stands in, so CanUndo is true there
// and yet undoing, even twice, leaves every field as it was. Going on afterwards must still match
// a run that was never undone.
TEST(VerseLinkerUndo, TheFirstUndoChangesNothing) {
    cLinkRun run("<p>V1 and V2</p>\n");
    ASSERT_EQ(run.linker.Start(), 0);
    const std::string before = State(run.linker);
    EXPECT_TRUE(run.linker.CanUndo());
    run.linker.UndoDecision();
    EXPECT_EQ(State(run.linker), before);
    run.linker.UndoDecision();
    EXPECT_EQ(State(run.linker), before);
    EXPECT_EQ(run.Continue(0), 1);
    cLinkRun straight("<p>V1 and V2</p>\n");
    EXPECT_EQ(straight.RunToEnd(), 1);
    EXPECT_TRUE(run.Output() == straight.Output());
}

TEST(VerseLinkerUndo, NineGoBackAndTheTenthNothing) {
    std::string input = "<ls_sync type=verse value=\"Gen 1:1\">";
    // Line feeds follow V4, V8 and V12, so the nine steps back cross line ends as well: from V9 to
    // V8 and from V5 to V4 the earlier line has to come back.
    for (int i = 1; i <= 12; ++i) input += " V" + std::to_string(i) + (i % 4 == 0 ? "\n" : "");
    input += "\n";
    cLinkRun run(input);
    ASSERT_EQ(StepTo(run, 12), 0);
    ASSERT_EQ(std::string(run.linker.foundText.GetData()), "V12");
    // From V12 the nine steps reach V3, so ten states are held, V3 to V12. V1 and V2 have been
    // pushed out, and the tenth undo stays at V3.
    for (int back = 1; back <= 9; ++back) {
        run.linker.UndoDecision();
        EXPECT_EQ(std::string(run.linker.foundText.GetData()), "V" + std::to_string(12 - back));
    }
    cLinkRun fresh(input);
    ASSERT_EQ(StepTo(fresh, 3), 0);
    EXPECT_EQ(State(run.linker), State(fresh.linker));
    run.linker.UndoDecision();
    EXPECT_EQ(State(run.linker), State(fresh.linker));

    // Going on from there gives what a run without undo gives.
    cLinkRun straight(input);
    EXPECT_EQ(straight.RunToEnd(), 1);
    EXPECT_EQ(run.Continue(0), 1);
    EXPECT_TRUE(run.Output() == straight.Output());
    // Once the run has reached its end there is no decision left to take back.
    EXPECT_FALSE(run.linker.CanUndo());
}

// Between the third and fourth stops: a link span over two lines, a context
// level opened by an ls_context (whose proposals are written unasked), a note,
// a heading, an open parenthesis, a skip span left open, then the first marker. Tags after it are
// not read, so the ls_context is never closed: result 2.
const std::string kAcross =
    "<p>V1 BExodus C3 V4</p>\n"
    "<ls_link format=bcv>a\n"
    "b</ls_link> <ls_context book=\"Gen\" chapter=\"2\">V5\n"
    "<ls_note>(see <h3>h V6 <ls_vlskip>z\n" +
    Marker("<ls_link format=v>Genesis 2:7</ls_link>", "v. 7", "Genesis", "2", "Genesis", "2") +
    " x\n" + Marker("P", "y") + "</h3></ls_note></ls_context>\n";

// Steps to each stop from 2 to 5, undoes one to three decisions and compares with a fresh run
// stepped only as far as the target. Then the undone run goes on to the end, which also shows that
// nothing written after the restored state is left in the output.
TEST(VerseLinkerUndo, UndoAcrossTagsPutsBackTheStateOfAFreshRun) {
    cLinkRun straight(kAcross);
    std::vector<std::string> asked;
    EXPECT_EQ(straight.RunToEnd([&](cVerseLinker& l) {
        asked.push_back(l.foundText.GetData());
        cLinkRun::AcceptAsBuilt(l);
    }),
              2);
    EXPECT_EQ(straight.recorder.Messages(), "Unclosed <ls_context> tag starting on line 3");
    // V5 and V6 are missing because they lie inside the ls_context and are written unasked. The
    // last two stops are markers, shown by their found texts.
    EXPECT_EQ(vftest::cLinkerRecorder::Join(asked), "V1|C3|V4|v. 7|y");
    EXPECT_EQ(straight.Output(),
              "<p><ls_link format=v> :1</ls_link> <ls_link format=bcv>Exodus</ls_link> "
              "<ls_link format=c>Exodus 3</ls_link> <ls_link format=v>Exodus 3:4</ls_link></p>\n"
              "<ls_link format=bcv>a\n"
              "b</ls_link> <ls_context book=\"Gen\" chapter=\"2\"><ls_link format=v>Genesis "
              "2:5</ls_link>\n"
              "<ls_note>(see <h3>h <ls_link format=v>Genesis 2:6</ls_link> <ls_vlskip>z\n"
              "<ls_link format=v>Genesis 2:7</ls_link> x\n"
              "P</h3></ls_note></ls_context>\n");

    for (int from = 2; from <= 5; ++from) {
        // Goes back at most three stops and not before the first: from 4 the targets are 3, 2 and
        // 1, from 5 they are 4, 3 and 2. Going from stop 4 to 3 takes back all the tags between
        // them in one step.
        for (int to = from - 1; to >= 1 && to >= from - 3; --to) {
            SCOPED_TRACE("from stop " + std::to_string(from) + " back to " + std::to_string(to));
            cLinkRun run(kAcross);
            ASSERT_EQ(StepTo(run, from), 0);
            for (int k = from; k > to; --k) run.linker.UndoDecision();
            cLinkRun fresh(kAcross);
            ASSERT_EQ(StepTo(fresh, to), 0);
            EXPECT_EQ(State(run.linker), State(fresh.linker));
            EXPECT_EQ(run.Continue(0), 2);
            EXPECT_EQ(run.recorder.Messages(), straight.recorder.Messages());
            EXPECT_TRUE(run.Output() == straight.Output());
        }
    }
}

// Undo has to take back the output and the contexts together. "TWO" was already written and had
// set Job 1 when the run stopped at V3; after one undo V2 is pending again with an empty book, and
// only the new "two" reaches the output. The earlier skip of V1 remains.
TEST(VerseLinkerUndo, UndoTakesBackWhatWasWrittenAfterTheState) {
    cLinkRun run("V1 V2\nV3\n");
    ASSERT_EQ(run.linker.Start(), 0);
    run.linker.Skip("V1", "", "");
    ASSERT_EQ(run.linker.Step(), 0);
    run.linker.Accept("TWO", "Job", "1");
    ASSERT_EQ(run.linker.Step(), 0);
    EXPECT_EQ(std::string(run.linker.foundText.GetData()), "V3");
    run.linker.UndoDecision();
    EXPECT_EQ(std::string(run.linker.foundText.GetData()), "V2");
    EXPECT_EQ(std::string(run.linker.GetBookContext().GetData()), "");
    run.linker.Accept("two", "", "");
    ASSERT_EQ(run.linker.Step(), 0);
    run.linker.Accept("three", "", "");
    EXPECT_EQ(run.linker.Step(), 1);
    EXPECT_EQ(run.Output(), "<ls_vlskip>V1</ls_vlskip> two\nthree\n");
}

// The asked field counts the stops. In the first case C3 changes the chapter inside the
// ls_context, so V4 becomes 3:4, but the closing tag drops that level and V5 outside is asked with
// empty contexts. In Vellex mode text outside notes is copied unread, and each note starts from
// the last tags: the second note gives Job 3:2 although the first one had moved to Ruth.
TEST(VerseLinkerUndo, ProposalsInContextsAndNotesAreWrittenUnasked) {
    const struct {
        const char* name;
        const char* input;
        bool vellex;
        const char* output;
        int asked;
    } cases[] = {
        {"inside ls_context", "<ls_context book=\"Ruth\" chapter=\"1\">V2 C3 V4</ls_context> V5\n",
         false,
         "<ls_context book=\"Ruth\" chapter=\"1\"><ls_link format=v>Ruth 1:2</ls_link> "
         "<ls_link format=c>Ruth 3</ls_link> <ls_link format=v>Ruth 3:4</ls_link></ls_context> "
         "<ls_link format=v> :5</ls_link>\n",
         1},
        {"Vellex notes", "BRuth V1 <ls_note>V2</ls_note>\n", true,
         "BRuth V1 <ls_note><ls_link format=v> :2</ls_link></ls_note>\n", 0},
        {"Vellex notes start from the last sync",
         "<ls_sync type=verse value=\"Job 3:1\"><ls_note>BRuth V1</ls_note><ls_note>V2</ls_note>\n",
         true,
         "<ls_sync type=verse value=\"Job 3:1\"><ls_note><ls_link format=bcv>Ruth</ls_link> "
         "<ls_link format=v>Ruth :1</ls_link></ls_note><ls_note><ls_link format=v>Job "
         "3:2</ls_link></ls_note>\n",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cLinkRun run(c.input, {.vellex = c.vellex});
        EXPECT_EQ(run.RunToEnd(), 1);
        EXPECT_EQ(run.Output(), c.output);
        EXPECT_EQ(run.proposals, c.asked);
    }
}

// Compares three runs over one text: a normal one, a pre-link run that writes its proposals as
// markers, and a later run that reads them. Proposal, found text and both contexts have to survive
// the detour, and accepting everything has to give the same final output. The five stops are C12,
// V3, V4, V5 and V6.
TEST(VerseLinkerPrelink, MarkersOfAPreLinkRunComeBackAsTheSameProposals) {
    const std::string input =
        "<p>BExodus C12 and V3 (\"quoted\" V4)</p>\n<h2>V5 & more</h2>\n<ls_note>BJob "
        "V6</ls_note>\n";
    // What a normal run asks, with the contexts it asks in.
    std::vector<std::string> direct;
    cLinkRun normal(input);
    EXPECT_EQ(normal.RunToEnd([&](cVerseLinker& l) {
        direct.push_back(std::string(l.proposal.GetData()) + " | " + l.foundText.GetData() + " | " +
                         l.GetBookContext().GetData() + " | " + l.GetChapterContext().GetData());
        cLinkRun::AcceptAsBuilt(l);
    }),
              1);
    ASSERT_EQ(direct.size(), 5u);

    cLinkRun prelink(input, {.preLink = true});
    EXPECT_EQ(prelink.RunToEnd(), 1);
    EXPECT_EQ(prelink.proposals, 0);
    const std::string marked = prelink.Output();
    // A full reference is written as a finished link in a pre-link run too, not as a marker, so
    // the later run copies it as ordinary text and does not ask about it.
    EXPECT_NE(marked.find("<ls_link format=bcv>Exodus</ls_link>"), std::string::npos);

    std::vector<std::string> again;
    cLinkRun later(marked);
    EXPECT_EQ(later.RunToEnd([&](cVerseLinker& l) {
        again.push_back(std::string(l.proposal.GetData()) + " | " + l.foundText.GetData() + " | " +
                        l.GetBookContext().GetData() + " | " + l.GetChapterContext().GetData());
        cLinkRun::AcceptAsBuilt(l);
    }),
              1);
    EXPECT_EQ(again, direct);
    EXPECT_TRUE(later.Output() == normal.Output());
}

TEST(VerseLinkerPrelink, MarkerModeCopiesTheRestAfterTheFirstMarker) {
    // After the first marker, nothing is recognised any more.
    cLinkRun run("V1 " + Marker("M", "m") + " V2 BRuth\nV3\n");
    EXPECT_EQ(run.RunToEnd(), 1);
    // The two stops are V1, recognised because it stands before the marker, and the marker itself.
    EXPECT_EQ(run.proposals, 2);
    EXPECT_EQ(run.Output(), "<ls_link format=v> :1</ls_link> M V2 BRuth\nV3\n");
}

// The events show whether a level was opened: one B:|C: pair for the opening and one for the reset
// at the close. In "(3)(x)" the copy of "(3)" ends right at the next parenthesis, which must still
// open its level, so exactly two pairs are expected.
TEST(VerseLinkerWords, ParenthesizedNumbersAndContextLevels) {
    const struct {
        const char* name;
        const char* input;
        bool skip;
        const char* events;
    } cases[] = {
        {"a number is copied whole and opens no level", "a (3) b\n", true, ""},
        {"other parentheses open levels", "a (x) b\n", true, "B:|C:|B:|C:"},
        {"numbers open levels when not skipped", "a (3) b\n", false, "B:|C:|B:|C:"},
        {"after a skipped number", "a (3)(x)\n", true, "B:|C:|B:|C:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cLinkRun run(c.input, {.skipParenthesizedNumbers = c.skip});
        EXPECT_EQ(run.RunToEnd(), 1);
        EXPECT_EQ(run.Output(), c.input);
        EXPECT_EQ(run.recorder.Events(), c.events);
    }
}

// The parenthesis starts with a copy of Ruth 2 and moves to Job 7 inside. Its close brings Ruth 2
// back, so V3 becomes Ruth 2:3. The four stops are C2, C7, V1 and V3; the two books are linked
// unasked.
TEST(VerseLinkerWords, AParenthesisKeepsTheContextOutsideIt) {
    cLinkRun run("BRuth C2 (BJob C7 V1) V3\n");
    std::vector<std::string> asked;
    EXPECT_EQ(run.RunToEnd([&](cVerseLinker& l) {
        asked.push_back(l.proposal.GetData());
        cLinkRun::AcceptAsBuilt(l);
    }),
              1);
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[2], "<ls_link format=v>Job 7:1</ls_link>");
    EXPECT_EQ(asked[3], "<ls_link format=v>Ruth 2:3</ls_link>");
}

}  // namespace

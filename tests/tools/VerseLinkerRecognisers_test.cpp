// The Verse Linker's recognisers through the step loop: what is copied
// unchanged, what is linked at once, what is proposed and with which text,
// in English and Spanish; the word lists as loaded; the scanners alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/tools/VerseLinkerHarness.h"
#include "tools/VerseLinker.h"
#include "tools/VerseLinkerWordLists.h"

namespace {

using vftest::cLinkRun;
using vftest::sLinkOptions;

// Contexts Exodus 12 without opening a context level (so proposals are asked).
const std::string kExodus12 = "<ls_sync type=verse value=\"Exodus 12:1\">";
// CheckCases sets no language, so this meta tag is what switches the linker to Spanish. It stands
// before the text that needs the Spanish words.
const std::string kSpanish = "<html><head><meta name=\"ls_language\" content=\"spanish\"></head>\n";

// An empty asked means that the run must not propose anything, whether the input is copied or
// linked at once. An empty context leaves the contexts unchecked, so a case that expects a cleared
// chapter names the book and the slash, as "Job/" does.
struct sRecogniserCase {
    const char* name;
    std::string input;  // one line, after the contexts
    std::string output;
    std::string asked;         // "proposal => found" of each proposal, '|' between them
    std::string context = "";  // book/chapter context at the end, when given
};

// Runs the text after `head`, accepting each proposal as built, and checks
// the output (head excluded) and what was asked.
void CheckCases(const std::string& head, const std::vector<sRecogniserCase>& cases,
                const sLinkOptions& options = {}) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cLinkRun run(head + c.input + "\n", options);
        std::vector<std::string> asked;
        EXPECT_EQ(run.RunToEnd([&](cVerseLinker& l) {
            asked.push_back(std::string(l.proposal.GetData()) + " => " + l.foundText.GetData());
            cLinkRun::AcceptAsBuilt(l);
        }),
                  1);
        std::string output = run.Output();
        // This must stop the function, because substr below throws when the output is shorter than
        // head. A failure here also ends the remaining cases of the table.
        ASSERT_EQ(output.compare(0, head.size(), head), 0) << output;
        EXPECT_EQ(output.substr(head.size()), c.output + "\n");
        EXPECT_EQ(vftest::cLinkerRecorder::Join(asked), c.asked);
        if (!c.context.empty()) {
            EXPECT_EQ(std::string(run.linker.GetBookContext().GetData()) + "/" +
                          run.linker.GetChapterContext().GetData(),
                      c.context);
        }
    }
}

// A lone number can be a verse up to 176, so 176 is proposed and 177 copied, while 152 before a
// colon is too large for a chapter. In "200:1, 2 and 3" the skip takes "200:1," and stops at the
// blank; "2 and 3" is then read anew and becomes Exodus 12:2,3.
TEST(VerseLinkerRecognisers, EnglishSkipsCopyUnchanged) {
    const std::vector<sRecogniserCase> cases = {
        {"era after", "in 30 A.D. he", "in 30 A.D. he", ""},
        {"circa", "c. 30 it was", "c. 30 it was", ""},
        {"month", "on Jan. 5 we", "on Jan. 5 we", ""},
        {"year range", "in 1990-95 it", "in 1990-95 it", ""},
        {"large number", "some 500 men", "some 500 men", ""},
        {"twelve is a verse", "see 12 here", "see <ls_link format=v>Exodus 12:12</ls_link> here",
         "<ls_link format=v>Exodus 12:12</ls_link> => 12"},
        {"176 is a verse", "see 176", "see <ls_link format=v>Exodus 12:176</ls_link>",
         "<ls_link format=v>Exodus 12:176</ls_link> => 176"},
        {"dollars", "for $5 only", "for $5 only", ""},
        {"cubits", "5 cubits long", "5 cubits long", ""},
        {"either or", "3 or 4 days", "3 or 4 days", ""},
        {"times", "2 x 3 is", "2 x 3 is", ""},
        {"year word", "year 30 came", "year 30 came", ""},
        {"thousands", "1,000 men", "1,000 men", ""},
        {"decimal", "2.5 ft", "2.5 ft", ""},
        {"triple", "see 3:16:5 there", "see 3:16:5 there", ""},
        {"152 before a colon", "152:3 x", "152:3 x", ""},
        {"above 176", "177 x", "177 x", ""},
        // The numbers taken along stop at the blank: "2 and 3" is a verse list.
        {"take-along stops at a blank", "200:1, 2 and 3",
         "200:1, <ls_link format=v>Exodus 12:2,3</ls_link>",
         "<ls_link format=v>Exodus 12:2,3</ls_link> => 2 and 3"},
        {"Mt. Sinai", "at Mt. Sinai 3", "at Mt. Sinai <ls_link format=v>Exodus 12:3</ls_link>",
         "<ls_link format=v>Exodus 12:3</ls_link> => 3"},
        {"false book", "the Hebrews 3 went",
         "the Hebrews <ls_link format=v>Exodus 12:3</ls_link> went",
         "<ls_link format=v>Exodus 12:3</ls_link> => 3"},
        {"page", "see p. 35 and pp. 3-4", "see p. 35 and pp. 3-4", ""},
        {"clock", "at 10:30 am or 5:15 p.m.", "at 10:30 am or 5:15 p.m.", ""},
        {"other work", "1 Enoch 3:4 says", "1 Enoch 3:4 says", ""},
        {"attribute number", "12<ls_attr name=\"x\" value=\"1\"> y",
         "12<ls_attr name=\"x\" value=\"1\"> y", ""},
        {"ordinal", "the 16th day", "the 16th day", ""},
        {"fraction", "1 3/4 cubits", "1 3/4 cubits", ""},
    };
    // With Exodus 12 as context, a number that slips past the skips turns up as a link to Exodus
    // 12, which makes a missed skip visible. For "the Hebrews 3" the same link shows that the name
    // did not replace the book.
    CheckCases(kExodus12, cases);
}

// A reference read together with its book is linked without asking, with the name written in full:
// "1Th 5:3" becomes 1 Thessalonians 5:3. It also sets the context to the last chapter it names, so
// "John 3:16-18; 4:2" leaves John/4. A bare book name is copied, yet it changes the context: after
// Ruth 2:1, "Job" gives "Job/" with no chapter, while "Ruth" again keeps chapter 2.
TEST(VerseLinkerRecognisers, ReferencesNamingTheirBook) {
    const std::vector<sRecogniserCase> cases = {
        {"verse list and a later chapter", "John 3:16-18; 4:2 says",
         "<ls_link format=bcv>John 3:16-18; 4:2</ls_link> says", "", "John/4"},
        {"abbreviation in full", "Gen 1:1 first", "<ls_link format=bcv>Genesis 1:1</ls_link> first",
         "", "Genesis/1"},
        // The reference parser reads no '.' after a book name: "Mt." is the
        // bare book, and the chapter and verse after it a proposal in it.
        {"Mt. is Matthew", "Mt. 5:3 blessed",
         "Mt. <ls_link format=cv>Matthew 5:3</ls_link> blessed",
         "<ls_link format=cv>Matthew 5:3</ls_link> => 5:3", "Matthew/5"},
        {"false book that is a prefix", "Philippians 3:1 and Philippian 3",
         "<ls_link format=bcv>Philippians 3:1</ls_link> and Philippian <ls_link "
         "format=v>Philippians 3:3</ls_link>",
         "<ls_link format=v>Philippians 3:3</ls_link> => 3", "Philippians/3"},
        {"MT before a numbered book", "MT 2 Kings 3 has",
         "MT <ls_link format=bcv>2 Kings 3</ls_link> has", "", "2 Kings/3"},
        {"other book, same chapter context", "Ruth 2:1 then Job said",
         "<ls_link format=bcv>Ruth 2:1</ls_link> then Job said", "", "Job/"},
        {"same book keeps the chapter", "Ruth 2:1 in Ruth then",
         "<ls_link format=bcv>Ruth 2:1</ls_link> in Ruth then", "", "Ruth/2"},
        {"bare book sets the book", "Genesis was written", "Genesis was written", "", "Genesis/"},
        {"Thessalonians", "1Th 5:3 x", "<ls_link format=bcv>1 Thessalonians 5:3</ls_link> x", "",
         "1 Thessalonians/5"},
        {"before ff", "John 3:16ff", "<ls_link format=bcv>John 3:16</ls_link>ff", "", "John/3"},
    };
    CheckCases(kExodus12, cases);
}

// A verse word belongs to the proposal, a chapter word does not. "vv. 3, and 5" is found whole and
// "vv. " is repeated before the link, whereas for "chapters 3 to 5" just "3 to 5" is found and the
// word is copied beforehand. The list is rewritten in short form, 3-5 or 3,5, and its last chapter
// becomes the context, so "3:16-4:2, 5; 6:1" leaves Exodus/6.
TEST(VerseLinkerRecognisers, EnglishProposals) {
    const std::vector<sRecogniserCase> cases = {
        {"chapter list", "chapters 3 to 5 tell",
         "chapters <ls_link format=c>Exodus 3-5</ls_link> tell",
         "<ls_link format=c>Exodus 3-5</ls_link> => 3 to 5", "Exodus/5"},
        {"verse word list", "vv. 3, and 5 say", "vv. <ls_link format=v>Exodus 12:3,5</ls_link> say",
         "vv. <ls_link format=v>Exodus 12:3,5</ls_link> => vv. 3, and 5", "Exodus/12"},
        {"chapter and verse", "see 3:16 now", "see <ls_link format=cv>Exodus 3:16</ls_link> now",
         "<ls_link format=cv>Exodus 3:16</ls_link> => 3:16", "Exodus/3"},
        {"lone 150", "and 150 here", "and <ls_link format=v>Exodus 12:150</ls_link> here",
         "<ls_link format=v>Exodus 12:150</ls_link> => 150"},
        {"verse letter", "3:16a too", "<ls_link format=cv>Exodus 3:16a</ls_link> too",
         "<ls_link format=cv>Exodus 3:16a</ls_link> => 3:16a"},
        {"lone 16a", "see 16a", "see 16a", ""},
        {"chapter abbreviation", "ch. 5 and chs. 3, 4",
         "ch. <ls_link format=c>Exodus 5</ls_link> and chs. <ls_link format=c>Exodus "
         "3,4</ls_link>",
         "<ls_link format=c>Exodus 5</ls_link> => 5|<ls_link format=c>Exodus 3,4</ls_link> => 3, "
         "4",
         "Exodus/4"},
        {"a chapter word before chapter and verse", "chapter 3:4",
         "chapter <ls_link format=cv>Exodus 3:4</ls_link>",
         "<ls_link format=cv>Exodus 3:4</ls_link> => 3:4"},
        {"range words", "vv. 3 through 5 and 7 thru 9",
         "vv. <ls_link format=v>Exodus 12:3-5,7-9</ls_link>",
         "vv. <ls_link format=v>Exodus 12:3-5,7-9</ls_link> => vv. 3 through 5 and 7 thru 9"},
        {"verse words", "v. 7, ver 3, verse 2",
         "v. <ls_link format=v>Exodus 12:7</ls_link>, ver <ls_link format=v>Exodus "
         "12:3</ls_link>, verse <ls_link format=v>Exodus 12:2</ls_link>",
         "v. <ls_link format=v>Exodus 12:7</ls_link> => v. 7|ver <ls_link format=v>Exodus "
         "12:3</ls_link> => ver 3|verse <ls_link format=v>Exodus 12:2</ls_link> => verse 2"},
        {"verse list into another chapter", "3:16-4:2, 5; 6:1 end",
         "<ls_link format=cv>Exodus 3:16-4:2,5; 6:1</ls_link> end",
         "<ls_link format=cv>Exodus 3:16-4:2,5; 6:1</ls_link> => 3:16-4:2, 5; 6:1", "Exodus/6"},
        {"a chapter and verse that names a book", "1:1 Kings 2",
         "<ls_link format=v>Exodus 12:1</ls_link>:<ls_link format=bcv>1 Kings 2</ls_link>",
         "<ls_link format=v>Exodus 12:1</ls_link> => 1"},
    };
    // In "1:1 Kings 2" the second 1 belongs to the book name. Taking 1:1 as chapter and verse
    // would swallow it, so the first 1 alone is proposed as a verse, the colon is copied, and "1
    // Kings 2" is linked without a question.
    CheckCases(kExodus12, cases);
}

// Several cases take words from the ends of the lists, others check what may stand next to a word.
// In "5 cubitsx" the measure word runs on, so 5 is proposed as a verse. "wisdom 3" and "Trypho 3"
// differ in kind: a false book merely keeps the name from being taken as a book, and its number is
// still proposed, while the number of another work is copied.
TEST(VerseLinkerRecognisers, EnglishListBoundaries) {
    const std::vector<sRecogniserCase> cases = {
        {"date word before", "AD 70 x", "AD 70 x", ""},
        {"hyphenated measure", "a 5-cubit rod", "a 5-cubit rod", ""},
        {"percent", "50% of", "50% of", ""},
        {"last measure word", "about 7 th", "about 7 th", ""},
        {"measure without a boundary", "5 cubitsx",
         "<ls_link format=v>Exodus 12:5</ls_link> cubitsx",
         "<ls_link format=v>Exodus 12:5</ls_link> => 5"},
        {"possessive page word", "John's 3 tells", "John's 3 tells", ""},
        {"clock words with blanks", "10:30 a. m. then", "10:30 a. m. then", ""},
        {"last other work", "Trypho 3 x", "Trypho 3 x", ""},
        {"first other work", "1QH 3:4 x", "1QH 3:4 x", ""},
        {"first false book", "the Hebrews", "the Hebrews", ""},
        {"last false book", "wisdom 3", "wisdom <ls_link format=v>Exodus 12:3</ls_link>",
         "<ls_link format=v>Exodus 12:3</ls_link> => 3"},
        {"last date word", "Dec. 25", "Dec. 25", ""},
        {"the S verse word", "S 3", "S <ls_link format=v>Exodus 12:3</ls_link>",
         "S <ls_link format=v>Exodus 12:3</ls_link> => S 3"},
    };
    CheckCases(kExodus12, cases);
}

// In Spanish ',' and '.' trade places, so 1.000 is a thousand and 2,5 a decimal, and neither is
// proposed. The English lists are not in force: "chapter 3" is read as a verse, Juan 3:3, where
// "cap. 3" is chapter 3.
TEST(VerseLinkerRecognisers, Spanish) {
    const std::string head = kSpanish + "<ls_sync type=verse value=\"Juan 3:1\">";
    // The literal "3 ca\xC3\xB1" "a" is in two pieces because a hex escape takes as many hex
    // digits as follow, and the 'a' would be read as one. In "cap\xC3\xADtulos" the next letter is
    // 't', which is no hex digit, so no split is needed.
    const std::vector<sRecogniserCase> cases = {
        {"thousands", "1.000 hombres", "1.000 hombres", ""},
        {"decimal", "2,5 codos", "2,5 codos", ""},
        {"reference", "Juan 3:16 dice", "<ls_link format=bcv>Juan 3:16</ls_link> dice", "",
         "Juan/3"},
        // Full names go into the source as UTF-8; the context takes entities.
        {"full name in UTF-8", "Gn 1:1 y", "<ls_link format=bcv>G\xC3\xA9nesis 1:1</ls_link> y", "",
         "G&eacute;nesis/1"},
        {"chapter word", "cap. 3 dice", "cap. <ls_link format=c>Juan 3</ls_link> dice",
         "<ls_link format=c>Juan 3</ls_link> => 3"},
        {"accented chapter word", "cap\xC3\xADtulos 3 al 5",
         "cap\xC3\xADtulos <ls_link format=c>Juan 3-5</ls_link>",
         "<ls_link format=c>Juan 3-5</ls_link> => 3 al 5"},
        // The text is lower-cased against the entries: the entry "Cap." never
        // matches, but "Cap." in the text matches "cap.".
        {"chapter word in capitals", "Cap. 3", "Cap. <ls_link format=c>Juan 3</ls_link>",
         "<ls_link format=c>Juan 3</ls_link> => 3"},
        {"verse words and separators", "vv. 3 y 5", "vv. <ls_link format=v>Juan 3:3,5</ls_link>",
         "vv. <ls_link format=v>Juan 3:3,5</ls_link> => vv. 3 y 5"},
        {"era", "70 d.C. x", "70 d.C. x", ""},
        {"measure", "5 codos", "5 codos", ""},
        {"accented measure, byte by byte",
         "3 ca\xC3\xB1"
         "a",
         "3 ca\xC3\xB1"
         "a",
         ""},
        {"accent as an entity never matches", "3 ca&ntilde;a",
         "<ls_link format=v>Juan 3:3</ls_link> ca&ntilde;a",
         "<ls_link format=v>Juan 3:3</ls_link> => 3"},
        {"false book", "romanos 3", "romanos <ls_link format=v>Juan 3:3</ls_link>",
         "<ls_link format=v>Juan 3:3</ls_link> => 3"},
        {"English words are plain text", "chapter 3",
         "chapter <ls_link format=v>Juan 3:3</ls_link>",
         "<ls_link format=v>Juan 3:3</ls_link> => 3"},
    };
    CheckCases(head, cases);
}

// Two things here let a link be written without a proposal: the ls_context element and, in vellex
// mode, a verse or chapter word inside ls_note. Vellex mode copies the text outside notes, even a
// full reference such as John 3:16.
TEST(VerseLinkerRecognisers, WrittenUnaskedInContextsAndVellexNotes) {
    const std::string sync = "<ls_sync type=verse value=\"Exodus 12:1\">";
    const std::vector<sRecogniserCase> vellex = {
        // In a note a verse word writes the link at once; a bare number is asked.
        {"verse word in a note", "<ls_note>v. 3 and 4</ls_note>",
         "<ls_note>v. <ls_link format=v>Exodus 12:3,4</ls_link></ls_note>", ""},
        {"bare number in a note", "<ls_note>see 4</ls_note>",
         "<ls_note>see <ls_link format=v>Exodus 12:4</ls_link></ls_note>",
         "<ls_link format=v>Exodus 12:4</ls_link> => 4"},
        {"chapter word in a note", "<ls_note>ch. 4</ls_note>",
         "<ls_note>ch. <ls_link format=c>Exodus 4</ls_link></ls_note>", ""},
        {"outside notes nothing", "v. 3 John 3:16", "v. 3 John 3:16", ""},
    };
    CheckCases(sync, vellex, {.vellex = true});
    // The attributes of ls_context replace the Exodus 12 of the head, so 4 becomes Ruth 2:4 and
    // "ch. 3" becomes Ruth 3.
    const std::vector<sRecogniserCase> context = {
        {"inside ls_context", "<ls_context book=\"Ruth\" chapter=\"2\">4 and ch. 3</ls_context>",
         "<ls_context book=\"Ruth\" chapter=\"2\"><ls_link format=v>Ruth 2:4</ls_link> and ch. "
         "<ls_link format=c>Ruth 3</ls_link></ls_context>",
         ""},
    };
    CheckCases(sync, context);
}

// The end position lies after one blank that follows the number: "1,000 men" has five characters
// of number and ends at 6. In "1,00 x" the comma does not lead three digits, so the scan ends at
// 1, right behind the first digit. The value is the whole part, 2 for 2.5 and 1 for 1 3/4, the
// numerator for a plain 3/4, and 0 for &frac12; alone. Language 1033 takes ',' for thousands, 10
// takes '.'.
TEST(VerseLinkerScanners, Numbers) {
    const struct {
        const char* text;
        int language;
        bool ok;
        int end;
        bool decimal;
        int value;
    } cases[] = {
        {"1,000 men", 1033, true, 6, false, 1000},
        {"1,00 x", 1033, true, 1, false, 1},
        {"2.5 ft", 1033, true, 4, true, 2},
        {"1.000 hombres", 10, true, 6, false, 1000},
        {"2,5 codos", 10, true, 4, true, 2},
        {"1 3/4 cubits", 1033, true, 6, false, 1},
        {"3/4", 1033, true, 3, false, 3},
        {"&frac12; x", 1033, true, 9, false, 0},
        {"5&frac12;", 1033, true, 9, false, 5},
        {"x", 1033, false, 0, false, 0},
        {".5", 1033, false, 0, false, 0},
        // A long digit run is read whole, its value held at the largest int.
        {"99999999999999999999 x", 1033, true, 21, false, 2147483647},
        {"2147483647", 1033, true, 10, false, 2147483647},
        {"2147483648", 1033, true, 10, false, 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        cVerseLinker linker;
        linker.language = static_cast<uint16_t>(c.language);
        // value starts at -1, which no case expects, and decimal at true, so a scan that leaves
        // them unset fails in the cases with whole numbers.
        int position = 0, value = -1;
        bool decimal = true;
        const int length = static_cast<int>(std::strlen(c.text));
        EXPECT_EQ(linker.ScanNumber(c.text, length, position, decimal, value), c.ok);
        EXPECT_EQ(position, c.end);
        if (c.ok) {
            EXPECT_EQ(decimal, c.decimal);
            EXPECT_EQ(value, c.value);
        }
    }
}

// Hours run from 1 to 12 and minutes have exactly two digits up to 59. A third digit on either
// side makes the scan fail and not stop early, as in 10:300. "10:30 am" ends at 6, past the blank
// but before "am", which is not part of the time.
TEST(VerseLinkerScanners, Times) {
    const struct {
        const char* text;
        bool ok;
        int end;
    } cases[] = {
        {"10:30 am", true, 6}, {"1:05", true, 4},    {"12:59", true, 5},
        {"13:00", false, 0},   {"0:30", false, 0},   {"10:60", false, 0},
        {"10:3", false, 0},    {"100:30", false, 0}, {"10:300", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        cVerseLinker linker;
        int position = 0;
        EXPECT_EQ(linker.ScanTime(c.text, static_cast<int>(std::strlen(c.text)), position), c.ok);
        EXPECT_EQ(position, c.end);
    }
}

// A list of any length is one proposal, read without recursion: a hundred
// thousand items after "vv.", and as many chapter-and-verse items after ';'.
TEST(VerseLinkerRecognisers, LongLists) {
    for (bool chapters : {false, true}) {
        SCOPED_TRACE(chapters ? "chapter and verse" : "verses");
        std::string list = chapters ? "1:1" : "1";
        std::string rewritten = list;
        for (int i = 2; i <= 100000; ++i) {
            const std::string item = chapters ? std::to_string(i) + ":1" : std::to_string(i);
            // Without chapters, even numbers follow ", " and odd ones " and ", so "1, 2 and 3, 4"
            // is rewritten as "1,2,3,4". With chapters both texts read "1:1; 2:1; 3:1". Chapters
            // of 152 and more are accepted here because they continue a list after ';'.
            list += (chapters ? "; " : i % 2 ? " and " : ", ") + item;
            rewritten += (chapters ? "; " : ",") + item;
        }
        cLinkRun run(kExodus12 + "vv. " + list + " end\n");
        std::vector<std::string> asked;
        EXPECT_EQ(run.RunToEnd([&](cVerseLinker& l) {
            asked.push_back(l.proposal.GetData());
            cLinkRun::AcceptAsBuilt(l);
        }),
                  1);
        ASSERT_EQ(asked.size(), 1u);
        const std::string link =
            chapters ? "<ls_link format=cv>Exodus " : "<ls_link format=v>Exodus 12:";
        // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of over half a
        // million characters.
        EXPECT_TRUE(asked[0] == "vv. " + link + rewritten + "</ls_link>");
        EXPECT_TRUE(run.Output() == kExodus12 + "vv. " + link + rewritten + "</ls_link> end\n");
    }
}

// After a separator only verses follow: each chapter and verse is its own
// proposal, and each is found by looking at the items before the next.
TEST(VerseLinkerRecognisers, ChapterAndVerseItemsAfterCommas) {
    std::string list = "1:1";
    // Chapters stay below 152, which with a ':' is taken for a large number.
    for (int i = 2; i <= 20000; ++i) list += ", " + std::to_string((i - 1) % 150 + 1) + ":1";
    cLinkRun run(kExodus12 + list + "\n");
    int asked = 0;
    std::string last;
    EXPECT_EQ(run.RunToEnd([&](cVerseLinker& l) {
        ++asked;
        last = l.proposal.GetData();
        cLinkRun::AcceptAsBuilt(l);
    }),
              1);
    EXPECT_EQ(asked, 20000);
    // Item 20000 has chapter (20000 - 1) % 150 + 1: 19999 leaves 49 after 133 rounds of 150, which
    // gives 50.
    EXPECT_EQ(last, "<ls_link format=cv>Exodus 50:1</ls_link>");
}

TEST(VerseLinkerRecognisers, WordListsAsLoaded) {
    const int english[] = {50, 29, 720, 44, 6, 10, 3, 4, 12, 37};
    // The zeros are expected values: for Spanish, loading must leave the page words, clock words
    // and other works empty.
    const int spanish[] = {14, 1, 60, 0, 0, 3, 3, 2, 2, 0};
    for (int language : {1033, 10}) {
        cVerseLinker linker;
        linker.LoadWordLists(static_cast<uint16_t>(language));
        // The order here is the order of the counts: entry k belongs to english[k] and spanish[k].
        // The three arrays need at least kWordListCount entries and have to change together.
        // Failure messages number the lists from 1.
        const cQObjectArray<cQString>* lists[] = {&linker.falseBookWords, &linker.dateWords,
                                                  &linker.measureWords,   &linker.pageWords,
                                                  &linker.clockWords,     &linker.chapterWords,
                                                  &linker.separatorWords, &linker.rangeWords,
                                                  &linker.verseWords,     &linker.otherWorks};
        for (int k = 0; k < verselinker::kWordListCount; ++k) {
            EXPECT_EQ(lists[k]->GetSize(), language == 1033 ? english[k] : spanish[k])
                << language << " list " << k + 1;
        }
    }
}

}  // namespace

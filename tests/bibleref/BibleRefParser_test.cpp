// The reference parser: tables of text -> (result, end position, ranges,
// texts as written and after), the shared oracle of English and Spanish
// references, and lists long enough to need loops.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bibleref/BibleRef.h"
#include "bibleref/BibleReference.h"
#include "tests/support/BibleRefOracle.h"

namespace {

using vftest::DescribeRange;
using vftest::DescribeRanges;

// One text and what the parser must make of it. The result is 0 when the text was read to its end
// and 1 when something was left or nothing could be read. The end counts bytes, not characters:
// the dash in the second row takes three, so that row ends at 14.
struct sParseCase {
    // 1033 reads English names and 10 Spanish ones, so "John 3:16" fails under 10 where "Juan
    // 3:16" is read.
    int language;
    int translation;
    const char* text;
    int result;
    int end;
    // Book, chapter, verse and verse letter of the start, then of the end; a dash means no letter.
    // A chapter or verse that was not given is -1 in a start and -2 in an end, so "John 3" is
    // 43,3,-1,-,43,3,-2,-.
    const char* ranges;  // DescribeRanges
};

// Language and translation must be set before the parse, since they decide which names are known
// and which numbers come out: "John 8:1" under translation 39 gives book 166.
void RunParse(const sParseCase& c, cBibleReference& ref, int& end, int& result) {
    ref.SetLanguage(c.language);
    if (c.translation) ref.SetTranslation(c.translation);
    end = 0;
    result = ref.ParseRefList(c.text, end);
}

// The forms the parser knows, each with the position where it stops.
const sParseCase kCases[] = {
    {1033, 0, "John 3:16", 0, 9, "43,3,16,-,43,3,16,-"},
    {1033, 0, "Jn 3:16 \xE2\x80\x93 18", 0, 14, "43,3,16,-,43,3,18,-"},
    {1033, 0, "John 3:16-18, 20; 4:1", 0, 21,
     "43,3,16,-,43,3,18,- 43,3,20,-,43,3,20,- 43,4,1,-,43,4,1,-"},
    {1033, 0, "John 3:16-4:2, 5", 0, 16, "43,3,16,-,43,4,2,- 43,4,5,-,43,4,5,-"},
    {1033, 0, "Gen 1:1-Exod 2:3", 0, 16, "1,1,1,-,2,2,3,-"},
    {1033, 0, "John 3, 5", 0, 9, "43,3,-1,-,43,3,-2,- 43,5,-1,-,43,5,-2,-"},
    {1033, 0, "John 3-5", 0, 8, "43,3,-1,-,43,5,-2,-"},
    {1033, 0, "John 3 16", 0, 9, "43,3,16,-,43,3,16,-"},
    {1033, 0, "Gen-Deut", 0, 8, "1,-1,-1,-,5,-2,-2,-"},
    {1033, 0, "Gen, Exod", 0, 9, "1,-1,-1,-,1,-2,-2,- 2,-1,-1,-,2,-2,-2,-"},
    {1033, 0, "Jude 5", 0, 6, "65,1,5,-,65,1,5,-"},
    {1033, 0, "Jude 2:3", 1, 0, ""},
    {1033, 0, "Jude", 0, 4, "65,1,-1,-,65,1,-2,-"},
    {1033, 0, "Psalm 151", 0, 9, "88,151,-1,-,88,151,-2,-"},
    {1033, 0, "Sirach Prologue", 0, 15, "75,0,-1,-,75,0,-2,-"},
    {1033, 0, "Esther B 3", 0, 10, "17,13,3,-,17,13,3,-"},
    {1033, 0, "John A8 3", 0, 9, "43,23,3,-,43,23,3,-"},
    {1033, 0, "John 3:16b", 0, 10, "43,3,16,b,43,3,16,b"},
    {1033, 0, "John 3:16ff", 1, 9, "43,3,16,-,43,3,16,-"},
    {1033, 0, "Levi 3", 1, 0, ""},
    {1033, 0, "Lev 3", 0, 5, "3,3,-1,-,3,3,-2,-"},
    {1033, 0, "Wisdom of Solomon 3:1", 0, 21, "74,3,1,-,74,3,1,-"},
    {1033, 0, "wisdom of God", 1, 0, ""},
    {1033, 0, "1 Co 13", 0, 7, "46,13,-1,-,46,13,-2,-"},
    {10, 0, "Juan 3:16", 0, 9, "43,3,16,-,43,3,16,-"},
    {10, 0, "John 3:16", 1, 0, ""},
    {1033, 39, "John 8:1", 0, 8, "166,8,1,-,166,8,1,-"},
    {1033, 7, "Psalm 68:14b", 0, 12, "94,68,17,-,94,68,17,-"},
    {1033, 31, "Sirach 41:20b", 0, 13, "159,41,25,-,159,41,25,-"},
    {1033, 0, "", 1, 0, ""},
    {1033, 0, "   ", 1, 0, ""},

    // Every dash DashLength knows, with blanks around it.
    {1033, 0,
     "Jn 3:16\xE2\x80\x90"
     "18",
     0, 12, "43,3,16,-,43,3,18,-"},  // U+2010
    {1033, 0,
     "Jn 3:16\xE2\x80\x91"
     "18",
     0, 12, "43,3,16,-,43,3,18,-"},  // U+2011
    {1033, 0,
     "Jn 3:16\xE2\x80\x92"
     "18",
     0, 12, "43,3,16,-,43,3,18,-"},  // U+2012
    {1033, 0,
     "Jn 3:16\xE2\x80\x94"
     "18",
     0, 12, "43,3,16,-,43,3,18,-"},  // U+2014
    {1033, 0,
     "Jn 3:16\xE2\x80\x95"
     "18",
     0, 12, "43,3,16,-,43,3,18,-"},  // U+2015
    {1033, 0,
     "Jn 3:16\xE2\xB8\xBA"
     "18",
     0, 12, "43,3,16,-,43,3,18,-"},  // U+2E3A
    {1033, 0,
     "Jn 3:16\xE2\xB8\xBB"
     "18",
     0, 12, "43,3,16,-,43,3,18,-"},  // U+2E3B
    {1033, 0,
     "Jn 3:16\xEF\xB9\x98"
     "18",
     0, 12, "43,3,16,-,43,3,18,-"},  // U+FE58
    {1033, 0,
     "Jn 3:16\xEF\xB9\xA3"
     "18",
     0, 12, "43,3,16,-,43,3,18,-"},  // U+FE63
    {1033, 0,
     "Jn 3:16\xEF\xBC\x8D"
     "18",
     0, 12, "43,3,16,-,43,3,18,-"},  // U+FF0D
    {1033, 0, "Jn 3:16 - 18", 0, 12, "43,3,16,-,43,3,18,-"},
    {1033, 0,
     "Jn 3:16\xE2\x88\x92"
     "18",
     1, 7, "43,3,16,-,43,3,16,-"},  // U+2212 is no dash
    {1033, 0, "Jn 3:16 -x", 1, 8, "43,3,16,-,43,3,16,-"},
    {1033, 0, "Gen 1 - Exod 2", 0, 14, "1,1,-1,-,2,2,-2,-"},
    {1033, 0, "Gen 1-Exod", 1, 5, "1,1,-1,-,1,1,-2,-"},
    {1033, 0, "Gen 1:1-Exod 2", 1, 7, "1,1,1,-,1,1,1,-"},
    {1033, 0, "John 3-4:5", 1, 8, "43,3,-1,-,43,4,-2,-"},
    {1033, 0, "Gen - Exodus 3", 1, 13, "1,-1,-1,-,2,-2,-2,-"},

    // Lettered verses and ranges of them.
    {1033, 0, "John 3:16a-18b", 0, 14, "43,3,16,a,43,3,18,b"},
    {1033, 0, "John 3:16f", 0, 10, "43,3,16,f,43,3,16,f"},
    {1033, 0, "John 3:16B", 1, 9, "43,3,16,-,43,3,16,-"},
    {1033, 0, "John 3:16-4:2c", 0, 14, "43,3,16,-,43,4,2,c"},

    // Lists: verses, chapters, books and semicolons; a failed item after a
    // separator stays unread.
    {1033, 0, "Rom 1:1,3,5", 0, 11, "45,1,1,-,45,1,1,- 45,1,3,-,45,1,3,- 45,1,5,-,45,1,5,-"},
    {1033, 0, "Rom 1:1, x", 1, 7, "45,1,1,-,45,1,1,-"},
    {1033, 0, "Rom 1, 3-4, 6", 0, 13,
     "45,1,-1,-,45,1,-2,- 45,3,-1,-,45,4,-2,- 45,6,-1,-,45,6,-2,-"},
    {1033, 0, "Gen, Exod-Deut, Ruth", 0, 20,
     "1,-1,-1,-,1,-2,-2,- 2,-1,-1,-,5,-2,-2,- 8,-1,-1,-,8,-2,-2,-"},
    {1033, 0, "Gen, xyz", 1, 3, "1,-1,-1,-,1,-2,-2,-"},
    {1033, 0, "John 3:16; 5", 0, 12, "43,3,16,-,43,3,16,- 43,5,-1,-,43,5,-2,-"},
    {1033, 0, "John 3:16; Rom 2:1", 0, 18, "43,3,16,-,43,3,16,- 45,2,1,-,45,2,1,-"},
    {1033, 0, "John 3:16; hello", 1, 9, "43,3,16,-,43,3,16,-"},
    {1033, 0, "John 3:16; Jude 2:3", 1, 9, "43,3,16,-,43,3,16,-"},

    // Separators, blanks, cases.
    {1033, 0, "john 3.16", 0, 9, "43,3,16,-,43,3,16,-"},
    {1033, 0, "JOHN 3 : 16", 0, 11, "43,3,16,-,43,3,16,-"},
    {1033, 0, "  John 3:16", 0, 11, "43,3,16,-,43,3,16,-"},
    {1033, 0, "John 3:16 ", 0, 10, "43,3,16,-,43,3,16,-"},
    {1033, 0, "John\t3:16", 1, 4, "43,-1,-1,-,43,-2,-2,-"},
    {1033, 0, "Johnny 3:16", 1, 0, ""},
    {1033, 0, "Gen. 1:1", 1, 3, "1,-1,-1,-,1,-2,-2,-"},

    // Numbers that do not fit a byte are no numbers.
    {1033, 0, "John 3:256", 1, 6, "43,3,-1,-,43,3,-2,-"},
    {1033, 0, "John 3:255", 0, 10, "43,3,255,-,43,3,255,-"},
    {1033, 0, "John 300:1", 1, 5, "43,-1,-1,-,43,-2,-2,-"},
    {1033, 0, "John 3:99999999999999999999", 1, 6, "43,3,-1,-,43,3,-2,-"},
    {1033, 0, "John 3:016", 0, 10, "43,3,16,-,43,3,16,-"},

    // A name the translation lacks counts as no name; KJV has no Tobit.
    {1033, 1, "Tobit 3", 1, 0, ""},
    {1033, 1, "Gen 1:1; Tobit3", 1, 7, "1,1,1,-,1,1,1,-"},
    {1033, 0, "Tobit 3", 0, 7, "71,3,-1,-,71,3,-2,-"},

    // Spanish names, accents as UTF-8, as entities and as raw Latin-1.
    {10, 0, "G\xC3\xA9nesis 1:1", 0, 12, "1,1,1,-,1,1,1,-"},
    {10, 0, "G&eacute;nesis 1:1", 0, 18, "1,1,1,-,1,1,1,-"},
    {10, 0, "G&#233;nesis 1:1", 0, 16, "1,1,1,-,1,1,1,-"},
    {10, 0, "G\xE9nesis 1:1", 0, 11, "1,1,1,-,1,1,1,-"},
    {10, 0, "\xC3\x89xodo 20:3", 0, 11, "2,20,3,-,2,20,3,-"},
    {10, 0, "\xC3\xA9xodo 20:3", 0, 11, "2,20,3,-,2,20,3,-"},
    {10, 0, "1 Cr\xC3\xB3nicas 2:1", 0, 15, "13,2,1,-,13,2,1,-"},
    {10, 0, "Mateo 5:3-12; Lucas 6:20", 0, 24, "40,5,3,-,40,5,12,- 42,6,20,-,42,6,20,-"},
    {10, 0, "G\xC3\xA9nesisx 1:1", 1, 0, ""},
    // A letter after the matched name, also a non-ASCII one, refuses the row.
    {1033, 0, "Gen\xC3\xA9 1:1", 1, 0, ""},
};

// Each row gets a new reference, so no language, translation or range carries over. The dash rows
// split their strings after the escape, because a hex escape takes in all hex digits that follow
// and \x90 would swallow the 18.
TEST(BibleRefParser, PartCasesAndForms) {
    for (const sParseCase& c : kCases) {
        SCOPED_TRACE(c.text);
        cBibleReference ref;
        int end, result;
        RunParse(c, ref, end, result);
        EXPECT_EQ(result, c.result);
        // After a failure the position shows how much was kept: "John 3-4:5" keeps 3-4 and stops
        // at 8, before the colon, while "Jn 3:16 -x" also stops at 8, past the blank and on the
        // dash.
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(DescribeRanges(ref), c.ranges);
        EXPECT_EQ(ref.GetLastFormatFlags(), -1);  // parsing never formats
    }
}

// Texts as written and the separators after them.
TEST(BibleRefParser, TextAsWrittenAndAfter) {
    struct sTexts {
        const char* text;
        // The text after a range is its separator with the blanks as typed, and is empty after the
        // last range. "John 3:16; hello" has none either, since the separator is only taken when a
        // reference follows.
        std::vector<std::pair<std::string, std::string>> ranges;  // as written, after
    } const cases[] = {
        {"John 3:16-18, 20; 4:1", {{"John 3:16-18", ", "}, {"20", "; "}, {"4:1", ""}}},
        {"Gen, Exod - Deut", {{"Gen", ", "}, {"Exod - Deut", ""}}},
        {"Rom 1, 3", {{"Rom 1", ", "}, {"3", ""}}},
        {"John 3:16; hello", {{"John 3:16", ""}}},
        {"Jn 3:16 \xE2\x80\x93 18;  Ro 1:1", {{"Jn 3:16 \xE2\x80\x93 18", ";  "}, {"Ro 1:1", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        cBibleReference ref;
        int end = 0;
        ref.ParseRefList(c.text, end);
        size_t i = 0;
        for (const BibleRange* r = ref.GetFirstRange(); r; r = ref.GetNextRange(r), ++i) {
            // Stops before c.ranges[i] is read past its end, should the parser give more ranges
            // than listed; the count after the loop catches fewer.
            ASSERT_LT(i, c.ranges.size());
            ASSERT_NE(r->asWritten, nullptr);
            EXPECT_EQ(std::string(r->asWritten->GetData()), c.ranges[i].first);
            // textStart and textEnd are byte offsets, the end exclusive: in "John 3:16-18, 20;
            // 4:1" the second range runs from 14 to 16, which is "20".
            EXPECT_EQ(std::string(c.text).substr(r->textStart, r->textEnd - r->textStart),
                      c.ranges[i].first);
            const std::string after = r->textAfter ? r->textAfter->GetData() : "";
            EXPECT_EQ(after, c.ranges[i].second);
        }
        EXPECT_EQ(i, c.ranges.size());
    }
}

// Calls the parser's steps one at a time. A failing step must leave p where it was, so that
// another step can be tried from the same place.
TEST(BibleRefParser, InternalStepResults) {
    cBibleReference ref;
    int p = 0;
    EXPECT_EQ(ref.ParseBookList("xyz", p), kRefNoBookName);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(ref.ParseOneRef("xyz", p), -1);
    EXPECT_EQ(p, 0);

    // The chapter and verse steps get a range that already has its book, so one is added by hand
    // with John in both ends. ParseChapterList then fills it: "3-4" sets chapters 3 and 4 and
    // leaves the verses at -1 and -2.
    BibleRange* r = ref.AddRange();
    r->startBook = r->endBook = 43;
    p = 0;
    EXPECT_EQ(ref.ParseChapterList("x", p), kRefNoChapterNumber);
    EXPECT_EQ(ref.ParseVerseList("x", p), kRefNoVerseNumber);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(ref.ParseChapterList("3-4", p), 0);
    EXPECT_EQ(p, 3);
    EXPECT_EQ(DescribeRange(ref.GetFirstRange()), "43,3,-1,-,43,4,-2,-");

    int nameNumber = 0;
    p = 0;
    EXPECT_TRUE(ref.ParseBookName("1 Co 13", p, nameNumber));
    EXPECT_EQ(p, 4);
    EXPECT_EQ(nameNumber, 46);
    // Reading starts in the middle of the text, at "levi". It opens with the short name Lev, but a
    // letter follows, so no name is found.
    p = 2;
    EXPECT_FALSE(ref.ParseBookName("x levi", p, nameNumber));
    EXPECT_EQ(p, 2);
    // A name that ends the text on a blank gives the blank back.
    p = 0;
    EXPECT_TRUE(ref.ParseBookName("Song of ", p, nameNumber));
    EXPECT_EQ(p, 7);
    EXPECT_EQ(nameNumber, 22);
}

// A caller that parses different texts from one buffer gets each text read.
TEST(BibleRefParser, ReusedBuffer) {
    // One buffer means one address for six texts, so a parser that recognised its text by pointer
    // would answer for the one before.
    char buffer[32];
    cBibleReference ref;
    const char* texts[] = {"John 3:16", "Gen 1:1", "Jude", "Exod", "xyz", "Rev 22:21"};
    const char* expected[] = {
        "43,3,16,-,43,3,16,-",  "1,1,1,-,1,1,1,-", "65,1,-1,-,65,1,-2,-", "2,-1,-1,-,2,-2,-2,-", "",
        "66,22,21,-,66,22,21,-"};
    for (int i = 0; i < 6; ++i) {
        std::strcpy(buffer, texts[i]);
        int end = 0;
        ref.ParseRefList(buffer, end);
        EXPECT_EQ(DescribeRanges(ref), expected[i]) << texts[i];
        int p = 0, nameNumber = 0;
        EXPECT_EQ(ref.ParseBookName(buffer, p, nameNumber), i != 4) << texts[i];
    }
}

// The parser's name index follows every change of the lists.
TEST(BibleRefParser, NameIndexFollowsTheLists) {
    cBibleReference ref;
    int end = 0;
    // The name must be unknown at first. This parse also looks names up once before the list
    // changes, so an index kept from here would be out of date below.
    EXPECT_EQ(ref.ParseRefList("Zzbook 2:1", end), 1);
    EnsureBookNameLists();
    // The entry stands for book 1 and is found from its first three letters, so "Zzb 2:1" is read
    // as 1 2:1. The test hands over the pointer and does not delete it.
    EnglishBookNameList.Add(new BookNameEntry{"Zzbook", 3, 1, kBookNamePrefShort, 0});
    end = 0;
    EXPECT_EQ(ref.ParseRefList("Zzb 2:1", end), 0);
    EXPECT_EQ(DescribeRanges(ref), "1,2,1,-,1,2,1,-");
    // The name lists are global, so the reset also keeps the extra name away from other tests.
    ResetBibleRefTables();
    end = 0;
    EXPECT_EQ(ref.ParseRefList("Zzb 2:1", end), 1);
    // A failed parse must not leave the range of the parse before it.
    EXPECT_FALSE(ref.HasRanges());
    end = 0;
    EXPECT_EQ(ref.ParseRefList("Gen 2:1", end), 0);
}

// Gives the byte length of the dash at the offset, or 0. U+2016 comes right after the last
// accepted dash of its block, U+2015, and must give 0. A sequence cut off by the end of the string
// must not count as a dash.
TEST(BibleRefParser, DashLength) {
    EXPECT_EQ(DashLength("-", 0), 1);
    EXPECT_EQ(DashLength("a\xE2\x80\x93", 1), 3);
    EXPECT_EQ(DashLength("\xEF\xBC\x8D", 0), 3);
    EXPECT_EQ(DashLength("\xE2\x80\x96", 0), 0);  // U+2016
    EXPECT_EQ(DashLength("\xE2\x80", 0), 0);      // cut short
    EXPECT_EQ(DashLength("x", 0), 0);
    EXPECT_EQ(DashLength("", 0), 0);
}

TEST(BibleRefParser, TextConstructorAndSetText) {
    cBibleReference whole("John 3:16");
    EXPECT_TRUE(whole.HasRanges());
    EXPECT_EQ(std::string(whole.GetText().GetData()), "Jn 3:16");
    EXPECT_EQ(whole.GetLastFormatFlags(), 0);

    // The constructor is stricter than ParseRefList: from the same text that method keeps John
    // 3:16 and returns 1, but here the unread "ff" leaves no range and no text.
    cBibleReference partial("John 3:16ff");
    EXPECT_FALSE(partial.HasRanges());
    EXPECT_TRUE(partial.GetText().IsEmpty());
    EXPECT_EQ(partial.GetLastFormatFlags(), -1);

    cBibleReference spanish;
    // The language comes first, because SetText parses with the names of the current language.
    spanish.SetLanguage(10);
    spanish.SetText("Juan 3:16");
    EXPECT_EQ(spanish.GetNameLanguage(), 10);
    EXPECT_EQ(DescribeRange(spanish.GetFirstRange()), "43,3,16,-,43,3,16,-");
    spanish.SetText(cQString("Hechos 2"));
    EXPECT_EQ(DescribeRange(spanish.GetFirstRange()), "44,2,-1,-,44,2,-2,-");
    // An unreadable text clears the reference; Hechos 2 from the call before must not remain.
    spanish.SetText("nada");
    EXPECT_FALSE(spanish.HasRanges());
}

// A list of 100,000 items parses with loops, in linear time.
TEST(BibleRefParser, LongListsNeedNoRecursion) {
    // One form for each kind of list: verses, chapters, books and references parted by semicolons.
    // One nested call per item would go 100,000 deep.
    struct sLong {
        const char* head;
        const char* item;
    } const forms[] = {{"Ps 1:1", ",2"}, {"Ps 1", ",2"}, {"Gen", ", Exod"}, {"Ps 1:1", "; 2:3"}};
    for (const sLong& form : forms) {
        SCOPED_TRACE(form.head);
        std::string text = form.head;
        const int items = 100000;
        text.reserve(text.size() + items * std::strlen(form.item));
        // The head is already the first item, so the loop starts at 1 and adds 99,999 more. For
        // "Gen" that makes 3 + 99,999 * 6 = 599,997 bytes, which the end position must reach.
        for (int i = 1; i < items; ++i) text += form.item;
        cBibleReference ref;
        int end = 0;
        EXPECT_EQ(ref.ParseRefList(text.c_str(), end), 0);
        EXPECT_EQ(end, static_cast<int>(text.size()));
        EXPECT_EQ(ref.CountRanges(), items);
        ref.FormatRefList(0);
        EXPECT_GT(ref.GetText().GetLength(), items);
        // Copying has to cope with the same length, and so do both destructors at the end of the
        // loop body.
        cBibleReference copy(ref);
        EXPECT_EQ(copy.CountRanges(), items);
    }
}

// ---- the shared oracle --------------------------------------------------------------

using vftest::ReadOracle;
using vftest::sOracleCase;

TEST(BibleRefParser, SharedOracleConfidentCases) {
    const std::vector<sOracleCase> cases = ReadOracle("oracle_cases.tsv");
    // Without the exact count, a missing or shortened file could give few or no cases and the loop
    // would pass with little or nothing checked.
    ASSERT_EQ(cases.size(), 1247u);
    for (const sOracleCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + " " + c.group + ": " + c.text);
        cBibleReference ref;
        ref.SetLanguage(c.language);
        int end = 0;
        EXPECT_EQ(ref.ParseRefList(c.text.c_str(), end), c.result);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(DescribeRanges(ref), c.ranges);
    }
}

// The cases the public parser reads otherwise (or not at all); their answers
// are this parser's rules as the oracle's authors read them, except that a
// chapter or verse number that does not fit in a byte is no number here.
TEST(BibleRefParser, SharedOracleDoubtfulCases) {
    // Replaces the oracle's answer where a number is above 255. In "Numbers 2-999" only "Numbers
    // 2" is read, so the end is 9. Jude has one chapter, so the 1 in "Jude 1-998" is verse 1.
    struct sOverride {
        const char* text;
        int result, end;
        const char* ranges;
    } const capped[] = {
        {"Numbers 2-999", 1, 9, "4,2,-1,-,4,2,-2,-"},
        {"Numbers 2- 999", 1, 9, "4,2,-1,-,4,2,-2,-"},
        {"Zechariah 1000", 1, 10, "38,-1,-1,-,38,-2,-2,-"},
        {"Jude 1-998", 1, 6, "65,1,1,-,65,1,1,-"},
        {"Jude 1:1-998", 1, 8, "65,1,1,-,65,1,1,-"},
        {"Jude 1:1-999", 1, 8, "65,1,1,-,65,1,1,-"},
    };
    const std::vector<sOracleCase> cases = ReadOracle("oracle_cases_doubtful.tsv");
    ASSERT_EQ(cases.size(), 383u);
    int overridden = 0;
    // Taken by value, since an override changes the case before it is checked.
    for (sOracleCase c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + " " + c.group + ": " + c.text);
        for (const sOverride& o : capped) {
            if (c.text != o.text) continue;
            c.result = o.result;
            c.end = o.end;
            c.ranges = o.ranges;
            ++overridden;
        }
        cBibleReference ref;
        ref.SetLanguage(c.language);
        int end = 0;
        EXPECT_EQ(ref.ParseRefList(c.text.c_str(), end), c.result);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(DescribeRanges(ref), c.ranges);
    }
    // Counts the overrides that were used, so a text changed in the oracle file shows here instead
    // of leaving its override idle.
    EXPECT_EQ(overridden, 6);
}

}  // namespace

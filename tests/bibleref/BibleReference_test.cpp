// The reference object: construction and copies, the range list, the packed
// form, normalisation of parsed ranges, categories and cVerseTriple.
#include <gtest/gtest.h>

#include <string>

#include "bibleref/BibleReference.h"
#include "bibleref/VerseTriple.h"

namespace {

// Writes each range as book, chapter and verse of its start and then of its end, with a space
// between ranges. Unset parts show as raw -1 or -2. Verse letters are not included, so tests that
// care about them read startLetter and endLetter themselves.
std::string Ranges(const cBibleReference& ref) {
    std::string out;
    for (const BibleRange* r = ref.GetFirstRange(); r; r = ref.GetNextRange(r)) {
        if (!out.empty()) out += ' ';
        out += std::to_string(r->startBook) + ',' + std::to_string(r->startChapter) + ',' +
               std::to_string(r->startVerse) + ',' + std::to_string(r->endBook) + ',' +
               std::to_string(r->endChapter) + ',' + std::to_string(r->endVerse);
    }
    return out;
}

// The translation has to be set before parsing because it decides the stored book and verse:
// "Judges 20:22" is kept as book 106, verse 23 in translation 11. The end position is dropped, so
// text left unread goes unnoticed here.
cBibleReference Parsed(const char* text, int translation = 0) {
    cBibleReference ref;
    if (translation) ref.SetTranslation(translation);
    int end = 0;
    ref.ParseRefList(text, end);
    return ref;
}

TEST(BibleReference, Defaults) {
    cBibleReference ref;
    EXPECT_EQ(ref.GetTranslation(), 0u);
    EXPECT_EQ(ref.GetLastFormatFlags(), -1);
    EXPECT_EQ(ref.GetFlags(), 0u);
    EXPECT_EQ(ref.GetNameLanguage(), 1033);
    EXPECT_FALSE(ref.HasRanges());
    EXPECT_EQ(ref.CountRanges(), 0);
    EXPECT_EQ(ref.GetPackedStart(), 0u);
    EXPECT_EQ(ref.GetPackedEnd(), 0u);
    EXPECT_EQ(ref.GetGeneralCategory(), 255);
    EXPECT_EQ(ref.GetNextRange(nullptr), nullptr);
    EXPECT_FALSE(ref.IsMultiVerse());
    int n, c, v;
    EXPECT_FALSE(ref.GetStartVerse(n, c, v));
    ref.SetLanguage(10);
    EXPECT_EQ(ref.GetNameLanguage(), 10);
    // Any language without a name list of its own falls back to English, 1033, as 13 does here.
    ref.SetLanguage(13);
    EXPECT_EQ(ref.GetNameLanguage(), 1033);

    // A new range marks missing start parts with -1 and missing end parts with -2. As the marks
    // differ, an unfilled start never compares equal to an unfilled end.
    BibleRange* r = ref.AddRange();
    EXPECT_EQ(r->startBook, -1);
    EXPECT_EQ(r->endBook, -2);
    EXPECT_EQ(r->endChapter, -2);
    EXPECT_EQ(r->textStart, -1);
    EXPECT_EQ(r->asWritten, nullptr);
}

// A packed reference holds book, chapter and verse in one byte each: 0x2B0310 is 43, 3 and 16. A
// byte of 0xFF means the part is missing and unpacks to -1 at the start and -2 at the end, so
// 0x2B03FF covers chapter 3. The value 0 gives no range at all.
TEST(BibleReference, PackedConstructorAndSetSingleRef) {
    cBibleReference verse(0x2B0310u);
    EXPECT_EQ(Ranges(verse), "43,3,16,43,3,16");
    EXPECT_EQ(std::string(verse.GetText().GetData()), "Jn 3:16");
    EXPECT_EQ(verse.GetLastFormatFlags(), 0);

    cBibleReference chapter(0x2B03FFu);
    EXPECT_EQ(Ranges(chapter), "43,3,-1,43,3,-2");
    cBibleReference book(0x2BFFFFu);
    EXPECT_EQ(Ranges(book), "43,-1,-1,43,-2,-2");
    cBibleReference none(0u);
    EXPECT_FALSE(none.HasRanges());

    cBibleReference ref = Parsed("Gen 1:1", 3);
    ref.SetLanguage(10);
    // Setting a single reference replaces the ranges and clears the translation, but keeps the
    // language, which is why the text comes out as "Gn 2:3".
    ref.SetSingleRef(0x010203u);
    EXPECT_EQ(ref.GetTranslation(), 0u);
    EXPECT_EQ(ref.GetNameLanguage(), 10);
    EXPECT_EQ(Ranges(ref), "1,2,3,1,2,3");
    EXPECT_EQ(std::string(ref.GetText().GetData()), "Gn 2:3");
}

// Copy construction takes over language, translation, format flags and ranges, while assignment
// leaves the target's own language in place.
TEST(BibleReference, CopiesAreDeep) {
    cBibleReference a = Parsed("John 3:16-18, 20; 4:1", 3);
    a.SetLanguage(10);
    a.FormatRefList(1);
    cBibleReference b(a);
    EXPECT_EQ(Ranges(b), Ranges(a));
    EXPECT_EQ(b.GetNameLanguage(), 10);
    EXPECT_EQ(b.GetTranslation(), 3u);
    EXPECT_EQ(b.GetLastFormatFlags(), 1);
    ASSERT_NE(b.GetFirstRange()->asWritten, nullptr);
    // Compares addresses, not text: the copy must have its own string, so that changing or
    // destroying one object leaves the other intact.
    EXPECT_NE(b.GetFirstRange()->asWritten, a.GetFirstRange()->asWritten);
    EXPECT_EQ(std::string(b.GetFirstRange()->textAfter->GetData()), ", ");

    cBibleReference c;  // English
    c = a;
    EXPECT_EQ(c.GetNameLanguage(), 1033);  // assignment keeps the target's language
    EXPECT_EQ(Ranges(c), Ranges(a));
    EXPECT_EQ(std::string(c.GetText().GetData()), std::string(a.GetText().GetData()));
    // Self-assignment must not clear the list before copying from it; all three ranges have to
    // survive.
    c = c;
    EXPECT_EQ(c.CountRanges(), 3);

    cBibleReference single(*a.GetFirstRange());
    EXPECT_EQ(Ranges(single), "43,3,16,43,3,18");
    EXPECT_EQ(std::string(single.GetFirstRange()->asWritten->GetData()), "John 3:16-18");
    EXPECT_EQ(std::string(single.GetText().GetData()), "Jn 3:16-18");
}

// The list remembers its tail so that AddRange can append. The additions after each kind of
// removal are there to show that this tail still belongs to the list.
TEST(BibleReference, EditingTheList) {
    cBibleReference ref = Parsed("Gen 1:1; 2:1; 3:1; 4:1");
    ASSERT_EQ(ref.CountRanges(), 4);
    BibleRange* second = ref.GetNextRange(ref.GetFirstRange());
    ref.RemoveRange(second);
    EXPECT_EQ(Ranges(ref), "1,1,1,1,1,1 1,3,1,1,3,1 1,4,1,1,4,1");
    cBibleReference other = Parsed("Exod 5");
    ref.RemoveRange(other.GetFirstRange());  // not in the list: ignored
    EXPECT_EQ(ref.CountRanges(), 3);

    // Removing the tail moves the tail back, so adding appends after the new tail.
    BibleRange* last = ref.GetNextRange(ref.GetNextRange(ref.GetFirstRange()));
    ref.RemoveRange(last);
    ref.AddRange()->startBook = 9;
    EXPECT_EQ(ref.CountRanges(), 3);
    EXPECT_EQ(ref.GetNextRange(ref.GetNextRange(ref.GetFirstRange()))->startBook, 9);

    // Removes the given range together with all that follow it, leaving the first one as the new
    // tail.
    ref.RemoveRangesFrom(ref.GetNextRange(ref.GetFirstRange()));
    EXPECT_EQ(Ranges(ref), "1,1,1,1,1,1");
    ref.AddRange()->startBook = 7;
    EXPECT_EQ(ref.CountRanges(), 2);

    ref.AppendRangesOf(other);
    EXPECT_EQ(ref.CountRanges(), 3);
    // Appending a list to itself has to stop at the range that was last when the call began.
    // Following the growing list would never reach an end; here 3 ranges become exactly 6.
    ref.AppendRangesOf(ref);
    EXPECT_EQ(ref.CountRanges(), 6);
    // Removing from the first range empties the list, so the next AddRange has to set a new head
    // as well as a new tail.
    ref.RemoveRangesFrom(ref.GetFirstRange());
    EXPECT_FALSE(ref.HasRanges());
    ref.AddRange();
    EXPECT_EQ(ref.CountRanges(), 1);
    ref.ClearRanges();
    EXPECT_FALSE(ref.HasRanges());
}

// A reference counts as multi-verse if it has several ranges, spans verses, leaves the chapter or
// verse open, or has different letters at its two ends, as in 16a-16b. Collapsing keeps the start
// of the first range and fills open parts with 1, so "John 3" becomes 3:1.
TEST(BibleReference, CollapseAndMultiVerse) {
    struct sCollapse {
        const char* text;
        bool multi;
        const char* collapsed;
    } const cases[] = {
        {"John 3:16", false, "43,3,16,43,3,16"},
        {"John 3:16b", false, "43,3,16,43,3,16"},
        {"John 3:16a-16b", true, "43,3,16,43,3,16"},
        {"John 3:16-18", true, "43,3,16,43,3,16"},
        {"John 3:16; 4:1", true, "43,3,16,43,3,16"},
        {"John 3", true, "43,3,1,43,3,1"},
        {"John", true, "43,1,1,43,1,1"},
        {"Gen-Exod", true, "1,1,1,1,1,1"},
    };
    for (const sCollapse& c : cases) {
        SCOPED_TRACE(c.text);
        cBibleReference ref = Parsed(c.text);
        EXPECT_EQ(ref.IsMultiVerse(), c.multi);
        ref.CollapseToFirstVerse();
        EXPECT_EQ(Ranges(ref), c.collapsed);
        EXPECT_FALSE(ref.IsMultiVerse());
        EXPECT_EQ(ref.GetFirstRange()->startLetter, ref.GetFirstRange()->endLetter);
    }
}

// A missing chapter or verse is replaced by the place where that book or chapter begins, which is
// not always 1. Book 97 starts at 11:2 (0x0B02) and its chapter 5 at verse 3, book 75 starts in
// chapter 0, and chapter 22 of book 166 starts at verse 53 (0x35).
TEST(BibleReference, PackRangeStartDefaults) {
    struct sPack {
        int book, chapter, verse;
        uint32_t packed;
    } const cases[] = {
        {43, 3, 16, 0x2B0310},   {43, 3, -1, 0x2B0301},  {43, -1, -1, 0x2B0101},
        {90, -1, -1, 0x5A0C01},  {97, -1, -1, 0x610B02}, {97, 5, -1, 0x610503},
        {97, 4, -1, 0x610401},   {75, -1, -1, 0x4B0001}, {96, -1, -1, 0x600001},
        {159, -1, -1, 0x9F0001}, {77, -1, -1, 0x4D0601}, {166, 22, -1, 0xA61635},
        {166, 21, -1, 0xA61501}, {65, 1, 5, 0x410105},
    };
    for (const sPack& c : cases) {
        BibleRange r;
        r.startBook = r.endBook = c.book;
        r.startChapter = c.chapter;
        r.startVerse = c.verse;
        EXPECT_EQ(PackRangeStart(&r), c.packed) << c.book << " " << c.chapter << ":" << c.verse;
    }
    EXPECT_EQ(PackRangeStart(nullptr), 0u);
    EXPECT_EQ(PackRangeEnd(nullptr), 0u);
    cBibleReference chapter = Parsed("John 3");
    EXPECT_EQ(chapter.GetPackedStart(), 0x2B0301u);
    // An open end is not filled in: 0xFE is the low byte of -2. Code that reads a packed end must
    // therefore take 0xFE as open, not as verse 254.
    EXPECT_EQ(chapter.GetPackedEnd(), 0x2B03FEu);
}

// Unpacking turns a variant book into its name number and the usual verse number. 0x6A1416 is book
// 106, 20:22, and comes out as name 7, 20:23. A book past the end, such as 0xA7 (167), still
// succeeds but with name number 0; only the packed value 0 fails in this test.
TEST(BibleReference, UnpackAndPackForTranslation) {
    struct sUnpack {
        uint32_t packed;
        int nameNumber, chapter, verse;
    } const cases[] = {
        {0x2B0310, 43, 3, 16},  {0x6A1416, 7, 20, 23}, {0x6A1417, 7, 20, 22},
        {0x6B0E08, 10, 14, 15}, {0x6B0E0B, 10, 14, 8}, {0x6B0E11, 10, 14, 14},
        {0x6C1B0B, 44, 27, 12}, {0x6D0203, 60, 2, 2},  {0x6D0204, 60, 2, 4},
        {0x010101, 1, 1, 1},    {0xA70101, 0, 1, 1},
    };
    for (const sUnpack& c : cases) {
        int n = -1, ch = -1, v = -1;
        EXPECT_TRUE(UnpackRef(c.packed, n, ch, v));
        EXPECT_EQ(n, c.nameNumber) << std::hex << c.packed;
        EXPECT_EQ(ch, c.chapter) << std::hex << c.packed;
        EXPECT_EQ(v, c.verse) << std::hex << c.packed;
    }
    int n, ch, v;
    EXPECT_FALSE(UnpackRef(0, n, ch, v));

    // PackForTranslation undoes UnpackRef for the variant books (MSG: 11).
    for (int verse = 1; verse <= 30; ++verse) {
        for (uint32_t base : {0x6A1400u, 0x6B0E00u, 0x6C1B00u, 0x6D0200u}) {
            const uint32_t packed = base | static_cast<uint32_t>(verse);
            ASSERT_TRUE(UnpackRef(packed, n, ch, v));
            EXPECT_EQ(PackForTranslation(11, n, ch, v), packed) << std::hex << packed;
        }
    }
    EXPECT_EQ(PackForTranslation(0, 43, 3, 16), 0x2B0310u);
    EXPECT_EQ(PackForTranslation(39, 43, 3, 16), 0xA60310u);

    // The range stores the translation's own numbering, verse 23 of book 106, while GetStartVerse
    // converts it back to the verse that was written, 22.
    cBibleReference ref = Parsed("Judges 20:22", 11);
    EXPECT_EQ(ref.GetFirstRange()->startBook, 106);
    EXPECT_EQ(ref.GetFirstRange()->startVerse, 23);
    EXPECT_TRUE(ref.GetStartVerse(n, ch, v));
    EXPECT_EQ(n, 7);
    EXPECT_EQ(v, 22);
}

// Parsing rewrites what was typed into stored book, chapter and verse numbers. A lone number after
// a single-chapter book is a verse, so "Jude 5" is 1:5, and Psalm 151 moves to book 88. In some
// translations a letter selects the verse: in translation 7, "Psalm 90:4" stays 4 but "90:4b"
// becomes 5. "Judges 20:22-23" ends up as 23 to 22 because the two verses trade places, so a
// stored end may lie before its start.
TEST(BibleReference, NormalisedRanges) {
    struct sNormal {
        int translation;
        const char* text;
        const char* ranges;
    } const cases[] = {
        {0, "Jude 5", "65,1,5,65,1,5"},
        {0, "Jude", "65,1,-1,65,1,-2"},
        {0, "Jude 1-5", "65,1,1,65,1,5"},
        {0, "Obad 3-Jude 4", "31,1,3,65,1,4"},
        {0, "Psalm 151", "88,151,-1,88,151,-2"},
        {0, "Psalm 150-151", "19,150,-1,88,151,-2"},
        {7, "Psalm 68:14b", "94,68,17,94,68,17"},
        {7, "Psalm 68:12-14", "94,68,12,94,68,16"},
        {7, "Psalm 90:4b", "94,90,5,94,90,5"},
        {7, "Psalm 90:4", "94,90,4,94,90,4"},
        {7, "Psalm 90:10", "94,90,11,94,90,11"},
        {11, "Judges 20:22-23", "106,20,23,106,20,22"},
        {11, "2 Samuel 14:8", "107,14,11,107,14,11"},
        {11, "2 Samuel 14:15", "107,14,8,107,14,8"},
        {11, "Acts 27:11", "108,27,12,108,27,12"},
        {11, "1 Peter 2:2", "109,2,3,109,2,3"},
        {31, "Sirach 41:20b", "159,41,25,159,41,25"},
        {31, "Sirach 41:14a", "159,41,16,159,41,16"},
        {31, "Sirach 41:15", "159,41,15,159,41,15"},
        {31, "Sirach 41:23", "159,41,27,159,41,27"},
        {31, "Sirach 47:9b", "159,47,11,159,47,11"},
        {31, "Sirach 47:11", "159,47,13,159,47,13"},
        {6, "Sirach 43:17b", "96,43,18,96,43,18"},
        {6, "Sirach 28:25b", "96,28,27,96,28,27"},
        {7, "Isaiah 14:25b", "148,14,26,148,14,26"},
    };
    for (const sNormal& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Ranges(Parsed(c.text, c.translation)), c.ranges);
    }
    // A letter that was used up in choosing the verse is cleared, since verse 17 already stands
    // for 14b. In "Sirach 43:20b" the verse also shifts, to 21, but the letter stays.
    cBibleReference lettered = Parsed("Psalm 68:14b", 7);
    EXPECT_EQ(lettered.GetFirstRange()->startLetter, 0);
    cBibleReference kept = Parsed("Sirach 43:20b", 6);
    EXPECT_EQ(kept.GetFirstRange()->startVerse, 21);
    EXPECT_EQ(kept.GetFirstRange()->startLetter, 'b');
}

// The canon category depends on the translation while the general one stays the same: Tobit is 3
// in both cases, but its canon goes from 3 with no translation to 11 in translation 7, where it no
// longer counts as apocryphal.
TEST(BibleReference, Categories) {
    struct sCategory {
        int translation;
        const char* text;
        int general, canon;
        bool nonScripture, apocryphal;
    } const cases[] = {
        {0, "John 3:16", 2, 20, false, false},    {0, "Gen 1:1", 1, 10, false, false},
        {0, "Tobit 1:1", 3, 3, false, true},      {7, "Tobit 1:1", 3, 11, false, false},
        {31, "Sirach 1:1", 3, 12, false, false},  {0, "Glossary 1", 0, 0, true, false},
        {0, "Front Matter 1", 0, 0, true, false},
    };
    for (const sCategory& c : cases) {
        SCOPED_TRACE(c.text);
        cBibleReference ref = Parsed(c.text, c.translation);
        // Without a range the category would be 255, so a failed parse is stopped here instead of
        // showing up as a wrong category.
        ASSERT_TRUE(ref.HasRanges());
        EXPECT_EQ(ref.GetGeneralCategory(), c.general);
        EXPECT_EQ(ref.GetCanonCategory(), c.canon);
        EXPECT_EQ(ref.IsNonScriptureBook(), c.nonScripture);
        EXPECT_EQ(ref.IsApocryphalBook(), c.apocryphal);
    }
    // 0xA7 is 167, one past the last book, so both lookups have to answer 255 for a book they do
    // not know.
    cBibleReference outside(0xA70101u);
    EXPECT_EQ(outside.GetGeneralCategory(), 255);
    EXPECT_EQ(outside.GetCanonCategory(), 255);
}

TEST(BibleReference, SingleChapterBooks) {
    int count = 0;
    // The loop runs beyond both ends of the valid book numbers, so an out-of-range number wrongly
    // reported as single-chapter would raise the total above 12.
    for (int book = -1; book <= 200; ++book) count += IsSingleChapterBook(book) ? 1 : 0;
    EXPECT_EQ(count, 12);
    EXPECT_TRUE(IsSingleChapterBook(65));
    EXPECT_TRUE(IsSingleChapterBook(84));
    EXPECT_FALSE(IsSingleChapterBook(66));
}

// Triples compare part by part, the first part deciding before the second and third. The third is
// signed, so the -1 in a sorts before the 3 in b.
TEST(VerseTriple, Comparisons) {
    cVerseTriple a, b, invalid;
    a.Set(1, 2, -1);
    b.Set(1, 2, 3);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a > b);
    EXPECT_FALSE(a >= b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(a == a);
    EXPECT_TRUE(a <= a);
    EXPECT_TRUE(a >= a);
    EXPECT_EQ(a.GetThird(), -1);

    cVerseTriple high;
    // If these parts were compared as signed values, 0x80000000 would be negative and sort before
    // 1, and 0xFFFFFFFF would act as -1.
    high.Set(0x80000000u, 0, 0);  // the first two compare unsigned
    EXPECT_TRUE(b < high);
    cVerseTriple second;
    second.Set(1, 0xFFFFFFFFu, 0);
    EXPECT_TRUE(b < second);

    EXPECT_FALSE(invalid.IsValid());
    // An invalid triple behaves like a floating-point NaN: all comparisons with it are false, even
    // != and even against itself. So !(x == y) does not mean x != y, and code that sorts triples
    // has to keep invalid ones out.
    for (const cVerseTriple* x : {&a, &invalid}) {
        EXPECT_FALSE(*x == invalid);
        EXPECT_FALSE(*x != invalid);
        EXPECT_FALSE(*x < invalid);
        EXPECT_FALSE(*x <= invalid);
        EXPECT_FALSE(*x > invalid);
        EXPECT_FALSE(*x >= invalid);
        EXPECT_FALSE(invalid == *x);
        EXPECT_FALSE(invalid < *x);
    }
    // Invalidating a triple that already had values must have the same effect as never setting it,
    // although its old parts differ from those of a.
    b.Invalidate();
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(a != b);
}

}  // namespace

// Versification mapping, equivalent references and navigation.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bibleref/BibleReference.h"

namespace {

// Gives the start of the first range as text such as "43 3:16", or an empty string without ranges.
// The numbers are printed signed, so an unset chapter or verse shows as -1.
std::string Start(const cBibleReference& ref) {
    const BibleRange* r = ref.GetFirstRange();
    if (!r) return "";
    return std::to_string(r->startBook) + " " + std::to_string(r->startChapter) + ":" +
           std::to_string(r->startVerse);
}

std::string End(const cBibleReference& ref) {
    const BibleRange* r = ref.GetFirstRange();
    if (!r) return "";
    return std::to_string(r->endBook) + " " + std::to_string(r->endChapter) + ":" +
           std::to_string(r->endVerse);
}

// Packs the verse as the one-number constructor takes it: book from bit 16 up, chapter in bits 8
// to 15, verse in the low byte, so 43 3:16 becomes 0x2B0310. A nonzero translation then goes
// through SetTranslation, so the verse may already be renumbered when the caller gets it.
cBibleReference At(int book, int chapter, int verse, int translation = 0) {
    cBibleReference ref((static_cast<uint32_t>(book) << 16) |
                        (static_cast<uint32_t>(chapter & 0xFF) << 8) |
                        static_cast<uint32_t>(verse & 0xFF));
    if (translation) ref.SetTranslation(translation);
    return ref;
}

// Each row maps one verse and states the return value and the resulting verse. The chapter can
// decide the target book: 92 6:51 becomes 77 6:52, with book and verse both renumbered, while 92
// 5:1 goes to book 76. 91 13:1 changes its chapter too and becomes 79 1:1.
TEST(BibleRefMapping, SetTranslation) {
    struct sMap {
        int book, chapter, verse, translation;
        bool ok;
        const char* start;
    } const cases[] = {
        {43, 1, 1, 39, true, "166 1:1"},    // through the row (43, 1, 1, 1, 166, 1, 1, 0)
        {43, 3, 16, 39, true, "166 3:16"},  // no row for chapter 3: only the book changes
        {43, 3, 16, 1, true, "43 3:16"},    // already in the translation
        {92, 6, 1, 6, true, "77 6:1"},     {92, 6, 51, 6, true, "77 6:52"},
        {92, 5, 1, 6, true, "76 5:1"},     {91, 3, 30, 1, false, "91 3:30"},
        {91, 13, 1, 6, true, "79 1:1"},    {1, 1, 1, 0, true, "1 1:1"},
    };
    for (const sMap& c : cases) {
        SCOPED_TRACE(std::to_string(c.book) + " " + std::to_string(c.chapter) + ":" +
                     std::to_string(c.verse) + " into " + std::to_string(c.translation));
        cBibleReference ref = At(c.book, c.chapter, c.verse);
        // Formatting first sets the last format flags to 0, so the -1 expected below shows that
        // SetTranslation drops them. A reference that was never formatted holds -1 anyway, and the
        // check would prove nothing.
        ref.FormatRefList(0);
        EXPECT_EQ(ref.SetTranslation(c.translation), c.ok);
        // The new translation is stored even when the mapping fails: 91 3:30 into 1 returns false
        // and keeps its verse, yet GetTranslation gives 1.
        EXPECT_EQ(ref.GetTranslation(), static_cast<uint32_t>(c.translation));
        EXPECT_EQ(ref.GetLastFormatFlags(), -1);
        EXPECT_EQ(Start(ref), c.start);
        EXPECT_EQ(End(ref), c.start);  // a single verse keeps its end on its start
    }
}

// Start and end are mapped on their own: 1:1 goes through its row, 3:16 only changes its book, and
// both land in 166. Acts keeps book 44, so the second range shows that the change to the first
// does not spill over.
TEST(BibleRefMapping, RangesMapBothEnds) {
    cBibleReference ref;
    int end = 0;
    ref.ParseRefList("John 1:1-3:16; Acts 1:1", end);
    EXPECT_TRUE(ref.SetTranslation(39));
    EXPECT_EQ(Start(ref), "166 1:1");
    EXPECT_EQ(End(ref), "166 3:16");
    EXPECT_EQ(ref.GetNextRange(ref.GetFirstRange())->startBook, 44);

    // After a failed mapping later ranges stay as they were.
    cBibleReference failing;
    // ParseRefList takes the position by reference and has left the end of the first text in it,
    // so it goes back to 0 before another text is read.
    end = 0;
    failing.ParseRefList("Daniel 3:30; John 1:1", end);
    failing.GetFirstRange()->startBook = failing.GetFirstRange()->endBook = 91;
    EXPECT_FALSE(failing.SetTranslation(39));
    // John 1:1 is a good witness: in translation 39 it would become book 166, as above, so a 43
    // shows that this range was not mapped.
    EXPECT_EQ(failing.GetNextRange(failing.GetFirstRange())->startBook, 43);
}

TEST(BibleRefMapping, MapVerseAndAdjustBook) {
    int book = 43, chapter = 1, verse = 1;
    EXPECT_TRUE(MapVerseToTranslation(1, 166, book, chapter, verse));
    EXPECT_EQ(book, 166);
    // The call before left 166 here, so the book is put back. Chapter and verse still read 1:1,
    // because 43 1:1 maps to 166 1:1.
    book = 43;
    EXPECT_TRUE(MapVerseToTranslation(1, 43, book, chapter, verse));  // already that book
    EXPECT_FALSE(MapVerseToTranslation(2, 1, book, chapter, verse));
    book = 200;
    EXPECT_FALSE(MapVerseToTranslation(0, 1, book, chapter, verse));
    EXPECT_EQ(book, 200);

    // AdjustMappedBook may settle on another book than newBook: asking for 77 from 92 5:3 gives
    // 76. With mode 0 such a replacement counts as success; with mode 1 the call returns false,
    // though the book has already been changed. A verse with no target at all is different: 91
    // 3:30 asked for 27 fails and stays in 91.
    struct sAdjust {
        int mode, newBook, book, chapter, verse;
        bool ok;
        int result;
    } const cases[] = {
        {0, 77, 92, 6, 3, true, 77},   {0, 77, 92, 5, 3, true, 76},  {1, 77, 92, 5, 3, false, 76},
        {0, 27, 91, 3, 30, false, 91}, {0, 27, 91, 3, 91, true, 27}, {0, 136, 91, 4, 1, true, 136},
        {0, 78, 91, 3, 30, true, 78},  {0, 78, 91, 4, 1, true, 27},  {1, 78, 91, 4, 1, false, 27},
        {0, 79, 91, 13, 2, true, 79},  {0, 80, 91, 14, 2, true, 80}, {0, 79, 91, 3, 24, false, 91},
        {0, 80, 91, 2, 1, true, 27},   {1, 80, 91, 2, 1, false, 27}, {0, 5, 91, 2, 1, true, 5},
        {1, 12, 7, 2, 1, true, 12},
    };
    for (const sAdjust& c : cases) {
        // Copies, because the rows are const and the function takes all three by reference. Only
        // the book may change.
        int b = c.book, ch = c.chapter, v = c.verse;
        EXPECT_EQ(AdjustMappedBook(c.mode, c.newBook, b, ch, v), c.ok)
            << c.mode << " " << c.newBook << " from " << c.book << " " << c.chapter << ":"
            << c.verse;
        EXPECT_EQ(b, c.result);
        EXPECT_EQ(ch, c.chapter);
        EXPECT_EQ(v, c.verse);
    }
}

// Joins two parallel arrays, where starts[i] and ends[i] describe one range, into a set for
// lookups. The set loses order and duplicates, so tests that care about the first entry or the
// count read the arrays themselves.
std::set<std::pair<uint32_t, uint32_t>> Pairs(const cQInt32Array& starts,
                                              const cQInt32Array& ends) {
    std::set<std::pair<uint32_t, uint32_t>> pairs;
    EXPECT_EQ(starts.GetSize(), ends.GetSize());
    for (int i = 0; i < starts.GetSize(); ++i)
        pairs.insert({static_cast<uint32_t>(starts[i]), static_cast<uint32_t>(ends[i])});
    return pairs;
}

TEST(BibleRefMapping, EquivalentReferences) {
    cQInt32Array starts, ends;
    // A leftover entry, so that the size of 0 after the call shows that the array is emptied and
    // not just left alone.
    starts.Add(7);
    cBibleReference none;
    none.GetEquivalentReferences(starts, ends);
    EXPECT_EQ(starts.GetSize(), 0);
    none.GetReverseEquivalentReferences(starts, ends);
    EXPECT_EQ(starts.GetSize(), 0);

    // John 1:1 has one row into book 166; the reverse of 166 1:1 finds John 1:1.
    At(43, 1, 1).GetEquivalentReferences(starts, ends);
    EXPECT_EQ(starts[0], 0x2B0101);
    EXPECT_TRUE(Pairs(starts, ends).count({0xA60101u, 0xA60101u}));
    At(166, 1, 1).GetReverseEquivalentReferences(starts, ends);
    EXPECT_EQ(starts[0], 0xA60101);
    EXPECT_TRUE(Pairs(starts, ends).count({0x2B0101u, 0x2B0101u}));

    // A verse no row covers takes the other book's number unchanged.
    At(43, 3, 16).GetEquivalentReferences(starts, ends);
    EXPECT_TRUE(Pairs(starts, ends).count({0xA60310u, 0xA60310u}));
    // A book without rows has only itself.
    At(57, 1, 1).GetEquivalentReferences(starts, ends);
    EXPECT_EQ(starts.GetSize(), 1);
    // Daniel's additions have no place in plain Daniel.
    At(91, 3, 30).GetEquivalentReferences(starts, ends);
    // Shifting right by 16 bits leaves the book number alone, so this finds a verse of book 27
    // whatever its chapter.
    for (int i = 0; i < starts.GetSize(); ++i)
        EXPECT_NE(starts[i] >> 16, 27) << std::hex << starts[i];
}

// The Hebrew numbering against the English one, verse by verse, from the
// renumberings every edition of the Hebrew Bible prints: English Malachi 4:5
// is Hebrew 3:23, Joel 2:28 is 3:1, Exodus 8:1 is 7:26, Genesis 32:1 is
// 32:2, Deuteronomy 29:1 is 28:69, 1 Samuel 23:29 is 24:1, and the first
// verse of English Psalm 51 is Hebrew 51:3 (the two verses before it are the
// English title). Book numbers: the English books, and 112 (Genesis), 113
// (Exodus), 116 (Deuteronomy), 118 (1 Samuel), 126 (Joel), 131 (Malachi) and
// 132 (Psalms) in Hebrew numbering. A case either lists the verses a verse
// maps to, or ("onto") the verses of other books that map onto it.
TEST(BibleRefMapping, EquivalentsFollowTheHebrewNumbering) {
    // Builds the same packed number as At but without masks, so chapter and verse must stay below
    // 256. Hebrew Malachi 3:23 becomes 0x830317.
    auto packed = [](int book, int chapter, int verse) {
        return static_cast<uint32_t>(book) << 16 | static_cast<uint32_t>(chapter) << 8 |
               static_cast<uint32_t>(verse);
    };
    // A reference from its first range's start to its end, in any book.
    auto range = [](int book, int chapter, int verse, int endVerse) {
        cBibleReference ref;
        int end = 0;
        // At makes single verses only, so a parsed range supplies the object and its numbers are
        // then overwritten. Genesis is just a carrier.
        ref.ParseRefList("Gen 1:1-2", end);
        BibleRange* r = ref.GetFirstRange();
        r->startBook = r->endBook = book;
        r->startChapter = r->endChapter = chapter;
        r->startVerse = verse;
        r->endVerse = endVerse;
        return ref;
    };
    using Pair = std::pair<uint32_t, uint32_t>;
    // One verse as a start and an end.
    auto one = [&packed](int book, int chapter, int verse) {
        return Pair{packed(book, chapter, verse), packed(book, chapter, verse)};
    };
    // Pairs in present must be found, pairs in absent must not, and others are ignored. The absent
    // ones are near misses: for Malachi 4:5, Hebrew 3:19 is the place of 4:1, with the distance of
    // four verses lost, and 4:23 joins the new verse to the old chapter. For Psalm 51:1 one absent
    // pair is the title's span with start and end swapped.
    struct sCase {
        const char* what;
        bool reverse;
        cBibleReference ref;
        std::vector<Pair> present, absent;
    } const cases[] = {
        {"Malachi 4:5", false, At(39, 4, 5), {one(131, 3, 23)}, {one(131, 3, 19), one(131, 4, 23)}},
        {"Malachi 4:5-6 from its start",
         false,
         range(39, 4, 5, 6),
         {one(131, 3, 23)},
         {one(131, 3, 24)}},
        {"Joel 2:28", false, At(29, 2, 28), {one(126, 3, 1)}, {}},
        {"Exodus 8:1", false, At(2, 8, 1), {one(113, 7, 26)}, {}},
        {"Genesis 32:1", false, At(1, 32, 1), {one(112, 32, 2)}, {}},
        {"Psalm 51:1", false, At(19, 51, 1), {one(132, 51, 3)}, {}},
        // A row that reverses its verses: Judges 20:22-23 stand in the other
        // order in book 106 (Judges as translation 11 numbers it).
        {"Judges 20:23",
         false,
         At(7, 20, 23),
         {one(106, 20, 22)},
         {one(106, 20, 23), one(106, 20, 24)}},
        {"onto book 106 20:23", true, At(106, 20, 23), {one(7, 20, 22)}, {}},
        // No row covers Malachi 3:1: the Hebrew book, the same chapter and verse.
        {"Malachi 3:1",
         false,
         At(39, 3, 1),
         {one(131, 3, 1)},
         {{packed(39, 3, 1), packed(131, 3, 1)}}},
        {"Hebrew Malachi 3:23", false, At(131, 3, 23), {one(39, 4, 5)}, {one(39, 3, 23)}},
        {"onto Malachi 4:5",
         true,
         At(39, 4, 5),
         {one(131, 3, 23)},
         {one(131, 3, 24), one(131, 4, 23)}},
        {"onto Malachi 4:5-6 from its start",
         true,
         range(39, 4, 5, 6),
         {one(131, 3, 23)},
         {one(131, 3, 24)}},
        {"onto Joel 2:28", true, At(29, 2, 28), {one(126, 3, 1)}, {}},
        {"onto Exodus 8:1", true, At(2, 8, 1), {one(113, 7, 26)}, {}},
        // The Hebrew book's verse of the same number maps onto a verse no row reaches.
        {"onto Malachi 3:1", true, At(39, 3, 1), {one(131, 3, 1)}, {}},
        // Rows of one verse for one verse: Hebrew 28:69 and 24:1 are English
        // Deuteronomy 29:1 and 1 Samuel 23:29.
        {"onto Deuteronomy 29:1", true, At(5, 29, 1), {one(116, 28, 69)}, {}},
        {"onto Hebrew Deuteronomy 28:69", true, At(116, 28, 69), {one(5, 29, 1)}, {one(5, 28, 1)}},
        {"onto Hebrew 1 Samuel 24:1", true, At(118, 24, 1), {one(9, 23, 29)}, {}},
        // The English title of Psalm 51 spans Hebrew 51:1-2 (whose first verse
        // also maps onto it alone).
        {"onto Psalm 51:1",
         true,
         At(19, 51, 1),
         {{packed(132, 51, 1), packed(132, 51, 2)}, one(132, 51, 3)},
         {{packed(132, 51, 2), packed(132, 51, 1)}, one(132, 51, 2)}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        cQInt32Array starts, ends;
        if (c.reverse)
            c.ref.GetReverseEquivalentReferences(starts, ends);
        else
            c.ref.GetEquivalentReferences(starts, ends);
        const auto pairs = Pairs(starts, ends);
        const BibleRange* r = c.ref.GetFirstRange();
        // Only the start of the range goes into self. The rows with Malachi 4:5-6 therefore expect
        // 4:5 alone as the first pair, and the partner of 4:6, Hebrew 3:24, is among the absent
        // ones.
        const uint32_t self = packed(r->startBook, r->startChapter, r->startVerse);
        ASSERT_GT(starts.GetSize(), 0);
        EXPECT_EQ(static_cast<uint32_t>(starts[0]), self);  // the verse itself comes first
        EXPECT_EQ(static_cast<uint32_t>(ends[0]), self);
        for (const Pair& p : c.present)
            EXPECT_TRUE(pairs.count(p)) << std::hex << p.first << "-" << p.second;
        for (const Pair& p : c.absent)
            EXPECT_FALSE(pairs.count(p)) << std::hex << p.first << "-" << p.second;
    }
}

// Each row takes one step. A result of 0 goes with a reference that moved and 1 with one that
// stayed where it was. The order of books belongs to the translation: in 6, book 74 is followed by
// 96, which opens at chapter 0, and 72 by 97, which opens at 11:2.
TEST(BibleRefMapping, Navigation) {
    struct sStep {
        int book, chapter, verse, translation;
        int (cBibleReference::*step)();
        const char* name;
        int result;
        // A packed 255 is read back as -1, so 43 255:255 is expected as 43 -1:-1, and NextVerse
        // does not go from 254 into it. Chapters need not open at verse 1: 166 21:3 steps to
        // 22:53, and 97 5 is entered at verse 3 from either side.
        const char* start;
    } const cases[] = {
        {68, 1, 1, 1, &cBibleReference::NextBook, "NextBook", 1, "68 1:1"},
        {39, 3, 5, 1, &cBibleReference::NextBook, "NextBook", 0, "40 1:1"},
        {39, 3, 5, 0, &cBibleReference::NextBook, "NextBook", 0, "40 1:1"},
        {84, 1, 1, 6, &cBibleReference::NextBook, "NextBook", 0, "88 151:1"},
        {72, 1, 1, 6, &cBibleReference::NextBook, "NextBook", 0, "97 11:2"},
        {95, 1, 1, 6, &cBibleReference::NextBook, "NextBook", 0, "72 1:1"},
        {74, 1, 1, 6, &cBibleReference::NextBook, "NextBook", 0, "96 0:1"},
        {71, 1, 1, 1, &cBibleReference::NextBook, "NextBook", 1, "71 1:1"},
        {67, 1, 1, 1, &cBibleReference::PreviousBook, "PreviousBook", 1, "67 1:1"},
        {40, 1, 1, 1, &cBibleReference::PreviousBook, "PreviousBook", 0, "39 1:1"},
        {166, 21, 3, 39, &cBibleReference::NextChapter, "NextChapter", 0, "166 22:53"},
        {97, 4, 2, 6, &cBibleReference::NextChapter, "NextChapter", 0, "97 5:3"},
        {43, 3, 16, 0, &cBibleReference::NextChapter, "NextChapter", 0, "43 4:1"},
        {43, 255, 255, 0, &cBibleReference::NextChapter, "NextChapter", 1, "43 -1:-1"},
        {96, 1, 5, 6, &cBibleReference::PreviousChapter, "PreviousChapter", 0, "96 0:1"},
        {96, 0, 5, 6, &cBibleReference::PreviousChapter, "PreviousChapter", 1, "96 0:5"},
        {43, 1, 5, 0, &cBibleReference::PreviousChapter, "PreviousChapter", 1, "43 1:5"},
        {43, 5, 5, 0, &cBibleReference::PreviousChapter, "PreviousChapter", 0, "43 4:1"},
        {97, 6, 5, 6, &cBibleReference::PreviousChapter, "PreviousChapter", 0, "97 5:3"},
        {90, 12, 1, 7, &cBibleReference::PreviousChapter, "PreviousChapter", 1, "90 12:1"},
        {77, 6, 1, 6, &cBibleReference::PreviousChapter, "PreviousChapter", 1, "77 6:1"},
        {88, 151, 1, 6, &cBibleReference::PreviousChapter, "PreviousChapter", 1, "88 151:1"},
        {88, 1, 1, 6, &cBibleReference::PreviousChapter, "PreviousChapter", 0, "88 0:1"},
        {43, 0, 1, 0, &cBibleReference::PreviousChapter, "PreviousChapter", 0, "43 -1:1"},
        {43, 3, 16, 0, &cBibleReference::NextVerse, "NextVerse", 0, "43 3:17"},
        {43, 3, 255, 0, &cBibleReference::NextVerse, "NextVerse", 1, "43 3:-1"},
        {43, 3, 254, 0, &cBibleReference::NextVerse, "NextVerse", 1, "43 3:254"},
        {43, 3, 1, 0, &cBibleReference::PreviousVerse, "PreviousVerse", 1, "43 3:1"},
        {43, 3, 2, 0, &cBibleReference::PreviousVerse, "PreviousVerse", 0, "43 3:1"},
        {43, 3, 0, 0, &cBibleReference::PreviousVerse, "PreviousVerse", 0, "43 3:-1"},
        {43, 3, 16, 3, &cBibleReference::MoveToFrontMatter, "MoveToFrontMatter", 0, "67 1:1"},
        {43, 3, 16, 3, &cBibleReference::MoveToBackMatter, "MoveToBackMatter", 0, "68 1:1"},
    };
    for (const sStep& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(c.book) + " " +
                     std::to_string(c.chapter) + ":" + std::to_string(c.verse) + " in " +
                     std::to_string(c.translation));
        cBibleReference ref = At(c.book, c.chapter, c.verse, c.translation);
        // The inner parentheses are needed, since a call binds tighter than the .* operator.
        EXPECT_EQ((ref.*c.step)(), c.result);
        EXPECT_EQ(Start(ref), c.start);
        EXPECT_EQ(ref.GetTranslation(), static_cast<uint32_t>(c.translation));
        EXPECT_EQ(ref.CountRanges(), 1);
    }

    cBibleReference empty;
    EXPECT_EQ(empty.NextBook(), 1);
    EXPECT_EQ(empty.PreviousChapter(), 1);
    EXPECT_EQ(empty.NextVerse(), 1);
    // A whole chapter holds -1 and -2 in place of verses, so there is no verse to count from.
    cBibleReference wholeChapter;
    int end = 0;
    wholeChapter.ParseRefList("John 3", end);
    EXPECT_EQ(wholeChapter.NextVerse(), 1);
    EXPECT_EQ(wholeChapter.PreviousVerse(), 1);
    // With the chapter unset as well, chapter steps are refused, but the book is known: NextBook
    // goes from John to 44 and fills in 1:1.
    cBibleReference wholeBook;
    end = 0;
    wholeBook.ParseRefList("John", end);
    EXPECT_EQ(wholeBook.NextChapter(), 1);
    EXPECT_EQ(wholeBook.PreviousChapter(), 1);
    EXPECT_EQ(wholeBook.NextBook(), 0);
    EXPECT_EQ(Start(wholeBook), "44 1:1");
}

}  // namespace

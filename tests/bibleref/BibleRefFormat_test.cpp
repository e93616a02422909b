// The formatter under each flag, the binary form (round trips, hostile and
// truncated records) and "bible:" links.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bibleref/BibleReference.h"
#include "tests/support/BibleRefOracle.h"

namespace {

// Copies the text into a std::string, so that EXPECT_EQ compares contents and not pointers. It
// formats nothing itself: it shows the text the reference holds at that moment, which is how the
// tests below can see that decoding or construction has already formatted it.
std::string Text(const cBibleReference& ref) {
    return ref.GetText().GetData();
}

// The language and translation are set before parsing because book names and verse numbering are
// read in their terms. A translation of 0 means the reference keeps its default. The parse result
// and the end position are dropped here, so a text that does not parse shows up as a reference
// without ranges; callers that depend on one check HasRanges.
cBibleReference Parsed(const char* text, int translation = 0, int language = 1033) {
    cBibleReference ref;
    ref.SetLanguage(language);
    if (translation) ref.SetTranslation(translation);
    int end = 0;
    ref.ParseRefList(text, end);
    return ref;
}

// The first "bible:" link of a formatted text, up to its closing quote; empty
// when there is none.
std::string FirstHref(const std::string& text) {
    // From <a href="bible:#032B0310"> this cuts bible:#032B0310. If no closing quote follows, find
    // gives npos and substr clamps the length, so the rest of the text is returned. The search is
    // case-sensitive, so the BIBLE= of the LINK form does not match.
    const size_t from = text.find("bible:");
    return from == std::string::npos ? std::string()
                                     : text.substr(from, text.find('"', from) - from);
}

std::string Formatted(const char* text, uint32_t flags, int translation = 0, int language = 1033) {
    cBibleReference ref = Parsed(text, translation, language);
    ref.SetLanguage(language);  // assignment keeps the target's language
    ref.FormatRefList(flags);
    return Text(ref);
}

// A translation of 0 means none is set, and such a row prints "(ERROR)" where the flags ask for a
// translation name. Names with accents are spelled as UTF-8 bytes in both text and expected.
struct sFormatCase {
    const char* text;
    int translation;
    int language;
    // Bits combine, and some win over others: 0x181 sets both separator bits and prints the dot of
    // 0x81, not the blank of 0x101. Likewise 0x60200 prints the hex link of 0x200 and not the text
    // links of 0x40000 or 0x20000.
    uint32_t flags;
    const char* expected;
};

// The text is compared exactly, trailing blanks included. In the hex links two digits each give
// the translation, book, chapter and verse: #032B0310 is translation 3, book 0x2B = 43, chapter 3,
// verse 0x10 = 16. A link starting with "-" carries a second book, chapter and verse for the end,
// as in -032B03102B0312 for 3:16-18. FF and FE stand for the -1 and -2 that mark an open start and
// end, so a whole chapter 3 is 2B03FF to 2B03FE.
const sFormatCase kFormatCases[] = {
    {"John 3:16", 0, 1033, 0, "Jn 3:16"},
    {"John 3:16", 0, 1033, 0x1, "John 3:16"},
    {"John 3:16", 0, 1033, 0x81, "John 3.16"},
    {"John 3:16", 0, 1033, 0x101, "John 3 16"},
    {"John 3:16", 0, 1033, 0x181, "John 3.16"},
    {"John 3:16", 0, 1033, 0x10000, "3:16"},
    {"John 3:16", 0, 1033, 0x4000, "16"},
    {"John 3:16", 0, 1033, 0x1000, "Jn"},
    {"John 3:16", 0, 1033, 0x1001, "John"},
    {"John 3:16", 0, 1033, 0x2000, "3"},
    {"John 3:16", 0, 1033, 0x8000, "Jn 3"},
    {"John 3:16", 0, 1033, 0x21, "John 3:16 (ERROR)"},
    {"John 3:16", 0, 1033, 0x11, "John 3:16 (ERROR)"},
    {"John 3:16", 3, 1033, 0x21, "John 3:16 (NIV)"},
    {"John 3:16", 3, 1033, 0x11, "John 3:16 NIV"},
    {"John 3:16", 3, 1033, 0x61, "John 3:16 (New International Version)"},
    {"John 3:16", 20, 1033, 0x41, "John 3:16 Nuevo Versi\xC3\xB3n Internacional"},
    {"John 3:16-18, 20; 4:1", 0, 1033, 0, "Jn 3:16-18,20; 4:1"},
    {"John 3:16-18, 20; 4:1", 0, 1033, 0x80000, "John 3 16 to 18 and 20; 4 1"},
    {"1 John 2:3", 0, 1033, 0, "1Jn 2:3"},
    {"1 John 2:3", 0, 1033, 0x1, "1 John 2:3"},
    {"1 John 2:3", 0, 1033, 0x80000, "First John 2 3"},
    {"1 John 2:3", 0, 1033, 0x80002, "First John 2 3"},
    {"Jude 5", 0, 1033, 0, "Jude 5"},
    {"Jude 5", 0, 1033, 0x400, "Jude 1:5"},
    // The blank after the name stays when a one-chapter book prints no chapter.
    {"Jude", 0, 1033, 0, "Jude "},
    {"Jude", 0, 1033, 0x11, "Jude (ERROR)"},
    {"Jude", 0, 1033, 0x400, "Jude 1"},
    {"Jude 5", 0, 1033, 0x2000, "1"},
    {"John 3, 5", 0, 1033, 0, "Jn 3,5"},
    {"John 3-5", 0, 1033, 0x1, "John 3-5"},
    {"John", 0, 1033, 0x1, "John"},
    {"Gen-Deut", 0, 1033, 0x1, "Genesis-Deuteronomy"},
    {"Gen 1:1-Exod 2:3", 0, 1033, 0x1, "Genesis 1:1-Exodus 2:3"},
    {"John 3:16-4:2, 5", 0, 1033, 0, "Jn 3:16-4:2,5"},
    {"John 3:16b-18a", 0, 1033, 0, "Jn 3:16b-18a"},
    {"John 3:16a-16b", 0, 1033, 0, "Jn 3:16a-16b"},
    {"Rom 1:1; Gen 2:3; Gen 2:4", 0, 1033, 0x1, "Romans 1:1; Genesis 2:3,4"},
    {"Esther B 3", 0, 1033, 0x1, "Esther 13:3"},
    {"Psalm 151:2", 0, 1033, 0x1, "Psalms 151:2"},
    {"Psalm 68:14b", 7, 1033, 0x1, "Psalms 68:14b"},
    {"Psalm 68:12-14c", 7, 1033, 0x1, "Psalms 68:12a-14c"},
    {"Sirach 41:20b", 31, 1033, 0x1, "Sirach 41:20b"},
    // Spanish names come out as UTF-8 whatever the flags.
    {"G\xC3\xA9nesis 1:1", 0, 10, 0x1, "G\xC3\xA9nesis 1:1"},
    {"G\xC3\xA9nesis 1:1", 0, 10, 0x3, "G\xC3\xA9nesis 1:1"},
    {"G\xC3\xA9nesis 1:1", 0, 10, 0, "Gn 1:1"},
    {"\xC3\x89xodo 3", 0, 10, 0, "\xC3\x89x 3"},
    {"Juan 3:16", 0, 10, 0x1, "Juan 3:16"},
    // Anchors and links.
    {"John 3:16", 3, 1033, 0x200, "<a href=\"bible:#032B0310\">Jn 3:16</a>"},
    {"John 3:16-18", 3, 1033, 0x200, "<a href=\"bible:-032B03102B0312\">Jn 3:16-18</a>"},
    {"John 3", 3, 1033, 0x200, "<a href=\"bible:-032B03FF2B03FE\">Jn 3</a>"},
    {"John", 0, 1033, 0x200, "<a href=\"bible:-002BFFFF2BFEFE\">Jn</a>"},
    {"John 3:16, 18", 0, 1033, 0x200,
     "<a href=\"bible:#002B0310\">Jn 3:16</a>,<a href=\"bible:#002B0312\">18</a>"},
    {"John 3:16", 3, 1033, 0x40000, "<a href=\"bible:Jn 3:16\">Jn 3:16</a>"},
    {"John 3:16", 3, 1033, 0x20000, "<LINK BIBLE=Jn 3:16>Jn 3:16</LINK>"},
    {"John 3", 3, 1033, 0x20001, "<LINK BIBLE=John 3:1>John 3</LINK>"},
    {"John 3:16", 3, 1033, 0x60200, "<a href=\"bible:#032B0310\">Jn 3:16</a>"},
    {"John 3:16-18, 20; 4:1", 0, 1033, 0x100000,
     "<a href=\"bible:-002B03102B0312\">John 3:16-18</a>, <a href=\"bible:#002B0314\">20</a>; "
     "<a href=\"bible:#002B0401\">4:1</a>"},
    {"G\xC3\xA9nesis 1:1", 0, 10, 0x20001,
     "<LINK BIBLE=G\xC3\xA9nesis 1:1>G\xC3\xA9nesis 1:1</LINK>"},
};

TEST(BibleRefFormat, FlagTable) {
    for (const sFormatCase& c : kFormatCases) {
        // The trace names the row, since the expectation fails inside a loop, and EXPECT lets the
        // remaining rows run after a failure.
        SCOPED_TRACE(std::string(c.text) + " flags " + std::to_string(c.flags));
        EXPECT_EQ(Formatted(c.text, c.flags, c.translation, c.language), c.expected);
    }
}

// GetLastFormatFlags gives the flags the current text was made with, or -1 when no text is held
// for any flags. The steps follow that value through a format, a change of translation and a
// reference with nothing to format.
TEST(BibleRefFormat, LastFlagsCacheTheText) {
    cBibleReference ref = Parsed("John 3:16");
    ref.FormatRefList(1);
    EXPECT_EQ(ref.GetLastFormatFlags(), 1);
    EXPECT_EQ(Text(ref), "John 3:16");
    ref.FormatRange(ref.GetFirstRange());  // one range, same flags
    EXPECT_EQ(Text(ref), "John 3:16");
    // The same reference has to print "NIV" afterwards. Text kept from before this call knows
    // nothing of the translation, so the flags must fall back to -1 to force a new build.
    ref.SetTranslation(3);  // a change of translation rebuilds the text
    EXPECT_EQ(ref.GetLastFormatFlags(), -1);
    ref.FormatRefList(0x11);
    EXPECT_EQ(Text(ref), "John 3:16 NIV");

    // Without ranges there is no text to keep, so the flags asked for are not recorded and stay
    // -1.
    cBibleReference empty;
    empty.FormatRefList(1);
    EXPECT_TRUE(empty.GetText().IsEmpty());
    EXPECT_EQ(empty.GetLastFormatFlags(), -1);
}

TEST(BibleRefFormat, FormatRangeFormatsOneRange) {
    cBibleReference ref = Parsed("John 3:16-18, 20; 4:1");
    ref.FormatRefList(1);
    // The second range is 3:20. In the list it prints as a bare "20", because the book and chapter
    // carry over from the range before it; formatted by itself it has no predecessor and needs
    // both, giving "John 3:20".
    const BibleRange* second = ref.GetNextRange(ref.GetFirstRange());
    EXPECT_EQ(std::string(ref.FormatRange(second).GetData()), "John 3:20");
    // The list text comes back with the same flags.
    ref.FormatRefList(1);
    EXPECT_EQ(Text(ref), "John 3:16-18,20; 4:1");
}

TEST(BibleRefFormat, LabelsOfSpecialChapters) {
    // Some chapters store their lettered verses under running numbers, and the labels turn these
    // back. In book 94, chapter 68, stored verse 17 prints as "14b" and stored verse 19 as "15".
    // printedVerse is the number without the letter, so 14 for "14b".
    struct sLabel {
        int book, chapter, verse;
        uint32_t flags;
        const char* chapterText;
        const char* verseText;
        int printedVerse;
    } const cases[] = {
        {90, 13, 1, 0, "B", "1", 1},       {75, 0, 1, 0, "Fwd", "1", 1},
        {75, 0, 1, 1, "Forward", "1", 1},  {96, 0, 1, 0, "Prlg", "1", 1},
        {96, 0, 1, 1, "Prologue", "1", 1}, {94, 68, 17, 0, "68", "14b", 14},
        {94, 68, 12, 0, "68", "12a", 12},  {94, 68, 19, 0, "68", "15", 15},
        {94, 90, 5, 0, "90", "4c", 4},     {159, 41, 26, 0, "41", "22", 22},
        {159, 41, 21, 0, "41", "19", 19},  {159, 41, 27, 0, "41", "23", 23},
        {159, 47, 11, 0, "47", "9b", 9},   {96, 43, 18, 0, "43", "17b", 17},
        {148, 14, 26, 0, "14", "25b", 25}, {106, 20, 22, 0, "20", "23", 23},
        {107, 14, 8, 0, "14", "15", 15},   {107, 14, 11, 0, "14", "8", 8},
        {108, 27, 12, 0, "27", "11", 11},  {109, 2, 3, 0, "2", "2", 2},
        {65, 1, 5, 0, "", "5", 5},         {65, 1, 5, 0x2000, "1", "5", 5},
    };
    for (const sLabel& c : cases) {
        SCOPED_TRACE(std::to_string(c.book) + " " + std::to_string(c.chapter) + ":" +
                     std::to_string(c.verse));
        cQString chapter, verse;
        // No case expects -5, so a call that leaves verseOut unwritten fails the check on
        // printedVerse.
        int chapterOut = -5, verseOut = -5;
        FormatChapterLabel(&chapter, &chapterOut, c.book, c.chapter, c.flags);
        // The last argument is the range's own letter. It is 0 here, so the letters in the
        // expected labels come from the stored verse number alone.
        FormatVerseLabel(&verse, &verseOut, c.book, c.chapter, c.verse, 0);
        EXPECT_EQ(std::string(chapter.GetData()), c.chapterText);
        EXPECT_EQ(std::string(verse.GetData()), c.verseText);
        EXPECT_EQ(verseOut, c.printedVerse);
    }
    int out = -1;
    // The text pointer may be null when just the number is wanted. Chapter 13 of book 90 prints as
    // "B" in the cases above, which leaves no number to report.
    FormatChapterLabel(nullptr, &out, 90, 13, 0);
    EXPECT_EQ(out, 0);  // a lettered chapter prints no number
    // The letter belongs to the text and not to the number, so 16 with 'b' still reports 16.
    FormatVerseLabel(nullptr, &out, 43, 3, 16, 'b');
    EXPECT_EQ(out, 16);
}

// Parsing and printing undo each other for every lettered verse of the tables.
TEST(BibleRefFormat, LetteredVersesRoundTrip) {
    struct sBook {
        int translation;
        const char* name;
        int chapter;
    } const books[] = {{7, "Psalm", 68},  {7, "Psalm", 90},  {31, "Sirach", 41}, {31, "Sirach", 47},
                       {6, "Sirach", 43}, {6, "Sirach", 28}, {7, "Isaiah", 14}};
    for (const sBook& b : books) {
        // The loop takes stored numbers and not printed ones, so it covers plain verses, lettered
        // verses and the shifted verses after them.
        for (int stored = 1; stored <= 40; ++stored) {
            // Parsing "1:1" serves to get a range whose book number is the one this translation
            // uses for the name. The chapter and verse are then written straight into it, because
            // a stored number such as 17 in Psalm 68 is not what a reader would type. A new
            // reference for each verse also means no text from the previous one is kept under the
            // same flags.
            cBibleReference ref = Parsed((std::string(b.name) + " 1:1").c_str(), b.translation);
            BibleRange* r = ref.GetFirstRange();
            r->startChapter = r->endChapter = b.chapter;
            r->startVerse = r->endVerse = stored;
            // 0x10000 leaves the book name out, so the name is put back in front before parsing.
            // Stored verse 17 of Psalm 68 prints "68:14b", is parsed as "Psalm 68:14b" and has to
            // come back as 17.
            ref.FormatRefList(0x10000);
            const std::string printed = Text(ref);
            const cBibleReference again =
                Parsed((std::string(b.name) + " " + printed).c_str(), b.translation);
            // This must stop the test, since the next line reads through GetFirstRange.
            ASSERT_TRUE(again.HasRanges()) << printed;
            if (again.GetFirstRange()->startVerse != stored)
                ADD_FAILURE() << b.name << " " << b.chapter << ": stored " << stored << " prints "
                              << printed << " and reads back as "
                              << again.GetFirstRange()->startVerse;
        }
    }
}

TEST(BibleRefFormat, NamesAndErrors) {
    cBibleReference ref;
    cQString text;
    EXPECT_TRUE(ref.BookNameForNumber(text, 97, 0x80001));
    EXPECT_EQ(std::string(text.GetData()), "Esther");
    // Emptied first, so that the "ERROR" checked below can come from nothing but the second call.
    // A false return still leaves that word in the text.
    text.MakeEmpty();
    EXPECT_FALSE(ref.BookNameForNumber(text, 90, 1));  // no row for name number 90
    EXPECT_EQ(std::string(text.GetData()), "ERROR");

    // Book numbers from outside format as ERROR and index nothing.
    for (uint32_t packed : {0x000101u, 0xA70101u, 0xFF0101u, 0x670101u}) {
        // The packed form is book << 16 | chapter << 8 | verse, so 0xA70101 is book 167, chapter
        // 1, verse 1. The constructor formats the reference itself, which is why the text can be
        // read without a call to FormatRefList.
        cBibleReference outside(packed);
        EXPECT_EQ(Text(outside), "ERROR 1:1") << std::hex << packed;
    }

    // The index starts at -1 and is moved on by each call. An empty string ends the names, and the
    // index must be set back to -1 before asking for another book or language.
    int index = -1;
    ref.SetLanguage(1033);
    EXPECT_EQ(std::string(ref.GetAlternateBookName(43, false, index).GetData()), "Jn");
    EXPECT_EQ(std::string(ref.GetAlternateBookName(43, false, index).GetData()), "John");
    EXPECT_TRUE(ref.GetAlternateBookName(43, false, index).IsEmpty());
    ref.SetLanguage(10);
    index = -1;
    // These Spanish names come without accents, while kFormatCases expects the accented spelling
    // from FormatRefList for the same book and language.
    EXPECT_EQ(std::string(ref.GetAlternateBookName(1, true, index).GetData()), "Gn");
    EXPECT_EQ(std::string(ref.GetAlternateBookName(1, true, index).GetData()), "Genesis");
    EXPECT_TRUE(ref.GetAlternateBookName(1, true, index).IsEmpty());
    index = -1;
    EXPECT_EQ(std::string(ref.GetAlternateBookName(2, true, index).GetData()), "Exodo");

    cBibleReference john = Parsed("John 1:1");
    int row = 0;
    std::vector<std::string> names;
    // The row number is the position of the walk and is advanced by both calls; null ends it.
    // Duplicates are not removed: "John" comes twice here, though GetAlternateBookName gave it
    // once.
    for (const char* n = john.FirstBookName(row); n; n = john.NextBookName(row)) names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"Jn", "John", "John"}));
}

// ---- binary form --------------------------------------------------------------------

std::vector<unsigned char> Encode(const cBibleReference& ref, uint32_t displayFlags = 0) {
    // Encoding takes two calls. With a null buffer and a capacity of 0 the first stores the needed
    // size in capacity; the second fills a buffer of exactly that size, so that a write past the
    // end can be caught. BinaryReferenceSize has to agree with it.
    int capacity = 0;
    ref.EncodeBinaryReference(nullptr, capacity, displayFlags);
    std::vector<unsigned char> bytes(capacity);
    ref.EncodeBinaryReference(bytes.data(), capacity, displayFlags);
    EXPECT_EQ(static_cast<int>(bytes.size()), ref.BinaryReferenceSize());
    return bytes;
}

TEST(BibleRefBinary, WorkedExamples) {
    // Byte 0 counts the bytes after it. Byte 1 holds the translation in its low bits and the
    // display form in its top two: 0x83 is translation 3 with 0x10000, 0xC3 the same with 0x4000,
    // and 0x1234 leaves no trace. Then come book, chapter and verse. 0x80 on the book says that an
    // end part follows, so 0xAB is 0x2B with an end. A verse byte of 0xFD is an escape, followed
    // by the real verse and its letter: FD 10 62 is 16b.
    struct sBinary {
        const char* text;
        uint32_t displayFlags;
        std::vector<unsigned char> bytes;
    } const cases[] = {
        {"John 3:16", 0, {0x04, 0x03, 0x2B, 0x03, 0x10}},
        {"John 3:16-18", 0, {0x07, 0x03, 0xAB, 0x03, 0x10, 0x2B, 0x03, 0x12}},
        {"John 3:16b", 0, {0x06, 0x03, 0x2B, 0x03, 0xFD, 0x10, 0x62}},
        {"John 3:16", 0x10000, {0x04, 0x83, 0x2B, 0x03, 0x10}},
        {"John 3:16", 0x4000, {0x04, 0xC3, 0x2B, 0x03, 0x10}},
        {"John 3:16", 0x1234, {0x04, 0x03, 0x2B, 0x03, 0x10}},
        {"John 3", 0, {0x07, 0x03, 0xAB, 0x03, 0xFF, 0x2B, 0x03, 0xFE}},
        {"John 3:253", 0, {0x06, 0x03, 0x2B, 0x03, 0xFD, 0xFD, 0x00}},
        {"John 3:1-254", 0, {0x09, 0x03, 0xAB, 0x03, 0x01, 0x2B, 0x03, 0xFD, 0xFE, 0x00}},
    };
    for (const sBinary& c : cases) {
        SCOPED_TRACE(c.text);
        cBibleReference ref = Parsed(c.text, 3);
        EXPECT_EQ(Encode(ref, c.displayFlags), c.bytes);
        cBibleReference back;
        EXPECT_TRUE(back.DecodeBinaryReference(c.bytes.data(), static_cast<int>(c.bytes.size())));
        EXPECT_EQ(back.GetTranslation(), 3u);
        // The comparisons below read through both first ranges, so a missing one must end the test
        // here.
        ASSERT_TRUE(back.HasRanges());
        const BibleRange* a = ref.GetFirstRange();
        const BibleRange* b = back.GetFirstRange();
        EXPECT_EQ(b->startBook, a->startBook);
        EXPECT_EQ(b->startChapter, a->startChapter);
        EXPECT_EQ(b->startVerse, a->startVerse);
        EXPECT_EQ(b->startLetter, a->startLetter);
        EXPECT_EQ(b->endChapter, a->endChapter);
        EXPECT_EQ(b->endVerse, a->endVerse);
        EXPECT_EQ(b->endLetter, a->endLetter);
    }

    // The top bit of the book byte is taken by the end mark, so book 130 (0x82) cannot stand there
    // directly. It follows the book escape 0x7F as a full byte, which makes the count 5 where John
    // 3:16 has 4.
    cBibleReference book130(0x820101);
    EXPECT_EQ(Encode(book130), (std::vector<unsigned char>{0x05, 0x00, 0x7F, 0x82, 0x01, 0x01}));

    // One object takes both records, so the second must replace the range, text and flags of the
    // first. Decoding also formats the text in the record's display form: 0xC3 yields flags
    // 0x4000, which prints the verse alone.
    cBibleReference decoded;
    const unsigned char john[] = {0x04, 0x03, 0x2B, 0x03, 0x10};
    EXPECT_TRUE(decoded.DecodeBinaryReference(john, 5));
    EXPECT_EQ(Text(decoded), "Jn 3:16");
    EXPECT_EQ(decoded.GetFlags(), 0u);
    const unsigned char verseOnly[] = {0x04, 0xC3, 0x2B, 0x03, 0x10};
    EXPECT_TRUE(decoded.DecodeBinaryReference(verseOnly, 5));
    EXPECT_EQ(Text(decoded), "16");
    EXPECT_EQ(decoded.GetFlags(), 0x4000u);
}

TEST(BibleRefBinary, SmallBufferWritesNothing) {
    cBibleReference ref = Parsed("John 3:16", 3);
    // The filler shows whether anything was written. The record needs 5 bytes and 3 are offered,
    // so it must not be written in part; the caller learns the size from the changed capacity.
    unsigned char buffer[3] = {0xAA, 0xAA, 0xAA};
    int capacity = 3;
    ref.EncodeBinaryReference(buffer, capacity, 0);
    EXPECT_EQ(capacity, 5);
    EXPECT_EQ(buffer[0], 0xAA);
    EXPECT_EQ(buffer[2], 0xAA);
}

TEST(BibleRefBinary, LongFormRoundTrip) {
    std::string text = "Ps 1:1";
    // Builds ",2,3a,4,5,6a" and so on. Each item becomes a range of its own, and the lettered ones
    // also take the longer escaped verse, which pushes the record past what a one-byte count can
    // express.
    for (int v = 2; v <= 120; ++v) text += "," + std::to_string(v) + (v % 3 ? "" : "a");
    text += "; Gen 1:1-Rev 22:21; Tobit 3; Ps 119:1-176";
    cBibleReference ref = Parsed(text.c_str(), 6);
    ASSERT_GT(ref.CountRanges(), 100);
    const std::vector<unsigned char> bytes = Encode(ref);
    ASSERT_GT(bytes.size(), 256u);
    // A first byte of 0 marks the long form. The next four bytes are the length, highest byte
    // first, and it counts what follows these five, just as the short count leaves itself out.
    EXPECT_EQ(bytes[0], 0);
    const uint32_t declared = (bytes[1] << 24) | (bytes[2] << 16) | (bytes[3] << 8) | bytes[4];
    EXPECT_EQ(declared + 5, bytes.size());
    cBibleReference back;
    EXPECT_TRUE(back.DecodeBinaryReference(bytes.data(), static_cast<int>(bytes.size())));
    // Decoding has already formatted back with display flags 0, so ref is formatted with 0 as well
    // before the texts are compared.
    ref.FormatRefList(0);
    EXPECT_EQ(Text(back), Text(ref));
    EXPECT_EQ(back.CountRanges(), ref.CountRanges());
    EXPECT_EQ(Encode(back), bytes);
}

TEST(BibleRefBinary, HostileAndTruncatedRecords) {
    // Two kinds of damage are told apart. A length that cannot be right, or runs past the readable
    // bytes, makes decoding return false with no ranges. Damage inside the range data still
    // returns true and keeps what could be read: a record ending in the middle of an end part
    // gives one range, while one that ends before its first verse gives none.
    struct sHostile {
        const char* what;
        std::vector<unsigned char> bytes;
        int available;  // -1: all of them
        bool ok;
        int ranges;
    } const cases[] = {
        {"nothing", {}, 0, false, 0},
        {"length 1 to 3 is empty", {0x02, 0x03, 0x2B}, -1, true, 0},
        {"declared past the end", {0x09, 0x03, 0x2B, 0x03, 0x10}, -1, false, 0},
        {"long form cut in its length", {0x00, 0x00, 0x00}, -1, false, 0},
        {"long form declaring 4 GB", {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x03}, -1, false, 0},
        {"long form, no flags byte", {0x00, 0x00, 0x00, 0x00, 0x00}, -1, true, 0},
        {"book escape with nothing after", {0x04, 0x03, 0x7F, 0x82, 0x01}, -1, true, 0},
        {"verse escape cut short", {0x04, 0x03, 0x2B, 0x03, 0xFD}, -1, true, 1},
        {"end part cut short", {0x06, 0x03, 0xAB, 0x03, 0x10, 0x2B, 0x03}, -1, true, 1},
        {"fewer bytes than the form",
         {0x07, 0x03, 0xAB, 0x03, 0x10, 0x2B, 0x03, 0x12},
         6,
         false,
         0},
        {"book 0 and book 255",
         {0x08, 0x03, 0x00, 0x01, 0x01, 0x7F, 0xFF, 0x01, 0x01},
         -1,
         true,
         2},
    };
    for (const sHostile& c : cases) {
        SCOPED_TRACE(c.what);
        // Copy into a buffer of exactly the readable size, so ASan sees any overread.
        const int available = c.available < 0 ? static_cast<int>(c.bytes.size()) : c.available;
        std::vector<unsigned char> exact(c.bytes.begin(), c.bytes.begin() + available);
        cBibleReference ref;
        // data() of an empty vector need not be null, so the case without bytes passes null
        // explicitly.
        EXPECT_EQ(ref.DecodeBinaryReference(exact.empty() ? nullptr : exact.data(), available),
                  c.ok);
        EXPECT_EQ(ref.CountRanges(), c.ranges);
    }
    // A 0xFD with nothing after it cannot be an escape and is taken as the plain verse 253.
    const unsigned char verseEscape[] = {0x04, 0x03, 0x2B, 0x03, 0xFD};
    cBibleReference ref;
    ref.DecodeBinaryReference(verseEscape, 5);
    EXPECT_EQ(ref.GetFirstRange()->startVerse, 253);
    const unsigned char badBooks[] = {0x08, 0x03, 0x00, 0x01, 0x01, 0x7F, 0xFF, 0x01, 0x01};
    // The same reference is decoded into again, so these two ranges must replace the one from
    // before. Neither book 0 nor book 255 has a name, and both print ERROR with their chapter and
    // verse in full.
    ref.DecodeBinaryReference(badBooks, 9);
    EXPECT_EQ(Text(ref), "ERROR 1:1; ERROR 1:1");
    // Letter bytes of any value are kept as stored and written as UTF-8.
    const unsigned char oddLetters[] = {0x0B, 0x00, 0xAB, 0x03, 0xFD, 0x10,
                                        0xE9, 0x2B, 0x03, 0xFD, 0x11, 0xFF};
    // Each letter byte is taken as a code point: 0xE9 is written as C3 A9 and 0xFF as C3 BF. The
    // check stops the test on failure because the next lines read the first range.
    ASSERT_TRUE(ref.DecodeBinaryReference(oddLetters, sizeof oddLetters));
    EXPECT_EQ(ref.GetFirstRange()->startLetter, 0xE9);
    EXPECT_EQ(ref.GetFirstRange()->endLetter, 0xFF);
    EXPECT_EQ(Text(ref), "Jn 3:16\xC3\xA9-17\xC3\xBF");
    EXPECT_EQ(Encode(ref), std::vector<unsigned char>(oddLetters, oddLetters + sizeof oddLetters));
}

// Every field of every range, letters included.
std::string Ranges(const cBibleReference& ref) {
    std::string out;
    for (const BibleRange* r = ref.GetFirstRange(); r; r = ref.GetNextRange(r)) {
        // The letters are widened to int because the braced list needs one type, and so that they
        // print as numbers. John 3:16b gives "43 3 16 98 43 3 16 98 ; ".
        for (int v : {r->startBook, r->startChapter, r->startVerse, int{r->startLetter}, r->endBook,
                      r->endChapter, r->endVerse, int{r->endLetter}})
            out += std::to_string(v) + " ";
        out += "; ";
    }
    return out;
}

// Random records: decoding reads only what it is given, and whatever it makes
// of the bytes encodes to a record that decodes to the same reference (the
// same ranges, letters, translation and display form, the same text in any
// format) and encodes to itself again. A reference without ranges encodes
// to a length byte of 1, which reads as empty: only its emptiness survives.
TEST(BibleRefBinary, RandomRecords) {
    // The fixed seed makes a failing round, named in the trace, come up again on the next run.
    std::mt19937 random(12345);
    int decoded = 0;
    for (int round = 0; round < 20000; ++round) {
        const int size = static_cast<int>(random() % 24);
        std::vector<unsigned char> bytes(size);
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
        // Random length bytes would mostly be refused at once. In about half the rounds the count
        // is made to match the size, so that decoding gets as far as the range bytes. For a size
        // of 1 it becomes 0, the mark of the long form with its length cut off.
        if (size && random() % 2) bytes[0] = static_cast<unsigned char>(size - 1);
        // 0x200 is set in each round, so the comparison of texts covers the hex links too; the
        // random part can set any bit up to 0x100000.
        const uint32_t flags = 0x200 | static_cast<uint32_t>(random() % 0x200000);
        const int translation = static_cast<int>(random() % 50);
        SCOPED_TRACE("round " + std::to_string(round));
        cBibleReference ref;
        if (!ref.DecodeBinaryReference(size ? bytes.data() : nullptr, size)) {
            EXPECT_EQ(ref.CountRanges(), 0);
            continue;
        }
        decoded += ref.CountRanges() > 0;

        // The display form is not part of the ranges and has to be handed over, or back would lose
        // it.
        const std::vector<unsigned char> encoded = Encode(ref, ref.GetFlags());
        cBibleReference back;
        ASSERT_TRUE(back.DecodeBinaryReference(encoded.data(), static_cast<int>(encoded.size())));
        EXPECT_EQ(Ranges(back), Ranges(ref));
        if (ref.CountRanges() == 0) {
            EXPECT_EQ(encoded.size(), 2u);
            continue;
        }
        EXPECT_EQ(back.GetTranslation(), ref.GetTranslation());
        EXPECT_EQ(back.GetFlags(), ref.GetFlags());
        // The new record is compared with the first encoding and not with the random bytes,
        // because different bytes can mean the same reference. A record cut off after a verse byte
        // of 0xFD reads as verse 253, which is then written as FD FD 00.
        EXPECT_EQ(Encode(back, back.GetFlags()), encoded);

        ref.FormatRefList(flags);
        back.FormatRefList(flags);
        EXPECT_EQ(Text(back), Text(ref));
        // The copy is made from a reference that already holds formatted text. It is compared by
        // its ranges, by its text under the same flags, and again after a change of translation
        // that the decoded twin goes through as well.
        cBibleReference copy(ref);
        EXPECT_EQ(Ranges(copy), Ranges(ref));
        copy.FormatRefList(flags);
        EXPECT_EQ(Text(copy), Text(ref));
        copy.SetTranslation(translation);
        copy.FormatRefList(1);
        back.SetTranslation(translation);
        back.FormatRefList(1);
        EXPECT_EQ(Text(copy), Text(back));
    }
    EXPECT_GT(decoded, 1000);  // the records reach the range decoder, not only the checks
}

// ---- links --------------------------------------------------------------------------

TEST(BibleRefHref, Forms) {
    // An abbreviation that is given wins over the translation in the digits: with "KJV" the 03 is
    // ignored and the translation is 1, while null and "" keep 3. The "bible:" prefix may be left
    // out but must be in lower case. A refused link leaves no ranges and translation 0, even when
    // its first digits were readable, as in #03zz0310.
    struct sHref {
        const char* href;
        const char* abbreviation;
        bool ok;
        uint32_t translation;
        // Links have no escapes, unlike the binary form: 7F is simply book 127 and FD simply verse
        // 253. FF and FE read as -1 and -2 in the links that carry an end part.
        const char* ranges;  // sb sc sv eb ec ev
    } const cases[] = {
        {"bible:#032B0310", "", true, 3, "43 3 16 43 3 16"},
        {"#032B0310", nullptr, true, 3, "43 3 16 43 3 16"},
        {"bible:#032b0310", "KJV", true, 1, "43 3 16 43 3 16"},
        {"bible:#007F0101", "", true, 0, "127 1 1 127 1 1"},
        {"bible:#00A60101", "", true, 0, "166 1 1 166 1 1"},
        {"bible:#002B03FD", "", true, 0, "43 3 253 43 3 253"},
        {"bible:-032B03102B0312", "", true, 3, "43 3 16 43 3 18"},
        {"bible:-032B03FF2B03FE", "", true, 3, "43 3 -1 43 3 -2"},
        {"bible:-00A60101A60102", "", true, 0, "166 1 1 166 1 2"},
        {"bible:-002B03FD2B03FE", "", true, 0, "43 3 253 43 3 -2"},
        {"bible:Jn 3:16", "", true, 0, "43 3 16 43 3 16"},
        {"bible:Jn 3:16", "NIV", true, 3, "43 3 16 43 3 16"},
        {"Jn 3:16", "", true, 0, "43 3 16 43 3 16"},
        {"bible:#032B03", "", false, 0, ""},
        {"bible:#03zz0310", "", false, 0, ""},
        {"bible:nothing", "", false, 0, ""},
        {"", "", false, 0, ""},
        {"Bible:#032B0310", "", false, 0, ""},
    };
    for (const sHref& c : cases) {
        SCOPED_TRACE(c.href);
        cBibleReference ref;
        EXPECT_EQ(ref.ParseBibleHref(c.href, c.abbreviation), c.ok);
        EXPECT_EQ(ref.GetTranslation(), c.translation);
        std::string ranges;
        // Without a first range the string stays empty, which is what the refused links expect.
        if (const BibleRange* r = ref.GetFirstRange()) {
            ranges = std::to_string(r->startBook) + " " + std::to_string(r->startChapter) + " " +
                     std::to_string(r->startVerse) + " " + std::to_string(r->endBook) + " " +
                     std::to_string(r->endChapter) + " " + std::to_string(r->endVerse);
        }
        EXPECT_EQ(ranges, c.ranges);
    }
    // Hex links arrive formatted, text links do not. A caller that wants to show a text link has
    // to call FormatRefList first.
    cBibleReference linked;
    linked.ParseBibleHref("bible:#032B0310", "");
    EXPECT_EQ(Text(linked), "Jn 3:16");
    cBibleReference text;
    text.ParseBibleHref("bible:Jn 3:16", "");
    EXPECT_TRUE(text.GetText().IsEmpty());  // text links stay unformatted
}

TEST(BibleRefHref, AnchorsReadBack) {
    for (const char* source :
         {"John 3:16", "John 3:16-18", "John 3", "Gen 1:1-Exod 2:3", "Jude 5"}) {
        SCOPED_TRACE(source);
        cBibleReference ref = Parsed(source, 3);
        // Each source is a single range, so one anchor holds the whole reference and FirstHref
        // loses nothing. For "John 3" that is bible:-032B03FF2B03FE, whose end verse must come
        // back as -2.
        ref.FormatRefList(0x200);
        const std::string href = FirstHref(Text(ref));
        cBibleReference back;
        ASSERT_TRUE(back.ParseBibleHref(href.c_str(), ""));
        const BibleRange* a = ref.GetFirstRange();
        const BibleRange* b = back.GetFirstRange();
        EXPECT_EQ(b->startBook, a->startBook);
        EXPECT_EQ(b->endBook, a->endBook);
        EXPECT_EQ(b->endChapter, a->endChapter);
        EXPECT_EQ(b->endVerse, a->endVerse);
    }
}

// ---- text that reads back -----------------------------------------------------------

// A verse of a one-chapter book prints without its chapter ("Jude 5"), which
// the parser reads as a chapter and turns into a verse. Where that reading
// cannot hold the range (a verse letter, a range on to a verse of another
// book, a range from a verse of another book), the chapter is written; a list
// item that needs the other reading starts an item of its own; a whole
// one-chapter book after another item of that book names the book again.
TEST(BibleRefFormat, OneChapterBooksReadBack) {
    // Two traces: in "Jude; Jude 5" the second item can shrink to "5", as a bare number after Jude
    // is read as a verse, giving "Jude ; 5". In "Jude 3; 1:5b" the letter needs the chapter, so
    // the item cannot follow a comma and starts anew after a semicolon. The blanks before ";" and
    // at the end are the ones left after a name without a chapter, and they count in the
    // comparison.
    struct sCase {
        const char* source;
        uint32_t flags;
        const char* expected;
    } const cases[] = {
        {"Philemon 1:2-Hebrews 1:3", 0, "Phlm 1:2-Heb 1:3"},
        {"Philemon 1:2-Hebrews 1:3", 0x1, "Philemon 1:2-Hebrews 1:3"},
        {"Jude 1:1b-3a", 0, "Jude 1:1b-3a"},
        {"Jude 1:1b-3a", 0x81, "Jude 1.1b-3a"},
        {"Jude 1:1b-3a", 0x101, "Jude 1 1b-3a"},
        {"Jude 1:3-5b", 0, "Jude 1:3-5b"},
        {"Jude 1:3b, 5", 0, "Jude 1:3b,5"},
        {"Titus 3:15-Philemon 1:2", 0, "Tit 3:15-Phlm 1:2"},
        {"Titus 3:15-Philemon 1:2, 4", 0, "Tit 3:15-Phlm 1:2,4"},
        {"2 John 1:13b-3 John 1:2", 0, "2Jn 1:13b-3Jn 1:2"},
        {"Jude 3; 1:5b", 0, "Jude 3; 1:5b"},
        {"Philemon 2; 1:3-Hebrews 1:3", 0, "Phlm 2; 1:3-Heb 1:3"},
        {"Genesis 2-Philemon 2; 1:5b", 0, "Ge 2-Phlm 2; 1:5b"},
        {"Jude 1:3b; 5-Revelation 2", 0, "Jude 1:3b; 5-Rev 2"},
        {"Jude 5; Jude", 0, "Jude 5; Jude "},
        {"Jude, Jude", 0, "Jude ; Jude "},
        {"Obadiah-Jude, Jude", 0, "Ob -Jude ; Jude "},
        // What read back already is written as before.
        {"Jude 5", 0, "Jude 5"},
        {"Jude 3-5, 7", 0, "Jude 3-5,7"},
        {"Philemon 2-Hebrews 2", 0, "Phlm 2-Heb 2"},
        {"Genesis 2-Philemon 2, 5", 0, "Ge 2-Phlm 2,5"},
        {"2 John 13-3 John 2", 0, "2Jn 13-3Jn 2"},
        {"Jude; Jude 5", 0, "Jude ; 5"},
        {"3 John-Jude", 0, "3Jn -Jude "},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " flags " + std::to_string(c.flags));
        cBibleReference ref = Parsed(c.source);
        ASSERT_TRUE(ref.HasRanges());
        ref.FormatRefList(c.flags);
        EXPECT_EQ(Text(ref), c.expected);
        const cBibleReference back = Parsed(Text(ref).c_str());
        EXPECT_EQ(Ranges(back), Ranges(ref));
        // Parsed drops the parse result, so the text is parsed once more to see that it was taken
        // whole. Equal ranges alone would not reveal a tail that the parser left unread.
        int end = 0;
        cBibleReference whole;
        EXPECT_EQ(whole.ParseRefList(Text(ref).c_str(), end), 0);
    }

    // Forms that are not read back keep their one-chapter books as they are:
    // the chapter the caller asks for, the verse alone, the spoken form.
    const struct sKept {
        const char* source;
        uint32_t flags;
        const char* expected;
    } kept[] = {
        {"Philemon 2-Hebrews 2", 0x400, "Phlm 1:2-Heb 2"},
        {"Jude, Jude", 0x400, "Jude 1,1"},
        {"Jude 1:1b-3a", 0x10000, "1b-3a"},
        {"Jude 1:1b-3a", 0x80000, "Jude 1b to 3a"},
        {"Philemon 1:2-Hebrews 1:3", 0x8000, "Phlm -Heb 1"},
    };
    for (const sKept& c : kept) {
        SCOPED_TRACE(std::string(c.source) + " flags " + std::to_string(c.flags));
        cBibleReference ref = Parsed(c.source);
        ref.FormatRefList(c.flags);
        EXPECT_EQ(Text(ref), c.expected);
    }
}

// Every reference the parser can make (whole books, chapters and verses, with
// letters, ranges on to other chapters and books, lists, the one-chapter
// books, Psalm 151, the lettered chapters of Esther and Sirach's prologue)
// formats, under each flag word whose text is meant to be read, into text
// that parses back whole into the same ranges; and a text link to one range
// leads back to it.
TEST(BibleRefFormat, FormattedReferencesReadBack) {
    struct sSetting {
        int translation, language;
    } const settings[] = {{0, 1033}, {0, 10}, {1, 1033}, {7, 1033}, {31, 1033}, {39, 1033}};
    const uint32_t flagWords[] = {0, 0x1, 0x3, 0x81, 0x101};
    // Chapters whose lettered verses are renumbered: the parser gives their
    // verses no letters.
    const std::pair<int, int> renumbered[] = {{94, 68},  {94, 90},  {96, 43}, {96, 28},
                                              {148, 14}, {159, 47}, {159, 41}};
    std::mt19937 random(2024);
    // Both bounds are included. The standard does not fix how uniform_int_distribution maps the
    // generator's numbers, so the same seed can give other references with another standard
    // library.
    auto pick = [&](int from, int to) {
        return std::uniform_int_distribution<int>(from, to)(random);
    };
    int formatted = 0, oneChapter = 0;
    for (const sSetting& setting : settings) {
        // The books whose names read back in this translation and language.
        std::vector<int> books;
        for (int book = 1; book <= 166; ++book) {
            // Book, chapter 1 and verse 1 in the packed form. The book is used if its short name
            // exists and parses back to the same number under this setting; otherwise a failure
            // below would be about the name and not about the form of the reference.
            cBibleReference probe(static_cast<uint32_t>(book << 16 | 0x0101));
            probe.SetLanguage(setting.language);
            if (setting.translation) probe.SetTranslation(setting.translation);
            probe.FormatRefList(0);
            const std::string text = Text(probe);
            if (text.find("ERROR") != std::string::npos) continue;
            cBibleReference back = Parsed(text.c_str(), setting.translation, setting.language);
            if (back.HasRanges() && back.GetFirstRange()->startBook == book) books.push_back(book);
        }
        ASSERT_GE(books.size(), 27u);  // a New Testament at least
        // The check above also protects this call: with no books the upper bound would be -1,
        // below the lower one, which the distribution does not allow.
        auto anyBook = [&] { return books[pick(0, static_cast<int>(books.size()) - 1)]; };
        // About one verse in four gets a letter. In the renumbered chapters a letter would be
        // absorbed into the stored number, as 14b in Psalm 68 becomes verse 17, so a range with a
        // separate letter could not come back the same.
        auto letter = [&](int book, int chapter) -> unsigned char {
            for (const auto& r : renumbered)
                if (r.first == book && r.second == chapter) return 0;
            return pick(0, 3) == 0 ? static_cast<unsigned char>("abcfz"[pick(0, 4)]) : 0;
        };
        // One draw in ten goes from 0 to 151, which reaches prologue chapters and Psalm 151; the
        // others stay between 1 and 30.
        auto chapter = [&] { return pick(0, 9) == 0 ? pick(0, 151) : pick(1, 30); };

        int failures = 0;
        std::string examples;
        for (int round = 0; round < 4000; ++round) {
            cBibleReference ref;
            ref.SetLanguage(setting.language);
            if (setting.translation) ref.SetTranslation(setting.translation);
            const int count = pick(1, 4);
            int kind = pick(1, 3);
            // This pointer is read after the next AddRange, so the loop relies on a range staying
            // where it is when another is added.
            const BibleRange* previous = nullptr;
            for (int i = 0; i < count; ++i) {
                // The kind is drawn anew in about a third of the steps, so lists often keep one
                // form and sometimes mix them.
                if (pick(0, 2) == 0) kind = pick(1, 3);
                // The branches below set the fields that matter to their form and leave the others
                // as AddRange made them, so a new range has to stand for no verse and no letter at
                // either end.
                BibleRange* r = ref.AddRange();
                // Half of the later items go on in the book where the last one ended, which is
                // where the formatter can leave the name out.
                const int book = previous && pick(0, 1) ? previous->endBook : anyBook();
                const int end = pick(0, 3) == 0 ? anyBook() : book;
                const bool one = IsSingleChapterBook(book), endOne = IsSingleChapterBook(end);
                r->startBook = book;
                r->endBook = end;
                if (kind == 1) {  // whole books
                    // A whole one-chapter book is stored as chapter 1 with open verses and not
                    // with an open chapter, because that is how the parser reads a bare "Jude".
                    r->startChapter = one ? 1 : -1;
                    r->endChapter = endOne ? 1 : -2;
                } else if (kind == 2 && !one) {  // whole chapters
                    r->startChapter = chapter();
                    if (end == book) {
                        r->endChapter = r->startChapter + pick(0, 3);
                    } else if (endOne) {
                        // After a start such as "Ge 2" the number in "Phlm 2" is read as a verse,
                        // so the end is stored as chapter 1 with a verse.
                        r->endChapter = 1;
                        r->endVerse = pick(1, 40);
                    } else {
                        r->endChapter = chapter();
                    }
                } else {  // verses; a one-chapter book's chapters are its verses
                    r->startChapter = one ? 1 : chapter();
                    // Repeating the chapter of the previous range gives the formatter a chapter it
                    // can drop. Whole books end in chapter -2, which is no chapter to continue in,
                    // hence the test for 0 and above.
                    if (previous && previous->endBook == book && previous->endChapter >= 0 &&
                        pick(0, 1))
                        r->startChapter = previous->endChapter;
                    r->startVerse = pick(1, 60);
                    // Kind 2 gets here for one-chapter books alone, where the number stands for a
                    // verse typed like a chapter; such a form has no letter.
                    r->startLetter = kind == 2 ? 0 : letter(book, r->startChapter);
                    if (end != book) {
                        r->endChapter = endOne ? 1 : chapter();
                        if (kind == 2 && !endOne) {
                            r->endVerse = -2;  // "Phm 2-Heb 2"
                        } else {
                            r->endVerse = pick(1, 60);
                            r->endLetter = kind == 2 ? 0 : letter(end, r->endChapter);
                        }
                    } else if (pick(0, 2) == 0) {
                        r->endChapter = r->startChapter;
                        r->endVerse = r->startVerse;
                        r->endLetter = r->startLetter;
                    } else {
                        // The condition reads as (one || pick(0, 2)) ? same : next. A one-chapter
                        // book stays in its chapter, and the others run on into the next one about
                        // a third of the time. Within a chapter the end lies 0 to 6 verses after
                        // the start, so it does not run backwards.
                        r->endChapter = one || pick(0, 2) ? r->startChapter : r->startChapter + 1;
                        r->endVerse = r->endChapter == r->startChapter ? r->startVerse + pick(0, 6)
                                                                       : pick(1, 60);
                        r->endLetter = kind == 2 ? 0 : letter(end, r->endChapter);
                        // Something like 16b-16a would run backwards, so in that case the end
                        // carries no letter.
                        if (r->endVerse == r->startVerse && r->endLetter < r->startLetter)
                            r->endLetter = 0;
                    }
                }
                // Psalm 151 is a book of its own.
                if (r->startBook == 19 && r->startChapter == 151) r->startBook = 88;
                // Start and end are converted separately, since a range can enter Psalm 151 from
                // the chapters before it: 150-151 then starts in book 19 and ends in book 88. The
                // chapter number stays 151.
                if (r->endBook == 19 && r->endChapter == 151) r->endBook = 88;
                oneChapter += one || endOne;
                previous = r;
            }

            for (uint32_t flags : flagWords) {
                ref.FormatRefList(flags);
                ++formatted;
                const std::string text = Text(ref);
                cBibleReference back;
                back.SetLanguage(setting.language);
                if (setting.translation) back.SetTranslation(setting.translation);
                int position = 0;
                const int result = back.ParseRefList(text.c_str(), position);
                // A text passes if it was parsed whole and gives the same ranges; either one alone
                // would miss a lost tail or a misread number.
                bool same = result == 0 && Ranges(back) == Ranges(ref);
                if (same && count == 1 && flags == 0) {
                    // The link is tried once for each single range. This replaces the text held by
                    // ref, which does no harm, as text is already a copy and the next flag word
                    // formats again.
                    ref.FormatRefList(kRefTextLink);
                    const std::string href = FirstHref(Text(ref));
                    cBibleReference linked;
                    linked.SetLanguage(setting.language);
                    if (setting.translation) linked.SetTranslation(setting.translation);
                    same = linked.ParseBibleHref(href.c_str(), "") && Ranges(linked) == Ranges(ref);
                }
                // The count goes up for each failure, but just the first eight are written out, to
                // keep the message readable.
                if (!same && ++failures <= 8)
                    examples += "\n  " + Ranges(ref) + " -> \"" + text + "\" -> " + Ranges(back);
            }
        }
        EXPECT_EQ(failures, 0) << "translation " << setting.translation << ", language "
                               << setting.language << ": " << failures
                               << " formatted references do not read back" << examples;
    }
    EXPECT_GT(oneChapter, 2000);  // the one-chapter books are well covered
    // 6 settings, 4000 rounds and 5 flag words make 120000 texts, so no setting or flag word was
    // passed over.
    EXPECT_EQ(formatted, 6 * 4000 * 5);
}

// The text written for a range parses back to it, so does the "bible:" link
// to a single range (a list's links after the first are read in its context).
// Ranges are given by hand, in the oracle's form, and the text expected for
// them where it is pinned; the cases are ranges into and out of one-chapter
// books and verse letters, whose chapter the parser reads only when written.
TEST(BibleRefFormat, RangesReadBackThroughTheParser) {
    // A range is written as book, chapter, verse and letter for the start and again for the end,
    // with "-" for no letter and a blank between ranges. In "57,1,2,-,58,2,-2,-" the end is a
    // whole chapter and the text is "Philemon 2-Hebrews 2". With the end at 58,1,3 it is a verse,
    // and the start has to be written as "Philemon 1:2".
    struct sCase {
        int language;
        uint32_t flags;
        const char* ranges;    // as vftest::DescribeRanges
        const char* expected;  // the text, or null where only the round trip is asked
    } const cases[] = {
        // As the Verse Linker links them (full names).
        {1033, kRefFullNames, "57,1,2,-,58,1,3,-", "Philemon 1:2-Hebrews 1:3"},
        {1033, kRefFullNames, "65,1,1,b,65,1,3,a", "Jude 1:1b-3a"},
        {1033, 0, "57,1,2,-,58,1,3,-", "Phlm 1:2-Heb 1:3"},
        {1033, 0, "65,1,1,b,65,1,3,a", "Jude 1:1b-3a"},
        // Out of a one-chapter book: to a verse, to a chapter, to a one-chapter book.
        {1033, kRefFullNames, "57,1,2,-,58,2,-2,-", "Philemon 2-Hebrews 2"},
        {1033, kRefFullNames, "31,1,21,-,32,1,2,-", "Obadiah 1:21-Jonah 1:2"},
        {1033, kRefFullNames, "31,1,21,-,32,2,-2,-", "Obadiah 21-Jonah 2"},
        {1033, kRefFullNames, "65,1,25,-,66,1,3,-", "Jude 1:25-Revelation 1:3"},
        {1033, kRefFullNames, "64,1,14,-,65,1,1,-", nullptr},
        {1033, 0, "63,1,13,b,64,1,2,-", "2Jn 1:13b-3Jn 1:2"},
        {1033, 0, "65,1,25,-,66,2,-2,-", "Jude 25-Rev 2"},
        // Into a one-chapter book.
        {1033, kRefFullNames, "56,3,15,-,57,1,2,-", "Titus 3:15-Philemon 1:2"},
        {1033, kRefFullNames, "56,3,15,-,57,1,2,b", nullptr},
        {1033, 0, "30,9,15,-,31,1,3,a", nullptr},
        // Verse letters inside a one-chapter book, and lists of them.
        {1033, 0, "65,1,5,a,65,1,5,a", "Jude 1:5a"},
        {1033, 0, "65,1,3,-,65,1,5,b", "Jude 1:3-5b"},
        {1033, 0, "65,1,3,-,65,1,3,- 65,1,5,b,65,1,5,b", "Jude 3; 1:5b"},
        {1033, 0, "65,1,3,b,65,1,3,b 65,1,5,-,65,1,5,-", nullptr},
        {1033, kRefDotSeparator, "65,1,1,b,65,1,3,a", nullptr},
        {1033, kRefSpaceSeparator, "57,1,2,-,58,1,3,-", nullptr},
        // What read back before is written as before.
        {1033, 0, "65,1,5,-,65,1,5,-", "Jude 5"},
        {1033, 0, "65,1,-1,-,65,1,-2,-", "Jude "},
        {1033, 0, "43,3,16,b,43,3,18,a", "Jn 3:16b-18a"},
        // In Spanish.
        {10, kRefFullNames, "57,1,2,-,58,1,3,-", nullptr},
        {10, kRefFullNames, "65,1,1,b,65,1,3,a", nullptr},
        {10, 0, "31,1,21,-,32,1,2,-", nullptr},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.ranges) + " language " + std::to_string(c.language) + " flags " +
                     std::to_string(c.flags));
        cBibleReference ref;
        ref.SetLanguage(c.language);
        ASSERT_TRUE(vftest::AddDescribedRanges(ref, c.ranges));
        ref.FormatRefList(c.flags);
        const std::string text = Text(ref);
        // Rows without an expected text are still checked below, by parsing back what was written.
        if (c.expected) {
            EXPECT_EQ(text, c.expected);
        }
        cBibleReference back;
        back.SetLanguage(c.language);
        int end = 0;
        EXPECT_EQ(back.ParseRefList(text.c_str(), end), 0) << text;
        EXPECT_EQ(vftest::DescribeRanges(back), c.ranges) << text;

        if (ref.CountRanges() > 1) continue;
        // The other flags stay set, so the link is tried with the same names and separators as the
        // plain text.
        ref.FormatRefList(c.flags | kRefTextLink);
        const std::string href = FirstHref(Text(ref));
        ASSERT_FALSE(href.empty()) << Text(ref);
        cBibleReference linked;
        // A text link carries names and not numbers, so it has to be read in the language it was
        // written in.
        linked.SetLanguage(c.language);
        EXPECT_TRUE(linked.ParseBibleHref(href.c_str(), "")) << href;
        EXPECT_EQ(vftest::DescribeRanges(linked), c.ranges) << href;
    }
}

// The ranges of every reference case of the oracle, English and Spanish,
// written in the short and the full names, parse back to themselves; but for
// the doubtful cases' numbers that do not fit in a byte, which the parser
// never makes.
TEST(BibleRefFormat, OracleRangesReadBack) {
    for (const char* file : {"oracle_cases.tsv", "oracle_cases_doubtful.tsv"}) {
        const std::vector<vftest::sOracleCase> cases = vftest::ReadOracle(file);
        // An empty list would let the loop below pass without checking a single case.
        ASSERT_FALSE(cases.empty()) << file;
        for (const vftest::sOracleCase& c : cases) {
            if (c.ranges.empty()) continue;
            cBibleReference ref;
            ASSERT_TRUE(vftest::AddDescribedRanges(ref, c.ranges));
            // Just the upper limit is tested, so the -1 and -2 of open ranges pass. One number too
            // large rules out the whole case.
            bool fits = true;
            for (const BibleRange* r = ref.GetFirstRange(); r; r = ref.GetNextRange(r))
                fits = fits && r->startChapter < 256 && r->startVerse < 256 &&
                       r->endChapter < 256 && r->endVerse < 256;
            if (!fits) continue;
            ref.SetLanguage(c.language);
            // The enumerator is converted because the braced list needs a single type. Both name
            // forms are tried, since a short name can fail to parse where the full one succeeds.
            for (uint32_t flags : {0u, uint32_t{kRefFullNames}}) {
                SCOPED_TRACE(std::string(file) + ":" + std::to_string(c.line) + " " + c.text +
                             " flags " + std::to_string(flags));
                ref.FormatRefList(flags);
                const std::string text = Text(ref);
                cBibleReference back;
                back.SetLanguage(c.language);
                int end = 0;
                EXPECT_EQ(back.ParseRefList(text.c_str(), end), 0) << text;
                EXPECT_EQ(vftest::DescribeRanges(back), c.ranges) << text;
            }
        }
    }
}

}  // namespace

/*
 * Exercises a word list from counting to storage: words are counted with a capitalisation class,
 * one final spelling is chosen for each, the most frequent are picked out, and the result is
 * written into a book and read back. CountWord feeds the counters that both ChooseCapitalization
 * and CollectMostFrequent work from, so counting comes first. The writing tests run both of these
 * before WriteStorage, because the stored table names the frequent words by their index in the
 * final list.
 */
#include "bookformat/WordList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bookformat/BkWordListStg.h"
#include "tests/bookformat/BookStreams.h"

namespace {

cQString16 W(const char* utf8) {
    cQString16 w;
    w.SetFromUTF8(utf8);
    return w;
}

std::string U8(const cQString16& w) {
    cQString s;
    s.SetFromUTF16(w.GetData());
    return s.GetData();
}

// Builds the key under which AddCanonicalWord registers a word: the code unit 0xFFFF, then the
// word. As the highest code unit, the marker puts such entries after ordinary words.
cQString16 Canonical(const char* utf8) {
    cQString16 w;
    w += static_cast<unsigned short>(0xFFFF);
    w += W(utf8);
    return w;
}

// One call to CountWord; the mask matters for class 7, where it tells which characters were
// capitals.
struct Occurrence {
    int capClass;
    uint32_t mask;
};

// The mask bit for a capital at a zero-based character position, counted from the top: Bit(0) is
// 0x80000000 and Bit(2) is 0x20000000. The position must stay within 0..31, since a shift by 32 or
// more is undefined.
constexpr uint32_t Bit(int position) {
    return 0x80000000u >> position;
}

TEST(WordList, CountersFollowTheClasses) {
    cWordList list(0);
    const cQString16 word = W("mcdonald");
    list.CountWord(word, 0, 0);
    list.CountWord(word, 2, 0);
    list.CountWord(word, 2, 0);
    list.CountWord(word, 5, 0);  // counted, though the tokenizer never gives it
    list.CountWord(word, 7, Bit(0) | Bit(2));
    list.CountWord(word, 7, Bit(0) | Bit(2));  // the same mask stays
    list.CountWord(word, -1, 0);               // registers only
    int32_t c[cWordList::kNumCounters];
    ASSERT_TRUE(list.GetCounters(word, c));
    // Slots 0 to 6 count their class, slot 7 holds the mask itself and slot 8 the total: 1 + 2 + 1
    // + 2 = 6, the call with class -1 adding nothing.
    const int32_t want[] = {1, 0, 2, 0, 0, 1, 0, static_cast<int32_t>(Bit(0) | Bit(2)), 6};
    for (int i = 0; i < cWordList::kNumCounters; ++i) EXPECT_EQ(c[i], want[i]) << i;

    list.CountWord(word, 7, Bit(1));  // a second mask: mixed beyond repair
    ASSERT_TRUE(list.GetCounters(word, c));
    EXPECT_EQ(c[7], -1);
    // Going back to a bit seen earlier does not restore a mask: once slot 7 is -1 it stays so,
    // while the total still grows from 6 to 8.
    list.CountWord(word, 7, Bit(0));
    ASSERT_TRUE(list.GetCounters(word, c));
    EXPECT_EQ(c[7], -1);
    EXPECT_EQ(c[8], 8);

    // Classes outside 0..7 add to the total only.
    list.CountWord(word, 8, 0);
    list.CountWord(word, 12, 0);
    ASSERT_TRUE(list.GetCounters(word, c));
    EXPECT_EQ(c[8], 10);

    EXPECT_FALSE(list.GetCounters(W("absent"), c));
    EXPECT_EQ(list.GetWordCount(word, nullptr), 10);
    EXPECT_EQ(list.GetWordCount(W("absent"), c), 0);
}

TEST(WordList, CapitalisationRules) {
    struct Case {
        const char* word;
        std::vector<Occurrence> seen;
        // The spelling expected in the final list. It differs from the collected one only when the
        // occurrences agree on a class that has a rule: 1 capitalises everything, 2 the first
        // letter, 4 the first letter of each hyphenated part, 7 the letters named by the mask. For
        // "mcdonald", Bit(0) | Bit(2) raises m and d, giving "McDonald".
        const char* chosen;
    } cases[] = {
        {"lord", {{2, 0}}, "Lord"},
        {"lord", {{2, 0}, {2, 0}}, "Lord"},
        {"lord", {{2, 0}, {0, 0}}, "lord"},  // seen both ways: as collected
        {"lord", {{1, 0}, {1, 0}}, "LORD"},
        {"lord", {{1, 0}, {2, 0}}, "lord"},
        {"a", {{2, 0}}, "A"},
        {"jean-luc-marie", {{4, 0}}, "Jean-Luc-Marie"},
        {"jean-luc", {{4, 0}, {0, 0}}, "jean-luc"},
        {"mcdonald", {{7, Bit(0) | Bit(2)}}, "McDonald"},
        {"mcdonald", {{7, Bit(0) | Bit(2)}, {7, Bit(0) | Bit(2)}}, "McDonald"},
        {"mcdonald", {{7, Bit(0) | Bit(2)}, {7, Bit(0)}}, "mcdonald"},  // two masks
        {"mcdonald", {{7, Bit(0) | Bit(2)}, {2, 0}}, "mcdonald"},       // mixed and first capital
        {"ibm's", {{7, Bit(0) | Bit(1) | Bit(2)}}, "IBM's"},
        {"mcdonald", {{7, 0xFFFFFFFFu}}, "mcdonald"},  // a capital past the 32nd character
        {"abcdefghijklmnopqrstuvwxyzabcdefgh",
         {{7, Bit(31) | Bit(0)}},
         "AbcdefghijklmnopqrstuvwxyzabcdeFgh"},  // no bit for the 33rd
        {"élan", {{2, 0}}, "Élan"},
        {"ωμέγα", {{1, 0}}, "ΩΜΈΓΑ"},
        {"lord", {{3, 0}}, "lord"},  // counted but no rule of its own
        {"12th", {{0, 0}}, "12th"},
    };
    for (const Case& c : cases) {
        cWordList list(0);
        // A mask of all ones becomes -1 in the cast, the same value slot 7 takes for mixed masks,
        // which is why that row keeps its collected spelling.
        for (const Occurrence& o : c.seen)
            list.CountWord(W(c.word), o.capClass, static_cast<int32_t>(o.mask));
        list.ChooseCapitalization();
        ASSERT_EQ(list.GetFinalList().GetSize(), 1) << c.word;
        EXPECT_EQ(U8(list.GetFinalList().GetAt(0)), c.chosen) << c.word;
    }
}

// The accent makes "zoe" and "zoë" two words, and the canonical "zoe" is a third entry beside the
// counted one. Choosing capitals leaves the canonical form alone.
TEST(WordList, CanonicalEntriesKeepTheirFormAndSortLast) {
    cWordList list(0);
    list.CountWord(W("zoe"), 2, 0);
    list.CountWord(W("zoë"), 2, 0);
    list.AddCanonicalWord(W("zoe"));
    int32_t c[cWordList::kNumCounters];
    ASSERT_TRUE(list.GetCounters(Canonical("zoe"), c));
    EXPECT_EQ(c[8], 0);  // registered, not counted
    list.ChooseCapitalization();
    const cSortedWordArray& final = list.GetFinalList();
    ASSERT_EQ(final.GetSize(), 3);
    EXPECT_EQ(U8(final.GetAt(0)), "Zoe");
    EXPECT_EQ(U8(final.GetAt(1)), "Zoë");
    EXPECT_EQ(final.GetAt(2), Canonical("zoe"));
    // The search ignores case and answers with the canonical entry at 2, not with the plain "Zoe"
    // at 0.
    EXPECT_EQ(final.FindStrippedForm(W("ZOE")), 2);
}

TEST(WordList, TheFinalListHoldsOneFormPerWordIgnoringCase) {
    cWordList list(0);
    list.CountWord(W("apple"), 2, 0);  // chooses "Apple"
    list.CountWord(W("APPLE"), 0, 0);  // collected in capitals, kept as it is
    list.CountWord(W("banana"), 0, 0);
    list.ChooseCapitalization();
    const cSortedWordArray& final = list.GetFinalList();
    ASSERT_EQ(final.GetSize(), 2);
    // "APPLE" comes first in code-unit order, so its form is the one kept.
    EXPECT_EQ(U8(final.GetAt(0)), "APPLE");
    EXPECT_EQ(U8(final.GetAt(1)), "banana");
}

TEST(WordList, WordsAreKeptInCodeUnitOrder) {
    cWordList list(0);
    EXPECT_FALSE(list.HasWords());
    for (const char* w : {"pear", "Apple", "apple", "fig", "Zebra", "éclair"})
        list.CountWord(W(w), 0, 0);
    EXPECT_TRUE(list.HasWords());
    EXPECT_EQ(list.GetSize(), 6);

    std::vector<std::string> walked;
    cQString16 word;
    int32_t c[cWordList::kNumCounters];
    // NextWord takes a one-based position, moves it on, and sets it to 0 after the last word,
    // which ends the loop.
    for (int pos = 1; pos != 0;) {
        ASSERT_TRUE(list.NextWord(pos, word, c));
        walked.push_back(U8(word));
        EXPECT_EQ(c[8], 1);
    }
    EXPECT_EQ(walked,
              (std::vector<std::string>{"Apple", "Zebra", "apple", "fig", "pear", "éclair"}));

    struct Find {
        const char* word;
        int index;
        // Where the word stands or would have to be inserted to keep the order: "banana" belongs
        // at 3, after "apple" at 2 and ahead of "fig".
        int insertion;
    } finds[] = {
        {"Apple", 0, 0}, {"apple", 2, 2},   {"pear", 4, 4}, {"éclair", 5, 5},
        {"AAA", -1, 0},  {"banana", -1, 3}, {"zzz", -1, 5}, {"ü", -1, 6},
    };
    for (const Find& f : finds) {
        // No row expects -7, so a FindWord that left the insertion point unset would show up.
        int at = -7;
        EXPECT_EQ(list.FindWord(W(f.word), &at), f.index) << f.word;
        EXPECT_EQ(at, f.insertion) << f.word;
    }

    int pos = 7;  // out of range
    EXPECT_FALSE(list.NextWord(pos, word, c));
    EXPECT_EQ(pos, 0);
    pos = 0;
    EXPECT_FALSE(list.NextWord(pos, word, c));

    EXPECT_TRUE(list.RemoveWord(W("apple")));
    EXPECT_FALSE(list.RemoveWord(W("apple")));
    EXPECT_EQ(list.FindWord(W("fig"), nullptr), 2);
    // SetCounters also adds a word that is not in the list yet. "banana" enters at 2, the index
    // "fig" had moved down to when "apple" was removed, and its count of 9 comes from slot 8.
    const int32_t set[cWordList::kNumCounters] = {0, 0, 0, 0, 0, 0, 0, 0, 9};
    list.SetCounters(W("banana"), set);
    EXPECT_EQ(list.FindWord(W("banana"), nullptr), 2);
    EXPECT_EQ(list.GetWordCount(W("banana"), nullptr), 9);
    list.Clear();
    EXPECT_FALSE(list.HasWords());
    EXPECT_EQ(list.FindWord(W("fig"), nullptr), -1);
}

TEST(WordList, CollectMostFrequentKeepsTheNLargestTotals) {
    cWordList list(2);
    struct Count {
        const char* word;
        int times;
    } counts[] = {{"x", 5}, {"y", 3}, {"z", 4}, {"w", 4}};
    // With room for two, w (4) and x (5) fill the list; y (3) is below the smallest count and z
    // (4) only equals it, so neither gets in.
    for (const Count& c : counts)
        for (int i = 0; i < c.times; ++i) list.CountWord(W(c.word), 0, 0);
    // This entry has a total of 0, so it cannot push out a counted word.
    list.AddCanonicalWord(W("x"));
    list.CollectMostFrequent();
    // A reference to the list's own object, so the second collection below shows through it.
    cBestNList& best = list.GetBestList();
    ASSERT_EQ(best.GetSize(), 2u);
    // Offered in code-unit order, w (4) comes before z (4) and keeps its place.
    EXPECT_EQ(U8(*best.GetWordAt(0)), "w");
    EXPECT_EQ(U8(*best.GetWordAt(1)), "x");
    EXPECT_EQ(best.GetCountAt(0), 4u);
    EXPECT_EQ(best.GetCountAt(1), 5u);
    list.CollectMostFrequent();  // afresh, not added to the last collection
    EXPECT_EQ(best.GetCountAt(1), 5u);
}

TEST(WordList, StoredFormIsUtf8WithTheCanonicalByte) {
    cQString out;
    cWordList::StoredForm(W("grâce"), out);
    // The literal is split because c and e are hex digits and would otherwise be read as part of
    // the \xA2 escape.
    EXPECT_EQ(std::string(out.GetData()),
              "gr\xC3\xA2"
              "ce");
    // The 0xFFFF marker is stored as the single byte 0xFF, not as its three-byte UTF-8 form.
    cWordList::StoredForm(Canonical("grace"), out);
    EXPECT_EQ(std::string(out.GetData()), "\xFFgrace");
}

// A whole list through a book: the final forms come back in order and the
// word-number table names the most frequent words.
TEST(WordList, WriteStorageStoresTheFinalListAndItsMostFrequentWords) {
    ScratchDir dir;
    const std::string path = dir / "book.cvm";
    std::vector<std::string> words;
    // A failing ASSERT inside the lambda leaves only the lambda, so the test body still goes on to
    // open the book.
    BuildBook(path, [&](cBkStorage& book) {
        cWordList list(4);
        for (int i = 0; i < 300; ++i) {
            // 7919 leaves 919 modulo 1000, which shares no factor with 1000, so the 300 values of
            // i give 300 different words in scattered order: w0, w919, w838 and so on.
            std::string w = "w" + std::to_string(i * 7919 % 1000);
            // Each word is counted one to five times, so sixty words tie at five, far below the 51
            // of "the".
            for (int k = 0; k <= i % 5; ++k) list.CountWord(W(w.c_str()), 2, 0);
        }
        for (int k = 0; k < 51; ++k) list.CountWord(W("the"), 2, 0);
        list.CollectMostFrequent();
        list.ChooseCapitalization();
        for (int i = 0; i < list.GetFinalList().GetSize(); ++i)
            words.push_back(U8(list.GetFinalList().GetAt(i)));
        ASSERT_EQ(list.WriteStorage(&book, kBkTag("WRDS"), 16), 0);
        EXPECT_EQ(list.WriteStorage(&book, kBkTag("WRDS"), 16), kBkErrNoStream);  // exists
        ASSERT_EQ(list.WriteNamedStorage(&book, "colourWL", 32), 0);
    });

    cBkStorage book;
    ASSERT_EQ(book.Open(path.c_str()), 0);
    for (const char* name : {"", "colourWL"}) {
        cBkWordListStg stg(kBkTag("WRDS"));
        // Both lists were written from the same data and must read back alike, whichever way they
        // are opened.
        ASSERT_EQ(*name ? stg.OpenNamed(&book, name) : stg.Open(&book), 0);
        ASSERT_EQ(stg.GetNumWords(), words.size());
        EXPECT_EQ(stg.GetCompTechnique(), 1);
        EXPECT_EQ(stg.GetWordNumWidth(), 2);
        for (uint32_t i = 0; i < words.size(); ++i) {
            cQString w;
            ASSERT_EQ(stg.GetWord(i, w), 0);
            EXPECT_EQ(std::string(w.GetData()), words[i]);
        }
        ASSERT_EQ(stg.GetNumWordNumbers(), 4u);
        std::vector<std::string> best;
        for (uint32_t i = 0; i < 4; ++i) {
            // A word number is an index into the stored words, so GetWord turns it back into text.
            // It is checked for -1 before the cast, which would make it a huge index.
            int32_t n = stg.GetWordNumber(i);
            ASSERT_GE(n, 0);
            cQString w;
            stg.GetWord(static_cast<uint32_t>(n), w);
            best.push_back(w.GetData());
        }
        // In the order of their collected spelling: "the" (51 times), then
        // three of the words counted five times.
        EXPECT_EQ(best[0], "The");
        // Only the first letter is checked, since sixty words share the count of five.
        for (int i = 1; i < 4; ++i) EXPECT_EQ(best[i][0], 'W');
        EXPECT_TRUE(stg.HasWordNumber(stg.GetWordNumber(0)));
        // The table has entries 0 to 3; an index past its end also gives -1.
        EXPECT_EQ(stg.GetWordNumber(4), -1);
    }
}

TEST(WordList, EmptyBestEntriesAreStoredAsNone) {
    ScratchDir dir;
    const std::string path = dir / "book.cvm";
    BuildBook(path, [&](cBkStorage& book) {
        cWordList list(3);
        // One word for three places leaves two entries of the best list unfilled.
        list.CountWord(W("only"), 0, 0);
        list.CollectMostFrequent();
        list.ChooseCapitalization();
        ASSERT_EQ(list.WriteStorage(&book, kBkTag("PUNC"), 1), 0);
    });
    Bytes data = StreamBytes(path, kBkTag("PUNC"));
    // Table at 48: entry 0 the word 0, then two entries of all ones.
    EXPECT_EQ(Slice(data, 48, 6), (Bytes{0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    cBkStorage book;
    ASSERT_EQ(book.Open(path.c_str()), 0);
    cBkWordListStg stg(kBkTag("PUNC"));
    ASSERT_EQ(stg.Open(&book), 0);
    // Written with a last argument of 1, the list reads back with technique 0, where 16 and 32
    // gave technique 1 in the test above.
    EXPECT_EQ(stg.GetCompTechnique(), 0);
    EXPECT_EQ(stg.GetIndexMod(), 1);
    // 0 is a real word number, so an unfilled entry has to read as -1 and not as 0.
    EXPECT_EQ(stg.GetWordNumber(0), 0);
    EXPECT_EQ(stg.GetWordNumber(1), -1);
    EXPECT_EQ(stg.GetWordNumber(2), -1);
    EXPECT_FALSE(stg.HasWordNumber(1));
}

}  // namespace

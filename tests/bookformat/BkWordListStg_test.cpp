/*
 * Checks how sorted word lists are packed into a stream and read back, from exact bytes up to
 * searches. Words are grouped in blocks: the first word of a block, its head, is stored in full,
 * and the others are coded by the bytes they share with that head. Most tests write a list through
 * a small helper or through cWordList, commit the book, then compare the raw stream or reopen it
 * and read the words by index. The searches run on one fixed list of ten words, and the last test
 * patches single bytes to separate damage that stops the open from damage that shows only when
 * words are read.
 */
#include "bookformat/BkWordListStg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bookformat/WordList.h"
#include "tests/bookformat/BookStreams.h"

namespace {

const uint32_t kWrds = kBkTag("WRDS");

cQString16 W(const char* utf8) {
    cQString16 w;
    w.SetFromUTF8(utf8);
    return w;
}

Bytes B(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Writes the words through the storage with a fixed block size (1 and
// technique 0 when wordsPerBlock is 0), no word numbers.
void WriteList(cBkStorage& book, const std::vector<std::string>& words, int wordsPerBlock) {
    // stg is destroyed when this function returns, which is before BuildBook commits the
    // container.
    cBkWordListStg stg(kWrds);
    ASSERT_EQ(stg.Create(&book), 0);
    stg.SetCharWidth(1);
    if (wordsPerBlock == 0) {
        stg.SetCompTechnique(0);
    } else {
        // Technique 1 codes words against their block head, and the index then holds one start
        // offset per block of wordsPerBlock words.
        stg.SetCompTechnique(1);
        stg.SetIndexMod(wordsPerBlock);
    }
    stg.SetWordNumWidth(2);
    // The count is set before the first word is added and must match the number of AddWord calls
    // that follow.
    stg.SetNumWords(static_cast<uint32_t>(words.size()));
    for (const std::string& w : words) ASSERT_EQ(stg.AddWord(cQString(w.c_str())), 0);
}

std::vector<std::string> ReadAll(const std::string& path) {
    std::vector<std::string> out;
    cBkStorage book;
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns one.
    EXPECT_EQ(book.Open(path.c_str()), 0);
    cBkWordListStg stg(kWrds);
    EXPECT_EQ(stg.Open(&book), 0);
    for (uint32_t i = 0; i < stg.GetNumWords(); ++i) {
        cQString w;
        EXPECT_EQ(stg.GetWord(i, w), 0) << i;
        out.push_back(w.GetData());
    }
    return out;
}

class WordListStgTest : public ::testing::Test {
protected:
    std::string Book() const { return dir / "book.cvm"; }
    ScratchDir dir;
};

// ---- golden records ---------------------------------------------------------------------

TEST_F(WordListStgTest, AppleApplyBananaInBlocksOfTwo) {
    BuildBook(Book(), [](cBkStorage& book) { WriteList(book, {"apple", "apply", "banana"}, 2); });
    Bytes data = StreamBytes(Book(), kWrds);
    // The header is 48 bytes: word count, then one byte each for technique, word-number width,
    // block size and character width, four index starts, four index counts, and the count and
    // offset of the word numbers. The records take 6 + 2 + 7 = 15 bytes, so the index starts at
    // 63.
    Bytes header = Cat({LE32({3}),
                        {1, 2, 2, 1},
                        LE32({48 + 15, 0, 0, 0}),  // block index: starts
                        LE32({2, 0, 0, 0}),        // and counts: two 1-byte entries
                        LE32({0, 48})});           // no word numbers, table at 48
    // A head is a length byte and its text. In a coded record the high four bits count the bytes
    // shared with the head and the low four the word's own bytes: "apply" shares "appl" and adds
    // "y", giving 0x41.
    Bytes records = Cat({{5}, B("apple"), {0x41}, B("y"), {6}, B("banana")});
    // The second block starts after "apple" and "apply": 48 + 6 + 2 = 56.
    Bytes index = {48, 56};
    EXPECT_EQ(data, Cat({header, records, index}));
    EXPECT_EQ(ReadAll(Book()), (std::vector<std::string>{"apple", "apply", "banana"}));
}

TEST_F(WordListStgTest, FrontCodingAgainstTheBlockHead) {
    const std::string p15 = "abcdefghijklmno", p16 = p15 + "p";
    const std::string long120(120, 'x');
    // Both counts must fit in four bits, so 15 is the limit for each. Beyond it the record is a 0,
    // the whole word and a NUL. An empty word that shares nothing would code as a single 0, which
    // is that same marker, so it is written as the marker and its NUL.
    struct Case {
        const char* name;
        std::string head, word;
        Bytes record;  // of the second word
    } cases[] = {
        {"15 shared, 1 own", p16 + "q", p15 + "Z", Cat({{0xF1}, B("Z")})},
        {"16 shared: whole word", p16 + "q", p16 + "Z", Cat({{0}, B(p16 + "Z"), {0}})},
        {"15 own bytes", "a", "b" + std::string(14, 'c'),
         Cat({{0x0F}, B("b" + std::string(14, 'c'))})},
        {"16 own bytes: whole word", "a", "b" + std::string(15, 'c'),
         Cat({{0}, B("b" + std::string(15, 'c')), {0}})},
        {"a prefix of the head", "applesauce", "apple", {0x50}},
        {"equal to the head", "kiwi", "kiwi", {0x40}},
        {"no byte shared", "kiwi", "lime", Cat({{0x04}, B("lime")})},
        {"empty word keeps the reader's place", "kiwi", "", {0, 0}},
        {"after a head longer than 99 bytes", long120, std::string(101, 'x'),
         Cat({{0}, B(std::string(101, 'x')), {0}})},
        {"canonical entry", "\xFFgrace", "\xFFgrac", {0x50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "zz" stands in the same block of four, so the reader has to step over the record under
        // test to reach it; a wrong record length would show up there.
        BuildBook(Book(), [&](cBkStorage& book) { WriteList(book, {c.head, c.word, "zz"}, 4); });
        Bytes data = StreamBytes(Book(), kWrds);
        // Only the first 99 bytes of a head are stored, so the second record starts at 49 plus the
        // cut length.
        size_t headLength = std::min<size_t>(c.head.size(), 99);
        EXPECT_EQ(data[48], headLength);
        size_t at = 48 + 1 + headLength;
        EXPECT_EQ(Slice(data, at, c.record.size()), c.record);
        std::vector<std::string> back = ReadAll(Book());
        ASSERT_EQ(back.size(), 3u);
        EXPECT_EQ(back[0], c.head.substr(0, 99));
        EXPECT_EQ(back[1], c.word);
        EXPECT_EQ(back[2], "zz");
    }
}

TEST_F(WordListStgTest, HeadsLongerThan99BytesKeepTheir99FirstBytes) {
    const std::string word(120, 'q');
    BuildBook(Book(), [&](cBkStorage& book) { WriteList(book, {word, "r"}, 0); });
    Bytes data = StreamBytes(Book(), kWrds);
    EXPECT_EQ(data[48], 99);
    EXPECT_EQ(Slice(data, 49, 99), B(word.substr(0, 99)));
    // The record of "r" follows directly: 48 + 1 + 99 = 148.
    EXPECT_EQ(data[148], 1);
    EXPECT_EQ(ReadAll(Book()), (std::vector<std::string>{word.substr(0, 99), "r"}));
}

// Older lists stored a length byte above 99 for a long head; the reader takes
// 99 bytes and steps over the rest of the record.
TEST_F(WordListStgTest, ALengthByteAbove99IsReadAs99) {
    const std::string word(120, 'q');
    // This writes a head record of 100 bytes and then "qr" as 0x11 'r', one byte shared and one of
    // its own.
    BuildBook(Book(), [&](cBkStorage& book) { WriteList(book, {std::string(99, 'q'), "qr"}, 2); });
    Bytes file = ReadFileBytes(Book());
    // Stretch the head record to 120 bytes: length byte, and 21 more bytes.
    const size_t data = 32;
    Bytes stretched(file.begin(), file.begin() + data + 48);
    // The reader must step over 120 bytes, not 99, or it would take one of the extra 'q' bytes for
    // the record of "qr".
    stretched.push_back(120);
    for (int i = 0; i < 120; ++i) stretched.push_back('q');
    // The 100 skipped bytes are the old head record, its length byte and 99 letters, which the
    // stretched one replaces.
    Bytes rest(file.begin() + data + 48 + 100, file.end());
    stretched.insert(stretched.end(), rest.begin(), rest.end());
    // Fix up the sizes: the container's total and the stream's size, the
    // block index start (one entry, still 48).
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) stretched[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(8, static_cast<uint32_t>(stretched.size()));
    put(16 + 8, static_cast<uint32_t>(stretched.size() - data));
    // The block index moves with the inserted bytes: it stood at 48 + 100 + 2 = 150 and now starts
    // at 171.
    put(data + 8, LEAt(stretched, data + 8, 4) + 21);
    WriteFileBytes(Book(), stretched);
    EXPECT_EQ(ReadAll(Book()), (std::vector<std::string>{word.substr(0, 99), "qr"}));
}

TEST_F(WordListStgTest, WithTrialLimitOneEveryWordIsAHead) {
    BuildBook(Book(), [](cBkStorage& book) {
        cWordList list(15);
        for (const char* p : {".", ",", ", ", " ", ";"}) list.CountWord(W(p), 0, 0);
        list.CollectMostFrequent();
        list.ChooseCapitalization();
        // The last argument is the largest block size tried. With 1 no word can be coded against
        // another, so the list falls back to technique 0.
        ASSERT_EQ(list.WriteStorage(&book, kWrds, 1), 0);
    });
    Bytes data = StreamBytes(Book(), kWrds);
    EXPECT_EQ(data[4], 0);  // whole words
    EXPECT_EQ(data[6], 1);
    // The 15 given to the list makes 15 two-byte word numbers, and the words begin after them at
    // 48 + 30 = 78.
    const uint32_t table = 48, words = table + 15 * 2;
    EXPECT_EQ(LEAt(data, 44, 4), table);
    // " ", ",", ", ", ".", ";" each as a head.
    Bytes records = Cat({{1}, B(" "), {1}, B(","), {2}, B(", "), {1}, B("."), {1}, B(";")});
    EXPECT_EQ(Slice(data, words, records.size()), records);
    EXPECT_EQ(LEAt(data, 24, 4), 5u);  // one index entry per word
    // The offsets are running sums of the record lengths: 78 + 2 = 80, 80 + 2 = 82, then 3 bytes
    // for ", " give 85, and 87. All are below 256, so one byte per entry is enough.
    EXPECT_EQ(Slice(data, words + records.size(), 5), (Bytes{78, 80, 82, 85, 87}));
}

TEST_F(WordListStgTest, TheTrialPicksTheSmallestBlockSizeAndPrintsItsCounts) {
    // Block sizes 1..4 for aaaa1..aaaa4: data 24, 16, 16, 12 and index 4, 2,
    // 2, 1 byte: size 4 wins.
    testing::internal::CaptureStdout();
    BuildBook(Book(), [](cBkStorage& book) {
        cWordList list(0);
        for (const char* w : {"aaaa1", "aaaa2", "aaaa3", "aaaa4"}) list.CountWord(W(w), 0, 0);
        list.ChooseCapitalization();
        ASSERT_EQ(list.WriteStorage(&book, kWrds, 4), 0);
    });
    // The printed sizes cover the records only, while the choice adds the index: 28, 18, 18 and 13
    // bytes. At size 3 the fourth word starts a new block, which is why it costs as much as size
    // 2.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CIMSize[0]=24\nCIMSize[1]=16\nCIMSize[2]=16\nCIMSize[3]=12\n");
    Bytes data = StreamBytes(Book(), kWrds);
    EXPECT_EQ(data[6], 4);
    EXPECT_EQ(Slice(data, 48, 12), Cat({{5}, B("aaaa1"), {0x41, '2', 0x41, '3', 0x41, '4'}}));

    // A tie goes to the smaller size. Nothing is shared, so a head and a
    // coded record both cost 3 bytes: data 12 for every size; index 4, 2 and
    // 2 bytes, so sizes 2 and 3 tie at 14.
    testing::internal::CaptureStdout();
    BuildBook(Book(), [](cBkStorage& book) {
        cWordList list(0);
        for (const char* w : {"ab", "cd", "ef", "gh"}) list.CountWord(W(w), 0, 0);
        list.ChooseCapitalization();
        ASSERT_EQ(list.WriteStorage(&book, kWrds, 3), 0);
    });
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CIMSize[0]=12\nCIMSize[1]=12\nCIMSize[2]=12\n");
    data = StreamBytes(Book(), kWrds);
    // With the index the totals are 16, 14 and 14, so a larger size has to be strictly better to
    // replace a smaller one.
    EXPECT_EQ(data[6], 2);
}

TEST_F(WordListStgTest, ListsOfMoreThan65535WordsUseFourByteWordNumbers) {
    const int n = 65536 + 10;
    BuildBook(Book(), [&](cBkStorage& book) {
        cWordList list(3);
        char buf[16];
        for (int i = 0; i < n; ++i) {
            // Zero padding makes text order equal to number order, so word i of the sorted list is
            // the one made from i.
            snprintf(buf, sizeof buf, "w%06d", i);
            list.CountWord(W(buf), 0, 0);
        }
        // The extra counts lift this word into the three most frequent ones. Its index 65540 is
        // 0x10004, which two bytes would cut down to 4.
        for (int k = 0; k < 5; ++k) list.CountWord(W("w065540"), 0, 0);
        list.CollectMostFrequent();
        list.ChooseCapitalization();
        ASSERT_EQ(list.WriteStorage(&book, kWrds, 16), 0);
    });
    cBkStorage book;
    ASSERT_EQ(book.Open(Book().c_str()), 0);
    cBkWordListStg stg(kWrds);
    ASSERT_EQ(stg.Open(&book), 0);
    EXPECT_EQ(stg.GetNumWords(), static_cast<uint32_t>(n));
    EXPECT_EQ(stg.GetWordNumWidth(), 4);
    EXPECT_TRUE(stg.HasWordNumber(65540));
    cQString w;
    ASSERT_EQ(stg.GetWord(65540, w), 0);
    EXPECT_EQ(std::string(w.GetData()), "w065540");
    ASSERT_EQ(stg.GetWord(n - 1, w), 0);
    EXPECT_EQ(std::string(w.GetData()), "w065545");
    // 65535 is all ones in two bytes, the mark for "none" at that width; here it has to come back
    // as an ordinary index. The capital W also checks that case is ignored.
    EXPECT_EQ(stg.FindWord(W("W065535"), false), 65535);
    EXPECT_NE(stg.GetWord(n, w), 0);  // past the end: empty
    EXPECT_TRUE(w.IsEmpty());
}

TEST_F(WordListStgTest, WordNumbersReadBackAtEveryWidth) {
    for (int width = 1; width <= 4; ++width) {
        SCOPED_TRACE(width);
        BuildBook(Book(), [&](cBkStorage& book) {
            cBkWordListStg stg(kWrds);
            ASSERT_EQ(stg.Create(&book), 0);
            stg.SetCharWidth(1);
            stg.SetCompTechnique(0);
            stg.SetWordNumWidth(width);
            // The table lies between the header and the words, so its size must be set before the
            // first AddWord call fixes where the words begin.
            stg.SetNumWordNumbers(3);
            stg.SetNumWords(2);
            stg.AddWord("a");
            stg.AddWord("b");
            EXPECT_EQ(stg.AddWordNumber(1), 0);
            EXPECT_EQ(stg.AddWordNumber(-1), 0);  // none, as all ones of the width
            // Read from the stream while writing; the third entry was never written.
            EXPECT_EQ(stg.GetWordNumber(0), 1);
            EXPECT_EQ(stg.GetWordNumber(1), -1);
            EXPECT_EQ(stg.GetWordNumber(2), 0);
        });
        Bytes data = StreamBytes(Book(), kWrds);
        // Entry 1 lies one width past the start of the table. Width 4 is handled apart because
        // shifting a 32-bit value by 32 is undefined; width 2 gives (1 << 16) - 1 = 0xFFFF.
        EXPECT_EQ(LEAt(data, 48 + width, width),
                  width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1);
        cBkStorage book;
        ASSERT_EQ(book.Open(Book().c_str()), 0);
        cBkWordListStg stg(kWrds);
        ASSERT_EQ(stg.Open(&book), 0);
        EXPECT_EQ(stg.GetWordNumber(0), 1);
        EXPECT_EQ(stg.GetWordNumber(1), -1);
        // An entry that was never written reads as 0, which is a valid word index, and not as -1.
        EXPECT_EQ(stg.GetWordNumber(2), 0);
        EXPECT_EQ(stg.GetWordNumber(3), -1);  // past the table
        // The argument is a word index looked for among the table's entries, not a position in the
        // table: entry 0 holds 1, and no entry holds 2.
        EXPECT_TRUE(stg.HasWordNumber(1));
        EXPECT_FALSE(stg.HasWordNumber(2));
        cQString w;
        ASSERT_EQ(stg.GetWord(1, w), 0);
        EXPECT_EQ(w, "b");
    }
}

// ---- round trips ---------------------------------------------------------------------------

TEST_F(WordListStgTest, EveryBlockSizeReadsBackEveryWord) {
    std::mt19937 rng(7);
    std::vector<std::string> words;
    // The 0xFF stem is split into two literals because a hex escape would swallow the 'b' as
    // another digit. The empty stem supplies very short words.
    const char* stems[] = {"bless",
                           "blessed",
                           "blessing",
                           "bread",
                           "break",
                           "\xC3\xA9lan",
                           "\xFF"
                           "bless",
                           ""};
    for (int i = 0; i < 400; ++i) {
        std::string w = stems[rng() % 8];
        int extra = static_cast<int>(rng() % 20);
        // Three letters and up to 19 of them give many long shared beginnings, and also tails that
        // pass the 15-byte limit of a coded record.
        for (int k = 0; k < extra; ++k) w += static_cast<char>('a' + rng() % 3);
        words.push_back(w);
    }
    words.push_back(std::string(150, 'z'));  // a whole coded word past 99 bytes
    std::sort(words.begin(), words.end());
    // std::unique removes only equal neighbours, so the sort has to come first.
    words.erase(std::unique(words.begin(), words.end()), words.end());
    // 0 selects technique 0, 15 to 17 lie around the four-bit limit, and 100 is the largest block
    // size that Open accepts.
    for (int mod : {0, 1, 2, 3, 8, 15, 16, 17, 100}) {
        SCOPED_TRACE(mod);
        BuildBook(Book(), [&](cBkStorage& book) { WriteList(book, words, mod); });
        std::vector<std::string> back = ReadAll(Book());
        ASSERT_EQ(back.size(), words.size());
        for (size_t i = 0; i < words.size(); ++i) {
            // Heads come back cut to 99 bytes and other words whole. The test for mod <= 1 comes
            // first, so the remainder is never taken with a divisor of 0.
            bool head = mod <= 1 || i % mod == 0;
            std::string want = head ? words[i].substr(0, 99) : words[i];
            EXPECT_EQ(back[i], want) << i;
        }
    }
}

TEST_F(WordListStgTest, WideWordsAndTheOldCanonicalByte) {
    BuildBook(Book(), [](cBkStorage& book) {
        WriteList(book,
                  {"gr\xC3\xA2"
                   "ce",
                   "\xFFgrace", "\x9Fold"},
                  2);
    });
    cBkStorage book;
    ASSERT_EQ(book.Open(Book().c_str()), 0);
    cBkWordListStg stg(kWrds);
    ASSERT_EQ(stg.Open(&book), 0);
    cQString16 w;
    ASSERT_EQ(stg.GetWordWide(0, w), 0);
    EXPECT_EQ(w, W("grâce"));
    ASSERT_EQ(stg.GetWordWide(1, w), 0);
    cQString16 canonical;
    // The byte 0xFF cannot occur in UTF-8, so this unit is appended by hand; the wide read turns
    // the leading 0xFF into 0xFFFF.
    canonical += static_cast<unsigned short>(0xFFFF);
    canonical += W("grace");
    EXPECT_EQ(w, canonical);
    cQString bytes;
    ASSERT_EQ(stg.GetWord(2, bytes), 0);
    EXPECT_EQ(std::string(bytes.GetData()), "\xFFold");  // 159 is read as 255
}

// ---- searching ------------------------------------------------------------------------------

class WordListSearchTest : public WordListStgTest {
protected:
    void SetUp() override {
        // Blocks of three put a block start at indexes 0, 3, 6 and 9, so the expected hits fall
        // both on heads and on coded words.
        BuildBook(Book(), [&](cBkStorage& book) { WriteList(book, kWords, 3); });
        ASSERT_EQ(book.Open(Book().c_str()), 0);
        ASSERT_EQ(stg.Open(&book), 0);
    }
    // The order ignores case, with "Blessing" between "blessed" and "blest"; the indexes expected
    // in the search tests are positions in this list.
    const std::vector<std::string> kWords = {"Aaron", "bless", "blessed", "Blessing",    "blest",
                                             "bread", "break", "cafe",    "caf\xC3\xA9", "zion"};
    cBkStorage book;
    cBkWordListStg stg{kWrds};
};

TEST_F(WordListSearchTest, FindWordExactAndByPrefix) {
    // A prefix search returns the first word that begins with the text: "BLE" fits words 1 to 4
    // and gives 1, and an empty text fits word 0. An exact search for "bles" finds nothing
    // although longer words begin with it.
    struct Case {
        const char* text;
        bool prefix;
        int index;
    } cases[] = {
        {"aaron", false, 0}, {"BLESSING", false, 3}, {"zion", false, 9},  {"bles", false, -1},
        {"café", false, 8},  {"zz", false, -1},      {"", true, 0},       {"bless", true, 1},
        {"BLE", true, 1},    {"blessi", true, 3},    {"bre", true, 5},    {"c", true, 7},
        {"z", true, 9},      {"blz", true, -1},      {"zionx", true, -1}, {"a", true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stg.FindWord(W(c.text), c.prefix), c.index) << c.text << " " << c.prefix;
}

TEST_F(WordListSearchTest, WildcardSearches) {
    struct Case {
        const char* pattern;
        int first;
        std::vector<int> all;  // the first and the walk on from it
    } cases[] = {
        {"bless*", 1, {1, 2, 3}}, {"BLESS*", 1, {1, 2, 3}}, {"bl?st", 4, {4}},
        {"b?ss", -1, {}},         {"br*", 5, {5, 6}},       {"*d", 2, {2, 5}},
        {"caf?", 7, {7, 8}},      {"bless", 1, {1}},  // no wildcard: an exact search, and no walk
        {"-b*", 0, {0, 7, 8, 9}}, {"zz*", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const cQString16 pattern = W(c.pattern);
        EXPECT_EQ(stg.FindWordWildcard(pattern), c.first);
        std::vector<int> all;
        // Each call resumes after n and returns -1 when no match is left, which ends the loop; a
        // first result of -1 leaves the list empty.
        for (int n = c.first; n >= 0; n = stg.FindNextWildcardMatch(pattern, n)) all.push_back(n);
        EXPECT_EQ(all, c.all);
    }
    // A literal prefix ends the walk at the first word without it, so a walk
    // from the start stops at once; a pattern starting with a wildcard, or a
    // negated one, scans every word.
    EXPECT_EQ(stg.FindNextWildcardMatch(W("bless*"), -1), -1);
    // The walk resumes at word 5, "bread", which lacks "bl", so it ends there without looking
    // further.
    EXPECT_EQ(stg.FindNextWildcardMatch(W("bl*"), 4), -1);
    EXPECT_EQ(stg.FindNextWildcardMatch(W("*on"), -1), 0);
    EXPECT_EQ(stg.FindNextWildcardMatch(W("*on"), 0), 9);
    EXPECT_EQ(stg.FindNextWildcardMatch(W("bless"), -1), -1);
}

// ---- damaged lists ---------------------------------------------------------------------------

TEST_F(WordListStgTest, DamagedListsGiveErrorsNotCrashes) {
    // Stream layout: header; word numbers at 48 (1, none); head "abc" at 52;
    // at 56 the whole word "abcdefghijklmnopqrstu" (0, 21 bytes, NUL at 78);
    // head "q" at 79; block index {52, 79} at 81.
    const size_t data = 32;  // the stream's first byte in the file
    struct Case {
        const char* name;
        size_t at;
        Bytes bytes;
        // Open checks the header fields and the index bounds. Damage inside records or index
        // entries, or a word count that is too high, gets past it and must surface in GetWord.
        bool opens;
    } cases[] = {
        {"block size 0", 6, {0}, false},
        {"block size 101", 6, {101}, false},
        {"technique 2", 4, {2}, false},
        {"word-number table past the end", 44, {0xF0, 0xFF}, false},
        {"word-number width 0", 5, {0}, false},
        {"block index past the end", 8, {0xF0, 0xFF}, false},
        {"more words than blocks", 0, {200}, true},
        {"a whole word without its NUL", 78, {'v'}, true},
        {"a head longer than the stream", 79, {0x70}, true},
        {"a block offset past the end", 82, {0xFE}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildBook(Book(), [](cBkStorage& book) {
            cBkWordListStg stg(kWrds);
            ASSERT_EQ(stg.Create(&book), 0);
            stg.SetCharWidth(1);
            stg.SetCompTechnique(1);
            stg.SetIndexMod(2);
            stg.SetWordNumWidth(2);
            stg.SetNumWordNumbers(2);
            stg.SetNumWords(3);
            stg.AddWord("abc");
            // This word shares 3 bytes with "abc" and has 18 of its own, over the limit of 15, so
            // it is stored whole with the NUL that one case overwrites.
            stg.AddWord("abcdefghijklmnopqrstu");
            stg.AddWord("q");
            stg.AddWordNumber(1);
            stg.AddWordNumber(-1);
        });
        Bytes file = ReadFileBytes(Book());
        // The patch offsets are fixed numbers, so these two checks stop the test if the layout
        // they rely on has moved.
        ASSERT_EQ(file.size(), data + 83);
        ASSERT_EQ(file[data + 78], 0);
        for (size_t i = 0; i < c.bytes.size(); ++i) file.at(data + c.at + i) = c.bytes[i];
        WriteFileBytes(Book(), file);

        cBkStorage book;
        ASSERT_EQ(book.Open(Book().c_str()), 0);
        cBkWordListStg stg(kWrds);
        int code = stg.Open(&book);
        if (!c.opens) {
            EXPECT_EQ(code, kBkErrPastEnd);
            continue;
        }
        ASSERT_EQ(code, 0);
        // No damage that lets the list open touches the word-number table, so its entries must
        // still read correctly.
        EXPECT_EQ(stg.GetWordNumber(0), 1);
        EXPECT_EQ(stg.GetWordNumber(1), -1);
        bool failed = false;
        for (uint32_t i = 0; i < stg.GetNumWords(); ++i) {
            cQString w;
            // GetWord stands left of the || so that it runs for each index, also after an earlier
            // failure; the other order would skip the remaining words.
            failed = stg.GetWord(i, w) != 0 || failed;
        }
        EXPECT_TRUE(failed);
        // The results are ignored: on damaged records the searches only have to return.
        stg.FindWord(W("m"), false);
        stg.FindWordWildcard(W("*"));
    }
}

}  // namespace

// Word lists and concordances against tests/data/bookformat/lists.cvm, which
// an independent encoder (make_golden.py) wrote from the layouts: every kind
// of front-coded record, a list stored whole, a named list; coded rows (dense,
// sparse, a span of 65,535) and raw rows. The C++ writers must produce the
// same bytes, and the readers must give back every word and row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bookformat/BkConcordStg.h"
#include "bookformat/BkWordListStg.h"
#include "classlib/QBitArray.h"
#include "tests/bookformat/BookStreams.h"

namespace {

// The lists of make_golden.py.
std::vector<std::string> ListWords() {
    // The 13 entries are in stored order and later tests use their indexes: with an index step of
    // 4, entries 0, 4, 8 and 12 head a block. The last literal is split because 'e' is a hex
    // digit, so "\xFFe" would be read as one escape.
    return {"",
            "a",
            "abandon",
            "abandoned",
            "abandonedness-of-the-long-word",
            "abandonedness-of-the-long-words",
            "abc",
            "abd",
            std::string(120, 'b'),
            std::string(120, 'b') + "c",
            "be",
            "\xC3\xA9t\xC3\xA9",
            "\xFF"
            "ete"};
}
const std::vector<std::string> kPuncWords = {",", ".", ";", "..."};
const std::vector<std::string> kNamedWords = {"blue", "green", "red"};

// Values within a row ascend, because ExpectRows compares them with set bits read from low to
// high. All fit two bytes, 65534 being the largest.
std::vector<std::vector<uint32_t>> ConcRows() {
    std::vector<uint32_t> hundred;
    for (uint32_t v = 1; v <= 100; ++v) hundred.push_back(v);
    return {{},
            {5},
            {5, 9},
            {10, 12, 13, 20},
            hundred,
            {3, 1000, 5000, 20000, 65000},
            {0, 1, 2, 65534}};
}
// These need three-byte values: 70000 is too big for two bytes, and 16777215 is the most three can
// hold.
const std::vector<std::vector<uint32_t>> kNamedRows = {{7}, {1, 2, 3, 4, 5, 70000}, {16777215}};

// Widths and both counts are set before the first word, and the numbers follow the words. An index
// step of 1 selects technique 0, any other step technique 1. The helper returns void because
// ASSERT macros need that; a failed one leaves this helper, not the calling test.
void WriteList(cBkWordListStg& stg, const std::vector<std::string>& words, int indexMod,
               const std::vector<int32_t>& numbers, int numberWidth) {
    ASSERT_EQ(stg.SetCompTechnique(indexMod == 1 ? 0 : 1), 0);
    ASSERT_EQ(stg.SetIndexMod(indexMod), 0);
    ASSERT_EQ(stg.SetWordNumWidth(numberWidth), 0);
    ASSERT_EQ(stg.SetCharWidth(1), 0);
    stg.SetNumWordNumbers(static_cast<uint32_t>(numbers.size()));
    ASSERT_EQ(stg.SetNumWords(static_cast<uint32_t>(words.size())), 0);
    for (const std::string& w : words) {
        cQString word;
        word.Append(w.data(), static_cast<int>(w.size()));
        ASSERT_EQ(stg.AddWord(word), 0);
    }
    for (int32_t v : numbers) ASSERT_EQ(stg.AddWordNumber(v), 0);
}

void WriteRows(cBkConcordStg& stg, const std::vector<std::vector<uint32_t>>& rows, int technique,
               int valueWidth, int countWidth) {
    ASSERT_EQ(stg.SetConcCompTechnique(technique), 0);
    ASSERT_EQ(stg.SetValueWidth(valueWidth), 0);
    ASSERT_EQ(stg.SetCountWidth(countWidth), 0);
    ASSERT_EQ(stg.SetNumRows(static_cast<uint32_t>(rows.size())), 0);
    for (const auto& row : rows) {
        Bytes values;
        // Packs each value low byte first, so 70000 at width 3 becomes 70 11 01 in hex. WriteRow
        // is then given the number of values, not of bytes.
        for (uint32_t v : row)
            for (int i = 0; i < valueWidth; ++i)
                values.push_back(static_cast<uint8_t>(v >> (8 * i)));
        ASSERT_EQ(stg.WriteRow(static_cast<uint32_t>(row.size()), values.data()), 0);
    }
}

TEST(BkListLayout, WritersMatchTheGoldenFile) {
    ScratchDir dir;
    const std::string path = dir / "Book.cvm";
    // The inner scopes destroy each list or concordance object before the next stream is created.
    BuildBook(path, [](cBkStorage& book) {
        {
            cBkWordListStg words(kBkTag("WRDS"));
            ASSERT_EQ(words.Create(&book), 0);
            WriteList(words, ListWords(), 4, {8, -1, 0}, 2);
        }
        {
            cBkWordListStg punc(kBkTag("PUNC"));
            ASSERT_EQ(punc.Create(&book), 0);
            WriteList(punc, kPuncWords, 1, {}, 2);
        }
        {
            cBkWordListStg named(0);
            ASSERT_EQ(named.CreateNamed("colourWL", &book), 0);
            WriteList(named, kNamedWords, 2, {2}, 4);
        }
        {
            cBkConcordStg conc(kBkTag("CONC"));
            ASSERT_EQ(conc.Create(&book), 0);
            WriteRows(conc, ConcRows(), 1, 2, 2);
        }
        cBkConcordStg named(0);
        ASSERT_EQ(named.CreateNamed("colourCONC", &book), 0);
        WriteRows(named, kNamedRows, 0, 3, 4);
    });
    // The whole file is compared, so the storage around the streams must match as well as their
    // contents.
    EXPECT_EQ(ReadFileBytes(path), Golden("lists.cvm"));
}

void ExpectWords(cBkWordListStg& stg, const std::vector<std::string>& words) {
    ASSERT_EQ(stg.GetNumWords(), words.size());
    for (uint32_t n = 0; n < words.size(); ++n) {
        cQString word;
        ASSERT_EQ(stg.GetWord(n, word), 0) << n;
        EXPECT_EQ(std::string(word.GetData(), word.GetLength()), words[n]) << n;
    }
}

// Checks each row as a bit set, by its count alone and as raw bytes. The sections argument must
// exceed the largest value in the rows, since values are used as bit positions.
void ExpectRows(cBkConcordStg& stg, const std::vector<std::vector<uint32_t>>& rows,
                unsigned sections) {
    ASSERT_EQ(stg.GetNumRows(), rows.size());
    // One bit array serves all rows, so ReadRowBits must clear what the last row left: a stale 5
    // from {5, 9} would show up in {10, 12, 13, 20}.
    cQBitArray bits(sections);
    for (uint32_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        // No row has 99 values, so a count left unwritten fails the check, even for the empty row.
        uint32_t count = 99;
        ASSERT_EQ(stg.ReadRowBits(i, &count, &bits), 0);
        EXPECT_EQ(count, rows[i].size());
        std::vector<uint32_t> set;
        for (int b = bits.FindNext(-1, 1); b >= 0; b = bits.FindNext(b, 1))
            set.push_back(static_cast<uint32_t>(b));
        EXPECT_EQ(set, rows[i]);
        EXPECT_EQ(stg.GetRowCount(i), rows[i].size());
        const int vw = stg.GetValueWidth();
        // The spare byte keeps the buffer from being empty for a row with no values; four two-byte
        // values get 9 bytes.
        std::vector<uint8_t> buffer(rows[i].size() * vw + 1);
        uint32_t size = static_cast<uint32_t>(buffer.size());
        ASSERT_EQ(stg.ReadRowBytes(i, &count, &size, buffer.data()), 0);
        for (size_t k = 0; k < rows[i].size(); ++k)
            EXPECT_EQ(LEAt(Bytes(buffer.begin(), buffer.end()), k * vw, vw), rows[i][k]) << k;
    }
}

TEST(BkListLayout, GoldenFileReadsBack) {
    ScratchDir dir;
    const std::string path = dir / "Book.cvm";
    WriteFileBytes(path, Golden("lists.cvm"));
    cBkStorage book;
    ASSERT_EQ(book.Open(path.c_str()), 0);

    cBkWordListStg words(kBkTag("WRDS"));
    ASSERT_EQ(words.Open(&book), 0);
    EXPECT_EQ(words.GetIndexMod(), 4);
    // A block head keeps its first 99 bytes only.
    std::vector<std::string> stored = ListWords();
    // Entry 8 is a head (8 = 2 * 4), so its 120 letters come back as 99. Entry 9 is not, and its
    // 121 bytes are expected whole.
    stored[8].resize(99);
    ExpectWords(words, stored);
    EXPECT_EQ(words.GetWordNumber(0), 8);
    // The number was stored in two bytes, so it must be sign-extended on reading or it would come
    // back as 65535.
    EXPECT_EQ(words.GetWordNumber(1), -1);
    EXPECT_EQ(words.GetWordNumber(2), 0);
    cQString16 wide;
    ASSERT_EQ(words.GetWordWide(12, wide), 0);  // the canonical entry
    // The single byte 0xFF widens to the one unit 0xFFFF, and "ete" adds three more.
    EXPECT_EQ(wide.GetLength(), 4);
    EXPECT_EQ(wide.GetData()[0], 0xFFFF);
    cQString16 be;
    be.SetFromUTF8("BE");
    // With false, the upper-case query matches the stored "be".
    EXPECT_EQ(words.FindWord(be, false), 10);
    cQString16 aban;
    aban.SetFromUTF8("abandoned");
    // Entry 2 is a prefix of this word and entry 4 extends it, so the search must settle on the
    // full word between them.
    EXPECT_EQ(words.FindWord(aban, true), 3);
    EXPECT_EQ(words.GetDamage().code, 0);

    cBkWordListStg punc(kBkTag("PUNC"));
    ASSERT_EQ(punc.Open(&book), 0);
    EXPECT_EQ(punc.GetCompTechnique(), 0);
    ExpectWords(punc, kPuncWords);
    cBkWordListStg named(0);
    // The stream was created as "colourWL", so this open succeeds only if names are matched
    // without regard to case.
    ASSERT_EQ(named.OpenNamed(&book, "COLOURwl"), 0);
    ExpectWords(named, kNamedWords);
    EXPECT_EQ(named.GetWordNumber(0), 2);

    cBkConcordStg conc(kBkTag("CONC"));
    ASSERT_EQ(conc.Open(&book), 0);
    ExpectRows(conc, ConcRows(), 65536);
    cBkConcordStg rows(0);
    ASSERT_EQ(rows.OpenNamed(&book, "colourCONC"), 0);
    EXPECT_EQ(rows.GetConcCompTechnique(), 0);
    // One more than the largest value, 16777215, so that its bit still fits.
    ExpectRows(rows, kNamedRows, 16777216);
}

}  // namespace

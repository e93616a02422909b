#include "bookformat/Concordance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bookformat/BkConcordStg.h"
#include "classlib/QBitArray.h"
#include "tests/bookformat/BookStreams.h"

namespace {

using Row = std::vector<uint32_t>;

const uint32_t kConc = kBkTag("CONC");

// ---- an independent encoder, from the textbook definition -------------------

void PutBits(std::vector<int>& bits, uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bits.push_back(static_cast<int>((value >> i) & 1));
}

// Golomb code of x >= 0 with parameter m: the quotient x / m in unary (that
// many ones and a zero), then the remainder in truncated binary: with
// k = ceil(log2 m) and u = 2^k - m, a remainder below u takes k - 1 bits, any
// other is written as remainder + u in k bits.
void Golomb(std::vector<int>& bits, uint64_t x, uint64_t m) {
    for (uint64_t q = x / m; q > 0; --q) bits.push_back(1);
    bits.push_back(0);
    uint64_t r = x % m;
    int k = 0;
    while ((uint64_t{1} << k) < m) ++k;
    uint64_t u = (uint64_t{1} << k) - m;
    if (r < u)
        PutBits(bits, r, k - 1);
    else
        PutBits(bits, r + u, k);
}

// The parameter the format asks for: about 0.69 x the mean gap, at least 1.
uint64_t ParameterFor(uint64_t n, uint64_t span) {
    if (n * 100 > span * 69) return 1;
    uint64_t b = span * 69 / (n * 100);
    return b < 1 ? 1 : b;
}

void PutLE(Bytes& out, uint64_t v, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The record of one row: count; raw values for fewer than three; else span,
// first value and the gaps v[k] - v[k-1] for k = 1 .. n - 2, each coded as
// gap - 1, the bits packed most significant first and padded with zeros.
Bytes ExpectedRecord(const Row& row, int countWidth, int valueWidth) {
    Bytes out;
    PutLE(out, row.size(), countWidth);
    if (row.size() < 3) {
        for (uint32_t v : row) PutLE(out, v, valueWidth);
        return out;
    }
    uint64_t span = uint64_t{row.back()} - row.front() + 1;
    PutLE(out, span, countWidth);
    PutLE(out, row.front(), valueWidth);
    uint64_t m = ParameterFor(row.size(), span);
    std::vector<int> bits;
    for (size_t k = 1; k + 1 < row.size(); ++k) Golomb(bits, row[k] - row[k - 1] - 1, m);
    for (size_t i = 0; i < bits.size(); i += 8) {
        uint8_t byte = 0;
        for (size_t j = 0; j < 8; ++j)
            if (i + j < bits.size() && bits[i + j]) byte |= static_cast<uint8_t>(0x80 >> j);
        out.push_back(byte);
    }
    return out;
}

// Where the packed index of a concordance begins: the start of its first
// non-empty width group.
size_t IndexStart(const Bytes& data) {
    for (int w = 0; w < 4; ++w)
        if (LEAt(data, 24 + 4 * w, 4) != 0) return LEAt(data, 8 + 4 * w, 4);
    return data.size();
}

// ---- fixtures ----------------------------------------------------------------

class ConcordanceTest : public ::testing::Test {
protected:
    std::string Book() const { return dir / "book.cvm"; }

    void StoreRows(const std::vector<Row>& rows) {
        BuildBook(Book(), [&](cBkStorage& book) {
            cConcordance conc(static_cast<int>(rows.size()));
            for (size_t k = 0; k < rows.size(); ++k)
                for (uint32_t v : rows[k])
                    ASSERT_TRUE(conc.Add(static_cast<int>(k), static_cast<int>(v)));
            ASSERT_EQ(conc.Store(&book, kConc), 0);
        });
    }

    // Every row read back both ways equals what was stored.
    void ExpectRowsReadBack(const std::vector<Row>& rows) {
        cBkStorage book;
        ASSERT_EQ(book.Open(Book().c_str()), 0);
        cBkConcordStg stg(kConc);
        ASSERT_EQ(stg.Open(&book), 0);
        ASSERT_EQ(stg.GetNumRows(), rows.size());
        uint32_t largest = 0;
        for (const Row& r : rows)
            for (uint32_t v : r) largest = std::max(largest, v);
        for (size_t k = 0; k < rows.size(); ++k) {
            const Row& row = rows[k];
            EXPECT_EQ(stg.GetRowCount(static_cast<uint32_t>(k)), row.size());
            const int vw = stg.GetValueWidth();
            uint32_t count = 0, size = static_cast<uint32_t>(row.size() * vw);
            Bytes buffer(size + 1, 0xEE);
            ASSERT_EQ(stg.ReadRowBytes(static_cast<uint32_t>(k), &count, &size, buffer.data()), 0);
            ASSERT_EQ(count, row.size());
            Row got;
            for (size_t i = 0; i < row.size(); ++i) got.push_back(LEAt(buffer, i * vw, vw));
            EXPECT_EQ(got, row) << "row " << k;
            EXPECT_EQ(buffer.back(), 0xEE) << "wrote past the row";

            cQBitArray bits(largest + 1);
            ASSERT_EQ(stg.ReadRowBits(static_cast<uint32_t>(k), &count, &bits), 0);
            Row set;
            for (int p = bits.FindNext(-1, 1); p >= 0; p = bits.FindNext(p, 1))
                set.push_back(static_cast<uint32_t>(p));
            EXPECT_EQ(set, row) << "row " << k;
        }
    }

    ScratchDir dir;
};

// ---- golden records -------------------------------------------------------------

TEST_F(ConcordanceTest, WorkedExamplesAreStoredByteForByte) {
    Row hundred;
    for (uint32_t v = 1; v <= 100; ++v) hundred.push_back(v);
    Bytes hundredRecord = {100, 0, 100, 0, 1, 0};           // count, span 100, first 1
    hundredRecord.resize(hundredRecord.size() + 13, 0x00);  // 98 gaps of one 0 bit each

    struct Case {
        const char* name;
        Row row;
        Bytes record;
    } cases[] = {
        {"one value is raw", {5}, {1, 0, 5, 0}},
        {"two values are raw", {5, 9}, {2, 0, 5, 0, 9, 0}},
        // n 4, span 11, first 10; gaps 2 and 1 with b = 1: bits 1 0 0.
        {"four values with b = 1", {10, 12, 13, 20}, {4, 0, 11, 0, 10, 0, 0x80}},
        {"a hundred consecutive values", hundred, hundredRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreRows({c.row});
        Bytes data = StreamBytes(Book(), kConc);
        ASSERT_GE(data.size(), 40u);
        EXPECT_EQ(LEAt(data, 0, 4), 1u);  // rows
        EXPECT_EQ(data[4], 1);            // coded
        EXPECT_EQ(data[5], 2);            // value width
        EXPECT_EQ(data[6], 0);            // key source
        EXPECT_EQ(data[7], 2);            // count width
        EXPECT_EQ(Slice(data, 40, c.record.size()), c.record);
        // The row index follows: one 1-byte entry, the row's offset 40.
        EXPECT_EQ(LEAt(data, 8, 4), 40 + c.record.size());
        EXPECT_EQ(LEAt(data, 24, 4), 1u);
        EXPECT_EQ(data.size(), 40 + c.record.size() + 1);
        EXPECT_EQ(data.back(), 40);
        ExpectRowsReadBack({c.row});
    }
}

// ---- coding against the textbook encoder ------------------------------------------

// n values from first to last, spread at random but strictly ascending.
Row Spread(std::mt19937& rng, uint32_t n, uint32_t first, uint32_t last) {
    std::vector<uint32_t> pool;
    for (uint32_t v = first + 1; v < last; ++v) pool.push_back(v);
    std::shuffle(pool.begin(), pool.end(), rng);
    Row row = {first};
    row.insert(row.end(), pool.begin(), pool.begin() + (n - 2));
    row.push_back(last);
    std::sort(row.begin(), row.end());
    return row;
}

TEST_F(ConcordanceTest, RowsMatchTheTextbookGolombCode) {
    std::mt19937 rng(20240611);
    struct Case {
        const char* name;
        Row row;
        uint64_t b;  // the parameter the row must be coded with
    };
    std::vector<Case> cases = {
        {"n 1", {42}, 0},
        {"n 2", {42, 99}, 0},
        {"n 3 dense, b 1", {7, 8, 9}, 1},
        {"n 3 one gap", {7, 20, 30}, ParameterFor(3, 24)},
        {"b 2", Spread(rng, 10, 100, 129), 2},
        {"b 3", Spread(rng, 10, 100, 144), 3},
        {"b 4", Spread(rng, 10, 100, 157), 4},
        {"b large", {7, 30007, 60006}, 13800},
        {"b 1 with one long gap",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27},
         1},
    };
    for (int i = 0; i < 12; ++i) {
        std::uniform_int_distribution<uint32_t> count(3, 400), start(0, 5000), width(0, 60000);
        uint32_t n = count(rng);
        uint32_t first = start(rng);
        uint32_t last = first + n - 1 + width(rng) % (n * (1 + i * 7));
        cases.push_back({"random", Spread(rng, n, first, last), 0});
    }
    for (const Case& c : cases) {
        if (c.b != 0 && c.row.size() >= 3) {
            ASSERT_EQ(ParameterFor(c.row.size(), c.row.back() - c.row.front() + 1), c.b) << c.name;
        }
    }

    // All rows in one concordance: the records follow the header in row order.
    std::vector<Row> rows;
    for (const Case& c : cases) rows.push_back(c.row);
    StoreRows(rows);
    Bytes data = StreamBytes(Book(), kConc);
    ASSERT_EQ(data[5], 2);
    ASSERT_EQ(data[7], 2);
    size_t at = 40;
    for (size_t k = 0; k < cases.size(); ++k) {
        Bytes want = ExpectedRecord(cases[k].row, 2, 2);
        EXPECT_EQ(Slice(data, at, want.size()), want) << cases[k].name << " (row " << k << ")";
        at += want.size();
    }
    EXPECT_EQ(IndexStart(data), at) << "the row index starts after the last row";
    ExpectRowsReadBack(rows);
}

TEST_F(ConcordanceTest, WidthsFollowTheLargestValueTheLongestRowAndTheWidestSpan) {
    Row longRow;
    for (uint32_t v = 0; v < 65536; ++v) longRow.push_back(v);
    struct Case {
        const char* name;
        std::vector<Row> rows;
        int valueWidth;
        int countWidth;
    } cases[] = {
        {"span 65,535 fits two bytes", {{0, 1, 65534}}, 2, 2},
        {"span 65,536 needs the wide count", {{0, 1, 65535}}, 2, 4},
        {"a wide span in a raw row does not count", {{0, 70000}, {1, 2, 3}}, 3, 2},
        {"value 16,777,215 takes three bytes", {{16777215}}, 3, 2},
        {"value 16,777,216 takes four bytes", {{1, 16777216}}, 4, 2},
        {"a row of 65,536 values", {longRow}, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreRows(c.rows);
        Bytes data = StreamBytes(Book(), kConc);
        ASSERT_GE(data.size(), 40u);
        EXPECT_EQ(data[5], c.valueWidth);
        EXPECT_EQ(data[7], c.countWidth);
        Bytes want = ExpectedRecord(c.rows[0], c.countWidth, c.valueWidth);
        EXPECT_EQ(Slice(data, 40, want.size()), want);
        ExpectRowsReadBack(c.rows);
    }
}

// ---- building rows ----------------------------------------------------------------

TEST(Concordance, AddKeepsRowsStrictlyAscending) {
    cConcordance conc(3);
    struct Step {
        int row, value;
        bool taken;
    } steps[] = {
        {0, 5, true},   {0, 5, false},  // the same section twice in a row
        {0, 7, true},   {0, 5, false},  // a section below the last one
        {0, 9, true},   {1, 0, true},  {1, 0, false},
        {2, 4, true},   {3, 1, false},  // row past the last one
        {-1, 1, false},                 // negative row
        {2, -3, false},                 // negative section
    };
    for (const Step& s : steps)
        EXPECT_EQ(conc.Add(s.row, s.value), s.taken) << s.row << "," << s.value;
    EXPECT_EQ(conc.GetNumRows(), 3);
    ASSERT_EQ(conc.GetRowLength(0), 3);
    EXPECT_EQ(conc.GetRow(0)[0], 5u);
    EXPECT_EQ(conc.GetRow(0)[1], 7u);
    EXPECT_EQ(conc.GetRow(0)[2], 9u);
    EXPECT_EQ(conc.GetRowLength(1), 1);
    EXPECT_EQ(conc.GetLongestRow(), 3);
    EXPECT_EQ(conc.GetLargestValue(), 9u);
    EXPECT_EQ(conc.GetRow(5), nullptr);
}

// Values posted as a build posts them, in section order scattered over the
// rows, for rows whose lengths end inside and at the edges of the chunks that
// hold them, and enough of them to fill several of the blocks chunks are cut
// from: every row reads back whole and ascending, in memory and stored.
TEST_F(ConcordanceTest, InterleavedPostingsReadBackAsTheirRows) {
    const std::vector<uint32_t> lengths = {0,    1,  2,  3,     4,   9,   10,  11,  24,   25,
                                           26,   56, 57, 58,    120, 121, 122, 500, 1000, 3,
                                           7777, 1,  0,  40000, 12,  63,  64,  65};
    std::vector<Row> rows(lengths.size());
    std::mt19937 rng(7);
    cConcordance conc(static_cast<int>(rows.size()));
    // Section s posts to every row that still wants values, in a shuffled
    // order, sometimes twice (the second is refused).
    std::vector<int> order(rows.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
    for (int section = 0; section < 40000; ++section) {
        std::shuffle(order.begin(), order.end(), rng);
        for (int k : order) {
            if (rows[k].size() >= lengths[k]) continue;
            // Long rows take every section, short ones are spread out.
            if (lengths[k] < 40000 && rng() % 64 != 0) continue;
            ASSERT_TRUE(conc.Add(k, section));
            rows[k].push_back(static_cast<uint32_t>(section));
            if (rng() % 5 == 0) {
                EXPECT_FALSE(conc.Add(k, section));
            }
        }
    }
    for (size_t k = 0; k < rows.size(); ++k) {
        ASSERT_EQ(conc.GetRowLength(static_cast<int>(k)), static_cast<int>(rows[k].size()));
        const uint32_t* got = conc.GetRow(static_cast<int>(k));
        if (rows[k].empty()) {
            EXPECT_EQ(got, nullptr);
            continue;
        }
        EXPECT_EQ(Row(got, got + rows[k].size()), rows[k]) << "row " << k;
    }
    size_t longest = 0;
    for (const Row& r : rows) longest = std::max(longest, r.size());
    EXPECT_EQ(conc.GetLongestRow(), static_cast<int>(longest));
    BuildBook(Book(), [&](cBkStorage& book) { ASSERT_EQ(conc.Store(&book, kConc), 0); });
    ExpectRowsReadBack(rows);
}

TEST_F(ConcordanceTest, EmptyRowsAndANamedConcordance) {
    BuildBook(Book(), [&](cBkStorage& book) {
        cConcordance conc(4);
        conc.Add(1, 3);
        conc.Add(1, 8);
        conc.Add(1, 9);
        ASSERT_EQ(conc.StoreNamed(&book, "strongsCONC"), 0);
    });
    cBkStorage book;
    ASSERT_EQ(book.Open(Book().c_str()), 0);
    cBkConcordStg stg(0);
    ASSERT_EQ(stg.OpenNamed(&book, "STRONGSconc"), 0);
    ASSERT_EQ(stg.GetNumRows(), 4u);
    uint32_t count = 9, size = 0;
    EXPECT_EQ(stg.ReadRowBytes(0, &count, &size, nullptr), 0);
    EXPECT_EQ(count, 0u);
    cQBitArray bits(16);
    EXPECT_EQ(stg.ReadRowBits(1, &count, &bits), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(bits.CountBits(1), 3);
    EXPECT_TRUE(bits.GetBit(3) && bits.GetBit(8) && bits.GetBit(9));
    EXPECT_EQ(stg.GetRowCount(3), 0u);
    EXPECT_EQ(stg.GetRowCount(4), 0u);  // past the last row
}

// ---- reading ----------------------------------------------------------------------

TEST_F(ConcordanceTest, ReadRowBytesReportsTheSizeItNeeds) {
    StoreRows({{3, 4, 9}});
    cBkStorage book;
    ASSERT_EQ(book.Open(Book().c_str()), 0);
    cBkConcordStg stg(kConc);
    ASSERT_EQ(stg.Open(&book), 0);
    uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    uint32_t count = 0, size = sizeof buffer;
    EXPECT_EQ(stg.ReadRowBytes(0, &count, &size, buffer), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(size, 6u);
    for (uint8_t b : buffer) EXPECT_EQ(b, 0xEE);
    EXPECT_NE(stg.ReadRowBytes(1, &count, &size, buffer), 0);  // past the last row
}

TEST_F(ConcordanceTest, ValuesPastTheBitArrayAreIgnored) {
    StoreRows({{2, 6, 11, 40}});
    cBkStorage book;
    ASSERT_EQ(book.Open(Book().c_str()), 0);
    cBkConcordStg stg(kConc);
    ASSERT_EQ(stg.Open(&book), 0);
    cQBitArray bits(12);
    bits.SetBit(0);
    uint32_t count = 0;
    EXPECT_EQ(stg.ReadRowBits(0, &count, &bits), 0);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(bits.CountBits(1), 3);
    EXPECT_FALSE(bits.GetBit(0));  // cleared first
    cQBitArray none;
    EXPECT_NE(stg.ReadRowBits(0, &count, &none), 0);
    EXPECT_NE(stg.ReadRowBits(0, &count, nullptr), 0);
}

TEST_F(ConcordanceTest, RowsPastTheDeclaredNumberAreIgnored) {
    BuildBook(Book(), [&](cBkStorage& book) {
        cBkConcordStg stg(kConc);
        ASSERT_EQ(stg.Create(&book), 0);
        stg.SetValueWidth(2);
        stg.SetNumRows(2);
        const uint8_t row[] = {1, 0, 2, 0, 3, 0};
        EXPECT_EQ(stg.WriteRow(3, row), 0);
        EXPECT_EQ(stg.WriteRow(1, row), 0);
        EXPECT_EQ(stg.WriteRow(2, row), 0);  // a third row: ignored
        EXPECT_EQ(stg.GetRowsWritten(), 2u);
        const uint8_t descending[] = {3, 0, 2, 0, 1, 0};
        EXPECT_EQ(stg.WriteRow(3, descending), 0);  // still ignored: all rows written
    });
    cBkStorage book;
    ASSERT_EQ(book.Open(Book().c_str()), 0);
    cBkConcordStg stg(kConc);
    ASSERT_EQ(stg.Open(&book), 0);
    EXPECT_EQ(stg.GetRowCount(0), 3u);
    EXPECT_EQ(stg.GetRowCount(1), 1u);
    EXPECT_EQ(LEAt(StreamBytes(Book(), kConc), 24, 4), 2u);  // two index entries
}

// A row the code cannot hold is refused, and with it the stream: no later row
// is stored in its place (each would answer for the wrong word), and the book
// is not committed.
TEST_F(ConcordanceTest, ARefusedRowRefusesTheStream) {
    const Bytes good = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    std::vector<uint8_t> longRow(4 * 65536);
    for (uint32_t k = 0; k < 65536; ++k) longRow[4 * k] = static_cast<uint8_t>(k);
    struct Case {
        const char* what;
        uint32_t count;
        Bytes values;
    } const cases[] = {
        {"descending", 3, {9, 0, 0, 0, 5, 0, 0, 0, 7, 0, 0, 0}},
        {"repeated", 3, {5, 0, 0, 0, 5, 0, 0, 0, 7, 0, 0, 0}},
        {"span 65,537", 3, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
        {"65,536 values", 65536, longRow},
        {"no values", 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(Book(), Bytes{'o', 'l', 'd'});
        cBkStorage book;
        ASSERT_EQ(book.Create(Book().c_str()), 0);
        {
            cBkConcordStg stg(kConc);
            ASSERT_EQ(stg.Create(&book), 0);
            stg.SetValueWidth(4);
            stg.SetNumRows(3);
            EXPECT_EQ(stg.WriteRow(3, good.data()), 0);
            EXPECT_EQ(stg.WriteRow(c.count, c.values.empty() ? nullptr : c.values.data()),
                      kBkErrBadArgument);
            EXPECT_EQ(stg.WriteRow(3, good.data()), kBkErrBadArgument);
            EXPECT_EQ(stg.GetRowsWritten(), 1u);
        }
        EXPECT_EQ(book.Commit(), kBkErrBadArgument);
        EXPECT_EQ(ReadFileBytes(Book()), (Bytes{'o', 'l', 'd'}));  // the old file stands
        EXPECT_EQ(dir.List(), std::vector<std::string>{"book.cvm"});
    }
    // With the wide count the wide span fits.
    BuildBook(Book(), [&](cBkStorage& book) {
        cBkConcordStg stg(kConc);
        ASSERT_EQ(stg.Create(&book), 0);
        stg.SetValueWidth(4);
        stg.SetCountWidth(4);
        stg.SetNumRows(2);
        EXPECT_EQ(stg.WriteRow(3, cases[2].values.data()), 0);
        EXPECT_EQ(stg.WriteRow(3, good.data()), 0);
    });
    cBkStorage book;
    ASSERT_EQ(book.Open(Book().c_str()), 0);
    cBkConcordStg stg(kConc);
    ASSERT_EQ(stg.Open(&book), 0);
    cQBitArray bits(70000);
    uint32_t count = 0;
    ASSERT_EQ(stg.ReadRowBits(0, &count, &bits), 0);
    EXPECT_EQ(bits.CountBits(1), 3);
    EXPECT_TRUE(bits.GetBit(65536));
    ASSERT_EQ(stg.ReadRowBits(1, &count, &bits), 0);
    EXPECT_TRUE(bits.GetBit(1) && bits.GetBit(2) && bits.GetBit(3));
}

TEST(ConcordStg, SettersKeepTheirRanges) {
    cBkConcordStg stg(kConc);
    EXPECT_EQ(stg.GetConcCompTechnique(), 1);
    EXPECT_EQ(stg.GetValueWidth(), 4);
    EXPECT_EQ(stg.GetConcKeySource(), 0);
    EXPECT_EQ(stg.GetCountWidth(), 2);
    stg.SetConcCompTechnique(2);
    stg.SetValueWidth(5);
    stg.SetConcKeySource(2);
    stg.SetCountWidth(3);
    EXPECT_EQ(stg.GetConcCompTechnique(), 1);
    EXPECT_EQ(stg.GetValueWidth(), 4);
    EXPECT_EQ(stg.GetConcKeySource(), 0);
    EXPECT_EQ(stg.GetCountWidth(), 2);
}

TEST_F(ConcordanceTest, RawTechniqueStoresEveryRowWhole) {
    BuildBook(Book(), [&](cBkStorage& book) {
        cBkConcordStg stg(kConc);
        ASSERT_EQ(stg.Create(&book), 0);
        stg.SetConcCompTechnique(0);
        stg.SetValueWidth(3);
        stg.SetNumRows(1);
        const uint8_t row[] = {1, 0, 0, 2, 0, 0, 0, 0, 1};
        EXPECT_EQ(stg.WriteRow(3, row), 0);
    });
    Bytes data = StreamBytes(Book(), kConc);
    EXPECT_EQ(Slice(data, 40, 11), (Bytes{3, 0, 1, 0, 0, 2, 0, 0, 0, 0, 1}));
    cBkStorage book;
    ASSERT_EQ(book.Open(Book().c_str()), 0);
    cBkConcordStg stg(kConc);
    ASSERT_EQ(stg.Open(&book), 0);
    uint8_t out[9];
    uint32_t count = 0, size = sizeof out;
    ASSERT_EQ(stg.ReadRowBytes(0, &count, &size, out), 0);
    EXPECT_EQ(LEAt(Bytes(out, out + 9), 6, 3), 65536u);
}

// ---- damaged books --------------------------------------------------------------------

// The stream of the only substorage of a book starts at byte 32 of the file.
constexpr size_t kData = 32;

TEST_F(ConcordanceTest, DamagedRowsGiveErrorsNotCrashes) {
    struct Case {
        const char* name;
        size_t at;  // offset in the stream
        std::vector<uint8_t> bytes;
        bool opens;
    } cases[] = {
        {"coded count larger than its bits", 40, {200, 0}, true},
        {"raw count past the end of the stream", 47, {0xFF, 0xFF}, true},
        {"span of zero", 42, {0, 0}, true},
        {"count width 3", 7, {3}, false},
        {"value width 9", 5, {9}, false},
        {"technique 7", 4, {7}, false},
        {"row index past the stream", 8, {0xF0, 0xFF}, false},
        {"row offset past the stream", 52, {0xFF}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreRows({{10, 12, 13, 20}, {5}});  // rows at 40 and 47; index at 51
        Bytes file = ReadFileBytes(Book());
        for (size_t i = 0; i < c.bytes.size(); ++i) file.at(kData + c.at + i) = c.bytes[i];
        WriteFileBytes(Book(), file);

        cBkStorage book;
        ASSERT_EQ(book.Open(Book().c_str()), 0);
        cBkConcordStg stg(kConc);
        int code = stg.Open(&book);
        if (!c.opens) {
            EXPECT_EQ(code, kBkErrPastEnd);
            continue;
        }
        ASSERT_EQ(code, 0);
        uint8_t buffer[64];
        bool failed = false;
        for (uint32_t row = 0; row < 2; ++row) {
            uint32_t count = 0, size = sizeof buffer;
            cQBitArray bits(100);
            int a = stg.ReadRowBytes(row, &count, &size, buffer);
            int b = stg.ReadRowBits(row, &count, &bits);
            failed = failed || a != 0 || b != 0;
        }
        EXPECT_TRUE(failed);
    }
}

// Values of width 0 take no bytes, so nothing in the stream limits a raw row's
// count: rows of four billion such values must read back at once (each one
// walked value by value takes the better part of a minute, and these rows
// together run past the test's time limit).
TEST_F(ConcordanceTest, ZeroWidthRowsOfAnyCountReadBackAtOnce) {
    constexpr uint32_t kRows = 16;
    BuildBook(Book(), [&](cBkStorage& book) {
        cBkConcordStg stg(kConc);
        ASSERT_EQ(stg.Create(&book), 0);
        stg.SetConcCompTechnique(0);
        stg.SetValueWidth(0);
        stg.SetCountWidth(4);
        stg.SetNumRows(kRows);
        const uint8_t none = 0;
        for (uint32_t k = 0; k < kRows; ++k) ASSERT_EQ(stg.WriteRow(0xFFFFFFFFu, &none), 0);
    });
    cBkStorage book;
    ASSERT_EQ(book.Open(Book().c_str()), 0);
    cBkConcordStg stg(kConc);
    ASSERT_EQ(stg.Open(&book), 0);
    for (uint32_t k = 0; k < kRows; ++k) {
        cQBitArray bits(8);
        uint32_t count = 0;
        ASSERT_EQ(stg.ReadRowBits(k, &count, &bits), 0);
        EXPECT_EQ(count, 0xFFFFFFFFu);
        EXPECT_EQ(bits.CountBits(1), 1);
        EXPECT_TRUE(bits.GetBit(0));
        uint32_t size = 0;
        uint8_t buffer[1];
        ASSERT_EQ(stg.ReadRowBytes(k, &count, &size, buffer), 0);
        EXPECT_EQ(size, 0u);
    }
}

}  // namespace

/*
 * Writes small section tables to a scratch book, reopens them and checks lookups by block and by
 * text offset, moves between runs, field widths and the refusal of damaged headers. A run is a
 * stretch of neighbouring sections that share a block number. The Sections fixture does the
 * writing and reopening, so most tests query a table that has been through the file. The damage
 * test takes the bytes of such a file, patches one header field at a time and opens the result.
 */
#include "bookformat/BkSectionStg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bookformat/BkTestFiles.h"

namespace {

// Writes the sections with the given widths, then opens them for reading.
class Sections {
public:
    // The inner scope ends the writing objects before the same path is opened for reading. EXPECT
    // is used because ASSERT macros cannot appear in a constructor.
    Sections(const std::vector<std::pair<uint32_t, uint32_t>>& records, int bw = 2, int tw = 2)
        : path_(dir_ / "Book.cvm") {
        {
            cBkStorage book;
            EXPECT_EQ(book.Create(path_.c_str()), 0);
            cBkSectionStg s;
            EXPECT_EQ(s.Create(&book), 0);
            EXPECT_EQ(s.SetBlockWidth(bw), 0);
            EXPECT_EQ(s.SetTextOffsetWidth(tw), 0);
            for (auto [b, o] : records) EXPECT_EQ(s.AddSection(b, o), 0);
        }
        EXPECT_EQ(book_.Open(path_.c_str()), 0);
        EXPECT_EQ(stg_.Open(&book_), 0);
    }
    cBkSectionStg& operator*() { return stg_; }
    cBkSectionStg* operator->() { return &stg_; }
    cBkStorage& book() { return book_; }
    const std::string& path() const { return path_; }

private:
    // Order matters: path_ is built from dir_, and on destruction stg_ goes before the book_ it
    // was opened on, with the directory last.
    ScratchDir dir_;
    std::string path_;
    cBkStorage book_;
    cBkSectionStg stg_;
};

TEST(BkSectionStg, WorkedExample) {
    Sections s({{0, 4}, {0, 4}, {2, 130}, {2, 210}});
    EXPECT_EQ(s->GetNumSections(), 4u);
    int i = -5;
    // No section starts at block 1, so the last one before it is returned. An exact match gives
    // the first of its run instead, as block 2 does below.
    s->FindSectionByBlock(&i, 1);
    EXPECT_EQ(i, 1);
    s->FindSectionByBlock(&i, 2);
    EXPECT_EQ(i, 2);
    s->FindSectionByBlock(&i, 99);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(s->LastOfRun(0), 1);
    EXPECT_EQ(s->LastOfRun(2), 3);
    EXPECT_EQ(s->FindSectionBeforeBlock(2), 1);
    EXPECT_EQ(s->FindSectionBeforeBlock(3), 3);
    // Sections 0 and 1 both start at offset 4, and the later one wins. An offset below the first
    // start gives -1.
    EXPECT_EQ(s->FindSectionByOffset(4), 1);
    EXPECT_EQ(s->FindSectionByOffset(129), 1);
    EXPECT_EQ(s->FindSectionByOffset(130), 2);
    EXPECT_EQ(s->FindSectionByOffset(5000), 3);
    EXPECT_EQ(s->FindSectionByOffset(3), -1);
}

TEST(BkSectionStg, Runs) {
    // Runs: {1, 2} at block 0, {3} at 5, {4, 5, 6} at 9.
    Sections s({{0, 4}, {0, 4}, {0, 20}, {5, 40}, {9, 60}, {9, 61}, {9, 62}});
    // Section 0 shares block 0 but is never given as a run's start, so "first" from 0 yields 1. An
    // index past the end counts as the last section: 99 gives 4. With no further run in the chosen
    // direction, the result is the start of the current run, as for "next" from 5 and "prev" from
    // 2.
    struct Case {
        const char* op;
        int from, to;
    } cases[] = {
        {"first", 0, 1},  {"first", 2, 1}, {"first", 6, 4}, {"first", 3, 3},
        {"first", 99, 4}, {"next", 1, 3},  {"next", 2, 3},  {"next", 3, 4},
        {"next", 5, 4},   {"prev", 6, 3},  {"prev", 3, 1},  {"prev", 2, 1},
    };
    for (const Case& c : cases) {
        int i = c.from;
        std::string op = c.op;
        if (op == "first") s->FirstOfRun(i);
        if (op == "next") s->NextRun(i);
        if (op == "prev") s->PreviousRun(i);
        EXPECT_EQ(i, c.to) << c.op << " from " << c.from;
    }
    int i = -1;
    s->FindSectionByBlock(&i, 9);
    EXPECT_EQ(i, 4);
    s->FindSectionByBlock(&i, 0);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(s->FindSectionBeforeBlock(9), 3);
}

TEST(BkSectionStg, WidthsAndRecords) {
    for (auto [bw, tw] : {std::pair{1, 1}, {3, 4}, {4, 3}}) {
        // Width 4 is handled apart because shifting a 32-bit value by 32 is undefined. Width 3
        // gives 16777215.
        uint32_t maxBlock = bw == 4 ? 0xFFFFFFFFu : (1u << (8 * bw)) - 1;
        uint32_t maxOffset = tw == 4 ? 0xFFFFFFFFu : (1u << (8 * tw)) - 1;
        Sections s({{0, 4}, {maxBlock, maxOffset}}, bw, tw);
        EXPECT_EQ(s->GetBlockWidth(), bw);
        EXPECT_EQ(s->GetTextOffsetWidth(), tw);
        // A 10-byte header plus two records: widths 3 and 4 make 24 bytes.
        EXPECT_EQ(s.book().GetStreamSize(s->GetStreamId()), 10u + 2 * (bw + tw));
        uint32_t b = 1, o = 1;
        ASSERT_EQ(s->GetSection(1, &b, &o), 0);
        EXPECT_EQ(b, maxBlock);
        EXPECT_EQ(o, maxOffset);
        b = o = 77;
        EXPECT_EQ(s->GetSection(2, &b, &o), 0);  // past the end: untouched
        EXPECT_EQ(b, 77u);
        EXPECT_EQ(o, 77u);
    }
}

TEST(BkSectionStg, SettersIgnoreBadWidths) {
    cBkSectionStg s;
    EXPECT_EQ(s.GetBlockWidth(), 2);
    // A width out of range still returns 0, so only the getters show that the old value was kept.
    EXPECT_EQ(s.SetBlockWidth(0), 0);
    EXPECT_EQ(s.SetTextOffsetWidth(5), 0);
    EXPECT_EQ(s.GetBlockWidth(), 2);
    EXPECT_EQ(s.GetTextOffsetWidth(), 2);
    EXPECT_EQ(s.AddSection(1, 2), kBkErrNotOpen);  // not attached
    EXPECT_EQ(s.GetNumSections(), 0u);
}

TEST(BkSectionStg, DamagedHeadersAreRefused) {
    Bytes good;
    {
        Sections s({{0, 4}, {1, 9}});
        good = ReadFileBytes(s.path());
    }
    // Here "at" counts from the start of the section stream: the count is at 0, the start of the
    // records at 4, the widths at 8 and 9. The good stream has 18 bytes, 10 of header and two
    // 4-byte records, so records starting at 11 would end at 19, one byte too far.
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"block width 0", 8, {0}},
        {"offset width 5", 9, {5}},
        {"more sections than records", 0, {3}},
        {"a huge count", 0, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"records before the header ends", 4, {2}},
        {"records past the end", 4, {11}},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        Bytes bad = good;
        // The stream begins at byte 32 of the file, so the block width lies at byte 40.
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + 32 + c.at);
        WriteFileBytes(dir / "Bad.cvm", bad);
        cBkStorage book;
        ASSERT_EQ(book.Open((dir / "Bad.cvm").c_str()), 0);
        cBkSectionStg s;
        EXPECT_EQ(s.Open(&book), kBkErrPastEnd) << c.what;
        EXPECT_EQ(s.GetNumSections(), 0u) << c.what;
        int i = 0;
        // After a refused open the table is empty, and a search must overwrite the index with -1.
        s.FindSectionByBlock(&i, 5);
        EXPECT_EQ(i, -1);
    }
}

}  // namespace

// Damaged streams: a small book with every substorage, one field of one
// stream changed per case, then the substorage opened and read. Each case
// names the code, the stream offset of the damaged field, the name of the
// read or check that found it and the decoder's source file; the offsets are
// those of the layouts the substorages document, worked out by hand below.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bookformat/BkConcordStg.h"
#include "bookformat/BkDateSyncStg.h"
#include "bookformat/BkSectionStg.h"
#include "bookformat/BkTOCStg.h"
#include "bookformat/BkTextIndexStg.h"
#include "bookformat/BkTextStg.h"
#include "bookformat/BkVerseSyncStg.h"
#include "bookformat/BkWordListStg.h"
#include "classlib/QBitArray.h"
#include "tests/bookformat/BookStreams.h"

namespace {

// The book the cases damage, with the stream sizes its layouts give:
// SECT   26 = header 10 + four sections of block and offset (2 + 2)
// SYNC   71 + index: header 51 + four records of key 3 and data 2
// TOFC   69 = header 44; "root" at 44 (links 6, level, "root\0"); "kid" at
//        56; the entry index (44, 56) at 67
// TEXT    9 = header 4 + "hello"
// DATE   43 = header 40 + 1, 3, 8 in one byte each
// PAGE   40 = header 36 + 0, 17 (one byte) and 300 (two)
// WRDS   67 = header 48; the word-number table (one entry of 2) at 48;
//        "apple" head at 50 (length 5); "apply" coded at 56 (0x41 'y');
//        "banana" head at 58 (length 6); the block index (50, 58) at 65
// CONC   53 = header 40; row 0 {5} raw at 40 (count 1, value 5); row 1
//        {10, 12, 13, 20} at 44: count 4, span 11 at 46, first 10 at 48,
//        the gaps 2 and 1 as the bits 100 (0x80) at 50; the row index at 51
void WriteBook(const std::string& path) {
    BuildBook(path, [](cBkStorage& book) {
        cBkSectionStg sections;
        ASSERT_EQ(sections.Create(&book), 0);
        for (auto [block, offset] : {std::pair{0u, 4u}, {0u, 4u}, {2u, 130u}, {2u, 210u}})
            ASSERT_EQ(sections.AddSection(block, offset), 0);

        cBkVerseSyncStg sync;
        ASSERT_EQ(sync.Create(&book), 0);
        ASSERT_EQ(sync.SetKeyWidth(3), 0);
        ASSERT_EQ(sync.SetDataWidth(2), 0);
        const uint8_t zero[3] = {0, 0, 0};
        ASSERT_EQ(sync.AddEntry(zero, 0), 0);
        for (uint8_t verse = 1; verse <= 3; ++verse) {
            const uint8_t key[3] = {verse, 1, 1};
            ASSERT_EQ(sync.AddEntry(key, verse), 0);
        }

        cBkTOCStg toc;
        ASSERT_EQ(toc.Create(&book), 0);
        ASSERT_EQ(toc.Add("root", 1, 0, 0), 0);
        ASSERT_EQ(toc.Add("kid", 2, 0, 0), 0);

        cBkTextStg text;
        ASSERT_EQ(text.Create(&book), 0);
        ASSERT_EQ(text.AppendText("hello", 5), 0);

        cBkDateSyncStg dates;
        ASSERT_EQ(dates.Create(&book), 0);
        for (uint32_t d : {1u, 3u, 8u}) ASSERT_EQ(dates.AddDate(d), 0);

        cBkTextIndexStg pages;
        ASSERT_EQ(pages.Create(&book), 0);
        for (uint32_t v : {0u, 17u, 300u}) pages.AddValue(v);
        ASSERT_EQ(pages.WriteValues(), 0);

        cBkWordListStg words(kBkTag("WRDS"));
        ASSERT_EQ(words.Create(&book), 0);
        ASSERT_EQ(words.SetCompTechnique(1), 0);
        ASSERT_EQ(words.SetIndexMod(2), 0);
        ASSERT_EQ(words.SetWordNumWidth(2), 0);
        ASSERT_EQ(words.SetCharWidth(1), 0);
        words.SetNumWordNumbers(1);
        ASSERT_EQ(words.SetNumWords(3), 0);
        for (const char* w : {"apple", "apply", "banana"}) ASSERT_EQ(words.AddWord(w), 0);
        ASSERT_EQ(words.AddWordNumber(2), 0);

        cBkConcordStg conc(kBkTag("CONC"));
        ASSERT_EQ(conc.Create(&book), 0);
        ASSERT_EQ(conc.SetValueWidth(2), 0);
        ASSERT_EQ(conc.SetCountWidth(2), 0);
        ASSERT_EQ(conc.SetNumRows(2), 0);
        const uint8_t row0[] = {5, 0};
        const uint8_t row1[] = {10, 0, 12, 0, 13, 0, 20, 0};
        ASSERT_EQ(conc.WriteRow(1, row0), 0);
        ASSERT_EQ(conc.WriteRow(4, row1), 0);
    });
}

struct Patch {
    uint32_t offset;
    Bytes bytes;
};

struct Outcome {
    int code;
    cBkDamage damage;
};

template <typename Stg, typename Read>
Outcome OpenAndRead(cBkStorage& book, Stg&& stg, Read read) {
    int code = stg.Open(&book);
    if (code == 0) code = read(stg);
    return {code, stg.GetDamage()};
}

using Reader = std::function<Outcome(cBkStorage&)>;

Outcome OpenSections(cBkStorage& b) {
    return OpenAndRead(b, cBkSectionStg(), [](cBkSectionStg&) { return 0; });
}
Outcome OpenSync(cBkStorage& b) {
    return OpenAndRead(b, cBkVerseSyncStg(), [](cBkVerseSyncStg&) { return 0; });
}
Outcome TOCEntry(cBkStorage& b, int i) {
    return OpenAndRead(b, cBkTOCStg(), [i](cBkTOCStg& toc) {
        int level = 0;
        cQString title;
        return toc.ReadEntry(i, &level, title);
    });
}
Outcome ReadText(cBkStorage& b, uint32_t at, uint32_t n) {
    return OpenAndRead(b, cBkTextStg(), [at, n](cBkTextStg& text) {
        std::vector<uint8_t> out(n);
        uint32_t length = n;
        return text.ReadText(at, out.data(), &length);
    });
}
Outcome OpenDates(cBkStorage& b) {
    return OpenAndRead(b, cBkDateSyncStg(), [](cBkDateSyncStg&) { return 0; });
}
Outcome OpenPages(cBkStorage& b) {
    return OpenAndRead(b, cBkTextIndexStg(), [](cBkTextIndexStg&) { return 0; });
}
Outcome Word(cBkStorage& b, uint32_t n) {
    return OpenAndRead(b, cBkWordListStg(kBkTag("WRDS")), [n](cBkWordListStg& words) {
        cQString word;
        return words.GetWord(n, word);
    });
}
Outcome Row(cBkStorage& b, uint32_t i) {
    return OpenAndRead(b, cBkConcordStg(kBkTag("CONC")), [i](cBkConcordStg& conc) {
        cQBitArray bits(64);
        uint32_t count = 0;
        return conc.ReadRowBits(i, &count, &bits);
    });
}

struct Case {
    const char* what;  // the case, and the stream it damages
    uint32_t stream;
    std::vector<Patch> patches;
    Reader read;
    uint32_t offset;    // the damaged field, as the damage reports it
    const char* field;  // the read or check that found it
    const char* file;
};

TEST(BkDamage, EachDamagedFieldIsReportedWhereItIs) {
    ScratchDir dir;
    const std::string clean = dir / "Clean.cvm";
    WriteBook(clean);
    const Bytes original = ReadFileBytes(clean);

    const Case cases[] = {
        {"section block width 0",
         kBkTag("SECT"),
         {{8, {0}}},
         OpenSections,
         8,
         "block width",
         "BkSectionStg.cpp"},
        {"section offset width 5",
         kBkTag("SECT"),
         {{9, {5}}},
         OpenSections,
         9,
         "text-offset width",
         "BkSectionStg.cpp"},
        {"more sections than the stream holds",
         kBkTag("SECT"),
         {{0, {0xFF, 0xFF}}},
         OpenSections,
         0,
         "section count",
         "BkSectionStg.cpp"},
        {"sync key width 9",
         kBkTag("SYNC"),
         {{48, {9}}},
         OpenSync,
         48,
         "key width",
         "BkVerseSyncStg.cpp"},
        {"sync data width 7",
         kBkTag("SYNC"),
         {{50, {7}}},
         OpenSync,
         50,
         "data width",
         "BkVerseSyncStg.cpp"},
        {"sync first prefix past the slots",
         kBkTag("SYNC"),
         {{44, {0, 0, 1, 0}}},
         OpenSync,
         44,
         "first prefix",
         "BkVerseSyncStg.cpp"},
        {"link width 7",
         kBkTag("TOFC"),
         {{42, {7}}},
         [](cBkStorage& b) { return TOCEntry(b, 0); },
         42,
         "section width",
         "BkTOCStg.cpp"},
        {"entry index past the stream",
         kBkTag("TOFC"),
         {{68, {0x60}}},
         [](cBkStorage& b) { return TOCEntry(b, 1); },
         0x60 + 6,
         "entry",
         "BkTOCStg.cpp"},
        {"last title without its NUL",
         kBkTag("TOFC"),
         {{66, {'x'}}},
         [](cBkStorage& b) { return TOCEntry(b, 1); },
         63,
         "title",
         "BkTOCStg.cpp"},
        {"entry index group longer than the stream",
         kBkTag("TOFC"),
         {{24, {0xFF}}},
         [](cBkStorage& b) { return TOCEntry(b, 0); },
         8,
         "index group",
         "BkSubstorageSupport.cpp"},
        {"text length past the stream",
         kBkTag("TEXT"),
         {{0, {0xFF}}},
         [](cBkStorage& b) { return ReadText(b, 4, 1); },
         0,
         "text length",
         "BkTextStg.cpp"},
        {"text read past the stream",
         kBkTag("TEXT"),
         {},
         [](cBkStorage& b) { return ReadText(b, 4, 200); },
         4,
         "text",
         "BkTextStg.cpp"},
        {"date count beyond its index",
         kBkTag("DATE"),
         {{32, {9}}},
         OpenDates,
         32,
         "date count",
         "BkDateSyncStg.cpp"},
        {"page count beyond its index",
         kBkTag("PAGE"),
         {{32, {9}}},
         OpenPages,
         32,
         "value count",
         "BkTextIndexStg.cpp"},
        {"200 words per block",
         kBkTag("WRDS"),
         {{6, {200}}},
         [](cBkStorage& b) { return Word(b, 0); },
         6,
         "words per block",
         "BkWordListStg.cpp"},
        {"word-number table past the stream",
         kBkTag("WRDS"),
         {{44, {0xF0}}},
         [](cBkStorage& b) { return Word(b, 0); },
         44,
         "word-number table",
         "BkWordListStg.cpp"},
        {"block past the stream",
         kBkTag("WRDS"),
         {{66, {0xF0}}},
         [](cBkStorage& b) { return Word(b, 2); },
         0xF0,
         "block",
         "BkWordListStg.cpp"},
        {"head longer than the stream",
         kBkTag("WRDS"),
         {{58, {99}}},
         [](cBkStorage& b) { return Word(b, 2); },
         59,
         "head",
         "BkWordListStg.cpp"},
        {"whole word without its NUL",
         kBkTag("WRDS"),
         {{56, {0}}},
         [](cBkStorage& b) { return Word(b, 1); },
         57,
         "whole word",
         "BkWordListStg.cpp"},
        {"value width 9",
         kBkTag("CONC"),
         {{5, {9}}},
         [](cBkStorage& b) { return Row(b, 0); },
         5,
         "value width",
         "BkConcordStg.cpp"},
        {"row index group past the stream",
         kBkTag("CONC"),
         {{8, {0xFF, 0xFF}}},
         [](cBkStorage& b) { return Row(b, 0); },
         8,
         "index group",
         "BkSubstorageSupport.cpp"},
        {"coded row of span 0",
         kBkTag("CONC"),
         {{46, {0, 0}}},
         [](cBkStorage& b) { return Row(b, 1); },
         46,
         "row span",
         "BkConcordStg.cpp"},
        // Count 200, span 11: b = 1, so each 0 bit is a gap of 1 and the ones
        // count up; the bits 10000000 00 reach the last value 20 in the row
        // index's first byte.
        {"coded row counting past its span",
         kBkTag("CONC"),
         {{44, {200}}},
         [](cBkStorage& b) { return Row(b, 1); },
         51,
         "gap",
         "BkConcordStg.cpp"},
        {"raw row of 255 values",
         kBkTag("CONC"),
         {{4, {0}}, {44, {0xFF}}},
         [](cBkStorage& b) { return Row(b, 1); },
         44,
         "row count",
         "BkConcordStg.cpp"},
    };

    // The clean book reads in full first.
    {
        cBkStorage book;
        ASSERT_EQ(book.Open(clean.c_str()), 0);
        for (const Case& c : cases) {
            Outcome o = c.read(book);
            EXPECT_EQ(o.code,
                      std::string(c.what) == "text read past the stream" ? kBkErrPastEnd : kBkOK)
                << c.what;
        }
        EXPECT_EQ(book.GetStreamSize(kBkTag("TOFC")), 69u);
        EXPECT_EQ(book.GetStreamSize(kBkTag("WRDS")), 67u);
        EXPECT_EQ(book.GetStreamSize(kBkTag("CONC")), 53u);
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t base = 0;
        {
            cBkStorage book;
            ASSERT_EQ(book.Open(clean.c_str()), 0);
            cBkStreamEntry* e = book.GetStreamTable().FindById(c.stream);
            ASSERT_NE(e, nullptr);
            base = e->base;
        }
        Bytes damaged = original;
        for (const Patch& p : c.patches)
            std::copy(p.bytes.begin(), p.bytes.end(), damaged.begin() + base + p.offset);
        const std::string path = dir / "Damaged.cvm";
        WriteFileBytes(path, damaged);
        cBkStorage book;
        ASSERT_EQ(book.Open(path.c_str()), 0);
        const Outcome o = c.read(book);
        EXPECT_EQ(o.code, kBkErrPastEnd);
        EXPECT_EQ(o.damage.code, kBkErrPastEnd);
        EXPECT_EQ(o.damage.offset, c.offset);
        EXPECT_STREQ(o.damage.what, c.field);
        EXPECT_STREQ(o.damage.FileName(), c.file);
        EXPECT_GT(o.damage.line, 0);
    }
}

// A header refused on opening is not kept, so nothing is read with its widths.
TEST(BkDamage, RefusedHeadersAreNotUsed) {
    ScratchDir dir;
    const std::string path = dir / "Book.cvm";
    WriteBook(path);
    Bytes bytes = ReadFileBytes(path);
    {
        cBkStorage book;
        ASSERT_EQ(book.Open(path.c_str()), 0);
        bytes[book.GetStreamTable().FindById(kBkTag("CONC"))->base + 5] = 9;    // value width
        bytes[book.GetStreamTable().FindById(kBkTag("WRDS"))->base + 6] = 200;  // words per block
    }
    WriteFileBytes(path, bytes);
    cBkStorage book;
    ASSERT_EQ(book.Open(path.c_str()), 0);
    cBkConcordStg conc(kBkTag("CONC"));
    EXPECT_EQ(conc.Open(&book), kBkErrPastEnd);
    EXPECT_EQ(conc.GetNumRows(), 0u);
    EXPECT_EQ(conc.GetValueWidth(), 4);
    cQBitArray bits(64);
    uint32_t count = 0;
    EXPECT_EQ(conc.ReadRowBits(1, &count, &bits), kBkErrBadArgument);
    EXPECT_EQ(conc.GetRowCount(1), 0u);
    cBkWordListStg words(kBkTag("WRDS"));
    EXPECT_EQ(words.Open(&book), kBkErrPastEnd);
    EXPECT_EQ(words.GetNumWords(), 0u);
    cQString word("x");
    words.GetWord(0, word);
    EXPECT_EQ(word.GetLength(), 0);
    EXPECT_STREQ(words.GetDamage().what, "words per block");
}

// The first damage of a stream stays with the substorage while later reads
// fail elsewhere.
TEST(BkDamage, TheFirstDamageOfAStreamIsKept) {
    ScratchDir dir;
    const std::string path = dir / "Book.cvm";
    WriteBook(path);
    Bytes bytes = ReadFileBytes(path);
    uint32_t base = 0;
    {
        cBkStorage book;
        ASSERT_EQ(book.Open(path.c_str()), 0);
        base = book.GetStreamTable().FindById(kBkTag("WRDS"))->base;
    }
    bytes[base + 56] = 0;     // "apply": a whole word that never ends
    bytes[base + 66] = 0xF0;  // "banana": a block past the end
    WriteFileBytes(path, bytes);
    cBkStorage book;
    ASSERT_EQ(book.Open(path.c_str()), 0);
    cBkWordListStg words(kBkTag("WRDS"));
    ASSERT_EQ(words.Open(&book), 0);
    cQString word;
    EXPECT_EQ(words.GetWord(0, word), 0);
    EXPECT_STREQ(word.GetData(), "apple");
    EXPECT_FALSE(words.GetDamage().IsDamaged());
    EXPECT_EQ(words.GetWord(1, word), kBkErrPastEnd);
    EXPECT_EQ(word.GetLength(), 0);
    EXPECT_EQ(words.GetWord(2, word), kBkErrPastEnd);
    EXPECT_EQ(words.GetDamage().offset, 57u);
    EXPECT_STREQ(words.GetDamage().what, "whole word");
    EXPECT_EQ(
        words.GetDamage().Describe().rfind("107 at offset 57, whole word (BkWordListStg.cpp:", 0),
        0u)
        << words.GetDamage().Describe();
}

}  // namespace

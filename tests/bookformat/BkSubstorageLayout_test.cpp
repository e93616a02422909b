// The worked examples of the table of contents, text, section, verse sync,
// page and date substorages, written into one container in the builder's
// order and compared byte for byte with a golden file from an independent
// encoder (tests/data/bookformat/make_golden.py).
#include <gtest/gtest.h>

#include "bookformat/BkDateSyncStg.h"
#include "bookformat/BkSectionStg.h"
#include "bookformat/BkTOCStg.h"
#include "bookformat/BkTextIndexStg.h"
#include "bookformat/BkTextStg.h"
#include "bookformat/BkVerseSyncStg.h"
#include "tests/bookformat/BkTestFiles.h"

namespace {

// The substorages are declared after book, so they are destroyed before it and can still write
// what they hold back until then, as the table of contents does with its entry index. The file is
// complete only once this function has returned. An ASSERT that fails ends this function alone,
// and the caller still goes on to its comparison.
void WriteExampleBook(const std::string& path) {
    cBkStorage book;
    ASSERT_EQ(book.Create(path.c_str()), 0);
    cBkTextIndexStg pages;
    ASSERT_EQ(pages.Create(&book), 0);
    for (uint32_t v : {0u, 17u, 300u}) pages.AddValue(v);
    ASSERT_EQ(pages.WriteValues(), 0);

    cBkTextStg text;
    cBkVerseSyncStg sync;
    cBkSectionStg sections;
    cBkTOCStg toc;
    ASSERT_EQ(text.Create(&book), 0);
    ASSERT_EQ(sync.Create(&book), 0);
    ASSERT_EQ(sync.SetIsABible(1), 0);
    ASSERT_EQ(sync.SetKeyWidth(3), 0);
    ASSERT_EQ(sync.SetDataWidth(2), 0);
    ASSERT_EQ(sections.Create(&book), 0);
    ASSERT_EQ(sections.SetBlockWidth(2), 0);
    ASSERT_EQ(sections.SetTextOffsetWidth(2), 0);
    ASSERT_EQ(toc.Create(&book), 0);
    ASSERT_EQ(toc.SetCharWidth(1), 0);
    ASSERT_EQ(toc.SetSectionWidth(2), 0);

    // Record 0 takes the all-zero key, so verse n lands in record n with data 10n: verse 2 has the
    // key bytes 02 01 01, which is 0x010102, and gives record 2 with data 20.
    const uint8_t zero[3] = {0, 0, 0};
    ASSERT_EQ(sync.AddEntry(zero, 0), 0);
    for (uint8_t verse = 1; verse <= 3; ++verse) {
        const uint8_t key[3] = {verse, 1, 1};  // Genesis 1:verse, little-endian
        ASSERT_EQ(sync.AddEntry(key, verse * 10u), 0);
    }
    // The first two pairs are equal yet count as two sections, which is why section 3 is the last
    // pair, block 2 at offset 210.
    for (auto [block, offset] : {std::pair{0u, 4u}, {0u, 4u}, {2u, 130u}, {2u, 210u}})
        ASSERT_EQ(sections.AddSection(block, offset), 0);
    ASSERT_EQ(toc.Add("", 1, 0, 0), 0);
    ASSERT_EQ(toc.Add("Chapter 1", 2, 0, 0), 0);
    ASSERT_EQ(toc.Add("Chapter 2", 2, 0, 0), 0);
    ASSERT_EQ(toc.Add("Appendix", 1, 0, 0), 0);

    // The text grows by 3 + 3 + 2 = 8 bytes. The big-endian calls put the high byte first, so
    // 0x123456 becomes 12 34 56, unlike the little-endian keys above.
    ASSERT_EQ(text.AppendText("\x10\x20\x30", 3), 0);
    ASSERT_EQ(text.AppendBigEndian(0x123456, 3), 0);
    ASSERT_EQ(text.AppendBigEndian(0xABCD, 2), 0);

    cBkDateSyncStg dates;
    ASSERT_EQ(dates.Create(&book), 0);
    ASSERT_EQ(dates.SetStartDate(1, 1, 2024), 0);
    for (uint32_t s : {1u, 3u, 8u}) ASSERT_EQ(dates.AddDate(s), 0);
}

TEST(BkSubstorageLayout, ExamplesMatchTheGoldenFile) {
    ScratchDir dir;
    std::string path = dir / "Book.cvm";
    WriteExampleBook(path);
    EXPECT_EQ(ReadFileBytes(path), Golden("substorages.cvm"));
    // The listing fails the test if a working file stays behind in the folder once the container
    // is finished.
    EXPECT_EQ(dir.List(), std::vector<std::string>{"Book.cvm"});
}

// The same substorages read back from the golden file.
TEST(BkSubstorageLayout, GoldenFileReadsBack) {
    ScratchDir dir;
    std::string path = dir / "Book.cvm";
    WriteFileBytes(path, Golden("substorages.cvm"));
    cBkStorage book;
    ASSERT_EQ(book.Open(path.c_str()), 0);

    cBkTOCStg toc;
    ASSERT_EQ(toc.Open(&book), 0);
    EXPECT_EQ(toc.GetNumEntries(), 4u);
    EXPECT_EQ(toc.GetNumFirstLevelEntries(), 2u);
    int level = 0;
    cQString title;
    ASSERT_EQ(toc.ReadEntry(2, &level, title), 0);
    EXPECT_EQ(level, 2);
    EXPECT_STREQ(title.GetData(), "Chapter 2");
    EXPECT_EQ(toc.FindByPath("Chapter 1"), -1);  // entry 1 is not at level 1

    cBkSectionStg sections;
    ASSERT_EQ(sections.Open(&book), 0);
    uint32_t block = 0, offset = 0;
    ASSERT_EQ(sections.GetSection(3, &block, &offset), 0);
    EXPECT_EQ(block, 2u);
    EXPECT_EQ(offset, 210u);

    cBkVerseSyncStg sync;
    ASSERT_EQ(sync.OpenWithVersion(&book, 1, 35), 0);
    // Both start at values other than the expected 2 and 20, so the lookup has to set them.
    uint32_t record = 99, data = 0;
    ASSERT_EQ(sync.FindEntry(0x010102, &record, &data), 0);
    EXPECT_EQ(record, 2u);
    EXPECT_EQ(data, 20u);

    cBkTextIndexStg pages;
    ASSERT_EQ(pages.Open(&book), 0);
    EXPECT_EQ(pages.GetValue(2), 300u);

    cBkTextStg text;
    ASSERT_EQ(text.Open(&book), 0);
    // The 8 appended bytes begin at offset 4 and the length counts the 4 bytes before them, hence
    // 12 here and the read at 4 below.
    EXPECT_EQ(text.GetTextLength(), 12u);
    uint8_t bytes[8];
    uint32_t n = 8;
    ASSERT_EQ(text.ReadText(4, bytes, &n), 0);
    EXPECT_EQ(Bytes(bytes, bytes + 8), (Bytes{0x10, 0x20, 0x30, 0x12, 0x34, 0x56, 0xAB, 0xCD}));

    cBkDateSyncStg dates;
    ASSERT_EQ(dates.Open(&book), 0);
    int month, day, year;
    dates.GetStartDate(&month, &day, &year);
    EXPECT_EQ(month * 10000 + day * 1000 + year, 10000 + 1000 + 2024);
    EXPECT_EQ(dates.GetDate(1), 3u);
}

}  // namespace

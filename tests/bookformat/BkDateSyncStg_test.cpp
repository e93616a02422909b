/*
 * Writes dates into a scratch book, closes it, and checks both the raw bytes of the stream and the
 * answers of a fresh reader. DateFile does the writing and reopening in its constructor, so a test
 * starts with finished bytes and an open reader.
 */
#include "bookformat/BkDateSyncStg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bookformat/BkTestFiles.h"

namespace {

class DateFile {
public:
    explicit DateFile(const std::vector<uint32_t>& sections) : path_(dir_ / "Book.cvm") {
        {
            // This scope has to end before the file is read: nothing here commits, so closing the
            // book completes the file.
            cBkStorage book;
            EXPECT_EQ(book.Create(path_.c_str()), 0);
            cBkDateSyncStg s;
            EXPECT_EQ(s.SetStartDate(1, 2, 2000), kBkErrNotOpen);  // not attached yet
            EXPECT_EQ(s.Create(&book), 0);
            EXPECT_EQ(s.SetStartDate(12, 31, 1999), 0);
            for (uint32_t v : sections) EXPECT_EQ(s.AddDate(v), 0);
            EXPECT_EQ(s.FindDate(sections.empty() ? 0 : sections.back()),
                      static_cast<int>(sections.size()) - 1);
        }
        file_ = ReadFileBytes(path_);
        EXPECT_EQ(book_.Open(path_.c_str()), 0);
        EXPECT_EQ(stg_.Open(&book_), 0);
    }
    cBkDateSyncStg* operator->() { return &stg_; }
    Bytes Stream() const { return Bytes(file_.begin() + 32, file_.end()); }

private:
    ScratchDir dir_;
    std::string path_;
    Bytes file_;
    cBkStorage book_;
    cBkDateSyncStg stg_;
};

TEST(BkDateSyncStg, WorkedExample) {
    DateFile f({1, 3, 8});
    // The header takes 40 bytes: nine numbers make 36, the start date 4, with 1999 (0x07CF) stored
    // low byte first.
    Bytes expect = LE32({40, 40, 40, 40, 3, 0, 0, 0, 3});
    for (uint8_t b : {12, 31, 0xCF, 0x07, 1, 3, 8}) expect.push_back(b);
    EXPECT_EQ(f.Stream(), expect);
    int month = 0, day = 0, year = 0;
    f->GetStartDate(&month, &day, &year);
    EXPECT_EQ(month, 12);
    EXPECT_EQ(day, 31);
    EXPECT_EQ(year, 1999);
    struct Case {
        uint32_t section;
        int date;
    } cases[] = {{3, 1}, {2, 0}, {9, 2}, {0, -1}, {1, 0}, {8, 2}, {7, 1}};
    // The answer is the last date whose section is not above the one asked: 7 lies between 3 and
    // 8, giving date 1.
    for (const Case& c : cases) EXPECT_EQ(f->FindDate(c.section), c.date) << c.section;
    EXPECT_EQ(f->GetDate(3), kBkNone);
}

TEST(BkDateSyncStg, WidthsGrowAndNeverShrink) {
    DateFile f({1, 300, 70000, 5, 0x1000000});
    EXPECT_EQ(f->GetNumDates(), 5u);
    const uint32_t expect[] = {1, 300, 70000, 5, 0x1000000};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(f->GetDate(i), expect[i]);
    Bytes s = f.Stream();
    EXPECT_EQ(s.size(), 40u + 1 + 2 + 3 + 3 + 4);
    // Counts of the numbers stored in 1, 2, 3 and 4 bytes. The 5 follows 70000 and so takes 3
    // bytes too.
    EXPECT_EQ(Bytes(s.begin() + 16, s.begin() + 32), LE32({1, 1, 2, 1}));

    DateFile empty({});
    EXPECT_EQ(empty->FindDate(5), -1);
    EXPECT_EQ(empty->GetDate(0), kBkNone);
}

}  // namespace

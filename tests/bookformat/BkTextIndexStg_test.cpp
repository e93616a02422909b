/*
 * Checks the stored index of ascending numbers: its byte layout, the lookup by position and by
 * number, and the refusal of damaged headers. PageFile writes values through one book object,
 * closes it and opens the file again, so the lookups run on what was stored. The damage test takes
 * the bytes of such a stream, changes one and puts them into a new book by raw stream calls.
 */
#include "bookformat/BkTextIndexStg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bookformat/BkTestFiles.h"

namespace {

class PageFile {
public:
    explicit PageFile(const std::vector<uint32_t>& values) : path_(dir_ / "Book.cvm") {
        {
            // The inner block ends the writing objects, the index before its book, before the file
            // is read and opened again.
            cBkStorage book;
            EXPECT_EQ(book.Create(path_.c_str()), 0);
            cBkTextIndexStg s;
            EXPECT_EQ(s.Create(&book), 0);
            for (uint32_t v : values) s.AddValue(v);
            EXPECT_EQ(s.GetNumValues(), 0u);  // nothing is stored before WriteValues
            EXPECT_EQ(s.WriteValues(), 0);
            EXPECT_EQ(s.WriteValues(), kBkErrBadArgument);
        }
        file_ = ReadFileBytes(path_);
        EXPECT_EQ(book_.Open(path_.c_str()), 0);
        EXPECT_EQ(stg_.Open(&book_), 0);
    }
    cBkTextIndexStg* operator->() { return &stg_; }
    // The stream's bytes (the only stream of the file).
    Bytes Stream() const { return Bytes(file_.begin() + 32, file_.end()); }
    const std::string& path() const { return path_; }

private:
    ScratchDir dir_;
    std::string path_;
    Bytes file_;
    cBkStorage book_;
    cBkTextIndexStg stg_;
};

TEST(BkTextIndexStg, WorkedExample) {
    PageFile f({0, 17, 300});
    // Nine 32-bit numbers make a 36-byte header: four group offsets, four counts and the total. 0
    // and 17 take one byte each at 36, so the two-byte group starts at 38 and holds 300 as 2C 01.
    // The empty groups point to 36.
    Bytes expect = LE32({36, 38, 36, 36, 2, 1, 0, 0, 3});
    for (uint8_t b : {0, 17, 0x2C, 0x01}) expect.push_back(b);
    EXPECT_EQ(f.Stream(), expect);
    EXPECT_EQ(f->GetNumValues(), 3u);
    EXPECT_EQ(f->GetValue(2), 300u);
    EXPECT_EQ(f->GetValue(3), kBkNone);
    // FindValue gives the index of the last value not above the number: 299 still belongs to 17,
    // 300 to itself. Below the first value the answer is -1.
    struct Case {
        uint32_t number;
        int index;
    } cases[] = {{0, 0}, {16, 0}, {17, 1}, {20, 1}, {299, 1}, {300, 2}, {5000, 2}};
    for (const Case& c : cases) EXPECT_EQ(f->FindValue(c.number), c.index) << c.number;
}

TEST(BkTextIndexStg, EdgeCases) {
    PageFile empty({});
    EXPECT_EQ(empty->GetNumValues(), 0u);
    EXPECT_EQ(empty->FindValue(0), -1);
    EXPECT_EQ(empty->GetValue(0), kBkNone);

    PageFile late({5, 9});
    EXPECT_EQ(late->FindValue(4), -1);
    EXPECT_EQ(late->FindValue(5), 0);

    // Values that do not ascend stay readable: the width never shrinks.
    PageFile unordered({70000, 3, 300});
    EXPECT_EQ(unordered->GetValue(0), 70000u);
    EXPECT_EQ(unordered->GetValue(1), 3u);
    EXPECT_EQ(unordered->GetValue(2), 300u);
}

TEST(BkTextIndexStg, DamagedHeadersAreRefused) {
    Bytes good;
    {
        PageFile f({0, 17, 300});
        good = f.Stream();
    }
    struct Case {
        const char* what;
        // Offsets into the worked header. 32 is the total, 20 the count of the two-byte group,
        // whose two values from 38 would need 42 bytes where there are 40, and 0 the offset of the
        // first group.
        size_t at;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a total that is not the counts' sum", 32, {4}},
        {"a group past the end", 20, {2}},
        {"a group inside the header", 0, {4}},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        Bytes bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + c.at);
        cBkStorage w;
        ASSERT_EQ(w.Create((dir / "Bad.cvm").c_str()), 0);
        ASSERT_EQ(w.CreateStream(kBkTag("PAGE"), nullptr), 0);
        ASSERT_EQ(w.Write(kBkTag("PAGE"), static_cast<uint32_t>(bad.size()), bad.data()), 0);
        ASSERT_EQ(w.Commit(), 0);
        cBkStorage book;
        ASSERT_EQ(book.Open((dir / "Bad.cvm").c_str()), 0);
        cBkTextIndexStg s;
        EXPECT_EQ(s.Open(&book), kBkErrPastEnd) << c.what;
        // A refused Open must not leave part of the index visible.
        EXPECT_EQ(s.GetNumValues(), 0u) << c.what;
    }
}

}  // namespace

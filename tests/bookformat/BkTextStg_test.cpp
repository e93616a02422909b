/*
 * Checks the text stream of a book: a four-byte length that counts itself, then the text. Appends
 * are gathered in memory and small reads go through a window, so the tests mix both and then
 * compare the finished file with a copy kept in a string. Offsets count from the start of the
 * stream, so the first text byte is at 4. The fixture writes 500 letters and opens the book again
 * for reading.
 */
#include "bookformat/BkTextStg.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/bookformat/BkTestFiles.h"
#include "tests/bookformat/BookStreams.h"

namespace {

TEST(BkTextStg, AppendsAndCountsTheHeader) {
    ScratchDir dir;
    std::string path = dir / "Book.cvm";
    {
        cBkStorage book;
        ASSERT_EQ(book.Create(path.c_str()), 0);
        cBkTextStg text;
        // The length already counts the header before there is a stream.
        EXPECT_EQ(text.GetTextLength(), 4u);
        ASSERT_EQ(text.Create(&book), 0);
        EXPECT_EQ(text.GetSize(), 4u);
        ASSERT_EQ(text.AppendText("ab", 2), 0);
        // Writes the low n bytes, highest first: 44, then 33 44, then 22 33 44, then all four.
        // With the header and "ab" that makes 4 + 2 + 1 + 2 + 3 + 4 = 16 bytes.
        for (int n = 1; n <= 4; ++n) ASSERT_EQ(text.AppendBigEndian(0x11223344, n), 0);
        EXPECT_EQ(text.AppendBigEndian(1, 0), kBkErrBadArgument);
        EXPECT_EQ(text.AppendBigEndian(1, 5), kBkErrBadArgument);
        EXPECT_EQ(text.GetTextLength(), 16u);
        EXPECT_EQ(text.GetSize(), 16u);
    }
    Bytes file = ReadFileBytes(path);
    Bytes stream(file.begin() + 32, file.end());
    EXPECT_EQ(stream, (Bytes{16, 0, 0, 0, 'a', 'b', 0x44, 0x33, 0x44, 0x22, 0x33, 0x44, 0x11, 0x22,
                             0x33, 0x44}));
}

class TextFile : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_ / "Book.cvm";
        {
            cBkStorage book;
            ASSERT_EQ(book.Create(path_.c_str()), 0);
            cBkTextStg text;
            ASSERT_EQ(text.Create(&book), 0);
            // The letters repeat after 26 places, so a read that is off by a few bytes gives a
            // different string.
            for (int i = 0; i < 500; ++i) content_ += static_cast<char>('A' + i % 26);
            ASSERT_EQ(text.AppendText(content_.data(), 500), 0);
        }
        ASSERT_EQ(book_.Open(path_.c_str()), 0);
        ASSERT_EQ(text_.Open(&book_), 0);
    }
    // The text from a stream offset, as a string.
    std::string At(uint32_t offset, uint32_t n) { return content_.substr(offset - 4, n); }

    ScratchDir dir_;
    std::string path_;
    std::string content_;
    cBkStorage book_;
    cBkTextStg text_;
};

// The cases run in order on one text_, each starting from the window its predecessor left, so
// moving one changes what the others test. The stream ends at 504: 10 bytes from 494 just fit,
// while 10 from 499 deliver nothing, not the 5 that exist.
TEST_F(TextFile, ReadsThroughTheWindow) {
    struct Case {
        const char* what;
        uint32_t offset, length, expectLength;
    } cases[] = {
        {"a small read fills the window", 4, 10, 10},
        {"inside the window", 50, 40, 40},
        {"a read past the window refills it", 100, 99, 99},
        {"200 bytes bypass the window", 10, 200, 200},
        {"up to the end", 494, 10, 10},
        {"10 bytes 5 before the end give nothing", 499, 10, 0},
        {"a large read past the end fails", 400, 200, 0},
        {"at the end", 504, 1, 0},
    };
    for (const Case& c : cases) {
        char buf[256] = {};
        uint32_t n = c.length;
        text_.ReadText(c.offset, buf, &n);
        EXPECT_EQ(n, c.expectLength) << c.what;
        if (n) {
            EXPECT_EQ(std::string(buf, n), At(c.offset, n)) << c.what;
        }
    }
    // A length of zero needs no buffer, but the pointer to the length is required.
    uint32_t n = 0;
    EXPECT_EQ(text_.ReadText(10, nullptr, &n), 0);
    EXPECT_EQ(text_.ReadText(10, nullptr, nullptr), kBkErrBadArgument);
}

TEST_F(TextFile, WindowFollowsAppendsWhileWriting) {
    cBkStorage book;
    ASSERT_EQ(book.Create((dir_ / "W.cvm").c_str()), 0);
    cBkTextStg text;
    ASSERT_EQ(text.Create(&book), 0);
    ASSERT_EQ(text.AppendText("hello", 5), 0);
    char buf[16];
    uint32_t n = 3;
    ASSERT_EQ(text.ReadText(4, buf, &n), 0);  // the window holds the 5 bytes so far
    EXPECT_EQ(std::string(buf, n), "hel");
    ASSERT_EQ(text.AppendText(" world", 6), 0);
    n = 8;
    // The window was filled when the text ended at 9. Bytes 6 to 13 span the old and the new part,
    // so a window kept as it was could not supply them.
    ASSERT_EQ(text.ReadText(6, buf, &n), 0);
    EXPECT_EQ(std::string(buf, n), "llo worl");
    book.Abandon();
}

// Appends gather in memory: the length grows at once, reads and GetSize see
// every byte appended so far, and what is still gathered when the text goes
// out of scope reaches the book.
TEST_F(TextFile, GatheredAppendsReachTheStream) {
    const std::string path = dir_ / "G.cvm";  // beside the fixture's book
    std::string want;
    {
        cBkStorage book;
        ASSERT_EQ(book.Create(path.c_str()), 0);
        cBkTextStg text;
        ASSERT_EQ(text.Create(&book), 0);
        // Runs of 1 to 300 bytes, past several flushes.
        for (uint32_t i = 0; want.size() < 3 * cBkTextStg::kFlushSize + 12345; ++i) {
            // 37 and 300 share no factor, so 300 rounds go through each length from 1 to 300 once.
            std::string run(1 + i * 37 % 300, static_cast<char>('a' + i % 26));
            ASSERT_EQ(text.AppendText(run.data(), static_cast<uint32_t>(run.size())), 0);
            want += run;
            ASSERT_EQ(text.GetTextLength(), 4 + want.size());
            if (i % 997 == 0) {
                char buf[8];
                uint32_t n = 1;
                // Asks for the newest byte, the one most likely to be still in memory and not yet
                // in the stream.
                ASSERT_EQ(text.ReadText(static_cast<uint32_t>(4 + want.size() - 1), buf, &n), 0);
                ASSERT_EQ(n, 1u);
                EXPECT_EQ(buf[0], want.back());
                EXPECT_EQ(text.GetSize(), 4 + want.size());
            }
        }
        // No read or size call follows this append, so the end of the scope has to bring it to the
        // book. The text is declared after the book and is therefore destroyed first, while the
        // book can still take the bytes.
        ASSERT_EQ(text.AppendText("tail", 4), 0);
        want += "tail";
    }
    const Bytes stream = StreamBytes(path, kBkTag("TEXT"));
    ASSERT_EQ(stream.size(), 4 + want.size());
    EXPECT_EQ(LEAt(stream, 0, 4), 4 + want.size());
    EXPECT_EQ(std::string(stream.begin() + 4, stream.end()), want);
}

TEST(BkTextStg, DamagedLengthIsRefused) {
    ScratchDir dir;
    std::string path = dir / "Book.cvm";
    {
        cBkStorage book;
        ASSERT_EQ(book.Create(path.c_str()), 0);
        cBkTextStg text;
        ASSERT_EQ(text.Create(&book), 0);
        ASSERT_EQ(text.AppendText("abc", 3), 0);
    }
    Bytes good = ReadFileBytes(path);
    // The true length is 7. 3 is less than the header itself, and 8 claims one byte more than the
    // stream has.
    for (uint8_t length : {3, 8}) {
        Bytes bad = good;
        // The stream starts at byte 32 of the file, so this is the lowest byte of its length.
        bad[32] = length;
        WriteFileBytes(path, bad);
        cBkStorage book;
        ASSERT_EQ(book.Open(path.c_str()), 0);
        cBkTextStg text;
        EXPECT_EQ(text.Open(&book), kBkErrPastEnd) << int(length);
        EXPECT_EQ(text.GetTextLength(), 4u);
    }
}

}  // namespace

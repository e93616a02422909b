// The bounded read cursor: fields of every width in both byte orders, byte
// runs, strings and bits; the first failure kept with its site while later
// reads answer 0; and the stream window, which must read exactly what a
// cursor over the same bytes in memory reads, whatever its buffer boundaries.
#include "bookformat/BkCursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bookformat/BkBytes.h"
#include "bookformat/BkStreamWindow.h"
#include "bookformat/BkSubstorageSupport.h"
#include "tests/bookformat/BookStreams.h"

namespace {

const uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};

TEST(BkBytes, FieldsFitOrStay) {
    struct Case {
        int width;
        uint32_t le, be;
    } const cases[] = {
        {0, 0, 0},
        {1, 0x01, 0x01},
        {2, 0x0201, 0x0102},
        {3, 0x030201, 0x010203},
        {4, 0x04030201, 0x01020304},
    };
    for (const Case& c : cases) {
        const uint8_t* p = kBytes;
        uint32_t v = 99;
        EXPECT_TRUE(BkGetLE(&p, kBytes + 4, c.width, &v));
        EXPECT_EQ(v, c.le) << c.width;
        EXPECT_EQ(p, kBytes + c.width);
        p = kBytes;
        EXPECT_TRUE(BkGetBE(&p, kBytes + 4, c.width, &v));
        EXPECT_EQ(v, c.be) << c.width;

        uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        uint8_t* q = out;
        EXPECT_TRUE(BkPutLE(&q, out + 4, c.le, c.width));
        EXPECT_EQ(Bytes(out, out + c.width), Bytes(kBytes, kBytes + c.width));
        q = out;
        EXPECT_TRUE(BkPutBE(&q, out + 4, c.be, c.width));
        EXPECT_EQ(Bytes(out, out + c.width), Bytes(kBytes, kBytes + c.width));
        EXPECT_EQ(q, out + c.width);
    }
    // One byte short: nothing read, nothing written, nothing moved.
    const uint8_t* p = kBytes + 7;
    uint32_t v = 99;
    EXPECT_FALSE(BkGetLE(&p, kBytes + 10, 4, &v));
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(p, kBytes + 7);
    uint8_t out[3] = {0xEE, 0xEE, 0xEE};
    uint8_t* q = out;
    EXPECT_FALSE(BkPutBE(&q, out + 3, 0x11223344, 4));
    EXPECT_EQ(q, out);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0xEE, 0xEE, 0xEE}));
}

TEST(BkCursor, ReadsFieldsInOrder) {
    cBkCursor in(kBytes, sizeof kBytes, 100);
    EXPECT_EQ(in.Offset(), 100u);
    EXPECT_EQ(in.Left(), 10u);
    EXPECT_EQ(in.U8(), 0x01);
    EXPECT_EQ(in.LE(2), 0x0302u);
    EXPECT_EQ(in.BE(3), 0x040506u);
    EXPECT_EQ(in.LE(0), 0u);
    EXPECT_TRUE(in.Skip(1));
    uint8_t two[2];
    EXPECT_TRUE(in.Bytes(two, 2));
    EXPECT_EQ(Bytes(two, two + 2), (Bytes{0x08, 0x09}));
    EXPECT_EQ(in.Offset(), 109u);
    EXPECT_EQ(in.Left(), 1u);
    EXPECT_TRUE(in.Ok());
    EXPECT_EQ(in.Code(), 0);
    EXPECT_EQ(in.Damage().Describe(), "");
}

TEST(BkCursor, FirstFailureStaysWithItsSite) {
    cBkCursor in(kBytes, sizeof kBytes, 100);
    in.LE(4, "first");
    const int line = __LINE__ + 1;
    EXPECT_EQ(in.LE(4, "second"), 0x08070605u);
    EXPECT_EQ(in.LE(4, "third"), 0u);  // two bytes left: fails here
    EXPECT_FALSE(in.Ok());
    EXPECT_EQ(in.Code(), kBkErrPastEnd);
    const cBkDamage& d = in.Damage();
    EXPECT_EQ(d.offset, 108u);
    EXPECT_STREQ(d.what, "third");
    EXPECT_STREQ(d.FileName(), "BkCursor_test.cpp");
    EXPECT_EQ(d.line, line + 1);
    // Nothing moves and later reads answer 0; the first failure is kept.
    EXPECT_EQ(in.Offset(), 108u);
    EXPECT_EQ(in.U8("later"), 0);
    EXPECT_EQ(in.Bit(), 0);
    EXPECT_FALSE(in.Check(false, "later check"));
    EXPECT_EQ(in.Fail(kBkErrShortRead), kBkErrPastEnd);
    EXPECT_STREQ(in.Damage().what, "third");
    EXPECT_EQ(in.Damage().Describe(),
              "107 at offset 108, third (BkCursor_test.cpp:" + std::to_string(line + 1) + ")");

    // A byte run that does not fit fails before anything is taken.
    cBkCursor run(kBytes, sizeof kBytes);
    uint8_t out[12];
    memset(out, 0xEE, sizeof out);
    EXPECT_FALSE(run.Bytes(out, 11, "run"));
    EXPECT_EQ(Bytes(out, out + 11), Bytes(11, 0));
    EXPECT_EQ(run.Damage().offset, 0u);
    cBkCursor skip(kBytes, sizeof kBytes);
    skip.U8();
    EXPECT_FALSE(skip.Skip(10, "skip"));
    EXPECT_EQ(skip.Damage().offset, 1u);
    EXPECT_STREQ(skip.Damage().what, "skip");
}

TEST(BkCursor, ChecksFailAtTheFieldReadLast) {
    cBkCursor in(kBytes, sizeof kBytes, 40);
    in.LE(2, "count");
    const uint32_t span = in.LE(2, "span");
    EXPECT_TRUE(in.Check(span == 0x0403, "span"));
    EXPECT_FALSE(in.Check(span == 0, "span"));
    EXPECT_EQ(in.Code(), kBkErrPastEnd);
    EXPECT_EQ(in.Damage().offset, 42u);
    EXPECT_STREQ(in.Damage().what, "span");
    // A failure of the decoder's own (a container read) keeps its code.
    cBkCursor read(kBytes, sizeof kBytes, 7);
    EXPECT_EQ(read.Fail(kBkErrShortRead, "read"), kBkErrShortRead);
    EXPECT_EQ(read.Damage().offset, 7u);
    EXPECT_EQ(read.U8(), 0);
}

TEST(BkCursor, StringsEndAtTheirNul) {
    const uint8_t text[] = {'a', 'b', 0, 'c', 'd', 'e', 0, 'f', 'g'};
    struct Case {
        size_t skip, limit;
        bool ok;
        const char* text;
        uint32_t next;  // offset after the string, or of the damage
    } const cases[] = {
        {0, 100, true, "ab", 3}, {2, 100, true, "", 3},
        {3, 3, true, "cde", 7},  {3, 2, false, "", 3},  // longer than the limit
        {7, 100, false, "", 7},                         // no NUL before the end
    };
    for (const Case& c : cases) {
        cBkCursor in(text, sizeof text);
        in.Skip(c.skip);
        std::string s = "old";
        cQString q("old");
        cBkCursor copy = in;
        EXPECT_EQ(in.CString(s, c.limit, "name"), c.ok) << c.skip;
        EXPECT_EQ(copy.CString(q, c.limit, "name"), c.ok) << c.skip;
        EXPECT_EQ(s, c.text);
        EXPECT_STREQ(q.GetData(), c.text);
        EXPECT_EQ(c.ok ? in.Offset() : in.Damage().offset, c.next) << c.skip;
    }
}

TEST(BkCursor, BitsMostSignificantFirst) {
    const uint8_t bits[] = {0xA5, 0x0F, 0xC3};
    cBkCursor in(bits, sizeof bits);
    std::string seen;
    for (int i = 0; i < 8; ++i) seen += static_cast<char>('0' + in.Bit());
    EXPECT_EQ(seen, "10100101");
    EXPECT_EQ(in.Bits(4), 0x0u);
    // A byte read ends the partly read byte: the next bit starts a fresh one.
    EXPECT_EQ(in.U8(), 0xC3);
    EXPECT_EQ(in.Bit(), 0);
    EXPECT_FALSE(in.Ok());
    EXPECT_EQ(in.Damage().offset, 3u);

    cBkCursor wide(bits, sizeof bits);
    EXPECT_EQ(wide.Bits(12), 0xA50u);
    EXPECT_EQ(wide.Bits(12), 0xFC3u);
    EXPECT_TRUE(wide.Ok());
    EXPECT_EQ(wide.Bits(0), 0u);
}

// ---- the stream window ------------------------------------------------------------------

constexpr uint32_t kStreamId = kBkTag("DATA");

struct WindowBook {
    ScratchDir dir;
    std::string path = dir / "Book.cvm";
    Bytes data;
    cBkStorage book;

    explicit WindowBook(size_t size, uint32_t seed = 1) {
        std::mt19937 random(seed);
        data.resize(size);
        for (uint8_t& b : data) b = static_cast<uint8_t>(random() % 7 == 0 ? 0 : random());
        BuildBook(path, [&](cBkStorage& s) {
            ASSERT_EQ(s.CreateStream(kStreamId, nullptr), 0);
            ASSERT_EQ(s.Write(kStreamId, static_cast<uint32_t>(data.size()), data.data()), 0);
        });
        EXPECT_EQ(book.Open(path.c_str()), 0);
    }
};

// One read of a random mix, applied to a window and to a memory cursor alike.
struct Step {
    int kind;  // 0 LE, 1 BE, 2 bytes, 3 skip, 4 string, 5 bits
    int n;
};

std::string Apply(cBkCursor& in, const Step& s) {
    switch (s.kind) {
        case 0:
            return std::to_string(in.LE(s.n));
        case 1:
            return std::to_string(in.BE(s.n));
        case 2: {
            std::vector<uint8_t> out(s.n);
            in.Bytes(out.data(), out.size());
            return std::string(out.begin(), out.end());
        }
        case 3:
            in.Skip(static_cast<uint64_t>(s.n));
            return "skip";
        case 4: {
            std::string text;
            in.CString(text, static_cast<size_t>(s.n));
            return text;
        }
        default:
            return std::to_string(in.Bits(s.n));
    }
}

TEST(BkStreamWindow, ReadsWhatAMemoryCursorReads) {
    // Over three window lengths, so that fields, runs and strings straddle
    // the window's refills.
    WindowBook f(3 * 1024 + 37);
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const uint32_t start = static_cast<uint32_t>(random() % f.data.size());
        cBkStreamWindow window(&f.book, kStreamId, round % 2 == 0);
        ASSERT_EQ(window.Start(start), 0);
        cBkCursor memory(f.data.data() + start, f.data.size() - start, start);
        for (int i = 0; i < 60 && memory.Ok(); ++i) {
            Step s{static_cast<int>(random() % 6), 0};
            s.n = s.kind <= 1   ? static_cast<int>(random() % 5)
                  : s.kind == 5 ? static_cast<int>(random() % 33)
                                : static_cast<int>(random() % 700);
            ASSERT_EQ(Apply(window, s), Apply(memory, s)) << "round " << round << " step " << i;
            ASSERT_EQ(window.Offset(), memory.Offset());
            ASSERT_EQ(window.Ok(), memory.Ok());
        }
        EXPECT_EQ(window.Code(), memory.Code());
        EXPECT_EQ(window.Damage().offset, memory.Damage().offset);
        EXPECT_EQ(window.Left(), memory.Left());
    }
}

TEST(BkStreamWindow, StartChecksTheStream) {
    WindowBook f(100);
    cBkStreamWindow window(&f.book, kStreamId);
    EXPECT_EQ(window.Start(100), 0);  // at the end: nothing to read yet
    EXPECT_EQ(window.U8("past"), 0);
    EXPECT_EQ(window.Damage().offset, 100u);
    EXPECT_STREQ(window.Damage().what, "past");
    EXPECT_EQ(window.Start(101, "start"), kBkErrPastEnd);
    EXPECT_STREQ(window.Damage().what, "start");
    EXPECT_EQ(window.Start(5), 0);  // a new decode forgets the old failure
    EXPECT_TRUE(window.Ok());
    EXPECT_EQ(window.U8(), f.data[5]);

    cBkStreamWindow missing(&f.book, kBkTag("NONE"));
    EXPECT_EQ(missing.Start(0), kBkErrNoStream);
    cBkStorage closed;
    cBkStreamWindow notOpen(&closed, kStreamId);
    EXPECT_EQ(notOpen.Start(0), kBkErrNotOpen);
    EXPECT_EQ(notOpen.U8(), 0);
}

}  // namespace

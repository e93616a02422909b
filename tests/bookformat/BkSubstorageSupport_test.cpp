/*
 * Exercises the shared base of the substorages through a bare derived class that exposes
 * attachment, header fields, string appends and the packed index. That index keeps numbers in
 * groups of 1, 2, 3 and 4 bytes, and the header tells where a group starts and how many entries it
 * has. Tests that check the file write inside a block, so that the substorage is destroyed first
 * and the container after it. Only then is the file read as raw bytes or opened again for lookups.
 */
#include "bookformat/BkSubstorageSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/bookformat/BkTestFiles.h"

namespace {

// A minimal substorage: a 32-byte header holding a packed index's group
// starts (offset 0) and counts (offset 16).
class cTestStg : public cBkSubstorageSupport {
public:
    // The tag picks the stream that Create and Open use. Substorages meant for named streams pass
    // 0 and get their id from CreateNamed or OpenNamed.
    explicit cTestStg(uint32_t id = kBkTag("PIDX")) {
        InitSubstorage(id, m_record, sizeof m_record);
    }
    ~cTestStg() {}

    int Write(const std::vector<int64_t>& values) {
        cQInt64Array a;
        for (int64_t v : values) a.Add(v);
        return WritePackedIndex(a, a.GetSize(), 16, 0);
    }
    uint32_t Entry(uint32_t i) { return ReadPackedIndex(i, 16, 0); }
    // Widths run from 1 to 4 with one 4-byte field apiece: the count for width 3 is at 16 + 4 * 2
    // = 24.
    uint32_t Count(int w) const { return HeaderField(16 + 4 * (w - 1), 4); }
    uint32_t Start(int w) const { return HeaderField(4 * (w - 1), 4); }
    void SetCount(int w, uint32_t n) { SetHeaderField(16 + 4 * (w - 1), n, 4); }
    int Check(uint64_t* total) { return CheckPackedIndex(16, 0, total); }
    int Append(const char* text, uint32_t* at, int width = 1) {
        return AppendString(at, text, width);
    }

private:
    uint8_t m_record[32];
};

TEST(BkSubstorageSupport, PackedIndexMatchesWorkedExample) {
    ScratchDir dir;
    std::string path = dir / "Book.cvm";
    {
        cBkStorage book;
        ASSERT_EQ(book.Create(path.c_str()), 0);
        cTestStg s;
        ASSERT_EQ(s.Create(&book), 0);
        EXPECT_TRUE(s.IsAttachedForWriting());
        // The tag's first letter is the low byte: P, I, D, X are 50, 49, 44, 58 in hexadecimal.
        EXPECT_EQ(s.GetStreamId(), 0x58444950u);
        // 5 takes 1 byte and 300 takes 2; 7 would fit in 1 but follows 300, so it keeps width 2;
        // 70000 takes 3. The counts are therefore 1, 2, 1, 0 and the data is 1 + 4 + 3 = 8 bytes
        // long.
        ASSERT_EQ(s.Write({5, 300, 7, 70000}), 0);
        EXPECT_EQ(s.Count(1), 1u);
        EXPECT_EQ(s.Count(2), 2u);
        EXPECT_EQ(s.Count(3), 1u);
        EXPECT_EQ(s.Count(4), 0u);
        // Entries read back while the container is still being written.
        EXPECT_EQ(s.Entry(2), 7u);
        EXPECT_EQ(s.Entry(4), kBkNone);
    }
    EXPECT_EQ(ReadFileBytes(path), Golden("packed-index.cvm"));

    cBkStorage book;
    ASSERT_EQ(book.Open(path.c_str()), 0);
    cTestStg s;
    ASSERT_EQ(s.Open(&book), 0);
    EXPECT_TRUE(s.IsAttachedForReading());
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < 5; ++i) got.push_back(s.Entry(i));
    EXPECT_EQ(got, (std::vector<uint32_t>{5, 300, 7, 70000, kBkNone}));
    uint64_t total = 0;
    EXPECT_EQ(s.Check(&total), 0);
    EXPECT_EQ(total, 4u);
}

TEST(BkSubstorageSupport, PackedIndexEdgeValues) {
    // The counts are per width. 0xFFFFFFFF needs 4 bytes, and the 1 after it takes 4 as well.
    // 0x100000005 loses its high half, which leaves 5 in 1 byte. 1 << 24 is the smallest value
    // that needs 4 bytes, so the 2 and 3 after it are widened to 4.
    struct Case {
        const char* what;
        std::vector<int64_t> values;
        std::vector<uint32_t> counts;
    } cases[] = {
        {"empty", {}, {0, 0, 0, 0}},
        {"all-ones of width 1 is a value", {255}, {1, 0, 0, 0}},
        {"all-ones of width 4 reads as none", {0xFFFFFFFF, 1}, {0, 0, 0, 2}},
        {"only the low 32 bits are stored", {0x100000005ll}, {1, 0, 0, 0}},
        {"a large value widens what follows", {1, 1 << 24, 2, 3}, {1, 0, 0, 3}},
        {"width boundaries", {255, 256, 65535, 65536, 16777215, 16777216}, {1, 2, 2, 1}},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        cBkStorage book;
        ASSERT_EQ(book.Create((dir / "Book.cvm").c_str()), 0);
        cTestStg s;
        ASSERT_EQ(s.Create(&book), 0);
        ASSERT_EQ(s.Write(c.values), 0) << c.what;
        for (int w = 1; w <= 4; ++w) EXPECT_EQ(s.Count(w), c.counts[w - 1]) << c.what << w;
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(s.Entry(static_cast<uint32_t>(i)), static_cast<uint32_t>(c.values[i]))
                << c.what << i;
        EXPECT_EQ(s.Entry(static_cast<uint32_t>(c.values.size())), kBkNone) << c.what;
    }
}

// Random values against an independent layout: the width never shrinks.
TEST(BkSubstorageSupport, PackedIndexRandomRoundTrip) {
    ScratchDir dir;
    std::mt19937_64 rng(7);
    for (int round = 0; round < 30; ++round) {
        std::vector<int64_t> values(rng() % 200);
        // A shift of 0 to 63 bits varies the magnitude, so small values turn up as well as values
        // above 32 bits, whose high half is cut.
        for (auto& v : values) v = static_cast<int64_t>(rng() >> (rng() % 64));
        Bytes expect;
        int w = 0;
        for (int64_t v : values) {
            uint32_t u = static_cast<uint32_t>(v);
            // The running maximum lets w grow when a value needs it and never fall back; the bytes
            // then go out lowest first.
            w = std::max(w, u < 256 ? 1 : u < 65536 ? 2 : u < (1u << 24) ? 3 : 4);
            for (int i = 0; i < w; ++i) expect.push_back(static_cast<uint8_t>(u >> (8 * i)));
        }
        std::string path = dir / "Book.cvm";
        {
            cBkStorage book;
            ASSERT_EQ(book.Create(path.c_str()), 0);
            cTestStg s;
            ASSERT_EQ(s.Create(&book), 0);
            ASSERT_EQ(s.Write(values), 0);
        }
        cBkStorage book;
        ASSERT_EQ(book.Open(path.c_str()), 0);
        cTestStg s;
        ASSERT_EQ(s.Open(&book), 0);
        Bytes stream(book.GetStreamSize(s.GetStreamId()) - 32);
        ASSERT_EQ(
            book.ReadAt(s.GetStreamId(), static_cast<uint32_t>(stream.size()), stream.data(), 32),
            0);
        EXPECT_EQ(stream, expect);
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(s.Entry(static_cast<uint32_t>(i)), static_cast<uint32_t>(values[i]));
    }
}

TEST(BkSubstorageSupport, AttachingRules) {
    ScratchDir dir;
    cBkStorage book;
    ASSERT_EQ(book.Create((dir / "Book.cvm").c_str()), 0);
    cTestStg first;
    ASSERT_EQ(first.Create(&book), 0);
    // A substorage attaches once. Both calls fail and leave the first attachment usable, as the
    // write below shows.
    EXPECT_EQ(first.Create(&book), kBkErrNotOpen);
    EXPECT_EQ(first.Open(&book), kBkErrNotOpen);
    ASSERT_EQ(first.Write({1, 2, 3}), 0);
    {
        // A second substorage of the same tag is refused and stays detached,
        // so it cannot write into the first one's stream.
        cTestStg second;
        EXPECT_EQ(second.Create(&book), kBkErrNoStream);
        EXPECT_EQ(second.GetContainer(), nullptr);
        EXPECT_EQ(second.Write({9}), kBkErrNotOpen);
        EXPECT_EQ(second.WriteHeader(), kBkErrNotOpen);
    }
    EXPECT_EQ(first.Entry(0), 1u);
    EXPECT_EQ(first.Count(1), 3u);

    cTestStg detached;
    EXPECT_EQ(detached.Create(nullptr), kBkErrBadArgument);
    EXPECT_EQ(detached.WriteHeader(), kBkErrNotOpen);
    EXPECT_EQ(detached.ReadHeader(), kBkErrNotOpen);
    EXPECT_EQ(detached.Entry(0), kBkNone);

    // Opening a stream that is not there leaves the substorage attached for reading.
    cTestStg missing(kBkTag("NONE"));
    EXPECT_EQ(missing.Open(&book), kBkErrNoStream);
    EXPECT_TRUE(missing.IsAttachedForReading());
    EXPECT_EQ(missing.Open(&book), kBkErrNotOpen);
    cTestStg missingNamed(0);
    EXPECT_EQ(missingNamed.OpenNamed(&book, "NoSuchList"), kBkErrNoStream);
    book.Abandon();
}

TEST(BkSubstorageSupport, NamedStreamsAndStrings) {
    ScratchDir dir;
    std::string path = dir / "Book.cvm";
    uint32_t at1 = 0, at2 = 0;
    {
        cBkStorage book;
        ASSERT_EQ(book.Create(path.c_str()), 0);
        cTestStg unnamedFirst;
        ASSERT_EQ(unnamedFirst.Create(&book), 0);
        cTestStg named(0);
        ASSERT_EQ(named.CreateNamed("GreekWL", &book), 0);
        // The tagged stream made just before takes no number from the named ones, so the first
        // named stream gets 256. Names are compared without regard to case: greekwl is refused as
        // a duplicate, and GREEKWL finds the stream later.
        EXPECT_EQ(named.GetStreamId(), 256u);
        cTestStg again(0);
        EXPECT_EQ(again.CreateNamed("greekwl", &book), kBkErrNoStream);
        ASSERT_EQ(named.Append("alpha", &at1), 0);
        EXPECT_EQ(at1, 32u);  // right after the header
        ASSERT_EQ(named.Append("", &at2), 0);
        // The string alpha takes 5 bytes and a closing zero, so the next one starts at 32 + 6 =
        // 38. The refused append below has to leave at2 at 38, because the index written next uses
        // it to point to the empty string.
        EXPECT_EQ(at2, 38u);
        EXPECT_EQ(named.Append("x", &at2, 2), kBkErrBadArgument);
        ASSERT_EQ(named.Write({at1, at2}), 0);
    }
    cBkStorage book;
    ASSERT_EQ(book.Open(path.c_str()), 0);
    cTestStg named(0);
    ASSERT_EQ(named.OpenNamed(&book, "GREEKWL"), 0);
    EXPECT_EQ(named.GetStreamId(), 256u);
    cQString text;
    ASSERT_EQ(book.ReadString(256, text, named.Entry(0)), 0);
    EXPECT_STREQ(text.GetData(), "alpha");
    ASSERT_EQ(book.ReadString(256, text, named.Entry(1)), 0);
    EXPECT_STREQ(text.GetData(), "");
}

TEST(BkSubstorageSupport, DamagedPackedIndexIsCaught) {
    ScratchDir dir;
    std::string path = dir / "Book.cvm";
    {
        cBkStorage book;
        ASSERT_EQ(book.Create(path.c_str()), 0);
        cTestStg s;
        ASSERT_EQ(s.Create(&book), 0);
        ASSERT_EQ(s.Write({1, 2, 300}), 0);  // 32 + 2 + 2 bytes
    }
    cBkStorage book;
    ASSERT_EQ(book.Open(path.c_str()), 0);
    cTestStg s;
    ASSERT_EQ(s.Open(&book), 0);
    uint64_t total = 0;
    EXPECT_EQ(s.Check(&total), 0);
    EXPECT_EQ(total, 3u);
    // The width-2 group starts at 32 + 2 = 34, so two entries would end at 38 in a stream of 36
    // bytes.
    s.SetCount(2, 2);  // one entry more than the stream holds
    EXPECT_EQ(s.Check(&total), kBkErrPastEnd);
    // Two bytes times 0xFFFFFFFF overflows 32 bits: the product would wrap to 0xFFFFFFFE, and
    // adding the start 34 would wrap again to 32, which looks like an end inside the stream. The
    // check needs wider arithmetic to catch this.
    s.SetCount(2, 0xFFFFFFFF);
    EXPECT_EQ(s.Check(&total), kBkErrPastEnd);
    // Two width-1 entries come first, so index 2 is the first of width 2, at offset 34. Index 5
    // lies within the inflated count, at 34 + 3 * 2 = 40, and so gives 0 where an index beyond all
    // the counts gives none.
    EXPECT_EQ(s.Entry(2), 300u);
    EXPECT_EQ(s.Entry(5), 0u);  // a read past the stream gives 0
    // The count goes back to its true value so that the width-4 group is the only fault left.
    s.SetCount(2, 1);
    s.SetCount(4, 1);  // an empty group's start (0) lies in the header
    EXPECT_EQ(s.Check(&total), kBkErrPastEnd);
}

}  // namespace

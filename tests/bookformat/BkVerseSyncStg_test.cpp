/*
 * Writes tables of verse keys and data to book files, reopens them and checks what the lookups
 * return. A helper class does the writing, repeats the lookups while the table is still open for
 * writing, then holds the reopened table for the test body. In the filled tables record 0 is a
 * placeholder with key 0, so a lookup that answers record 0 means "not found", while its return
 * code is still 0. The later tests build or patch the stream's bytes directly, which pins down the
 * header layout for each format version and the headers that must be refused.
 */
#include "bookformat/BkVerseSyncStg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bookformat/BkBytes.h"
#include "tests/bookformat/BkTestFiles.h"

namespace {

uint32_t Ref(uint32_t book, uint32_t chapter, uint32_t verse) {
    // Chapter and verse take one byte each, so integer order is reading order: Ref(1, 1, 3) is
    // 0x010103 and sorts before Ref(1, 2, 1), 0x010201. A chapter or verse above 255 would spill
    // into the part above it.
    return book << 16 | chapter << 8 | verse;
}

// A verse sync written with the given records (key, data), then reopened.
class SyncFile {
public:
    SyncFile(const std::vector<std::pair<uint32_t, uint32_t>>& records, int kw = 3, int dw = 2)
        : path_(dir_ / "Book.cvm") {
        {
            // The writer has its own scope: s and then book are destroyed at its closing brace, so
            // writing has ended before the same path is opened for reading below.
            cBkStorage book;
            EXPECT_EQ(book.Create(path_.c_str()), 0);
            cBkVerseSyncStg s;
            EXPECT_EQ(s.Create(&book), 0);
            EXPECT_EQ(s.SetKeyWidth(kw), 0);
            EXPECT_EQ(s.SetDataWidth(dw), 0);
            for (auto [key, data] : records) {
                uint8_t k[4];
                uint8_t* p = k;
                // BkPutLE takes the address of its pointer, so it works on the copy p while k
                // still names the first byte for AddEntry. At width 3 the key 0x010203 becomes 03
                // 02 01 and the fourth byte stays unset.
                BkPutLE(&p, k + sizeof k, key, kw);
                EXPECT_EQ(s.AddEntry(k, data), 0);
            }
            // Lookups work while writing, from the slots in memory.
            for (uint32_t i = 1; i < records.size(); ++i) {
                uint32_t r = 0, d = 0;
                EXPECT_EQ(s.FindEntry(records[i].first, &r, &d), 0);
                // A key that occurs twice is answered with its first record. With Ref(2, 1, 1) at
                // 4 and 5, i = 5 would get 4, so the record is compared only where the key differs
                // from the one before. This relies on equal keys being neighbours.
                if (records[i - 1].first != records[i].first) {
                    EXPECT_EQ(r, i);
                }
            }
        }
        EXPECT_EQ(book_.Open(path_.c_str()), 0);
        EXPECT_EQ(stg_.OpenWithVersion(&book_, 1, 35), 0);
    }
    cBkVerseSyncStg* operator->() { return &stg_; }
    uint32_t Find(uint32_t key, uint32_t* data = nullptr) {
        // The start value 12345 is no record number in these tests, so a returned 0 was written by
        // FindEntry and is not left over.
        uint32_t r = 12345, d = 0;
        EXPECT_EQ(stg_.FindEntry(key, &r, data ? data : &d), 0);
        return r;
    }
    const std::string& path() const { return path_; }

private:
    // Members are built in this order and destroyed in reverse: path_ needs dir_ first, and stg_
    // and book_ must be gone before the directory they read from.
    ScratchDir dir_;
    std::string path_;
    cBkStorage book_;
    cBkVerseSyncStg stg_;
};

TEST(BkVerseSyncStg, WorkedExample) {
    SyncFile f({{0, 0}, {Ref(1, 1, 1), 10}, {Ref(1, 1, 2), 20}, {Ref(1, 1, 3), 30}});
    EXPECT_EQ(f->GetNumEntries(), 4u);
    EXPECT_EQ(f->GetKeyWidth(), 3);
    EXPECT_EQ(f->GetDataWidth(), 2);
    EXPECT_EQ(f->GetIsABible(), 1);
    // The prefix is the key without its lowest byte, here 0x010101 >> 8. The three verses share
    // it, hence the single slot; the zero key of record 0 does not count.
    EXPECT_EQ(f->GetFirstPrefix(), 0x0101u);
    EXPECT_EQ(f->GetNumPrefixSlots(), 1u);
    EXPECT_EQ(f->ReadPackedIndex(0, 24, 8), 1u);  // the slot of 0x0101 holds record 1
    uint32_t data = 0;
    EXPECT_EQ(f.Find(Ref(1, 1, 3), &data), 3u);
    EXPECT_EQ(data, 30u);
    data = 777;
    EXPECT_EQ(f.Find(Ref(1, 2, 1), &data), 0u);
    EXPECT_EQ(data, 777u);     // untouched when nothing is found
    EXPECT_EQ(f.Find(0), 0u);  // record 0 is never found through the index
}

TEST(BkVerseSyncStg, SearchStopsAtTheNextBook) {
    SyncFile f({{0, 0},
                {Ref(1, 1, 1), 1},
                {Ref(1, 1, 2), 2},
                {Ref(1, 2, 1), 3},
                {Ref(2, 1, 1), 4},
                {Ref(2, 1, 1), 5}});
    EXPECT_EQ(f.Find(Ref(1, 1, 5)), 0u);
    EXPECT_EQ(f.Find(Ref(1, 2, 1)), 3u);
    EXPECT_EQ(f.Find(Ref(2, 1, 1)), 4u);  // the first record of a key
    EXPECT_EQ(f.Find(Ref(2, 1, 2)), 0u);
    EXPECT_EQ(f.Find(Ref(3, 1, 1)), 0u);
    EXPECT_EQ(f->GetFirstPrefix(), 0x0101u);
    // Slots run from the first prefix to the last without gaps. The prefixes used are 0x0101,
    // 0x0102 and 0x0201, which makes 0x0201 - 0x0101 + 1 = 257 slots, most of them for chapters
    // with no records.
    EXPECT_EQ(f->GetNumPrefixSlots(), 0x0202u - 0x0101u);
    // The filler shows how much GetEntry writes: three key bytes at width 3, with the fourth still
    // 0xAA.
    uint8_t key[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    uint32_t data = 0;
    ASSERT_EQ(f->GetEntry(3, key, &data), 0);
    EXPECT_EQ(Bytes(key, key + 4), (Bytes{1, 2, 1, 0xAA}));
    EXPECT_EQ(data, 3u);
    key[0] = 0x55;
    EXPECT_EQ(f->GetEntry(6, key, &data), 0);  // past the end: untouched
    EXPECT_EQ(key[0], 0x55);
}

// The last record of a chapter (verse byte 0xFE) or of a book (chapter byte
// 0xFE too), found backwards from the first verse after it.
TEST(BkVerseSyncStg, FindReference) {
    SyncFile f({{0, 0},
                {Ref(1, 1, 1), 11},
                {Ref(1, 1, 2), 12},
                {Ref(1, 1, 3), 13},
                {Ref(1, 2, 1), 21},
                {Ref(1, 2, 2), 22},
                {Ref(2, 1, 1), 31},
                {Ref(2, 1, 2), 32}});
    // For the end of chapter 1:1 the first verse after it is record 4, so the answer is 3; for the
    // end of book 1 it is record 6, so 5. The misses differ: an absent verse leaves data at 777,
    // while an absent chapter or book end sets it to 0.
    struct Case {
        const char* what;
        uint32_t packed;
        uint32_t record, data;
    } cases[] = {
        {"a verse", Ref(1, 1, 2), 2, 12},
        {"a verse of Exodus", Ref(2, 1, 1), 6, 31},
        {"a verse not synced", Ref(1, 1, 9), 0, 777},
        {"end of a chapter followed by one", Ref(1, 1, 0xFE), 3, 13},
        {"end of the last chapter of a book", Ref(1, 2, 0xFE), 5, 22},
        {"end of a book", Ref(1, 0xFE, 0xFE), 5, 22},
        {"end of the last book", Ref(2, 0xFE, 0xFE), 7, 32},
        {"end of the last chapter", Ref(2, 1, 0xFE), 7, 32},
        {"end of a chapter not synced", Ref(3, 1, 0xFE), 0, 0},
        {"end of a book not synced", Ref(40, 0xFE, 0xFE), 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t record = 999, data = 777;
        EXPECT_EQ(f->FindReference(c.packed, "KJV", &record, &data), 0) << c.what;
        EXPECT_EQ(record, c.record) << c.what;
        EXPECT_EQ(data, c.data) << c.what;
    }
    uint32_t record = 999, data = 0;
    // A null translation name is accepted and gives the same record as "KJV" does for this
    // reference.
    EXPECT_EQ(f->FindReference(Ref(1, 2, 0xFE), nullptr, &record, &data), 0);
    EXPECT_EQ(record, 5u);
}

// A book in a translation that numbers John 166 (RP2005) keys its records
// by 166. John 1:2 is mapped into that numbering, and so are the ends of
// John 1 and of John.
TEST(BkVerseSyncStg, FindReferenceMapsChaptersAndBooksLikeVerses) {
    SyncFile f({{0, 0},
                {Ref(166, 1, 1), 11},
                {Ref(166, 1, 2), 12},
                {Ref(166, 2, 1), 21},
                {Ref(166, 2, 2), 22}});
    // Ref(43, 1, 2) has to be looked up as Ref(166, 1, 2), which is record 2. The last case
    // already uses 166 and must come through the mapping unchanged.
    struct Case {
        const char* what;
        uint32_t packed;
        uint32_t record, data;
    } cases[] = {
        {"a verse of John", Ref(43, 1, 2), 2, 12},
        {"end of John 1", Ref(43, 1, 0xFE), 2, 12},
        {"end of John 2", Ref(43, 2, 0xFE), 4, 22},
        {"end of John", Ref(43, 0xFE, 0xFE), 4, 22},
        {"end of book 166 1", Ref(166, 1, 0xFE), 2, 12},
    };
    for (const Case& c : cases) {
        uint32_t record = 999, data = 777;
        EXPECT_EQ(f->FindReference(c.packed, "RP2005", &record, &data), 0) << c.what;
        EXPECT_EQ(record, c.record) << c.what;
        EXPECT_EQ(data, c.data) << c.what;
    }
}

TEST(BkVerseSyncStg, NoRecords) {
    SyncFile f({});
    EXPECT_EQ(f->GetNumEntries(), 0u);
    // With no records the first prefix is one past the largest 16-bit prefix, so no key can reach
    // a slot.
    EXPECT_EQ(f->GetFirstPrefix(), 65536u);
    EXPECT_EQ(f->GetNumPrefixSlots(), 0u);
    EXPECT_EQ(f.Find(Ref(1, 1, 1)), 0u);
}

TEST(BkVerseSyncStg, RandomKeysOfEveryWidth) {
    std::mt19937 rng(5);
    for (int kw = 1; kw <= 4; ++kw) {
        for (int dw : {0, 1, 4}) {
            uint32_t mask = BkAllOnes(kw);
            std::set<uint32_t> keys;
            // One byte has only 256 values, so fewer distinct keys are asked for at width 1; the
            // loop draws until the set is large enough.
            size_t wanted = kw == 1 ? 100 : 300;
            while (keys.size() < wanted) keys.insert(rng() & mask);
            // Key 0 belongs to record 0, which the index never finds, so it may not appear among
            // the keys that must be found.
            keys.erase(0);
            std::vector<std::pair<uint32_t, uint32_t>> records{{0, 0}};
            // The set yields its keys in ascending order, so a key's position in records is the
            // record number expected below.
            for (uint32_t k : keys) records.push_back({k, rng() & BkAllOnes(dw)});
            SyncFile f(records, kw, dw);
            for (uint32_t i = 1; i < records.size(); ++i) {
                uint32_t data = 0;
                ASSERT_EQ(f.Find(records[i].first, &data), i) << kw << dw;
                // At data width 0 nothing is stored and the lookup must report 0.
                EXPECT_EQ(data, dw ? records[i].second : 0u);
            }
            for (int probe = 0; probe < 200; ++probe) {
                uint32_t k = rng() & mask;
                if (!keys.count(k) && k != 0) {
                    ASSERT_EQ(f.Find(k), 0u) << kw << " key " << k;
                }
            }
        }
    }
}

TEST(BkVerseSyncStg, SettersAndWidths) {
    cBkVerseSyncStg s;
    EXPECT_EQ(s.GetKeyWidth(), 0);
    EXPECT_EQ(s.GetDataWidth(), 4);
    EXPECT_EQ(s.GetIsABible(), 1);
    // Four bytes is the widest key or data value. A width of 5 leaves the old setting in place: 0
    // for keys, 4 for data.
    s.SetKeyWidth(5);
    s.SetDataWidth(5);
    EXPECT_EQ(s.GetKeyWidth(), 0);
    EXPECT_EQ(s.GetDataWidth(), 4);
    const uint8_t key[4] = {1, 2, 3, 4};
    EXPECT_EQ(s.AddEntry(key, 1), 0);  // nothing while the key width is 0
    EXPECT_EQ(s.GetNumEntries(), 0u);
}

// A book of format 1.25 has a 50-byte header and records without data.
TEST(BkVerseSyncStg, OldFormatHeader) {
    // Twelve 32-bit values fill bytes 0 to 47: 2 records, starting at 50, with the slots at 56;
    // then, at 40 and 44, 1 slot and the first prefix 0x0203. Two width-3 records end at 50 + 6 =
    // 56, and one slot byte makes 57.
    Bytes stream = LE32({2, 50, 56, 0, 0, 0, 1, 0, 0, 0, 1, 0x0203});
    stream.push_back(3);                                          // key width
    stream.push_back(1);                                          // IsABible
    for (uint8_t b : {0, 0, 0, 5, 3, 2, 1}) stream.push_back(b);  // two records, one slot
    ASSERT_EQ(stream.size(), 57u);
    ScratchDir dir;
    std::string path = dir / "Old.cvm";
    {
        cBkStorage book;
        ASSERT_EQ(book.Create(path.c_str()), 0);
        ASSERT_EQ(book.CreateStream(kBkTag("SYNC"), nullptr), 0);
        ASSERT_EQ(book.Write(kBkTag("SYNC"), 57, stream.data()), 0);
    }
    // Versions up to 1.25 take the 50-byte header. From 1.26 on the header is 51 bytes long, so
    // records starting at 50 would lie inside it and the open fails.
    struct Case {
        int major, minor;
        int code;
    } cases[] = {{1, 25, 0}, {0, 3, 0}, {1, 26, kBkErrPastEnd}, {2, 10, kBkErrPastEnd}};
    for (const Case& c : cases) {
        cBkStorage book;
        ASSERT_EQ(book.Open(path.c_str()), 0);
        cBkVerseSyncStg s;
        EXPECT_EQ(s.OpenWithVersion(&book, c.major, c.minor), c.code) << c.major << "." << c.minor;
        if (c.code) continue;
        EXPECT_EQ(s.GetDataWidth(), 0);
        EXPECT_EQ(s.GetNumEntries(), 2u);
        uint32_t record = 0, data = 99;
        ASSERT_EQ(s.FindEntry(Ref(2, 3, 5), &record, &data), 0);
        EXPECT_EQ(record, 1u);
        EXPECT_EQ(data, 0u);
    }
}

// Opening a verse sync that is being written is refused and changes nothing:
// its header stays 51 bytes and its records keep their data.
TEST(BkVerseSyncStg, OpenWithVersionWhileAttachedChangesNothing) {
    ScratchDir dir;
    std::string path = dir / "Book.cvm";
    {
        cBkStorage book, other;
        ASSERT_EQ(book.Create(path.c_str()), 0);
        cBkVerseSyncStg s;
        ASSERT_EQ(s.Create(&book), 0);
        ASSERT_EQ(s.SetKeyWidth(3), 0);
        // The data width is checked next because version 1.25 means records without data: had the
        // refused call changed it, the records added below would lose theirs.
        EXPECT_EQ(s.OpenWithVersion(&other, 1, 25), kBkErrNotOpen);
        EXPECT_EQ(s.GetDataWidth(), 4);
        const uint8_t zero[3] = {0, 0, 0}, key[3] = {1, 1, 1};
        ASSERT_EQ(s.AddEntry(zero, 0), 0);
        // No data width was set, so the default of four bytes holds the whole value and a record
        // takes 3 + 4 = 7 bytes.
        ASSERT_EQ(s.AddEntry(key, 0x01020304), 0);
    }
    cBkStorage book;
    ASSERT_EQ(book.Open(path.c_str()), 0);
    cBkVerseSyncStg s;
    ASSERT_EQ(s.OpenWithVersion(&book, 2, 0), 0);
    EXPECT_EQ(book.GetStreamSize(kBkTag("SYNC")), 51u + 2 * 7u + 1u);  // header, records, slot
    uint32_t record = 0, data = 0;
    ASSERT_EQ(s.FindEntry(Ref(1, 1, 1), &record, &data), 0);
    EXPECT_EQ(record, 1u);
    EXPECT_EQ(data, 0x01020304u);
}

TEST(BkVerseSyncStg, DamagedHeadersAreRefused) {
    Bytes good;
    {
        // The undamaged stream has 51 header bytes, two records of 3 + 2 bytes and one slot byte,
        // 62 in all. Each case overwrites a few header bytes, lowest byte first: {0, 1} at 0
        // claims 256 records, and 0xF0 at 8 puts the index at 240.
        SyncFile f({{0, 0}, {Ref(1, 1, 1), 10}});
        good = ReadFileBytes(f.path());
    }
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"key width 5", 48, {5}},
        {"data width 9", 50, {9}},
        {"key width 0 with records", 48, {0}},
        {"records inside the header", 4, {10}},
        {"more records than the stream holds", 0, {0, 1}},
        {"too many prefix slots", 40, {0x01, 0x00, 0x02}},
        {"slots past the last prefix", 44, {0xFF, 0xFF, 0x01}},
        {"an index group past the end", 8, {0xF0}},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        Bytes bad = good;
        // The stream's data starts 32 bytes into the file, so c.at counts from the start of the
        // stream header.
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + 32 + c.at);
        WriteFileBytes(dir / "Bad.cvm", bad);
        cBkStorage book;
        ASSERT_EQ(book.Open((dir / "Bad.cvm").c_str()), 0);
        cBkVerseSyncStg s;
        EXPECT_EQ(s.OpenWithVersion(&book, 1, 35), kBkErrPastEnd) << c.what;
        EXPECT_EQ(s.GetNumEntries(), 0u) << c.what;
        // After a refused open the object acts as an empty table: the lookup succeeds and replaces
        // the 5 with record 0.
        uint32_t record = 5, data = 0;
        EXPECT_EQ(s.FindEntry(Ref(1, 1, 1), &record, &data), 0);
        EXPECT_EQ(record, 0u);
    }
}

}  // namespace

/*
 * Checks that a table of contents, given as titles with levels in reading order, turns into a tree
 * whose links, titles and paths can be read both while it is written and after the file is
 * reopened. TOCFile carries most tests: entries go in through writer(), and reader() destroys that
 * writer, commits the container and opens it again. Expected links come from worked examples or
 * from ModelLinks, a slow scan that shares no code with the class. Other tests look at the raw
 * record bytes, at refused input and at damaged headers.
 */
#include "bookformat/BkTOCStg.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bookformat/BkBytes.h"
#include "bookformat/BkCursor.h"
#include "tests/bookformat/BookStreams.h"

namespace {

// These are entry numbers, with -1 for none. The order here is next, previous, parent, while
// ReadLinks takes previous before next.
struct Links {
    int next, previous, parent;
    bool operator==(const Links& o) const {
        return next == o.next && previous == o.previous && parent == o.parent;
    }
};

std::ostream& operator<<(std::ostream& os, const Links& l) {
    return os << "{next " << l.next << ", previous " << l.previous << ", parent " << l.parent
              << "}";
}

Links LinksOf(cBkTOCStg& toc, int i) {
    // -9 is neither an entry number nor the -1 for none, so an output that ReadLinks leaves unset
    // shows up in the caller's comparison.
    Links l{-9, -9, -9};
    EXPECT_EQ(toc.ReadLinks(i, &l.previous, &l.next, &l.parent), 0) << i;
    return l;
}

// The tree of a level sequence, found by plain scans: the parent is the
// nearest earlier entry one level up; siblings share a level with no
// shallower entry between them.
std::vector<Links> ModelLinks(const std::vector<int>& levels) {
    int n = static_cast<int>(levels.size());
    std::vector<Links> out(n, Links{-1, -1, -1});
    for (int i = 0; i < n; ++i) {
        // Testing for a shallower entry is enough: a level rises by at most one from entry to
        // entry, so the nearest shallower one is exactly one level up.
        for (int j = i - 1; j >= 0; --j) {
            if (levels[j] < levels[i]) {
                out[i].parent = j;
                break;
            }
        }
        // The scan passes over deeper entries and ends at the first shallower one. With levels 1,
        // 2, 3, 2, entry 3 skips entry 2 and meets entry 1 at its own level, so the previous of 3
        // is 1 and the next of 1 is 3.
        for (int j = i - 1; j >= 0 && levels[j] >= levels[i]; --j) {
            if (levels[j] == levels[i]) {
                out[i].previous = j;
                out[j].next = i;
                break;
            }
        }
    }
    return out;
}

class TOCFile {
public:
    explicit TOCFile(int sectionWidth = 2) : path_(dir_ / "Book.cvm") {
        EXPECT_EQ(book_.Create(path_.c_str()), 0);
        toc_ = new cBkTOCStg;
        EXPECT_EQ(toc_->Create(&book_), 0);
        EXPECT_EQ(toc_->SetCharWidth(1), 0);
        EXPECT_EQ(toc_->SetSectionWidth(sectionWidth), 0);
    }
    // This runs before book_ is destroyed, so a remaining writer can still store its index. dir_
    // is the first member and therefore goes last, after the container in it.
    ~TOCFile() { delete toc_; }
    cBkTOCStg& writer() { return *toc_; }
    // Destroys the writer (which stores the entry index), joins, reopens.
    cBkTOCStg& reader() {
        // The delete has to come before Commit, because a writer that is still alive at the commit
        // never gets its index into the file; IndexIsLostWhenTheContainerClosesFirst shows the
        // result. A reference obtained from writer() dangles from here on.
        delete toc_;
        toc_ = nullptr;
        EXPECT_EQ(book_.Commit(), 0);
        EXPECT_EQ(book_.Open(path_.c_str()), 0);
        toc_ = new cBkTOCStg;
        EXPECT_EQ(toc_->Open(&book_), 0);
        return *toc_;
    }
    cBkStorage& book() { return book_; }
    const std::string& path() const { return path_; }

private:
    ScratchDir dir_;
    std::string path_;
    cBkStorage book_;
    cBkTOCStg* toc_ = nullptr;
};

TEST(BkTOCStg, LinksOfWorkedExamples) {
    struct Case {
        std::vector<int> levels;
        std::vector<Links> links;
        uint32_t firstLevel;
    } cases[] = {
        {{1, 2, 2, 1}, {{3, -1, -1}, {2, -1, 0}, {-1, 1, 0}, {-1, 0, -1}}, 2},
        {{1, 2, 3, 2}, {{-1, -1, -1}, {3, -1, 0}, {-1, -1, 1}, {-1, 1, 0}}, 1},
    };
    for (const Case& c : cases) {
        TOCFile f;
        for (size_t i = 0; i < c.levels.size(); ++i)
            ASSERT_EQ(f.writer().Add(("t" + std::to_string(i)).c_str(), c.levels[i], 0, 0), 0);
        // Pass 0 reads through the writer and pass 1 from the reopened file. The conditional
        // evaluates one branch, so reader() runs once per case.
        for (int pass = 0; pass < 2; ++pass) {
            cBkTOCStg& toc = pass == 0 ? f.writer() : f.reader();
            EXPECT_EQ(toc.GetNumEntries(), c.levels.size());
            EXPECT_EQ(toc.GetNumFirstLevelEntries(), c.firstLevel);
            for (size_t i = 0; i < c.levels.size(); ++i) {
                EXPECT_EQ(LinksOf(toc, static_cast<int>(i)), c.links[i]) << "entry " << i;
                int level = 0;
                cQString title;
                EXPECT_EQ(toc.ReadEntry(static_cast<int>(i), &level, title), 0);
                EXPECT_EQ(level, c.levels[i]);
                EXPECT_EQ(std::string(title.GetData()), "t" + std::to_string(i));
            }
        }
    }
}

TEST(BkTOCStg, BadLevelsWriteNothing) {
    TOCFile f;
    cBkTOCStg& toc = f.writer();
    EXPECT_EQ(toc.Add("x", 2, 0, 0), -2);  // the first entry must be level 1
    EXPECT_EQ(toc.Add("x", 0, 0, 0), -2);
    ASSERT_EQ(toc.Add("a", 1, 0, 0), 0);
    // The size is taken after a valid entry; the refused Add below may change neither the count
    // nor the stream, so no partial record is left.
    uint32_t size = f.book().GetStreamSize(toc.GetStreamId());
    EXPECT_EQ(toc.Add("b", 3, 0, 0), -2);  // a jump by two
    EXPECT_EQ(toc.GetNumEntries(), 1u);
    EXPECT_EQ(f.book().GetStreamSize(toc.GetStreamId()), size);
    // Each entry goes one level deeper than the last, 254 of them after the first. Level 256 would
    // then satisfy the one-step rule and is refused only because of its size.
    for (int level = 2; level <= 255; ++level) ASSERT_EQ(toc.Add("d", level, 0, 0), 0);
    EXPECT_EQ(toc.Add("deep", 256, 0, 0), -2);  // the level byte can't hold it
    EXPECT_EQ(toc.GetNumEntries(), 255u);
}

TEST(BkTOCStg, NoneIsAllOnesOfTheWidth) {
    for (int width : {1, 2, 3, 4}) {
        TOCFile f(width);
        ASSERT_EQ(f.writer().Add("root", 1, 0, 0), 0);
        ASSERT_EQ(f.writer().Add("kid", 2, 0, 0), 0);
        cBkTOCStg& toc = f.reader();
        EXPECT_EQ(toc.GetSectionWidth(), width);
        // Entry 0's record right after the header: next, previous, parent all none.
        uint8_t raw[12];
        // The header takes 44 bytes, so entry 0 starts at offset 44 and its links fill 3 * width
        // bytes, 12 at most. Width 2 stores none as 0xFFFF and width 3 as 0xFFFFFF, and ReadLinks
        // turns both into -1.
        ASSERT_EQ(f.book().ReadAt(toc.GetStreamId(), 3 * width, raw, 44), 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(cBkCursor(raw + k * width, width).LE(width), BkAllOnes(width)) << width;
        EXPECT_EQ(LinksOf(toc, 0), (Links{-1, -1, -1}));
        EXPECT_EQ(LinksOf(toc, 1), (Links{-1, -1, 0}));
    }
}

TEST(BkTOCStg, OptionalValuesAreSkipped) {
    TOCFile f;
    ASSERT_EQ(f.writer().SetData1Width(1), 0);
    ASSERT_EQ(f.writer().SetData2Width(3), 0);
    ASSERT_EQ(f.writer().SetData2Width(0), 0);  // ignored: stays 3
    ASSERT_EQ(f.writer().Add("first", 1, 0xAB, 0x123456), 0);
    ASSERT_EQ(f.writer().Add("second", 1, 1, 2), 0);
    cBkTOCStg& toc = f.reader();
    EXPECT_EQ(toc.GetData1Width(), 1);
    EXPECT_EQ(toc.GetData2Width(), 3);
    uint8_t raw[4];
    // The 44 header bytes and 6 bytes of links come first. Then value 1 takes 1 byte and value 2
    // takes 3, low byte first, so 0x123456 is stored as 56 34 12.
    ASSERT_EQ(f.book().ReadAt(toc.GetStreamId(), 4, raw, 44 + 6), 0);
    EXPECT_EQ(Bytes(raw, raw + 4), (Bytes{0xAB, 0x56, 0x34, 0x12}));
    int level = 0;
    cQString title;
    ASSERT_EQ(toc.ReadEntry(1, &level, title), 0);
    EXPECT_STREQ(title.GetData(), "second");
    EXPECT_EQ(level, 1);
}

// Each optional value takes its own width, 1 to 4 bytes; 0 or 5 leaves the
// width as it was. The record holds both values little-endian after the links.
TEST(BkTOCStg, OptionalValueWidthsOneToFour) {
    for (int d1 = 0; d1 <= 4; ++d1) {
        for (int d2 = 0; d2 <= 4; ++d2) {
            SCOPED_TRACE("widths " + std::to_string(d1) + " and " + std::to_string(d2));
            TOCFile f;
            // A 0 here leaves the starting width of 0, and that value then takes no room in the
            // record.
            ASSERT_EQ(f.writer().SetData1Width(d1), 0);
            ASSERT_EQ(f.writer().SetData2Width(d2), 0);
            ASSERT_EQ(f.writer().SetData2Width(5), 0);  // ignored
            ASSERT_EQ(f.writer().SetData1Width(0), 0);  // ignored
            ASSERT_EQ(f.writer().Add("one", 1, 0xA1B2C3D4, 0x11223344), 0);
            ASSERT_EQ(f.writer().Add("two", 1, 0, 0), 0);
            cBkTOCStg& toc = f.reader();
            EXPECT_EQ(toc.GetData1Width(), d1);
            EXPECT_EQ(toc.GetData2Width(), d2);
            const Bytes data = StreamBytes(f.path(), toc.GetStreamId());
            EXPECT_EQ(data.at(40), d1);
            EXPECT_EQ(data.at(41), d2);
            // After entry 0's three 2-byte links: value 1, value 2, the level.
            const Bytes v1 = {0xD4, 0xC3, 0xB2, 0xA1}, v2 = {0x44, 0x33, 0x22, 0x11};
            // A value too wide for its field loses its high bytes: with d1 = 2, 0xA1B2C3D4 is
            // stored as D4 C3.
            Bytes expected(v1.begin(), v1.begin() + d1);
            expected.insert(expected.end(), v2.begin(), v2.begin() + d2);
            expected.push_back(1);
            expected.insert(expected.end(), {'o', 'n', 'e', 0});
            EXPECT_EQ(Bytes(data.begin() + 44 + 6, data.begin() + 44 + 6 + expected.size()),
                      expected);
            int level = 0;
            cQString title;
            ASSERT_EQ(toc.ReadEntry(1, &level, title), 0);
            EXPECT_STREQ(title.GetData(), "two");
            EXPECT_EQ(LinksOf(toc, 0), (Links{1, -1, -1}));
        }
    }
}

TEST(BkTOCStg, TitlesOfOtherWidthsAreRefused) {
    TOCFile f;
    ASSERT_EQ(f.writer().SetCharWidth(2), 0);
    EXPECT_EQ(f.writer().GetCharWidth(), 2);
    uint32_t size = f.book().GetStreamSize(f.writer().GetStreamId());
    // A character width of 2 can be set, but this Add takes one-byte characters and refuses the
    // title before anything is stored.
    EXPECT_EQ(f.writer().Add("x", 1, 0, 0), kBkErrBadArgument);
    EXPECT_EQ(f.writer().GetNumEntries(), 0u);
    EXPECT_EQ(f.book().GetStreamSize(f.writer().GetStreamId()), size);
}

TEST(BkTOCStg, FindByPath) {
    TOCFile f;
    const std::pair<const char*, int> entries[] = {
        {"", 1},       {"Genesis", 1},   {"Chapter 1", 2}, {"Chapter 2", 2},
        {"Exodus", 1}, {"Chapter 1", 2}, {"a\\b", 1},      {"Verse", 3},
    };
    // The last entry is one level too deep for a level-1 parent: add a level 2 first.
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(f.writer().Add(entries[i].first, entries[i].second, 0, 0), 0);
    ASSERT_EQ(f.writer().Add("Part", 2, 0, 0), 0);
    ASSERT_EQ(f.writer().Add("Verse", 3, 0, 0), 0);
    // Case is ignored, and so are backslashes at the start and a single one at the end. Each step
    // searches the children of the entry found so far, so Exodus\\Chapter 1 gives 5 and not 2. A
    // title has to match whole: "a" does not find entry 6. An empty path finds nothing although
    // entry 0 has an empty title.
    struct Case {
        const char* path;
        int index;
    } cases[] = {
        {"Genesis", 1},
        {"\\\\GENESIS\\chapter 2", 3},
        {"Exodus\\Chapter 1", 5},
        {"a\\\\b", 6},  // a doubled backslash is one backslash of a title
        {"a\\\\b\\Part\\verse", 8},
        {"Genesis\\", 1},
        {"Genesis\\Chapter 3", -1},
        {"Chapter 1", -1},  // not a first-level title
        {"Genesis\\Chapter 1\\Verse", -1},
        {"", -1},
        {"\\", -1},
        {"a", -1},
    };
    for (int pass = 0; pass < 2; ++pass) {
        cBkTOCStg& toc = pass == 0 ? f.writer() : f.reader();
        for (const Case& c : cases) EXPECT_EQ(toc.FindByPath(c.path), c.index) << c.path;
        EXPECT_EQ(toc.FindByPath(nullptr), -1);
    }
}

TEST(BkTOCStg, Navigation) {
    TOCFile f;
    // Entries 0, 1 and 4 are at the top, and 2 and 3 are children of 1. A move that succeeds
    // stores the new entry in i; one that finds nothing returns -1 and leaves i alone, so the
    // calls below can go on from the same place.
    for (int level : {1, 1, 2, 2, 1}) ASSERT_EQ(f.writer().Add("e", level, 0, 0), 0);
    cBkTOCStg& toc = f.reader();
    int level = 0;
    cQString title;
    int i = 0;
    EXPECT_EQ(toc.PreviousEntry(i, &level, title), -1);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(toc.NextSibling(i, &level, title), 0);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(toc.NextEntry(i, &level, title), 0);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(toc.PreviousSibling(i, &level, title), -1);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(toc.NextSibling(i, &level, title), 0);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(toc.Parent(i, &level, title), 0);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(toc.Parent(i, &level, title), -1);
    EXPECT_EQ(toc.NextSibling(i, &level, title), 0);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(toc.NextEntry(i, &level, title), -1);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(toc.PreviousEntry(i, &level, title), 0);
    EXPECT_EQ(i, 3);
    // A start outside the table gives -2, which sets it apart from a valid start with nowhere to
    // go. ReadEntry and ReadLinks answer -1 for such an index.
    i = 99;
    EXPECT_EQ(toc.Parent(i, &level, title), -2);
    EXPECT_EQ(i, 99);
    EXPECT_EQ(toc.ReadEntry(5, &level, title), -1);
    EXPECT_EQ(toc.ReadEntry(-1, &level, title), -1);
    EXPECT_EQ(toc.ReadLinks(5, nullptr, nullptr, nullptr), -1);
}

// Random trees: the stored links match the model, while writing and after.
TEST(BkTOCStg, RandomTreesMatchTheModel) {
    std::mt19937 rng(99);
    for (int round = 0; round < 10; ++round) {
        std::vector<int> levels{1};
        int n = 1 + rng() % 300;
        while (static_cast<int>(levels.size()) < n) {
            // The next level is between 1 and one deeper than the last, as Add demands. The cap of
            // 6 can only lower it, so the rule still holds.
            int next = 1 + rng() % (levels.back() + 1);
            levels.push_back(std::min(next, 6));
        }
        std::vector<Links> model = ModelLinks(levels);
        TOCFile f(round % 2 ? 2 : 4);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(
                f.writer().Add(std::string(rng() % 40, 'a' + i % 26).c_str(), levels[i], 0, 0), 0);
        for (int pass = 0; pass < 2; ++pass) {
            cBkTOCStg& toc = pass == 0 ? f.writer() : f.reader();
            for (int i = 0; i < n; ++i) ASSERT_EQ(LinksOf(toc, i), model[i]) << i;
        }
    }
}

TEST(BkTOCStg, IndexIsLostWhenTheContainerClosesFirst) {
    ScratchDir dir;
    std::string path = dir / "Book.cvm";
    {
        cBkStorage book;
        ASSERT_EQ(book.Create(path.c_str()), 0);
        cBkTOCStg toc;
        ASSERT_EQ(toc.Create(&book), 0);
        ASSERT_EQ(toc.Add("a", 1, 0, 0), 0);
        // The commit happens while toc is alive, and its index is stored only on destruction, so
        // the file gets the record but no index.
        ASSERT_EQ(book.Commit(), 0);
    }  // the substorage outlives its container: nothing more is written
    cBkStorage book;
    ASSERT_EQ(book.Open(path.c_str()), 0);
    cBkTOCStg toc;
    ASSERT_EQ(toc.Open(&book), 0);
    // The header's count did reach the file and Open accepts it, yet entry 0 can't be located
    // without the index, so reading it fails and leaves the title empty.
    EXPECT_EQ(toc.GetNumEntries(), 1u);
    int level = 0;
    cQString title;
    EXPECT_EQ(toc.ReadEntry(0, &level, title), kBkErrPastEnd);
    EXPECT_TRUE(title.IsEmpty());
}

TEST(BkTOCStg, DamagedHeadersAreRefused) {
    ScratchDir dir;
    std::string path = dir / "Book.cvm";
    {
        cBkStorage book;
        ASSERT_EQ(book.Create(path.c_str()), 0);
        cBkTOCStg toc;
        ASSERT_EQ(toc.Create(&book), 0);
        for (int level : {1, 2, 1}) ASSERT_EQ(toc.Add("entry", level, 0, 0), 0);
    }
    const Bytes good = ReadFileBytes(path);
    const size_t header = 32;  // the stream's data start: TOFC is the only stream
    // The position counts from the start of the stream. The three records take 6 + 1 + 6 = 13
    // bytes each after the 44-byte header, so the index starts at 44 + 39 = 83. A count of 0x40
    // claims 64 index entries and runs past the end, and a start of 4 lies inside the header.
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"section width 0", 42, {0}},
        {"section width 5", 42, {5}},
        {"char width 0", 43, {0}},
        {"first value width 5", 40, {5}},
        {"more first-level entries than entries", 4, {9}},
        {"more entries than the stream holds", 0, {0xFF, 0xFF, 0xFF, 0x0F}},
        {"an index group past the end", 24, {0x40}},
        {"an index group inside the header", 8, {4}},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one damage from adding to the next.
        Bytes bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + header + c.at);
        WriteFileBytes(path, bad);
        cBkStorage book;
        ASSERT_EQ(book.Open(path.c_str()), 0);
        cBkTOCStg toc;
        EXPECT_EQ(toc.Open(&book), kBkErrPastEnd) << c.what;
        // A refused Open has to leave an empty table with the section width at 2, so that none of
        // the damaged numbers can steer a later lookup.
        EXPECT_EQ(toc.GetNumEntries(), 0u) << c.what;
        EXPECT_EQ(toc.GetSectionWidth(), 2) << c.what;
        EXPECT_EQ(toc.FindByPath("entry"), -1);
    }
}

}  // namespace

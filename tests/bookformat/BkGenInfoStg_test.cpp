/*
 * Checks the general information of a book, its INFO stream: a fixed header with numbers and
 * string offsets, the strings after it, and a KeyString computed over part of both.
 * WriteInfoBook() goes through the setters and lets the substorage add the KeyString, while
 * WriteRawInfo() stores chosen bytes, so that old versions and damage can be tried. OpenCode() or
 * a reader then shows what Open() accepts and how it reads the fields. The file version selects
 * one of two header layouts, which swap the places of the flags and the character width.
 */
#include "bookformat/BkGenInfoStg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/bookformat/BkTestFiles.h"
#include "tests/bookformat/BookStreams.h"

namespace {

const uint32_t kInfo = kBkTag("INFO");

// The calls that make the general information of the golden files
// (tests/data/bookformat/make_golden.py, info_book), in the same order.
void FillLikeGolden(cBkGenInfoStg& info, int fileMinor) {
    ASSERT_EQ(info.SetVersions(2, 1, 1, static_cast<uint8_t>(fileMinor)), 0);
    ASSERT_EQ(info.SetIDs(900, 7, 3, 4), 0);
    // Strings go into the stream in the order they are set, so swapping two of these calls would
    // give other bytes than the golden file.
    ASSERT_EQ(info.SetName("King James Version"), 0);
    ASSERT_EQ(info.SetAbbreviation("KJV"), 0);
    ASSERT_EQ(info.SetCopyright("This text is in the public domain."), 0);
    ASSERT_EQ(info.SetAuthor(nullptr), 0);
    ASSERT_EQ(info.SetPublisher("Public Domain"), 0);
    ASSERT_EQ(info.SetPublisherCity("None"), 0);
    ASSERT_EQ(info.SetPublisherDate("1769"), 0);
    ASSERT_EQ(info.SetSortTitle("Bible, KJV"), 0);
    ASSERT_EQ(info.SetSubTitle("with Strong&apos;s numbers"), 0);
    ASSERT_EQ(info.SetBibleBooks("1,2,3"), 0);
    ASSERT_EQ(info.SetWordAttributes("strongsgreek=2,,g,,,nt,greek,,yes"), 0);
    ASSERT_EQ(info.SetIsABible(true), 0);
    ASSERT_EQ(info.SetIgnoreIntraBookSync(true), 0);
    ASSERT_EQ(info.SetBookLanguage(10), 0);
    ASSERT_EQ(info.SetStrongsHebDict(11, 12), 0);
    ASSERT_EQ(info.SetStrongsGrkDict(13, 14), 0);
    ASSERT_EQ(info.SetStrongsSectionsArePages(1), 0);
    const uint32_t versions[7] = {2, 2, 5, 4, 1, 2, 1};
    ASSERT_EQ(info.SetBibleRefVersions(versions), 0);
}

// Writes a book holding only the general information; fill() sets it up.
// Answers what the substorage printed on standard output.
template <typename Fill>
std::string WriteInfoBook(const std::string& path, Fill fill) {
    // Google Test allows one capture of standard output at a time, so a test that calls this must
    // not be capturing already.
    testing::internal::CaptureStdout();
    {
        cBkStorage book;
        EXPECT_EQ(book.Create(path.c_str()), 0);
        {
            // The substorage has to go before Commit(): its destructor adds and prints the
            // KeyString, which the stored book must contain.
            cBkGenInfoStg info;
            EXPECT_EQ(info.Create(&book), 0);
            fill(info);
        }
        EXPECT_EQ(book.Commit(), 0);
    }
    return testing::internal::GetCapturedStdout();
}

// A book whose INFO stream holds exactly these bytes.
void WriteRawInfo(const std::string& path, const Bytes& stream) {
    // Writes to the stream directly, so no setter rule applies and no KeyString is added.
    BuildBook(path, [&](cBkStorage& book) {
        ASSERT_EQ(book.CreateStream(kInfo, nullptr), 0);
        ASSERT_EQ(book.Write(kInfo, static_cast<uint32_t>(stream.size()), stream.data()), 0);
    });
}

int OpenCode(const std::string& path) {
    cBkStorage book;
    // The book itself has to open, so the code returned from here is about the INFO stream alone.
    EXPECT_EQ(book.Open(path.c_str()), 0);
    cBkGenInfoStg info;
    return info.Open(&book);
}

std::string Str(const cQString& s) {
    return s.GetData();
}

TEST(BkGenInfoStg, WritesTheGoldenBytesAndPrintsTheKeyString) {
    struct Case {
        int minor;
        const char* golden;
        const char* printed;  // make_golden.py prints these values
    } cases[] = {
        {35, "info-1.35.cvm", "KeyString=1298AC34\n"},
        {20, "info-1.20.cvm", "KeyString=8C8F4FB6\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string path = dir / "Book.cvm";
        const std::string printed =
            WriteInfoBook(path, [&](cBkGenInfoStg& info) { FillLikeGolden(info, c.minor); });
        EXPECT_EQ(printed, c.printed) << c.golden;
        EXPECT_EQ(ReadFileBytes(path), Golden(c.golden)) << c.golden;
    }
}

TEST(BkGenInfoStg, ReadsBothLayouts) {
    for (const char* name : {"info-1.35.cvm", "info-1.20.cvm"}) {
        const bool newer = std::string(name) == "info-1.35.cvm";
        SCOPED_TRACE(name);
        cBkStorage book;
        ASSERT_EQ(book.Open((std::string(VF_TEST_DATA_DIR) + "/bookformat/" + name).c_str()), 0);
        // The flags byte is where the layout of the version puts it.
        Bytes stream = StreamBytes(std::string(VF_TEST_DATA_DIR) + "/bookformat/" + name, kInfo);
        // 0x15 is 1 + 4 + 16: a Bible, sync type 1 and IgnoreIntraBookSync, as the getters below
        // report.
        EXPECT_EQ(stream.at(newer ? 50 : 49), 0x15);
        EXPECT_EQ(stream.at(newer ? 49 : 50), 1);

        cBkGenInfoStg info;
        ASSERT_EQ(info.Open(&book), 0);
        int a, b, c, d;
        info.GetVersions(&a, &b, &c, &d);
        EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{2, 1, 1, newer ? 35 : 20}));
        info.GetIDs(&a, &b, &c, &d);
        EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{900, 7, 3, 4}));
        info.GetStrongsHebDict(&a, &b);
        info.GetStrongsGrkDict(&c, &d);
        EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{11, 12, 13, 14}));
        EXPECT_EQ(info.GetStrongsSectionsArePages(), 1);
        EXPECT_TRUE(info.IsABible());
        EXPECT_EQ(info.GetSyncType(), 1);
        EXPECT_TRUE(info.GetIgnoreIntraBookSync());
        EXPECT_FALSE(info.GetHideVerseNumbers());
        EXPECT_EQ(info.GetCharWidth(), 1);
        // The older layout has no language: it reads as English.
        EXPECT_EQ(info.GetBookLanguage(), newer ? 10 : 1033);
        EXPECT_EQ(Str(info.GetLanguageName()), newer ? "Spanish" : "English");

        cQString s;
        info.GetName(s);
        EXPECT_EQ(Str(s), "King James Version");
        int code = -1;
        info.GetAbbreviation(s, false, &code);
        EXPECT_EQ(Str(s), "KJV");
        EXPECT_EQ(code, 0);
        info.GetCopyright(s);
        EXPECT_EQ(Str(s), "This text is in the public domain.");
        info.GetAuthor(s);
        EXPECT_EQ(Str(s), "");
        info.GetPublisher(s);
        EXPECT_EQ(Str(s), "Public Domain");
        info.GetPublisherCity(s);
        EXPECT_EQ(Str(s), "None");
        info.GetPublisherDate(s);
        EXPECT_EQ(Str(s), "1769");
        // FillLikeGolden() sets no named ranges. A Bible then reads this default text, while
        // SettersKeepTheirRules gets an empty one for a book that is not a Bible.
        info.GetNamedRanges(s);
        EXPECT_EQ(Str(s), "OT=\"Gen-Mal\" NT=\"Mat-Rev\" Bible=\"Gen-Rev\"");
        // Fields the version 1.20 lacks read as nothing.
        info.GetSortTitle(s);
        EXPECT_EQ(Str(s), newer ? "Bible, KJV" : "");
        // The last argument asks for a substitute: where there is no sort title, the name is
        // given.
        info.GetSortTitle(s, false, true);
        EXPECT_EQ(Str(s), newer ? "Bible, KJV" : "King James Version");
        info.GetSubTitle(s);
        EXPECT_EQ(Str(s), newer ? "with Strong&apos;s numbers" : "");
        // With true, the stored entity comes out as a plain apostrophe.
        info.GetSubTitle(s, true);
        EXPECT_EQ(Str(s), newer ? "with Strong's numbers" : "");
        info.GetBibleBooks(s);
        EXPECT_EQ(Str(s), newer ? "1,2,3" : "");
        info.GetWordAttributes(s);
        EXPECT_EQ(Str(s), newer ? "strongsgreek=2,,g,,,nt,greek,,yes" : "");
        EXPECT_EQ(info.HasWordAttributes(), newer);
        // The rows are made once and kept.
        const cInterlinearRowTable* rows = info.GetWordAttributeTable();
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows, info.GetWordAttributeTable());
        // A book without word attributes still gets a table, not a null pointer; its row count is
        // then -1 rather than 0.
        EXPECT_EQ(rows->GetRowCount(), newer ? 1 : -1);
        if (newer) {
            EXPECT_STREQ(rows->GetRowName(0).GetData(), "strongsgreek");
            EXPECT_EQ(rows->GetRowNumber(0), 2);
            EXPECT_EQ(rows->GetRowLanguage(0), 535);
            // The g in the attribute text is the key prefix of the row, so g123 belongs to row 0.
            EXPECT_EQ(rows->FindRowByKeyPrefix("g123"), 0);
        }
        info.GetKeyString(s);
        if (newer) {
            EXPECT_EQ(Str(s), "F78SPRBC6");
        }
        EXPECT_EQ(s.GetLength(), cBkGenInfoStg::kKeyStringLength);
        const std::vector<uint32_t> tables = {
            info.GetBookNameListsVersion(),   info.GetBookNumToNameNumVersion(),
            info.GetTranslationListVersion(), info.GetBibleBooksVersion(),
            info.GetBookCategoriesVersion(),  info.GetVerseMapVersion(),
            info.GetTotalOrderVersion()};
        // FillLikeGolden() sets these for both files, but in version 1.20 they read as 0.
        EXPECT_EQ(tables, newer ? (std::vector<uint32_t>{2, 2, 5, 4, 1, 2, 1})
                                : (std::vector<uint32_t>(7, 0)));
    }
}

// The header of a file of the given version: every field set, the strings
// after it, the KeyString absent (so the version's own rules alone decide).
// Byte 49 holds 1 and byte 50 0x05, the newer layout's CharWidth and flags.
Bytes VersionedHeader(int major, int minor) {
    // Zero means absent: an offset of 0 is a missing string, which is how the KeyString is left
    // out.
    Bytes s(cBkGenInfoStg::kHeaderSize, 0);
    s[0] = 3;
    s[1] = 4;
    s[2] = static_cast<uint8_t>(major);
    s[3] = static_cast<uint8_t>(minor);
    s[49] = 1;
    s[50] = 0x05;
    s[54] = 535 & 0xFF;
    s[55] = 535 >> 8;
    // Six table versions, 10 to 15, fill bytes 68 to 91; the seventh, 16, sits apart at byte 100.
    for (int i = 0; i < 6; ++i) s[68 + 4 * i] = static_cast<uint8_t>(10 + i);
    s[100] = 16;
    // Appends the text with its NUL and stores its offset, counted from the start of the stream,
    // low byte first. The offset has to be taken before the insert moves the end; the first string
    // lands right at kHeaderSize.
    auto string = [&s](int field, const char* text) {
        const uint32_t at = static_cast<uint32_t>(s.size());
        for (int i = 0; i < 4; ++i) s[field + i] = static_cast<uint8_t>(at >> (8 * i));
        s.insert(s.end(), text, text + strlen(text) + 1);
    };
    string(cBkGenInfoStg::kName, "name");
    string(cBkGenInfoStg::kSortTitle, "sort");
    string(cBkGenInfoStg::kSubTitle, "sub");
    string(cBkGenInfoStg::kBibleBooks, "books");
    string(cBkGenInfoStg::kWordAttributes, "attrs");
    return s;
}

TEST(BkGenInfoStg, FixesUpOlderVersionsAsTheyAreRead) {
    // Fields become readable step by step: titles at 1.31, the book list and table versions at
    // 1.33, word attributes at 1.34, the total order version at 1.35, and version 2.0 has them
    // all. The layout follows no such simple order: the newer one applies at 1.13, 1.19 and 1.21,
    // but the older one at 1.12 and again at 1.20.
    struct Case {
        int major, minor;
        bool newerLayout, titles, versions, attributes, totalOrder;
    } cases[] = {
        // Version 0 has none of the later fields, whatever its layout.
        {0, 5, false, false, false, false, false},  {0, 25, true, false, false, false, false},
        {1, 12, false, false, false, false, false}, {1, 13, true, false, false, false, false},
        {1, 19, true, false, false, false, false},  {1, 20, false, false, false, false, false},
        {1, 21, true, false, false, false, false},  {1, 30, true, false, false, false, false},
        {1, 31, true, true, false, false, false},   {1, 32, true, true, false, false, false},
        {1, 33, true, true, true, false, false},    {1, 34, true, true, true, true, false},
        {1, 35, true, true, true, true, true},      {2, 0, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        ScratchDir dir;
        const std::string path = dir / "Book.cvm";
        WriteRawInfo(path, VersionedHeader(c.major, c.minor));
        cBkStorage book;
        ASSERT_EQ(book.Open(path.c_str()), 0);
        cBkGenInfoStg info;
        ASSERT_EQ(info.Open(&book), 0);
        cQString s;
        info.GetName(s);
        EXPECT_EQ(Str(s), "name");
        // The older layout reads flags from 49 (1: a Bible of sync type 0) and
        // the width from 50; the newer one the other way round.
        EXPECT_TRUE(info.IsABible());
        EXPECT_EQ(info.GetSyncType(), c.newerLayout ? 1 : 0);
        EXPECT_EQ(info.GetCharWidth(), c.newerLayout ? 1 : 5);
        EXPECT_EQ(info.GetBookLanguage(), c.newerLayout ? 535 : 1033);
        info.GetSortTitle(s);
        EXPECT_EQ(Str(s), c.titles ? "sort" : "");
        info.GetSubTitle(s);
        EXPECT_EQ(Str(s), c.titles ? "sub" : "");
        info.GetBibleBooks(s);
        EXPECT_EQ(Str(s), c.versions ? "books" : "");
        // The header holds 10 and 15 in every case, so a 0 shows that the reader dropped the
        // field, not that the file lacked it.
        EXPECT_EQ(info.GetBookNameListsVersion(), c.versions ? 10u : 0u);
        EXPECT_EQ(info.GetVerseMapVersion(), c.versions ? 15u : 0u);
        info.GetWordAttributes(s);
        EXPECT_EQ(Str(s), c.attributes ? "attrs" : "");
        EXPECT_EQ(info.GetTotalOrderVersion(), c.totalOrder ? 16u : 0u);
        // Among these cases a KeyString needs major version 1 and the newer layout: 1.35
        // qualifies, while 1.20, 0.25 and 2.0 do not.
        EXPECT_EQ(cBkGenInfoStg::CarriesKeyString(c.major, c.minor), c.major == 1 && c.newerLayout);
    }
}

TEST(BkGenInfoStg, RefusesANewerHeaderWithAnotherCharWidth) {
    ScratchDir dir;
    const std::string path = dir / "Book.cvm";
    // This header has no KeyString, so the refusal comes from the width check alone and not from a
    // mismatch.
    Bytes s = VersionedHeader(1, 35);
    s[49] = 2;
    WriteRawInfo(path, s);
    EXPECT_EQ(OpenCode(path), kBkErrIntegrity);
    // The older layout keeps its width unchecked.
    s = VersionedHeader(1, 20);
    s[50] = 2;
    WriteRawInfo(path, s);
    EXPECT_EQ(OpenCode(path), 0);
}

TEST(BkGenInfoStg, KnownBooksIgnoreTheirBookListAndStillVerify) {
    // Publisher and book count as a pair: the list of book 223 is ignored for publisher 1 and kept
    // for 101.
    struct Case {
        uint16_t publisher, book;
        bool ignored;
    } cases[] = {
        {1, 223, true},   {1, 224, true},  {1, 225, true},    {101, 281, true}, {101, 286, true},
        {101, 287, true}, {1, 226, false}, {101, 223, false}, {2, 281, false},  {101, 282, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.publisher) + "/" + std::to_string(c.book));
        ScratchDir dir;
        const std::string path = dir / "Book.cvm";
        WriteInfoBook(path, [&](cBkGenInfoStg& info) {
            // The file version matters: below 1.33 the book list would read as empty for every
            // pair.
            info.SetVersions(1, 0, 1, 35);
            info.SetIDs(c.publisher, c.book, 1, 1);
            info.SetName("A Bible");
            info.SetBibleBooks("1,2,3");
        });
        cBkStorage book;
        ASSERT_EQ(book.Open(path.c_str()), 0);
        cBkGenInfoStg info;
        // Version 1.35 is checked against its KeyString, so the 0 shows that ignoring the list
        // does not upset the check.
        EXPECT_EQ(info.Open(&book), 0);
        cQString s;
        info.GetBibleBooks(s);
        EXPECT_EQ(Str(s), c.ignored ? "" : "1,2,3");
    }
}

// Every byte of the golden 1.35 stream changed by one (its lowest bit
// flipped): a counted byte gives 104 (107 where it moves a counted string's
// offset past the end of the stream), an uncounted one opens as before.
TEST(BkGenInfoStg, AnyChangeToACountedByteFailsTheCheck) {
    const Bytes golden = Golden("info-1.35.cvm");
    const size_t base = 32;  // the INFO stream's data start in the file
    const Bytes stream(golden.begin() + base, golden.end());
    const uint32_t keyAt = LEAt(stream, cBkGenInfoStg::kKeyString, 4);
    // What a change of byte i gives, from the layout of the stream.
    auto expected = [&](size_t i, const Bytes& changed) -> int {
        if (i >= 56 && i < 60) return -1;  // the KeyString's own offset: not tried
        if (i == 2) return 0;              // major version 0 carries no KeyString
        // These are eight offsets of four bytes. Rounding i down to a multiple of 4 finds the
        // start of the field, so 6 gives 4. A flip in the top byte adds 0x01000000 and lands past
        // the end; one in the lowest byte moves the offset by one and stays inside.
        if (i >= 4 && i < 36)              // a counted string's offset
            return LEAt(changed, i & ~size_t{3}, 4) >= stream.size() ? kBkErrPastEnd
                                                                     : kBkErrIntegrity;
        // The other header bytes are counted too, even those that hold the offsets of uncounted
        // strings.
        if (i < cBkGenInfoStg::kHeaderSize) return kBkErrIntegrity;
        // Turning this NUL into 1 leaves the string without an end inside the stream.
        if (i == stream.size() - 1) return kBkErrPastEnd;  // the KeyString's NUL
        // A changed character either spells another value or falls outside the scheme, and both
        // give the same code.
        if (i >= keyAt) return kBkErrIntegrity;
        // Inside the strings: counted ones run from Name to PublisherDate (the
        // first seven, NamedRanges is absent), the uncounted ones follow.
        return i < LEAt(stream, cBkGenInfoStg::kSortTitle, 4) ? kBkErrIntegrity : 0;
    };
    ScratchDir dir;
    const std::string path = dir / "Book.cvm";
    for (size_t i = 0; i < stream.size(); ++i) {
        Bytes changed = stream;
        changed[i] ^= 1;
        const int want = expected(i, changed);
        if (want < 0) continue;
        Bytes file = golden;
        // The flip is made in a copy of the whole file, so the first 32 bytes, which belong to the
        // book, stay as they were.
        file[base + i] ^= 1;
        WriteFileBytes(path, file);
        EXPECT_EQ(OpenCode(path), want) << "byte " << i;
    }
}

TEST(BkGenInfoStg, SettersKeepTheirRules) {
    ScratchDir dir;
    const std::string path = dir / "Book.cvm";
    cBkStorage book;
    ASSERT_EQ(book.Create(path.c_str()), 0);
    testing::internal::CaptureStdout();
    {
        cBkGenInfoStg info;
        // Detached: ignored.
        EXPECT_EQ(info.SetName("x"), kBkErrNotOpen);
        EXPECT_EQ(info.SetStrongsHebDict(1, 2), kBkErrNotOpen);
        // These getters have no error code to give, so before Create() they answer 0, null or an
        // empty text.
        EXPECT_EQ(info.GetCharWidth(), 0);
        EXPECT_EQ(info.GetWordAttributeTable(), nullptr);
        EXPECT_STREQ(info.GetLanguageName().GetData(), "");
        ASSERT_EQ(info.Create(&book), 0);
        EXPECT_EQ(info.GetCharWidth(), 1);
        info.SetVersions(1, 0, 1, 35);

        EXPECT_EQ(info.SetName("First"), 0);
        // The first text is kept. The second call answers 0 all the same, so its code does not
        // tell that the new text was dropped.
        EXPECT_EQ(info.SetName("Second"), 0);
        EXPECT_EQ(info.SetAbbreviation(nullptr), 0);
        EXPECT_EQ(info.SetCopyright(nullptr), 0);
        cQString s;
        info.GetName(s);
        EXPECT_EQ(Str(s), "First");
        int code = -1;
        info.GetAbbreviation(s, false, &code);
        EXPECT_EQ(Str(s), "");
        EXPECT_EQ(code, 0);
        // Copyright is always stored, empty for a null text; then kept.
        EXPECT_EQ(info.SetCopyright("later"), 0);
        info.GetCopyright(s);
        EXPECT_EQ(Str(s), "");

        EXPECT_EQ(info.SetCharWidth(2), kBkErrBadArgument);
        EXPECT_EQ(info.GetCharWidth(), 1);
        EXPECT_EQ(info.SetSyncType(2), 0);
        EXPECT_EQ(info.GetSyncType(), 2);
        // Type 3 is accepted further down and 4 is refused, which leaves the old type in place.
        EXPECT_EQ(info.SetSyncType(4), kBkErrBadArgument);
        EXPECT_EQ(info.GetSyncType(), 2);
        info.GetNamedRanges(s);
        EXPECT_EQ(Str(s), "");  // not a Bible
        // Making the book a Bible forces sync type 1 over the 2 set before, and clearing the mark
        // later does not bring the 2 back.
        EXPECT_EQ(info.SetIsABible(true), 0);
        EXPECT_TRUE(info.IsABible());
        EXPECT_EQ(info.GetSyncType(), 1);
        // Answers 0 although nothing changes, so a caller has to read the type back to know.
        EXPECT_EQ(info.SetSyncType(2), 0);
        EXPECT_EQ(info.GetSyncType(), 1);  // a Bible keeps 1
        EXPECT_EQ(info.SetIsABible(false), 0);
        EXPECT_FALSE(info.IsABible());
        EXPECT_EQ(info.GetSyncType(), 1);
        EXPECT_EQ(info.SetSyncType(3), 0);
        EXPECT_EQ(info.GetSyncType(), 3);
        EXPECT_EQ(info.SetHideVerseNumbers(true), 0);
        EXPECT_TRUE(info.GetHideVerseNumbers());
        EXPECT_EQ(info.SetHideVerseNumbers(false), 0);
        EXPECT_FALSE(info.GetHideVerseNumbers());
        EXPECT_EQ(info.SetNamedRanges("OT=\"Gen-Mal\""), 0);
        info.GetNamedRanges(s);
        EXPECT_EQ(Str(s), "OT=\"Gen-Mal\"");

        // Id 0 reads as 1033, and ids without a name are shown by number. 33303 lies above 32767,
        // the signed 16-bit limit, and must not come out negative.
        struct Language {
            uint16_t id;
            int reads;
            const char* name;
        } languages[] = {{1033, 1033, "English"}, {0, 1033, "English"},
                         {10, 10, "Spanish"},     {535, 535, "Greek"},
                         {13, 13, "Language 13"}, {33303, 33303, "Language 33303"}};
        for (const Language& l : languages) {
            EXPECT_EQ(info.SetBookLanguage(l.id), 0);
            EXPECT_EQ(info.GetBookLanguage(), l.reads);
            EXPECT_EQ(Str(info.GetLanguageName()), l.name);
        }
        // The last language set is the one that reaches the disk, and the check of bytes 54 and 55
        // below relies on it.
        EXPECT_EQ(info.SetBookLanguage(1033), 0);

        // The finishing call writes the KeyString once; the destructor adds
        // nothing, and later changes are refused.
        EXPECT_EQ(info.WriteKeyString(), 0);
        // The second call succeeds without printing again: the length checked below, 10 + 9 = 19,
        // has room for one line only.
        EXPECT_EQ(info.WriteKeyString(), 0);
        EXPECT_EQ(info.SetSubTitle("late"), kBkErrNotOpen);
        EXPECT_EQ(info.SetIDs(1, 2, 3, 4), kBkErrNotOpen);
    }
    // Taken once info is gone, so a line printed by its destructor would be counted too.
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(book.Commit(), 0);
    EXPECT_EQ(printed.size(), strlen("KeyString=") + 9) << printed;
    EXPECT_EQ(printed.rfind("KeyString=", 0), 0u) << printed;
    // 1033 is stored as 0.
    const Bytes stream = StreamBytes(path, kInfo);
    EXPECT_EQ(LEAt(stream, 54, 2), 0u);
    EXPECT_EQ(OpenCode(path), 0);
}

TEST(BkGenInfoStg, AnAbandonedBookGetsNoKeyString) {
    ScratchDir dir;
    const std::string path = dir / "Book.cvm";
    testing::internal::CaptureStdout();
    {
        cBkStorage book;
        ASSERT_EQ(book.Create(path.c_str()), 0);
        cBkGenInfoStg info;
        ASSERT_EQ(info.Create(&book), 0);
        info.SetName("x");
        book.Abandon();
        // Once the book is abandoned the substorage counts as not open, so neither this call nor
        // the destructor prints anything.
        EXPECT_EQ(info.WriteKeyString(), kBkErrNotOpen);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(FileExists(path));
}

TEST(BkGenInfoStg, ReadersOfAttachedForReadingChangeNothingOnDisk) {
    ScratchDir dir;
    const std::string path = (std::string(VF_TEST_DATA_DIR) + "/bookformat/info-1.35.cvm");
    cBkStorage book;
    // This opens the golden file itself, not a copy, so a write that got through would alter the
    // test data; the last check compares it.
    ASSERT_EQ(book.Open(path.c_str()), 0);
    cBkGenInfoStg info;
    ASSERT_EQ(info.Open(&book), 0);
    EXPECT_EQ(info.SetName("x"), kBkErrNotOpen);
    EXPECT_EQ(info.SetBookLanguage(13), kBkErrNotOpen);
    EXPECT_EQ(info.GetBookLanguage(), 10);
    // These three need only the attachment; the rewrite of a book opened for
    // reading fails.
    EXPECT_NE(info.SetStrongsSectionsArePages(0), 0);
    EXPECT_EQ(info.GetStrongsSectionsArePages(), 0);
    EXPECT_EQ(info.WriteKeyString(), kBkErrNotOpen);
    EXPECT_EQ(ReadFileBytes(path), Golden("info-1.35.cvm"));
}

TEST(BkGenInfoStg, DamagedKeyStringsAndStrings) {
    const Bytes golden = Golden("info-1.35.cvm");
    const size_t base = 32;
    const Bytes stream(golden.begin() + base, golden.end());
    const uint32_t keyAt = LEAt(stream, 56, 4);
    // Bytes 59 and 7 are the top bytes of two offsets, so the changed strings would start 16 MiB
    // or more into the stream. The KeyString has nine characters and keyAt + 8 is the ninth, so a
    // NUL there leaves eight.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        int code;
    } cases[] = {
        {"the KeyString past the end", [](Bytes& s) { s[59] = 1; }, kBkErrPastEnd},
        {"no KeyString: not checked", [](Bytes& s) { memset(&s[56], 0, 4); }, 0},
        {"an empty KeyString: not checked", [&](Bytes& s) { s[keyAt] = 0; }, 0},
        {"a KeyString of eight characters", [&](Bytes& s) { s[keyAt + 8] = 0; }, kBkErrIntegrity},
        {"a KeyString of ten characters",
         [&](Bytes& s) {
             s.back() = 'X';
             s.push_back(0);
         },
         kBkErrIntegrity},
        {"a row character outside the scheme", [&](Bytes& s) { s[keyAt + 8] = '1'; },
         kBkErrIntegrity},
        {"the last string without a NUL", [&](Bytes& s) { s.back() = 'X'; }, kBkErrPastEnd},
        {"a counted string past the end", [](Bytes& s) { s[7] = 0x7F; }, kBkErrPastEnd},
        {"a header cut short", [](Bytes& s) { s.erase(s.begin() + 100, s.end()); }, kBkErrPastEnd},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string path = dir / "Book.cvm";
        Bytes s = stream;
        c.damage(s);
        // Some of these changes alter the length of the stream, so the book is built anew around
        // it instead of being patched in place.
        WriteRawInfo(path, s);
        EXPECT_EQ(OpenCode(path), c.code) << c.what;
    }
}

// The stored form is one-to-one: distinct check values never share a
// KeyString, so comparing stored strings compares the values.
TEST(BkGenInfoStg, KeyStringsOfDistinctValuesDiffer) {
    std::set<std::string> seen;
    uint32_t value = 0x12345678;
    for (int i = 0; i < 20000; ++i) {
        // This generator passes through all 2^32 values before repeating, because the increment is
        // odd and 1664525 - 1 is divisible by 4. Unsigned arithmetic supplies the wrap it needs.
        value = value * 1664525u + 1013904223u;
        char key[cBkGenInfoStg::kKeyStringLength + 1];
        // The first 16 keys are made from 0 to 15, neighbours that differ in their lowest four
        // bits alone. The final count also needs every later value to lie outside that range.
        cBkGenInfoStg::MakeKeyString(i < 16 ? static_cast<uint32_t>(i) : value, key);
        ASSERT_EQ(strlen(key), 9u);
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), 20000u);
}

}  // namespace

// cBkGenInfoStg ("INFO"): the book's identity card. A 104-byte little-endian
// header holds the format version and the reader version the book needs, the
// publisher, book, edition and revision ids, the Strong's dictionaries, the
// language, the flags (Bible, hidden verse numbers, sync type, intra-book
// sync) and the versions of the built-in Bible reference tables; the strings
// (titles, publishing texts, named ranges, book list, word attributes) are
// appended after it, each once, and the header holds their offsets (0: none).
//
// Header layout (offsets): 0-3 MinVerMajor, MinVerMinor, FileVerMajor,
// FileVerMinor; 4-35 the string offsets Name, Abbreviation, Copyright, Author,
// Publisher, PublisherCity, PublisherDate, NamedRanges; 36-43 the Strong's
// Hebrew and Greek dictionaries (publisher id, book id, u16 each); 44
// PublisherID, 46 BookID (u16); 48 EditionID; 49 flags; 50 CharWidth; 51
// StrongsSectionsArePages; 52 RevisionID; 53 reserved; 54 BookLanguage (u16,
// 1033 stored as 0); 56 KeyString, 60 SortTitle, 64 SubTitle (string offsets);
// 68-88 the versions of the name lists, BookNumToNameNum, TranslationList,
// BibleBooks, book categories and VerseMap; 92 BibleBooks and 96 word
// attributes (string offsets); 100 the version of TotalOrderOnBookNumber.
//
// In memory the flags are always at 49 and CharWidth at 50. Files of format
// 1.13-1.19, 1.21 and later (and any major version above 1) store the two
// bytes the other way round; the header is swapped as it is written and read.
// Reading fills the fields that older formats lack with 0.
//
// The KeyString is an integrity value over the header as stored and the eight
// counted strings (Name to NamedRanges), appended as a 9-character string
// when the substorage is finished (WriteKeyString, or the destructor of one
// attached for writing while its container is still being written) and
// printed on standard output as "KeyString=%s\n". Open checks it for the
// formats that carry it (1.13-1.19 and 1.21 and later of major version 1).
#pragma once

#include <cstdint>
#include <memory>

#include "bookformat/BkSubstorageSupport.h"
#include "classlib/QString.h"
#include "html/InterlinearRowTable.h"

// The stored KeyString does not match the book, or a newer-layout header
// holds a character width other than 1.
constexpr int kBkErrIntegrity = 104;

class cBkGenInfoStg final : public cBkSubstorageSupport {
public:
    static constexpr uint32_t kHeaderSize = 104;
    static constexpr int kKeyStringLength = 9;

    // Byte offsets of the header fields (in memory, flags first).
    enum Field : int {
        kMinVerMajor = 0,
        kMinVerMinor = 1,
        kFileVerMajor = 2,
        kFileVerMinor = 3,
        kName = 4,
        kAbbreviation = 8,
        kCopyright = 12,
        kAuthor = 16,
        kPublisher = 20,
        kPublisherCity = 24,
        kPublisherDate = 28,
        kNamedRanges = 32,
        kStrongsHebDictPubID = 36,
        kStrongsHebDictBookID = 38,
        kStrongsGrkDictPubID = 40,
        kStrongsGrkDictBookID = 42,
        kPublisherID = 44,
        kBookID = 46,
        kEditionID = 48,
        kFlags = 49,
        kCharWidth = 50,
        kStrongsSectionsArePages = 51,
        kRevisionID = 52,
        kBookLanguage = 54,
        kKeyString = 56,
        kSortTitle = 60,
        kSubTitle = 64,
        kBookNameListsVersion = 68,
        kBookNumToNameNumVersion = 72,
        kTranslationListVersion = 76,
        kBibleBooksVersion = 80,
        kBookCategoriesVersion = 84,
        kVerseMapVersion = 88,
        kBibleBooks = 92,
        kWordAttributes = 96,
        kTotalOrderVersion = 100,
    };

    cBkGenInfoStg();
    // Appends the KeyString when still attached for writing (WriteKeyString).
    ~cBkGenInfoStg();

    int WriteHeader() override;
    // The base operation, then the KeyString check for the formats that carry
    // one: 104 on a mismatch, 107 when a counted string or the KeyString lies
    // outside the stream or has no NUL.
    int Open(cBkStorage* container) override;
    // The stored header, then the fix-ups of its format version and of the
    // known books whose book lists are ignored; 104 for a newer-layout header
    // whose CharWidth is not 1.
    int ReadHeader() override;

    // Computes the KeyString, prints "KeyString=" and its eight hexadecimal
    // digits on standard output, appends the stored form and rewrites the
    // header. Once only; afterwards the setters change nothing (102). Needs
    // the container still being written (102 otherwise).
    int WriteKeyString();

    // ---- setters: 102 unless attached for writing, 103 for a value refused --
    int SetVersions(uint8_t minMajor, uint8_t minMinor, uint8_t fileMajor, uint8_t fileMinor);
    int SetIDs(uint16_t publisherID, uint16_t bookID, uint8_t editionID, uint8_t revisionID);
    // In the order book-name lists, BookNumToNameNum, TranslationList,
    // BibleBooks table, book categories, VerseMap, TotalOrderOnBookNumber.
    int SetBibleRefVersions(const uint32_t versions[7]);
    // Only 1 is accepted: our reader refuses other widths.
    int SetCharWidth(int width);

    // Each string is stored once: a second call, or a call while the field is
    // set, does nothing. A null text does nothing, except for Copyright and
    // Author, which are always stored (empty then).
    int SetName(const char* text);
    int SetAbbreviation(const char* text);
    int SetCopyright(const char* text);
    int SetAuthor(const char* text);
    int SetPublisher(const char* text);
    int SetPublisherCity(const char* text);
    int SetPublisherDate(const char* text);
    int SetNamedRanges(const char* text);
    int SetSortTitle(const char* text);
    int SetSubTitle(const char* text);
    int SetBibleBooks(const char* text);
    int SetWordAttributes(const char* text);

    // On: IsABible and sync type 1; off: IsABible cleared.
    int SetIsABible(bool isABible);
    // 0 none, 1 verse, 2 word, 3 date; a Bible always keeps 1.
    int SetSyncType(int syncType);
    int SetHideVerseNumbers(bool hide);
    int SetIgnoreIntraBookSync(bool ignore);
    int SetBookLanguage(uint16_t languageId);
    // These three only need the substorage to be attached.
    int SetStrongsHebDict(uint16_t publisherID, uint16_t bookID);
    int SetStrongsGrkDict(uint16_t publisherID, uint16_t bookID);
    int SetStrongsSectionsArePages(uint8_t value);

    // ---- getters: 0 or empty while not attached ------------------------------
    // With decode, character entities (markup ones included) are decoded.
    // Absent fields and failed reads give an empty string.
    void GetName(cQString& out, bool decode = false);
    void GetAbbreviation(cQString& out, bool decode = false, int* code = nullptr);
    void GetCopyright(cQString& out, bool decode = false);
    void GetAuthor(cQString& out, bool decode = false);
    void GetPublisher(cQString& out, bool decode = false);
    void GetPublisherCity(cQString& out, bool decode = false);
    void GetPublisherDate(cQString& out, bool decode = false);
    // A Bible without NamedRanges reports the three default ranges.
    void GetNamedRanges(cQString& out, bool decode = false);
    void GetSubTitle(cQString& out, bool decode = false);
    // With fallBackToName an empty sort title gives the Name.
    void GetSortTitle(cQString& out, bool decode = false, bool fallBackToName = false);
    void GetBibleBooks(cQString& out);
    void GetWordAttributes(cQString& out);
    bool HasWordAttributes();
    // The word-attribute rows parsed from the word-attributes string, made on
    // first use and kept (no rows for an empty string); null while not
    // attached.
    const cInterlinearRowTable* GetWordAttributeTable();
    void GetKeyString(cQString& out);

    void GetVersions(int* minMajor, int* minMinor, int* fileMajor, int* fileMinor) const;
    void GetIDs(int* publisherID, int* bookID, int* editionID, int* revisionID) const;
    uint32_t GetBookNameListsVersion() const { return Get(kBookNameListsVersion, 4); }
    uint32_t GetBookNumToNameNumVersion() const { return Get(kBookNumToNameNumVersion, 4); }
    uint32_t GetTranslationListVersion() const { return Get(kTranslationListVersion, 4); }
    uint32_t GetBibleBooksVersion() const { return Get(kBibleBooksVersion, 4); }
    uint32_t GetBookCategoriesVersion() const { return Get(kBookCategoriesVersion, 4); }
    uint32_t GetVerseMapVersion() const { return Get(kVerseMapVersion, 4); }
    uint32_t GetTotalOrderVersion() const { return Get(kTotalOrderVersion, 4); }
    bool IsABible() const { return Get(kFlags, 1) & 0x01; }
    bool GetHideVerseNumbers() const { return Get(kFlags, 1) & 0x02; }
    int GetSyncType() const { return (Get(kFlags, 1) >> 2) & 0x03; }
    bool GetIgnoreIntraBookSync() const { return Get(kFlags, 1) & 0x10; }
    int GetCharWidth() const { return static_cast<int>(Get(kCharWidth, 1)); }
    int GetStrongsSectionsArePages() const {
        return static_cast<int>(Get(kStrongsSectionsArePages, 1));
    }
    void GetStrongsHebDict(int* publisherID, int* bookID) const;
    void GetStrongsGrkDict(int* publisherID, int* bookID) const;
    // 0 reads as 1033 (English); 0 while not attached.
    int GetBookLanguage() const;
    // "English", "Spanish", "Greek" or "Language " and the id; made once and
    // kept until the language changes ("" while not attached).
    const cQString& GetLanguageName();

    // The format version selects the stored order of bytes 49 and 50.
    static bool UsesNewerLayout(int fileMajor, int fileMinor);
    // Whether Open checks the KeyString of a file of that format.
    static bool CarriesKeyString(int fileMajor, int fileMinor);
    // The stored KeyString of a check value: eight hexadecimal digits turned
    // through one of sixteen substitution rows, then the row's character.
    static void MakeKeyString(uint32_t value, char out[kKeyStringLength + 1]);
    // The check value of a header as stored and the byte sum of its eight
    // counted strings.
    static uint32_t KeyValue(const uint8_t stored[kHeaderSize], uint32_t stringSum);

private:
    uint32_t Get(int offset, int width) const {
        return m_container ? HeaderField(offset, width) : 0;
    }
    bool Writable() const { return IsAttachedForWriting() && !m_keyWritten; }
    int Set(int offset, uint32_t value, int width);
    // counted: the text takes part in the KeyString's byte sum.
    int SetString(int field, const char* text, bool counted);
    void ReadStringField(int field, cQString& out, bool decode, int* code = nullptr);
    // The header as it is stored: bytes 49 and 50 swapped for the newer layout.
    void StoredHeader(uint8_t out[kHeaderSize]) const;
    int CheckKeyString();
    // A string offset of the header as it was read.
    uint32_t StoredField(int offset) const;

    uint8_t m_record[kHeaderSize];
    uint8_t m_stored[kHeaderSize];  // the header as last read, before the fix-ups
    uint32_t m_stringSum = 0;       // bytes of the counted strings set so far
    bool m_keyWritten = false;
    bool m_haveLanguageName = false;
    cQString m_languageName;
    std::unique_ptr<cInterlinearRowTable> m_wordAttributeTable;
};

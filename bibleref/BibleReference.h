// cBibleReference: the value through which the engine handles Bible
// references. A reference is a singly linked list of BibleRanges (verse
// ranges, chapter ranges or whole books) whose book numbers follow the
// versification of its translation. It is filled from English or Spanish text
// (ParseRefList), from a packed number, from the stored binary form or from a
// "bible:" link, formatted back into text under a flag word (FormatRefList),
// mapped into other versifications (SetTranslation) and stepped through the
// Bible (NextBook ... PreviousVerse).
//
// The parser reads UTF-8 text (with character entities in book names) and
// reports byte positions; the formatter always writes UTF-8. Book numbers that
// come from outside (binary records, links, packed values) are never used to
// index a table unchecked: a book outside 1 to 166 formats as "ERROR".
//
// The reference tables it reads are process-wide and unsynchronised; one
// thread at a time uses a reference and the tables.
#pragma once

#include <cstdint>

#include "classlib/QIntArray.h"
#include "classlib/QString.h"

// Format flags of FormatRefList, combinable.
enum : uint32_t {
    kRefFullNames = 0x1,            // full book names (PrefLong rows)
    kRefUTF8 = 0x2,                 // names as UTF-8 (the text is always UTF-8)
    kRefTranslationAbbrev = 0x10,   // " " and the translation's abbreviation
    kRefTranslationParens = 0x20,   // the translation in parentheses
    kRefTranslationName = 0x40,     // the translation's full name
    kRefDotSeparator = 0x80,        // "." between chapter and verse
    kRefSpaceSeparator = 0x100,     // " " between chapter and verse
    kRefAnchor = 0x200,             // <a href="bible:#..."> or "bible:-..." anchors
    kRefOneChapterNumbers = 0x400,  // write the chapter of one-chapter books
    kRefBookOnly = 0x1000,
    kRefChapterOnly = 0x2000,
    kRefVerseOnly = 0x4000,
    kRefNoVerse = 0x8000,
    kRefNoBook = 0x10000,
    kRefLegacyLink = 0x20000,     // <LINK BIBLE=...> ... </LINK>
    kRefTextLink = 0x40000,       // <a href="bible:TEXT">TEXT</a>
    kRefSpoken = 0x80000,         // " and ", " to ", spelled ordinals; implies 0x101
    kRefSourceAnchor = 0x100000,  // anchors around the text as written in the source

    // What each suppression mask hides when any of its bits is set.
    kRefHideBookMask = 0x16000,
    kRefHideBookSpaceMask = 0x17000,
    kRefHideChapterMask = 0x5000,
    kRefHideSeparatorMask = 0xF000,
    kRefHideVerseMask = 0xB000,
};

// Values of the parser's internal steps.
enum {
    kRefParseOK = 0,
    kRefNoBookName = -10,
    kRefNoChapterNumber = -20,
    kRefNoVerseNumber = -30,
};

// One range of a reference. Chapters and verses are -1 when missing at the
// start and -2 when open at the end; a letter is 0 or a lower-case letter
// naming part of a verse. Text positions are byte offsets into the text last
// parsed (-1 when not set).
struct BibleRange {
    int startBook = -1;
    int startChapter = -1;
    int startVerse = -1;
    unsigned char startLetter = 0;
    int endBook = -2;
    int endChapter = -2;
    int endVerse = -2;
    unsigned char endLetter = 0;
    int textStart = -1;
    int textEnd = -1;
    cQString* asWritten = nullptr;  // the range's source text, owned
    cQString* textAfter = nullptr;  // the separator after it as written, owned
    BibleRange* next = nullptr;

    BibleRange() = default;
    BibleRange(const BibleRange&) = delete;
    BibleRange& operator=(const BibleRange&) = delete;
    ~BibleRange();

    // Copies every field but the link; strings are deep-copied.
    void CopyFrom(const BibleRange& other);
    void SetAsWritten(const char* text, int from, int to);
    void SetTextAfter(const char* text, int from, int to);
    void ClearTextAfter();
};

class cBibleReference {
public:
    cBibleReference();
    // Parses the text; formatted with flags 0 when the whole text was read,
    // else left empty.
    explicit cBibleReference(const char* text);
    // One range from a packed value (0: no range), formatted with flags 0.
    explicit cBibleReference(uint32_t packed);
    explicit cBibleReference(const BibleRange& range);
    cBibleReference(const cBibleReference& other);
    // The target keeps its language.
    cBibleReference& operator=(const cBibleReference& other);
    ~cBibleReference();

    void SetText(const cQString& text);
    void SetText(const char* text);

    // ---- reading --------------------------------------------------------------------
    uint32_t GetTranslation() const { return m_translation; }
    void SetLanguage(int languageId) { m_language = static_cast<int16_t>(languageId); }
    int GetNameLanguage() const { return m_language == 10 ? 10 : 1033; }
    uint32_t GetFlags() const { return m_flags; }
    int32_t GetLastFormatFlags() const { return m_lastFormatFlags; }
    const cQString& GetText() const { return m_text; }
    BibleRange* GetFirstRange() const { return m_firstRange; }
    BibleRange* GetNextRange(const BibleRange* range) const {
        return range ? range->next : nullptr;
    }
    bool HasRanges() const { return m_firstRange != nullptr; }
    int CountRanges() const;
    static bool IsMultiVerseRange(const BibleRange* range);
    bool IsMultiVerse() const;
    uint32_t GetPackedStart() const;
    uint32_t GetPackedEnd() const;
    bool GetStartVerse(int& nameNumber, int& chapter, int& verse) const;
    int GetGeneralCategory() const;
    bool IsNonScriptureBook() const;
    int GetCanonCategory() const;
    bool IsApocryphalBook() const;

    // ---- editing the list -----------------------------------------------------------
    BibleRange* AddRange();
    void ClearRanges();
    void RemoveRange(BibleRange* range);
    void RemoveRangesFrom(BibleRange* range);
    void AppendRangesOf(const cBibleReference& other);
    void CollapseToFirstVerse();
    void SetSingleRef(uint32_t packed);

    // ---- parsing --------------------------------------------------------------------
    // 0 when the references reached the end of the text, 1 otherwise; position
    // ends after what was read. The ranges are not formatted.
    int ParseRefList(const char* text, int& position);
    int ParseOneRef(const char* text, int& position);
    bool ParseBookName(const char* text, int& position, int& nameNumber) const;
    // A cheap test, made of the parser's own first steps, for where a list
    // worth parsing may start: false when, after the blanks at the position,
    // no book name of the language's list that the translation has begins,
    // or the name is followed (after blanks) by neither a chapter nor a dash.
    // Where it answers false, ParseRefList reads no range at all or a first
    // range that is a book alone, which a reference in running text never is.
    bool CouldStartReference(const char* text, int position) const;
    // The same for a whole text, from its bytes alone: false when no list
    // with a chapter or a range of books can be read from any position of
    // text[0, length), for it holds no ASCII digit and no dash, no letter A
    // to F after a blank and before a byte other than a letter or digit (an
    // Esther chapter), and no word of a Sirach prologue. The
    // bytes from each `skip` byte to the next (a run the caller never parses;
    // 0: none) are passed over. The text must be terminated.
    static bool MayHoldReference(const char* text, int length, char skip);
    int ParseVerseList(const char* text, int& position);
    int ParseChapterList(const char* text, int& position);
    int ParseBookList(const char* text, int& position);
    void NormalizeRanges();

    // ---- formatting -----------------------------------------------------------------
    void FormatRefList(uint32_t flags);
    // Appends one end of a range to the text; the last values and the level
    // carry what the list has written so far.
    void FormatRefItem(int book, int chapter, int verse, int letter, int& lastBook,
                       int& lastChapter, int& lastVerse, int& level, uint32_t flags);
    bool BookNameForNumber(cQString& text, int nameNumber, uint32_t flags) const;
    bool BookNameForBookNumber(int book, uint32_t flags);
    void AppendTranslationName(int translation, uint32_t flags);
    void FormatChapterLabelInto(int book, int chapter, uint32_t flags);
    void FormatVerseLabelInto(int book, int chapter, int verse, int letter);
    // The next row name after index (index < 0: from the start) with that name
    // number and without PrefLong; index moves to it. Empty when none is left.
    cQString GetAlternateBookName(int nameNumber, bool asUTF8, int& index) const;
    // Latin-1 row names of the first range's book; null when none is left.
    const char* FirstBookName(int& index) const;
    const char* NextBookName(int& index) const;
    const cQString& FormatRange(const BibleRange* range);

    // ---- binary form and links ------------------------------------------------------
    int BinaryReferenceSize() const;
    // Writes nothing and sets capacity to the size needed when it is too small.
    void EncodeBinaryReference(unsigned char* buffer, int& capacity, uint32_t displayFlags) const;
    // Replaces the reference by the form at bytes, of which `available` can be
    // read. False (and an empty reference) when the declared form does not fit.
    bool DecodeBinaryReference(const unsigned char* bytes, int available);
    bool SetTranslationByAbbrev(const char* text);
    bool ParseBibleHref(const char* href, const char* translationAbbrev);

    // ---- versification and navigation -----------------------------------------------
    bool SetTranslation(int translation);
    void GetEquivalentReferences(cQInt32Array& starts, cQInt32Array& ends) const;
    void GetReverseEquivalentReferences(cQInt32Array& starts, cQInt32Array& ends) const;
    int NextBook();
    int PreviousBook();
    int NextChapter();
    int PreviousChapter();
    int NextVerse();
    int PreviousVerse();
    int MoveToFrontMatter();
    int MoveToBackMatter();

private:
    void ResetContent();
    void CopyRangesFrom(const cBibleReference& other);
    BibleRange* AddRangeAt(const char* text, int textStart);
    void RemoveTail(BibleRange* previous);
    void SetRangeFromPacked(uint32_t packed);
    void MoveTo(int book, int chapter, int verse);
    int StepBook(int delta);
    // A translation number usable with the tables (0 for none).
    int TranslationNumber() const { return static_cast<int>(m_translation & 0x7FFFFFFF); }

    bool FindBookName(const char* text, int& position, int& nameNumber) const;
    // False only where FindBookName at the text's start surely fails.
    bool NamePrefixMayMatch(const char* text) const;

    // The last book-name look-up of the ParseRefList running now.
    struct sNameMemo {
        bool active = false;
        const char* text = nullptr;
        int position = -1;
        bool found = false;
        int end = 0;
        int nameNumber = 0;
    };
    struct sNameMemoScope {
        explicit sNameMemoScope(sNameMemo& m) : memo(m) {
            memo.active = true;
            memo.text = nullptr;
        }
        ~sNameMemoScope() { memo.active = false; }
        sNameMemo& memo;
    };

    uint32_t m_translation = 0;
    int32_t m_lastFormatFlags = -1;
    int16_t m_language = 1033;
    uint32_t m_flags = 0;
    BibleRange* m_firstRange = nullptr;
    BibleRange* m_lastRange = nullptr;
    cQString m_text;
    // False while the text holds one FormatRange instead of the whole list.
    bool m_textIsList = true;
    mutable sNameMemo m_nameMemo;
};

// ---- packed form --------------------------------------------------------------------
// book << 16 | chapter << 8 | verse, one byte each; 255 means none.
uint32_t PackVerse(int book, int chapter, int verse);  // the low byte of each
uint32_t PackRangeStart(const BibleRange* range);
uint32_t PackRangeEnd(const BibleRange* range);
bool UnpackRef(uint32_t packed, int& nameNumber, int& chapter, int& verse);
uint32_t PackForTranslation(int translation, int nameNumber, int chapter, int verse);

// The variant books 106 to 109 number a few verses of one chapter in
// another order than the stored one: the printed verse of a stored verse, and
// the stored verse of a printed one (every other verse is itself).
int StoredToPrintedVerse(int book, int chapter, int verse);
int PrintedToStoredVerse(int book, int chapter, int verse);

bool IsSingleChapterBook(int book);
// Byte length of the dash character at position (hyphen-minus and the Unicode
// dashes the parser accepts), 0 when none stands there.
int DashLength(const char* text, int position);

// The printed chapter and verse of a stored one; text and the out number may
// be null.
void FormatChapterLabel(cQString* text, int* chapterOut, int book, int chapter, uint32_t flags);
void FormatVerseLabel(cQString* text, int* verseOut, int book, int chapter, int verse, int letter);

// ---- versification mapping ----------------------------------------------------------
// Mode 0 maps into translation target, mode 1 into book number target.
bool MapVerseToTranslation(int mode, int target, int& book, int& chapter, int& verse);
bool AdjustMappedBook(int mode, int newBook, int& book, int& chapter, int& verse);

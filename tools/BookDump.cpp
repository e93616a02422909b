// The book dump: cDumpCVM's book opening and its writers of the table
// sections (general information, date sync, table of contents, verse sync,
// the three word-list and concordance pairs, reference spellings), each on
// the frame of cDumpSection. A damaged book is written as far as its tables
// agree: an index past its table gives an empty field or ends the section,
// and the section is reported as damaged.
#include <cstdint>

#include "bibleref/BibleReference.h"
#include "bibleref/DumpCVM.h"
#include "bookformat/BkBookReader.h"
#include "classlib/QBitArray.h"
#include "tools/DumpSection.h"

namespace {

using Escape = cDumpSection::Escape;

// DumpRefSpelling reports a record whose book number is 0 or above this one.
constexpr int kLastBookNumber = 166;

// The 64-bit parameter takes both the unsigned 32-bit indexes and the signed error codes passed
// here without changing their value.
cQString Decimal(int64_t value) {
    cQString text;
    text.FormatInteger(value);
    return text;
}

// "The book is damaged: <section> <what> <index><rest>."
cQString Damage(const char* section, const char* what, int64_t index, const char* rest) {
    // The spaces between the parts are added here, but rest follows the index directly, so it has
    // to bring its own leading space or be empty. Damage("TOC", "entry", 7, " cannot be read")
    // gives "The book is damaged: TOC entry 7 cannot be read."
    cQString text("The book is damaged: ");
    text += section;
    text += ' ';
    text += what;
    text += ' ';
    text += Decimal(index);
    text += rest;
    text += '.';
    return text;
}

// StartBlock of section i: empty, and the book damaged, past the section
// table (`report` false: left empty without a report).
void StartBlock(cDumpSection& s, cBkSectionStg& sections, uint32_t i, const char* section,
                const char* what, bool report) {
    uint32_t block = 0, offset = 0;
    // The range test stands first, so GetSection is asked only for an index inside the table. A
    // failed read of an index within range ends the same way as an index past the table.
    if (i < sections.GetNumSections() && sections.GetSection(i, &block, &offset) == kBkOK) {
        s.Number(block);
        return;
    }
    // The field is written even without a block, so that the row keeps its number of columns.
    s.Empty();
    if (report) s.Damaged(Damage(section, what, i, " starts no section of the book"));
}

// The value of one hexadecimal digit in either case, or -1 for any other character, which
// ReadVerseKey takes as the sign of a word that is no key.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A verse key of 6 or 12 hexadecimal digits: start book, chapter, verse and,
// for 12, the end's; a 6-digit key ends where it starts. False for any other
// word.
bool ReadVerseKey(const cQString& word, int values[6]) {
    const int length = word.GetLength();
    if (length != 6 && length != 12) return false;
    const char* text = word.GetData();
    // Each pair of digits makes one value from 0 to 255: "2B0310" gives 43, 3, 16, and the copy
    // below repeats them as the end. A bad digit in a later pair leaves the earlier values already
    // overwritten, so the array is meaningful only after a true result.
    for (int k = 0; k < length / 2; ++k) {
        const int high = HexDigit(text[2 * k]), low = HexDigit(text[2 * k + 1]);
        if (high < 0 || low < 0) return false;
        values[k] = high * 16 + low;
    }
    if (length == 6)
        for (int k = 0; k < 3; ++k) values[3 + k] = values[k];
    return true;
}

// One of the three word-list sections: its list and concordance, and what
// its words are.
struct ListSection {
    const char* title;
    // Also the section name in the damage messages of DumpListSection.
    const char* name;
    const char* label;
    // Has to agree with verseKeys: seven columns for verse keys (six key values and the section),
    // two for word texts.
    const char* columns;
    bool verseKeys;          // words are verse keys; else word texts
    // Null where verseKeys is false; DumpListSection uses it only after a verse key failed to
    // parse.
    const char* unexpected;  // the message of a word that is no verse key
};

constexpr const char* kVerseKeyColumns =
    "\"StartBook\",\"StartChapter\",\"StartVerse\",\"EndBook\",\"EndChapter\",\"EndVerse\","
    "\"Section\"";
const ListSection kWordSync = {"Word Sync", "WordSync", "WordSync: ", "\"Word\",\"Section\"",
                               false,       nullptr};
const ListSection kVerseRefList = {
    "Verse Reference List", "VerseRefList", "VerseRefList: ",
    kVerseKeyColumns,       true,           "Unexpected VerseRefList 'word': "};
const ListSection kCommentary = {"Commentary Verse Sync",
                                 "CommentaryVerseSync",
                                 "CommentaryVerseSyncList: ",
                                 kVerseKeyColumns,
                                 true,
                                 "Unexpected CommentaryVerseSync 'word': "};

// Writes one row for each pair of a word and a section it occurs in, so a word found in three
// sections takes three rows. Word n of the list belongs to row n of the concordance, so the two
// have to come from the same pair.
void DumpListSection(cDumpCVM& dump, const ListSection& kind, cBkWordListStg* list,
                     cBkConcordStg* concordance, const cQString& prefix, uint16_t publisherID,
                     uint16_t bookID, bool chosen) {
    cBkBookReader& reader = *dump.GetReader();
    // Leaves before the section object exists, so a book without this pair gets no section at all,
    // not even a header.
    if (list == nullptr || concordance == nullptr) return;
    cDumpSection s(dump, prefix, kind.title, kind.name, kind.label);
    if (!s.Begin(chosen)) return;
    s.Identity(publisherID, bookID);
    const uint32_t words = list->GetNumWords();
    s.HeaderNumber("NumWords", words);
    s.HeaderNumber("CompTechnique", list->GetCompTechnique());
    s.HeaderNumber("WordNumWidth", list->GetWordNumWidth());
    s.HeaderNumber("IndexMod", list->GetIndexMod());
    s.HeaderNumber("CharWidth", list->GetCharWidth());
    s.HeaderNumber("ConcCompTechnique", concordance->GetConcCompTechnique());
    s.HeaderNumber("ConcKeySource", concordance->GetConcKeySource());
    s.Columns(kind.columns);

    // A row's sections are its set bits, walked in order; a value past the
    // book's sections sets none and is found by the count.
    cQBitArray bits(reader.GetSections().GetNumSections());
    cQString word;
    // The one string is reused for each word, with room set aside once before the loop.
    word.Reserve(64);
    int key[6] = {};
    // The reader has no words of another width to give: each would read as
    // empty.
    const bool readable = list->GetCharWidth() == 1;
    if (!readable)
        s.Damaged(Damage(kind.name, "word list has character width", list->GetCharWidth(), ""));
    // With an unreadable character width the loop is skipped, and the section consists of its
    // header and column line alone.
    for (uint32_t n = 0; readable && n < words; ++n) {
        if (list->GetWord(n, word) != kBkOK) {
            s.Damaged(Damage(kind.name, "word", n, " cannot be read"));
            break;
        }
        // Word texts skip the parse because verseKeys is tested first; for them key stays zero and
        // is not written.
        if (kind.verseKeys && !ReadVerseKey(word, key)) {
            // The section ends here, whole.
            dump.ShowMessage(cQString(kind.unexpected) + word);
            // The message with the offending word has just been shown, so the damage is recorded
            // without a text of its own.
            s.Damaged(cQString());
            break;
        }
        uint32_t count = 0;
        if (concordance->ReadRowBits(n, &count, &bits) != kBkOK) {
            s.Damaged(Damage(kind.name, "row", n, " cannot be read"));
            break;
        }
        // Counts the rows really written, to be held against the count the concordance gives for
        // this word.
        uint32_t written = 0;
        // The search starts from -1 so that section 0 is found too; a negative result means no set
        // bit is left.
        for (int section = bits.FindNext(-1, 1); section >= 0;
             section = bits.FindNext(section, 1)) {
            s.BeginRow();
            if (kind.verseKeys) {
                for (int value : key) s.Number(value);
            } else {
                s.Text(word, Escape::kApostrophes);
            }
            s.Number(section);
            s.EndRow();
            ++written;
        }
        // If the concordance counts 3 sections and only 2 bits were found, 2 rows are already out,
        // the third is reported, and the loop goes on with the next word.
        if (written != count)
            s.Damaged(Damage(kind.name, "row", n, " names a section past the book's last"));
    }
    // Reached after a break as well, so a section cut short by damage is still ended properly.
    s.End();
}

}  // namespace

// Closes any book still open first, so it can be called again for another book. On failure
// m_reader is null again, and the Dump methods then return without writing.
bool cDumpCVM::OpenBook() {
    CloseBook();
    m_reader = new cBkBookReader;
    // A code of 0 means success; any other is shown to the user together with the path.
    const int code = m_reader->OpenBook(m_bookPath.GetData());
    if (code == 0) return true;
    ShowMessage(cQString("Error while opening ") + m_bookPath + ". Code: " + Decimal(code));
    CloseBook();
    return false;
}

void cDumpCVM::CloseBook() {
    if (m_reader == nullptr) return;
    m_reader->Close();
    delete m_reader;
    // The null marks that no book is open: a second CloseBook does nothing, and the Dump methods
    // test for it.
    m_reader = nullptr;
}

// Hands the two IDs back through its reference parameters, in the form the other writers take them
// for their Identity lines. They are set before the section begins, so the caller has them even if
// Begin refuses; with no book open both are 0.
void cDumpCVM::DumpGenInfo(const cQString& prefix, uint16_t& publisherID, uint16_t& bookID) {
    publisherID = bookID = 0;
    if (m_reader == nullptr) return;
    cBkGenInfoStg& info = m_reader->GetGenInfo();
    int minMajor, minMinor, fileMajor, fileMinor, publisher, book, edition, revision;
    info.GetVersions(&minMajor, &minMinor, &fileMajor, &fileMinor);
    info.GetIDs(&publisher, &book, &edition, &revision);
    int hebrewPublisher, hebrewBook, greekPublisher, greekBook;
    info.GetStrongsHebDict(&hebrewPublisher, &hebrewBook);
    info.GetStrongsGrkDict(&greekPublisher, &greekBook);
    // Keeps the low 16 bits only: 65537 would become 1. The header below writes these narrowed
    // values, so it agrees with the IDs the caller receives.
    publisherID = static_cast<uint16_t>(publisher);
    bookID = static_cast<uint16_t>(book);

    cDumpSection s(*this, prefix, "General Info", "GenInfo", nullptr);
    // There is no chosen parameter here: this section is asked for whenever a book is open.
    if (!s.Begin(true)) return;
    s.HeaderNumber("MinVerMajor", minMajor);
    s.HeaderNumber("MinVerMinor", minMinor);
    s.HeaderNumber("FileVerMajor", fileMajor);
    s.HeaderNumber("FileVerMinor", fileMinor);
    // Texts as stored, their entities undecoded.
    cQString text;
    text.Reserve(256);
    // Pairs a header key with the getter for its text, so that getters of the same signature can
    // be run from one loop.
    struct TextField {
        const char* key;
        void (cBkGenInfoStg::*get)(cQString&, bool);
    };
    // The order of the table is the order of the header lines. Abbreviation has no getter so that
    // it keeps its place while the loop handles it apart, with no escaping.
    static const TextField kTexts[] = {
        {"Name", &cBkGenInfoStg::GetName},
        {"Abbreviation", nullptr},
        {"Copyright", &cBkGenInfoStg::GetCopyright},
        {"Author", &cBkGenInfoStg::GetAuthor},
        {"Publisher", &cBkGenInfoStg::GetPublisher},
        {"PublisherCity", &cBkGenInfoStg::GetPublisherCity},
        {"PublisherDate", &cBkGenInfoStg::GetPublisherDate},
        {"NamedRanges", &cBkGenInfoStg::GetNamedRanges},
    };
    for (const TextField& field : kTexts) {
        if (field.get == nullptr) {
            info.GetAbbreviation(text, false);
            s.HeaderText(field.key, text, Escape::kNone);
        } else {
            (info.*field.get)(text, false);
            s.HeaderText(field.key, text, Escape::kApostrophes);
        }
    }
    s.HeaderNumber("StrongsHebDictPubID", hebrewPublisher);
    s.HeaderNumber("StrongsHebDictBookID", hebrewBook);
    s.HeaderNumber("StrongsGrkDictPubID", greekPublisher);
    s.HeaderNumber("StrongsGrkDictBookID", greekBook);
    s.HeaderNumber("PublisherID", publisherID);
    s.HeaderNumber("BookID", bookID);
    s.HeaderNumber("EditionID", edition);
    s.HeaderNumber("RevisionID", revision);
    s.HeaderNumber("IsABible", info.IsABible() ? 1 : 0);
    s.HeaderNumber("CharWidth", info.GetCharWidth());
    s.HeaderNumber("StrongsSectionsArePages", info.GetStrongsSectionsArePages());
    s.HeaderNumber("BookLanguage", info.GetBookLanguage());
    s.HeaderNumber("SyncType", info.GetSyncType());
    s.HeaderNumber("IgnoreIntraBookSync", info.GetIgnoreIntraBookSync() ? 1 : 0);
    // Takes a third argument, which the getter type of the table above has no place for.
    info.GetSortTitle(text, false, true);
    s.HeaderText("SortTitle", text, Escape::kApostrophes);
    info.GetSubTitle(text, false);
    s.HeaderText("SubTitle", text, Escape::kApostrophes);
    // This section has a header but no columns or rows, hence a different ending from the other
    // writers.
    s.EndAfterHeader();
}

void cDumpCVM::DumpDateSync(const cQString& prefix, uint16_t publisherID, uint16_t bookID,
                            bool chosen) {
    if (m_reader == nullptr) return;
    cBkDateSyncStg* dates = m_reader->GetDateSync();
    if (dates == nullptr || dates->GetNumDates() == 0) return;
    cDumpSection s(*this, prefix, "Date Sync", "DateSync", "DateSync: ");
    if (!s.Begin(chosen)) return;
    s.Identity(publisherID, bookID);
    int month, day, year;
    dates->GetStartDate(&month, &day, &year);
    const uint32_t count = dates->GetNumDates();
    s.HeaderNumber("Month", month);
    s.HeaderNumber("Day", day);
    s.HeaderNumber("Year", year);
    s.HeaderNumber("NumDates", count);
    s.Columns("\"DateNumber\",\"SectionNumber\"");
    // Date numbers start at 0, unlike the table of contents and the verse sync, whose rows start
    // at 1.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t section = dates->GetDate(i);
        // kBkNone in place of a section number means the entry could not be read, and ends the
        // section; a number past the section table is only reported, and its row is still written.
        if (section == kBkNone) {
            s.Damaged(Damage("DateSync", "date", i, " cannot be read"));
            break;
        }
        if (section >= m_reader->GetSections().GetNumSections())
            s.Damaged(Damage("DateSync", "date", i, " names a section past the book's last"));
        s.BeginRow();
        s.Number(i);
        s.Number(section);
        s.EndRow();
    }
    s.End();
}

void cDumpCVM::DumpTOC(const cQString& prefix, uint16_t publisherID, uint16_t bookID, bool chosen) {
    if (m_reader == nullptr) return;
    cBkTOCStg& toc = m_reader->GetTOC();
    const uint32_t count = toc.GetNumEntries();
    if (count == 0) return;
    cDumpSection s(*this, prefix, "Table of Contents", "TOC", "TOC: ");
    if (!s.Begin(chosen)) return;
    s.Identity(publisherID, bookID);
    s.HeaderNumber("NumEntries", count);
    s.HeaderNumber("NumFirstLevelEntries", toc.GetNumFirstLevelEntries());
    s.HeaderNumber("SectionWidth", toc.GetSectionWidth());
    s.HeaderNumber("CharWidth", toc.GetCharWidth());
    s.Columns("\"Section\",\"Level\",\"ParentSection\",\"Title\",\"StartBlock\"");
    // Entry i starts section i, except in a Bible, whose sections are its verses.
    const bool entriesAreSections = !m_reader->GetGenInfo().IsABible();
    cQString title;
    title.Reserve(256);
    // Entry 0 is left out, so a table with a single entry gives a header and no rows.
    for (uint32_t i = 1; i < count; ++i) {
        int level = 0, previous, next, parent;
        // The links are read only once the entry itself was read; a failure of either ends the
        // section before a row is begun, so no partial row is left.
        if (toc.ReadEntry(static_cast<int>(i), &level, title) != kBkOK ||
            toc.ReadLinks(static_cast<int>(i), &previous, &next, &parent) != kBkOK) {
            s.Damaged(Damage("TOC", "entry", i, " cannot be read"));
            break;
        }
        // A negative parent is not checked against the table. With 10 entries, parent 9 passes and
        // parent 10 is reported, though its row is still written.
        if (parent >= 0 && static_cast<uint32_t>(parent) >= count)
            s.Damaged(Damage("TOC", "entry", i, " names a parent past the table's last entry"));
        s.BeginRow();
        s.Number(i);
        s.Number(level);
        // The cast turns a negative parent into a large unsigned number: -1 goes in as 4294967295.
        s.Number(static_cast<uint32_t>(parent));
        s.Text(title, Escape::kQuotesThenApostrophes);
        // In a Bible an entry number past the section table is no sign of damage, so the field is
        // then left empty without a report.
        StartBlock(s, m_reader->GetSections(), i, "TOC", "entry", entriesAreSections);
        s.EndRow();
    }
    s.End();
}

void cDumpCVM::DumpVerseSync(const cQString& prefix, uint16_t publisherID, uint16_t bookID,
                             bool chosen) {
    if (m_reader == nullptr) return;
    cBkVerseSyncStg& sync = m_reader->GetVerseSync();
    const uint32_t count = sync.GetNumEntries();
    if (count == 0) return;
    cDumpSection s(*this, prefix, "Verse Sync", "VerseSync", "VerseSync: ");
    if (!s.Begin(chosen)) return;
    s.Identity(publisherID, bookID);
    s.HeaderNumber("NumEntries", count);
    s.HeaderNumber("KeyWidth", sync.GetKeyWidth());
    s.HeaderNumber("IsABible", sync.GetIsABible());
    s.Columns("\"Section\",\"Book\",\"Chapter\",\"Verse\",\"WordNum\",\"StartBlock\"");
    for (uint32_t i = 1; i < count; ++i) {
        // Cleared for each record. The bytes run from the verse upward: key[0] verse, key[1]
        // chapter, key[2] book; key[3] is not written.
        uint8_t key[4] = {};
        uint32_t data = 0;
        if (sync.GetEntry(i, key, &data) != kBkOK) {
            s.Damaged(Damage("VerseSync", "record", i, " cannot be read"));
            break;
        }
        s.BeginRow();
        s.Number(i);
        // Written from the highest byte down to match the column order: bytes 16, 3, 43 give book
        // 43, chapter 3, verse 16.
        s.Number(key[2]);
        s.Number(key[1]);
        s.Number(key[0]);
        s.Number(data);
        // Here the record number has to start a section in a Bible and in other books alike, so a
        // miss is reported in both.
        StartBlock(s, m_reader->GetSections(), i, "VerseSync", "record", true);
        s.EndRow();
    }
    s.End();
}

void cDumpCVM::DumpWordSync(const cQString& prefix, uint16_t publisherID, uint16_t bookID,
                            bool chosen) {
    // This test has to come first because the list and concordance are fetched through the reader
    // in the call itself; DumpListSection checks those two for null.
    if (m_reader == nullptr) return;
    DumpListSection(*this, kWordSync, m_reader->GetWordSyncs(), m_reader->GetWordSyncConcordance(),
                    prefix, publisherID, bookID, chosen);
}

void cDumpCVM::DumpVerseRefList(const cQString& prefix, uint16_t publisherID, uint16_t bookID,
                                bool chosen) {
    if (m_reader == nullptr) return;
    DumpListSection(*this, kVerseRefList, m_reader->GetVerseIndex(),
                    m_reader->GetVerseConcordance(), prefix, publisherID, bookID, chosen);
}

void cDumpCVM::DumpCommentaryVerseSync(const cQString& prefix, uint16_t publisherID,
                                       uint16_t bookID, bool chosen) {
    if (m_reader == nullptr) return;
    DumpListSection(*this, kCommentary, m_reader->GetCommentarySyncs(),
                    m_reader->GetCommentarySyncConcordance(), prefix, publisherID, bookID, chosen);
}

void cDumpCVM::DumpRefSpelling(const cQString& prefix, uint16_t publisherID, uint16_t bookID,
                               bool chosen) {
    if (m_reader == nullptr) return;
    // Reads the same records as DumpVerseSync, but adds spellings in place of the word number and
    // start block.
    cBkVerseSyncStg& sync = m_reader->GetVerseSync();
    const uint32_t count = sync.GetNumEntries();
    if (count == 0) return;
    cDumpSection s(*this, prefix, "Reference Spelling", "RefSpelling", "RefSpelling: ");
    if (!s.Begin(chosen)) return;
    s.Identity(publisherID, bookID);
    s.Columns(
        "\"Section\",\"Book\",\"Chapter\",\"Verse\",\"BookSpelling\",\"ChapterSpelling\","
        "\"VerseSpelling\"");
    cBibleReference reference;
    // Set once before the loop, since one language serves the whole book.
    reference.SetLanguage(m_reader->GetGenInfo().GetBookLanguage());
    // The full book name alone, the chapter alone, the verse alone.
    static const uint32_t kSpellings[] = {kRefBookOnly | kRefFullNames, kRefChapterOnly,
                                          kRefVerseOnly};
    for (uint32_t i = 1; i < count; ++i) {
        uint8_t key[4] = {};
        uint32_t data = 0;
        if (sync.GetEntry(i, key, &data) != kBkOK) {
            s.Damaged(Damage("RefSpelling", "record", i, " cannot be read"));
            break;
        }
        // The formatter spells a book it does not have "ERROR".
        if (key[2] < 1 || key[2] > kLastBookNumber)
            s.Damaged(Damage("RefSpelling", "record", i, " names no book"));
        // Packs the three bytes into one number, book highest: 43, 3, 16 give 0x2B0310, or
        // 2818832. A record reported above for its book number still gets here and is written.
        reference.SetSingleRef(uint32_t{key[2]} << 16 | uint32_t{key[1]} << 8 | key[0]);
        s.BeginRow();
        s.Number(i);
        s.Number(key[2]);
        s.Number(key[1]);
        s.Number(key[0]);
        // One reference is formatted three times, in the order of the three spelling columns. Each
        // FormatRefList has to come before its GetText, which gives the text of the latest
        // formatting.
        for (uint32_t flags : kSpellings) {
            reference.FormatRefList(flags);
            s.Text(reference.GetText(), Escape::kApostrophes);
        }
        s.EndRow();
    }
    s.End();
}

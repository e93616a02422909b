/*
 * Reads versioned, comma-separated table sections from an open file and puts each finished table
 * into the shared Bible reference state. A section is a header block with Version= and Count=
 * lines, then a data block with a column line and rows, each block closed by an "--- End" line.
 * Each public loader supplies its limits, row checks and install step; LoadRows or LoadPlainArray
 * wraps them in cSectionRules, and ReadSection calls them back line by line. Rows gather in a
 * local container, so the shared table and its version change only once the whole section has
 * passed. A failed or skipped section leaves both as they were.
 */
#include "bibleref/BibleRefLoaders.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "bibleref/BibleRef.h"
#include "bibleref/BibleRefState.h"
#include "classlib/QObjectArray.h"

namespace {

// The loaders' answers. A section skipped because of its version also answers kLoaded, so a caller
// cannot tell it from one that was installed.
constexpr int kLoaded = 0, kMalformed = 1, kNoVersionOrCount = 2, kBadRows = 3;

// The most rows (or entries) a section may declare for each table. Book
// numbers and name numbers are bytes, translation numbers too.
constexpr int64_t kMaxNameRows = 10000;
constexpr int64_t kMaxBookNumbers = 254;
constexpr int64_t kMaxTranslationRows = 1024;
constexpr int64_t kMaxTranslations = 255;
constexpr int64_t kMaxCategoryRows = 256;
constexpr int64_t kMaxVerseMapRows = 100000;

constexpr int kUnsetNameNumber = 0;  // a book that no loaded row names has no name
constexpr int32_t kUnsetOrder = 87;  // and sorts with the unassigned book numbers

// One line of a file without its trailing carriage returns and line feeds.
class cLineReader {
public:
    // The reader borrows the file and does not close it; it frees only its own line buffer.
    explicit cLineReader(FILE* file) : m_file(file) {}
    cLineReader(const cLineReader&) = delete;
    cLineReader& operator=(const cLineReader&) = delete;
    ~cLineReader() { std::free(m_buffer); }

    bool Next(cQString& line) {
        ssize_t n = getline(&m_buffer, &m_capacity, m_file);
        // getline answers -1 at the end of the file and on a read error alike. ReadSection then
        // finds a block still open and answers kMalformed.
        if (n < 0) return false;
        while (n > 0 && (m_buffer[n - 1] == '\n' || m_buffer[n - 1] == '\r')) n--;
        // Append adds to what is there, so the text of the previous line has to go first.
        line.MakeEmpty();
        // A NUL byte ends the line's text, as it ends any C string.
        line.Append(m_buffer, static_cast<int>(strnlen(m_buffer, static_cast<size_t>(n))));
        return true;
    }

private:
    FILE* m_file;
    char* m_buffer = nullptr;
    size_t m_capacity = 0;
};

// Compares only the first characters, case-sensitively, so a marker line may carry more text after
// the prefix.
bool StartsWith(const cQString& line, const char* prefix) {
    return std::strncmp(line.GetData(), prefix, std::strlen(prefix)) == 0;
}

using cFields = cQObjectArray<cQString>;

// What one loader adds to the shared section reading.
struct cSectionRules {
    // A row with fewer fields is malformed; extra fields are let through to onRow.
    int fieldsNeeded = 0;
    int64_t maxCount = 0;  // the largest Count accepted
    int64_t maxRows = 0;   // the most data rows read
    // Answering false skips the section without an error. This and onRow have no default, and
    // calling an empty std::function throws, so both must be set before ReadSection.
    std::function<bool(uint32_t)> acceptVersion;
    // Called for each Count line with an accepted count.
    std::function<void(int64_t)> onCount = [](int64_t) {};
    // Answers kLoaded or kBadRows.
    std::function<int(const cFields&)> onRow;
};

// When skipped is true, error is still kLoaded, so callers must test skipped before they use the
// rows.
struct cSectionResult {
    int error = kLoaded;
    bool skipped = false;
    // Stays 0 when the header has no version or one that does not fit 32 bits.
    uint32_t version = 0;
    int64_t count = 0;
    int64_t rows = 0;
};

// Reads the rest of a section whose version was not accepted, up to its end line.
void SkipSection(cLineReader& reader, cQString& line) {
    // The version line that caused the skip stands in the header, so the first end line closes the
    // header and the second one the data.
    bool inHeader = true;
    while (reader.Next(line)) {
        if (StartsWith(line, "+++ Header")) {
            inHeader = true;
        } else if (StartsWith(line, "--- End")) {
            if (!inHeader) return;
            inHeader = false;
        }
    }
}

cSectionResult ReadSection(FILE* file, const cSectionRules& rules) {
    cSectionResult r;
    cLineReader reader(file);
    cQString line;
    line.Reserve(256);
    cFields fields;
    // An end line does not say which block it closes; these flags decide that.
    bool inHeader = false, inData = false, columnSeen = false;

    while (r.error == kLoaded && reader.Next(line)) {
        if (StartsWith(line, "***")) continue;
        if (StartsWith(line, "+++ Header")) {
            inHeader = true;
            continue;
        }
        if (StartsWith(line, "+++ Data")) {
            inData = true;
            // Makes the next line count as the column line rather than as a row.
            columnSeen = false;
            continue;
        }
        if (StartsWith(line, "--- End")) {
            // The first end line closes the header and reading goes on. The one after the data
            // ends the section and leaves the file at the following line, so another loader can
            // carry on from there.
            if (inHeader) {
                inHeader = false;
                continue;
            }
            if (!inData) r.error = kMalformed;
            inData = false;
            break;
        }
        if (inHeader) {
            if (StartsWith(line, "Version=")) {
                // The number begins after the 8 characters of "Version=", as it does after the 6
                // of "Count=" below.
                int64_t v = line.ToInt64(10, 8);
                // An unusable version becomes 0. LoadRows then skips the section, since 0 is never
                // greater than the current version; where the version is accepted, the check after
                // the loop answers kNoVersionOrCount.
                r.version = v >= 0 && v <= UINT32_MAX ? static_cast<uint32_t>(v) : 0;
                if (!rules.acceptVersion(r.version)) {
                    r.skipped = true;
                    // Reads on to the end of the section, so that the next read from this file
                    // does not start in the middle of it.
                    SkipSection(reader, line);
                    return r;
                }
            } else if (StartsWith(line, "Count=")) {
                r.count = line.ToInt64(10, 6);
                // Checked before onCount, which sizes memory by this number.
                if (r.count < 0 || r.count > rules.maxCount) {
                    r.error = kBadRows;
                } else {
                    rules.onCount(r.count);
                }
            }
            continue;
        }
        if (inData) {
            // The first line of the data block names the columns and is dropped unread.
            if (!columnSeen) {
                columnSeen = true;
                continue;
            }
            SplitString(line, ",", fields);
            // Fields may be quoted: "Genesis" with its quotes becomes Genesis.
            for (int i = 0; i < fields.GetSize(); i++) {
                fields.GetAt(i)->TrimLeft("\"");
                fields.GetAt(i)->TrimRight("\"");
            }
            // Checked before onRow, which reads its required fields by index without testing the
            // size.
            if (fields.GetSize() < rules.fieldsNeeded) {
                r.error = kMalformed;
            } else if (r.rows >= rules.maxRows) {
                r.error = kBadRows;  // more rows than the table can hold
            } else {
                r.error = rules.onRow(fields);
                r.rows++;
            }
            continue;
        }
        // Text outside both blocks is refused, even a blank line between the header's end and the
        // data.
        r.error = kMalformed;
    }
    // Catches a file that stops before the closing end line, and a data block without even a
    // column line.
    if (r.error == kLoaded && (!columnSeen || inHeader || inData)) r.error = kMalformed;
    // A count of 0 gets through the header but fails here, so a section cannot be used to empty a
    // table.
    if (r.error == kLoaded && (r.count == 0 || r.version == 0)) r.error = kNoVersionOrCount;
    return r;
}

// The index must be below the section's fieldsNeeded, or the caller must check the size first.
int64_t Field(const cFields& fields, int i) {
    return fields.GetAt(i)->ToInt64();
}

bool InRange(int64_t v, int64_t low, int64_t high) {
    return v >= low && v <= high;
}

// The copy includes the terminating NUL and belongs to the caller, who must release it with
// delete[].
char* CopyText(const cQString& text) {
    char* copy = new char[text.GetLength() + 1];
    std::memcpy(copy, text.GetData(), text.GetLength() + 1);
    return copy;
}

// Loads BookNumToNameNum or TotalOrderOnBookNumber: Count entries, each set
// by a row (book, value), followed by the terminator.
template <typename Entry>
int LoadPlainArray(FILE* file, uint32_t currentVersion, Entry unset, Entry terminator,
                   int64_t lowValue, int64_t highValue, void (*replace)(Entry*, int, uint32_t)) {
    std::vector<Entry> entries;
    cSectionRules rules;
    rules.fieldsNeeded = 2;
    rules.maxCount = kMaxBookNumbers;
    rules.maxRows = kMaxBookNumbers;
    // Any differing version is taken, even a lower one: with version 5 current, a section of
    // version 4 loads here, while LoadRows would skip it.
    rules.acceptVersion = [&](uint32_t v) { return v != currentVersion; };
    // Count fixes the array's size, not the number of rows. Until it is read the array is empty,
    // so a row that comes earlier fails the range check.
    rules.onCount = [&](int64_t count) { entries.assign(static_cast<size_t>(count), unset); };
    rules.onRow = [&](const cFields& f) {
        int64_t book = Field(f, 0), value = Field(f, 1);
        if (!InRange(book, 1, static_cast<int64_t>(entries.size())) ||
            !InRange(value, lowValue, highValue)) {
            return kBadRows;
        }
        // Book 1 goes to index 0. A second row for the same book overwrites the first, and a book
        // without a row keeps the unset value.
        entries[static_cast<size_t>(book - 1)] = static_cast<Entry>(value);
        return kLoaded;
    };
    cSectionResult r = ReadSection(file, rules);
    if (r.skipped || r.error != kLoaded) return r.error;
    if (static_cast<int64_t>(entries.size()) != r.count) return kBadRows;
    // One entry longer than Count: for a count of 66 the terminator lands at index 66, and replace
    // is told 66.
    auto* array = new Entry[entries.size() + 1];
    std::copy(entries.begin(), entries.end(), array);
    array[entries.size()] = terminator;
    replace(array, static_cast<int>(entries.size()), r.version);
    return kLoaded;
}

// Loads a section whose rows become a table: a version greater than the
// table's is accepted, Count is the number of rows (room for them is made at
// once), onRow(rows, fields) adds each row (kLoaded or kBadRows), and
// install(rows, version) takes them in one step once the section was read
// through and found sound.
template <typename Row, typename OnRow, typename Install>
int LoadRows(FILE* file, uint32_t currentVersion, int fieldsNeeded, int64_t maxCount,
             int64_t maxRows, OnRow onRow, Install install) {
    // Filled by onRow and handed to install only on success; after an error or a skip it simply
    // goes out of scope.
    cBibleRefRows<Row> rows;
    cSectionRules rules;
    rules.fieldsNeeded = fieldsNeeded;
    rules.maxCount = maxCount;
    rules.maxRows = maxRows;
    rules.acceptVersion = [&](uint32_t v) { return v > currentVersion; };
    rules.onCount = [&](int64_t count) { rows.Reserve(static_cast<int>(count)); };
    rules.onRow = [&](const cFields& f) { return onRow(rows, f); };
    cSectionResult r = ReadSection(file, rules);
    if (r.skipped || r.error != kLoaded) return r.error;
    // Compares table entries, not lines read. For LoadBibleBooks, where many lines fill one entry,
    // this is the number of translations.
    if (r.count != rows.GetSize()) return kBadRows;
    install(rows, r.version);
    return kLoaded;
}

}  // namespace

int LoadBookNameList(FILE* file, int languageId) {
    // Every id other than 1033 selects the list of language 10. The same value serves the version
    // check and the install, so the two cannot refer to different lists.
    const int language = languageId == 1033 ? 1033 : 10;
    return LoadRows<BookNameEntry>(
        file, BookNameListVersionOf(language), 5, kMaxNameRows, kMaxNameRows,
        [](cBibleRefRows<BookNameEntry>& rows, const cFields& f) {
            int64_t minChars = Field(f, 1), nameNumber = Field(f, 2);
            // A row with an empty name loads like any other; the parser never matches it.
            if (!InRange(minChars, 0, 255) || !InRange(nameNumber, 0, 255)) return kBadRows;
            auto* row = new BookNameEntry;
            // The entry needs its own copy, because the split fields are reused for the next line;
            // OwnsName records that.
            row->Name = CopyText(*f.GetAt(0));
            row->OwnsName = 1;
            row->MinChars = static_cast<unsigned char>(minChars);
            row->NameNumber = static_cast<unsigned char>(nameNumber);
            row->Flags = 0;
            if (Field(f, 3) != 0) row->Flags |= kBookNamePrefShort;
            if (Field(f, 4) != 0) row->Flags |= kBookNamePrefLong;
            // The eighth column is optional. Only five fields are guaranteed, so the size has to
            // be tested before index 7 is read.
            if (f.GetSize() > 7 && Field(f, 7) != 0) row->Flags |= kBookNamePrefFoundersShort;
            rows.Add(row);
            return kLoaded;
        },
        [language](cBibleRefRows<BookNameEntry>& rows, uint32_t version) {
            BookNameListForLanguage(language).SwapRows(rows);
            SetBookNameListVersion(language, version);
        });
}

int LoadEnglishBookNameList(FILE* file) {
    return LoadBookNameList(file, 1033);
}
int LoadSpanishBookNameList(FILE* file) {
    return LoadBookNameList(file, 10);
}

int LoadBookNumToNameNum(FILE* file) {
    return LoadPlainArray<unsigned char>(file, BookNumToNameNumVersion(), kUnsetNameNumber, 255, 0,
                                         255, &ReplaceBookNumToNameNum);
}

int LoadTotalOrderOnBookNumber(FILE* file) {
    // -1 ends the table, so no order may be negative.
    return LoadPlainArray<int32_t>(file, TotalOrderVersion(), kUnsetOrder, -1, 0, INT32_MAX,
                                   &ReplaceTotalOrderOnBookNumber);
}

int LoadTranslationList(FILE* file) {
    return LoadRows<TranslationEntry>(
        file, TranslationListVersion(), 4, kMaxTranslationRows, kMaxTranslationRows,
        [](cBibleRefRows<TranslationEntry>& rows, const cFields& f) {
            int64_t number = Field(f, 2), preferred = Field(f, 3);
            if (!InRange(number, 0, 255) || !InRange(preferred, 0, 255)) return kBadRows;
            auto* row = new TranslationEntry;
            row->Abbreviation = *f.GetAt(0);
            row->Name = *f.GetAt(1);
            row->Number = static_cast<unsigned char>(number);
            row->Preferred = static_cast<unsigned char>(preferred);
            // These two flags have no column in the file and start out cleared.
            row->Redefinable = 0;
            row->TextIsUTF8 = 0;
            rows.Add(row);
            return kLoaded;
        },
        [](cBibleRefRows<TranslationEntry>& rows, uint32_t version) {
            TranslationList.SwapRows(rows);
            SetTranslationListVersion(version);
        });
}

int LoadBibleBooks(FILE* file) {
    // Count is the number of translations; each row is one book of one.
    return LoadRows<BibleBooksRow>(
        file, BibleBooksVersion(), 3, kMaxTranslations,
        kMaxTranslations * (BibleBooksRow::kSlots - 1),
        [](cBibleRefRows<BibleBooksRow>& rows, const cFields& f) {
            int64_t t = Field(f, 0), s = Field(f, 1), b = Field(f, 2);
            const int64_t have = rows.GetSize();
            // A row may name a translation already begun or the next new one: with two loaded, t
            // may be 1 to 3.
            if (!InRange(t, 1, have + 1) || !InRange(s, 0, 99) || !InRange(b, 1, 32767)) {
                return kBadRows;
            }
            // Slot 0 opens a new translation, so translations arrive in numeric order without
            // gaps.
            if (t == have + 1 && s == 0) {
                if (have >= kMaxTranslations) return kBadRows;
                auto* row = new BibleBooksRow;
                // -1 marks an empty slot. Book numbers start at 1, so a loaded one cannot be
                // mistaken for it.
                std::fill(row->Books, row->Books + BibleBooksRow::kSlots, int16_t(-1));
                row->Books[0] = static_cast<int16_t>(b);
                rows.Add(row);
                return kLoaded;
            }
            BibleBooksRow* row = rows.GetAt(static_cast<int>(t - 1));
            // Slots must fill in order: slot 5 needs slot 4 filled and itself still empty. A null
            // row means a new translation that did not begin with slot 0. The s == 0 test refuses
            // a second start and must come before Books[s - 1] is read.
            if (row == nullptr || s == 0 || row->Books[s - 1] == -1 || row->Books[s] != -1) {
                return kBadRows;
            }
            row->Books[s] = static_cast<int16_t>(b);
            return kLoaded;
        },
        [](cBibleRefRows<BibleBooksRow>& rows, uint32_t version) {
            BibleBooks.SwapRows(rows);
            SetBibleBooksVersion(version);
            // The cache is dropped and made again after the swap, so that it is built with the new
            // rows in place.
            FreeTranslationBookCache();
            MakeTranslationBookCache();
        });
}

int LoadNameNumberToBookCategories(FILE* file) {
    return LoadRows<BookCategoryEntry>(
        file, BookCategoriesVersion(), 4, kMaxCategoryRows, kMaxCategoryRows,
        [](cBibleRefRows<BookCategoryEntry>& rows, const cFields& f) {
            // The first column must equal the row's index, 0, 1, 2 and so on, because it is not
            // stored: the position alone carries it. A gap or a repeat fails.
            if (Field(f, 0) != rows.GetSize()) return kBadRows;
            for (int i = 1; i <= 3; i++) {
                if (!InRange(Field(f, i), 0, 255)) return kBadRows;
            }
            rows.Add(new BookCategoryEntry{static_cast<unsigned char>(Field(f, 1)),
                                           static_cast<unsigned char>(Field(f, 2)),
                                           static_cast<unsigned char>(Field(f, 3))});
            return kLoaded;
        },
        [](cBibleRefRows<BookCategoryEntry>& rows, uint32_t version) {
            NameNumberToBookCategories.SwapRows(rows);
            SetBookCategoriesVersion(version);
        });
}

int LoadVerseMap(FILE* file) {
    return LoadRows<VerseMapEntry>(
        file, VerseMapVersion(), 8, kMaxVerseMapRows, kMaxVerseMapRows,
        [](cBibleRefRows<VerseMapEntry>& rows, const cFields& f) {
            unsigned char v[7];
            for (int i = 0; i < 7; i++) {
                int64_t value = Field(f, i);
                if (!InRange(value, 0, 255)) return kBadRows;
                v[i] = static_cast<unsigned char>(value);
            }
            // Unlike the seven fields before it, this one is signed and may be negative.
            int64_t relative = Field(f, 7);
            if (!InRange(relative, -128, 127)) return kBadRows;
            // The lookups search by halving: a row out of order would hide others.
            if (const VerseMapEntry* last = rows.GetAt(rows.GetSize() - 1)) {
                // Rows ascend by book, then chapter, and equal pairs may repeat. After 19,9
                // another 19,9 or a 20,1 passes, while 19,8 is refused. The first row has no
                // predecessor to be compared with.
                if (v[0] < last->FromBookNum ||
                    (v[0] == last->FromBookNum && v[1] < last->FromChapNum)) {
                    return kBadRows;
                }
            }
            rows.Add(new VerseMapEntry{v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                                       static_cast<signed char>(relative)});
            return kLoaded;
        },
        [](cBibleRefRows<VerseMapEntry>& rows, uint32_t version) {
            FreeVerseMapByTarget();  // it refers to the rows about to go
            VerseMap.SwapRows(rows);
            // Must follow the swap, so that the index is built from the new rows.
            BuildVerseMapByTarget();
            SetVerseMapVersion(version);
        });
}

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

enum { kLoaded = 0, kMalformed = 1, kNoVersionOrCount = 2, kBadRows = 3 };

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
    explicit cLineReader(FILE* file) : m_file(file) {}
    cLineReader(const cLineReader&) = delete;
    cLineReader& operator=(const cLineReader&) = delete;
    ~cLineReader() { std::free(m_buffer); }

    bool Next(cQString& line) {
        ssize_t n = getline(&m_buffer, &m_capacity, m_file);
        if (n < 0) return false;
        while (n > 0 && (m_buffer[n - 1] == '\n' || m_buffer[n - 1] == '\r')) n--;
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

bool StartsWith(const cQString& line, const char* prefix) {
    return std::strncmp(line.GetData(), prefix, std::strlen(prefix)) == 0;
}

// What one loader adds to the shared section reading.
struct cSectionRules {
    int fieldsNeeded = 0;
    int64_t maxCount = 0;  // the largest Count accepted
    int64_t maxRows = 0;   // the most data rows read
    std::function<bool(uint32_t)> acceptVersion;
    // Called for each Count line with an accepted count.
    std::function<void(int64_t)> onCount = [](int64_t) {};
    // Answers kLoaded or kBadRows.
    std::function<int(const cQObjectArray<cQString>&)> onRow;
};

struct cSectionResult {
    int error = kLoaded;
    bool skipped = false;
    uint32_t version = 0;
    int64_t count = 0;
    int64_t rows = 0;
};

// Reads the rest of a section whose version was not accepted, up to its end line.
void SkipSection(cLineReader& reader, cQString& line) {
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
    cQObjectArray<cQString> fields;
    bool inHeader = false, inData = false, columnSeen = false;

    while (r.error == kLoaded && reader.Next(line)) {
        if (StartsWith(line, "***")) continue;
        if (StartsWith(line, "+++ Header")) {
            inHeader = true;
            continue;
        }
        if (StartsWith(line, "+++ Data")) {
            inData = true;
            columnSeen = false;
            continue;
        }
        if (StartsWith(line, "--- End")) {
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
                int64_t v = line.ToInt64(10, 8);
                r.version = v >= 0 && v <= UINT32_MAX ? static_cast<uint32_t>(v) : 0;
                if (!rules.acceptVersion(r.version)) {
                    r.skipped = true;
                    SkipSection(reader, line);
                    return r;
                }
            } else if (StartsWith(line, "Count=")) {
                r.count = line.ToInt64(10, 6);
                if (r.count < 0 || r.count > rules.maxCount) {
                    r.error = kBadRows;
                } else {
                    rules.onCount(r.count);
                }
            }
            continue;
        }
        if (inData) {
            if (!columnSeen) {
                columnSeen = true;
                continue;
            }
            SplitString(line, ",", fields);
            for (int i = 0; i < fields.GetSize(); i++) {
                fields.GetAt(i)->TrimLeft("\"");
                fields.GetAt(i)->TrimRight("\"");
            }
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
        r.error = kMalformed;
    }
    if (r.error == kLoaded && (!columnSeen || inHeader || inData)) r.error = kMalformed;
    if (r.error == kLoaded && (r.count == 0 || r.version == 0)) r.error = kNoVersionOrCount;
    return r;
}

int64_t Field(const cQObjectArray<cQString>& fields, int i) {
    return fields.GetAt(i)->ToInt64();
}

bool InRange(int64_t v, int64_t low, int64_t high) {
    return v >= low && v <= high;
}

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
    rules.acceptVersion = [&](uint32_t v) { return v != currentVersion; };
    rules.onCount = [&](int64_t count) { entries.assign(static_cast<size_t>(count), unset); };
    rules.onRow = [&](const cQObjectArray<cQString>& f) {
        int64_t book = Field(f, 0), value = Field(f, 1);
        if (!InRange(book, 1, static_cast<int64_t>(entries.size())) ||
            !InRange(value, lowValue, highValue)) {
            return static_cast<int>(kBadRows);
        }
        entries[static_cast<size_t>(book - 1)] = static_cast<Entry>(value);
        return static_cast<int>(kLoaded);
    };
    cSectionResult r = ReadSection(file, rules);
    if (r.skipped || r.error != kLoaded) return r.error;
    if (static_cast<int64_t>(entries.size()) != r.count) return kBadRows;
    auto* array = new Entry[entries.size() + 1];
    std::copy(entries.begin(), entries.end(), array);
    array[entries.size()] = terminator;
    replace(array, static_cast<int>(entries.size()), r.version);
    return kLoaded;
}

}  // namespace

int LoadBookNameList(FILE* file, int languageId) {
    const int language = languageId == 1033 ? 1033 : 10;
    const uint32_t current = BookNameListVersionOf(language);
    cBibleRefRows<BookNameEntry> rows;
    cSectionRules rules;
    rules.fieldsNeeded = 5;
    rules.maxCount = kMaxNameRows;
    rules.maxRows = kMaxNameRows;
    rules.acceptVersion = [&](uint32_t v) { return v > current; };
    rules.onCount = [&](int64_t count) { rows.Reserve(static_cast<int>(count)); };
    rules.onRow = [&](const cQObjectArray<cQString>& f) {
        int64_t minChars = Field(f, 1), nameNumber = Field(f, 2);
        // A row with an empty name loads like any other; the parser never matches it.
        if (!InRange(minChars, 0, 255) || !InRange(nameNumber, 0, 255)) {
            return static_cast<int>(kBadRows);
        }
        auto* row = new BookNameEntry;
        row->Name = CopyText(*f.GetAt(0));
        row->OwnsName = 1;
        row->MinChars = static_cast<unsigned char>(minChars);
        row->NameNumber = static_cast<unsigned char>(nameNumber);
        row->Flags = 0;
        if (Field(f, 3) != 0) row->Flags |= kBookNamePrefShort;
        if (Field(f, 4) != 0) row->Flags |= kBookNamePrefLong;
        if (f.GetSize() > 7 && Field(f, 7) != 0) row->Flags |= kBookNamePrefFoundersShort;
        rows.Add(row);
        return static_cast<int>(kLoaded);
    };
    cSectionResult r = ReadSection(file, rules);
    if (r.skipped || r.error != kLoaded) return r.error;
    if (r.count != rows.GetSize()) return kBadRows;
    BookNameListForLanguage(language).SwapRows(rows);
    SetBookNameListVersion(language, r.version);
    return kLoaded;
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
    const uint32_t current = TranslationListVersion();
    cBibleRefRows<TranslationEntry> rows;
    cSectionRules rules;
    rules.fieldsNeeded = 4;
    rules.maxCount = kMaxTranslationRows;
    rules.maxRows = kMaxTranslationRows;
    rules.acceptVersion = [&](uint32_t v) { return v > current; };
    rules.onCount = [&](int64_t count) { rows.Reserve(static_cast<int>(count)); };
    rules.onRow = [&](const cQObjectArray<cQString>& f) {
        int64_t number = Field(f, 2), preferred = Field(f, 3);
        if (!InRange(number, 0, 255) || !InRange(preferred, 0, 255)) {
            return static_cast<int>(kBadRows);
        }
        auto* row = new TranslationEntry;
        row->Abbreviation = *f.GetAt(0);
        row->Name = *f.GetAt(1);
        row->Number = static_cast<unsigned char>(number);
        row->Preferred = static_cast<unsigned char>(preferred);
        row->Redefinable = 0;
        row->TextIsUTF8 = 0;
        rows.Add(row);
        return static_cast<int>(kLoaded);
    };
    cSectionResult r = ReadSection(file, rules);
    if (r.skipped || r.error != kLoaded) return r.error;
    if (r.count != rows.GetSize()) return kBadRows;
    TranslationList.SwapRows(rows);
    SetTranslationListVersion(r.version);
    return kLoaded;
}

int LoadBibleBooks(FILE* file) {
    const uint32_t current = BibleBooksVersion();
    cBibleRefRows<BibleBooksRow> rows;
    cSectionRules rules;
    rules.fieldsNeeded = 3;
    // Count is the number of translations; each row is one book of one.
    rules.maxCount = kMaxTranslations;
    rules.maxRows = kMaxTranslations * (BibleBooksRow::kSlots - 1);
    rules.acceptVersion = [&](uint32_t v) { return v > current; };
    rules.onRow = [&](const cQObjectArray<cQString>& f) {
        int64_t t = Field(f, 0), s = Field(f, 1), b = Field(f, 2);
        const int64_t have = rows.GetSize();
        if (!InRange(t, 1, have + 1) || !InRange(s, 0, 99) || !InRange(b, 1, 32767)) {
            return static_cast<int>(kBadRows);
        }
        if (t == have + 1 && s == 0) {
            if (have >= kMaxTranslations) return static_cast<int>(kBadRows);
            auto* row = new BibleBooksRow;
            std::fill(row->Books, row->Books + BibleBooksRow::kSlots, int16_t(-1));
            row->Books[0] = static_cast<int16_t>(b);
            rows.Add(row);
            return static_cast<int>(kLoaded);
        }
        BibleBooksRow* row = rows.GetAt(static_cast<int>(t - 1));
        if (row == nullptr || s == 0 || row->Books[s - 1] == -1 || row->Books[s] != -1) {
            return static_cast<int>(kBadRows);
        }
        row->Books[s] = static_cast<int16_t>(b);
        return static_cast<int>(kLoaded);
    };
    cSectionResult r = ReadSection(file, rules);
    if (r.skipped || r.error != kLoaded) return r.error;
    if (r.count != rows.GetSize()) return kBadRows;
    BibleBooks.SwapRows(rows);
    SetBibleBooksVersion(r.version);
    FreeTranslationBookCache();
    MakeTranslationBookCache();
    return kLoaded;
}

int LoadNameNumberToBookCategories(FILE* file) {
    const uint32_t current = BookCategoriesVersion();
    cBibleRefRows<BookCategoryEntry> rows;
    cSectionRules rules;
    rules.fieldsNeeded = 4;
    rules.maxCount = kMaxCategoryRows;
    rules.maxRows = kMaxCategoryRows;
    rules.acceptVersion = [&](uint32_t v) { return v > current; };
    rules.onCount = [&](int64_t count) { rows.Reserve(static_cast<int>(count)); };
    rules.onRow = [&](const cQObjectArray<cQString>& f) {
        if (Field(f, 0) != rows.GetSize()) return static_cast<int>(kBadRows);
        for (int i = 1; i <= 3; i++) {
            if (!InRange(Field(f, i), 0, 255)) return static_cast<int>(kBadRows);
        }
        rows.Add(new BookCategoryEntry{static_cast<unsigned char>(Field(f, 1)),
                                       static_cast<unsigned char>(Field(f, 2)),
                                       static_cast<unsigned char>(Field(f, 3))});
        return static_cast<int>(kLoaded);
    };
    cSectionResult r = ReadSection(file, rules);
    if (r.skipped || r.error != kLoaded) return r.error;
    if (r.count != rows.GetSize()) return kBadRows;
    NameNumberToBookCategories.SwapRows(rows);
    SetBookCategoriesVersion(r.version);
    return kLoaded;
}

int LoadVerseMap(FILE* file) {
    const uint32_t current = VerseMapVersion();
    cBibleRefRows<VerseMapEntry> rows;
    cSectionRules rules;
    rules.fieldsNeeded = 8;
    rules.maxCount = kMaxVerseMapRows;
    rules.maxRows = kMaxVerseMapRows;
    rules.acceptVersion = [&](uint32_t v) { return v > current; };
    rules.onCount = [&](int64_t count) { rows.Reserve(static_cast<int>(count)); };
    rules.onRow = [&](const cQObjectArray<cQString>& f) {
        unsigned char v[7];
        for (int i = 0; i < 7; i++) {
            int64_t value = Field(f, i);
            if (!InRange(value, 0, 255)) return static_cast<int>(kBadRows);
            v[i] = static_cast<unsigned char>(value);
        }
        int64_t relative = Field(f, 7);
        if (!InRange(relative, -128, 127)) return static_cast<int>(kBadRows);
        // The lookups search by halving: a row out of order would hide others.
        if (const VerseMapEntry* last = rows.GetAt(rows.GetSize() - 1)) {
            if (v[0] < last->FromBookNum ||
                (v[0] == last->FromBookNum && v[1] < last->FromChapNum)) {
                return static_cast<int>(kBadRows);
            }
        }
        rows.Add(new VerseMapEntry{v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                                   static_cast<signed char>(relative)});
        return static_cast<int>(kLoaded);
    };
    cSectionResult r = ReadSection(file, rules);
    if (r.skipped || r.error != kLoaded) return r.error;
    if (r.count != rows.GetSize()) return kBadRows;
    FreeVerseMapByTarget();  // it refers to the rows about to go
    VerseMap.SwapRows(rows);
    BuildVerseMapByTarget();
    SetVerseMapVersion(r.version);
    return kLoaded;
}

/*
 * Splits the definition text once, at construction, into rows that the lookups and typed getters
 * then read without touching the text again. Names and keys are lower-cased while parsing, so a
 * search lowers only its argument and compares bytes. The getters go through GetField, which turns
 * a bad row or field into an empty string, and each typed getter maps that empty string to its own
 * default.
 */
#include "html/InterlinearRowTable.h"

#include <cstring>

#include "classlib/LanguageId.h"
#include "html/HTMLTagAttributes.h"

namespace {

cQString Lowered(const char* text, int length) {
    cQString out;
    LowerHTMLName(text, length, out);
    return out;
}

cQString Lowered(const cQString& text) {
    return Lowered(text.GetData(), text.GetLength());
}

}  // namespace

cInterlinearRowTable::cInterlinearRowTable(const char* text) {
    Parse(text);
}

void cInterlinearRowTable::Parse(const char* text) {
    m_rows.clear();
    m_maxRowNumber = -1;
    m_rowCount = -1;
    if (!text || !*text) return;
    const char* end = text + std::strlen(text);
    // The bound includes end, so a final '&' yields one last empty piece, which has no '=' and
    // adds no row. Text such as "&&" therefore gives a count of 0, not -1.
    for (const char* piece = text; piece <= end;) {
        const char* pieceEnd = static_cast<const char*>(std::memchr(piece, '&', end - piece));
        if (!pieceEnd) pieceEnd = end;
        const char* equals = static_cast<const char*>(std::memchr(piece, '=', pieceEnd - piece));
        if (equals) {
            const char* second =
                static_cast<const char*>(std::memchr(equals + 1, '=', pieceEnd - equals - 1));
            const char* fieldsEnd = second ? second : pieceEnd;
            Row& row = m_rows.emplace_back();
            row.name.Append(piece, static_cast<int>(equals - piece));
            row.loweredName = Lowered(row.name);
            // Including fieldsEnd keeps empty fields in their positions: "a=" gives one empty
            // field, and "a=1,,3," gives "1", "", "3" and "".
            for (const char* field = equals + 1; field <= fieldsEnd;) {
                const char* comma =
                    static_cast<const char*>(std::memchr(field, ',', fieldsEnd - field));
                if (!comma) comma = fieldsEnd;
                cQString value;
                value.Append(field, static_cast<int>(comma - field));
                row.fields.Add(value);
                field = comma + 1;
            }
            // LoweredField finds the row by index, so this must follow both the emplace_back and
            // the filling of fields.
            row.loweredKey = LoweredField(static_cast<int>(m_rows.size()) - 1, 2);
        }
        piece = pieceEnd + 1;
    }
    m_rowCount = static_cast<int32_t>(m_rows.size());
    // Starting at 0 means that negative row numbers never lower the maximum.
    m_maxRowNumber = 0;
    for (int i = 0; i < m_rowCount; ++i) {
        const int32_t number = GetRowNumber(i);
        if (number > m_maxRowNumber) m_maxRowNumber = number;
    }
}

const cInterlinearRowTable::Row* cInterlinearRowTable::RowAt(int row) const {
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? &m_rows[row] : nullptr;
}

cQString cInterlinearRowTable::GetRowName(int row) const {
    const Row* r = RowAt(row);
    return r ? r->name : cQString();
}

int cInterlinearRowTable::FindRowByName(const char* name) const {
    if (!name) return -1;
    const cQString lowered = Lowered(name, static_cast<int>(std::strlen(name)));
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].loweredName == lowered) return static_cast<int>(i);
    return -1;
}

int cInterlinearRowTable::FindRowByKeyPrefix(const char* text) const {
    if (!text) return -1;
    const cQString lowered = Lowered(text, static_cast<int>(std::strlen(text)));
    int best = -1;
    int bestLength = -1;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const cQString& key = m_rows[i].loweredKey;
        const int n = key.GetLength();
        // The strict length test rejects a key equal to the whole text. With keys "g" and "gr",
        // "Gr5" picks "gr" but "gr" picks "g". An empty key has length 0, which beats -1, so it
        // matches any non-empty text until a longer key fits.
        if (n < lowered.GetLength() && n > bestLength &&
            std::memcmp(key.GetData(), lowered.GetData(), n) == 0) {
            best = static_cast<int>(i);
            bestLength = n;
        }
    }
    return best;
}

cQString cInterlinearRowTable::GetField(int row, int field) const {
    const Row* r = RowAt(row);
    const cQString* value = r ? r->fields.GetAt(field) : nullptr;
    return value ? *value : cQString();
}

cQString cInterlinearRowTable::LoweredField(int row, int field) const {
    return Lowered(GetField(row, field));
}

int32_t cInterlinearRowTable::GetRowNumber(int row) const {
    const cQString field = GetField(row, 0);
    int64_t value = 0;
    int position = 0;
    field.ParseInteger(value, position, 10);
    // The range is tested in 64 bits before narrowing, so 4294967297 reads as 0 rather than
    // wrapping to 1.
    return value >= INT32_MIN && value <= INT32_MAX ? static_cast<int32_t>(value) : 0;
}

cQString cInterlinearRowTable::GetRowTestament(int row) const {
    cQString testament = LoweredField(row, 5);
    if (testament != "ot" && testament != "nt") testament.MakeEmpty();
    return testament;
}

uint16_t cInterlinearRowTable::GetRowLanguage(int row) const {
    const cQString language = LoweredField(row, 6);
    if (language == "hebrew") return kLanguageHebrew;
    if (language == "greek") return kLanguageGreek;
    if (language.IsEmpty() || language == "english") return kLanguageEnglish;
    int64_t value = 0;
    int position = 0;
    language.ParseInteger(value, position, 10);
    return value > 0 && value <= 0xFFFF ? static_cast<uint16_t>(value) : kLanguageEnglish;
}

bool cInterlinearRowTable::GetRowFlag(int row) const {
    const cQString flag = LoweredField(row, 8);
    // A row index out of range also reads as an empty field and so returns true; callers that need
    // a real row must check the index first.
    return flag.IsEmpty() || flag == "yes" || flag == "true";
}

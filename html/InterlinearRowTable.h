// cInterlinearRowTable: a book's word-attribute definitions in parsed form, one
// row per attribute name saying in which interlinear row and how the
// attribute's values are shown.
//
// The text is "name=f0,f1,...,f8&name=..." as the builder collects it from the
// ls_attr meta definitions and the general information keeps it: a piece
// without '=' is no row, only the text up to a second '=' counts, fields may be
// empty or missing and no blanks are removed. The fields by position:
//   0 the interlinear row (decimal)   5 testament, "ot" or "nt"
//   1 (no reader)                     6 language of the values
//   2 key: a prefix of the row's words 7 link prefix (values shown as links)
//   3 text shown before a value       8 flag ("yes", "true" or empty)
//   4 text between link prefix and value in a link target
//
// Names, keys and the keyword fields compare lower-cased as the tokenizer
// lowers names. Indexes and fields out of range read as empty.
#pragma once

#include <cstdint>
#include <vector>

#include "classlib/QObjectArray.h"
#include "classlib/QString.h"

class cInterlinearRowTable {
public:
    static constexpr int kFieldCount = 9;

    cInterlinearRowTable() = default;
    // Null or empty text: no rows, and both numbers -1.
    explicit cInterlinearRowTable(const char* text);

    // -1 for an empty or missing text, else the number of rows.
    int32_t GetRowCount() const { return m_rowCount; }
    // -1 for an empty or missing text, else the largest row number (at least 0).
    int32_t GetMaxRowNumber() const { return m_maxRowNumber; }

    // "" outside 0 to count - 1.
    cQString GetRowName(int row) const;
    // The first row whose name equals the text, both lower-cased; -1 when none.
    int FindRowByName(const char* name) const;
    // Among the rows whose key is a proper prefix of the text (both
    // lower-cased), the one with the longest key, the first of equal length;
    // -1 when none.
    int FindRowByKeyPrefix(const char* text) const;

    // Field n of a row as written; "" when the row or field does not exist.
    cQString GetField(int row, int field) const;
    // Field 0 as a decimal number; 0 when empty, not a number or past 32 bits.
    int32_t GetRowNumber(int row) const;
    cQString GetRowField1(int row) const { return GetField(row, 1); }
    cQString GetRowKey(int row) const { return GetField(row, 2); }
    cQString GetRowValuePrefix(int row) const { return GetField(row, 3); }
    cQString GetRowLinkInfix(int row) const { return GetField(row, 4); }
    cQString GetRowLinkPrefix(int row) const { return GetField(row, 7); }
    // "ot" or "nt"; "" for anything else.
    cQString GetRowTestament(int row) const;
    // "hebrew" 13, "greek" 535, "english" or empty 1033, else a decimal id;
    // 0, a non-number and an id outside 16 bits read as 1033.
    uint16_t GetRowLanguage(int row) const;
    // True for "yes", "true" or an empty (or missing) field.
    bool GetRowFlag(int row) const;

private:
    struct Row {
        cQString name;
        cQString loweredName;
        cQString loweredKey;
        cQObjectArray<cQString> fields;
    };

    void Parse(const char* text);
    const Row* RowAt(int row) const;
    // Field n lower-cased.
    cQString LoweredField(int row, int field) const;

    std::vector<Row> m_rows;
    int32_t m_maxRowNumber = -1;
    int32_t m_rowCount = -1;
};

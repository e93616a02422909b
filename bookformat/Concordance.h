// cConcordance: the rows of a concordance collected in memory during a build.
// Row k belongs to word number k of a word list and holds, in ascending
// order, the sections in which that word occurs. Store writes the rows as a
// cBkConcordStg substorage.
#pragma once

#include <cstdint>
#include <vector>

#include "bookformat/BkStorage.h"

class cBkConcordStg;

class cConcordance {
public:
    explicit cConcordance(int numRows);
    ~cConcordance();
    cConcordance(const cConcordance&) = delete;
    cConcordance& operator=(const cConcordance&) = delete;

    // Appends a section number to a row. Refused (false) for a row out of
    // range, a negative value, or a value not above the row's last one:
    // sections are posted as the text is walked, so they only ascend.
    bool Add(int row, int value);

    int GetNumRows() const { return static_cast<int>(m_rows.size()); }
    int GetRowLength(int row) const;
    // The values of a row (null for a row out of range or an empty row).
    const uint32_t* GetRow(int row) const;
    int GetLongestRow() const { return static_cast<int>(m_longest); }
    uint32_t GetLargestValue() const { return m_largest; }

    // Creates the substorage under a tag (or a name) and writes the rows into
    // it; the creation code is returned.
    int Store(cBkStorage* container, uint32_t tag);
    int StoreNamed(cBkStorage* container, const char* name);
    // Sets the storage's widths from the rows and writes every row.
    void WriteRows(cBkConcordStg& storage);

private:
    std::vector<std::vector<uint32_t>> m_rows;
    uint32_t m_longest = 0;
    uint32_t m_largest = 0;
};

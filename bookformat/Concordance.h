// cConcordance: the rows of a concordance collected in memory during a build.
// Row k belongs to word number k of a word list and holds, in ascending
// order, the sections in which that word occurs. Store writes the rows as a
// cBkConcordStg substorage.
//
// A build posts millions of values in text order, scattered over the rows.
// Each row is a chain of chunks that double in size (3 values, then 7, 15,
// ... up to 63), cut from large shared blocks: a rare word wastes little, a
// frequent one is followed through few chunks, and nothing is allocated per
// row or per value once the blocks have grown.
#pragma once

#include <cstdint>
#include <memory>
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
    // The values of a row (null for a row out of range or an empty row),
    // valid until the next GetRow or Add.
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
    // A chunk is its capacity's values followed by the index of the next
    // chunk; an index is a block number times kBlockSize plus the offset.
    static constexpr uint32_t kBlockSize = 1u << 14;
    static constexpr uint32_t kFirstChunk = 3, kLargestChunk = 63;
    struct cRow {
        uint32_t head = 0, tail = 0;      // chunk indexes; none while count is 0
        uint32_t used = 0, capacity = 0;  // of the tail chunk
        uint32_t count = 0;
        uint32_t last = 0;
    };
    uint32_t* At(uint32_t index) const {
        return m_blocks[index / kBlockSize].get() + index % kBlockSize;
    }
    // A new chunk of `capacity` values (its link word after them).
    uint32_t NewChunk(uint32_t capacity);
    // Calls f(values, n) for each chunk of a row, in order.
    template <class F>
    void ForEachChunk(const cRow& r, F f) const;

    std::vector<cRow> m_rows;
    std::vector<std::unique_ptr<uint32_t[]>> m_blocks;
    uint32_t m_blockUsed = kBlockSize;    // words taken from the last block
    mutable std::vector<uint32_t> m_row;  // GetRow's copy
    uint32_t m_longest = 0;
    uint32_t m_largest = 0;
};

/*
 * Collects ascending section numbers per row in chained chunks and writes them out as a
 * concordance substorage. Add appends to a row's tail chunk and takes a new one from NewChunk when
 * it is full; ForEachChunk later follows the same chain for GetRow and WriteRows. The running
 * maxima kept by Add decide the field widths, so all values must be added before storing.
 */
#include "bookformat/Concordance.h"

#include "bookformat/BkBytes.h"
#include "bookformat/BkConcordStg.h"

#include <algorithm>

cConcordance::cConcordance(int numRows) : m_rows(numRows > 0 ? numRows : 0) {}

cConcordance::~cConcordance() = default;

uint32_t cConcordance::NewChunk(uint32_t capacity) {
    // A chunk never crosses a block, because At gives one pointer for all its words; what is left
    // of the old block stays unused. m_blockUsed starts at kBlockSize, so the first call
    // allocates.
    if (kBlockSize - m_blockUsed < capacity + 1) {
        m_blocks.emplace_back(new uint32_t[kBlockSize]);
        m_blockUsed = 0;
    }
    const uint32_t index = static_cast<uint32_t>(m_blocks.size() - 1) * kBlockSize + m_blockUsed;
    m_blockUsed += capacity + 1;
    return index;
}

bool cConcordance::Add(int row, int value) {
    if (row < 0 || row >= GetNumRows() || value < 0) return false;
    cRow& r = m_rows[static_cast<size_t>(row)];
    const uint32_t v = static_cast<uint32_t>(value);
    // Testing the count lets 0 be a row's first value, although last is 0 then too.
    if (r.count > 0 && v <= r.last) return false;
    if (r.used == r.capacity) {
        const uint32_t capacity =
            r.capacity == 0 ? kFirstChunk : std::min(2 * r.capacity + 1, kLargestChunk);
        const uint32_t chunk = NewChunk(capacity);
        if (r.count == 0)
            r.head = chunk;
        else
            At(r.tail)[r.capacity] = chunk;
        r.tail = chunk;
        r.used = 0;
        r.capacity = capacity;
    }
    At(r.tail)[r.used++] = v;
    r.last = v;
    if (++r.count > m_longest) m_longest = r.count;
    if (v > m_largest) m_largest = v;
    return true;
}

template <class F>
void cConcordance::ForEachChunk(const cRow& r, F f) const {
    // Capacities are not stored in the chunks; they are worked out again by the rule in Add, and
    // the two must agree. Twelve values come as 3, 7 and 2. The count ends the walk, as the last
    // chunk's link is never set.
    uint32_t chunk = r.head, capacity = kFirstChunk;
    for (uint32_t left = r.count; left > 0;) {
        const uint32_t n = std::min(left, capacity);
        const uint32_t* values = At(chunk);
        f(values, n);
        left -= n;
        if (left > 0) chunk = values[capacity];
        capacity = std::min(2 * capacity + 1, kLargestChunk);
    }
}

int cConcordance::GetRowLength(int row) const {
    return row >= 0 && row < GetNumRows() ? static_cast<int>(m_rows[static_cast<size_t>(row)].count)
                                          : 0;
}

const uint32_t* cConcordance::GetRow(int row) const {
    if (row < 0 || row >= GetNumRows() || m_rows[static_cast<size_t>(row)].count == 0)
        return nullptr;
    m_row.clear();
    ForEachChunk(m_rows[static_cast<size_t>(row)], [this](const uint32_t* values, uint32_t n) {
        m_row.insert(m_row.end(), values, values + n);
    });
    return m_row.data();
}

int cConcordance::Store(cBkStorage* container, uint32_t tag) {
    cBkConcordStg storage(tag);
    int code = storage.Create(container);
    if (code == kBkOK) WriteRows(storage);
    return code;  // the storage writes its row index as it goes out of scope
}

int cConcordance::StoreNamed(cBkStorage* container, const char* name) {
    cBkConcordStg storage(0);
    int code = storage.CreateNamed(name, container);
    if (code == kBkOK) WriteRows(storage);
    return code;
}

void cConcordance::WriteRows(cBkConcordStg& storage) {
    // The span of a coded row is stored in the count width too, so a row that
    // spans more than 65,535 sections needs the wide count even when no row
    // is that long.
    uint32_t widestSpan = 0;
    for (const cRow& r : m_rows)
        if (r.count >= 3 && r.last - At(r.head)[0] + 1 > widestSpan)
            widestSpan = r.last - At(r.head)[0] + 1;
    // The narrowest width that holds the largest value: 65,535 takes 2 bytes, 65,536 takes 3.
    int valueWidth = m_largest < 0x10000 ? 2 : m_largest < 0x1000000 ? 3 : 4;

    storage.SetConcCompTechnique(1);
    storage.SetCountWidth(m_longest < 0x10000 && widestSpan < 0x10000 ? 2 : 4);
    storage.SetConcKeySource(0);
    storage.SetValueWidth(valueWidth);
    storage.SetNumRows(static_cast<uint32_t>(m_rows.size()));

    std::vector<uint8_t> packed;
    for (const cRow& r : m_rows) {
        packed.resize(size_t{r.count} * valueWidth);
        uint8_t* out = packed.data();
        uint8_t* const end = packed.data() + packed.size();
        ForEachChunk(r, [&](const uint32_t* values, uint32_t n) {
            for (uint32_t i = 0; i < n; ++i) BkPutLE(&out, end, values[i], valueWidth);
        });
        // Empty rows are written too, so that row numbers still match word numbers.
        storage.WriteRow(r.count, packed.data());
    }
}

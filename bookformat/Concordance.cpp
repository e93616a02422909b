#include "bookformat/Concordance.h"

#include "bookformat/BkBytes.h"
#include "bookformat/BkConcordStg.h"

cConcordance::cConcordance(int numRows) : m_rows(numRows > 0 ? numRows : 0) {}

cConcordance::~cConcordance() = default;

bool cConcordance::Add(int row, int value) {
    if (row < 0 || row >= GetNumRows() || value < 0) return false;
    std::vector<uint32_t>& r = m_rows[row];
    uint32_t v = static_cast<uint32_t>(value);
    if (!r.empty() && v <= r.back()) return false;
    r.push_back(v);
    if (r.size() > m_longest) m_longest = static_cast<uint32_t>(r.size());
    if (v > m_largest) m_largest = v;
    return true;
}

int cConcordance::GetRowLength(int row) const {
    return row >= 0 && row < GetNumRows() ? static_cast<int>(m_rows[row].size()) : 0;
}

const uint32_t* cConcordance::GetRow(int row) const {
    if (row < 0 || row >= GetNumRows() || m_rows[row].empty()) return nullptr;
    return m_rows[row].data();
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
    for (const auto& r : m_rows)
        if (r.size() >= 3 && r.back() - r.front() + 1 > widestSpan)
            widestSpan = r.back() - r.front() + 1;
    int valueWidth = m_largest < 0x10000 ? 2 : m_largest < 0x1000000 ? 3 : 4;

    storage.SetConcCompTechnique(1);
    storage.SetCountWidth(m_longest < 0x10000 && widestSpan < 0x10000 ? 2 : 4);
    storage.SetConcKeySource(0);
    storage.SetValueWidth(valueWidth);
    storage.SetNumRows(static_cast<uint32_t>(m_rows.size()));

    std::vector<uint8_t> packed;
    for (const auto& r : m_rows) {
        packed.resize(r.size() * valueWidth);
        uint8_t* out = packed.data();
        for (uint32_t v : r) BkPutLE(&out, packed.data() + packed.size(), v, valueWidth);
        storage.WriteRow(static_cast<uint32_t>(r.size()), packed.data());
    }
}

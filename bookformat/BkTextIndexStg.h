// cBkTextIndexStg ("PAGE"): the page index, the first text block of every
// page. The values are collected in memory and written once by WriteValues,
// after the 36-byte header (group starts[4], 36 at construction; group
// counts[4]; total), as a packed index: each value in its smallest width, the
// widths never shrinking.
#pragma once

#include <cstdint>
#include <vector>

#include "bookformat/BkSubstorageSupport.h"

class cBkTextIndexStg final : public cBkSubstorageSupport {
public:
    static constexpr uint32_t kHeaderSize = 36;

    cBkTextIndexStg();
    ~cBkTextIndexStg() {}

    int ReadHeader() override;

    void AddValue(uint32_t block);
    // Appends every value added; once only (a second call gives 103).
    int WriteValues();

    uint32_t GetNumValues() const { return HeaderField(32, 4); }
    // kBkNone when i is at or past the total.
    uint32_t GetValue(uint32_t i);
    // The index i with value i <= number < value i + 1; the last index for a
    // number at or past the last value; -1 below the first value or when empty.
    int FindValue(uint32_t number);

private:
    void ResetRecord();

    uint8_t m_record[kHeaderSize];
    std::vector<uint32_t> m_values;
    bool m_written = false;
};

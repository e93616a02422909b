// cBkDateSyncStg ("DATE"): the first section of every day of a date-synced
// book, from a start date. Header (40 bytes): group starts[4] (40 at
// construction), group counts[4], NumDates, Month, Day, Year (u16); value i,
// the first section of the i-th day, follows in a packed index appended one
// value at a time.
#pragma once

#include <cstdint>

#include "bookformat/BkSubstorageSupport.h"

class cBkDateSyncStg final : public cBkSubstorageSupport {
public:
    static constexpr uint32_t kHeaderSize = 40;

    cBkDateSyncStg();
    ~cBkDateSyncStg() {}

    int ReadHeader() override;

    // Only while attached for writing.
    int SetStartDate(int month, int day, int year);
    int AddDate(uint32_t firstSection);

    uint32_t GetNumDates() const { return HeaderField(32, 4); }
    void GetStartDate(int* month, int* day, int* year) const;
    // kBkNone past the end.
    uint32_t GetDate(uint32_t i);
    // The date i with value i <= section < value i + 1; the last date for a
    // section at or past the last value; -1 below the first value or when empty.
    int FindDate(uint32_t section);

private:
    void ResetRecord();

    uint8_t m_record[kHeaderSize];
};

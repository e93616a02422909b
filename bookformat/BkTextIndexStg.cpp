/*
 * Collects one block number per page in memory, stores them all as a packed index, and answers
 * later lookups by page or by block from the stream. Every AddValue must come before WriteValues,
 * and FindValue counts on the numbers having been added in ascending order.
 */
#include "bookformat/BkTextIndexStg.h"

#include <cstring>

namespace {

constexpr int kStarts = 0;
constexpr int kCounts = 16;
constexpr int kTotal = 32;

}  // namespace

cBkTextIndexStg::cBkTextIndexStg() {
    InitSubstorage(kBkTag("PAGE"), m_record, kHeaderSize);
    ResetRecord();
    m_values.reserve(1500);
}

void cBkTextIndexStg::ResetRecord() {
    memset(m_record, 0, sizeof m_record);
    for (int w = 0; w < 4; ++w) SetHeaderField(kStarts + 4 * w, kHeaderSize, 4);
}

int cBkTextIndexStg::ReadHeader() {
    int code = cBkSubstorageSupport::ReadHeader();
    if (code) return code;
    uint64_t indexed = 0;
    code = CheckPackedIndex(kCounts, kStarts, &indexed);
    if (code == kBkOK && indexed != GetNumValues()) code = BadHeader(kTotal, "value count");
    // A rejected header falls back to the empty record, so GetNumValues gives 0 and lookups find
    // nothing.
    if (code) ResetRecord();
    return code;
}

void cBkTextIndexStg::AddValue(uint32_t block) {
    m_values.push_back(block);
}

int cBkTextIndexStg::WriteValues() {
    if (m_written) return kBkErrBadArgument;
    if (!IsAttachedForWriting()) return kBkErrNotOpen;
    std::vector<int64_t> values(m_values.begin(), m_values.end());
    int code = WritePackedIndex(values.data(), static_cast<int>(values.size()), kCounts, kStarts);
    if (code) return code;
    m_written = true;
    uint32_t total = 0;
    for (int w = 0; w < 4; ++w) total += HeaderField(kCounts + 4 * w, 4);
    SetHeaderField(kTotal, total, 4);
    return WriteHeader();
}

uint32_t cBkTextIndexStg::GetValue(uint32_t i) {
    if (i >= GetNumValues()) return kBkNone;
    return ReadPackedIndex(i, kCounts, kStarts);
}

int cBkTextIndexStg::FindValue(uint32_t number) {
    // With values 4, 9 and 15, number 10 gives index 1 and number 3 gives -1.
    return LastWhere(GetNumValues(), [&](uint32_t i) { return GetValue(i) <= number; });
}

/*
 * Keeps a table of fixed-size records behind a ten-byte header and answers searches over it by
 * block or by text offset. A writer sets the two widths first and then appends; each append writes
 * the record and then the raised count. A reader calls ReadHeader, which refuses a table reaching
 * past the stream, and then fetches single records by index. The searches and run steps read
 * through BlockOf and OffsetOf, where a failed read looks like a missing section.
 */
#include "bookformat/BkSectionStg.h"

#include <cstring>

#include "bookformat/BkBytes.h"

cBkSectionStg::cBkSectionStg() {
    InitSubstorage(kBkTag("SECT"), m_record, kHeaderSize);
    ResetRecord();
}

void cBkSectionStg::ResetRecord() {
    memset(m_record, 0, sizeof m_record);
    SetHeaderField(4, kHeaderSize, 4);
    m_record[8] = 2;
    m_record[9] = 2;
}

int cBkSectionStg::ReadHeader() {
    int code = cBkSubstorageSupport::ReadHeader();
    if (code) return code;
    const int bw = GetBlockWidth(), tw = GetTextOffsetWidth();
    const uint64_t first = HeaderField(4, 4);
    if (bw < 1 || bw > 4)
        code = BadHeader(8, "block width");
    else if (tw < 1 || tw > 4)
        code = BadHeader(9, "text-offset width");
    else if (first < kHeaderSize || first + uint64_t{GetNumSections()} * (bw + tw) > StreamSize())
        code = BadHeader(0, "section count");
    // A refused header is replaced by the empty one, so later calls see a table of 0 sections
    // instead of damaged widths.
    if (code) ResetRecord();
    return code;
}

int cBkSectionStg::SetBlockWidth(int width) {
    // A width outside 1 to 4 is ignored and still answers kBkOK. Records already appended are not
    // rewritten, so the widths must be settled before the first AddSection.
    if (width < 1 || width > 4) return kBkOK;
    m_record[8] = static_cast<uint8_t>(width);
    return WriteHeader();
}

int cBkSectionStg::SetTextOffsetWidth(int width) {
    if (width < 1 || width > 4) return kBkOK;
    m_record[9] = static_cast<uint8_t>(width);
    return WriteHeader();
}

int cBkSectionStg::AddSection(uint32_t startBlock, uint32_t textOffset) {
    int bw = GetBlockWidth(), tw = GetTextOffsetWidth();
    if (bw == 0 || tw == 0) return kBkOK;
    uint8_t record[8];
    uint8_t* p = record;
    BkPutLE(&p, record + sizeof record, startBlock, bw);
    BkPutLE(&p, record + sizeof record, textOffset, tw);
    if (int code = AppendBytes(record, static_cast<uint32_t>(p - record))) return code;
    // The count is raised only after the record is appended, so a failed append leaves the table
    // as it was.
    SetHeaderField(0, GetNumSections() + 1, 4);
    return WriteHeader();
}

int cBkSectionStg::GetSection(uint32_t i, uint32_t* startBlock, uint32_t* textOffset) {
    if (i >= GetNumSections()) return kBkOK;
    const int bw = GetBlockWidth(), tw = GetTextOffsetWidth();
    // Eight bytes hold two fields of the greatest width. With widths 2 and 2 and records from 10,
    // section 3 is read at 10 + 3 * 4 = 22.
    uint8_t record[8];
    cBkCursor in = ReadRecord(uint64_t{HeaderField(4, 4)} + uint64_t{i} * (bw + tw), record,
                              static_cast<uint32_t>(bw + tw), "section");
    const uint32_t block = in.LE(bw, "start block");
    const uint32_t offset = in.LE(tw, "text offset");
    if (startBlock) *startBlock = block;
    if (textOffset) *textOffset = offset;
    return Result(in);
}

uint32_t cBkSectionStg::BlockOf(int i) {
    // GetSection answers kBkOK for an index past the end but leaves the outputs alone, so the
    // preset kBkNone comes through.
    uint32_t block = kBkNone, offset;
    if (i < 0 || GetSection(static_cast<uint32_t>(i), &block, &offset) != kBkOK) return kBkNone;
    return block;
}

uint32_t cBkSectionStg::OffsetOf(int i) {
    uint32_t block, offset = kBkNone;
    if (i < 0 || GetSection(static_cast<uint32_t>(i), &block, &offset) != kBkOK) return kBkNone;
    return offset;
}

int cBkSectionStg::LastAtOrBelow(uint32_t value, bool byOffset) {
    return LastWhere(GetNumSections(), [&](uint32_t i) {
        const uint32_t v = byOffset ? OffsetOf(static_cast<int>(i)) : BlockOf(static_cast<int>(i));
        return v != kBkNone && v <= value;
    });
}

void cBkSectionStg::FirstOfRun(int& index) {
    int count = static_cast<int>(GetNumSections() > 0x7FFFFFFF ? 0x7FFFFFFF : GetNumSections());
    if (count <= 1) return;
    // The index is brought into 1 to count - 1, and the walk back stops at 1, so section 0 is not
    // joined to a run even when it has the same block.
    if (index < 1) index = 1;
    if (index >= count) index = count - 1;
    uint32_t block = BlockOf(index);
    while (index > 1 && BlockOf(index - 1) == block) --index;
}

void cBkSectionStg::NextRun(int& index) {
    int count = static_cast<int>(GetNumSections() > 0x7FFFFFFF ? 0x7FFFFFFF : GetNumSections());
    if (count <= 1) return;
    FirstOfRun(index);
    uint32_t block = BlockOf(index);
    // With start blocks 0, 3, 3, 7, index 2 goes back to 1, last reaches 2 and the answer is 3.
    int last = index;
    while (last + 1 < count && BlockOf(last + 1) == block) ++last;
    if (last + 1 < count) index = last + 1;  // else stay at the first of the last run
}

void cBkSectionStg::PreviousRun(int& index) {
    if (GetNumSections() <= 1) return;
    FirstOfRun(index);
    if (index > 1) {
        --index;
        FirstOfRun(index);
    }
}

int cBkSectionStg::FindSectionByBlock(int* index, uint32_t block) {
    int i = LastAtOrBelow(block, false);
    if (i >= 0 && BlockOf(i) == block) {
        while (i > 1 && BlockOf(i - 1) == block) --i;
    }
    if (index) *index = i;
    return kBkOK;
}

int cBkSectionStg::LastOfRun(uint32_t block) {
    return LastAtOrBelow(block, false);
}

int cBkSectionStg::FindSectionBeforeBlock(uint32_t block) {
    int i = -1;
    FindSectionByBlock(&i, block);
    // An exact hit is the first of its run, so one step back lands before that run. With blocks 0,
    // 3, 3, 7, block 3 gives 0, while block 5 keeps 2.
    if (i > 0 && BlockOf(i) == block) --i;
    return i;
}

int cBkSectionStg::FindSectionByOffset(uint32_t offset) {
    return LastAtOrBelow(offset, true);
}

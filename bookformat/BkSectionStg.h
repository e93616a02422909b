// cBkSectionStg ("SECT"): where each section starts, as a text block and as an
// offset into the text substorage. Header (10 bytes): the number of sections,
// the offset of the first record (10), the start-block width and the
// text-offset width (1 to 4, 2 at construction); the records follow back to
// back. The builder writes section 0 as (0, 4) before the real sections.
//
// A run is the sections that share one start block; the run operations never
// answer section 0.
#pragma once

#include <cstdint>

#include "bookformat/BkSubstorageSupport.h"

class cBkSectionStg final : public cBkSubstorageSupport {
public:
    static constexpr uint32_t kHeaderSize = 10;

    cBkSectionStg();
    ~cBkSectionStg() {}

    int ReadHeader() override;

    int SetBlockWidth(int width);
    int SetTextOffsetWidth(int width);
    int AddSection(uint32_t startBlock, uint32_t textOffset);

    uint32_t GetNumSections() const { return HeaderField(0, 4); }
    int GetBlockWidth() const { return m_record[8]; }
    int GetTextOffsetWidth() const { return m_record[9]; }
    // Nothing (0, outputs untouched) when i is not a section.
    int GetSection(uint32_t i, uint32_t* startBlock, uint32_t* textOffset);

    void FirstOfRun(int& index);
    void PreviousRun(int& index);
    void NextRun(int& index);
    // The section whose start block is at or before the block and whose
    // successor starts after it; one starting exactly there gives the first of
    // its run. -1 when none. Returns the read's code.
    int FindSectionByBlock(int* index, uint32_t block);
    int LastOfRun(uint32_t block);
    int FindSectionBeforeBlock(uint32_t block);
    int FindSectionByOffset(uint32_t offset);

private:
    void ResetRecord();
    uint32_t BlockOf(int i);
    uint32_t OffsetOf(int i);
    // The last section whose field is at or below the value; -1 when none.
    int LastAtOrBelow(uint32_t value, bool byOffset);

    uint8_t m_record[kHeaderSize];
};

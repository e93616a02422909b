// cBkVerseSyncStg ("SYNC"): maps sections to keys (for Bibles and verse-synced
// books the packed verse reference book << 16 | chapter << 8 | verse) with an
// index by the key's two highest bytes, so a reader jumps to a verse.
//
// Header (51 bytes; 50 in files of format 1.25 and older, without the data
// width): number of records, offset of the first record, the prefix index's
// group starts[4] and counts[4], number of prefix slots, first prefix,
// KeyWidth, IsABible, data width. Records (key, data) follow back to back, then
// the prefix index: slot s holds the first record whose prefix is first prefix
// + s, 0 for none (so record 0, a zero record from the builder, is never found
// through it). The index is written when a substorage attached for writing is
// destroyed while its container is open.
#pragma once

#include <cstdint>
#include <vector>

#include "bookformat/BkSubstorageSupport.h"

class cBkVerseSyncStg final : public cBkSubstorageSupport {
public:
    static constexpr uint32_t kHeaderSize = 51;
    static constexpr uint32_t kOldHeaderSize = 50;
    static constexpr uint32_t kPrefixSlots = 65536;

    cBkVerseSyncStg();
    ~cBkVerseSyncStg();

    int ReadHeader() override;
    // Slot 4: opens a file of the given format version (1.25 and older: the
    // 50-byte header and no data).
    virtual int OpenWithVersion(cBkStorage* container, int formatMajor, int formatMinor);

    int SetKeyWidth(int width);
    int SetDataWidth(int width);
    int SetIsABible(uint8_t isABible);

    // Appends a record: KeyWidth key bytes as given (little-endian), the data
    // in the data width. Nothing while KeyWidth is 0.
    int AddEntry(const uint8_t* key, uint32_t data);

    int GetKeyWidth() const { return m_record[48]; }
    int GetDataWidth() const { return m_record[50]; }
    uint32_t GetNumEntries() const { return HeaderField(0, 4); }
    uint8_t GetIsABible() const { return m_record[49]; }
    uint32_t GetNumPrefixSlots() const { return HeaderField(40, 4); }
    uint32_t GetFirstPrefix() const { return HeaderField(44, 4); }

    // Nothing when i is not a record; else KeyWidth bytes into key (the rest of
    // the caller's buffer kept) and the data zero-extended.
    int GetEntry(uint32_t i, uint8_t* key, uint32_t* data);
    // *record 0 when the key is not found (data then untouched).
    int FindEntry(uint32_t key, uint32_t* record, uint32_t* data);
    // The record of a packed verse reference in the translation of that
    // abbreviation. A verse byte of 0xFE asks for the last record of the
    // chapter, a chapter byte of 0xFE too for the last record of the book;
    // record 0 and data 0 when there is none.
    int FindReference(uint32_t packed, const char* translation, uint32_t* record, uint32_t* data);

private:
    void ResetRecord();
    int ReadKeyAndData(uint32_t i, uint32_t* key, uint32_t* data);
    uint32_t Slot(uint32_t prefix);
    uint32_t PrefixOf(uint32_t key) const;

    uint8_t m_record[kHeaderSize];
    std::vector<uint32_t> m_slots;  // while writing: kPrefixSlots entries once used
};

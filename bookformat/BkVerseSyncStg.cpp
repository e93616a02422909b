/*
 * Stores fixed-size records of key and data in the order added and finds them by key through an
 * index of 16-bit key prefixes. AddEntry notes in m_slots where a prefix first occurs, the
 * destructor stores the used stretch of those slots, and Slot answers from memory or from the
 * stored index. FindEntry scans forward from a slot and counts on the records of a book lying
 * together; FindReference looks up a single verse that way, but scans backward for the last record
 * of a chapter or book. In both, record number 0 means not found.
 */
#include "bookformat/BkVerseSyncStg.h"

#include <cstring>

#include "bibleref/BibleReference.h"
#include "bookformat/BkBytes.h"

namespace {

constexpr int kCount = 0;
constexpr int kFirstRecord = 4;
constexpr int kIndexStarts = 8;
constexpr int kIndexCounts = 24;
constexpr int kNumSlots = 40;
constexpr int kFirstPrefix = 44;
constexpr int kKeyWidth = 48;
constexpr int kIsABible = 49;
constexpr int kDataWidth = 50;

}  // namespace

cBkVerseSyncStg::cBkVerseSyncStg() {
    InitSubstorage(kBkTag("SYNC"), m_record, kHeaderSize);
    ResetRecord();
}

cBkVerseSyncStg::~cBkVerseSyncStg() {
    if (!IsAttachedForWriting() || !m_container->IsOpen()) return;
    // An unused index keeps first at 65536 and stores 0 slots. If only slots 258 and 260 are used,
    // first is 258, end is 261 and 3 slots are kept, the empty 259 among them as 0.
    uint32_t first = kPrefixSlots, end = 0;
    for (uint32_t s = 0; s < m_slots.size(); ++s) {
        if (m_slots[s] == 0) continue;
        if (first == kPrefixSlots) first = s;
        end = s + 1;
    }
    uint32_t kept = first == kPrefixSlots ? 0 : end - first;
    SetHeaderField(kNumSlots, kept, 4);
    SetHeaderField(kFirstPrefix, first, 4);
    std::vector<int64_t> values(kept);
    for (uint32_t s = 0; s < kept; ++s) values[s] = m_slots[first + s];
    WritePackedIndex(values.data(), static_cast<int>(kept), kIndexCounts, kIndexStarts);
}

void cBkVerseSyncStg::ResetRecord() {
    memset(m_record, 0, sizeof m_record);
    SetHeaderField(kFirstRecord, kHeaderSize, 4);
    m_record[kIsABible] = 1;
    m_record[kDataWidth] = 4;
}

int cBkVerseSyncStg::OpenWithVersion(cBkStorage* container, int formatMajor, int formatMinor) {
    // Attached already: the header it writes or reads keeps its size.
    if (m_container) return kBkErrNotOpen;
    // The old header ends before the data width byte, so reading it would leave the constructor's
    // 4 in place; 0 makes the records key only.
    if (formatMajor < 2 && formatMinor <= 25) {
        m_headerSize = kOldHeaderSize;
        m_record[kDataWidth] = 0;
    }
    return Open(container);
}

int cBkVerseSyncStg::ReadHeader() {
    int code = cBkSubstorageSupport::ReadHeader();
    if (code) return code;
    const int kw = GetKeyWidth(), dw = GetDataWidth();
    const uint64_t first = HeaderField(kFirstRecord, 4);
    const uint64_t slots = GetNumPrefixSlots(), firstPrefix = GetFirstPrefix();
    uint64_t indexed = 0;
    // ReadKeyAndData holds a record in 8 bytes, so neither width may exceed 4. Without a key width
    // there can be no records.
    if (kw > 4 || (kw == 0 && GetNumEntries() > 0))
        code = BadHeader(kKeyWidth, "key width");
    else if (dw > 4)
        code = BadHeader(kDataWidth, "data width");
    else if (first < m_headerSize || first + uint64_t{GetNumEntries()} * (kw + dw) > StreamSize())
        code = BadHeader(kCount, "record count");
    else if (firstPrefix + slots > kPrefixSlots + (slots == 0 ? 1 : 0))
        code = BadHeader(kFirstPrefix, "first prefix");
    else if ((code = CheckPackedIndex(kIndexCounts, kIndexStarts, &indexed)) == kBkOK &&
             indexed > slots)
        code = BadHeader(kNumSlots, "prefix slots");
    if (code == kBkOK) return kBkOK;
    // ResetRecord sets the data width to 4, so the old format's 0 has to be put back after it.
    bool old = m_headerSize == kOldHeaderSize;
    ResetRecord();
    if (old) m_record[kDataWidth] = 0;
    return code;
}

// A width outside 1 to 4 is ignored with code 0. Record offsets are computed from the current
// widths, so both widths must be settled before the first AddEntry.
int cBkVerseSyncStg::SetKeyWidth(int width) {
    if (width < 1 || width > 4) return kBkOK;
    m_record[kKeyWidth] = static_cast<uint8_t>(width);
    return WriteHeader();
}

int cBkVerseSyncStg::SetDataWidth(int width) {
    if (width < 0 || width > 4) return kBkOK;
    m_record[kDataWidth] = static_cast<uint8_t>(width);
    return WriteHeader();
}

int cBkVerseSyncStg::SetIsABible(uint8_t isABible) {
    m_record[kIsABible] = isABible;
    return WriteHeader();
}

int cBkVerseSyncStg::AddEntry(const uint8_t* key, uint32_t data) {
    int kw = GetKeyWidth(), dw = GetDataWidth();
    if (kw == 0) return kBkOK;
    if (!key) return kBkErrBadArgument;
    uint8_t record[8];
    uint8_t* p = record + kw;
    memcpy(record, key, kw);
    BkPutLE(&p, record + sizeof record, data, dw);
    if (int code = AppendBytes(record, static_cast<uint32_t>(p - record))) return code;
    uint32_t prefix = PrefixOf(cBkCursor(key, kw).LE(kw));
    if (m_slots.empty()) m_slots.assign(kPrefixSlots, 0);
    uint32_t n = GetNumEntries();
    // Only the first record of a prefix is noted. Record 0 leaves its slot at 0, so the next
    // record with the same prefix takes the slot.
    if (m_slots[prefix] == 0) m_slots[prefix] = n;
    SetHeaderField(kCount, n + 1, 4);
    return WriteHeader();
}

int cBkVerseSyncStg::ReadKeyAndData(uint32_t i, uint32_t* key, uint32_t* data) {
    const int kw = GetKeyWidth(), dw = GetDataWidth();
    // Large enough for the widest key and data, 4 bytes each. With the first record at 51 and
    // widths 3 and 4, record 2 is read from 51 + 2 * 7 = 65.
    uint8_t record[8];
    cBkCursor in = ReadRecord(uint64_t{HeaderField(kFirstRecord, 4)} + uint64_t{i} * (kw + dw),
                              record, static_cast<uint32_t>(kw + dw), "sync record");
    *key = in.LE(kw, "key");
    *data = in.LE(dw, "data");
    return Result(in);
}

int cBkVerseSyncStg::GetEntry(uint32_t i, uint8_t* key, uint32_t* data) {
    if (i >= GetNumEntries()) return kBkOK;
    uint32_t k = 0, d = 0;
    int code = ReadKeyAndData(i, &k, &d);
    if (key) BkPutLE(&key, key + GetKeyWidth(), k, GetKeyWidth());
    if (data) *data = d;
    return code;
}

// While writing, the slots in memory; afterwards the stored prefix index.
uint32_t cBkVerseSyncStg::Slot(uint32_t prefix) {
    // m_slots is empty until the first AddEntry, hence the size check.
    if (IsAttachedForWriting()) return prefix < m_slots.size() ? m_slots[prefix] : 0;
    uint32_t first = GetFirstPrefix();
    if (prefix < first || prefix - first >= GetNumPrefixSlots()) return 0;
    uint32_t slot = ReadPackedIndex(prefix - first, kIndexCounts, kIndexStarts);
    return slot == kBkNone ? 0 : slot;
}

// The key's two highest bytes (the key itself for widths 1 and 2).
uint32_t cBkVerseSyncStg::PrefixOf(uint32_t key) const {
    int kw = GetKeyWidth();
    // A 3-byte key 0x010203 is shifted by 8 and gives 0x0102, the book and chapter of a packed
    // verse; a 4-byte key is shifted by 16.
    return (key >> (kw <= 2 ? 0 : 8 * kw - 16)) & 0xFFFF;
}

int cBkVerseSyncStg::FindEntry(uint32_t key, uint32_t* record, uint32_t* data) {
    if (record) *record = 0;
    if (GetKeyWidth() == 0) return kBkOK;
    uint32_t prefix = PrefixOf(key);
    uint32_t start = Slot(prefix);
    if (start == 0) return kBkOK;
    uint32_t count = GetNumEntries();
    // The scan goes on through other prefixes of the same book, so a key that lies behind another
    // chapter's records is still found.
    for (uint32_t i = start; i < count; ++i) {
        uint32_t k = 0, d = 0;
        if (int code = ReadKeyAndData(i, &k, &d)) return code;
        if (k == key) {
            if (record) *record = i;
            if (data) *data = d;
            return kBkOK;
        }
        // Past the last record of this book (the highest key byte).
        if (PrefixOf(k) >> 8 != prefix >> 8) return kBkOK;
    }
    return kBkOK;
}

int cBkVerseSyncStg::FindReference(uint32_t packed, const char* translation, uint32_t* record,
                                   uint32_t* data) {
    if ((packed & 0xFF) != 0xFE) {
        cBibleReference ref(packed);
        if (translation) ref.SetTranslationByAbbrev(translation);
        return FindEntry(ref.GetPackedStart(), record, data);
    }
    if (record) *record = 0;
    // 0x0103FE asks for chapter 3 of book 1 and compares under 0xFFFF00; 0x01FEFE asks for all of
    // book 1 and compares under 0xFF0000.
    const bool wholeBook = ((packed >> 8) & 0xFF) == 0xFE;
    const uint32_t mask = wholeBook ? 0xFF0000 : 0xFFFF00;
    // The first verse after the chapter or book: its slot is where the
    // backward scan for the last record of this one starts.
    cBibleReference ref(wholeBook ? (packed & 0xFF0000) | 0xFFFF : (packed & 0xFFFF00) | 0xFF);
    if (translation) ref.SetTranslationByAbbrev(translation);
    // The records are keyed in the translation's numbering, as a single verse
    // is looked up: compare with the chapter or book as mapped into it.
    const uint32_t target = ref.GetPackedStart();
    uint32_t start = 0;
    if ((wholeBook ? ref.NextBook() : ref.NextChapter()) == 0) {
        start = Slot(PrefixOf(ref.GetPackedStart()));
        if (start == 0 && ref.NextBook() == 0) start = Slot(PrefixOf(ref.GetPackedStart()));
    }
    uint32_t count = GetNumEntries();
    // Without a usable slot the scan starts at the last record, which takes longer but passes over
    // nothing.
    if (start == 0 || start >= count) start = count > 0 ? count - 1 : 0;
    // Going backward, the first match is the last record of the chapter or book. Record 0 is not
    // examined, as its number stands for not found.
    for (uint32_t i = start; i > 0; --i) {
        uint32_t key = 0, value = 0;
        if (int code = ReadKeyAndData(i, &key, &value)) return code;
        if ((key & mask) == (target & mask)) {
            if (record) *record = i;
            if (data) *data = value;
            return kBkOK;
        }
    }
    if (data) *data = 0;
    return kBkOK;
}

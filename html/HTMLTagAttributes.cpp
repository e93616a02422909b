/*
 * Packs a tag's attributes into one block: the pool of texts grows from the front, the entries
 * from the back, and the free room lies between. An addition resolves the name and value to known
 * ids where it can, removes an attribute already there under that name, makes room and writes the
 * texts before the entry. A lookup goes by id for known names and by comparing pool texts for the
 * others. Adding may replace the block and removing shifts the texts, so pointers and indexes
 * taken before either must not be used after it.
 */
#include "html/HTMLTagAttributes.h"

#include <climits>
#include <cstring>
#include <string>

#include "html/HTMLNodeArena.h"
#include "html/HTMLTableData.h"
#include "html/HTMLTagTable.h"

namespace {

int TextLength(const char* text) {
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

bool IsAscii(const char* text, int length) {
    for (int i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

unsigned char FoldAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 0x20) : c;
}

// A name searched for among the set's names. A stored name matches when it is
// the searched text lower-cased or the searched text itself (a name added with
// capitals keeps them in the pool). ASCII text is folded while it is compared;
// any other text is lowered into a copy first.
class cLoweredName {
public:
    // Keeps the pointer, not a copy, so the searched text must stay in place while this object is
    // used.
    cLoweredName(const char* text, int length) : m_text(text), m_length(length) {
        m_ascii = IsAscii(text, length);
        if (!m_ascii) LowerHTMLName(text, length, m_lowered);
    }
    bool Equals(const char* stored, int length) const {
        if (length == m_length && std::memcmp(stored, m_text, length) == 0) return true;
        if (!m_ascii) {
            return length == m_lowered.GetLength() &&
                   std::memcmp(stored, m_lowered.GetData(), length) == 0;
        }
        // Only the searched text is folded: a stored "foo" is found by "FOO", while a stored "Foo"
        // is found by "Foo" alone, through the exact comparison above.
        if (length != m_length) return false;
        for (int i = 0; i < length; ++i)
            if (static_cast<unsigned char>(stored[i]) !=
                FoldAscii(static_cast<unsigned char>(m_text[i])))
                return false;
        return true;
    }
    int32_t KnownId() const { return m_ascii ? FindHTMLKnownName(m_text, m_length) : -1; }

private:
    const char* m_text;
    int m_length;
    bool m_ascii;
    cQString m_lowered;
};

}  // namespace

void LowerHTMLName(const char* text, int length, cQString& out) {
    if (length <= 0) return;
    out.Reserve(out.GetLength() + length + 1);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    int i = 0;
    while (i < length) {
        unsigned char c = p[i];
        if (c < 0x80) {
            out += static_cast<char>(FoldAscii(c));
            ++i;
            continue;
        }
        // A complete two- or three-byte sequence is lowered as its UTF-16 unit;
        // anything else (four-byte sequences, stray bytes) is kept as it is.
        int n = cQString::UTF8SequenceLength(c);
        // The length is tested before the continuation bytes, so a sequence cut off at the end of
        // the text is never read past it.
        bool complete = (n == 2 || n == 3) && i + n <= length;
        for (int k = 1; complete && k < n; ++k) complete = (p[i + k] & 0xC0) == 0x80;
        if (!complete) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        unsigned char seq[4] = {0, 0, 0, 0};
        std::memcpy(seq, p + i, n);
        unsigned int value = 0;
        cQString::DecodeUTF8Char(seq, &value);
        int lower = cQString16::ToLower(static_cast<int>(value));
        unsigned char enc[3];
        // Lowering may change the number of bytes, so m bytes are appended while the input
        // advances by n. Two or three bytes decode to at most 0xFFFF, which three bytes can hold
        // again. For example C3 89 decodes to 0xC9, is lowered to 0xE9 and written as C3 A9.
        int m = cQString::EncodeUTF8Char(static_cast<unsigned>(lower), enc);
        out.Append(reinterpret_cast<const char*>(enc), m);
        i += n;
    }
}

// ---- the block ------------------------------------------------------------------

namespace {

// Rounds up to a multiple of 8: 25 becomes 32, and 32 stays 32. Entries are addressed back from
// the block's end, so this keeps them aligned.
uint32_t RoundedBlock(uint64_t bytes) {
    return static_cast<uint32_t>((bytes + 7) & ~uint64_t{7});
}

}  // namespace

// The last entry's end is the end of the whole pool. The header is read without a test, so callers
// make sure of a block first, directly or by a count above 0.
uint32_t cHTMLTagAttributes::PoolLength() const {
    const uint32_t count = Head()->count;
    return count == 0 ? 0 : EntryAt(static_cast<int>(count) - 1).end;
}

void cHTMLTagAttributes::FreeBlock() {
    if (!m_block) return;
    Header* head = Head();
    // The tag bit in m_block tells where the memory came from. An arena takes the block back by
    // its size, so capacity must stay the size that was allocated.
    if (m_block & kArenaBlock) {
        cHTMLNodeArena::Free(head, head->capacity);
    } else {
        ::operator delete(head);
    }
    m_block = 0;
}

bool cHTMLTagAttributes::Inside(const char* text) const {
    const auto at = reinterpret_cast<uintptr_t>(text);
    const auto block = reinterpret_cast<uintptr_t>(Head());
    return text && at >= block && at < block + Head()->capacity;
}

// The low address bit is free to carry the arena flag because blocks are aligned to more than one
// byte; Head() masks it off again.
void cHTMLTagAttributes::Adopt(Header* block, bool inArena) {
    m_block = reinterpret_cast<uintptr_t>(block) | (inArena ? kArenaBlock : 0);
}

// A first attribute with 5 pool bytes needs 8 + 5 + 12 = 25 bytes and gets the minimum of 64; when
// that is too small the next size is 96, or what is needed if that is more. Pointers to texts and
// entries may be stale after this call, but the ends stay right, as they are offsets into the
// pool.
void cHTMLTagAttributes::Reserve(uint32_t poolBytes, uint32_t entries) {
    const uint32_t count = GetCount();
    const uint32_t pool = m_block ? PoolLength() : 0;
    const uint64_t needed = uint64_t{kHeaderSize} + pool + poolBytes +
                            uint64_t{sizeof(Entry)} * (uint64_t{count} + entries);
    const uint32_t capacity = m_block ? Head()->capacity : 0;
    if (needed <= capacity) return;
    // Half again, at least what is needed; the caps on the pool and the entry
    // count keep what is needed within 32 bits, and the growth is held there.
    uint64_t grown = uint64_t{capacity} + capacity / 2;
    if (grown < needed) grown = needed;
    if (grown < 64) grown = 64;
    if (grown > kLargestBlock) grown = needed;
    const uint32_t size = RoundedBlock(grown);
    // A block in an arena grows in the same arena while it fits a slot.
    cHTMLNodeArena* arena = (m_block & kArenaBlock) ? cHTMLNodeArena::Of(Head()) : nullptr;
    const bool inArena = arena && size <= cHTMLNodeArena::kLargestSlot;
    auto* block = static_cast<Header*>(inArena ? arena->Allocate(size) : ::operator new(size));
    block->count = count;
    block->capacity = size;
    if (m_block) {
        // Texts keep their distance from the front and entries theirs from the back, so the new
        // room opens between them. Both are copied before the old block is freed.
        std::memcpy(reinterpret_cast<char*>(block) + kHeaderSize, Pool(), pool);
        const size_t entryBytes = sizeof(Entry) * count;
        std::memcpy(reinterpret_cast<char*>(block) + size - entryBytes,
                    reinterpret_cast<char*>(Head()) + Head()->capacity - entryBytes, entryBytes);
    }
    FreeBlock();
    Adopt(block, inArena);
}

cHTMLTagAttributes::cHTMLTagAttributes(const cHTMLTagAttributes& other) {
    *this = other;
}

cHTMLTagAttributes& cHTMLTagAttributes::operator=(const cHTMLTagAttributes& other) {
    if (&other == this) return *this;
    // Setting the count to 0 first makes Reserve ask for room for the other set's contents alone,
    // and a block that is large enough is used again.
    RemoveAll();
    const uint32_t count = other.GetCount();
    if (count == 0) return *this;
    const uint32_t pool = other.PoolLength();
    Reserve(pool, count);
    std::memcpy(Pool(), other.Pool(), pool);
    const size_t entryBytes = sizeof(Entry) * count;
    std::memcpy(reinterpret_cast<char*>(Head()) + Head()->capacity - entryBytes,
                reinterpret_cast<char*>(other.Head()) + other.Head()->capacity - entryBytes,
                entryBytes);
    // Set after Reserve, which writes the old count of 0 into a new block. The two capacities may
    // differ, so the entries were copied from end to end, not at equal offsets.
    Head()->count = count;
    return *this;
}

cHTMLTagAttributes& cHTMLTagAttributes::operator=(cHTMLTagAttributes&& other) noexcept {
    if (&other != this) {
        FreeBlock();
        // The arena flag travels inside m_block, so the block still goes back to its arena when
        // this set frees it.
        m_block = other.m_block;
        other.m_block = 0;
    }
    return *this;
}

// Frees its own block before reading the other set, so the two must be different objects. Copying
// an empty set leaves no block. A pool of 10 bytes with one entry gives 8 + 10 + 12 = 30, rounded
// to 32, which leaves no room for growth beyond the rounding.
void cHTMLTagAttributes::CopyInto(cHTMLNodeArena& arena, const cHTMLTagAttributes& other) {
    FreeBlock();
    const uint32_t count = other.GetCount();
    if (count == 0) return;
    const uint32_t pool = other.PoolLength();
    const size_t entryBytes = sizeof(Entry) * count;
    const uint64_t bytes = uint64_t{kHeaderSize} + pool + entryBytes;
    const uint32_t size = RoundedBlock(bytes);
    const bool inArena = size <= cHTMLNodeArena::kLargestSlot;
    auto* block = static_cast<Header*>(inArena ? arena.Allocate(size) : ::operator new(size));
    block->count = count;
    block->capacity = size;
    std::memcpy(reinterpret_cast<char*>(block) + kHeaderSize, other.Pool(), pool);
    std::memcpy(reinterpret_cast<char*>(block) + size - entryBytes,
                reinterpret_cast<char*>(other.Head()) + other.Head()->capacity - entryBytes,
                entryBytes);
    Adopt(block, inArena);
}

// ---- reading --------------------------------------------------------------------

int32_t cHTMLTagAttributes::VisibleId(int16_t storedId, uint32_t offset, uint32_t length) {
    if (storedId >= 0) return storedId;
    // Offset 5 and length 3 give 0x80050003. An empty text at offset 0 gives INT32_MIN too, so
    // that value alone does not show that a text lies beyond the layout.
    if (offset <= 0x7FFE && length <= 0xFFFF)
        return static_cast<int32_t>(0x80000000u | (offset << 16) | length);
    return INT32_MIN;
}

void cHTMLTagAttributes::ValueSpan(int index, uint32_t& offset, uint32_t& length) const {
    const Entry& e = EntryAt(index);
    offset = StartOf(index);
    length = e.valueId == kPoolMarker ? e.valueLength : 0;
}

void cHTMLTagAttributes::NameSpan(int index, uint32_t& offset, uint32_t& length) const {
    const Entry& e = EntryAt(index);
    // The name follows the value in the pool. With a start of 10, a value of 2 bytes and an end of
    // 15, the name lies at 12 and has length 3; with a known value it begins at the start itself.
    offset = StartOf(index) + (e.valueId == kPoolMarker ? e.valueLength : 0);
    length = e.nameId == kPoolMarker ? e.end - offset : 0;
}

const char* cHTMLTagAttributes::GetKnownNameText(int32_t id) {
    return id >= 0 && id < kHTMLKnownNameCount ? kHTMLKnownNames[id] : "";
}

const char* cHTMLTagAttributes::GetKnownValueText(int32_t id) {
    return id >= 0 && id < kHTMLKnownValueCount ? kHTMLKnownValues[id] : "";
}

int32_t cHTMLTagAttributes::FindKnownName(const char* text) {
    int length = TextLength(text);
    // Known names are lower-case ASCII: a text with other bytes never matches,
    // however it is lowered.
    return IsAscii(text, length) ? FindHTMLKnownName(text, length) : -1;
}

int32_t cHTMLTagAttributes::FindKnownValue(const char* text) {
    return FindHTMLKnownValue(text, TextLength(text));
}

// ---- adding and removing --------------------------------------------------------

// Texts read from this set itself are copied first: removing an attribute
// and growing the block move them.
void cHTMLTagAttributes::KeepOwnTexts(std::string& own, const char*& name, int nameLength,
                                      const char*& value, int valueLength) const {
    // One text inside the block is enough to have both copied, the value first. The pointers then
    // aim into own, which the caller must keep alive until they are used; a second call finds them
    // outside the block and copies nothing.
    if (!m_block || !(Inside(value) || Inside(name))) return;
    own.assign(value ? value : "", static_cast<size_t>(valueLength));
    own.append(name ? name : "", static_cast<size_t>(nameLength));
    value = own.data();
    name = own.data() + valueLength;
}

// Appends without looking for the same name, so callers remove an existing attribute first.
bool cHTMLTagAttributes::AddEntry(int32_t nameId, const char* name, int nameLength, bool lowerName,
                                  int32_t valueId, const char* value, int valueLength) {
    // The value goes into the pool before the name.
    std::string own;
    KeepOwnTexts(own, name, nameLength, value, valueLength);
    cQString lowered;
    // Lowering other bytes may change the length, so it is done before the space is counted. ASCII
    // keeps its length and is folded in place after the copy.
    if (nameId == kPoolMarker && lowerName && !IsAscii(name, nameLength)) {
        LowerHTMLName(name, nameLength, lowered);
        name = lowered.GetData();
        nameLength = lowered.GetLength();
        lowerName = false;
    }
    const uint32_t valueBytes = valueId == kPoolMarker ? static_cast<uint32_t>(valueLength) : 0;
    const uint32_t nameBytes = nameId == kPoolMarker ? static_cast<uint32_t>(nameLength) : 0;
    const uint32_t start = m_block ? PoolLength() : 0;
    // The pool stays addressable by int offsets, as the texts handed out are,
    // and the block within 32 bits.
    if (uint64_t{start} + valueBytes + nameBytes > kMaxPool) return false;
    if (GetCount() >= kMaxEntries) return false;
    Reserve(valueBytes + nameBytes, 1);
    char* p = Pool() + start;
    if (valueBytes) std::memcpy(p, value, valueBytes);
    if (nameBytes) {
        std::memcpy(p + valueBytes, name, nameBytes);
        if (lowerName)
            for (uint32_t i = 0; i < nameBytes; ++i)
                p[valueBytes + i] =
                    static_cast<char>(FoldAscii(static_cast<unsigned char>(p[valueBytes + i])));
    }
    Header* head = Head();
    // The slot at index count lies just below the last entry in memory; raising the count
    // afterwards makes it, and the longer pool, part of the set.
    Entry& e = EntryAt(static_cast<int>(head->count));
    e.nameId = static_cast<int16_t>(nameId);
    e.valueId = static_cast<int16_t>(valueId);
    e.end = start + valueBytes + nameBytes;
    e.valueLength = valueBytes;
    ++head->count;
    return true;
}
bool cHTMLTagAttributes::AddWithNameText(const char* name, int nameLength, bool lowerName,
                                         int32_t valueId, const char* value, int valueLength) {
    if (nameLength < 0 || valueLength < 0) return false;
    std::string own;
    KeepOwnTexts(own, name, nameLength, value, valueLength);
    int32_t nameId = -1;
    int existing;
    {
        cLoweredName lowered(name, nameLength);
        nameId = lowered.KnownId();
        existing = nameId >= 0 ? FindId(nameId) : FindLowered(-1, name, nameLength);
    }
    // A replaced attribute loses its place, as the new one goes to the end. Removing shifts the
    // pool, which is why texts lying in it were copied above.
    if (existing >= 0) RemoveAt(existing);
    if (valueId < 0) {
        valueId = FindHTMLKnownValue(value, valueLength);
        if (valueId < 0) valueId = kPoolMarker;
    }
    // A known name is kept as its id alone, so it reads back in the table's spelling even where
    // lowerName is false.
    if (nameId >= 0) return AddEntry(nameId, nullptr, 0, false, valueId, value, valueLength);
    return AddEntry(kPoolMarker, name, nameLength, lowerName, valueId, value, valueLength);
}

bool cHTMLTagAttributes::AddText(const char* name, int nameLength, const char* value,
                                 int valueLength) {
    return AddWithNameText(name, nameLength, false, -1, value, valueLength);
}

bool cHTMLTagAttributes::AddLowered(const char* name, int nameLength, const char* value,
                                    int valueLength) {
    return AddWithNameText(name, nameLength, true, -1, value, valueLength);
}

bool cHTMLTagAttributes::AddText(int32_t nameId, const char* value, int valueLength) {
    if (nameId < 0 || nameId >= kHTMLKnownNameCount || valueLength < 0) return false;
    std::string own;
    const char* noName = nullptr;
    // Done before the old attribute is removed, so that a value read from this set may be given
    // back to it under the same name.
    KeepOwnTexts(own, noName, 0, value, valueLength);
    int existing = FindId(nameId);
    if (existing >= 0) RemoveAt(existing);
    int32_t valueId = FindHTMLKnownValue(value, valueLength);
    return AddEntry(nameId, nullptr, 0, false, valueId < 0 ? kPoolMarker : valueId, value,
                    valueLength);
}

bool cHTMLTagAttributes::Add(const char* name, const char* value) {
    return AddText(name, TextLength(name), value ? value : "", TextLength(value));
}

bool cHTMLTagAttributes::Add(const char* name, int32_t valueId) {
    if (valueId < 0 || valueId >= kHTMLKnownValueCount) return false;
    return AddWithNameText(name ? name : "", TextLength(name), false, valueId, nullptr, 0);
}

bool cHTMLTagAttributes::Add(int32_t nameId, const char* value) {
    return AddText(nameId, value ? value : "", TextLength(value));
}

bool cHTMLTagAttributes::Add(int32_t nameId, int32_t valueId) {
    if (nameId < 0 || nameId >= kHTMLKnownNameCount) return false;
    if (valueId < 0 || valueId >= kHTMLKnownValueCount) return false;
    int existing = FindId(nameId);
    if (existing >= 0) RemoveAt(existing);
    return AddEntry(nameId, nullptr, 0, false, valueId, nullptr, 0);
}

int cHTMLTagAttributes::FindId(int32_t nameId) const {
    // Unknown names are all stored as -1, so a search for that id would otherwise stop at the
    // first of them.
    if (nameId < 0) return -1;
    for (int i = 0, n = GetCount(); i < n; ++i)
        if (EntryAt(i).nameId == nameId) return i;
    return -1;
}

int cHTMLTagAttributes::FindLowered(int32_t knownId, const char* text, int length) const {
    if (knownId >= 0) return FindId(knownId);
    cLoweredName lowered(text, length);
    for (int i = 0, n = GetCount(); i < n; ++i) {
        if (EntryAt(i).nameId != kPoolMarker) continue;
        uint32_t offset, nameLength;
        NameSpan(i, offset, nameLength);
        if (lowered.Equals(Pool() + offset, static_cast<int>(nameLength))) return i;
    }
    return -1;
}

int cHTMLTagAttributes::Find(const char* name) const {
    int length = TextLength(name);
    cLoweredName lowered(name ? name : "", length);
    int32_t id = lowered.KnownId();
    return id >= 0 ? FindId(id) : FindLowered(-1, name ? name : "", length);
}

bool cHTMLTagAttributes::Remove(int32_t nameId) {
    int i = FindId(nameId);
    if (i >= 0) RemoveAt(i);
    return true;
}

bool cHTMLTagAttributes::Remove(const char* name) {
    int i = Find(name);
    if (i >= 0) RemoveAt(i);
    return true;
}

// Cuts the entry's texts out of the pool, moves the ends of the entries after
// it back by as much, and closes the gap in the entries.
void cHTMLTagAttributes::RemoveAt(int index) {
    const int count = GetCount();
    if (index < 0 || index >= count) return;
    const uint32_t start = StartOf(index);
    const uint32_t cut = EntryAt(index).end - start;
    const uint32_t pool = PoolLength();
    if (cut > 0) {
        // With ends 4, 9 and 12, removing entry 1 cuts 5 bytes: the 3 bytes at 9 move to 4 and the
        // last end becomes 7.
        std::memmove(Pool() + start, Pool() + start + cut, pool - start - cut);
        for (int i = index + 1; i < count; ++i) EntryAt(i).end -= cut;
    }
    // Entries lie backwards from the block's end: the later ones move up.
    Entry* last = &EntryAt(count - 1);
    // The last entry is the lowest in memory, so shifting by one slot covers the removed one. This
    // has to follow the loop above, which still counts entries by their old positions.
    std::memmove(last + 1, last, sizeof(Entry) * static_cast<size_t>(count - 1 - index));
    --Head()->count;
}

void cHTMLTagAttributes::RemoveAll() {
    // The old ends need no clearing: with a count of 0 the pool length is 0, and the next entry
    // starts at 0.
    if (m_block) Head()->count = 0;
}

cQString cHTMLTagAttributes::GetPool() const {
    cQString pool;
    if (m_block) pool.Append(Pool(), static_cast<int>(PoolLength()));
    return pool;
}

cQString cHTMLTagAttributes::GetValue(const char* name) const {
    return GetValueAt(Find(name));
}

cQString cHTMLTagAttributes::GetValue(int32_t nameId) const {
    return GetValueAt(FindId(nameId));
}

int32_t cHTMLTagAttributes::GetValueId(int32_t nameId) const {
    int i = FindId(nameId);
    return i < 0 ? 0 : GetValueIdAt(i);
}

int32_t cHTMLTagAttributes::GetValueId(const char* name) const {
    int i = Find(name);
    return i < 0 ? -1 : GetValueIdAt(i);
}

// Outside the range, text and length are left as they were, so the result has to be tested before
// they are read.
bool cHTMLTagAttributes::GetNameSpan(int index, const char*& text, int& length) const {
    if (index < 0 || index >= GetCount()) return false;
    const Entry& e = EntryAt(index);
    if (e.nameId == kPoolMarker) {
        uint32_t offset, n;
        NameSpan(index, offset, n);
        text = Pool() + offset;
        length = static_cast<int>(n);
    } else {
        text = kHTMLKnownNames[e.nameId];
        length = static_cast<int>(std::strlen(text));
    }
    return true;
}

bool cHTMLTagAttributes::GetValueSpan(int index, const char*& text, int& length) const {
    if (index < 0 || index >= GetCount()) return false;
    const Entry& e = EntryAt(index);
    if (e.valueId == kPoolMarker) {
        text = Pool() + StartOf(index);
        length = static_cast<int>(e.valueLength);
    } else {
        text = kHTMLKnownValues[e.valueId];
        length = static_cast<int>(std::strlen(text));
    }
    return true;
}

cQString cHTMLTagAttributes::GetNameAt(int index) const {
    cQString r;
    const char* text;
    int length;
    if (GetNameSpan(index, text, length) && length > 0) r.Append(text, length);
    return r;
}

cQString cHTMLTagAttributes::GetValueAt(int index) const {
    cQString r;
    const char* text;
    int length;
    if (GetValueSpan(index, text, length) && length > 0) r.Append(text, length);
    return r;
}

int32_t cHTMLTagAttributes::GetNameIdAt(int index) const {
    if (index < 0 || index >= GetCount()) return 0;
    uint32_t offset, length;
    NameSpan(index, offset, length);
    // The id of a pool text is built from its present offset, so it may change when an earlier
    // attribute is removed.
    return VisibleId(EntryAt(index).nameId, offset, length);
}

int32_t cHTMLTagAttributes::GetValueIdAt(int index) const {
    if (index < 0 || index >= GetCount()) return -1;
    uint32_t offset, length;
    ValueSpan(index, offset, length);
    return VisibleId(EntryAt(index).valueId, offset, length);
}

void cHTMLTagAttributes::Merge(const cHTMLTagAttributes& other) {
    if (&other == this) return;
    for (int i = 0; i < other.GetCount(); ++i) {
        const char* name = "";
        const char* value = "";
        int nameLength = 0, valueLength = 0;
        other.GetNameSpan(i, name, nameLength);
        other.GetValueSpan(i, value, valueLength);
        const int32_t nameId = other.EntryAt(i).nameId;
        // The search runs after the earlier attributes were added, and a name that is already here
        // keeps its value.
        int here = nameId != kPoolMarker ? FindId(nameId) : FindLowered(-1, name, nameLength);
        if (here < 0) AddText(name, nameLength, value, valueLength);
    }
}

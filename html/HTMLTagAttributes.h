// cHTMLTagAttributes: the attributes of one tag, in the order they were added.
//
// Each attribute has a name id and a value id. An id of 0 or more is a known
// name (121 fixed names) or a known value (127 fixed values, compared with their
// case); a negative id is a pool reference: the text lives in the set's pool,
// the texts of all unknown names and values one after another. The empty value
// is always a pool reference of length 0. No two attributes share a known name.
//
// Storage: one block per set, from the heap or from a parse tree's arena
// (cHTMLNodeArena): a small header, the pool texts from the front, the
// entries from the back. The pool holds the texts of the entries in entry
// order (each entry's value, then its name), so an entry records only where
// its texts end; offsets and lengths are 32-bit, so a set holds texts of any
// size (merged interlinear paragraphs exceed 64 KB). The negative id that
// callers see has the classic layout (bit 31, offset in bits 16-30, length in
// bits 0-15) while the text fits in it, and is INT32_MIN beyond; only its
// sign carries meaning.
//
// Emptying a set keeps its block, so one set reused per token allocates
// nothing once it has grown; a block that must grow grows by half again.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "classlib/QString.h"
#include "html/generated/HTMLIds.h"

class cHTMLNodeArena;

class cHTMLTagAttributes {
public:
    // The most pool bytes a set holds: its offsets stay ints.
    static constexpr uint32_t kMaxPool = INT_MAX - 2;

    cHTMLTagAttributes() = default;
    cHTMLTagAttributes(const cHTMLTagAttributes& other);
    cHTMLTagAttributes(cHTMLTagAttributes&& other) noexcept : m_block(other.m_block) {
        other.m_block = 0;
    }
    cHTMLTagAttributes& operator=(const cHTMLTagAttributes& other);
    cHTMLTagAttributes& operator=(cHTMLTagAttributes&& other) noexcept;
    ~cHTMLTagAttributes() { FreeBlock(); }

    // Add one attribute at the end, replacing any attribute of the same name.
    // A name text is looked up lower-cased but kept in the pool as given. False,
    // with nothing changed, for a negative id or an id past its table, and
    // when the set is full (2^26 attributes, or INT_MAX bytes of pool).
    bool Add(const char* name, const char* value);
    bool Add(const char* name, int32_t valueId);
    bool Add(int32_t nameId, const char* value);
    bool Add(int32_t nameId, int32_t valueId);
    // Texts given by pointer and length (they may hold any byte).
    bool AddText(const char* name, int nameLength, const char* value, int valueLength);
    bool AddText(int32_t nameId, const char* value, int valueLength);

    bool Remove(int32_t nameId);
    bool Remove(const char* name);
    void RemoveAt(int index);
    void RemoveAll();

    // Index of the attribute with that name (or known name id); -1 when absent.
    int Find(const char* name) const;
    int FindId(int32_t nameId) const;
    bool Has(const char* name) const { return Find(name) >= 0; }
    bool Has(int32_t nameId) const { return FindId(nameId) >= 0; }

    // The value text; "" when absent.
    cQString GetValue(const char* name) const;
    cQString GetValue(int32_t nameId) const;
    // The value id: 0 when absent (by id), -1 when absent (by text).
    int32_t GetValueId(int32_t nameId) const;
    int32_t GetValueId(const char* name) const;

    int GetCount() const { return m_block ? static_cast<int>(Head()->count) : 0; }
    cQString GetNameAt(int index) const;
    cQString GetValueAt(int index) const;
    int32_t GetNameIdAt(int index) const;   // 0 outside the range
    int32_t GetValueIdAt(int index) const;  // -1 outside the range
    // The text of attribute i's name or value without copying it (not
    // terminated); false outside the range. Valid until the set changes. The
    // byte after it can always be read (the pool and the known texts are
    // terminated): a 0 there makes the text a C string.
    bool GetNameSpan(int index, const char*& text, int& length) const;
    bool GetValueSpan(int index, const char*& text, int& length) const;

    // The table text of a known id; "" for a negative id or one past the table.
    static const char* GetKnownNameText(int32_t id);
    static const char* GetKnownValueText(int32_t id);
    // The known id of a text (names lower-cased first, values exact), or -1.
    static int32_t FindKnownName(const char* text);
    static int32_t FindKnownValue(const char* text);

    // Adds every attribute of the other set whose name is not present here.
    void Merge(const cHTMLTagAttributes& other);

    // The pool of unknown texts, copied (for inspection and tests).
    cQString GetPool() const;

    // As AddText, but an unknown name goes into the pool lower-cased (the
    // tokenizer's form of a name).
    bool AddLowered(const char* name, int nameLength, const char* value, int valueLength);

    // Makes this set a copy of another in a block of exactly its size from an
    // arena (a parse tree's node taking the attributes of its token).
    void CopyInto(cHTMLNodeArena& arena, const cHTMLTagAttributes& other);

private:
    friend struct cHTMLTextRunBuilder;  // ParseTag writes a text run straight into the pool
    friend struct cHTMLManyAttributes;  // and a tag with many attributes in one batch

    static constexpr int16_t kPoolMarker = -1;  // stored id of a pool reference

    // An entry's texts are the pool bytes from where the previous entry's end
    // up to its own end: first the value (valueLength bytes) when it is a pool
    // text, then the name when it is one.
    struct Entry {
        int16_t nameId;   // known id, or kPoolMarker
        int16_t valueId;  // known id, or kPoolMarker
        uint32_t end;
        uint32_t valueLength;
    };
    struct Header {
        uint32_t count;
        uint32_t capacity;  // bytes of the whole block
    };
    static constexpr uint32_t kHeaderSize = sizeof(Header);
    // At most this many entries and INT_MAX pool bytes: a block stays below
    // kLargestBlock.
    static constexpr int kMaxEntries = 1 << 26;
    static constexpr uint64_t kLargestBlock = 0xFFFFFFF8u;
    static constexpr uintptr_t kArenaBlock = 1;  // tag bit of m_block

    Header* Head() const { return reinterpret_cast<Header*>(m_block & ~kArenaBlock); }
    char* Pool() const { return reinterpret_cast<char*>(Head()) + kHeaderSize; }
    uint32_t PoolLength() const;
    Entry& EntryAt(int index) const {
        return reinterpret_cast<Entry*>(reinterpret_cast<char*>(Head()) +
                                        Head()->capacity)[-1 - index];
    }
    uint32_t StartOf(int index) const { return index == 0 ? 0 : EntryAt(index - 1).end; }
    void FreeBlock();
    // Room for `poolBytes` more pool bytes and `entries` more entries; the
    // block grows by half again (at least) when it must.
    void Reserve(uint32_t poolBytes, uint32_t entries);
    void Adopt(Header* block, bool inArena);
    bool Inside(const char* text) const;
    void KeepOwnTexts(std::string& own, const char*& name, int nameLength, const char*& value,
                      int valueLength) const;
    // For the tokenizer's builders, on an emptied set: the pool to write up to
    // `bytes` bytes into, with room for `entries` entries after them; then the
    // entries, each with the end of its texts. Null past the pool's bound.
    char* PoolForWriting(uint32_t bytes, uint32_t entries) {
        if (bytes > kMaxPool || entries > static_cast<uint32_t>(kMaxEntries)) return nullptr;
        Reserve(bytes, entries);
        return Pool();
    }
    void PushEntry(int32_t nameId, int32_t valueId, uint32_t end, uint32_t valueLength) {
        Entry& e = EntryAt(static_cast<int>(Head()->count++));
        e = {static_cast<int16_t>(nameId), static_cast<int16_t>(valueId), end, valueLength};
    }

    static int32_t VisibleId(int16_t storedId, uint32_t offset, uint32_t length);
    void NameSpan(int index, uint32_t& offset, uint32_t& length) const;
    void ValueSpan(int index, uint32_t& offset, uint32_t& length) const;
    // Index of the attribute whose name, lower-cased, is `lowered`.
    int FindLowered(int32_t knownId, const char* lowered, int length) const;
    bool AddEntry(int32_t nameId, const char* name, int nameLength, bool lowerName, int32_t valueId,
                  const char* value, int valueLength);
    // valueId -1: look the value text up.
    bool AddWithNameText(const char* name, int nameLength, bool lowerName, int32_t valueId,
                         const char* value, int valueLength);

    uintptr_t m_block = 0;  // the block, or 0 for an empty set that owns nothing
};

// Lower-cases an attribute or tag name as the tokenizer compares names: ASCII
// capitals directly; a name holding other bytes through its 16-bit form, so
// UTF-8 stays valid. Appends to `out` (which the caller empties).
void LowerHTMLName(const char* text, int length, cQString& out);

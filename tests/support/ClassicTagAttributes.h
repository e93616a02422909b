// The attribute set as it was before its storage moved into one block per
// set: entries in a vector beside a pool string. The attribute-set tests run
// random edits on both and compare everything a caller can see (ids with
// their pool offsets, texts, the pool), so this copy is the oracle for the
// new layout. It is test code only.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "classlib/QString.h"
#include "html/HTMLTagAttributes.h"
#include "html/HTMLTagTable.h"

namespace classic {

// A null text counts as length 0, which lets callers measure a pointer before they replace a null
// with an empty string.
inline int TextLength(const char* text) {
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

// The cast matters where char is signed: there a byte such as 0xC3 would be negative and would
// slip past the test. An empty text counts as ASCII.
inline bool IsAscii(const char* text, int length) {
    for (int i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

// Only A to Z change, by the fixed distance between the cases: 'Q' is 0x51 and becomes 0x71. Bytes
// from 0x80 up come back as they are, so non-ASCII names need LowerHTMLName instead.
inline unsigned char FoldAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 0x20) : c;
}

// A name searched for among the set's names. A stored name matches when it is
// the searched text lower-cased or the searched text itself (a name added with
// capitals keeps them in the pool). ASCII text is folded while it is compared;
// any other text is lowered into a copy first.
class cLoweredName {
public:
    // The text is borrowed, not copied, so it must stay valid and unchanged for as long as this
    // object is used.
    cLoweredName(const char* text, int length) : m_text(text), m_length(length) {
        m_ascii = IsAscii(text, length);
        if (!m_ascii) LowerHTMLName(text, length, m_lowered);
    }
    // Only the searched side is folded, so the match is not symmetric. Searching for "Foo" finds a
    // stored "Foo" or "foo", while searching for "foo" does not find a stored "Foo".
    bool Equals(const char* stored, int length) const {
        if (length == m_length && std::memcmp(stored, m_text, length) == 0) return true;
        if (!m_ascii) {
            // The length is compared with that of the lowered copy, since lowering non-ASCII text
            // need not keep its byte count.
            return length == m_lowered.GetLength() &&
                   std::memcmp(stored, m_lowered.GetData(), length) == 0;
        }
        if (length != m_length) return false;
        for (int i = 0; i < length; ++i)
            if (static_cast<unsigned char>(stored[i]) !=
                FoldAscii(static_cast<unsigned char>(m_text[i])))
                return false;
        return true;
    }
    // Text with a byte from 0x80 up is never looked up in the table; it gets -1 and is treated as
    // a name that lives in the pool.
    int32_t KnownId() const { return m_ascii ? FindHTMLKnownName(m_text, m_length) : -1; }

private:
    const char* m_text;
    int m_length;
    bool m_ascii;
    // Filled only when the text is not ASCII.
    cQString m_lowered;
};

// Each entry holds, for its name and its value, either an id of the known tables or a span of the
// shared pool. Adding a name that is already there removes the old entry first and appends the new
// one, so a replaced attribute moves to the end. Texts are copied into the pool only after that
// removal, so the pointers passed in must not point into this set's own pool.
class cClassicTagAttributes {
public:
    bool Add(const char* name, const char* value);
    bool Add(const char* name, int32_t valueId);
    bool Add(int32_t nameId, const char* value);
    bool Add(int32_t nameId, int32_t valueId);
    bool AddText(const char* name, int nameLength, const char* value, int valueLength);
    bool AddText(int32_t nameId, const char* value, int valueLength);
    bool AddLowered(const char* name, int nameLength, const char* value, int valueLength);
    bool Remove(int32_t nameId);
    bool Remove(const char* name);
    void RemoveAt(int index);
    void RemoveAll();
    int Find(const char* name) const;
    bool Has(const char* name) const { return Find(name) >= 0; }
    bool Has(int32_t nameId) const { return FindId(nameId) >= 0; }
    cQString GetValue(const char* name) const;
    cQString GetValue(int32_t nameId) const;
    int32_t GetValueId(int32_t nameId) const;
    int32_t GetValueId(const char* name) const;
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    cQString GetNameAt(int index) const;
    cQString GetValueAt(int index) const;
    int32_t GetNameIdAt(int index) const;
    int32_t GetValueIdAt(int index) const;
    // The span is not terminated at its length when it lies in the pool, and it is good only until
    // the set is next changed.
    bool GetNameSpan(int index, const char*& text, int& length) const;
    bool GetValueSpan(int index, const char*& text, int& length) const;
    void Merge(const cClassicTagAttributes& other);
    const cQString& GetPool() const { return m_pool; }

private:
    // Stored in place of a table id to say that the text is in the pool. Callers don't see it as
    // an entry's id, because VisibleId turns it into a packed offset and length.
    static constexpr int32_t kPoolMarker = -1;
    // The offset and length of a name or value count only while its id is kPoolMarker; for a known
    // id they stay 0 and CutPool leaves them alone.
    struct Entry {
        int32_t nameId;
        int32_t valueId;
        uint32_t nameOffset;
        uint32_t nameLength;
        uint32_t valueOffset;
        uint32_t valueLength;
    };
    static int32_t VisibleId(int32_t storedId, uint32_t offset, uint32_t length);
    int FindId(int32_t nameId) const;
    int FindLowered(int32_t knownId, const char* lowered, int length) const;
    bool AppendPool(const char* text, int length, uint32_t& offset);
    void CutPool(uint32_t offset, uint32_t length);
    bool AddEntry(int32_t nameId, const char* name, int nameLength, bool lowerName, int32_t valueId,
                  const char* value, int valueLength);
    bool AddWithNameText(const char* name, int nameLength, bool lowerName, int32_t valueId,
                         const char* value, int valueLength);

    std::vector<Entry> m_entries;
    // The pool texts of the entries follow one another without gaps, in entry order and value
    // before name. If neither text is in the tables, data-x="q7" as the first entry gives the pool
    // "q7data-x", with the value at offset 0, length 2, and the name at offset 2, length 6.
    cQString m_pool;
};

// A pool text is shown as the top bit, the offset from bit 16 up and the length in the low 16
// bits: offset 2 and length 6 give 0x80020006. Offset 0x7FFF is left out, so no packed id can
// become 0xFFFFFFFF, the -1 that GetValueIdAt returns for a bad index. A span too large to pack
// gives INT32_MIN, and its text is still reachable through the span methods.
inline int32_t cClassicTagAttributes::VisibleId(int32_t storedId, uint32_t offset,
                                                uint32_t length) {
    if (storedId >= 0) return storedId;
    if (offset <= 0x7FFE && length <= 0xFFFF)
        return static_cast<int32_t>(0x80000000u | (offset << 16) | length);
    return INT32_MIN;
}

inline bool cClassicTagAttributes::AppendPool(const char* text, int length, uint32_t& offset) {
    // The sum is rearranged so that it cannot overflow: the pool's length never passes INT_MAX -
    // 2. A refused text leaves the pool and offset as they were.
    if (length < 0 || m_pool.GetLength() > INT_MAX - 2 - length) return false;
    offset = static_cast<uint32_t>(m_pool.GetLength());
    if (length > 0) m_pool.Append(text, length);
    return true;
}

// Removes one text and repairs the offsets of the others. With the pool "q7data-xzzab", cutting
// offset 2, length 6 moves the value "zz" from 8 to 2 and the name "ab" from 10 to 4. The caller
// must first clear the marker of the reference being cut, or it would be shifted along with the
// rest.
inline void cClassicTagAttributes::CutPool(uint32_t offset, uint32_t length) {
    if (length == 0) return;
    m_pool.Delete(static_cast<int>(offset), static_cast<int>(length));
    uint32_t end = offset + length;
    // References behind the cut move back; an empty reference that sat at the
    // cut point stays there (moving it would point before the pool).
    auto shift = [&](int32_t id, uint32_t& at) {
        if (id != kPoolMarker) return;
        if (at >= end)
            at -= length;
        else if (at > offset)
            at = offset;
    };
    for (Entry& e : m_entries) {
        shift(e.nameId, e.nameOffset);
        shift(e.valueId, e.valueOffset);
    }
}

// Expects that any older entry of the same name is already gone and that nameId and valueId are
// table ids or kPoolMarker. The texts are read only for the parts that carry the marker, so
// callers pass null for a known name.
inline bool cClassicTagAttributes::AddEntry(int32_t nameId, const char* name, int nameLength,
                                            bool lowerName, int32_t valueId, const char* value,
                                            int valueLength) {
    // The value goes into the pool before the name.
    Entry e{nameId, valueId, 0, 0, 0, 0};
    int poolStart = m_pool.GetLength();
    // Declared out here because name may point into it until the pool has taken its copy.
    cQString lowered;
    // Non-ASCII names are lowered before the append, as their length may change; ASCII names keep
    // their length and are folded in place once they are in the pool.
    if (nameId == kPoolMarker && lowerName && !IsAscii(name, nameLength)) {
        LowerHTMLName(name, nameLength, lowered);
        name = lowered.GetData();
        nameLength = lowered.GetLength();
        lowerName = false;
    }
    if (valueId == kPoolMarker) {
        if (!AppendPool(value, valueLength, e.valueOffset)) return false;
        e.valueLength = static_cast<uint32_t>(valueLength);
    }
    if (nameId == kPoolMarker) {
        if (!AppendPool(name, nameLength, e.nameOffset)) {
            // Takes back the value appended above, so a failed add leaves no text that belongs to
            // no entry.
            m_pool.Truncate(poolStart);
            return false;
        }
        e.nameLength = static_cast<uint32_t>(nameLength);
        if (lowerName) {
            char* p = m_pool.GetData() + e.nameOffset;
            for (int i = 0; i < nameLength; ++i)
                p[i] = static_cast<char>(FoldAscii(static_cast<unsigned char>(p[i])));
        }
    }
    m_entries.push_back(e);
    return true;
}

// The common path for names given as text. A valueId of -1 asks for a lookup of the value text,
// while an id from 0 up is stored as given and the value text is not used.
inline bool cClassicTagAttributes::AddWithNameText(const char* name, int nameLength, bool lowerName,
                                                   int32_t valueId, const char* value,
                                                   int valueLength) {
    // Checked before anything is removed, so a negative length leaves the set unchanged.
    if (nameLength < 0 || valueLength < 0) return false;
    int32_t nameId = -1;
    int existing;
    {
        cLoweredName lowered(name, nameLength);
        nameId = lowered.KnownId();
        // A known name is stored only by its id, so it is searched by id; any other name has to be
        // compared with the pool texts.
        existing = nameId >= 0 ? FindId(nameId) : FindLowered(-1, name, nameLength);
    }
    if (existing >= 0) RemoveAt(existing);
    if (valueId < 0) {
        valueId = FindHTMLKnownValue(value, valueLength);
        if (valueId < 0) valueId = kPoolMarker;
    }
    if (nameId >= 0) return AddEntry(nameId, nullptr, 0, false, valueId, value, valueLength);
    return AddEntry(kPoolMarker, name, nameLength, lowerName, valueId, value, valueLength);
}

// Keeps the capitals of a name that goes into the pool, unlike AddLowered, which stores it in
// lower case.
inline bool cClassicTagAttributes::AddText(const char* name, int nameLength, const char* value,
                                           int valueLength) {
    return AddWithNameText(name, nameLength, false, -1, value, valueLength);
}

inline bool cClassicTagAttributes::AddLowered(const char* name, int nameLength, const char* value,
                                              int valueLength) {
    return AddWithNameText(name, nameLength, true, -1, value, valueLength);
}

inline bool cClassicTagAttributes::AddText(int32_t nameId, const char* value, int valueLength) {
    // The id must lie within the name table, because GetNameSpan later uses it to fetch the text.
    if (nameId < 0 || nameId >= kHTMLKnownNameCount || valueLength < 0) return false;
    int existing = FindId(nameId);
    if (existing >= 0) RemoveAt(existing);
    int32_t valueId = FindHTMLKnownValue(value, valueLength);
    return AddEntry(nameId, nullptr, 0, false, valueId < 0 ? kPoolMarker : valueId, value,
                    valueLength);
}

// A null value is treated as the empty text.
inline bool cClassicTagAttributes::Add(const char* name, const char* value) {
    return AddText(name, TextLength(name), value ? value : "", TextLength(value));
}

inline bool cClassicTagAttributes::Add(const char* name, int32_t valueId) {
    // Out-of-range ids are refused here, since a negative one would make AddWithNameText look up a
    // value text that is null.
    if (valueId < 0 || valueId >= kHTMLKnownValueCount) return false;
    return AddWithNameText(name ? name : "", TextLength(name), false, valueId, nullptr, 0);
}

inline bool cClassicTagAttributes::Add(int32_t nameId, const char* value) {
    return AddText(nameId, value ? value : "", TextLength(value));
}

inline bool cClassicTagAttributes::Add(int32_t nameId, int32_t valueId) {
    if (nameId < 0 || nameId >= kHTMLKnownNameCount) return false;
    if (valueId < 0 || valueId >= kHTMLKnownValueCount) return false;
    int existing = FindId(nameId);
    if (existing >= 0) RemoveAt(existing);
    return AddEntry(nameId, nullptr, 0, false, valueId, nullptr, 0);
}

inline int cClassicTagAttributes::FindId(int32_t nameId) const {
    // Without this test a search for -1 would match the first entry whose name is in the pool,
    // because kPoolMarker has that value.
    if (nameId < 0) return -1;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].nameId == nameId) return static_cast<int>(i);
    return -1;
}

// With a known id the text is not looked at. Otherwise only names in the pool are compared, and
// the first match wins.
inline int cClassicTagAttributes::FindLowered(int32_t knownId, const char* text, int length) const {
    if (knownId >= 0) return FindId(knownId);
    cLoweredName lowered(text, length);
    const char* pool = m_pool.GetData();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        if (e.nameId == kPoolMarker &&
            lowered.Equals(pool + e.nameOffset, static_cast<int>(e.nameLength)))
            return static_cast<int>(i);
    }
    return -1;
}

inline int cClassicTagAttributes::Find(const char* name) const {
    int length = TextLength(name);
    cLoweredName lowered(name ? name : "", length);
    int32_t id = lowered.KnownId();
    return id >= 0 ? FindId(id) : FindLowered(-1, name ? name : "", length);
}

// Removing an attribute that is not there also answers true.
inline bool cClassicTagAttributes::Remove(int32_t nameId) {
    int i = FindId(nameId);
    if (i >= 0) RemoveAt(i);
    return true;
}

inline bool cClassicTagAttributes::Remove(const char* name) {
    int i = Find(name);
    if (i >= 0) RemoveAt(i);
    return true;
}

// Later entries move down by one index, so a loop that removes while it counts upwards must allow
// for that.
inline void cClassicTagAttributes::RemoveAt(int index) {
    if (index < 0 || index >= GetCount()) return;
    // Cut the name first, then the value at its (possibly moved) offset.
    Entry& e = m_entries[index];
    if (e.nameId == kPoolMarker) {
        uint32_t offset = e.nameOffset, length = e.nameLength;
        e.nameId = 0;  // no longer a reference while the others move
        CutPool(offset, length);
    }
    // An empty value takes no room in the pool, so there is nothing to cut.
    if (e.valueId == kPoolMarker && e.valueLength > 0) {
        uint32_t offset = e.valueOffset, length = e.valueLength;
        e.valueId = 0;
        CutPool(offset, length);
    }
    m_entries.erase(m_entries.begin() + index);
}

// Both go together, because the entries' offsets mean nothing without the pool.
inline void cClassicTagAttributes::RemoveAll() {
    m_entries.clear();
    m_pool.MakeEmpty();
}

inline cQString cClassicTagAttributes::GetValue(const char* name) const {
    // Find gives -1 for a missing name, and GetValueAt turns that into an empty string; a missing
    // attribute and one with an empty value therefore look alike here.
    return GetValueAt(Find(name));
}

inline cQString cClassicTagAttributes::GetValue(int32_t nameId) const {
    return GetValueAt(FindId(nameId));
}

// A missing attribute answers 0 here but -1 in the overload that takes the name as text. Callers
// can see the difference, so a comparison with the other set depends on it.
inline int32_t cClassicTagAttributes::GetValueId(int32_t nameId) const {
    int i = FindId(nameId);
    return i < 0 ? 0 : GetValueIdAt(i);
}

inline int32_t cClassicTagAttributes::GetValueId(const char* name) const {
    int i = Find(name);
    return i < 0 ? -1 : GetValueIdAt(i);
}

// For a bad index the answer is false and text and length are left untouched.
inline bool cClassicTagAttributes::GetNameSpan(int index, const char*& text, int& length) const {
    if (index < 0 || index >= GetCount()) return false;
    const Entry& e = m_entries[index];
    if (e.nameId == kPoolMarker) {
        text = m_pool.GetData() + e.nameOffset;
        length = static_cast<int>(e.nameLength);
    } else {
        text = cHTMLTagAttributes::GetKnownNameText(e.nameId);
        length = static_cast<int>(std::strlen(text));
    }
    return true;
}

inline bool cClassicTagAttributes::GetValueSpan(int index, const char*& text, int& length) const {
    if (index < 0 || index >= GetCount()) return false;
    const Entry& e = m_entries[index];
    if (e.valueId == kPoolMarker) {
        text = m_pool.GetData() + e.valueOffset;
        length = static_cast<int>(e.valueLength);
    } else {
        text = cHTMLTagAttributes::GetKnownValueText(e.valueId);
        length = static_cast<int>(std::strlen(text));
    }
    return true;
}

inline cQString cClassicTagAttributes::GetNameAt(int index) const {
    cQString r;
    const char* text;
    int length;
    // The order of the tests matters: length is set only when GetNameSpan answers true.
    if (GetNameSpan(index, text, length) && length > 0) r.Append(text, length);
    return r;
}

inline cQString cClassicTagAttributes::GetValueAt(int index) const {
    cQString r;
    const char* text;
    int length;
    if (GetValueSpan(index, text, length) && length > 0) r.Append(text, length);
    return r;
}

// A bad index gives 0 here but -1 in GetValueIdAt.
inline int32_t cClassicTagAttributes::GetNameIdAt(int index) const {
    if (index < 0 || index >= GetCount()) return 0;
    const Entry& e = m_entries[index];
    return VisibleId(e.nameId, e.nameOffset, e.nameLength);
}

inline int32_t cClassicTagAttributes::GetValueIdAt(int index) const {
    if (index < 0 || index >= GetCount()) return -1;
    const Entry& e = m_entries[index];
    return VisibleId(e.valueId, e.valueOffset, e.valueLength);
}

// Attributes already in this set win; only names it lacks are added, at the end and in the other
// set's order. Ids are not copied but found again from the texts by AddText, since the packed
// offsets of one pool mean nothing in another.
inline void cClassicTagAttributes::Merge(const cClassicTagAttributes& other) {
    // Merging a set with itself would change nothing, and the spans read below would point into
    // the pool being edited.
    if (&other == this) return;
    for (int i = 0; i < other.GetCount(); ++i) {
        const char* name = "";
        const char* value = "";
        int nameLength = 0, valueLength = 0;
        other.GetNameSpan(i, name, nameLength);
        other.GetValueSpan(i, value, valueLength);
        const Entry& e = other.m_entries[i];
        int here = e.nameId != kPoolMarker ? FindId(e.nameId) : FindLowered(-1, name, nameLength);
        if (here < 0) AddText(name, nameLength, value, valueLength);
    }
}

}  // namespace classic

#include "html/HTMLTagAttributes.h"

#include <climits>
#include <cstring>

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
        int m = cQString::EncodeUTF8Char(static_cast<unsigned>(lower), enc);
        out.Append(reinterpret_cast<const char*>(enc), m);
        i += n;
    }
}

cHTMLTagAttributes& cHTMLTagAttributes::operator=(const cHTMLTagAttributes& other) {
    if (&other == this) return *this;
    m_entries = other.m_entries;
    m_pool.Assign(other.m_pool);
    return *this;
}

int32_t cHTMLTagAttributes::VisibleId(int32_t storedId, uint32_t offset, uint32_t length) {
    if (storedId >= 0) return storedId;
    if (offset <= 0x7FFE && length <= 0xFFFF)
        return static_cast<int32_t>(0x80000000u | (offset << 16) | length);
    return INT32_MIN;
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

bool cHTMLTagAttributes::AppendPool(const char* text, int length, uint32_t& offset) {
    if (length < 0 || m_pool.GetLength() > INT_MAX - 2 - length) return false;
    offset = static_cast<uint32_t>(m_pool.GetLength());
    if (length > 0) m_pool.Append(text, length);
    return true;
}

void cHTMLTagAttributes::CutPool(uint32_t offset, uint32_t length) {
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

bool cHTMLTagAttributes::AddEntry(int32_t nameId, const char* name, int nameLength, bool lowerName,
                                  int32_t valueId, const char* value, int valueLength) {
    // The value goes into the pool before the name.
    Entry e{nameId, valueId, 0, 0, 0, 0};
    int poolStart = m_pool.GetLength();
    cQString lowered;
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

bool cHTMLTagAttributes::AddWithNameText(const char* name, int nameLength, bool lowerName,
                                         int32_t valueId, const char* value, int valueLength) {
    if (nameLength < 0 || valueLength < 0) return false;
    int32_t nameId = -1;
    int existing;
    {
        cLoweredName lowered(name, nameLength);
        nameId = lowered.KnownId();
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
    if (nameId < 0) return -1;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].nameId == nameId) return static_cast<int>(i);
    return -1;
}

int cHTMLTagAttributes::FindLowered(int32_t knownId, const char* text, int length) const {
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

void cHTMLTagAttributes::RemoveAt(int index) {
    if (index < 0 || index >= GetCount()) return;
    // Cut the name first, then the value at its (possibly moved) offset.
    Entry& e = m_entries[index];
    if (e.nameId == kPoolMarker) {
        uint32_t offset = e.nameOffset, length = e.nameLength;
        e.nameId = 0;  // no longer a reference while the others move
        CutPool(offset, length);
    }
    if (e.valueId == kPoolMarker && e.valueLength > 0) {
        uint32_t offset = e.valueOffset, length = e.valueLength;
        e.valueId = 0;
        CutPool(offset, length);
    }
    m_entries.erase(m_entries.begin() + index);
}

void cHTMLTagAttributes::RemoveAll() {
    m_entries.clear();
    m_pool.MakeEmpty();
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

bool cHTMLTagAttributes::GetNameSpan(int index, const char*& text, int& length) const {
    if (index < 0 || index >= GetCount()) return false;
    const Entry& e = m_entries[index];
    if (e.nameId == kPoolMarker) {
        text = m_pool.GetData() + e.nameOffset;
        length = static_cast<int>(e.nameLength);
    } else {
        text = kHTMLKnownNames[e.nameId];
        length = static_cast<int>(std::strlen(text));
    }
    return true;
}

bool cHTMLTagAttributes::GetValueSpan(int index, const char*& text, int& length) const {
    if (index < 0 || index >= GetCount()) return false;
    const Entry& e = m_entries[index];
    if (e.valueId == kPoolMarker) {
        text = m_pool.GetData() + e.valueOffset;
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
    const Entry& e = m_entries[index];
    return VisibleId(e.nameId, e.nameOffset, e.nameLength);
}

int32_t cHTMLTagAttributes::GetValueIdAt(int index) const {
    if (index < 0 || index >= GetCount()) return -1;
    const Entry& e = m_entries[index];
    return VisibleId(e.valueId, e.valueOffset, e.valueLength);
}

void cHTMLTagAttributes::Merge(const cHTMLTagAttributes& other) {
    if (&other == this) return;
    for (int i = 0; i < other.GetCount(); ++i) {
        const char* name;
        const char* value;
        int nameLength, valueLength;
        other.GetNameSpan(i, name, nameLength);
        other.GetValueSpan(i, value, valueLength);
        const Entry& e = other.m_entries[i];
        int here = e.nameId != kPoolMarker ? FindId(e.nameId) : FindLowered(-1, name, nameLength);
        if (here < 0) AddText(name, nameLength, value, valueLength);
    }
}

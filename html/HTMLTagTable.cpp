#include "html/HTMLTagTable.h"

#include <cstring>

#include "html/HTMLTableData.h"

namespace {

// How a lookup reads a byte of the searched text before comparing it with a
// table entry.
struct TagFold {
    static unsigned char Apply(unsigned char c) { return c == '-' ? '_' : c; }
};
struct NameFold {
    static unsigned char Apply(unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 0x20) : c;
    }
};
struct ExactFold {
    static unsigned char Apply(unsigned char c) { return c; }
};

// Open-addressing hash over a fixed name table; an empty slot holds -1. The
// tables are small (at most 127 entries in 256 slots), so a probe run is short.
template <typename Fold>
class cNameTable {
public:
    cNameTable(const char* const* names, int first, int last, int skip) {
        for (int& s : m_slots) s = -1;
        m_names = names;
        for (int id = first; id <= last; ++id) {
            if (id == skip) continue;
            int len = static_cast<int>(std::strlen(names[id]));
            m_lengths[id] = len;
            if (len > m_maxLength) m_maxLength = len;
            unsigned h = Hash(names[id], len) & kMask;
            while (m_slots[h] >= 0) h = (h + 1) & kMask;
            m_slots[h] = id;
        }
    }

    int32_t Find(const char* text, int length) const {
        if (length < 0 || length > m_maxLength) return -1;
        if (length > 0 && !text) return -1;
        unsigned h = Hash(text, length) & kMask;
        for (; m_slots[h] >= 0; h = (h + 1) & kMask) {
            int id = m_slots[h];
            if (m_lengths[id] == length && Equal(m_names[id], text, length)) return id;
        }
        return -1;
    }

private:
    static constexpr unsigned kSlots = 256;
    static constexpr unsigned kMask = kSlots - 1;

    static unsigned Hash(const char* text, int length) {
        unsigned h = 2166136261u;
        for (int i = 0; i < length; ++i) {
            h ^= Fold::Apply(static_cast<unsigned char>(text[i]));
            h *= 16777619u;
        }
        return h ^ (h >> 16);
    }
    static bool Equal(const char* entry, const char* text, int length) {
        for (int i = 0; i < length; ++i)
            if (static_cast<unsigned char>(entry[i]) !=
                Fold::Apply(static_cast<unsigned char>(text[i])))
                return false;
        return true;
    }

    int m_slots[kSlots];
    int m_lengths[kHTMLKnownValueCount] = {};
    int m_maxLength = 0;
    const char* const* m_names = nullptr;
};

static_assert(kHTMLTagCount <= kHTMLKnownValueCount && kHTMLKnownNameCount <= kHTMLKnownValueCount);

const cNameTable<TagFold>& TagTable() {
    // Ids 1 to 80 without the text pseudo-element, which is never found by name.
    static const cNameTable<TagFold> table(kHTMLTagNames, 1, kHTMLTagCount - 1, kTag_untagged_text);
    return table;
}

const cNameTable<NameFold>& NameTable() {
    // Ids 0 to 119: the empty name is known as 0; 120 repeats it.
    static const cNameTable<NameFold> table(kHTMLKnownNames, 0, kHTMLKnownNameCount - 2, -1);
    return table;
}

const cNameTable<ExactFold>& ValueTable() {
    // Ids 1 to 126: the empty value is never a known value.
    static const cNameTable<ExactFold> table(kHTMLKnownValues, 1, kHTMLKnownValueCount - 1, -1);
    return table;
}

}  // namespace

int32_t TagIdFromName(const char* name) {
    return TagIdFromName(name, name ? static_cast<int>(std::strlen(name)) : 0);
}

int32_t TagIdFromName(const char* name, int length) {
    int32_t id = TagTable().Find(name, length);
    return id < 0 ? 0 : id;
}

const char* TagNameFromId(int32_t id) {
    if (id < 1 || id >= kHTMLTagCount) return "UNKNOWN TAG";
    return kHTMLTagNames[id];
}

bool IsVoidElement(int32_t id) {
    switch (id) {
        case kTag_area:
        case kTag_br:
        case kTag_col:
        case kTag_hr:
        case kTag_img:
        case kTag_input:
        case kTag_keygen:
        case kTag_meta:
        case kTag_ls_attr:
        case kTag_ls_sync:
            return true;
        default:
            return false;
    }
}

int32_t FindHTMLKnownName(const char* text, int length) {
    return NameTable().Find(text, length);
}

int32_t FindHTMLKnownValue(const char* text, int length) {
    return ValueTable().Find(text, length);
}

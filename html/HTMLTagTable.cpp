#include "html/HTMLTagTable.h"

#include <cstring>

#include "html/HTMLTableData.h"

namespace {

// How a lookup reads a byte of the searched text before comparing it with a
// table entry: a 256-byte map per rule.
struct cFoldMap {
    unsigned char v[256];
    constexpr cFoldMap(bool lowerCase, bool hyphenIsUnderscore) : v() {
        for (unsigned c = 0; c < 256; ++c) {
            unsigned f = c;
            if (lowerCase && c >= 'A' && c <= 'Z') f = c + 0x20;
            if (hyphenIsUnderscore && c == '-') f = '_';
            v[c] = static_cast<unsigned char>(f);
        }
    }
};
constexpr cFoldMap kTagFold(false, true);     // TagIdFromName: exact, '-' as '_'
constexpr cFoldMap kTagCaseFold(true, true);  // the tokenizer's tag names
constexpr cFoldMap kNameFold(true, false);    // attribute names
constexpr cFoldMap kExactFold(false, false);  // attribute values

// A fixed name table searched by length and first byte: every bucket holds
// the few entries that share both, compared byte by byte. Most texts asked
// for (numbers, running text) find an empty bucket at once.
class cNameTable {
public:
    cNameTable(const cFoldMap& fold, const char* const* names, int first, int last, int skip)
        : m_fold(fold), m_names(names) {
        // Count per bucket, then lay the ids out bucket by bucket (ids ascending
        // within a bucket). No entry is longer than kMaxLength.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                int at = 0;
                for (unsigned b = 0; b < kBuckets; ++b) {
                    m_start[b] = static_cast<unsigned char>(at);
                    at += m_count[b];
                    m_count[b] = 0;
                }
            }
            for (int id = first; id <= last; ++id) {
                if (id == skip) continue;
                int len = static_cast<int>(std::strlen(names[id]));
                unsigned b = Bucket(names[id], len);
                if (pass == 1) m_ids[m_start[b] + m_count[b]] = static_cast<unsigned char>(id);
                ++m_count[b];
            }
        }
    }

    int32_t Find(const char* text, int length) const {
        if (length < 0 || length > kMaxLength || (length > 0 && !text)) return -1;
        unsigned b = Bucket(text, length);
        for (int k = 0; k < m_count[b]; ++k) {
            int id = m_ids[m_start[b] + k];
            if (Equal(m_names[id], text, length)) return id;
        }
        return -1;
    }

private:
    static constexpr int kMaxLength = 31;
    static constexpr unsigned kBuckets = (kMaxLength + 1) * 256;

    unsigned Bucket(const char* text, int length) const {
        unsigned first = length > 0 ? m_fold.v[static_cast<unsigned char>(text[0])] : 0;
        return static_cast<unsigned>(length) << 8 | first;
    }
    bool Equal(const char* entry, const char* text, int length) const {
        for (int i = 1; i < length; ++i)
            if (static_cast<unsigned char>(entry[i]) !=
                m_fold.v[static_cast<unsigned char>(text[i])])
                return false;
        return true;
    }

    const cFoldMap& m_fold;
    const char* const* m_names;
    unsigned char m_start[kBuckets] = {};
    unsigned char m_count[kBuckets] = {};
    unsigned char m_ids[kHTMLKnownValueCount] = {};
};

static_assert(kHTMLTagCount <= kHTMLKnownValueCount && kHTMLKnownNameCount <= kHTMLKnownValueCount);

// Ids 1 to 80 without the text pseudo-element, which is never found by name.
const cNameTable& TagTable() {
    static const cNameTable table(kTagFold, kHTMLTagNames, 1, kHTMLTagCount - 1,
                                  kTag_untagged_text);
    return table;
}

const cNameTable& TagCaseTable() {
    static const cNameTable table(kTagCaseFold, kHTMLTagNames, 1, kHTMLTagCount - 1,
                                  kTag_untagged_text);
    return table;
}

// Ids 0 to 119: the empty name is known as 0; 120 repeats it.
const cNameTable& NameTable() {
    static const cNameTable table(kNameFold, kHTMLKnownNames, 0, kHTMLKnownNameCount - 2, -1);
    return table;
}

// Ids 1 to 126: the empty value is never a known value.
const cNameTable& ValueTable() {
    static const cNameTable table(kExactFold, kHTMLKnownValues, 1, kHTMLKnownValueCount - 1, -1);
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

int32_t FindHTMLTagName(const char* name, int length) {
    int32_t id = TagCaseTable().Find(name, length);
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

/*
 * Implements two string-keyed maps, each as a pair of parallel arrays in which one index names a
 * key and its value. The string-to-string map appends new keys and searches linearly, while the
 * string-to-integer map keeps its keys sorted and finds them by halving. Every insertion or
 * removal must touch both arrays at the same index, or later lookups return the wrong value. The
 * UTF-16 overloads convert at the boundary, so stored text is UTF-8.
 */
#include "classlib/QMap.h"

namespace {

// Makes a null key and an empty key the same key, so the searches always have a string to compare.
const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// Returned by value: a pointer taken from the result lasts only until the end of the calling
// expression, which is enough for the forwarding calls below.
cQString ToUTF8(const cQString16& text) {
    cQString s;
    s.SetFromUTF16(text.GetData());
    return s;
}

}  // namespace

// ---- cQMapStringToString ----------------------------------------------------------

cQMapStringToString::~cQMapStringToString() {
    RemoveAll();
}

int cQMapStringToString::IndexOf(const char* key) const {
    key = OrEmpty(key);
    for (int i = 0; i < m_keys.GetSize(); i++) {
        const cQString* k = m_keys.GetAt(i);
        if (k != nullptr && *k == key) return i;
    }
    return -1;
}

// On a miss, value is left empty and index is not written, so read index only after true.
bool cQMapStringToString::FindKey(const char* key, cQString& value, int& index) const {
    value.MakeEmpty();
    int i = IndexOf(key);
    if (i < 0) return false;
    index = i;
    // A key whose value slot is null still counts as found, with an empty value.
    if (const cQString* v = m_values.GetAt(i)) value.Assign(*v);
    return true;
}

bool cQMapStringToString::Lookup(const char* key, cQString& value) const {
    int index;
    return FindKey(key, value, index);
}

bool cQMapStringToString::Lookup(const cQString16& key, cQString16& value) const {
    value.MakeEmpty();
    cQString v8;
    if (!Lookup(ToUTF8(key).GetData(), v8)) return false;
    value.SetFromUTF8(v8.GetData());
    return true;
}

bool cQMapStringToString::GetAt(int index, cQString& key, cQString& value) const {
    key.MakeEmpty();
    value.MakeEmpty();
    const cQString* k = m_keys.GetAt(index);
    const cQString* v = m_values.GetAt(index);
    // Both outputs were emptied first, so a false answer never leaves text from an earlier call in
    // them.
    if (k == nullptr || v == nullptr) return false;
    key.Assign(*k);
    value.Assign(*v);
    return true;
}

bool cQMapStringToString::GetAt(int index, cQString16& key, cQString16& value) const {
    key.MakeEmpty();
    value.MakeEmpty();
    const cQString* k = m_keys.GetAt(index);
    const cQString* v = m_values.GetAt(index);
    if (k == nullptr || v == nullptr) return false;
    key.SetFromUTF8(k->GetData());
    value.SetFromUTF8(v->GetData());
    return true;
}

void cQMapStringToString::SetValue(const char* key, const char* value) {
    cQString v(OrEmpty(value));
    int i = IndexOf(key);
    if (i >= 0) {
        // Replacing in place keeps the key's index; a new key goes to the end of both arrays.
        m_values.SetAt(i, v);
        return;
    }
    m_keys.Add(cQString(OrEmpty(key)));
    m_values.Add(v);
}

void cQMapStringToString::SetValue(const cQString16& key, const cQString16& value) {
    SetValue(ToUTF8(key).GetData(), ToUTF8(value).GetData());
}

// Existing keys keep their own values; only keys absent here are taken from the other map.
void cQMapStringToString::MergeMissing(const cQMapStringToString& other) {
    if (&other == this) return;
    for (int i = 0; i < other.GetCount(); i++) {
        const cQString* k = other.m_keys.GetAt(i);
        const cQString* v = other.m_values.GetAt(i);
        if (k != nullptr && v != nullptr && IndexOf(k->GetData()) < 0) {
            SetValue(k->GetData(), v->GetData());
        }
    }
}

bool cQMapStringToString::RemoveKey(const char* key) {
    int i = IndexOf(key);
    if (i < 0) return false;
    // The same index leaves both arrays, so the remaining pairs still line up.
    m_keys.RemoveAt(i);
    m_values.RemoveAt(i);
    return true;
}

bool cQMapStringToString::RemoveKey(const cQString16& key) {
    return RemoveKey(ToUTF8(key).GetData());
}

void cQMapStringToString::RemoveAll() {
    m_keys.RemoveAll();
    m_values.RemoveAll();
}

// ---- cQMapStringToInt32 -----------------------------------------------------------

cQMapStringToInt32::cQMapStringToInt32(int capacity) {
    SetSize(capacity, 1);
}

cQMapStringToInt32::~cQMapStringToInt32() {
    RemoveAll();
}

// Returns the key's index, or -1 with insertAt set to the slot that keeps the order. probe holds
// the last index compared and is left alone on an empty map, so callers initialise it. With keys
// b, d, f and a search for c, it probes 1, then 0, and ends with insertAt 1.
int cQMapStringToInt32::Search(const char* key, int& probe, int& insertAt) const {
    // Compared in place: no copy of the probed keys.
    int low = 0, high = m_keys.GetSize();
    while (low < high) {
        int middle = (low + high) / 2;
        probe = middle;
        int c = cQString::CompareChars(m_keys.GetAt(middle)->GetData(), key, false);
        if (c == 0) return middle;
        if (c < 0) {
            low = middle + 1;
        } else {
            // middle itself is excluded, because high is an exclusive bound.
            high = middle;
        }
    }
    // Every key before low is smaller and every key from low on larger.
    insertAt = low;
    return -1;
}

// at must come from a Search for this same key with no change since, or the keys lose their order
// and Search starts to miss entries.
void cQMapStringToInt32::InsertAt(int at, const char* key, int32_t value) {
    if (!m_keys.InsertAt(at, cQString(key))) return;
    if (!m_values.InsertAt(at, value)) m_keys.RemoveAt(at);  // keep the arrays parallel
}

bool cQMapStringToInt32::FindKey(const char* key, int32_t& value, int& index) const {
    int probe = 0, insertAt = 0;
    int i = Search(OrEmpty(key), probe, insertAt);
    if (i < 0) {
        // On a miss, index reports the last probed slot, a neighbour of where the key would stand
        // or 0 in an empty map, and value is untouched.
        index = probe;
        return false;
    }
    index = i;
    value = m_values.GetAt(i);
    return true;
}

bool cQMapStringToInt32::Lookup(const char* key, int32_t& value) const {
    int index;
    return FindKey(key, value, index);
}

bool cQMapStringToInt32::Lookup(const cQString16& key, int32_t& value) const {
    return Lookup(ToUTF8(key).GetData(), value);
}

void cQMapStringToInt32::SetValue(const char* key, int32_t value) {
    key = OrEmpty(key);
    int probe = 0, at = 0;
    int i = Search(key, probe, at);
    if (i >= 0) {
        // The slot already exists, so this overwrites the value without moving any key.
        m_values.SetAtGrow(i, value);
    } else {
        InsertAt(at, key, value);
    }
}

void cQMapStringToInt32::SetValue(const cQString16& key, int32_t value) {
    SetValue(ToUTF8(key).GetData(), value);
}

void cQMapStringToInt32::MergeMissing(const cQMapStringToInt32& other) {
    if (&other == this) return;
    for (int i = 0; i < other.GetCount(); i++) {
        const char* k = other.m_keys.GetAt(i)->GetData();
        int probe = 0, at = 0;
        // One search settles both whether the key is missing and where it goes. It is repeated for
        // each key because insertions shift the slots.
        if (Search(k, probe, at) < 0) InsertAt(at, k, other.m_values.GetAt(i));
    }
}

// Walks the pairs by a 1-based position in which 0 means finished. Start at 1: three entries give
// 1, 2, 3, then 0 together with the last pair. A position out of range, including 1 on an empty
// map, becomes 0 with key and value untouched.
void cQMapStringToInt32::GetNextAssoc(int& position, cQString& key, int32_t& value) const {
    if (position == 0) return;
    int count = GetCount();
    if (position < 0 || position > count) {
        position = 0;
        return;
    }
    key.Assign(*m_keys.GetAt(position - 1));
    value = m_values.GetAt(position - 1);
    position = position < count ? position + 1 : 0;
}

void cQMapStringToInt32::GetNextAssoc(int& position, cQString16& key, int32_t& value) const {
    if (position == 0) return;
    int count = GetCount();
    if (position < 0 || position > count) {
        position = 0;
        return;
    }
    // Follows the same position rules as the UTF-8 overload; only the key is converted.
    key.SetFromUTF8(m_keys.GetAt(position - 1)->GetData());
    value = m_values.GetAt(position - 1);
    position = position < count ? position + 1 : 0;
}

bool cQMapStringToInt32::RemoveKey(const char* key) {
    int probe = 0, insertAt = 0;
    int i = Search(OrEmpty(key), probe, insertAt);
    if (i < 0) return false;
    // Closing the gap in both arrays keeps the keys sorted and the pairs aligned.
    m_keys.RemoveAt(i);
    m_values.RemoveAt(i);
    return true;
}

bool cQMapStringToInt32::RemoveKey(const cQString16& key) {
    return RemoveKey(ToUTF8(key).GetData());
}

void cQMapStringToInt32::RemoveAll() {
    m_keys.RemoveAll();
    m_values.RemoveAll();
}

bool cQMapStringToInt32::SetSize(int capacity, int growStep) {
    // Both calls run before the results are joined, so a failure on the keys does not skip the
    // values.
    bool keys = m_keys.SetSize(capacity, growStep);
    bool values = m_values.SetSize(capacity, growStep);
    return keys && values;
}

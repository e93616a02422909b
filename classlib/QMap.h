// Two string-keyed maps with case-sensitive 8-bit keys.
//
// cQMapStringToString: unsorted pairs searched linearly; meant for a handful of
// entries (the build's condition words). Keys are unique; new pairs are appended.
//
// cQMapStringToInt32: keys kept in ascending order (unsigned bytes) and found
// by bisection, with a parallel array of 32-bit values; the Document Analyzer
// counts with it. Iterate with GetStartPosition / GetNextAssoc, in key order.
//
// The 16-bit forms convert keys and values to UTF-8 and back.
#pragma once

#include <cstdint>

#include "classlib/QIntArray.h"
#include "classlib/QObjectArray.h"
#include "classlib/QString.h"

class cQMapStringToString {
public:
    cQMapStringToString() = default;
    cQMapStringToString(const cQMapStringToString& other) = default;
    cQMapStringToString& operator=(const cQMapStringToString& other) = default;
    ~cQMapStringToString();

    // The value is emptied first; found: its copy and the pair's index.
    bool FindKey(const char* key, cQString& value, int& index) const;
    bool Lookup(const char* key, cQString& value) const;
    bool Lookup(const cQString16& key, cQString16& value) const;
    // Both outs are emptied first; false for an index out of range.
    bool GetAt(int index, cQString& key, cQString& value) const;
    bool GetAt(int index, cQString16& key, cQString16& value) const;
    void SetValue(const char* key, const char* value);
    void SetValue(const cQString16& key, const cQString16& value);
    // Adds the other's pairs whose keys are absent here, in the other's order.
    void MergeMissing(const cQMapStringToString& other);
    int GetCount() const { return m_keys.GetSize(); }
    bool RemoveKey(const char* key);
    bool RemoveKey(const cQString16& key);
    void RemoveAll();
    bool IsEmpty() const { return GetCount() == 0; }

private:
    int IndexOf(const char* key) const;

    cQObjectArray<cQString> m_keys;
    cQObjectArray<cQString> m_values;
};

class cQMapStringToInt32 {
public:
    cQMapStringToInt32() = default;
    // Presets both arrays to the capacity, with a grow step of 1.
    explicit cQMapStringToInt32(int capacity);
    cQMapStringToInt32(const cQMapStringToInt32& other) = default;
    cQMapStringToInt32& operator=(const cQMapStringToInt32& other) = default;
    ~cQMapStringToInt32();

    // Found: the value and index. Absent: false, the value unchanged and the
    // index at the last pair probed (0 for an empty map).
    bool FindKey(const char* key, int32_t& value, int& index) const;
    bool Lookup(const char* key, int32_t& value) const;
    bool Lookup(const cQString16& key, int32_t& value) const;
    // A new key goes where the keys stay in ascending order.
    void SetValue(const char* key, int32_t value);
    void SetValue(const cQString16& key, int32_t value);
    void MergeMissing(const cQMapStringToInt32& other);

    // Position 1 when there are pairs, else 0.
    int GetStartPosition() const { return GetCount() > 0 ? 1 : 0; }
    // Gives the pair at the 1-based position and advances it; 0 after the last pair.
    void GetNextAssoc(int& position, cQString& key, int32_t& value) const;
    void GetNextAssoc(int& position, cQString16& key, int32_t& value) const;

    bool RemoveKey(const char* key);
    bool RemoveKey(const cQString16& key);
    void RemoveAll();
    bool SetSize(int capacity, int growStep = -1);
    int GetCount() const { return m_keys.GetSize(); }
    bool IsEmpty() const { return GetCount() == 0; }

private:
    // Bisection: the key's index, or -1 with `probe` at the last middle probed
    // and `insertAt` where the key would keep the keys in order.
    int Search(const char* key, int& probe, int& insertAt) const;
    // Inserts an absent key at the index Search gave for it.
    void InsertAt(int at, const char* key, int32_t value);

    cQObjectArray<cQString> m_keys;
    cQInt32Array m_values;
};

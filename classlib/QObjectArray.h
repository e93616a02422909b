// cQObjectArray: a growable array that owns heap copies of its elements,
// used for both string types. The element pointers live in a cQInt64Array
// (through intptr_t) and follow its growth rules; every element is a copy the
// array made itself and is deleted when it is removed, replaced or the array
// goes away. SetAt past the end leaves null gaps: GetAt answers null there,
// and copying, Find and Sort skip them.
//
// SplitString cuts an 8-bit text into the pieces between a separator.
#pragma once

#include <algorithm>
#include <cstdint>

#include "classlib/QIntArray.h"
#include "classlib/QString.h"

template <typename T>
class cQObjectArray {
public:
    cQObjectArray() = default;
    cQObjectArray(const cQObjectArray& other) { CopyFrom(other); }
    cQObjectArray& operator=(const cQObjectArray& other) {
        if (&other != this) {
            RemoveAll();
            CopyFrom(other);
        }
        return *this;
    }
    virtual ~cQObjectArray() { RemoveAll(); }

    void RemoveAll() {
        for (int i = 0; i <= m_pointers.GetUpperBound(); i++) delete At(i);
        m_pointers.RemoveAll();
    }

    bool Add(const T& item) { return AddOwned(new T(item)); }

    // A copy replaces the element at the index; the array grows as SetAtGrow does.
    bool SetAt(int index, const T& item) {
        if (index < 0) return false;
        T* copy = new T(item);  // before the old element goes: the item may be it
        T* old = At(index);
        if (!m_pointers.SetAtGrow(index, ToValue(copy))) {
            delete copy;
            return false;
        }
        delete old;
        return true;
    }

    bool InsertAt(int index, const T& item) {
        if (index < 0) return false;
        T* copy = new T(item);
        if (!m_pointers.InsertAt(index, ToValue(copy))) {
            delete copy;
            return false;
        }
        return true;
    }

    void RemoveAt(int index) {
        if (index < 0 || index > m_pointers.GetUpperBound()) return;
        delete At(index);
        m_pointers.RemoveAt(index);
    }

    // Null for an index out of range (and for a gap).
    T* GetAt(int index) { return At(index); }
    const T* GetAt(int index) const { return At(index); }
    T* operator[](int index) { return At(index); }
    const T* operator[](int index) const { return At(index); }

    int GetSize() const { return m_pointers.GetSize(); }
    int GetUpperBound() const { return m_pointers.GetUpperBound(); }
    int GetCapacity() const { return m_pointers.GetCapacity(); }

    // Presets capacity and grow step; elements cut off by a smaller size are deleted.
    bool SetSize(int capacity, int growStep = -1) {
        if (capacity >= 0) {
            for (int i = capacity; i <= m_pointers.GetUpperBound(); i++) delete At(i);
        }
        return m_pointers.SetSize(capacity, growStep);
    }

    // First element equal to the item (case-sensitive), -1 when none.
    int Find(const T& item) const {
        for (int i = 0; i <= m_pointers.GetUpperBound(); i++) {
            const T* p = At(i);
            if (p != nullptr && *p == item) return i;
        }
        return -1;
    }

    // Ascending, case-sensitive; equal elements keep their order and gaps go last.
    void Sort() {
        int n = GetSize();
        if (n < 2) return;
        int64_t* slots = m_pointers.GetData();
        int64_t* gaps = std::stable_partition(slots, slots + n, [](int64_t v) { return v != 0; });
        std::stable_sort(slots, gaps,
                         [](int64_t a, int64_t b) { return *FromValue(a) < *FromValue(b); });
    }

private:
    friend void SplitString(const cQStringTmpl<char>& text, const char* separator,
                            cQObjectArray<cQStringTmpl<char>>& pieces);

    static int64_t ToValue(T* p) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(p)); }
    static T* FromValue(int64_t v) { return reinterpret_cast<T*>(static_cast<intptr_t>(v)); }
    T* At(int index) const { return FromValue(m_pointers.GetAt(index)); }
    void ReserveForAdds(int count) { m_pointers.ReserveForAdds(count); }

    bool AddOwned(T* item) {
        if (!m_pointers.Add(ToValue(item))) {
            delete item;
            return false;
        }
        return true;
    }

    // Adds a copy of each element of the other in order: one allocation
    // reaching the capacity that adding them one by one would reach.
    void CopyFrom(const cQObjectArray& other) {
        int count = 0;
        for (int i = 0; i <= other.GetUpperBound(); i++) count += other.At(i) != nullptr;
        ReserveForAdds(count);
        for (int i = 0; i <= other.GetUpperBound(); i++) {
            if (const T* p = other.At(i)) AddOwned(new T(*p));
        }
    }

    cQInt64Array m_pointers;
};

extern template class cQObjectArray<cQStringTmpl<char>>;
extern template class cQObjectArray<cQStringTmpl<unsigned short>>;

// Fills `pieces` with the parts of `text` between occurrences of `separator`
// (case-sensitive). A text that is empty or ends with the separator gives a
// final empty piece; an empty separator is never found, so the whole text is
// one piece followed by an empty one.
void SplitString(const cQStringTmpl<char>& text, const char* separator,
                 cQObjectArray<cQStringTmpl<char>>& pieces);
